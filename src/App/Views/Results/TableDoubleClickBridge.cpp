#include "App/Views/Results/TableDoubleClickBridge.h"

#include <QAbstractItemView>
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
    const int rows = model->rowCount(view->rootIndex());
    if (rows < 1)
        return false;
    const QRect viewport = view->viewport()->rect();
    if (viewport.height() <= 0)
        return false;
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
            int row = m_view->indexAt(mouse->position().toPoint()).row();
            if (row < 0)
                row = m_view->currentIndex().row();
            if (row >= 0 && m_onDoubleClickRow)
                m_onDoubleClickRow(row);
        }
    }
    return QObject::eventFilter(watched, event);
}

void TableDoubleClickBridge::checkEnd()
{
    if (isLastRowVisible(m_view) && m_onReachedEnd)
        m_onReachedEnd();
}
