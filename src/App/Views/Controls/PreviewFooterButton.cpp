/*
 * Draws a small bordered button in one of two forms, chosen by whether a symbol name is set. The
 * symbol form is a fixed-size frame holding a tinted symbol; the text form is a line of
 * black-weight text shortened to fit. Both forms share the rounded body, the 1-pixel border and
 * the pressed background, and both end by drawing the focus ring. The symbol form sets its title
 * as the hint, which makes it the tooltip and the accessible description.
 */
#include "App/Views/Controls/PreviewFooterButton.h"

#include "App/Views/Controls/ControlFonts.h"
#include "App/Views/Controls/SymbolIcon.h"
#include "App/VeltoraColors.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr int horizontalInset = 9;
constexpr int verticalInset = 4;
// Frame that the symbol form's size is built from, in place of text metrics.
constexpr QSize symbolFrame(18, 16);
// The symbol's own size inside its frame: a glyph of the label's 10 points.
constexpr int symbolSide = 12;

}

PreviewFooterButton::PreviewFooterButton(const QString &text, QWidget *parent)
    : StyledButton(text, parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

PreviewFooterButton::PreviewFooterButton(const QString &title, const QString &systemImage, QWidget *parent)
    : StyledButton(title, parent)
    , m_symbol(systemImage)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // No text is drawn in this form, so the title goes into the hint, which carries it to the
    // tooltip and the accessible description.
    setHint(title);
}

QFont PreviewFooterButton::labelFont() const
{
    return ControlFonts::systemFont(font(), 10, QFont::Black);
}

QSize PreviewFooterButton::sizeHint() const
{
    if (!m_symbol.isEmpty())
        return symbolFrame + QSize(2 * (horizontalInset + focusMargin), 2 * (verticalInset + focusMargin));
    const QFontMetricsF metrics(labelFont());
    const qreal width = metrics.horizontalAdvance(text()) + 2 * horizontalInset + 2 * focusMargin;
    const qreal height = metrics.height() + 2 * verticalInset + 2 * focusMargin;
    return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

QSize PreviewFooterButton::minimumSizeHint() const
{
    if (!m_symbol.isEmpty())
        return sizeHint();
    return QSize(2 * (horizontalInset + focusMargin) + 1, sizeHint().height());
}

void PreviewFooterButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before any drawing, so a disabled button fades its body, border and content alike.
    painter.setOpacity(isEnabled() ? 1.0 : disabledOpacity);
    // Half a pixel inside, so the 1-pixel border is drawn whole.
    const QRectF shape = shapeRect().adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath body;
    body.addRoundedRect(shape, cornerRadius, cornerRadius);
    const AdaptiveColor &background = isDown() ? VeltoraColors::strokeSoft : VeltoraColors::inputBackground;
    painter.fillPath(body, background.resolved(palette()));
    painter.setPen(QPen(VeltoraColors::strokeStrong.resolved(palette()), 1));
    painter.drawPath(body);

    const QColor foreground = VeltoraColors::textPrimary.resolved(palette());
    if (!m_symbol.isEmpty()) {
        const QSize side(symbolSide, symbolSide);
        QRect target(QPoint(0, 0), side);
        // The 12-pixel symbol is centred on the shape, leaving room inside the 18 by 16 frame.
        target.moveCenter(shapeRect().center().toPoint());
        painter.drawPixmap(target, SymbolIcon::pixmap(m_symbol, side, foreground, devicePixelRatioF()));
        paintFocusRing(painter, cornerRadius);
        return;
    }
    painter.setFont(labelFont());
    painter.setPen(foreground);
    const QRectF label = shapeRect().adjusted(horizontalInset, verticalInset, -horizontalInset, -verticalInset);
    // Shortened to fit inside the insets, so the text does not run into the border.
    const QString shown = ControlFonts::fittedText(labelFont(), text(), label.width());
    painter.drawText(label, Qt::AlignCenter | Qt::TextSingleLine, shown);
    paintFocusRing(painter, cornerRadius);
}
