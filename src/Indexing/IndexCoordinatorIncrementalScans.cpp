/*
 * Runs incremental passes over the per-root pending batches and recovers batches that cannot be
 * finished. performIncrementalScans visits roots in m_roots order. A batch that needs it gets a
 * focused full rescan; any other is planned on a background thread and run by
 * performIncrementalScan. A cancelled pass returns its unfinished batches to the pending ones, and
 * a failed root's batch goes to deferFailedChanges. performIncrementalScan handles deletion, file
 * and folder targets in that order and records the event id and scan time last.
 * runFailedChangesRetry retries failed batches after a delay that doubles with the failure streak,
 * up to 64 times the base.
 */
#include "Indexing/IndexCoordinator.h"

#include "Model/MaroviError.h"
#include "Store/SQLiteIndexStore.h"
#include "Support/CancellationError.h"
#include "Support/SleepFor.h"
#include "Support/WallClock.h"
#include "Support/WithBackgroundWork.h"

#include <QUrl>

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

// What the reading of a pass's file targets found.
struct FileTargets {
    QList<DiscoveredFile> files;
    // Targets whose reading failed; a target the scanner declines on purpose is no failure.
    qsizetype unreadable = 0;
};

} // namespace

QCoro::Task<void> IndexCoordinator::performIncrementalScans(std::map<QString, PendingChangeBatch> changes,
                                                            quint64 generation, CancellationToken token)
{
    QPointer<IndexCoordinator> self(this);
    modifyHealth([](IndexHealth &health) {
        health.isIndexing = true;
        health.lastError.reset();
        health.currentScanTotal = 0;
        health.currentScanCompleted = 0;
        health.pendingFiles = 0;
    });
    const qsizetype count = qsizetype(changes.size());
    log(QStringLiteral("Starting incremental scan for ") + QString::number(count) + QStringLiteral(" root")
            + (count == 1 ? QString() : QStringLiteral("s")),
        DebugLogLevel::info);

    // Nothing replays file events on this system, so a pass that is cancelled gives back
    // the batches it has not finished, for the pass after the work that cancelled it; a
    // location whose pass failed gives its batch back after a delay.
    const auto giveBack = [&](const QString &fromRootPath) {
        // Gives back the batch of fromRootPath and of every root after it in m_roots order, since
        // earlier roots were already handled: if A, B, C is cancelled at B, B and C go back.
        bool reached = false;
        for (const IndexRoot &root : std::as_const(m_roots)) {
            reached = reached || root.path == fromRootPath;
            const auto batch = changes.find(root.path);
            if (reached && batch != changes.end())
                m_pendingIncrementalChanges[root.path].merge(batch->second);
        }
    };

    bool failed = false;
    const QList<IndexRoot> roots = m_roots;
    for (const IndexRoot &root : roots) {
        // Cancellation between roots gives back the batches from this root on.
        if (token.isCancelled()) {
            if (self)
                giveBack(root.path);
            co_return;
        }
        const auto batch = changes.find(root.path);
        if (batch == changes.end())
            continue;
        std::exception_ptr failure;
        bool cancelled = false;
        try {
            // A focused rescan of the root with a fresh checkpoint replaces planning.
            if (batch->second.requiresFullRescan) {
                log(QStringLiteral("Event history for ") + root.path
                        + QStringLiteral(" requires a focused rescan of that root"),
                    DebugLogLevel::warning);
                co_await performFullScan(root, currentEventID(), token);
            } else {
                token.throwIfCancelled();
                const QStringList paths = batch->second.paths.values();
                const std::optional<quint64> latest = batch->second.latestEventID;
                // Copies give the planning thread its own registry and scanner.
                const ExtractionRegistry registry = m_registry;
                const FileSystemScanner scanner = m_scanner;
                auto planning = withBackgroundWork(
                    [root, paths, latest, registry, scanner] {
                        return incrementalPlan(root, paths, latest, registry, scanner);
                    },
                    token);
                const IncrementalScanPlan plan = co_await planning;
                if (!self)
                    co_return;
                co_await performIncrementalScan(root, plan, token);
            }
        } catch (const CancellationError &) {
            cancelled = true;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        if (cancelled) {
            giveBack(root.path);
            co_return;
        }
        if (!failure)
            continue;
        failed = true;
        // The failed batch is parked for a delayed retry, and the loop moves on to the next root.
        deferFailedChanges(root.path, batch->second);
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception &error) {
            const QString context = QStringLiteral("Incremental scan failed for ") + root.path;
            const QString sentence = scanFailureMessage(error, context);
            modifyHealth([sentence](IndexHealth &health) { health.lastError = sentence; });
            log(context + QStringLiteral(": ") + errorDescription(error), DebugLogLevel::error);
        }
    }
    if (token.isCancelled() || !self)
        co_return;
    // The failure streak resets only after a pass with no failure and no batch still waiting for a
    // retry.
    if (!failed && m_failedIncrementalChanges.empty())
        m_failedPassesInARow = 0;

    co_await refreshRoots();
    if (!self)
        co_return;
    restartMonitoring();
    co_await refreshHealth();
    if (!self)
        co_return;
    const bool clean = !m_health.lastError;
    log(QStringLiteral("Incremental scan ")
            + (clean ? QStringLiteral("complete") : QStringLiteral("ended with an issue")) + QStringLiteral(": ")
            + QString::number(m_health.indexedDocumentCount) + QStringLiteral(" indexed, ")
            + QString::number(m_health.extractorFailures) + QStringLiteral(" failed"),
        clean ? DebugLogLevel::success : DebugLogLevel::warning);
    finishScanCycle(generation);
}

