/*
 * Draws a button that is only a symbol pixmap, tinted in one adaptive colour that is resolved
 * against the current palette on each paint. The symbol's side is the pixel size of the system
 * font at the button's point size. The widget is square: the symbol side plus the focus margins
 * and two pixels.
 */
#include "App/Views/Controls/PlainSymbolButton.h"

#include "App/Views/Controls/ControlFonts.h"
#include "App/Views/Controls/SymbolIcon.h"

#include <QFontInfo>
#include <QPainter>

PlainSymbolButton::PlainSymbolButton(const QString &title, const QString &systemImage, qreal pointSize,
                                     const AdaptiveColor &color, QWidget *parent)
    : StyledButton(title, parent)
    , m_symbol(systemImage)
    , m_pointSize(pointSize)
    , m_color(color)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PlainSymbolButton::setColor(const AdaptiveColor &color)
{
    m_color = color;
    update();
}

int PlainSymbolButton::symbolSide() const
{
    // The pixel size of the font at the given point size sets the symbol's side.
    return QFontInfo(ControlFonts::systemFont(font(), m_pointSize)).pixelSize();
}

QSize PlainSymbolButton::sizeHint() const
{
    const int side = symbolSide() + 2 * focusMargin + 2;
    return QSize(side, side);
}

void PlainSymbolButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Disabled takes precedence over pressed, so a disabled button stays at the disabled opacity
    // even while held.
    painter.setOpacity(!isEnabled() ? disabledOpacity : isDown() ? pressedOpacity : 1.0);
    const QSize side(symbolSide(), symbolSide());
    QRect target(QPoint(0, 0), side);
    // Centred in the whole widget, so the symbol stays in the middle if a layout makes the button
    // larger than its hint.
    target.moveCenter(rect().center());
    painter.drawPixmap(target, SymbolIcon::pixmap(m_symbol, side, m_color.resolved(palette()), devicePixelRatioF()));
    // A radius of half the symbol side rounds the ring to match the symbol.
    paintFocusRing(painter, side.width() / 2.0);
}
