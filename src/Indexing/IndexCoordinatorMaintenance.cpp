/*
 * Runs maintenance on the index: compacting or resetting the SQLite store, repairing saved folder
 * permissions, and retrying one failed file. Each coroutine holds a QPointer to the coordinator
 * and returns early whenever the coordinator is destroyed across an await. Compact and reset set
 * m_maintenanceInProgress, stop competing work (the active scan, the deep OCR drain, checkpoint
 * pruning), and run the store call as background work. On both success and failure they clear the
 * flag and call startQueuedWork before any rethrow. A retry counts itself in m_retriesInProgress
 * and goes through canonicalizing, fetching, discovering, the journal, prepareIndexingResult and
 * the store write.
 */
#include "Indexing/IndexCoordinator.h"

#include "Extractors/OCRPageCheckpoints.h"
#include "Indexing/DeepOCRQueue.h"
#include "Indexing/ExtractionAttemptJournal.h"
#include "Indexing/FSEventMonitor.h"
#include "Indexing/FolderAccessManager.h"
#include "Indexing/IndexMaintenanceError.h"
#include "Model/MaroviError.h"
#include "Model/PathCanonicalizer.h"
#include "Store/DatabaseResetOutcome.h"
#include "Store/SQLiteIndexStore.h"
#include "Support/CancellationError.h"
#include "Support/CancellationSource.h"
#include "Support/WallClock.h"
#include "Support/WithBackgroundWork.h"

#include <QUrl>

#include <chrono>

namespace {

// Thrown as a busy error by both compact and reset when the flag is already set.
const QString maintenanceRunning = QStringLiteral("Database maintenance is already in progress");
// Returned by a retry when the scanner declines the file or cannot build it, so its stored record
// is left untouched.
const QString unavailableFile = QStringLiteral(
    "File is unavailable; retained its indexed record. Reconnect or download it, then retry.");

} // namespace

QCoro::Task<void> IndexCoordinator::compactDatabase()
{
    // Compact refuses an active scan outright, while reset cancels the scan and waits for it.
    if (m_scanTask) {
        const QString sentence = QStringLiteral("Database compact skipped because indexing is active");
        log(sentence, DebugLogLevel::warning);
        throw IndexMaintenanceError::busy(sentence);
    }
    if (m_maintenanceInProgress)
        throw IndexMaintenanceError::busy(maintenanceRunning);
    QPointer<IndexCoordinator> self(this);
    // Set before the first await, so a second call arriving during the drain sees the flag and
    // throws busy.
    m_maintenanceInProgress = true;
    co_await cancelDrainAndWait();
    if (!self)
        co_return;
    log(QStringLiteral("Compacting local search database"), DebugLogLevel::info);
    // The lambda holds its own reference to the store, so the background work does not depend on
    // the coordinator staying alive.
    const std::shared_ptr<SQLiteIndexStore> store = m_store;
    // The error is kept rather than thrown at once, so the flag is cleared and queued work
    // restarted before the caller sees it.
    std::exception_ptr failure;
    try {
        // A default token, so the compaction itself cannot be cancelled once started.
        auto compact = withBackgroundWork([store] { store->compactDatabase(); }, CancellationToken());
        co_await compact;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!failure) {
        log(QStringLiteral("Database compact complete"), DebugLogLevel::success);
        m_maintenanceInProgress = false;
        startQueuedWork();
        co_return;
    }
    reportError(QStringLiteral("Database compact failed: "), failure);
    m_maintenanceInProgress = false;
    startQueuedWork();
    std::rethrow_exception(failure);
}

