/*
 * Paints each console row as a tinted rounded card holding a level dot, a fixed-width time column
 * and a wrapped monospaced message. It also reports each row's height from the same wrapping.
 * sizeHint caches heights by entry id for one row width, while paint lays the message out again on
 * every call. Both derive the message width through messageWidth.
 */
#include "App/Views/Console/DebugConsoleDelegate.h"

#include "App/VeltoraColors.h"
#include "App/Views/Console/ConsoleTimeFormat.h"
#include "App/Views/Console/DebugConsoleListModel.h"
#include "App/Views/Controls/ControlFonts.h"
#include "Support/DebugConsole.h"
#include "Support/DebugLogLevel.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace {

// Lengths are design points taken as pixels. dotTop is the smallest inset of the dot below the
// content top.
constexpr int horizontalPadding = 10;
constexpr int verticalPadding = 6;
constexpr int gap = 8;
constexpr int dotSize = 6;
constexpr int dotTop = 4;
constexpr int minimumTimeWidth = 82;
constexpr qreal cornerRadius = 8;

// A level value that matches no case falls through the switch to the info colour.
QColor levelColor(const QModelIndex &index, const QPalette &palette)
{
    switch (DebugLogLevel(index.data(DebugConsoleListModel::LevelRole).toInt())) {
    case DebugLogLevel::info:
        return VeltoraColors::info.resolved(palette);
    case DebugLogLevel::success:
        return VeltoraColors::success.resolved(palette);
    case DebugLogLevel::warning:
        return VeltoraColors::warning.resolved(palette);
    case DebugLogLevel::error:
        return VeltoraColors::error.resolved(palette);
    }
    return VeltoraColors::info.resolved(palette);
}

int timeWidth()
{
    return DebugConsoleDelegate::timeColumnWidth();
}

// Lays the message out in `width`, line after line; returns its height.
qreal layOut(QTextLayout &layout, qreal width)
{
    QTextOption wrapping;
    wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(wrapping);
    layout.beginLayout();
    qreal height = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

// The row's width: the list's visible width, which a size hint's option does not carry.
int rowWidth(const QStyleOptionViewItem &option)
{
    if (const auto *view = qobject_cast<const QAbstractItemView *>(option.widget))
        return view->viewport()->width();
    return option.rect.width();
}

qreal messageWidth(int rowWidth)
{
    // The message gets what is left after both paddings, the dot, the time column and two gaps,
    // and never less than 40. Example: a 400-wide row with an 82-wide time column gives 400 − 20 −
    // 6 − 82 − 16 = 276.
    return std::max(40, rowWidth - 2 * horizontalPadding - dotSize - timeWidth() - 2 * gap);
}

}

int DebugConsoleDelegate::timeColumnWidth()
{
    // Measured on the widest time of a day in the person's format ("10:58:58 PM" where the
    // day has two halves), so no time is ever cut short.
    static const int width = [] {
        // Computed once, as a function-local static, so the first call fixes the column width for
        // the rest of the process.
        const QString widest
            = ConsoleTimeFormat::timeText(QDateTime(QDate(2000, 1, 1), QTime(22, 58, 58), Qt::LocalTime));
        return std::max(minimumTimeWidth,
                        QFontMetrics(ControlFonts::monospacedSystemFont(10)).horizontalAdvance(widest) + 1);
    }();
    return width;
}

void DebugConsoleDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QPalette &palette = option.palette;
    const bool selected = option.state & QStyle::State_Selected;
    // The card leaves rowSpacing empty at its bottom, and sizeHint adds the same amount to each
    // row's height.
    const QRect card = option.rect.adjusted(0, 0, 0, -rowSpacing);
    const QColor level = levelColor(index, palette);

    QColor fill = level;
    // An unselected card is the level colour at 9% opacity; a selected card takes the highlight
    // colour instead.
    fill.setAlphaF(0.09);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(card), cornerRadius, cornerRadius);
    painter->fillPath(shape, selected ? palette.color(QPalette::Highlight) : fill);
    if (option.state & QStyle::State_HasFocus) {
        QPen ring(palette.color(QPalette::Highlight));
        ring.setWidthF(1.5);
        painter->setPen(ring);
        painter->drawPath(shape);
    }

    const int left = card.left() + horizontalPadding;
    const int top = card.top() + verticalPadding;
    painter->setPen(Qt::NoPen);
    painter->setBrush(selected ? palette.color(QPalette::HighlightedText) : level);
    // Centred on the message's first line, which the design's 4-point inset means.
    const QFont messageFont = ControlFonts::monospacedSystemFont(11);
    const qreal dotY = top + std::max<qreal>(dotTop, (QFontMetricsF(messageFont).height() - dotSize) / 2);
    painter->drawEllipse(QRectF(left, dotY, dotSize, dotSize));

    const QColor primary = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    QColor secondary = primary;
    secondary.setAlphaF(selected ? 0.8 : 0.6);
    const QFont timeFont = ControlFonts::monospacedSystemFont(10);
    painter->setFont(timeFont);
    painter->setPen(secondary);
    // The time sits on the message's first baseline.
    const int timeTop = top + QFontMetrics(messageFont).ascent() - QFontMetrics(timeFont).ascent();
    const QRect timeRect(left + dotSize + gap, timeTop, timeWidth(), QFontMetrics(timeFont).height());
    painter->drawText(timeRect, Qt::AlignLeft | Qt::AlignTop,
                      QFontMetrics(timeFont).elidedText(index.data(DebugConsoleListModel::TimeTextRole).toString(),
                                                        Qt::ElideRight, timeWidth()));

    QTextLayout message(index.data(Qt::DisplayRole).toString(), messageFont);
    // paint wraps to the option rectangle's width, whereas sizeHint wraps to the viewport width
    // taken from rowWidth.
    layOut(message, messageWidth(option.rect.width()));
    painter->setPen(primary);
    // The message starts one gap past the time column; QRect::right() is one pixel short of the
    // edge, hence the +1.
    message.draw(painter, QPointF(timeRect.right() + 1 + gap, top));
    painter->restore();
}

QSize DebugConsoleDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int width = rowWidth(option);
    // The whole cache is dropped when the width changes, because every wrap depends on the width.
    // It is also dropped once it holds more than twice the console's entry bound, because ids of
    // entries the console has dropped stay in it.
    if (width != m_heightsWidth || m_heights.size() > 2 * DebugConsole::maxEntries) {
        m_heights.clear();
        m_heightsWidth = width;
    }
    const QUuid id = index.data(DebugConsoleListModel::IdRole).toUuid();
    if (const auto known = m_heights.constFind(id); known != m_heights.cend())
        return {width, *known};

    QTextLayout message(index.data(Qt::DisplayRole).toString(), ControlFonts::monospacedSystemFont(11));
    const qreal height = layOut(message, messageWidth(width));
    const int timeHeight = QFontMetrics(ControlFonts::monospacedSystemFont(10)).height();
    // A row is never shorter than one time line or the dot with its inset, even when the message
    // is empty.
    const int content = std::max({int(std::ceil(height)), timeHeight, dotTop + dotSize});
    const int rowHeight = content + 2 * verticalPadding + rowSpacing;
    m_heights.insert(id, rowHeight);
    return {width, rowHeight};
}
