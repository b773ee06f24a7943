#pragma once

#include <qcoro/qcorotask.h>

#include <QWidget>

class QAbstractButton;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class SettingsActionRow;
class SettingsCard;
class SettingsWindow;

// How large the index database is and where it lives, and every maintenance action on it:
// compaction, backup, removal of the mail a retired feature cached, a rebuild, and folded
// away, the recovery of a damaged database and the two resets (which the window confirms
// and runs). Each outcome goes to the window's banner.
class StoragePage final : public QWidget {
    Q_OBJECT

public:
    explicit StoragePage(SettingsWindow &window, QWidget *parent = nullptr);

    // The size in the file manager's units ("1.2 MB").
    static QString formattedSize(qint64 bytes);
    // "1,234 files · 3 folders" in the locale's number format.
    static QString indexSummary(qint64 documents, qint64 folders);

    QCoro::Task<void> compactDatabase();
    QCoro::Task<void> exportBackup();

private:
    SettingsCard *makeDatabaseCard();
    SettingsCard *makeMailCard();
    SettingsCard *makeMaintenanceCard();
    void showState();
    QCoro::Task<void> removeCachedMail();
    QCoro::Task<void> rebuild();
    QCoro::Task<void> recover();

    SettingsWindow &m_window;
    QLabel *m_size = nullptr;
    QLabel *m_summary = nullptr;
    QWidget *m_spinner = nullptr;
    QPushButton *m_export = nullptr;
    SettingsActionRow *m_compact = nullptr;
    QLabel *m_compactHint = nullptr;
    SettingsCard *m_mailCard = nullptr;
    QLabel *m_mailText = nullptr;
    QPushButton *m_removeMail = nullptr;
    SettingsActionRow *m_rebuild = nullptr;
    QToolButton *m_disclosure = nullptr;
    QWidget *m_recovery = nullptr;
    SettingsActionRow *m_recover = nullptr;
    SettingsActionRow *m_reset = nullptr;
    SettingsActionRow *m_erase = nullptr;
};
