/*
 * Draws a one-pixel line: the constructor fixes its thickness along one axis and lets it stretch
 * along the other, and paintEvent fills the whole rect with the soft stroke colour.
 */
#include "App/Help/HelpDivider.h"

#include "App/VeltoraColors.h"

#include <QPainter>

HelpDivider::HelpDivider(Qt::Orientation orientation, QWidget *parent)
    : QWidget(parent)
{
    if (orientation == Qt::Horizontal) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
}

void HelpDivider::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), VeltoraColors::strokeSoft.resolved(palette()));
}
