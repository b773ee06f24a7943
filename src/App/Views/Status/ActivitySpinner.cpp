/*
 * Paints a ring of spokes that all point away from the centre, each one fainter the further it
 * trails the current phase. advance moves the phase on by one spoke, wrapping round, and repaints.
 * The spoke's length and pen width are derived from the fixed diameter, and the colour is resolved
 * against the current palette on every paint.
 */
#include "App/Views/Status/ActivitySpinner.h"

#include <QPainter>
#include <QtMath>

ActivitySpinner::ActivitySpinner(const AdaptiveColor &tint, int diameter, QWidget *parent)
    : QWidget(parent)
    , m_tint(tint)
    , m_diameter(diameter)
{
    setFixedSize(diameter, diameter);
    setAccessibleName(tr("In progress"));
}

void ActivitySpinner::advance()
{
    // The phase wraps, so after the last spoke it returns to spoke 0.
    m_phase = (m_phase + 1) % spokes;
    update();
}

void ActivitySpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal radius = m_diameter / 2.0;
    const qreal inner = radius * 0.45;
    // The pen is one eighth of the diameter wide, but never thinner than 1.5 pixels.
    const qreal width = std::max<qreal>(1.5, m_diameter / 8.0);
    const QColor tint = m_tint.resolved(palette());
    painter.translate(QRectF(rect()).center());
    for (int spoke = 0; spoke < spokes; ++spoke) {
        // The spoke at the phase is brightest; those behind it fade out.
        const int behind = (m_phase - spoke + spokes) % spokes;
        QColor color = tint;
        color.setAlphaF(float(1.0 - 0.8 * behind / (spokes - 1)));
        painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
        // Subtracting 90 degrees points spoke 0 straight up.
        const qreal angle = qDegreesToRadians(360.0 * spoke / spokes - 90);
        const QPointF direction(std::cos(angle), std::sin(angle));
        // The outer end is pulled in by half the pen width so the round cap stays inside the
        // diameter.
        painter.drawLine(direction * inner, direction * (radius - width / 2));
    }
}
