/*
 * Owns the coordinator's construction, pause switch, single-scan work queue and shutdown sequence,
 * plus the small helpers the other IndexCoordinator files share. setPaused, runPauseTask and
 * finishScanCycle all return to startQueuedWork(). It checks every blocking flag and then starts
 * at most one thing: a queued full scan first, else the pending file-event batches, else the
 * deep-OCR drain. Each scan it starts takes a fresh generation from nextGeneration(), and
 * finishScanCycle() acts only for the current one. Health changes pass through modifyHealth(),
 * which emits healthChanged only when the value really differs.
 */
#include "Indexing/IndexCoordinator.h"

#include "Indexing/DeepOCRQueue.h"
#include "Indexing/ExtractionAttemptJournal.h"
#include "Indexing/FSEventMonitor.h"
#include "Indexing/FolderAccessManager.h"
#include "Model/AppPreferences.h"
#include "Model/MaroviError.h"
#include "Model/PathCanonicalizer.h"
#include "Store/SQLiteIndexStore.h"
#include "Support/BackgroundWorkPolicy.h"
#include "Support/BootClock.h"
#include "Support/DebugConsole.h"
#include "Support/LocalFileAvailability.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <algorithm>

namespace {

// Preferences key of the pause switch, read by the constructor and written by setPaused() outside
// test runs.
const QString pausedKey = QStringLiteral("veltora.indexingPaused");

// Test runs never read or write the person's pause switch.
bool isTestRun()
{
    // Only the variable's presence counts; its value is never read.
    return qEnvironmentVariableIsSet("VELTORA_TESTING");
}

} // namespace

// Member initialisers run in header declaration order, and m_store, m_dataFolder, m_registry and
// m_debugConsole are declared before m_scanner, so makeScanner() finds them set. The scanner takes
// the extensions of registry, not fullRegistry. Empty deferral or online-only tests fall back to
// the BackgroundWorkPolicy and LocalFileAvailability functions.
IndexCoordinator::IndexCoordinator(std::shared_ptr<SQLiteIndexStore> store, ExtractionRegistry registry,
                                   ExtractionRegistry fullRegistry, DebugConsole *debugConsole,
                                   AppPreferences &preferences, std::optional<DeepExtraction> deepOCRExtractor,
                                   OnlineOnlyTest isOnlineOnly, FolderAccessManager *folderAccess,
                                   DeferralTest shouldDeferBackgroundOCR, QObject *parent)
    : QObject(parent)
    , m_store(std::move(store))
    , m_dataFolder(QFileInfo(PathCanonicalizer::canonicalize(m_store->databaseURL())).path())
    , m_folderAccess(folderAccess)
    , m_extractionJournal(std::make_shared<ExtractionAttemptJournal>(m_store->databaseURL()))
    , m_registry(std::move(registry))
    , m_fullRegistry(std::move(fullRegistry))
    , m_debugConsole(debugConsole)
    , m_preferences(preferences)
    , m_scanner(makeScanner(extensionsOf(m_registry)))
    , m_eventMonitor(std::make_unique<FSEventMonitor>())
    , m_processorCount(QThread::idealThreadCount())
    , m_lastDeepHealthRefresh(BootClock::now())
    , m_deepOCRExtractor(std::move(deepOCRExtractor))
    , m_shouldDeferBackgroundOCR(shouldDeferBackgroundOCR ? std::move(shouldDeferBackgroundOCR)
                                                          : DeferralTest(&BackgroundWorkPolicy::shouldDeferBackgroundWork))
    , m_isOnlineOnly(isOnlineOnly ? std::move(isOnlineOnly) : OnlineOnlyTest(&LocalFileAvailability::isOnlineOnly))
{
    // Restores the stored switch directly, false when unset, so construction emits no signal and
    // starts no work.
    if (!isTestRun())
        m_isPaused = m_preferences.boolValue(pausedKey).value_or(false);
}

IndexCoordinator::~IndexCoordinator()
{
    // A std::thread still joinable when destroyed calls std::terminate, so a started walk must be
    // joined here; the monitor is asked to stop before the join.
    if (m_monitorStartThread.joinable()) {
        m_eventMonitor->stop();
        m_monitorStartThread.join();
    }
}

qint64 IndexCoordinator::preparationWindow(int processorCount, bool deferring)
{
    // Example: 8 processors give half = 4, so 4 normally and min(4, 2) = 2 when deferring; 1
    // processor gives 0, raised to 1.
    const qint64 half = std::max(processorCount / 2, 1);
    return deferring ? std::min<qint64>(half, 2) : half;
}

qint64 IndexCoordinator::maxConcurrentFilePreparations() const
{
    // The deferral test reads a stored answer, so asking it each time a slot frees costs
    // nothing, and a person who starts typing gets the machine back within a file or so.
    const bool deferring = m_indexingPipeline == IndexingPipeline::designed || m_shouldDeferPreparations();
    return preparationWindow(m_processorCount, deferring);
}