QCoro::Task<void> IndexCoordinator::performIncrementalScan(IndexRoot root, IncrementalScanPlan plan,
                                                           CancellationToken token)
{
    QPointer<IndexCoordinator> self(this);
    const std::shared_ptr<SQLiteIndexStore> store = m_store;
    const double scanStartedAt = wallClockSeconds();
    const QString rootPath = root.path;

    // An empty plan still records the latest event id and scan time, so handle drops those events
    // once the roots are reloaded.
    if (plan.filePaths.isEmpty() && plan.directoryPaths.isEmpty() && plan.deletedPaths.isEmpty()) {
        auto record = withBackgroundWork(
            [store, id = root.id, latest = plan.latestEventID] {
                if (latest)
                    store->setLastEventID(*latest, id);
                store->setLastScan(wallClockSeconds(), id);
            },
            token);
        co_await record;
        co_return;
    }

    log(QStringLiteral("Incremental scan for ") + rootPath + QStringLiteral(": ")
            + QString::number(plan.filePaths.size()) + QStringLiteral(" file target(s), ")
            + QString::number(plan.directoryPaths.size()) + QStringLiteral(" folder target(s), ")
            + QString::number(plan.deletedPaths.size()) + QStringLiteral(" deletion target(s)"),
        DebugLogLevel::info);

    const FileSystemScanner scanner = m_scanner;
    // Each deletion target is classified off the main thread. A present path is left alone, an
    // unavailable one keeps its entries and notes it in health, and missing or notIndexed targets
    // have their entries deleted.
    for (const QString &target : std::as_const(plan.deletedPaths)) {
        token.throwIfCancelled();
        auto classify =
            withBackgroundWork([root, target, scanner] { return classifyDeletionTarget(root, target, scanner); }, token);
        const DeletionTarget kind = co_await classify;
        if (!self)
            co_return;
        if (kind == DeletionTarget::present)
            continue;
        if (kind == DeletionTarget::unavailable) {
            modifyHealth([](IndexHealth &health) {
                health.lastError = QStringLiteral("A changed location is unavailable; its indexed text was retained.");
            });
            continue;
        }
        auto remove = withBackgroundWork([store, target] { return store->deleteDocuments(target); }, token);
        const qint64 removed = co_await remove;
        if (!self)
            co_return;
        if (removed > 0)
            m_pendingContentMutations += removed;
        // A download or a backup copy that never had an entry is no deletion.
        if (kind == DeletionTarget::missing || removed > 0)
            log(QStringLiteral("Removed stale index entries for ") + target, DebugLogLevel::info);
    }

    // All file targets are read in one background job; an excluded target is skipped, and a read
    // error is counted instead of failing the pass.
    auto read = withBackgroundWork(
        [scanner, root, targets = plan.filePaths] {
            FileTargets found;
            for (const QString &target : targets) {
                const QUrl url = QUrl::fromLocalFile(target);
                if (!scanner.shouldIndex(url, root))
                    continue;
                try {
                    if (std::optional<DiscoveredFile> file = scanner.makeDiscoveredFile(url, root))
                        found.files.append(std::move(*file));
                } catch (const CancellationError &) {
                    throw;
                } catch (const std::exception &) {
                    ++found.unreadable;
                }
            }
            return found;
        },
        token);
    const FileTargets targets = co_await read;
    if (!self)
        co_return;
    if (targets.unreadable > 0)
        modifyHealth([](IndexHealth &health) {
            health.lastError =
                QStringLiteral("Some changed files could not be read; their indexed text was retained.");
        });
    co_await index(targets.files, scanStartedAt, token);
    if (!self)
        co_return;

    const QSet<QString> enabled = extensionsOf(m_registry);
    // Each folder target is walked and indexed; its cleanup runs only when the walk had no errors,
    // every result was saved and the folder is still readable.
    for (const QString &folder : std::as_const(plan.directoryPaths)) {
        token.throwIfCancelled();
        auto walk = withBackgroundWork(
            [scanner, root, folder] {
                if (!scanner.shouldIndex(folderURL(folder), root))
                    return FileDiscoveryResult {};
                return scanner.discoverFiles(root, folderURL(folder));
            },
            token);
        const FileDiscoveryResult discovery = co_await walk;
        if (!self)
            co_return;
        const qsizetype found = discovery.files.size();
        log(QStringLiteral("Found ") + QString::number(found) + QStringLiteral(" supported file")
                + (found == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" in changed folder ") + folder,
            DebugLogLevel::info);
        const bool complete = co_await index(discovery.files, scanStartedAt, token);
        token.throwIfCancelled();
        if (!self)
            co_return;
        if (discovery.encounteredErrors || !complete) {
            log(QStringLiteral("Skipping cleanup of missing files under ") + folder
                    + QStringLiteral(" because the rescan was incomplete"),
                DebugLogLevel::warning);
            continue;
        }
        auto cleanup = withBackgroundWork(
            [store, rootPath, folder, enabled, scanStartedAt]() -> qint64 {
                if (!isReadableDirectory(folder))
                    return 0;
                // Disabled documents are preserved for the whole root, while the deletion of
                // missing documents is limited to this folder; both use the scan start time.
                store->preserveDisabledDocuments(rootPath, enabled, scanStartedAt);
                return store->deleteMissingDocuments(rootPath, folder, scanStartedAt);
            },
            token);
        const qint64 removed = co_await cleanup;
        if (self && removed > 0)
            m_pendingContentMutations += removed;
    }

    // The event id is stored only after every target finished, so a cancelled or failed pass
    // leaves the stored id unchanged and its batch can run again.
    token.throwIfCancelled();
    auto record = withBackgroundWork(
        [store, id = root.id, latest = plan.latestEventID] {
            if (latest)
                store->setLastEventID(*latest, id);
            store->setLastScan(wallClockSeconds(), id);
        },
        token);
    co_await record;
    if (!self)
        co_return;
    flushContentMutations();
    log(QStringLiteral("Finished incremental root: ") + rootPath, DebugLogLevel::success);
}

