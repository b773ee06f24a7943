/*
 * Draws text into a grayscale bitmap and packs such bitmaps into a PDF made only of images. render
 * stores its resolution in the image's dots-per-meter, and writePDF reads it back to size each
 * page, so an image keeps its physical size between the two.
 */
#include "ScannedTextPage.h"

#include <QFont>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace ScannedTextPage {

QImage render(const QString &text, QSizeF inches, int dotsPerInch, qreal pointSize, const QString &family)
{
    QImage image(qRound(inches.width() * dotsPerInch), qRound(inches.height() * dotsPerInch),
                 QImage::Format_Grayscale8);
    image.fill(Qt::white);
    // Dots per meter is dots per inch divided by 0.0254: 300 dpi gives 11811.
    image.setDotsPerMeterX(qRound(dotsPerInch / 0.0254));
    image.setDotsPerMeterY(qRound(dotsPerInch / 0.0254));
    QPainter painter(&image);
    QFont font(family);
    // Converts the point size to pixels at this resolution: 12 points at 300 dpi is 50 pixels.
    font.setPixelSize(qRound(pointSize * dotsPerInch / 72.0));
    painter.setFont(font);
    painter.setPen(Qt::black);
    const qreal margin = (std::min(inches.width(), inches.height()) < 3 ? 0.5 : 1.0) * dotsPerInch;
    painter.drawText(QRectF(margin, margin, image.width() - 2 * margin, image.height() - 2 * margin),
                     Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
    return image;
}

bool writePDF(const QString &path, const QList<QImage> &pages)
{
    if (pages.isEmpty())
        return false;
    QPdfWriter writer(path);
    writer.setCreator(QStringLiteral("Marovi fixture maker"));
    writer.setPageMargins(QMarginsF());
    QPainter painter;
    for (qsizetype index = 0; index < pages.size(); ++index) {
        const QImage &image = pages.at(index);
        // Recovers dots per inch from the stored dots per meter: 11811 × 0.0254 is 299.9994, which
        // rounds back to 300.
        const qreal dotsPerInch = image.dotsPerMeterX() * 0.0254;
        writer.setResolution(qRound(dotsPerInch));
        writer.setPageSize(QPageSize(QSizeF(image.width() / dotsPerInch, image.height() / dotsPerInch), QPageSize::Inch));
        // Resolution and page size are set before begin or newPage so that they apply to the page
        // about to start. The painter is begun only once, on the first page.
        if (index == 0) {
            if (!painter.begin(&writer))
                return false;
        } else if (!writer.newPage()) {
            return false;
        }
        painter.drawImage(QPointF(0, 0), image);
    }
    return painter.end();
}

}
