// Writes the PDF fixtures of tests/fixtures/pdf (tests/fixtures/README says what each
// holds):
//   build/<name>/bench/marovi-pdf-fixtures tests/fixtures/pdf
#include "ScannedTextPage.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextStream>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdio>

namespace {

const QString firstPageText = QStringLiteral(
    "Engagement letter. The firm will represent the client in the settlement of the lease dispute. "
    "Fees are billed monthly at the agreed hourly rates; the retainer of 2500 dollars is held in trust.");
const QString secondPageText = QStringLiteral(
    "Pleadings must follow Rule 12(b) of the civil procedure rules. "
    "The answer is due within twenty-one days after service of the summons and complaint.");
const QString scannedText = QStringLiteral(
    "NOTICE OF HEARING\nThe motion to compel discovery will be heard on March 14 at 9:30 in Courtroom 4B. "
    "Counsel shall file any opposition seven days before the hearing.");

// Pages of real text drawn with QPainter: Qt's PDF engine embeds the font, so Poppler
// reads the text layer back. imagePages get a small grey square drawn as an image too.
bool writeTextPDF(const QString &path, const QStringList &pages, const QList<int> &imagePages = {})
{
    // At 72 dpi one painter unit is one point, so the 468 by 600 text rectangle is in points.
    QPdfWriter writer(path);
    writer.setCreator(QStringLiteral("Marovi fixture maker"));
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setResolution(72);
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPointSize(12);
    painter.setFont(font);
    QImage square(24, 24, QImage::Format_Grayscale8);
    // A uniform mid-grey square.
    square.fill(128);
    for (qsizetype index = 0; index < pages.size(); ++index) {
        // Every page after the first needs a new page; a failure ends the write with false.
        if (index > 0 && !writer.newPage())
            return false;
        // An empty string draws nothing, so image-pages.pdf has pages holding only the square.
        painter.drawText(QRectF(0, 0, 468, 600), Qt::TextWordWrap, pages.at(index));
        if (imagePages.contains(int(index)))
            painter.drawImage(QPointF(0, 300), square);
    }
    // Ending the painter finishes the file, and its result is the function's result.
    return painter.end();
}

bool writeWithQPDF(const QString &path, QPDF &pdf, bool encrypt = false)
{
    const QByteArray nativePath = QFile::encodeName(path);
    QPDFWriter writer(pdf, nativePath.constData());
    // A fixed document ID, and with encryption a fixed AES IV, make repeated runs write identical
    // bytes.
    writer.setStaticID(true);
    if (encrypt) {
        writer.setStaticAesIV(true);
        // R6 encryption with the literal user and owner passwords and every permission granted.
        writer.setR6EncryptionParameters("secret", "owner", true, true, true, true, true, true, qpdf_r3p_full, true);
    }
    writer.write();
    // Returns true whenever it returns at all; qpdf reports failures by throwing, and nothing here
    // catches them.
    return true;
}

bool writeModified(const QString &source, const QString &path, bool encrypt, qint64 pageCount)
{
    QPDF pdf;
    pdf.processFile(QFile::encodeName(source).constData());
    if (pageCount >= 0)
        pdf.getRoot().getKey("/Pages").replaceKey("/Count", QPDFObjectHandle::newInteger(pageCount));
    return writeWithQPDF(path, pdf, encrypt);
}

bool writeNoPages(const QString &path)
{
    QPDF pdf;
    // A document with no pages at all.
    pdf.emptyPDF();
    return writeWithQPDF(path, pdf);
}

bool writeTruncated(const QString &source, const QString &path)
{
    QFile input(source);
    QFile output(path);
    if (!input.open(QIODevice::ReadOnly) || !output.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = input.readAll();
    // Integer division keeps the first half, e.g. 10001 bytes give 5000, and it succeeds only if
    // all of them are written.
    return output.write(bytes.left(bytes.size() / 2)) == bytes.size() / 2;
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile output(path);
    return output.open(QIODevice::WriteOnly) && output.write(bytes) == bytes.size();
}

}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Built before argc is checked, since QGuiApplication removes its own options from argc and
    // argv.
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    // Exactly 40 and 39 characters that are not white space, and no ligature-prone pairs.
    const QString forty = QStringLiteral("CASE 2024 CV 118 ORDER GRANTING MOTION NO 7 OF 123");
    // The forty-character line with its last character dropped.
    const QString thirtyNine = QStringLiteral("CASE 2024 CV 118 ORDER GRANTING MOTION NO 7 OF 12");
    // && stops at the first failure, and the order matters: the encrypted, bogus-count and
    // truncated files are all made from text-pages.pdf, which must already be written.
    const bool written
        = writeTextPDF(folder.filePath(QStringLiteral("text-pages.pdf")), {firstPageText, secondPageText})
        && writeTextPDF(folder.filePath(QStringLiteral("text-thresholds.pdf")), {forty, thirtyNine, thirtyNine}, {2})
        && writeTextPDF(folder.filePath(QStringLiteral("image-pages.pdf")), {{}, {}, {}, {}, {}}, {0, 1, 2, 3, 4})
        && ScannedTextPage::writePDF(folder.filePath(QStringLiteral("scanned-page.pdf")),
                                     {ScannedTextPage::render(scannedText, QSizeF(8.5, 2.5), 300)})
        && writeModified(folder.filePath(QStringLiteral("text-pages.pdf")),
                         folder.filePath(QStringLiteral("encrypted.pdf")), true, -1)
        && writeModified(folder.filePath(QStringLiteral("text-pages.pdf")),
                         folder.filePath(QStringLiteral("bogus-page-count.pdf")), false, 2'000'000'000)
        && writeNoPages(folder.filePath(QStringLiteral("no-pages.pdf")))
        && writeTruncated(folder.filePath(QStringLiteral("text-pages.pdf")), folder.filePath(QStringLiteral("truncated.pdf")))
        && writeBytes(folder.filePath(QStringLiteral("not-a-pdf.pdf")), "This file only pretends to be a PDF.\n");
    if (!written) {
        // No cleanup is done, so files written before the failure stay in the folder.
        std::fprintf(stderr, "could not write the fixtures into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
