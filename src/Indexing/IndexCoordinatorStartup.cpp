/*
 * Performs the coordinator's startup and its recurring background upkeep. load reads roots and
 * health, then chooses either a bootstrap scan or a full recheck of every root. It then starts the
 * periodic verification loop, the one-time deep-OCR backfill, queued work, the parser upgrade
 * check and checkpoint maintenance. Each background job runs as a TaskHandle with a
 * CancellationToken and a QPointer, and stops when it is cancelled or the coordinator is gone.
 */
#include "Indexing/IndexCoordinator.h"

#include "Extractors/OCRPageCheckpoints.h"
#include "Model/AppPreferences.h"
#include "Model/MaroviError.h"
#include "Store/SQLiteIndexStore.h"
#include "Support/BackgroundWorkPolicy.h"
#include "Support/CancellationError.h"
#include "Support/SleepFor.h"
#include "Support/WithBackgroundWork.h"

#include <nlohmann/json.hpp>

#include <QDateTime>

#include <QFileInfo>

namespace {

// Verification runs every six hours. While background work should be deferred, it is retried in
// thirty-minute steps.
constexpr std::chrono::hours verificationInterval {6};
constexpr std::chrono::minutes postponementStep {30};

// Once this preference is true, the backfill never runs again for these preferences.
const QString backfillDoneKey = QStringLiteral("veltora.deepOCRBackfillDone.v3");

// The value is in seconds since the epoch. For example, 1.5 becomes 1500 ms and formats as
// 1970-01-01 00:00:01 +0000. An empty optional formats as "nil".
QString describeDate(const std::optional<double> &date)
{
    if (!date)
        return QStringLiteral("nil");
    return QDateTime::fromMSecsSinceEpoch(qint64(*date * 1000), Qt::UTC)
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss '+0000'"));
}

} // namespace

QCoro::Task<void> IndexCoordinator::load()
{
    if (m_isShuttingDown)
        co_return;
    QPointer<IndexCoordinator> self(this);
    refreshIgnoredPaths();
    co_await refreshRoots();
    if (!self)
        co_return;
    co_await refreshHealth();
    if (!self)
        co_return;
    const qsizetype count = m_roots.size();
    log(QStringLiteral("Loaded ") + QString::number(count) + QStringLiteral(" indexed location")
            + (count == 1 ? QString() : QStringLiteral("s")),
        DebugLogLevel::info);
    // With no roots, monitoring and verification still start. The scan, backfill, queued work,
    // parser check and checkpoint maintenance are all skipped.
    if (m_roots.isEmpty()) {
        restartMonitoring();
        startPeriodicVerification();
        co_return;
    }
    for (const IndexRoot &root : std::as_const(m_roots)) {
        log(QStringLiteral("Root: ") + root.path + QStringLiteral(", lastEventID: ")
                + (root.lastEventID ? QString::number(*root.lastEventID) : QStringLiteral("nil"))
                + QStringLiteral(", lastScan: ") + describeDate(root.lastScanAt),
            DebugLogLevel::info);
    }

    // A root with no lastEventID has no saved event checkpoint, so it needs a bootstrap full scan.
    const bool bootstrap =
        std::any_of(m_roots.cbegin(), m_roots.cend(), [](const IndexRoot &root) { return !root.lastEventID; });
    if (bootstrap) {
        log(QStringLiteral("Triggering initial-bootstrap because at least one root has no event ID"),
            DebugLogLevel::info);
        restartMonitoring();
        scheduleScan(QStringLiteral("initial-bootstrap"));
    } else {
        restartMonitoring();
        // No journal of file events survives a restart here, so every watched location is
        // rechecked for what changed while the application was closed; unchanged files
        // stop at the fingerprint test.
        for (const IndexRoot &root : std::as_const(m_roots))
            m_pendingIncrementalChanges[root.path].requiresFullRescan = true;
        log(QStringLiteral("Using saved file-system checkpoints on launch and rechecking each location for changes "
                           "made while Marovi was not running"),
            DebugLogLevel::info);
    }
    startPeriodicVerification();
    // Awaited before startQueuedWork, so queued scans begin only after the backfill has run or
    // failed.
    co_await runDeepOCRBackfillIfNeeded(m_preferences);
    if (!self)
        co_return;
    startQueuedWork();
    // The check reads every stored row, so the launch's recheck starts without waiting for
    // it; it gives way to the upgrade scan when the check asks for one.
    if (!bootstrap && !m_isShuttingDown)
        m_parserUpgradeCheckTask = TaskHandle<>::start(&IndexCoordinator::runParserUpgradeCheck,
                                                       QPointer<IndexCoordinator>(this), m_scanTask);
    startCheckpointMaintenance();
}

