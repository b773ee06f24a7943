/*
 * Draws one header tag from left to right: a symbol square as tall as the pixel size of the
 * 10-point system font, the 4-pixel gap, then the label in the 11-point font. Both sizes come from
 * the widget's font, so a font change refreshes the geometry, and paintEvent trims the label only
 * when the widget is narrower than its hint.
 */
#include "App/Preview/PreviewMetadataTagView.h"

#include "App/VeltoraColors.h"
#include "App/Views/Controls/ControlFonts.h"
#include "App/Views/Controls/SymbolIcon.h"

#include <QEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

PreviewMetadataTagView::PreviewMetadataTagView(const PreviewMetadataTag &tag, QWidget *parent)
    : QWidget(parent)
    , m_tag(tag)
{
    setObjectName(QStringLiteral("previewHeader.tag"));
    setAccessibleName(tag.label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont PreviewMetadataTagView::textFont() const
{
    return ControlFonts::systemFont(font(), textPointSize);
}

int PreviewMetadataTagView::symbolSide() const
{
    return QFontInfo(ControlFonts::systemFont(font(), symbolPointSize)).pixelSize();
}

QSize PreviewMetadataTagView::sizeHint() const
{
    const QFontMetrics metrics(textFont());
    // The extra pixel keeps a label drawn at its natural width from being trimmed. Example: side
    // 13, gap 4, advance 60 gives width 78.
    return QSize(symbolSide() + spacing + metrics.horizontalAdvance(m_tag.label) + 1,
                 std::max(symbolSide(), metrics.height()));
}

void PreviewMetadataTagView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QSize side(symbolSide(), symbolSide());
    QRect symbol(QPoint(0, 0), side);
    // Integer halving centres the symbol vertically; height 16 with side 13 puts its top at 1.
    symbol.moveTop((height() - side.height()) / 2);
    // A tag without a colour draws no symbol but keeps its space, so its text still starts after
    // the side and the gap.
    if (m_tag.color)
        painter.drawPixmap(symbol, SymbolIcon::pixmap(m_tag.symbol, side, m_tag.color->resolved(palette()),
                                                      devicePixelRatioF()));
    painter.setFont(textFont());
    painter.setPen(VeltoraColors::textSecondary.resolved(palette()));
    const QRect text = rect().adjusted(side.width() + spacing, 0, 0, 0);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     ControlFonts::fittedText(textFont(), m_tag.label, text.width()));
}

void PreviewMetadataTagView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}
