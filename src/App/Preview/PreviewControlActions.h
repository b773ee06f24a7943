#pragma once

#include <QList>
#include <QObject>

class QAbstractButton;
class QAction;

// The preview's commands, one action each, shared by the footer's buttons, the window's
// menus and the keyboard: Find in Preview (Ctrl+F), the three match moves (Shift+F3 and F3
// for the previous and next match) and the two zoom steps (Ctrl++ and Ctrl+-). Whoever shows
// the pane adds them to its window, so their keys work wherever the focus is in it.
class PreviewControlActions final : public QObject {
    Q_OBJECT

public:
    explicit PreviewControlActions(QObject *parent = nullptr);

    QAction *findInPreview() const { return m_findInPreview; }
    QAction *previousMatch() const { return m_previousMatch; }
    QAction *nextMatch() const { return m_nextMatch; }
    QAction *firstMatch() const { return m_firstMatch; }
    QAction *zoomIn() const { return m_zoomIn; }
    QAction *zoomOut() const { return m_zoomOut; }
    QList<QAction *> all() const;

    // The button triggers the action and is enabled exactly while it is.
    static void bind(QAbstractButton *button, QAction *action);

private:
    QAction *m_findInPreview;
    QAction *m_previousMatch;
    QAction *m_nextMatch;
    QAction *m_firstMatch;
    QAction *m_zoomIn;
    QAction *m_zoomOut;
};
