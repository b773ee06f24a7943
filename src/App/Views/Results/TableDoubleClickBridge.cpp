/*
 * Filters double-clicks on the view's viewport and turns them into row numbers for one callback.
 * It also watches the person's actions on the vertical scroll bar and calls a second callback when
 * the last row is in view. The bridge is created as the view's child, and m_view is a guarded
 * pointer that is checked before use.
 */
#include "App/Views/Results/TableDoubleClickBridge.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>

TableDoubleClickBridge::TableDoubleClickBridge(QAbstractItemView *view, std::function<void(int row)> onDoubleClickRow,
                                               std::function<void()> onReachedEnd)
    : QObject(view)
    , m_view(view)
    , m_onDoubleClickRow(std::move(onDoubleClickRow))
    , m_onReachedEnd(std::move(onReachedEnd))
{
    view->viewport()->installEventFilter(this);
    // actionTriggered comes only from the person's use of the bar (the wheel reaches the bar
    // too); the check waits a turn, for the view to lay out the step.
    connect(view->verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this] { QTimer::singleShot(0, this, &TableDoubleClickBridge::checkEnd); });
}

bool TableDoubleClickBridge::isLastRowVisible(const QAbstractItemView *view)
{
    const QAbstractItemModel *model = view ? view->model() : nullptr;
    if (!model)
        return false;
    // Rows and columns are counted under the root index, so a view showing a subtree is judged by
    // that subtree.
    const int rows = model->rowCount(view->rootIndex());
    if (rows < 1)
        return false;
    const QRect viewport = view->viewport()->rect();
    if (viewport.height() <= 0)
        return false;
    // A cell with no valid visual rect, for example in a hidden column, is skipped; the first
    // valid one decides. With none, the row counts as not visible.
    for (int column = 0; column < model->columnCount(view->rootIndex()); ++column) {
        const QRect last = view->visualRect(model->index(rows - 1, column, view->rootIndex()));
        if (last.isValid())
            return last.intersects(viewport);
    }
    return false;
}

bool TableDoubleClickBridge::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick && m_view && watched == m_view->viewport()) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            // Below the last row, indexAt gives an invalid index with row -1, and the selected row
            // is used instead.
            int row = m_view->indexAt(mouse->position().toPoint()).row();
            if (row < 0)
                row = selectedRow();
            if (row >= 0 && m_onDoubleClickRow)
                m_onDoubleClickRow(row);
        }
    }
    // The base result is returned, so the event still reaches the view.
    return QObject::eventFilter(watched, event);
}

int TableDoubleClickBridge::selectedRow() const
{
    // The current row outlives its selection (a Ctrl+click takes the selection away), so
    // only a selected row counts.
    const QItemSelectionModel *selection = m_view->selectionModel();
    if (!selection)
        return -1;
    const QModelIndex current = m_view->currentIndex();
    // The current index wins when it is selected; otherwise the first selected index is used, in
    // the order the selection model lists them.
    if (current.isValid() && selection->isSelected(current))
        return current.row();
    const QModelIndexList selected = selection->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void TableDoubleClickBridge::checkEnd()
{
    if (isLastRowVisible(m_view) && m_onReachedEnd)
        m_onReachedEnd();
}
