/*
 * Lays out the button's label parts in one horizontal row, inset at both ends by the focus margin,
 * and paints nothing but the focus ring around them.
 */
#include "App/Views/Status/StripButton.h"

#include <QHBoxLayout>
#include <QPainter>

StripButton::StripButton(QWidget *parent)
    : StyledButton(QString(), parent)
{
    setCursor(Qt::PointingHandCursor);
    m_parts = new QHBoxLayout(this);
    m_parts->setContentsMargins(focusMargin, 0, focusMargin, 0);
    m_parts->setSpacing(4);
}

void StripButton::addPart(QWidget *part)
{
    // A click on any part falls through to the button beneath it, so the whole row acts as one
    // click target.
    part->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_parts->addWidget(part, 0, Qt::AlignVCenter);
}

QSize StripButton::sizeHint() const
{
    return m_parts->sizeHint();
}

void StripButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintFocusRing(painter, 3);
}
