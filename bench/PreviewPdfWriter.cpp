/*
 * Paints PDF pages with QPainter onto a QPdfWriter and, separately, produces seeded random lines
 * of lease words to fill them. write draws each page's lines and a page number; for pages marked
 * scanned, it first lays down a generated bitmap of grey strokes. The stroke pattern depends only
 * on the page index, and the prose depends only on the seed.
 */
#include "PreviewPdfWriter.h"

#include <QFont>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>

namespace PreviewPdfWriter {

bool write(const QString &path, const QList<PreviewPdfPage> &pages)
{
    QPdfWriter writer(path);
    // At 72 dots per inch one device unit is a point, so the Letter page is 612 by 792 units and
    // every coordinate below is in points.
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setTitle(QStringLiteral("Residential lease"));
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPixelSize(11);
    painter.setFont(font);
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (i > 0)
            writer.newPage();
        const PreviewPdfPage &page = pages.at(i);
        if (page.scanned) {
            // Grey strokes where lines of type would be, with the speckle of a scanner.
            QImage scan(612, 792, QImage::Format_RGB32);
            scan.fill(qRgb(250, 249, 245));
            // Seeded from the page index, so a page at a given position gets the same speckle on
            // every run.
            QRandomGenerator random(quint32(i) + 7);
            // Stroke rows fall every 16 units from 90 to 698, 39 rows in all. Each row ends
            // between 401 and 520, and about one column in nine is skipped as speckle.
            for (int y = 90; y < 700; y += 16) {
                const int end = 520 - random.bounded(120);
                for (int x = 72; x < end; ++x) {
                    if (random.bounded(9) == 0)
                        continue;
                    for (int dy = 0; dy < 7; ++dy)
                        scan.setPixel(x, y + dy, qRgb(70, 70, 70));
                }
            }
            painter.drawImage(QRect(0, 0, 612, 792), scan);
        }
        painter.setPen(Qt::black);
        // Text is drawn over the scan as well, so a scanned page that has lines carries both.
        // Baselines step 15 points down from 90.
        for (qsizetype line = 0; line < page.lines.size(); ++line)
            painter.drawText(QPointF(72, 90 + double(line) * 15), page.lines.at(line));
        painter.setPen(Qt::gray);
        painter.drawText(QRectF(0, 740, 612, 20), Qt::AlignCenter, QString::number(i + 1));
    }
    return painter.end();
}

QList<PreviewPdfPage> prosePages(int pageCount, int linesPerPage, quint32 seed)
{
    static const QStringList words {
        "the",     "tenant", "shall",  "pay",      "rent",   "on",      "first", "day",     "of",    "each",
        "month",   "lease",  "term",   "landlord", "notice", "deposit", "may",   "renew",   "this",  "in",
        "writing", "before", "ends",   "late",     "fee",    "premises", "repair", "utilities", "and", "agreement"};
    QRandomGenerator random(seed);
    QList<PreviewPdfPage> pages;
    for (int page = 0; page < pageCount; ++page) {
        PreviewPdfPage current;
        for (int line = 0; line < linesPerPage; ++line) {
            QString text;
            // Words are added until the line reaches 85 characters. Since words are at most nine
            // letters, a trimmed line ends up 84 to 93 characters long.
            while (text.size() < 85)
                text += words.at(random.bounded(words.size())) + u' ';
            current.lines.append(text.trimmed());
        }
        pages.append(current);
    }
    return pages;
}

}