QCoro::Task<void> IndexCoordinator::runParserUpgradeCheck(CancellationToken token, QPointer<IndexCoordinator> self,
                                                          std::optional<TaskHandle<>> launchPass)
{
    if (!self)
        co_return;
    // A false result, a cancel, a shutdown or a destroyed coordinator all end the check without a
    // scan.
    const bool needed = co_await self->needsParserUpgradeScan();
    if (!self || token.isCancelled() || self->m_isShuttingDown || !needed)
        co_return;
    // When a gate is set, it is awaited first, and the state is checked again after it.
    if (const auto gate = self->m_parserUpgradeCheckGate) {
        co_await gate();
        if (!self || token.isCancelled() || self->m_isShuttingDown)
            co_return;
    }
    self->log(QStringLiteral("Detected parser upgrade requirements; scheduling a selective verification scan"),
              DebugLogLevel::info);
    // The launch recheck is cancelled because the upgrade scan replaces it.
    if (launchPass)
        co_await self->cancelActiveScanAndWait(launchPass);
    if (!self || token.isCancelled())
        co_return;
    // The upgrade scan goes through every location whole, so no location waits for a
    // rescan of its own after it; the paths that events reported still do.
    auto &pending = self->m_pendingIncrementalChanges;
    // requiresFullRescan is cleared on every batch. Batches left with no paths or priority paths
    // are erased, and the rest keep their event paths.
    for (auto batch = pending.begin(); batch != pending.end();) {
        batch->second.requiresFullRescan = false;
        if (batch->second.paths.isEmpty() && batch->second.priorityPaths.isEmpty())
            batch = pending.erase(batch);
        else
            ++batch;
    }
    self->scheduleScan(QStringLiteral("parser-upgrade"));
}

void IndexCoordinator::startPeriodicVerification()
{
    if (m_isShuttingDown)
        return;
    // Any running loop is cancelled first, so only one verification loop exists at a time.
    if (m_periodicTask)
        m_periodicTask->cancel();
    m_periodicTask = TaskHandle<>::start(&IndexCoordinator::runVerificationLoop, QPointer<IndexCoordinator>(this));
}

QCoro::Task<void> IndexCoordinator::runVerificationLoop(CancellationToken token, QPointer<IndexCoordinator> self)
{
    try {
        while (self && !token.isCancelled()) {
            // The loop sleeps before its first scan, so the first verification comes six hours
            // after start rather than at launch.
            co_await sleepFor(verificationInterval, token);
            while (BackgroundWorkPolicy::shouldDefer())
                co_await sleepFor(postponementStep, token);
            if (!self || token.isCancelled())
                co_return;
            self->scheduleScan(QStringLiteral("verification"));
            self->startCheckpointMaintenance();
        }
    } catch (const CancellationError &) {
    }
}

// Takes a fast path when the versions saved for this database URL are an object whose values are
// all strings and match the current versions. In that case the store is not queried. Otherwise the
// store decides, and a store error counts as no upgrade needed.
QCoro::Task<bool> IndexCoordinator::needsParserUpgradeScan()
{
    QPointer<IndexCoordinator> self(this);
    const std::map<QString, QString> current = currentParserVersions();
    const nlohmann::json stored = m_preferences.value(QStringLiteral("veltora.parserScan.") + m_store->databaseURL());
    if (stored.is_object()) {
        std::map<QString, QString> recorded;
        bool allText = true;
        for (const auto &[extension, version] : stored.items()) {
            allText = allText && version.is_string();
            if (version.is_string())
                recorded[QString::fromStdString(extension)] = QString::fromStdString(version.get<std::string>());
        }
        if (allText && recorded == current)
            co_return false;
    }
    const std::shared_ptr<SQLiteIndexStore> store = m_store;
    try {
        auto check = withBackgroundWork([store, current] { return store->hasDocumentsNeedingParserUpgrade(current); });
        co_return co_await check;
    } catch (const std::exception &error) {
        if (self)
            log(QStringLiteral("Unable to check parser upgrade state: ") + errorDescription(error),
                DebugLogLevel::warning);
        co_return false;
    }
}

