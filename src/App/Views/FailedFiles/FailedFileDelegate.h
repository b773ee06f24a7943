#pragma once

#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

// Draws one row of the failed-files list: the status symbol, the file name, the path
// shortened at its head so the file name at its end stays readable, the error, and the
// row's borderless buttons, which it presses on a click.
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

    // The buttons a row shows now, left to right.
    static QList<Action> actions(const QModelIndex &index);
    static QString title(Action action);
    // Where a row's button lies.
    static QRect buttonRect(const QStyleOptionViewItem &option, const QModelIndex &index, Action action);

signals:
    void actionTriggered(FailedFileDelegate::Action action, const QPersistentModelIndex &index);

private:
    QPersistentModelIndex m_hoveredIndex;
    int m_hoveredButton = -1;
};
