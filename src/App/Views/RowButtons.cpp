/*
 * Keeps one record of the row under the pointer, the button hovered there and the button held
 * down. It is updated from the delegate's mouse events and read by the delegate's paint queries.
 * mouseEvent finds the button hit, decides whether the event is consumed or completes a click, and
 * hands the new state to follow, which repaints only on a change. The static helpers for tooltips
 * and keyboard actions keep no state.
 */
#include "App/Views/RowButtons.h"

#include <QAbstractItemView>
#include <QAction>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QStyleOptionViewItem>
#include <QToolTip>

RowButtons::Hit RowButtons::mouseEvent(QEvent *event, const QStyleOptionViewItem &option, const QModelIndex &index,
                                       const QList<QRect> &rects)
{
    const QEvent::Type type = event->type();
    // Other events, such as the pointer leaving, change nothing and are not consumed.
    if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease
        && type != QEvent::MouseButtonDblClick)
        return {};
    const auto *mouse = static_cast<QMouseEvent *>(event);
    const QPoint position = mouse->position().toPoint();
    int hit = -1;
    // The loop does not stop at the first match, so where rects overlap the last one containing
    // the point wins.
    for (qsizetype button = 0; button < rects.size(); ++button) {
        if (rects.at(button).contains(position))
            hit = int(button);
    }
    const bool sameRow = m_index == index;
    // A held-down button recorded for another row does not count for this one.
    const int heldDown = sameRow ? m_heldDown : -1;

    switch (type) {
    case QEvent::MouseMove:
        // A button held down shows pressed only while the pointer stays on it.
        follow(option, index, hit, mouse->buttons() & Qt::LeftButton ? heldDown : -1);
        // A move is consumed only over a button and never completes a click.
        return {hit >= 0, -1};
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (hit < 0)
            return {};
        // A press with another mouse button is still consumed but holds nothing down.
        follow(option, index, hit, mouse->button() == Qt::LeftButton ? hit : -1);
        return {true, -1};
    // This is the release: the held state always clears. Example: a press on button 0 and a
    // release on button 1 give heldDown 0 and hit 1, so clicked is -1.
    default:
        follow(option, index, hit, -1);
        if (hit < 0)
            return {};
        // A press dragged from one button to another presses neither.
        return {true, mouse->button() == Qt::LeftButton && (heldDown < 0 || heldDown == hit) ? hit : -1};
    }
}

bool RowButtons::isHovered(const QModelIndex &index, int button) const
{
    // The button >= 0 test stops -1 from matching the no-button state.
    return m_hovered == button && button >= 0 && m_index == index;
}

bool RowButtons::isHeldDown(const QModelIndex &index, int button) const
{
    return m_heldDown == button && button >= 0 && m_index == index;
}

void RowButtons::follow(const QStyleOptionViewItem &option, const QModelIndex &index, int hovered, int heldDown)
{
    // An unchanged state returns without repainting, so moves within one button cost nothing.
    if (m_index == index && m_hovered == hovered && m_heldDown == heldDown)
        return;
    m_index = index;
    m_hovered = hovered;
    m_heldDown = heldDown;
    // The whole viewport is repainted, so both the row left and the row entered show the change.
    if (auto *view = qobject_cast<QAbstractItemView *>(const_cast<QWidget *>(option.widget)))
        view->viewport()->update();
}

bool RowButtons::showToolTip(QHelpEvent *event, QAbstractItemView *view, const QList<QRect> &rects,
                             const QStringList &toolTips)
{
    // Tooltips pair with rects by position, and extra entries on either side are ignored. An empty
    // tooltip lets the loop try the next rect.
    for (qsizetype button = 0; button < rects.size() && button < toolTips.size(); ++button) {
        if (rects.at(button).contains(event->pos()) && !toolTips.at(button).isEmpty()) {
            // Passing the button's rect hides the tooltip once the pointer leaves that rect.
            QToolTip::showText(event->globalPos(), toolTips.at(button), view->viewport(), rects.at(button));
            return true;
        }
    }
    return false;
}

QAction *RowButtons::addKeyboardAction(QAbstractItemView *view, const QString &text, const QKeySequence &keys,
                                       std::function<void()> act)
{
    auto *action = new QAction(text, view);
    action->setShortcut(keys);
    // WidgetShortcut makes the keys answer only while the view itself has focus.
    action->setShortcutContext(Qt::WidgetShortcut);
    QObject::connect(action, &QAction::triggered, view, std::move(act));
    view->addAction(action);
    // With ActionsContextMenu, the view's context menu lists its actions, so each action added
    // here also appears there.
    view->setContextMenuPolicy(Qt::ActionsContextMenu);
    return action;
}