QCoro::Task<void> IndexCoordinator::resetDatabase(bool keepingIndexedLocations)
{
    QPointer<IndexCoordinator> self(this);
    // Pruning is cancelled and joined before the busy check; an error from the cut-short pruning
    // is swallowed.
    if (m_checkpointMaintenanceTask) {
        const TaskHandle<> pruning = *m_checkpointMaintenanceTask;
        pruning.cancel();
        try {
            co_await pruning.join();
        } catch (...) {
            // Pruning that was cut short reports nothing.
        }
        if (!self)
            co_return;
    }
    if (m_maintenanceInProgress)
        throw IndexMaintenanceError::busy(maintenanceRunning);
    m_maintenanceInProgress = true;
    if (m_scanTask) {
        co_await cancelActiveScanAndWait(std::nullopt);
        if (!self)
            co_return;
        log(QStringLiteral("Cancelled active scan for database reset"), DebugLogLevel::info);
    }
    // Monitoring stops so file events queue nothing during the reset; it is restarted on failure,
    // or at the end when no rebuild is scheduled.
    stopMonitoring();
    co_await cancelDrainAndWait();
    if (!self)
        co_return;
    // Queued scans, incremental changes and bootstrap checkpoints are dropped, so startQueuedWork
    // finds none of them after the reset.
    m_queuedFullScanReason.reset();
    m_pendingIncrementalChanges.clear();
    m_failedIncrementalChanges.clear();
    m_bootstrapCheckpoints.clear();
    log(keepingIndexedLocations ? QStringLiteral("Resetting search database while preserving indexed folders")
                                : QStringLiteral("Resetting search database and removing indexed folders"),
        DebugLogLevel::warning);

    const std::shared_ptr<SQLiteIndexStore> store = m_store;
    std::exception_ptr failure;
    try {
        auto reset = withBackgroundWork([store, keepingIndexedLocations] { store->resetDatabase(keepingIndexedLocations); },
                                        CancellationToken());
        co_await reset;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // On failure the coordinator is restored (monitoring, flag, queued work) before the original
    // exception is rethrown.
    if (failure) {
        restartMonitoring();
        reportError(QStringLiteral("Database reset failed: "), failure);
        m_maintenanceInProgress = false;
        startQueuedWork();
        std::rethrow_exception(failure);
    }

    // The index is already empty: saved OCR pages that cannot be deleted only waste space,
    // so their failure is a warning and the reset still rebuilds what it kept.
    const QString checkpoints = OCRPageCheckpoints::standardRoot();
    try {
        auto clear = withBackgroundWork([checkpoints] { OCRPageCheckpoints::clear(checkpoints); }, CancellationToken());
        co_await clear;
    } catch (const std::exception &error) {
        if (self)
            log(QStringLiteral("Saved OCR pages could not be deleted: ") + errorDescription(error),
                DebugLogLevel::warning);
    }
    if (!self)
        co_return;

    // Roots are reloaded from the store, so m_roots shows whether any indexed location survived
    // the reset.
    co_await refreshRoots();
    if (!self)
        co_return;
    co_await refreshHealth();
    if (!self)
        co_return;
    // The scan and the drain were cancelled, so progress counters are zeroed rather than left at
    // their interrupted values.
    modifyHealth([](IndexHealth &health) {
        health.pendingFiles = 0;
        health.currentScanTotal = 0;
        health.currentScanCompleted = 0;
        health.isIndexing = false;
    });
    // A rebuild scan runs only when locations were kept and at least one root remains; otherwise
    // there is nothing to scan.
    if (keepingIndexedLocations && !m_roots.isEmpty()) {
        log(QStringLiteral("Database reset complete. Rebuilding from saved indexed folders"), DebugLogLevel::success);
        scheduleScan(QStringLiteral("database-reset"));
    } else {
        restartMonitoring();
        log(QStringLiteral("Database reset complete"), DebugLogLevel::success);
    }
    m_maintenanceInProgress = false;
    startQueuedWork();
}

void IndexCoordinator::repairFolderPermissions()
{
    // Acts only when the saved folder access failed to load with a decoding error; any other state
    // is a no-op.
    if (!m_folderAccess || !m_folderAccess->loadError() || !m_folderAccess->loadError()->isDecodingError())
        return;
    m_folderAccess->repairStorage();
    restoreFolderAccess();
    restartMonitoring();
    log(QStringLiteral("Saved folder permissions repaired. Select each indexed folder again to restore access."),
        DebugLogLevel::success);
}

QCoro::Task<IndexCoordinator::RetryResult> IndexCoordinator::retryFailedFile(QString path)
{
    // A retry is refused while folder access is unresolved, answering with the stored access error
    // or a default instruction.
    if (hasUnresolvedFolderAccess())
        co_return RetryResult {false,
                               m_folderAccessError.value_or(
                                   QStringLiteral("Select the indexed folder again to restore permission.")),
                               {}};
    QPointer<IndexCoordinator> self(this);
    // Counted before the first await; the finish lambda undoes it on every path taken while the
    // coordinator lives.
    ++m_retriesInProgress;
    deepOCRQueue().cancelDrain();
    // The scan the retry interrupts runs again afterwards, as after a pause.
    if (m_scanTask && !m_queuedFullScanReason)
        m_queuedFullScanReason = QStringLiteral("resume-interrupted-scan");
    co_await cancelActiveScanAndWait(std::nullopt);
    if (!self)
        co_return RetryResult {false, QStringLiteral("Cancelled"), {}};

    // Captures by reference, which is sound because it is only called within this coroutine frame.
    const auto finish = [&](RetryResult result) {
        --m_retriesInProgress;
        startQueuedWork();
        return result;
    };
    // Besides finishing, records the description as the health's lastError.
    const auto fail = [&](const QString &description) {
        modifyHealth([description](IndexHealth &health) { health.lastError = description; });
        return finish(RetryResult {false, description, {}});
    };

    const std::shared_ptr<SQLiteIndexStore> store = m_store;
    const std::shared_ptr<ExtractionAttemptJournal> journal = m_extractionJournal;
    // A coroutine cannot await inside a handler, so each step's error is carried out as a
    // description and handled after the try.
    std::optional<QString> failure;
    QString canonical;
    std::optional<DocumentRecord> record;
    try {
        auto canonicalize = withBackgroundWork([path] { return PathCanonicalizer::canonicalize(path); });
        canonical = co_await canonicalize;
        auto fetch = withBackgroundWork([store, canonical] { return store->fetchDocument(canonical); });
        record = co_await fetch;
    } catch (const std::exception &error) {
        failure = errorDescription(error);
    }
    if (!self)
        co_return RetryResult {false, QStringLiteral("Cancelled"), {}};
    if (failure)
        co_return fail(*failure);

    // The owning root comes from the stored record if there is one, else from the canonical path;
    // it must still be among m_roots.
    const std::optional<QString> rootPath = record ? std::optional<QString>(record->rootPath) : owningRootPath(canonical);
    const auto root = std::find_if(m_roots.cbegin(), m_roots.cend(), [&](const IndexRoot &candidate) {
        return rootPath && candidate.path == *rootPath;
    });
    if (!rootPath || root == m_roots.cend())
        co_return finish(RetryResult {false, QStringLiteral("File is not inside any indexed location"), {}});

    const FileSystemScanner scanner(extensionsOf(m_fullRegistry));
    std::optional<DiscoveredFile> file;
    try {
        // Cancellation propagates, but any other error while building the file becomes nullopt and
        // so the unavailable-file answer.
        auto discover = withBackgroundWork([scanner, canonical, indexRoot = *root]() -> std::optional<DiscoveredFile> {
            const QUrl url = QUrl::fromLocalFile(canonical);
            if (!scanner.shouldIndex(url, indexRoot))
                return std::nullopt;
            try {
                return scanner.makeDiscoveredFile(url, indexRoot);
            } catch (const CancellationError &) {
                throw;
            } catch (const std::exception &) {
                return std::nullopt;
            }
        });
        file = co_await discover;
    } catch (const std::exception &error) {
        failure = errorDescription(error);
    }
    if (!self)
        co_return RetryResult {false, QStringLiteral("Cancelled"), {}};
    if (failure)
        co_return fail(*failure);
    if (!file)
        co_return finish(RetryResult {false, unavailableFile, {}});

    try {
        // Runs before preparation, which starts its own journal attempt for this path.
        auto allow = withBackgroundWork([journal, canonical] { journal->allowRetry(canonical); });
        co_await allow;
    } catch (const std::exception &error) {
        failure = errorDescription(error);
    }
    if (!self)
        co_return RetryResult {false, QStringLiteral("Cancelled"), {}};
    if (failure)
        co_return fail(*failure);

    // Clearing parserVersion defeats both unchanged checks, which need it to match the extractor.
    // Marking the record failed keeps the ignored-file skip from applying, and a new failure then
    // writes a failed row instead of keeping the old text.
    std::optional<DocumentRecord> existing = record;
    if (existing) {
        existing->parserVersion.clear();
        existing->extractionStatus = ExtractionStatus::failed;
    }
    // The current wall clock serves as scan start, so the record cannot count as indexed after
    // this step; the default token makes the preparation uncancellable.
    const PreparedIndexingResult result = co_await prepareIndexingResult(
        *file, existing, m_fullRegistry, wallClockSeconds(), m_isOnlineOnly, journal, store, CancellationToken());
    if (!self)
        co_return RetryResult {false, QStringLiteral("Cancelled"), {}};

    // A storage failure of the decision comes without an operation and goes the same way:
    // the preparation has closed its attempt, and its sentence is the answer.
    try {
        // Preparation may return no operation, for example for an unsupported file or a storage
        // failure, and then only its message is answered.
        if (result.operation) {
            auto write = withBackgroundWork([store, operation = *result.operation] { store->apply({operation}); });
            co_await write;
            // Counted for the later flushContentMutations call, and only if the coordinator still
            // exists.
            if (self)
                m_pendingContentMutations += 1;
        }
        if (result.completedOCRCheckpoint) {
            auto remove = withBackgroundWork([checkpoint = *result.completedOCRCheckpoint] {
                try {
                    OCRPageCheckpoints::remove(checkpoint);
                } catch (const std::exception &) {
                    // A left-over checkpoint is pruned later.
                }
            });
            co_await remove;
        }
    } catch (const std::exception &error) {
        failure = errorDescription(error);
    }
    if (!self)
        co_return RetryResult {false, QStringLiteral("Cancelled"), {}};
    if (failure)
        co_return fail(*failure);

    // The retry counts as successful only when the preparation logged at success level.
    flushContentMutations();
    co_await refreshHealth();
    if (!self)
        co_return RetryResult {result.logLevel == DebugLogLevel::success, result.logMessage, {}};
    co_return finish(RetryResult {result.logLevel == DebugLogLevel::success, result.logMessage, {}});
}
