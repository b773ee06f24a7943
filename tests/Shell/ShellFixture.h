#pragma once

#include "Views/ViewTestSupport.h"

#include "App/Shell/MainWindow.h"
#include "App/Shell/VeltoraApp.h"
#include "App/AppModel/VeltoraAppModel.h"
#include "App/Shell/VeltoraStartup.h"
#include "Common/TemporaryFolder.h"
#include "Model/AppPreferences.h"
#include "Support/CoroutineWaitList.h"

#include <QList>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

// The composition root as the tests build it: real, over a database in a scratch folder,
// with worker isolation as the application has it.
std::unique_ptr<VeltoraAppModel> makeTestModel(const TemporaryFolder &folder, AppPreferences &preferences);

// True when the coordinator refuses new work because it was shut down: a scan request
// on a coordinator without folders is logged while it runs, and silently dropped after.
bool coordinatorIsShutDown(VeltoraAppModel &model);

// After an application (or its model) has gone: runs the event loop until every store call
// its tasks had queued has come back and their frames have ended, and windows closed late
// are deleted, so that nothing is left suspended when the test's objects go.
void settleAfterApplication();

// Loads of the composition root as a test scripts them: each load ends in a failure
// sentence or a real model, in the order given (success once the script runs out), and
// optionally waits until the test opens the gate. Counts every build and every start.
class ScriptedLoads {
public:
    ScriptedLoads(const TemporaryFolder &folder, AppPreferences &preferences);

    VeltoraStartup::ModelFactory factory();
    VeltoraStartup::ModelStarter starter();

    // Holds every load begun from now on until open() is called.
    void hold() { m_gate = std::make_shared<CoroutineWaitList>(); }
    void open();

    std::deque<std::optional<QString>> failures;
    int made = 0;
    int finished = 0;
    QList<VeltoraAppModel *> started;

private:
    QCoro::Task<std::unique_ptr<VeltoraAppModel>> make();

    const TemporaryFolder &m_folder;
    AppPreferences &m_preferences;
    std::shared_ptr<CoroutineWaitList> m_gate;
};

// A main window's content that notes the window commands it receives.
class RecordingContent final : public QWidget {
    Q_OBJECT

public:
    explicit RecordingContent(VeltoraAppModel &model);

    VeltoraAppModel *model;
    QStringList received;

public slots:
    void focusPreviewFind() { received << QStringLiteral("focusPreviewFind"); }
    void focusSearch() { received << QStringLiteral("focusSearch"); }
    void setSearchMode(SearchMode mode) { received << QStringLiteral("setSearchMode ") + toString(mode); }
    void toggleQuickPreview() { received << QStringLiteral("toggleQuickPreview"); }
};

// A VeltoraApp over scripted loads and recording contents, whose end is only counted.
struct TestApplication {
    // configure prepares the settings before the application reads them.
    explicit TestApplication(std::chrono::nanoseconds terminationTimeout = AppTerminationController::defaultTimeout,
                             bool handleTerminationSignals = false,
                             const std::function<void(AppPreferences &)> &configure = {});
    // Lets the tasks that the application's end cancelled run to their ends.
    ~TestApplication();

    TemporaryFolder folder;
    AppPreferences preferences;
    ScriptedLoads loads;
    RecordingFileActions fileActions;
    int exits = 0;
    std::unique_ptr<VeltoraApp> app;
};

RecordingContent *recordingContent(MainWindow *window);
