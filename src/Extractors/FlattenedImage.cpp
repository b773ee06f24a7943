/*
 * Lays an image with an alpha channel on an opaque white RGB32 canvas of the same size and
 * resolution; an opaque image is returned unchanged.
 */
#include "Extractors/FlattenedImage.h"

#include <QImage>
#include <QPainter>

QImage flattenedOntoWhite(const QImage &frame)
{
    if (!frame.hasAlphaChannel())
        return frame;
    QImage paper(frame.size(), QImage::Format_RGB32);
    paper.setDotsPerMeterX(frame.dotsPerMeterX());
    paper.setDotsPerMeterY(frame.dotsPerMeterY());
    paper.fill(Qt::white);
    QPainter painter(&paper);
    painter.drawImage(0, 0, frame);
    painter.end();
    return paper;
}
