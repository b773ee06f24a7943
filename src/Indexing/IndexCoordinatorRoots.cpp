/*
 * Manages the set of indexed locations: adding, removing and relocating roots, and requesting full
 * scans or rebuilds. Each change to the roots is written to the SQLite store on a background
 * worker. The code then refreshes the ignored paths and reloads the in-memory roots from the
 * store, restarts file-system monitoring and queues a scan. Each coroutine holds a QPointer to the
 * coordinator and returns after any suspension that finds the coordinator destroyed. Scan requests
 * pass through m_queuedFullScanReason and startQueuedWork, so a pause or a running scan keeps the
 * latest reason until work can begin.
 */
#include "Indexing/IndexCoordinator.h"

#include "Indexing/DeepOCRQueue.h"
#include "Indexing/FSEventMonitor.h"
#include "Indexing/FolderAccessManager.h"
#include "Indexing/IndexMaintenanceError.h"
#include "Model/MaroviError.h"
#include "Model/PathCanonicalizer.h"
#include "Store/SQLiteIndexStore.h"
#include "Support/CancellationError.h"
#include "Support/WithBackgroundWork.h"

#include <QUrl>
#include <QUuid>

#include <algorithm>

namespace {

// Shared refusal message. relocateRoot throws it and rebuildIndex logs it.
const QString maintenanceBusy = QStringLiteral("Wait for the current index maintenance operation to finish");

} // namespace

// Problems are reported through health, the log or reportError and are never thrown to the caller.
// A root that is already configured is not stored a second time.
QCoro::Task<void> IndexCoordinator::addRoot(QString path, IndexingMode mode)
{
    // The QPointer becomes null once the coordinator is destroyed, which is why it is checked
    // after every co_await below.
    QPointer<IndexCoordinator> self(this);
    if (m_folderAccess) {
        // Whole-computer mode is refused only when a folder access manager exists. The refusal
        // goes into health.lastError, so the caller sees no exception.
        if (mode == IndexingMode::entireMac) {
            modifyHealth([](IndexHealth &health) {
                health.lastError = QStringLiteral(
                    "Choose specific folders with Add Folder. Whole-computer indexing is unavailable in the "
                    "sandbox build.");
            });
            co_return;
        }
        try {
            // If authorize throws, the message is logged and stored in health, and no root is
            // added.
            m_folderAccess->authorize(folderURL(path));
        } catch (const std::exception &error) {
            const QString sentence =
                QStringLiteral("Could not retain folder permission: ") + errorDescription(error);
            modifyHealth([sentence](IndexHealth &health) { health.lastError = sentence; });
            log(sentence, DebugLogLevel::error);
            co_return;
        }
    }
    // Paths are canonicalized before comparison so that two spellings of one folder match the
    // stored path.
    const QString canonical = PathCanonicalizer::canonicalize(path);
    log(QStringLiteral("Add root requested: ") + canonical, DebugLogLevel::info);

    const auto samePath = [&](const IndexRoot &root) { return root.path == canonical; };
    // An entireMac request is a duplicate only of an entireMac root at the same path. A folder
    // request is a duplicate of any root with that path, whatever its mode.
    if (mode == IndexingMode::entireMac) {
        if (std::any_of(m_roots.cbegin(), m_roots.cend(), [&](const IndexRoot &root) {
                return root.mode == IndexingMode::entireMac && samePath(root);
            })) {
            log(QStringLiteral("Whole-computer indexing is already enabled"), DebugLogLevel::warning);
            co_return;
        }
    } else if (std::any_of(m_roots.cbegin(), m_roots.cend(), samePath)) {
        // With a folder access manager, adding a folder that is already present counts as
        // restoring its permission. The roots are reloaded, monitoring restarts and a scan is
        // queued instead of a warning.
        if (m_folderAccess) {
            co_await refreshRoots();
            if (!self)
                co_return;
            restartMonitoring();
            scheduleScan(QStringLiteral("folder-access-restored"));
        } else {
            log(QStringLiteral("Folder is already being indexed: ") + canonical, DebugLogLevel::warning);
        }
        co_return;
    }

    IndexRoot root;
    root.id = QUuid::createUuid();
    root.path = canonical;
    root.mode = mode;
    // The store pointer and the root are captured by value, so the background lambda does not
    // reach through the coordinator while it runs.
    const std::shared_ptr<SQLiteIndexStore> store = m_store;
    try {
        auto insert = withBackgroundWork([store, root] { store->upsertRoot(root); });
        co_await insert;
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        // A failed insert changes nothing in memory. The failure is only reported.
        reportError(QStringLiteral("Failed to add root: "), errorDescription(error));
        co_return;
    }
    if (!self)
        co_return;
    // The roots are reloaded from the store before monitoring restarts, so the new root and its id
    // are watched.
    refreshIgnoredPaths();
    co_await refreshRoots();
    if (!self)
        co_return;
    restartMonitoring();
    log(QStringLiteral("Added indexed location: ") + canonical, DebugLogLevel::success);
    scheduleScan(QStringLiteral("add-root"));
}

