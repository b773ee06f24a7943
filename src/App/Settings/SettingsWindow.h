#pragma once

#include "App/Settings/SettingsFolderChoice.h"
#include "App/Settings/SettingsMaintenanceAction.h"
#include "App/Settings/SettingsPage.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class AppPreferences;
class QLabel;
class QListView;
class QMessageBox;
class QScrollArea;
class QStandardItemModel;
class SettingsMessageBanner;
class SettingsState;
class VeltoraAppModel;

// The settings window: a sidebar of six pages in two sections, the chosen page's header,
// the one message banner and the page itself in a scroll area. The page is built afresh
// each time it is chosen, so it opens at its top with its disclosures closed. The window
// also confirms and runs the two resets, and refreshes what the Storage and Search pages
// show when they are chosen. Escape and "Done" close it.
class SettingsWindow final : public QWidget {
    Q_OBJECT

public:
    static constexpr int sidebarWidth = 174;
    static constexpr QSize minimumWindowSize {780, 540};
    static constexpr QSize idealWindowSize {820, 600};

    // Both outlive the window.
    SettingsWindow(VeltoraAppModel &model, AppPreferences &preferences, QWidget *parent = nullptr);
    ~SettingsWindow() override;

    VeltoraAppModel &model() const { return m_model; }
    AppPreferences &preferences() const { return m_preferences; }
    SettingsState &state() const { return *m_state; }

    // The page shown: the selected one, or Folders while none is selected.
    SettingsPage currentPage() const { return m_selectedPage.value_or(SettingsPage::folders); }
    std::optional<SettingsPage> selectedPage() const { return m_selectedPage; }
    // Selects the page's sidebar row (none clears the selection).
    void selectPage(std::optional<SettingsPage> page);
    QWidget *pageContent() const { return m_pageContent; }

    // Asks for a folder through the desktop's dialog, or the choice a test puts in its place.
    QCoro::Task<std::optional<QString>> chooseFolder(QString prompt, std::optional<QString> message);
    void setFolderChoice(SettingsFolderChoice choice) { m_folderChoice = std::move(choice); }
    // Asks where a backup goes, likewise.
    QCoro::Task<std::optional<QString>> chooseBackupFile();
    void setBackupChoice(SettingsBackupChoice choice) { m_backupChoice = std::move(choice); }
    // Asks the application to quit (after a recovery has written its request).
    void requestQuit() const { m_quit(); }
    void setQuitRequest(std::function<void()> quit) { m_quit = std::move(quit); }
    // Where the file manager shows the database: the file, or the folder meant to hold it
    // while there is none.
    QString databaseRevealPath() const;

    // Shows the destructive alert for the action; its confirm button runs it.
    void requestMaintenance(SettingsMaintenanceAction action);
    const std::optional<SettingsMaintenanceAction> &pendingMaintenanceAction() const { return m_pendingAction; }
    // Runs one reset and reports it in the banner; the reset goes on when the window closes.
    QCoro::Task<void> runMaintenanceAction(SettingsMaintenanceAction action);
    // Reads the embedding provider (afresh when invalidating) and the number of stored
    // embeddings into the state; an unreadable count is 0.
    QCoro::Task<void> refreshEmbeddingStatus(bool invalidating);
    // Measures the database and its side files into the state.
    void measureDatabase();

signals:
    void pageChanged(SettingsPage page);
    // The Advanced page asks for the privacy notice; its opener shows it over the window.
    void privacyPolicyRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QWidget *makeSidebar();
    QWidget *makePageHeader();
    void showPage();
    void colourSectionHeadings();
    void refreshPage();
    QWidget *makePage(SettingsPage page);
    void showMessage();

    VeltoraAppModel &m_model;
    AppPreferences &m_preferences;
    SettingsState *m_state;
    std::optional<SettingsPage> m_selectedPage = SettingsPage::folders;
    std::optional<SettingsMaintenanceAction> m_pendingAction;
    SettingsFolderChoice m_folderChoice;
    SettingsBackupChoice m_backupChoice;
    std::function<void()> m_quit;

    QStandardItemModel *m_pages = nullptr;
    QListView *m_sidebarList = nullptr;
    QLabel *m_pageTitle = nullptr;
    QLabel *m_pageSubtitle = nullptr;
    SettingsMessageBanner *m_banner = nullptr;
    QScrollArea *m_scrollArea = nullptr;
    QPointer<QWidget> m_pageContent;
};
