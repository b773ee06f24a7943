#include "App/Preview/WebPreviewStartup.h"
#include "App/Shell/LaunchActivation.h"
#include "App/Shell/RunningInstance.h"
#include "App/Shell/StartupProbe.h"
#include "App/Shell/VeltoraApp.h"
#include "App/Shell/WindowActivation.h"
#include "App/Shell/WindowContent.h"
#include "Extractors/ExtractionWorkerHostProcess.h"
#include "Extractors/ExtractionWorkerProcess.h"
#include "Model/AppPaths.h"
#include "Model/AppPreferences.h"
#include "Store/SQLiteConnection.h"

#include <QApplication>

#include <csignal>

int main(int argc, char *argv[])
{
    // The worker roles start nothing of the application, not even a QApplication.
    if (ExtractionWorkerHostProcess::isRequested(argc, argv))
        ExtractionWorkerHostProcess::runAndExit();
    if (ExtractionWorkerProcess::isRequested(argc, argv))
        ExtractionWorkerProcess::runAndExit();
    // A reader that went away (a worker, a tool) must show up as a write error, never
    // end the application.
    std::signal(SIGPIPE, SIG_IGN);
    SQLiteConnection::configureLibrary();
    WebPreviewStartup::prepareApplication();
    // Before the application, whose X11 connection takes the startup ID out of the environment.
    const LaunchActivation launch = LaunchActivation::fromEnvironment();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Veltora"));
    // Launched again on the data folder of a Marovi that runs, that one comes forward.
    RunningInstance instance(AppPaths::dataDirectory(), launch);
    if (instance.isHandedOver())
        return 0;

    AppPreferences &preferences = AppPreferences::defaults();
    VeltoraApp::Environment environment;
    environment.makeModel = VeltoraStartup::liveFactory(preferences);
    environment.startModel = VeltoraStartup::liveStarter();
    environment.makeContent = [&preferences](VeltoraAppModel &model) { return WindowContent::make(model, preferences); };
    VeltoraApp app(preferences, std::move(environment));
    MainWindow *window = app.openWindow();
    instance.setActivation([&app](const LaunchActivation &later) {
        // A Marovi that is quitting leaves the launch to start on its own.
        const QList<MainWindow *> windows = app.windows();
        if (windows.isEmpty() || app.termination().isRequested())
            return false;
        WindowActivation::bringForward(*windows.first(), later);
        return true;
    });
    std::unique_ptr<StartupProbe> probe;
    if (StartupProbe::isRequested())
        probe = std::make_unique<StartupProbe>(*window, app.startup(), [&app] { app.requestTermination(); });
    VeltoraApp::endProcess(QApplication::exec());
}