QCoro::Task<void> IndexCoordinator::removeRoot(IndexRoot root)
{
    QPointer<IndexCoordinator> self(this);
    log(QStringLiteral("Removing indexed location: ") + root.path, DebugLogLevel::info);
    // Read before cancelling, so that the rescan decision at the end reflects whether a scan was
    // interrupted.
    const bool scanWasRunning = m_scanTask.has_value();
    // The active scan, and with folder access the drain, are stopped before the delete so that
    // they do not overlap it.
    co_await cancelActiveScanAndWait(std::nullopt);
    if (!self)
        co_return;
    if (m_folderAccess) {
        co_await cancelDrainAndWait();
        if (!self)
            co_return;
    }
    const std::shared_ptr<SQLiteIndexStore> store = m_store;
    try {
        auto remove = withBackgroundWork([store, id = root.id] { store->deleteRoot(id); });
        co_await remove;
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        reportError(QStringLiteral("Failed to remove root: "), errorDescription(error));
        co_return;
    }
    if (!self)
        co_return;
    // Pending incremental changes are keyed by root path. Dropping this entry stops a batch from
    // running for the removed folder.
    m_pendingIncrementalChanges.erase(root.path);
    refreshIgnoredPaths();
    co_await refreshRoots();
    if (!self)
        co_return;
    restartMonitoring();
    co_await refreshHealth();
    if (!self)
        co_return;
    log(QStringLiteral("Removed indexed location: ") + root.path, DebugLogLevel::success);
    // A rescan follows only when a scan was interrupted and roots remain. With no roots,
    // scheduleScan would only log a skip.
    if (scanWasRunning && !m_roots.isEmpty())
        scheduleScan(QStringLiteral("remove-root"));
}

