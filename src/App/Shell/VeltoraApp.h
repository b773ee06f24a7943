#pragma once

#include "App/Help/HelpNavigation.h"
#include "App/Shell/AppTerminationController.h"
#include "App/Shell/MainWindow.h"
#include "App/Shell/VeltoraStartup.h"
#include "App/Shell/WindowCommands.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>

class AppPreferences;
class AppearanceController;
class DesktopColorScheme;
class FileActions;
class HelpWindows;
class SettingsWindow;
class TerminationSignals;
class VeltoraAppModel;

// The application in its desktop role: one per process, created after the QApplication.
// It owns the start-up object, the window commands, the appearance and the termination,
// opens main windows (each with its own menu bar, all over the one composition root) and
// ends the process through the shutdown hook when the person quits: Quit (Ctrl+Q), the
// last window's close, the failure screen's "Quit", SIGINT or SIGTERM.
class VeltoraApp final : public QObject {
    Q_OBJECT

public:
    // What the application is made of; the parts left empty are the desktop's own.
    struct Environment {
        VeltoraStartup::ModelFactory makeModel;
        VeltoraStartup::ModelStarter startModel;
        MainWindow::ContentFactory makeContent;
        // Opens the data folder from the failure screen.
        FileActions *fileActions = nullptr;
        // The reply that lets the termination go ahead: QCoreApplication::exit(0).
        std::function<void()> exit;
        std::chrono::nanoseconds terminationTimeout = AppTerminationController::defaultTimeout;
        // SIGINT and SIGTERM quit as Quit does.
        bool handleTerminationSignals = true;
    };

    VeltoraApp(AppPreferences &preferences, Environment environment, QObject *parent = nullptr);
    ~VeltoraApp() override;

    VeltoraStartup &startup() { return m_startup; }
    WindowCommands &commands() { return m_commands; }
    HelpNavigation &helpNavigation() { return m_helpNavigation; }
    // The one help window and privacy window, made on first use with the menus' keys.
    HelpWindows &helpWindows();
    // Opens the one settings window, or raises it; before the index has opened, it opens
    // empty and fills in as soon as the composition root is published.
    void showSettings();
    // The settings window; none while it is closed or still empty.
    SettingsWindow *settingsWindow() const;
    // The open Settings window, empty or not.
    QWidget *settingsScene() const { return m_settings; }
    const AppTerminationController &termination() const { return m_termination; }
    // The main windows that are open, oldest first.
    QList<MainWindow *> windows() const;

    // Opens and shows a main window and runs its start-up task: the shutdown hook is
    // installed, and the window loads the composition root or joins the load under way.
    MainWindow *openWindow();

    // The termination request: without a hook (no window ever started) the application
    // ends at once; with one, the hook runs first, for at most the termination timeout.
    void requestTermination();

    // The process's end once the event loop has returned: kills every live worker group
    // and exits with status, without tearing the models down or waiting on any thread.
    [[noreturn]] static void endProcess(int status);

private:
    void windowClosed(MainWindow *window);
    SettingsWindow *makeSettingsWindow(VeltoraAppModel &model);
    void fillSettings();

    AppPreferences &m_preferences;
    Environment m_environment;
    std::unique_ptr<DesktopColorScheme> m_desktopColorScheme;
    std::unique_ptr<AppearanceController> m_appearance;
    WindowCommands m_commands;
    HelpNavigation m_helpNavigation;
    std::unique_ptr<HelpWindows> m_helpWindows;
    QPointer<QWidget> m_settings;
    VeltoraStartup m_startup;
    AppTerminationController m_termination;
    std::unique_ptr<TerminationSignals> m_terminationSignals;
    bool m_hasShutdownHook = false;
    QList<QPointer<MainWindow>> m_windows;
};
