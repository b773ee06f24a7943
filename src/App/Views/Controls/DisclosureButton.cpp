/*
 * Draws a flat, checkable tool button as a chevron followed by its title, and sizes it from the
 * title's font metrics plus a fixed chevron box, gap and inset. The chevron's direction follows
 * only the arrow type: down for Qt::DownArrow and right for any other value. Checking the button
 * therefore does not turn the chevron, so the arrow type has to be set along with the checked
 * state. Painting goes in layers: a pressed shade, then the focus ring, then the chevron and the
 * elided title.
 */
#include "App/Views/Controls/DisclosureButton.h"

#include "App/VeltoraColors.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// Side of the square the chevron is drawn in, in pixels; each arm of the chevron reaches a quarter
// of this from the box's centre.
constexpr int chevronBox = 12;
constexpr int spacing = 6;
// Margin on each side of the contents, used by both sizeHint and paintEvent so the painted layout
// matches the hinted size.
constexpr int inset = 4;
constexpr qreal cornerRadius = 5;

}

DisclosureButton::DisclosureButton(const QString &text, QWidget *parent)
    : QToolButton(parent)
{
    setText(text);
    setCheckable(true);
    setArrowType(Qt::RightArrow);
    // Reached by Tab, not by a click: a click leaves the keyboard focus where it was, so the
    // ring shows only where the keyboard is.
    setFocusPolicy(Qt::TabFocus);
}

QSize DisclosureButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // Width is the title's advance rounded up, plus the chevron box, the gap and an inset at each
    // end; a 50.3-pixel title gives 51 + 12 + 6 + 8 = 77. Height is the taller of a text line and
    // the chevron box, plus an inset above and below.
    return QSize(int(std::ceil(metrics.horizontalAdvance(text()))) + chevronBox + spacing + 2 * inset,
                 int(std::ceil(std::max<qreal>(metrics.height(), chevronBox))) + 2 * inset);
}

QSize DisclosureButton::minimumSizeHint() const
{
    // The minimum equals the preferred size, so layouts do not squeeze the title below its full
    // width.
    return sizeHint();
}

void DisclosureButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // One pixel in from each edge, so the 2-pixel focus pen is not clipped at the widget's border.
    const QRectF shape = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (isDown()) {
        QPainterPath pressed;
        pressed.addRoundedRect(shape, cornerRadius, cornerRadius);
        painter.fillPath(pressed, VeltoraColors::strokeSoft.resolved(palette()));
    }
    if (hasFocus()) {
        // The Active group's highlight keeps the ring's colour the same when the window is
        // inactive.
        painter.setPen(QPen(palette().color(QPalette::Active, QPalette::Highlight), 2));
        painter.drawRoundedRect(shape, cornerRadius, cornerRadius);
    }

    const QColor ink = VeltoraColors::textPrimary.resolved(palette());
    // Set after the shade and ring are drawn, so only the chevron and the title fade.
    if (!isEnabled())
        painter.setOpacity(0.45);
    // The centre of the chevron box sits at mid-height, so the chevron stays centred when the
    // widget is taller than its hint.
    const QPointF centre(inset + chevronBox / 2.0, height() / 2.0);
    const qreal arm = chevronBox / 4.0;
    QPainterPath chevron;
    // With arm 3 (box 12), the down chevron runs from (-3, -1.5) through (0, 1.5) to (3, -1.5)
    // around the centre; the right chevron is the same shape turned a quarter turn.
    if (arrowType() == Qt::DownArrow) {
        chevron.moveTo(centre + QPointF(-arm, -arm / 2));
        chevron.lineTo(centre + QPointF(0, arm / 2));
        chevron.lineTo(centre + QPointF(arm, -arm / 2));
    } else {
        chevron.moveTo(centre + QPointF(-arm / 2, -arm));
        chevron.lineTo(centre + QPointF(arm / 2, 0));
        chevron.lineTo(centre + QPointF(-arm / 2, arm));
    }
    painter.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(chevron);

    painter.setFont(font());
    // The label starts after the inset, box and gap and ends one inset before the right edge; the
    // title is elided to this width so it stays inside the button.
    const QRectF label(inset + chevronBox + spacing, 0, width() - (inset + chevronBox + spacing) - inset, height());
    painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, label.width()));
}