// Unlike addRoot, this method throws to its caller. Authorization and validation failures, busy
// state and a missing root all throw, and a store failure is rethrown after recovery.
QCoro::Task<void> IndexCoordinator::relocateRoot(IndexRoot root, QString toPath)
{
    QPointer<IndexCoordinator> self(this);
    if (m_folderAccess)
        m_folderAccess->authorize(folderURL(toPath));
    const QString canonical = co_await validatedRelocationPath(toPath);
    // Destruction during validation surfaces as CancellationError. After this point, destruction
    // returns without throwing.
    if (!self)
        throw CancellationError();
    // Busy state is checked after the validation await, because other maintenance could have
    // started during it.
    if (m_rootRelocationInProgress || m_retriesInProgress > 0)
        throw IndexMaintenanceError::busy(maintenanceBusy);
    const auto current = std::find_if(m_roots.cbegin(), m_roots.cend(),
                                      [&](const IndexRoot &candidate) { return candidate.id == root.id; });
    // The id is looked up again because the root may have been removed meanwhile. Whole-computer
    // roots cannot be relocated.
    if (current == m_roots.cend() || current->mode == IndexingMode::entireMac)
        throw IndexMaintenanceError::invalidLocation(QStringLiteral("The indexed folder is no longer configured"));
    const QString oldPath = current->path;
    // Relocating to the root's current path does nothing, apart from the folder-access refresh
    // used in addRoot.
    if (oldPath == canonical) {
        if (m_folderAccess) {
            co_await refreshRoots();
            if (!self)
                co_return;
            restartMonitoring();
            scheduleScan(QStringLiteral("folder-access-restored"));
        }
        co_return;
    }

    // Set before any suspension so that a concurrent relocation, rebuild or retry is refused. Both
    // the failure path and the success path clear it.
    m_rootRelocationInProgress = true;
    const bool scanWasRunning = m_scanTask.has_value();
    // Monitoring, the debounce task, the OCR drain and any scan are all halted, so nothing works
    // on the old path while the store rewrites it.
    stopMonitoring();
    if (m_incrementalDebounceTask) {
        m_incrementalDebounceTask->cancel();
        m_incrementalDebounceTask.reset();
    }
    deepOCRQueue().cancelDrain();
    co_await cancelActiveScanAndWait(std::nullopt);
    if (!self)
        co_return;
    co_await cancelDrainAndWait();
    if (!self)
        co_return;

    const std::shared_ptr<SQLiteIndexStore> store = m_store;
    // catch(...) keeps any exception so that recovery runs before it is rethrown.
    std::exception_ptr failure;
    IndexRoot moved;
    try {
        auto relocate = withBackgroundWork([store, id = root.id, canonical] { return store->relocateRoot(id, canonical); });
        moved = co_await relocate;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        // An interrupted scan is queued again unless another reason is already waiting, so the
        // interruption does not lose it.
        if (scanWasRunning && !m_queuedFullScanReason)
            m_queuedFullScanReason = QStringLiteral("relocation-interrupted");
        reportError(QStringLiteral("Could not reconnect indexed folder: "), failure);
        m_rootRelocationInProgress = false;
        restartMonitoring();
        startQueuedWork();
        std::rethrow_exception(failure);
    }

    // The store's returned root replaces the entry with the same id in a copy of the list, and the
    // copy is installed through setRoots.
    QList<IndexRoot> roots = m_roots;
    std::replace_if(
        roots.begin(), roots.end(), [&](const IndexRoot &candidate) { return candidate.id == moved.id; }, moved);
    setRoots(std::move(roots));
    restoreFolderAccess();
    // Pending changes and bootstrap checkpoints are keyed by path. Entries under both the old and
    // the new path are dropped.
    for (const QString &path : {oldPath, canonical}) {
        m_pendingIncrementalChanges.erase(path);
        m_bootstrapCheckpoints.erase(path);
    }
    // The relocation is counted as one content mutation and flushed at once.
    m_pendingContentMutations += 1;
    flushContentMutations();
    // Overwrites any queued reason. The startQueuedWork call at the end launches this full scan.
    m_queuedFullScanReason = QStringLiteral("root-relocated");
    co_await refreshHealth();
    if (!self)
        co_return;
    log(QStringLiteral("Reconnected indexed folder: ") + oldPath + QStringLiteral(" \u2192 ") + canonical,
        DebugLogLevel::success);
    // The flag stays set until health has been refreshed. Only then do monitoring and queued work
    // resume.
    m_rootRelocationInProgress = false;
    restartMonitoring();
    startQueuedWork();
}

void IndexCoordinator::scheduleScan(const QString &reason)
{
    if (m_isShuttingDown)
        return;
    if (m_roots.isEmpty()) {
        log(QStringLiteral("Scan skipped because no folders are configured"), DebugLogLevel::warning);
        return;
    }
    // The reason is stored before the pause and running-scan checks so that a held request
    // survives. A later call replaces an earlier reason, and only the last one is kept.
    m_queuedFullScanReason = reason;
    // A pause holds a requested scan until indexing resumes; dropping it would leave a new
    // folder, or new file types, unscanned for good.
    if (m_isPaused) {
        log(QStringLiteral("Scan '") + reason + QStringLiteral("' queued until indexing resumes"),
            DebugLogLevel::warning);
        return;
    }
    if (m_scanTask) {
        log(QStringLiteral("Scan '") + reason + QStringLiteral("' queued while another scan is running"),
            DebugLogLevel::info);
        return;
    }
    log(QStringLiteral("Scheduling scan: ") + reason, DebugLogLevel::info);
    startQueuedWork();
}

