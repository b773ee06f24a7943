/*
 * Shows one symbol as a square pixmap, m_side pixels on each side, and draws it again on every
 * palette change so that an appearance switch recolours it. The colour is the optional adaptive
 * colour resolved against the current palette, or the palette's window text when there is none.
 */
#include "App/Help/HelpSymbolLabel.h"

#include "App/Views/Controls/SymbolIcon.h"

#include <QEvent>

HelpSymbolLabel::HelpSymbolLabel(const QString &symbol, int side, std::optional<AdaptiveColor> color,
                                 QWidget *parent)
    : QLabel(parent)
    , m_symbol(symbol)
    , m_side(side)
    , m_color(std::move(color))
{
    showSymbol();
}

void HelpSymbolLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        showSymbol();
}

void HelpSymbolLabel::showSymbol()
{
    const QColor color = m_color ? m_color->resolved(palette()) : palette().color(QPalette::WindowText);
    setPixmap(SymbolIcon::pixmap(m_symbol, QSize(m_side, m_side), color, devicePixelRatioF()));
}
