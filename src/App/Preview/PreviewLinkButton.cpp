/*
 * Paints a StyledButton as its bare title in the link colour, with a focus ring, sized to fit that
 * text.
 */
#include "App/Preview/PreviewLinkButton.h"

#include "App/VeltoraColors.h"

#include <QFontMetrics>
#include <QPainter>

PreviewLinkButton::PreviewLinkButton(const QString &text, QWidget *parent)
    : StyledButton(text, parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

QSize PreviewLinkButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Width is the text's advance plus the focus margin on both sides plus two spare pixels;
    // height is the line height plus both margins, so the ring has room around the text.
    return QSize(metrics.horizontalAdvance(text()) + 2 * focusMargin + 2, metrics.height() + 2 * focusMargin);
}

void PreviewLinkButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QFont shown = font();
    // The underline follows the pressed state on each repaint.
    shown.setUnderline(isDown());
    painter.setFont(shown);
    painter.setPen(VeltoraColors::textLink().resolved(palette()));
    painter.drawText(shapeRect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    paintFocusRing(painter, 3);
}