// Sets the base delay that deferFailedChanges multiplies.
void IndexCoordinator::setFailedPassRetryDelay(std::chrono::milliseconds delay)
{
    m_failedPassRetryDelay = delay;
}

// Only a failure that finds no retry waiting starts a timer; later failures join that retry. The
// delay is base × 2^min(streak, 6): with a 1 s base it runs 1, 2, 4 and so on up to 64 s.
void IndexCoordinator::deferFailedChanges(const QString &rootPath, const PendingChangeBatch &batch)
{
    m_failedIncrementalChanges[rootPath].merge(batch);
    if (m_failedChangesRetryTask || m_isShuttingDown)
        return;
    const int doublings = std::min(m_failedPassesInARow, 6);
    ++m_failedPassesInARow;
    m_failedChangesRetryTask = TaskHandle<>::start(&IndexCoordinator::runFailedChangesRetry,
                                                   QPointer<IndexCoordinator>(this),
                                                   m_failedPassRetryDelay * (1 << doublings));
}

// Clears the retry handle before moving every failed batch back to the pending ones, so a new
// failure can schedule again, and then starts queued work.
QCoro::Task<void> IndexCoordinator::runFailedChangesRetry(CancellationToken token, QPointer<IndexCoordinator> self,
                                                          std::chrono::milliseconds delay)
{
    try {
        co_await sleepFor(delay, token);
    } catch (const CancellationError &) {
        co_return;
    }
    if (!self || token.isCancelled())
        co_return;
    self->m_failedChangesRetryTask.reset();
    for (const auto &[rootPath, batch] : std::exchange(self->m_failedIncrementalChanges, {}))
        self->m_pendingIncrementalChanges[rootPath].merge(batch);
    self->startQueuedWork();
}
