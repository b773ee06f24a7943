#include "App/Views/Controls/StyledButton.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>

StyledButton::StyledButton(const QString &text, QWidget *parent)
    : QAbstractButton(parent)
{
    setText(text);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover, false);
}

void StyledButton::setHint(const QString &hint)
{
    if (hint == m_hint)
        return;
    m_hint = hint;
    setAccessibleDescription(hint);
    setToolTip(hint);
    emit hintChanged();
}

void StyledButton::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        animateClick();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void StyledButton::changeEvent(QEvent *event)
{
    // A new palette switches light and dark colours; a new font resizes the label.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) {
        updateGeometry();
        update();
    }
    QAbstractButton::changeEvent(event);
}

QRectF StyledButton::shapeRect() const
{
    return QRectF(rect()).adjusted(focusMargin, focusMargin, -focusMargin, -focusMargin);
}

void StyledButton::paintFocusRing(QPainter &painter, qreal radius) const
{
    if (!hasFocus())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(1);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(palette().color(QPalette::Active, QPalette::Highlight), 2));
    // A pixel of background between the ring and the shape keeps the ring apart from a fill of the same hue.
    painter.drawRoundedRect(shapeRect().adjusted(-2, -2, 2, 2), radius + 2, radius + 2);
    painter.restore();
}