qint64 IndexCoordinator::widestPreparationWindow() const
{
    // Assumes no deferral for the concurrent pipeline, so this bounds every answer of
    // maxConcurrentFilePreparations().
    return preparationWindow(m_processorCount, m_indexingPipeline == IndexingPipeline::designed);
}

void IndexCoordinator::setPreparationLookahead(qint64 batches, qint64 textBytes)
{
    // At least one batch may always wait prepared; a negative byte limit becomes 0.
    m_lookaheadBatches = std::max<qint64>(batches, 1);
    m_lookaheadTextBytes = std::max<qint64>(textBytes, 0);
}

void IndexCoordinator::setPaused(bool paused)
{
    m_isPaused = paused;
    emit isPausedChanged();
    if (!isTestRun())
        m_preferences.setBool(pausedKey, paused);
    // Resuming only hands over to startQueuedWork(). Pausing stops the deep-OCR drain and, when a
    // scan runs, cancels it and queues a full scan to redo it after the resume.
    if (!paused) {
        startQueuedWork();
        return;
    }
    deepOCRQueue().cancelDrain();
    if (!m_scanTask)
        return;
    // A reason already queued is kept rather than overwritten.
    if (!m_queuedFullScanReason)
        m_queuedFullScanReason = QStringLiteral("resume-interrupted-scan");
    // The pause task receives this exact handle, so if another scan has replaced it by then,
    // cancelActiveScanAndWait() leaves that one alone.
    const TaskHandle<> running = *m_scanTask;
    running.cancel();
    TaskHandle<>::start(&IndexCoordinator::runPauseTask, QPointer<IndexCoordinator>(this), running);
}

QCoro::Task<void> IndexCoordinator::runPauseTask(CancellationToken, QPointer<IndexCoordinator> self,
                                                 TaskHandle<> cancelled)
{
    if (!self)
        co_return;
    // While still paused, startQueuedWork() returns at once; if the switch was turned off
    // meanwhile, queued work starts here.
    co_await self->cancelActiveScanAndWait(cancelled);
    if (self)
        self->startQueuedWork();
}

void IndexCoordinator::startQueuedWork()
{
    // Setting m_scanTask below makes later calls stop at this first check until finishScanCycle()
    // or cancelActiveScanAndWait() resets it.
    if (m_isShuttingDown || m_scanTask || m_maintenanceInProgress)
        return;
    if (m_isPaused || m_retriesInProgress > 0 || m_rootRelocationInProgress)
        return;
    if (hasUnresolvedFolderAccess() || m_roots.isEmpty())
        return;
    if (m_queuedFullScanReason) {
        // Clearing the reason as it is taken means each queued full scan runs once; batches
        // pending meanwhile wait for the next call.
        const QString reason = *std::exchange(m_queuedFullScanReason, std::nullopt);
        deepOCRQueue().cancelDrain();
        const quint64 generation = nextGeneration();
        m_scanTask = TaskHandle<>::start(&IndexCoordinator::runFullScanTask, QPointer<IndexCoordinator>(this), reason,
                                         generation);
        return;
    }
    if (!m_pendingIncrementalChanges.empty()) {
        deepOCRQueue().cancelDrain();
        // All locations' batches are taken together and the map is emptied, so events arriving
        // during the pass gather for the next one.
        std::map<QString, PendingChangeBatch> changes = std::exchange(m_pendingIncrementalChanges, {});
        const quint64 generation = nextGeneration();
        m_scanTask = TaskHandle<>::start(&IndexCoordinator::runIncrementalTask, QPointer<IndexCoordinator>(this),
                                         std::move(changes), generation);
        return;
    }
    deepOCRQueue().startDrainingIfNeeded();
}

QCoro::Task<void> IndexCoordinator::runFullScanTask(CancellationToken token, QPointer<IndexCoordinator> self,
                                                    QString reason, quint64 generation)
{
    // waitUntilWatching() returns false when the coordinator is gone or the token was cancelled,
    // so self is dereferenced only after a true answer.
    const bool watching = co_await waitUntilWatching(self, token);
    if (watching)
        co_await self->performFullScan(std::move(reason), generation, std::move(token));
}

QCoro::Task<void> IndexCoordinator::runIncrementalTask(CancellationToken token, QPointer<IndexCoordinator> self,
                                                       std::map<QString, PendingChangeBatch> changes,
                                                       quint64 generation)
{
    const bool watching = co_await waitUntilWatching(self, token);
    if (watching)
        co_await self->performIncrementalScans(std::move(changes), generation, std::move(token));
}

