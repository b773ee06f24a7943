/*
 * Builds the fixtures for the application shell tests. The model is real and sits over an SQLite
 * database in a scratch folder. Scripted loads hand that model to startup through a factory and a
 * starter, and a test application wires them, a recording content widget and recording file
 * actions into one environment. The loads share a gate and a failure queue with the test, so a
 * test can hold builds, script how each one ends and count builds and starts. Teardown destroys
 * the application first and then drains background jobs and deferred deletions.
 */
#include "Shell/ShellFixture.h"

#include "Extractors/StandardExtractionRegistry.h"
#include "Indexing/IndexCoordinator.h"
#include "Model/FileTypePreferences.h"
#include "Model/MaroviError.h"
#include "Store/SQLiteIndexStore.h"
#include "Support/BackgroundJob.h"
#include "Support/DebugConsole.h"

#include <gtest/gtest.h>

std::unique_ptr<VeltoraAppModel> makeTestModel(const TemporaryFolder &folder, AppPreferences &preferences)
{
    // The preferences object is held by reference by both the file-type preferences and the model,
    // so it must outlive the returned model.
    return std::make_unique<VeltoraAppModel>(
        std::make_shared<SQLiteIndexStore>(folder.filePath(QStringLiteral("veltora.sqlite3")), false),
        StandardExtractionRegistry::make(true), std::make_unique<FileTypePreferences>(preferences), preferences);
}

bool coordinatorIsShutDown(VeltoraAppModel &model)
{
    // Returns the id of the newest console entry, or a null id when the console is empty, so an
    // empty console still compares equal before and after the probe.
    const auto lastEntry = [&model] {
        const QList<DebugLogEntry> &entries = model.debugConsole().entries();
        return entries.isEmpty() ? QUuid() : entries.last().id;
    };
    const QUuid before = lastEntry();
    model.coordinator().scheduleScan(QStringLiteral("shutdown-probe"));
    // An unchanged newest entry means the probe scan logged nothing, which counts here as the
    // coordinator being shut down.
    return lastEntry() == before;
}

ScriptedLoads::ScriptedLoads(const TemporaryFolder &folder, AppPreferences &preferences)
    : m_folder(folder)
    , m_preferences(preferences)
{
}

VeltoraStartup::ModelFactory ScriptedLoads::factory()
{
    // Captures this, so the loads object must outlive any startup that still holds the factory.
    return [this] { return make(); };
}

VeltoraStartup::ModelStarter ScriptedLoads::starter()
{
    return [this](VeltoraAppModel &model) -> QCoro::Task<void> {
        started.append(&model);
        // Only records the model; the returned task finishes at once, so starting a model never
        // suspends.
        return []() -> QCoro::Task<void> { co_return; }();
    };
}

void ScriptedLoads::open()
{
    // Without an earlier hold() there is no gate, and opening does nothing.
    if (m_gate)
        m_gate->complete();
}

QCoro::Task<std::unique_ptr<VeltoraAppModel>> ScriptedLoads::make()
{
    ++made;
    // The local copy keeps this load's wait list alive even if a later hold() replaces the member
    // while this load is suspended.
    if (const std::shared_ptr<CoroutineWaitList> gate = m_gate)
        co_await *gate;
    // Counts loads that got past the gate, so made minus finished is the number still held.
    ++finished;
    std::optional<QString> failure;
    // Each load takes one script entry. A nullopt entry means that load succeeds, and an empty
    // script means success.
    if (!failures.empty()) {
        failure = failures.front();
        failures.pop_front();
    }
    if (failure)
        throw MaroviError(*failure);
    co_return makeTestModel(m_folder, m_preferences);
}

RecordingContent::RecordingContent(VeltoraAppModel &model)
    : model(&model)
{
    setObjectName(QStringLiteral("recordingContent"));
}

TestApplication::TestApplication(std::chrono::nanoseconds terminationTimeout, bool handleTerminationSignals,
                                 const std::function<void(AppPreferences &)> &configure)
    : preferences(folder.filePath(QStringLiteral("settings.json")))
    , loads(folder, preferences)
{
    if (configure)
        configure(preferences);
    VeltoraApp::Environment environment;
    environment.makeModel = loads.factory();
    environment.startModel = loads.starter();
    environment.makeContent = [](VeltoraAppModel &model) { return new RecordingContent(model); };
    environment.fileActions = &fileActions;
    environment.exit = [this] { ++exits; };
    environment.terminationTimeout = terminationTimeout;
    environment.handleTerminationSignals = handleTerminationSignals;
    app = std::make_unique<VeltoraApp>(preferences, std::move(environment));
}

TestApplication::~TestApplication()
{
    // The application is destroyed before settling so that the tasks its end cancelled can run
    // out. The other members go afterwards, in reverse order of declaration.
    app.reset();
    settleAfterApplication();
}

void settleAfterApplication()
{
    EXPECT_TRUE(waitUntil([] { return awaitedBackgroundJobs() == 0; }))
        << awaitedBackgroundJobs() << " store calls still awaited";
    // Several rounds let deletions posted while earlier deletions run be carried out too.
    for (int round = 0; round < 10; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

RecordingContent *recordingContent(MainWindow *window)
{
    return qobject_cast<RecordingContent *>(window->content());
}
