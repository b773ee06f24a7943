// Writes the image fixtures of tests/fixtures/images:
//
//   marovi-image-fixtures DIRECTORY
//
// Each is a small "scan": known text drawn at 300 dpi by ScannedTextPage, then stored as
// PNG, JPEG, a three-page TIFF and HEIC.
#include "Extractors/TiffTestImage.h"
#include "HEICWriter.h"
#include "ScannedTextPage.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>

#include <cstdio>

namespace {

// Rendered once on a 4.5 by 2 inch page and stored as PNG, JPEG and HEIC.
const QString noticeText = QStringLiteral(
    "ORDER TO SHOW CAUSE. The defendant shall appear on April 22 at 10:00 in Room 12 and explain why the "
    "injunction should not issue.");

// One string per TIFF page, each rendered on its own 4.5 by 1.5 inch page.
const QString tiffPages[] = {
    QStringLiteral("Page one: the lease of the premises at 41 Harbour Street."),
    QStringLiteral("Page two: the monthly rent is 1,250 dollars."),
    QStringLiteral("Page three: signed by both parties in Springfield."),
};

// A quality of -1 leaves QImageWriter at the format's default; failures print the writer's reason
// before returning false.
bool writeQt(const QString &path, const QImage &image, const char *format, int quality = -1)
{
    QImageWriter writer(path, format);
    writer.setQuality(quality);
    if (!writer.write(image)) {
        std::fprintf(stderr, "could not write %s: %s\n", qPrintable(path), qPrintable(writer.errorString()));
        return false;
    }
    return true;
}

}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    // Checked after the application is built, which removes the options Qt recognises from argc,
    // so only the directory counts.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    // The directory is not created here; writes into a missing one fail.
    const QDir directory(QString::fromLocal8Bit(argv[1]));
    const QImage notice = ScannedTextPage::render(noticeText, QSizeF(4.5, 2), 300);

    QList<TiffTestImage::Page> pages;
    for (const QString &text : tiffPages)
        pages.append({ScannedTextPage::render(text, QSizeF(4.5, 1.5), 300), QSize(), 1});
    QFile tiff(directory.filePath(QStringLiteral("three-pages.tif")));
    // The TIFF is written and closed before the other fixtures, and its result is kept for the
    // check below.
    const bool tiffWritten = tiff.open(QIODevice::WriteOnly) && tiff.write(TiffTestImage::write(pages)) > 0;
    tiff.close();

    // The && chain stops at the first failed write, so later fixtures are then not written; only
    // writeQt says which file and why.
    const bool written = writeQt(directory.filePath(QStringLiteral("notice.png")), notice, "png")
        && writeQt(directory.filePath(QStringLiteral("notice.jpg")), notice, "jpeg", 80) && tiffWritten
        && writeHEIC(directory.filePath(QStringLiteral("notice.heic")), notice, 50);
    if (!written) {
        std::fprintf(stderr, "could not write every fixture\n");
        return 1;
    }
    return 0;
}
