/*
 * Measures and paints the command bar's text button, optionally drawn with a symbol square before
 * its title. sizeHint and paintEvent both take the symbol's side from the label font's ascent, so
 * the painted layout matches the measured one. setSymbol stores the symbol and its colour for both
 * of them. ToolbarIconButton is this button, built with a symbol and named for accessibility by
 * its title.
 */
#include "App/Views/Controls/ToolbarTextButton.h"

#include "App/Views/Controls/ControlFonts.h"
#include "App/Views/Controls/SymbolIcon.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// Space between the shape rectangle and the content; sizeHint also adds focusMargin on each side
// for the focus ring.
constexpr int horizontalInset = 8;
constexpr int verticalInset = 4;
constexpr int symbolSpacing = 4;

}

ToolbarTextButton::ToolbarTextButton(const QString &text, QWidget *parent)
    : StyledButton(text, parent)
{
    // Fixed in both directions, so a layout gives the button exactly its sizeHint, which
    // minimumSizeHint also returns.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ToolbarTextButton::setSymbol(const QString &symbol, const AdaptiveColor &color)
{
    m_symbol = symbol;
    m_symbolColor = color;
    // A new layout is needed because setting or clearing a symbol changes symbolExtent, and with
    // it the width and possibly the height.
    updateGeometry();
    update();
}

QFont ToolbarTextButton::labelFont() const
{
    return ControlFonts::systemFont(font(), 12, QFont::Medium);
}

int ToolbarTextButton::symbolExtent() const
{
    // Returns 0 with no symbol, and callers test for that to drop both the square and its spacing;
    // otherwise the ascent is rounded up, e.g. 11.2 becomes 12.
    return m_symbol.isEmpty() ? 0 : int(std::ceil(QFontMetricsF(labelFont()).ascent()));
}

QSize ToolbarTextButton::sizeHint() const
{
    const QFontMetricsF metrics(labelFont());
    const int symbol = symbolExtent();
    // Example: a title 50 wide with a 12-pixel symbol gives 50 + 12 + 4 + 16 + 2 * focusMargin,
    // rounded up.
    const qreal width = metrics.horizontalAdvance(text()) + (symbol > 0 ? symbol + symbolSpacing : 0)
        + 2 * horizontalInset + 2 * focusMargin;
    const qreal height = std::max(metrics.height(), qreal(symbol)) + 2 * verticalInset + 2 * focusMargin;
    return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

void ToolbarTextButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = shapeRect();
    // Only a pressed button gets a background; at rest nothing is filled behind the content.
    if (isDown()) {
        QPainterPath background;
        background.addRoundedRect(shape, cornerRadius, cornerRadius);
        painter.fillPath(background, VeltoraColors::strokeSoft.resolved(palette()));
    }
    QRectF content = shape.adjusted(horizontalInset, verticalInset, -horizontalInset, -verticalInset);
    const int symbol = symbolExtent();
    if (symbol > 0) {
        // The symbol's square is centred vertically on the content; afterwards the text area
        // starts past it and the spacing.
        const QRectF symbolRect(content.left(), content.center().y() - symbol / 2.0, symbol, symbol);
        const QPixmap pixmap = SymbolIcon::pixmap(m_symbol, QSize(symbol, symbol), m_symbolColor.resolved(palette()),
                                                  devicePixelRatioF());
        // The pixmap is drawn into the logical rect from its full source rect, so its extra device
        // pixels are scaled down rather than drawn larger.
        painter.drawPixmap(symbolRect, pixmap, QRectF(QPointF(0, 0), pixmap.size()));
        content.setLeft(content.left() + symbol + symbolSpacing);
    }
    painter.setFont(labelFont());
    painter.setPen(VeltoraColors::chromeForegroundSecondary.resolved(palette()));
    // The title is shortened to whatever width remains after the insets and the symbol.
    painter.drawText(content, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     ControlFonts::fittedText(labelFont(), text(), content.width()));
    paintFocusRing(painter, cornerRadius);
}

ToolbarIconButton::ToolbarIconButton(const QString &title, const QString &systemImage, const AdaptiveColor &iconColor,
                                     QWidget *parent)
    : ToolbarTextButton(title, parent)
{
    setSymbol(systemImage, iconColor);
    setAccessibleName(title);
}