// Refuses, with a log entry, when there are no roots, indexing is paused or maintenance is busy.
// Shutdown and unresolved folder access refuse silently.
void IndexCoordinator::rebuildIndex()
{
    if (m_isShuttingDown || hasUnresolvedFolderAccess())
        return;
    if (m_roots.isEmpty()) {
        log(QStringLiteral("Rebuild skipped because no folders are configured"), DebugLogLevel::warning);
        return;
    }
    if (m_isPaused) {
        log(QStringLiteral("Rebuild skipped because indexing is paused"), DebugLogLevel::warning);
        return;
    }
    // A rebuild clears every parser version on the store: it must not run under a reset,
    // a compaction, a relocation or a retry, which hold the store for themselves.
    if (m_maintenanceInProgress || m_retriesInProgress > 0 || m_rootRelocationInProgress) {
        log(QStringLiteral("Rebuild skipped: ") + maintenanceBusy, DebugLogLevel::warning);
        return;
    }
    // The previous scan handle is kept so that the rebuild task can wait for it to finish before
    // it touches the store.
    std::optional<TaskHandle<>> previous = m_scanTask;
    if (previous) {
        // The generation advances before the cancel and again for the rebuild, so the rebuild's
        // generation differs from the cancelled scan's.
        nextGeneration();
        previous->cancel();
        // The queued reason is cleared because the rebuild performs its own full scan.
        m_queuedFullScanReason.reset();
        log(QStringLiteral("Cancelled active scan for rebuild"), DebugLogLevel::info);
    }
    log(QStringLiteral("Rebuild requested: refreshing documents while retaining unavailable files"),
        DebugLogLevel::info);
    deepOCRQueue().cancelDrain();
    const quint64 generation = nextGeneration();
    // The rebuild becomes m_scanTask, so any later scheduleScan queues behind it.
    m_scanTask = TaskHandle<>::start(&IndexCoordinator::runRebuildTask, QPointer<IndexCoordinator>(this), previous,
                                     generation);
}

// The order is: join the old scan, mark health as indexing, wait for the drain, invalidate parser
// versions, then run the full scan.
QCoro::Task<void> IndexCoordinator::runRebuildTask(CancellationToken token, QPointer<IndexCoordinator> self,
                                                   std::optional<TaskHandle<>> previous, quint64 generation)
{
    if (previous) {
        try {
            co_await previous->join();
        } catch (...) {
            // The cancelled scan's own ending is of no interest to the rebuild.
        }
    }
    if (!self)
        co_return;
    self->modifyHealth([](IndexHealth &health) {
        health.isIndexing = true;
        health.pendingFiles = 0;
    });
    co_await self->cancelDrainAndWait();
    if (!self)
        co_return;
    const std::shared_ptr<SQLiteIndexStore> store = self->m_store;
    std::optional<QString> failure;
    try {
        // Because the token is passed, a cancellation during invalidation ends the task without
        // reporting an error.
        auto invalidate = withBackgroundWork([store] { store->invalidateDocumentParsers(); }, token);
        co_await invalidate;
    } catch (const CancellationError &) {
        co_return;
    } catch (const std::exception &error) {
        failure = errorDescription(error);
    }
    if (!self)
        co_return;
    if (failure) {
        self->reportError(QStringLiteral("Rebuild failed: "), *failure);
        // performFullScan does not run after a failure, so the scan cycle for this generation is
        // closed here.
        self->finishScanCycle(generation);
        co_return;
    }
    co_await self->performFullScan(QStringLiteral("rebuild"), generation, token);
}

// The registry and scanner are replaced before the scan is queued, so that scan uses the new file
// types. Sorting serves only a stable log line.
void IndexCoordinator::updateEnabledExtensions(const QSet<QString> &extensions, ExtractionRegistry registry)
{
    m_registry = std::move(registry);
    m_scanner = makeScanner(extensions);
    QStringList sorted = extensions.values();
    std::sort(sorted.begin(), sorted.end());
    log(QStringLiteral("File type preferences updated: ") + sorted.join(QStringLiteral(", ")), DebugLogLevel::info);
    if (!m_roots.isEmpty())
        scheduleScan(QStringLiteral("file-type-change"));
}