QCoro::Task<void> IndexCoordinator::runDeepOCRBackfillIfNeeded(AppPreferences &userDefaults)
{
    // A missing flag reads as not done.
    if (userDefaults.boolValue(backfillDoneKey).value_or(false))
        co_return;
    QPointer<IndexCoordinator> self(this);
    const std::shared_ptr<SQLiteIndexStore> store = m_store;
    qint64 flagged = 0;
    try {
        auto backfill = withBackgroundWork([store] { return store->backfillPendingDeepOCRFromDiagnostics(false); });
        flagged = co_await backfill;
    } catch (const std::exception &error) {
        if (self)
            log(QStringLiteral("Deep-OCR backfill failed: ") + errorDescription(error),
                DebugLogLevel::warning);
        co_return;
    }
    if (!self)
        co_return;
    // The flag is set after a successful backfill even when nothing was flagged. A failure leaves
    // it unset, so the backfill runs again on the next load.
    userDefaults.setBool(backfillDoneKey, true);
    // Health is refreshed only when at least one PDF was flagged.
    if (flagged < 1)
        co_return;
    log(QStringLiteral("Queued ") + QString::number(flagged) + QStringLiteral(" previously truncated PDF")
            + (flagged == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" for deep OCR"),
        DebugLogLevel::info);
    co_await refreshHealth();
}

void IndexCoordinator::startCheckpointMaintenance()
{
    // Only one maintenance task runs at a time, and none starts while folder access is unresolved.
    if (m_checkpointMaintenanceTask || hasUnresolvedFolderAccess())
        return;
    m_checkpointMaintenanceTask =
        TaskHandle<>::start(&IndexCoordinator::runCheckpointMaintenance, QPointer<IndexCoordinator>(this), m_store,
                            checkpointRoot(), m_isOnlineOnly);
}

// The store, checkpoint root and online-only test arrive by value and are captured at start, so
// the steps below do not read the coordinator.
QCoro::Task<void> IndexCoordinator::runCheckpointMaintenance(CancellationToken token, QPointer<IndexCoordinator> self,
                                                             std::shared_ptr<SQLiteIndexStore> store, QString root,
                                                             OnlineOnlyTest isOnlineOnly)
{
    try {
        // If the checkpoint root does not exist, nothing is pruned.
        auto exists = withBackgroundWork([root] { return QFileInfo::exists(root); }, token);
        if (co_await exists) {
            auto sources = withBackgroundWork([store] { return store->checkpointSourcePaths(); }, token);
            const QStringList paths = co_await sources;
            auto prune = withBackgroundWork(
                [paths, root, isOnlineOnly] {
                    return OCRPageCheckpoints::pruneObsoleteRevisions(paths, root, isOnlineOnly);
                },
                token);
            const qint64 removed = co_await prune;
            if (removed > 0 && self)
                self->log(QStringLiteral("Removed ") + QString::number(removed)
                              + QStringLiteral(" obsolete OCR checkpoint revisions"),
                          DebugLogLevel::info);
        }
    } catch (const CancellationError &) {
    } catch (const std::exception &error) {
        // Failures are logged only at info level, and cleanup waits for a later start.
        if (self)
            self->log(QStringLiteral("OCR checkpoint cleanup deferred: ") + errorDescription(error),
                      DebugLogLevel::info);
    }
    // The handle is cleared in every outcome so that the next verification pass can start
    // maintenance again.
    if (self)
        self->m_checkpointMaintenanceTask.reset();
}
