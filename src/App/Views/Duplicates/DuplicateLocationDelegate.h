#pragma once

#include "App/Views/RowButtons.h"

#include <QKeySequence>
#include <QStyledItemDelegate>

// Draws one location of the identical-locations sheet: the file name, the path under it,
// both wrapping onto as many lines as they need, and the row's three buttons in the
// desktop's button look, which it presses on a click. A divider closes the row.
class DuplicateLocationDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    enum class Action {
        open,
        reveal,
        copyPath,
    };

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    // Every row's buttons, left to right.
    static QList<Action> actions();
    static QString title(Action action);
    // The keys that do the button's action on the list's current row.
    static QKeySequence keys(Action action);
    // Where a row's button lies.
    static QRect buttonRect(const QStyleOptionViewItem &option, const QModelIndex &index, Action action);

signals:
    void actionTriggered(DuplicateLocationDelegate::Action action, const QPersistentModelIndex &index);

private:
    static QList<QRect> buttonRects(const QStyleOptionViewItem &option, const QModelIndex &index);

    RowButtons m_buttons;
};
