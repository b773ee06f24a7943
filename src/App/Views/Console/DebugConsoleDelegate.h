#pragma once

#include <QHash>
#include <QStyledItemDelegate>
#include <QUuid>

// Draws one console entry: a dot in the level's colour, the time and the message, on a
// rounded card tinted with the level's colour. The message wraps to the row's width.
//
// A list of rows with their own heights asks every row's size at each layout, and the list
// is laid out again for every entry that arrives; an entry's message never changes, so its
// height is kept per entry id for the width it was measured at.
class DebugConsoleDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The gap left below each card, so cards stand apart.
    static constexpr int rowSpacing = 6;

    // The width of the time column: wide enough for every time of the day in the person's
    // format.
    static int timeColumnWidth();

private:
    mutable QHash<QUuid, int> m_heights;
    mutable int m_heightsWidth = -1;
};
