#pragma once

#include <QKeySequence>
#include <QList>
#include <QPersistentModelIndex>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>

class QAbstractItemView;
class QAction;
class QEvent;
class QHelpEvent;
class QStyleOptionViewItem;

// The buttons a delegate paints into the rows of a list instead of giving each row widgets
// of its own: a long list then costs one row's painting per visible row. The delegate says
// where a row's buttons lie; this follows the pointer over them and turns a click into a
// press of one of them.
class RowButtons {
public:
    // What a mouse event over a row came to.
    struct Hit {
        // The event belonged to a button and the view must not act on it as well.
        bool consumed = false;
        // The position in `rects` of the button a left click completed on, or -1.
        int clicked = -1;
    };

    // Follows a mouse event over the row at `index`, whose buttons lie at `rects`; repaints
    // the view when the button under the pointer or the one held down changes.
    Hit mouseEvent(QEvent *event, const QStyleOptionViewItem &option, const QModelIndex &index,
                   const QList<QRect> &rects);

    bool isHovered(const QModelIndex &index, int button) const;
    bool isHeldDown(const QModelIndex &index, int button) const;

    // Shows the tooltip of the button under a help event, from `toolTips` in the order of
    // `rects`. Returns false when the event is over no button with a tooltip.
    static bool showToolTip(QHelpEvent *event, QAbstractItemView *view, const QList<QRect> &rects,
                            const QStringList &toolTips);

    // A row button's counterpart for the keyboard and the row's menu: an action of the view,
    // named `text` (the name assistive technologies read), answering `keys` while the view
    // has focus and doing `act` on its current row.
    static QAction *addKeyboardAction(QAbstractItemView *view, const QString &text, const QKeySequence &keys,
                                      std::function<void()> act);

private:
    void follow(const QStyleOptionViewItem &option, const QModelIndex &index, int hovered, int heldDown);

    QPersistentModelIndex m_index;
    int m_hovered = -1;
    int m_heldDown = -1;
};
