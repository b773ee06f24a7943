#pragma once

#include "Model/SearchMode.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>

class AppMenuBar;
class FileActions;
class LoadingView;
class QStackedWidget;
class StartupFailureView;
class VeltoraAppModel;
class VeltoraStartup;
class WindowCommands;

// One main window: its menu bar, and a stack of three pages that follows the start-up
// object: the loading screen until the composition root exists, the failure screen while
// building it failed, and the content, built for this window once the root is there.
//
// The content is any widget that offers the slots focusPreviewFind(), focusSearch(),
// setSearchMode(SearchMode) and toggleQuickPreview(); the window hands the application's
// window commands on to them: the search mode from any window, focus and the Quick
// Preview only from its own menu and keys.
class MainWindow final : public QMainWindow {
    Q_OBJECT

public:
    using ContentFactory = std::function<QWidget *(VeltoraAppModel &)>;
    enum class Page { loading, failure, content };

    static constexpr QSize defaultSize {1280, 820};

    MainWindow(VeltoraStartup &startup, WindowCommands &commands, ContentFactory makeContent,
               FileActions &fileActions, QWidget *parent = nullptr);
    ~MainWindow() override;

    Page page() const;
    QWidget *content() const { return m_content; }
    AppMenuBar *appMenuBar() const { return m_menuBar; }
    LoadingView *loadingView() const { return m_loading; }
    StartupFailureView *failureView() const { return m_failure; }

signals:
    // The window was closed; it is deleted afterwards.
    void closed(MainWindow *window);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void showStartupState();
    void tryAgain();
    void showDataFolder();
    // Calls the content's slot of the given signature, when there is content that has it.
    void handOn(const char *signature, QGenericArgument argument = QGenericArgument());
    bool isFrom(QWidget *origin) const { return !origin || origin == this; }

    VeltoraStartup &m_startup;
    WindowCommands &m_commands;
    ContentFactory m_makeContent;
    FileActions &m_fileActions;
    AppMenuBar *m_menuBar;
    QStackedWidget *m_pages;
    LoadingView *m_loading;
    StartupFailureView *m_failure;
    QPointer<QWidget> m_content;
};
