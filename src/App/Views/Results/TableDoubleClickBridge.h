#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QAbstractItemView;

// Gives an item view a double-click on rows and a signal when the person scrolls to its
// end. A double click anywhere in the viewport opens the row under the pointer, or, below
// the last row, the selected row (nothing without one); the view's own doubleClicked()
// never fires there. Only the person's scrolling counts (wheel, dragging the bar, its
// arrows and keys): after each such step, once the step has been laid out, a visible last
// row reports the end. A scroll by the program, or rows added while the end is in view,
// report nothing.
class TableDoubleClickBridge final : public QObject {
    Q_OBJECT

public:
    TableDoubleClickBridge(QAbstractItemView *view, std::function<void(int row)> onDoubleClickRow,
                           std::function<void()> onReachedEnd);

    // Whether any point of the last row lies in the viewport.
    static bool isLastRowVisible(const QAbstractItemView *view);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The selected row, -1 for none.
    int selectedRow() const;
    void checkEnd();

    QPointer<QAbstractItemView> m_view;
    std::function<void(int)> m_onDoubleClickRow;
    std::function<void()> m_onReachedEnd;
};
