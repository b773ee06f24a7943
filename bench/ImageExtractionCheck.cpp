// Checks the image extractor's OCR by hand (not part of the test run):
//
//   marovi-image-check ocr-accuracy
//       a Letter page of known text drawn at 300 dpi in three typefaces and sizes, stored
//       as PNG, JPEG, TIFF and HEIC, and read back through the image extractor; prints the
//       share of the words that came back right, in order.
#include "Extractors/ImageDocumentExtractor.h"
#include "Extractors/TiffTestImage.h"
#include "HEICWriter.h"
#include "Model/ExtractedDocument.h"
#include "ScannedTextPage.h"
#include "WordAccuracy.h"
#include "Support/CancellationToken.h"

#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <QTemporaryDir>

#include <cstdio>
#include <exception>
#include <functional>
#include <vector>

namespace {

using WordAccuracy::bareWords;
using WordAccuracy::matchedWords;

// The reference every recognised page is scored against; its blank lines separate paragraphs and
// it holds numbers and punctuation too.
const QString knownText = QStringLiteral(
    "NOTICE OF MOTION TO COMPEL DISCOVERY\n\n"
    "Please take notice that on the fourteenth day of March, at half past nine in the morning, or as soon "
    "thereafter as counsel may be heard, the plaintiff will move the court for an order compelling the "
    "defendant to produce the documents requested in the second set of requests for production, served on "
    "November 3. The defendant has not produced a single page in response to requests 7 through 19, and "
    "its written objections assert privilege without the log that the local rules require.\n\n"
    "The motion rests on this notice, the memorandum of points and authorities filed with it, the "
    "declaration of counsel and its eleven exhibits, the pleadings and papers on file in this action, and "
    "any argument the court permits at the hearing. Counsel met and conferred by telephone on January 9 and "
    "again in writing on January 23, but the parties could not resolve the dispute.\n\n"
    "The plaintiff asks the court to order production within fourteen days, to overrule the objections to "
    "requests 7 through 19, and to award the reasonable expenses of this motion, including attorney fees "
    "of 4,850 dollars, as the rules of civil procedure allow when a motion to compel is granted.\n\n"
    "Dated at Springfield, the second day of February. Respectfully submitted, counsel for the plaintiff.");

bool writeTIFF(const QString &path, const QImage &page)
{
    QFile file(path);
    // Fails when the file cannot be opened or nothing is written; the && skips the write if
    // opening fails.
    return file.open(QIODevice::WriteOnly) && file.write(TiffTestImage::write({{page, QSize(), 1}})) > 0;
}

int ocrAccuracy()
{
    // Three typeface and size pairs times four formats give twelve files to read back.
    const struct {
        const char *family;
        qreal pointSize;
    } typefaces[] = {{"DejaVu Serif", 12}, {"DejaVu Sans", 10}, {"DejaVu Serif", 9}};
    // A common callable type lets the plain function writeTIFF sit beside lambdas in one table.
    const struct {
        const char *suffix;
        std::function<bool(const QString &, const QImage &)> write;
    } formats[] = {
        {"png", [](const QString &path, const QImage &page) { return QImageWriter(path, "png").write(page); }},
        {"jpg",
         [](const QString &path, const QImage &page) {
             QImageWriter writer(path, "jpeg");
             // JPEG is stored at quality 85; HEIC further down uses 50.
             writer.setQuality(85);
             return writer.write(page);
         }},
        {"tif", writeTIFF},
        {"heic", [](const QString &path, const QImage &page) { return writeHEIC(path, page, 50); }},
    };
    // The reference word list is computed once and reused for every file.
    const QStringList reference = bareWords(knownText);
    // All written pages and the checkpoint folder live here and are removed when the function
    // returns.
    QTemporaryDir folder;
    qsizetype totalMatched = 0;
    qsizetype totalWords = 0;
    for (const auto &typeface : typefaces) {
        // Each page is rendered once per typeface and reused for all four formats.
        const QImage page
            = ScannedTextPage::render(knownText, QSizeF(8.5, 11), 300, typeface.pointSize, QString::fromLatin1(typeface.family));
        for (const auto &format : formats) {
            // Family, size and suffix keep names apart, for instance page-DejaVu Serif-12.png and
            // page-DejaVu Serif-9.png.
            const QString path = folder.filePath(
                QStringLiteral("page-%1-%2.%3").arg(typeface.family).arg(typeface.pointSize).arg(format.suffix));
            // A file that cannot be written stops the whole run with status 1, unlike a failed
            // extraction.
            if (!format.write(path, page)) {
                std::fprintf(stderr, "could not write %s\n", qPrintable(path));
                return 1;
            }
            const ImageDocumentExtractor extractor(true, folder.filePath(QStringLiteral("OCRCheckpoints")));
            QStringList found;
            try {
                found = bareWords(extractor.extract(path, CancellationToken()).text);
            } catch (const std::exception &error) {
                std::printf("ERROR  %s: %s\n", qPrintable(path), error.what());
                // A failed extraction adds nothing to either total, so the final share covers only
                // files that were read back.
                continue;
            }
            const qsizetype matched = matchedWords(reference, found);
            totalMatched += matched;
            // Each file adds the full reference count, so every file weighs the same in the
            // overall share.
            totalWords += reference.size();
            std::printf("%-12s %4.1f pt  %-4s  %lld of %lld words right (%.2f%%), %lld words recognised, %lld bytes\n",
                        typeface.family, typeface.pointSize, format.suffix, qlonglong(matched),
                        qlonglong(reference.size()), 100.0 * double(matched) / double(reference.size()),
                        qlonglong(found.size()), qlonglong(QFile(path).size()));
        }
    }
    // When every extraction failed the totals stay zero, and the guard prints 0.00 instead of
    // dividing by zero.
    std::printf("all: %lld of %lld words right (%.2f%%)\n", qlonglong(totalMatched), qlonglong(totalWords),
                totalWords ? 100.0 * double(totalMatched) / double(totalWords) : 0.0);
    return 0;
}

}

int main(int argc, char **argv)
{
    // The offscreen platform lets QGuiApplication start, and fonts render, without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Set before the application and the extractor start, so the OpenMP limit is in the
    // environment they read.
    qputenv("OMP_THREAD_LIMIT", "1");
    QGuiApplication application(argc, argv);
    // value(1) yields an empty string when no argument is given, which falls through to the usage
    // line and status 2.
    if (application.arguments().value(1) == QStringLiteral("ocr-accuracy"))
        return ocrAccuracy();
    std::fprintf(stderr, "usage: %s ocr-accuracy\n", argv[0]);
    return 2;
}