void IndexCoordinator::finishScanCycle(quint64 generation)
{
    // Example: a scan started at generation 5 is cancelled, moving the counter to 6; its late call
    // with 5 returns here and leaves the newer scan's task and health untouched.
    if (generation != m_scanGeneration)
        return;
    // Content mutations are published before the progress reset, as a separate health change.
    flushContentMutations();
    modifyHealth([](IndexHealth &health) {
        health.pendingFiles = 0;
        health.currentScanTotal = 0;
        health.currentScanCompleted = 0;
        health.isIndexing = false;
    });
    m_scanTask.reset();
    startQueuedWork();
}

QCoro::Task<void> IndexCoordinator::cancelActiveScanAndWait(std::optional<TaskHandle<>> expected)
{
    // Given expected, only that scan is cancelled; any other running scan, or none, ends the call
    // at once.
    if (expected && (!m_scanTask || !(*m_scanTask == *expected)))
        co_return;
    if (!m_scanTask)
        co_return;
    const TaskHandle<> running = *m_scanTask;
    QPointer<IndexCoordinator> self(this);
    // The generation moves on first, so the cancelled scan's own finishScanCycle() is ignored and
    // the reset below is done here.
    nextGeneration();
    running.cancel();
    try {
        co_await running.join();
    } catch (...) {
        // The scan reports its own failures; how it ended matters not here.
    }
    // After the wait the coordinator may be gone, or m_scanTask may hold a newer scan whose state
    // must stay.
    if (!self || !m_scanTask || !(*m_scanTask == running))
        co_return;
    m_scanTask.reset();
    modifyHealth([](IndexHealth &health) {
        health.pendingFiles = 0;
        health.currentScanTotal = 0;
        health.currentScanCompleted = 0;
        health.isIndexing = false;
    });
}

QCoro::Task<void> IndexCoordinator::shutdown()
{
    // Every call after the first waits on the same stored sequence instead of starting another.
    if (m_shutdownTask) {
        co_await m_shutdownTask->join();
        co_return;
    }
    // Set first, so any startQueuedWork() reached from the cancellations below starts nothing.
    m_isShuttingDown = true;
    stopMonitoring();
    // Cancelling only signals these tasks; the scan is awaited in runShutdown().
    for (const std::optional<TaskHandle<>> *task :
         {&m_periodicTask, &m_parserUpgradeCheckTask, &m_incrementalDebounceTask, &m_checkpointMaintenanceTask,
          &m_failedChangesRetryTask, &m_scanTask}) {
        if (*task)
            (*task)->cancel();
    }
    deepOCRQueue().cancelDrain();
    m_shutdownTask = TaskHandle<>::start(&IndexCoordinator::runShutdown, QPointer<IndexCoordinator>(this));
    const TaskHandle<> sequence = *m_shutdownTask;
    co_await sequence.join();
}

QCoro::Task<void> IndexCoordinator::runShutdown(CancellationToken, QPointer<IndexCoordinator> self)
{
    if (!self)
        co_return;
    // Order: the scan ends, then the drain, then pruning; self is rechecked after each suspension.
    co_await self->cancelActiveScanAndWait(std::nullopt);
    if (!self)
        co_return;
    co_await self->cancelDrainAndWait();
    // Among the cancelled tasks, only checkpoint maintenance is joined here besides the scan.
    if (!self || !self->m_checkpointMaintenanceTask)
        co_return;
    const TaskHandle<> pruning = *self->m_checkpointMaintenanceTask;
    try {
        co_await pruning.join();
    } catch (...) {
        // Pruning reports nothing worth keeping at shutdown.
    }
}

QCoro::Task<void> IndexCoordinator::cancelDrainAndWait()
{
    DeepOCRQueue &queue = deepOCRQueue();
    // The handle is read before cancelDrain(), so the drain running at the call is the one
    // awaited.
    const std::optional<TaskHandle<>> drain = queue.drainTask();
    queue.cancelDrain();
    if (!drain)
        co_return;
    try {
        co_await drain->join();
    } catch (...) {
        // The drain logs its own failures.
    }
}

void IndexCoordinator::setEventIDSource(EventIDSource source)
{
    m_eventIDSource = std::move(source);
}

void IndexCoordinator::setSettledRunLength(qint64 files, std::chrono::milliseconds timeLimit)
{
    m_settledRunLength = files;
    m_settledRunTimeLimit = timeLimit;
}

quint64 IndexCoordinator::currentEventID() const
{
    // A test source, when set, replaces the monitor's ids entirely.
    return m_eventIDSource ? m_eventIDSource() : m_eventMonitor->currentEventID();
}

void IndexCoordinator::setRoots(QList<IndexRoot> roots)
{
    m_roots = std::move(roots);
    // Ids stored by earlier runs stay below every id handed out from now on.
    for (const IndexRoot &root : std::as_const(m_roots)) {
        if (root.lastEventID)
            m_eventMonitor->continueEventIDsAfter(*root.lastEventID);
    }
    emit rootsChanged();
}

