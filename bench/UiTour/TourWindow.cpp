/*
 * Paints the stored adaptive colour, resolved against the widget's current palette, across the
 * whole window on every paint.
 */
#include "UiTour/TourWindow.h"

#include <QPainter>

TourWindow::TourWindow(const QString &title, QSize size, const AdaptiveColor &background)
    : m_background(background)
{
    setWindowTitle(title);
    resize(size);
}

void TourWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_background.resolved(palette()));
}
