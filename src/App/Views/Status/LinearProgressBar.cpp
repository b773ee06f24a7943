/*
 * Draws a fixed-size progress bar. setProgress turns completed and total into a fraction within 0
 * and 1, and it asks for a repaint only when that fraction changes. paintEvent then draws a faint
 * track and, over it, the filled share in the same tint.
 */
#include "App/Views/Status/LinearProgressBar.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr int barHeight = 4;

}

LinearProgressBar::LinearProgressBar(const AdaptiveColor &tint, int width, QWidget *parent)
    : QWidget(parent)
    , m_tint(tint)
    , m_width(width)
{
    // The widget's size is fixed from sizeHint, so layouts never stretch it: it is the width given
    // here and a height of 6.
    setFixedSize(sizeHint());
}

void LinearProgressBar::setProgress(double completed, double total)
{
    // A positive total can still give infinity or NaN, for example an infinite completed count,
    // and those show empty. With 3 of 4 the fraction is 0.75, and with 5 of 4 it clamps to 1.
    double fraction = total > 0 ? completed / total : 0;
    if (!std::isfinite(fraction))
        fraction = 0;
    fraction = std::clamp(fraction, 0.0, 1.0);
    if (fraction == m_fraction)
        return;
    m_fraction = fraction;
    setAccessibleDescription(QString::number(int(fraction * 100)) + u'%');
    update();
}

QSize LinearProgressBar::sizeHint() const
{
    return QSize(m_width, barHeight + 2);
}

void LinearProgressBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0, (height() - barHeight) / 2.0, width(), barHeight);
    const QColor tint = m_tint.resolved(palette());
    QColor trackColor = tint;
    trackColor.setAlphaF(0.2f);
    QPainterPath trackPath;
    trackPath.addRoundedRect(track, barHeight / 2.0, barHeight / 2.0);
    painter.fillPath(trackPath, trackColor);
    if (m_fraction <= 0)
        return;
    QRectF filled = track;
    // A share narrower than the bar's height is widened to that height so that its rounded ends
    // still form a dot. At a width of 90 a fraction of 0.02 gives 1.8, which is drawn as 4.
    filled.setWidth(std::max<qreal>(barHeight, track.width() * m_fraction));
    QPainterPath fillPath;
    fillPath.addRoundedRect(filled, barHeight / 2.0, barHeight / 2.0);
    painter.fillPath(fillPath, tint);
}
