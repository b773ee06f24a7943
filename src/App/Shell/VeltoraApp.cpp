#include "App/Shell/VeltoraApp.h"

#include "App/Help/HelpGuideView.h"
#include "App/Help/HelpSupport.h"
#include "App/Help/HelpWindows.h"
#include "App/Help/PrivacyPolicyView.h"
#include "App/Shell/AboutDialog.h"
#include "App/Shell/AppMenuBar.h"
#include "App/Settings/SettingsWindow.h"
#include "App/Shell/EmptySettingsWindow.h"
#include "App/Shell/HelpShortcutBindings.h"
#include "App/Shell/TerminationSignals.h"
#include "App/Views/DetachedTask.h"
#include "App/Views/FileActions.h"
#include "App/Views/Logo/ApplicationIdentity.h"
#include "App/Views/Theme/AppearanceController.h"
#include "App/Views/Theme/DesktopColorScheme.h"
#include "Extractors/ExtractionWorker.h"

#include <QApplication>
#include <QDBusConnection>

#include <cstdio>
#include <cstdlib>

VeltoraApp::VeltoraApp(AppPreferences &preferences, Environment environment, QObject *parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_environment(std::move(environment))
    , m_desktopColorScheme(std::make_unique<DesktopColorScheme>(QDBusConnection::sessionBus()))
    , m_appearance(std::make_unique<AppearanceController>(m_preferences, *m_desktopColorScheme))
    , m_startup(m_environment.makeModel, m_environment.startModel)
    , m_termination(m_environment.terminationTimeout)
{
    if (!m_environment.fileActions)
        m_environment.fileActions = &FileActions::desktop();
    if (!m_environment.exit)
        m_environment.exit = [] { QCoreApplication::exit(0); };
    // The last window's close is a termination request like any other, answered only
    // once the shutdown hook has run.
    QApplication::setQuitOnLastWindowClosed(false);
    ApplicationIdentity::apply();

    connect(&m_commands, &WindowCommands::newWindowRequested, this, &VeltoraApp::openWindow);
    connect(&m_commands, &WindowCommands::quitRequested, this, &VeltoraApp::requestTermination);
    connect(&m_commands, &WindowCommands::aboutRequested, this, [](QWidget *origin) { AboutDialog::openOver(origin); });
    connect(&m_commands, &WindowCommands::helpTopicRequested, this,
            [this](HelpTopic topic) { helpWindows().showHelp(topic); });
    connect(&m_commands, &WindowCommands::helpWindowRequested, this, [this] { helpWindows().openHelp(); });
    connect(&m_commands, &WindowCommands::privacyPolicyRequested, this, [this] { helpWindows().openPrivacyPolicy(); });
    connect(&m_commands, &WindowCommands::settingsRequested, this, &VeltoraApp::showSettings);
    connect(&m_startup, &VeltoraStartup::modelChanged, this, &VeltoraApp::fillSettings);
    connect(&m_commands, &WindowCommands::supportMailRequested, this,
            [this] { m_environment.fileActions->openLink(HelpSupport::emailUrl()); });
    if (m_environment.handleTerminationSignals) {
        m_terminationSignals = std::make_unique<TerminationSignals>();
        connect(m_terminationSignals.get(), &TerminationSignals::terminationRequested, this,
                &VeltoraApp::requestTermination);
    }
}

HelpWindows &VeltoraApp::helpWindows()
{
    if (!m_helpWindows) {
        const QList<MainWindow *> open = windows();
        const QList<HelpShortcutBinding> bindings =
            open.isEmpty() ? QList<HelpShortcutBinding>() : helpShortcutBindings(*open.first()->appMenuBar());
        m_helpWindows = std::make_unique<HelpWindows>(m_helpNavigation, bindings);
        connect(m_helpWindows.get(), &HelpWindows::settingsRequested, this, &VeltoraApp::showSettings);
    }
    return *m_helpWindows;
}

SettingsWindow *VeltoraApp::settingsWindow() const
{
    return qobject_cast<SettingsWindow *>(m_settings.data());
}

void VeltoraApp::showSettings()
{
    if (!m_settings) {
        VeltoraAppModel *model = m_startup.model();
        m_settings = model ? static_cast<QWidget *>(makeSettingsWindow(*model)) : new EmptySettingsWindow;
        m_settings->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_settings->show();
    m_settings->raise();
    m_settings->activateWindow();
    fillSettings();
}

SettingsWindow *VeltoraApp::makeSettingsWindow(VeltoraAppModel &model)
{
    auto *settings = new SettingsWindow(model, m_preferences);
    connect(settings, &SettingsWindow::privacyPolicyRequested, this, [this] { helpWindows().openPrivacyPolicy(); });
    return settings;
}

void VeltoraApp::fillSettings()
{
    VeltoraAppModel *model = m_startup.model();
    auto *empty = qobject_cast<EmptySettingsWindow *>(m_settings.data());
    if (!model || !empty || !empty->isVisible())
        return;
    // The settings take the empty window's place where the person left it.
    SettingsWindow *settings = makeSettingsWindow(*model);
    settings->setAttribute(Qt::WA_DeleteOnClose);
    settings->setGeometry(empty->geometry());
    const bool active = empty->isActiveWindow();
    m_settings = settings;
    // The window manager gives a window shown the keyboard focus: where the person has turned to
    // another window meanwhile, the settings come up without taking it from there.
    settings->setAttribute(Qt::WA_ShowWithoutActivating, !active);
    settings->show();
    if (active)
        settings->activateWindow();
    empty->close();
}

VeltoraApp::~VeltoraApp()
{
    delete m_settings;
    for (const QPointer<MainWindow> &window : std::as_const(m_windows)) {
        if (window) {
            disconnect(window, nullptr, this, nullptr);
            delete window;
        }
    }
}

QList<MainWindow *> VeltoraApp::windows() const
{
    QList<MainWindow *> open;
    for (const QPointer<MainWindow> &window : m_windows) {
        if (window)
            open.append(window);
    }
    return open;
}

MainWindow *VeltoraApp::openWindow()
{
    auto *window = new MainWindow(m_startup, m_commands, m_environment.makeContent, *m_environment.fileActions);
    m_windows.append(window);
    connect(window, &MainWindow::closed, this, &VeltoraApp::windowClosed);
    window->show();
    window->raise();
    window->activateWindow();
    // Every window's start-up task installs the same hook: the start-up object's
    // shutdown, which finds whatever the loads left.
    m_hasShutdownHook = true;
    runDetached(m_startup.load(), "Opening the index");
    return window;
}

void VeltoraApp::windowClosed(MainWindow *window)
{
    m_windows.removeAll(window);
    m_windows.removeAll(nullptr);
    if (m_windows.isEmpty())
        requestTermination();
}

void VeltoraApp::requestTermination()
{
    if (!m_hasShutdownHook) {
        m_environment.exit();
        return;
    }
    m_termination.request([this] { return m_startup.shutdown(); }, m_environment.exit);
}

void VeltoraApp::endProcess(int status)
{
    // The workers would notice their parent's end on their own, but not the tools they
    // started in their groups.
    ExtractionWorker::terminateAllWorkers();
    std::fflush(nullptr);
    // Nothing is torn down: the stores are consistent on disk at every commit, and
    // destroying the models would wait on threads still busy with work nobody wants.
    std::_Exit(status);
}
