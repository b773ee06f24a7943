#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>

struct IndexRoot;
class QAbstractButton;
class QPushButton;
class QVBoxLayout;
class SettingsWindow;

// The indexed locations with their last scan, and the actions on them: add a folder, scan
// every location again, point a moved folder at its new place while keeping its search
// data, and repair damaged saved folder permissions. The coordinator does the work; the
// page reports what it started in the window's banner. Every action waits while database
// maintenance runs or a folder is being moved.
class FoldersPage final : public QWidget {
    Q_OBJECT

public:
    explicit FoldersPage(SettingsWindow &window, QWidget *parent = nullptr);

    // Moves the location to a folder the person chooses; does nothing while busy.
    QCoro::Task<void> changeFolder(IndexRoot root);

private:
    void rebuild();
    void updateEnabled();
    QWidget *makeRepairBlock();
    QWidget *makeEmptyState();
    QWidget *makeRow(const IndexRoot &root);
    QCoro::Task<void> addFolder();
    QCoro::Task<void> repairPermissions();

    SettingsWindow &m_window;
    QVBoxLayout *m_list;
    QAbstractButton *m_addFolder;
    QPushButton *m_scanNow;
    QList<QPointer<QPushButton>> m_rowButtons;
};
