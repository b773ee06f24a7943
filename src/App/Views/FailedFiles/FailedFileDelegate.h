#pragma once

#include "App/Views/RowButtons.h"

#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

// Draws one row of the failed-files list: the status symbol, the file name, the path
// shortened at its head so the file name at its end stays readable, the error, and the
// row's borderless buttons, which it presses on a click. The buttons stand beside the text
// in a wide list and on a line under it in a narrow one.
class FailedFileDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    enum class Action {
        open,
        reveal,
        retry,
        ignore,
        unignore,
    };

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    // The buttons a row shows now, left to right.
    static QList<Action> actions(const QModelIndex &index);
    static QString title(Action action);
    // Empty for a button whose title says it all.
    static QString toolTip(Action action);
    // Where a row's button lies.
    static QRect buttonRect(const QStyleOptionViewItem &option, const QModelIndex &index, Action action);
    // Where a row's name, path and error lie.
    static QRect textRect(const QStyleOptionViewItem &option, const QModelIndex &index);

signals:
    void actionTriggered(FailedFileDelegate::Action action, const QPersistentModelIndex &index);

private:
    // In the order of actions().
    static QList<QRect> buttonRects(const QStyleOptionViewItem &option, const QModelIndex &index);
    static int errorLineCount(const QStyleOptionViewItem &option, const QModelIndex &index);

    RowButtons m_buttons;
};
