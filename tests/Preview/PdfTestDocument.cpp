/*
 * Writes a PDF of US Letter pages with no margins at 72 dots per inch, so painter coordinates are
 * points. Each page is painted in turn: an optional fill, then an optional picture-only scan, then
 * its text lines at the baselines the header fixes.
 */
#include "PdfTestDocument.h"

#include <QFont>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace PdfTestDocument {

void write(const QString &path, const QList<PdfTestPage> &pages)
{
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pointSize);
    painter.setFont(font);
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (i > 0)
            writer.newPage();
        const PdfTestPage &page = pages.at(i);
        const QRect whole(0, 0, 612, 792);
        if (page.fill != Qt::white)
            painter.fillRect(whole, page.fill);
        if (page.imageOnly) {
            // A scanned page: marks that look like lines of text, but only as pixels.
            QImage scan(306, 396, QImage::Format_RGB32);
            scan.fill(Qt::white);
            for (int y = 40; y < 360; y += 14)
                for (int x = 30; x < 270; ++x)
                    scan.setPixel(x, y, (x / 7) % 3 == 0 ? qRgb(255, 255, 255) : qRgb(30, 30, 30));
            painter.drawImage(whole, scan);
        }
        for (qsizetype line = 0; line < page.lines.size(); ++line)
            painter.drawText(QPointF(leftMargin, firstBaseline + double(line) * lineSpacing), page.lines.at(line));
    }
}

}
