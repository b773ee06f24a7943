#pragma once

#include <QPointer>
#include <QUuid>
#include <QWidget>

class DebugConsole;
class DebugConsoleListModel;
class QAction;
class QLabel;
class QListView;
class QPropertyAnimation;
class QStackedWidget;
class QToolButton;

// The panel that lists the debug console's entries as they arrive, with a Clear button.
// It follows the newest entry: whenever the last entry changes after the panel opened, it
// scrolls to the bottom (also when the console drops its oldest entry to stay bounded).
// Opening it on a console that holds entries does not scroll.
class DebugConsoleView final : public QWidget {
    Q_OBJECT

public:
    explicit DebugConsoleView(DebugConsole *console, QWidget *parent = nullptr);

    QListView *list() const { return m_list; }
    DebugConsoleListModel *model() const { return m_model; }
    // Copies the selected rows, oldest first, one line each.
    void copySelection() const;

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void showHeaderBackground();
    void showEntriesOrEmptyState();
    void followNewestEntry();
    void scrollToNewestEntry();

    QPointer<DebugConsole> m_console;
    DebugConsoleListModel *m_model = nullptr;
    QWidget *m_header = nullptr;
    QLabel *m_symbol = nullptr;
    QStackedWidget *m_body = nullptr;
    QListView *m_list = nullptr;
    QLabel *m_emptyState = nullptr;
    QToolButton *m_clear = nullptr;
    QAction *m_copy = nullptr;
    QPropertyAnimation *m_scroll = nullptr;
    QUuid m_lastID;
    bool m_followPending = false;
};