void IndexCoordinator::modifyHealth(const std::function<void(IndexHealth &)> &change)
{
    // Works on a copy and compares it, so a change that alters nothing emits no signal.
    IndexHealth health = m_health;
    change(health);
    if (health == m_health)
        return;
    m_health = std::move(health);
    emit healthChanged();
}

void IndexCoordinator::flushContentMutations()
{
    if (m_pendingContentMutations <= 0)
        return;
    // Example: 3 pending mutations add 3 to contentVersion in one change and leave the counter at
    // 0.
    const qint64 mutations = std::exchange(m_pendingContentMutations, 0);
    modifyHealth([mutations](IndexHealth &health) { health.contentVersion += quint64(mutations); });
}

void IndexCoordinator::log(const QString &message, DebugLogLevel level) const
{
    if (m_debugConsole)
        m_debugConsole->log(message, level);
}

void IndexCoordinator::reportError(const QString &logPrefix, const QString &description)
{
    modifyHealth([description](IndexHealth &health) { health.lastError = description; });
    log(logPrefix + description, DebugLogLevel::error);
}

void IndexCoordinator::reportError(const QString &logPrefix, std::exception_ptr error)
{
    try {
        // Rethrowing is the only way to reach the exception's type; anything not derived from
        // std::exception is reported as "Unknown error".
        std::rethrow_exception(error);
    } catch (const std::exception &caught) {
        reportError(logPrefix, errorDescription(caught));
    } catch (...) {
        reportError(logPrefix, QStringLiteral("Unknown error"));
    }
}

QUrl IndexCoordinator::folderURL(const QString &path)
{
    return QUrl::fromLocalFile(path.endsWith(u'/') ? path : path + u'/');
}

QSet<QString> IndexCoordinator::extensionsOf(const ExtractionRegistry &registry)
{
    QSet<QString> extensions;
    for (const auto &[extension, extractor] : registry.extractorsByExtension())
        extensions.insert(extension);
    return extensions;
}

FileSystemScanner IndexCoordinator::makeScanner(const QSet<QString> &extensions) const
{
    // The scanner may call these from the walking thread; they hop to the console's thread.
    QPointer<DebugConsole> console = m_debugConsole;
    // Both callbacks log at warning level and do nothing once the console is destroyed.
    auto onError = [console](const QUrl &url, const MaroviError &error) {
        if (console)
            console->log(QStringLiteral("Scanner error at ") + url.toLocalFile() + QStringLiteral(": ")
                             + error.message(),
                         DebugLogLevel::warning);
    };
    auto onLog = [console](const QString &line) {
        if (console)
            console->log(line, DebugLogLevel::warning);
    };
    return FileSystemScanner(extensions, onError, onLog, ScanExclusions::standard(m_dataFolder));
}

bool IndexCoordinator::hasUnresolvedFolderAccess() const
{
    // Without a folder access manager this is always false.
    return m_folderAccess && !m_folderAccess->unresolvedPaths().isEmpty();
}

quint64 IndexCoordinator::nextGeneration()
{
    // Pre-increment, so the first generation handed out is 1, never the initial 0.
    return ++m_scanGeneration;
}

void IndexCoordinator::refreshIgnoredPaths()
{
    // Replaces the whole set with the files the store keeps for its own database.
    m_ignoredEventPaths = SQLiteIndexStore::managedFilePaths(m_store->databaseURL());
}

void IndexCoordinator::registerWorkItems(qint64 count)
{
    modifyHealth([count](IndexHealth &health) {
        health.pendingFiles += count;
        health.currentScanTotal += count;
    });
}

void IndexCoordinator::completeWorkItems(qint64 count)
{
    modifyHealth([count](IndexHealth &health) {
        // Clamped so pending never drops below 0 and completed never passes the total: with total
        // 10 and 9 completed, completing 3 gives 10.
        health.pendingFiles = std::max<qint64>(0, health.pendingFiles - count);
        health.currentScanCompleted = std::min(health.currentScanTotal, health.currentScanCompleted + count);
    });
}

std::map<QString, QString> IndexCoordinator::currentParserVersions() const
{
    std::map<QString, QString> versions;
    // Versions come from the enabled registry, keyed by extension, not from the full registry.
    for (const auto &[extension, extractor] : m_registry.extractorsByExtension())
        versions[extension] = extractor.parserVersion();
    return versions;
}

QString IndexCoordinator::checkpointRoot() const
{
    // Checkpoints live in an OCRCheckpoints folder beside the database file.
    return QFileInfo(m_store->databaseURL()).dir().filePath(QStringLiteral("OCRCheckpoints"));
}
