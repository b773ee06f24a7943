/*
 * Paints a rounded card in palette-resolved colours, either as the background of its own widget
 * or, through the static paintCard, onto any painter.
 */
#include "App/Help/HelpCard.h"

#include <QPainter>
#include <QPainterPath>

HelpCard::HelpCard(const AdaptiveColor &fill, qreal radius, std::optional<AdaptiveColor> stroke, QWidget *parent)
    : QWidget(parent)
    , m_fill(fill)
    , m_radius(radius)
    , m_stroke(std::move(stroke))
{
}

void HelpCard::paintCard(QPainter &painter, const QRectF &rect, const QPalette &palette, const AdaptiveColor &fill,
                         qreal radius, const std::optional<AdaptiveColor> &stroke)
{
    painter.setRenderHint(QPainter::Antialiasing);
    // The stroke runs half a pixel inside the edge, so it stays whole within the widget.
    const QRectF shape = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(shape, radius, radius);
    painter.fillPath(path, fill.resolved(palette));
    // The stroke is drawn after the fill, so it lies on top, one pixel wide along the same rounded
    // path.
    if (stroke) {
        painter.setPen(QPen(stroke->resolved(palette), 1));
        painter.drawPath(path);
    }
}

void HelpCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintCard(painter, rect(), palette(), m_fill, m_radius, m_stroke);
}
