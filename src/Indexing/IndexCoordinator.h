#pragma once

#include "Extractors/ExtractionRegistry.h"
#include "Indexing/FileDiscoveryResult.h"
#include "Indexing/FileSystemScanner.h"
#include "Indexing/IncrementalScanPlan.h"
#include "Indexing/MonitoredFSEvent.h"
#include "Indexing/PendingChangeBatch.h"
#include "Indexing/PreparedIndexingBatch.h"
#include "Indexing/PreparedIndexingResult.h"
#include "Model/DiscoveredFile.h"
#include "Model/DocumentRecord.h"
#include "Model/ExtractedDocument.h"
#include "Model/IndexHealth.h"
#include "Model/IndexRoot.h"
#include "Model/IndexingMode.h"
#include "Support/BackgroundWorkPolicy.h"
#include "Support/BootClock.h"
#include "Support/CancellationToken.h"
#include "Support/TaskHandle.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <thread>

class AppPreferences;
class DebugConsole;
class DeepOCRQueue;
class ExtractionAttemptJournal;
class FSEventMonitor;
class FolderAccessManager;
class SQLiteIndexStore;

// The one object that owns indexing: the indexed locations, the scans that bring them
// into the index and keep them current, and the maintenance of the index itself. Every
// operation runs on the main thread; blocking work leaves it through background work.
//
// How the class is put together
// -----------------------------
// * One scan at a time. scanTask holds the single running full scan, incremental pass or
//   rebuild; startQueuedWork() is the one place that starts queued work, in the order
//   queued full scan, file-event batches, deep OCR. Everything that must not overlap a
//   scan (maintenance, a retry, a relocation, the pause switch, shutdown) holds a flag
//   that startQueuedWork() respects and calls it again when the flag clears.
// * Generations. scanGeneration moves on whenever a scan starts or is cancelled; a scan
//   hands its own generation to finishScanCycle(), which ignores a stale one, so a
//   cancelled scan that runs on to its end can never clear a newer scan's state.
// * Tasks. Long-lived work runs in TaskHandle tasks on the main thread; their bodies are
//   static functions that hold the coordinator through a QPointer and end quietly once
//   it is gone, and re-check it after every suspension.
// * Layout. Each area lives in its own file, IndexCoordinator<Area>.cpp, and declares its
//   operations in a section below.
class IndexCoordinator final : public QObject {
    Q_OBJECT

public:
    // Whether a file's content is absent from this computer. Safe to call on any thread.
    using OnlineOnlyTest = std::function<bool(const QString &path)>;
    // Extracts one file with deep OCR; replaces the deep-OCR queue's worker extraction.
    using DeepExtraction = std::function<QCoro::Task<ExtractedDocument>(QString path, CancellationToken token)>;
    using DeferralTest = std::function<bool()>;
    // Reads the current file-event id; by default the monitor's.
    using EventIDSource = std::function<quint64()>;

    // The outcome of retrying one failed file.
    struct RetryResult {
        bool success = false;
        QString message;
        QStringList debug;
    };

    // ---- Construction, state and the work queue (IndexCoordinator.cpp) -----------------

    // folderAccess is given only in the sandboxed build. preferences holds the pause
    // switch and the scan records (AppPreferences::defaults() in the application).
    IndexCoordinator(std::shared_ptr<SQLiteIndexStore> store, ExtractionRegistry registry,
                     ExtractionRegistry fullRegistry, DebugConsole *debugConsole, AppPreferences &preferences,
                     std::optional<DeepExtraction> deepOCRExtractor = std::nullopt,
                     OnlineOnlyTest isOnlineOnly = {}, FolderAccessManager *folderAccess = nullptr,
                     DeferralTest shouldDeferBackgroundOCR = {}, QObject *parent = nullptr);
    ~IndexCoordinator() override;

    const QList<IndexRoot> &roots() const { return m_roots; }
    const IndexHealth &health() const { return m_health; }
    bool folderPermissionRecoveryNeeded() const { return m_folderPermissionRecoveryNeeded; }
    bool isPaused() const { return m_isPaused; }
    // Runs the pause rule on every assignment, also of an unchanged value.
    void setPaused(bool paused);
    // Awaited by the launch's parser-upgrade check after it found an upgrade due and before
    // it acts, so a test can pin its answer after the launch's recheck has begun.
    void setParserUpgradeCheckGate(std::function<QCoro::Task<void>()> gate) { m_parserUpgradeCheckGate = std::move(gate); }

    // Starts the next queued piece of work when nothing holds the coordinator back.
    void startQueuedWork();
    // Ends the scan cycle of generation, unless a newer one has begun.
    void finishScanCycle(quint64 generation);
    // Cancels the running scan (only expected, when given) and waits for it to end.
    QCoro::Task<void> cancelActiveScanAndWait(std::optional<TaskHandle<>> expected);
    // Stops all work and waits for it; every later call waits for the same sequence.
    QCoro::Task<void> shutdown();

    // How a scan's files are prepared. designed: a batch at a time, its files one or two at
    // once, the next batch starting once the slowest file of the current one has ended.
    // concurrent: the preparation slots run on across the batches' bounds, ahead of the
    // writes by a bounded lookahead, and widen to half the processors while background work
    // need not yield. Both write the same batches, in the same order, with the same rows.
    enum class IndexingPipeline { designed, concurrent };
    IndexingPipeline indexingPipeline() const { return m_indexingPipeline; }
    // Takes effect with the next batch prepared.
    void setIndexingPipeline(IndexingPipeline pipeline) { m_indexingPipeline = pipeline; }

    // Files prepared at once: one or two (half the processors, at least 1, at most 2) while
    // the person is active or background work must yield, else half the processors, at
    // least 1.
    static qint64 preparationWindow(int processorCount, bool deferring);
    // The window the pipeline allows now; the concurrent one asks the deferral test afresh.
    qint64 maxConcurrentFilePreparations() const;
    // The widest window the pipeline may use, whatever the deferral test answers: the most
    // files of a scan's batches, head starts included, under preparation at once. The
    // files that events reported are prepared beside them.
    qint64 widestPreparationWindow() const;
    // The processors the window is sized for; the machine's by default.
    void setProcessorCount(int count) { m_processorCount = std::max(count, 1); }
    // Whether the person is active or the machine defers background work, which narrows
    // the concurrent window; BackgroundWorkPolicy's answer by default.
    void setPreparationDeferralTest(DeferralTest shouldDefer) { m_shouldDeferPreparations = std::move(shouldDefer); }
    // How far the concurrent pipeline prepares ahead of the next write: at most this many
    // batches settled and not yet written, and no new one once the texts their prepared
    // files hold come to textBytes.
    void setPreparationLookahead(qint64 batches, qint64 textBytes);
    // The concurrent pipeline starts the largest files of a scan (beyond its first batch)
    // before the others, those of at least this many bytes.
    void setHeadStartMinimumBytes(qint64 bytes) { m_headStartMinimumBytes = std::max<qint64>(bytes, 1); }
    quint64 scanGeneration() const { return m_scanGeneration; }
    const std::optional<QString> &queuedFullScanReason() const { return m_queuedFullScanReason; }
    const std::map<QString, PendingChangeBatch> &pendingIncrementalChanges() const
    {
        return m_pendingIncrementalChanges;
    }
    // The changes that wait out a pause before they are pending again: those of a failed
    // pass, and the files whose extraction was interrupted.
    const std::map<QString, PendingChangeBatch> &changesAwaitingRetry() const { return m_failedIncrementalChanges; }
    bool hasScanTask() const { return m_scanTask.has_value(); }
    // Built on first use.
    DeepOCRQueue &deepOCRQueue();
    FSEventMonitor &eventMonitor() { return *m_eventMonitor; }
    // Replaces the monitor's event ids for tests that drive events by hand.
    void setEventIDSource(EventIDSource source);
    // At most this many files whose stored records say enough are settled and written
    // together, in whole batches; a single batch's worth writes batch by batch. A run also
    // ends once its settling has taken timeLimit.
    void setSettledRunLength(qint64 files, std::chrono::milliseconds timeLimit);

    // ---- Root operations (IndexCoordinatorRoots.cpp) -----------------------------------

    QCoro::Task<void> addRoot(QString path, IndexingMode mode);
    QCoro::Task<void> removeRoot(IndexRoot root);
    // Throws IndexMaintenanceError, CancellationError, the folder-permission or store error.
    QCoro::Task<void> relocateRoot(IndexRoot root, QString toPath);
    void scheduleScan(const QString &reason);
    void rebuildIndex();
    void updateEnabledExtensions(const QSet<QString> &extensions, ExtractionRegistry registry);

    // ---- Start-up and background maintenance (IndexCoordinatorStartup.cpp) -------------

    QCoro::Task<void> load();
    void startPeriodicVerification();
    QCoro::Task<bool> needsParserUpgradeScan();
    QCoro::Task<void> runDeepOCRBackfillIfNeeded(AppPreferences &userDefaults);
    void startCheckpointMaintenance();

    // ---- Maintenance of the index (IndexCoordinatorMaintenance.cpp) --------------------

    QCoro::Task<void> compactDatabase();
    QCoro::Task<void> resetDatabase(bool keepingIndexedLocations);
    void repairFolderPermissions();
    QCoro::Task<RetryResult> retryFailedFile(QString path);

    // ---- Roots, monitoring and file-event intake (IndexCoordinatorFileEvents.cpp) ------

    QCoro::Task<void> refreshRoots();
    // Watches the current roots. The folders of a root not watched yet are walked on a
    // thread of their own, as the walk of a whole computer takes many seconds; a scan
    // waits for it (a root is watched before its first walk), and a restart asked for
    // meanwhile follows it with the roots of then.
    void restartMonitoring();
    // Stops watching, also ending a walk in progress at its next folder.
    void stopMonitoring();
    // Whether the folders of new roots are being walked for watching.
    bool isStartingMonitoring() const { return m_monitorStarting; }
    void handle(const QList<MonitoredFSEvent> &events);
    void restoreFolderAccess();
    // Among the roots holding path, the one with the longest path; the first of equal length.
    std::optional<QString> owningRootPath(const QString &path) const;

    // ---- Index health (IndexCoordinatorHealth.cpp) -------------------------------------

    QCoro::Task<void> refreshHealth();

    // ---- Full scans and the batch pipeline (IndexCoordinatorFullScan.cpp,
    //      IndexCoordinatorBatches.cpp) --------------------------------------------------
    //
    // The scan operations run inside the scan task and take its token: cancelling the
    // task stops them at their next check, and they end without finishing the cycle.

    QCoro::Task<void> performFullScan(QString reason, quint64 generation, CancellationToken token);
    // Throws what stops the root's scan; a missing root returns normally.
    QCoro::Task<void> performFullScan(IndexRoot root, std::optional<quint64> checkpointEventID,
                                      CancellationToken token);
    // False when the work stopped early for a cancellation. A batch's write runs while
    // the next batch is prepared (with the concurrent pipeline, the batches after it as
    // well); it ends, and every preparation with it, before this returns or throws.
    QCoro::Task<bool> index(QList<DiscoveredFile> files, double scanStartedAt, CancellationToken token);
    // Returns the paths it took from the queue, written or not; those in leaving stay
    // queued for a later step.
    QCoro::Task<QSet<QString>> processPriorityChanges(CancellationToken token, QSet<QString> leaving = {});
    // Prepares the batch, then writes it.
    QCoro::Task<void> processBatch(QList<DiscoveredFile> files, double scanStartedAt, CancellationToken token);
    // Reads the batch's records on records (the store itself, or a read-only connection to
    // it) and prepares its files; throws the first storage failure met, before anything
    // of the batch is written.
    QCoro::Task<PreparedIndexingBatch> prepareIndexingBatch(QList<DiscoveredFile> files,
                                                            std::shared_ptr<SQLiteIndexStore> records,
                                                            double scanStartedAt, CancellationToken token);
    // What the next write covers from the front of files: the longest run of whole batches
    // whose files all need nothing read, settled in one background job; or else the first
    // batch, prepared as prepareIndexingBatch() does.
    QCoro::Task<PreparedIndexingBatch> prepareNextWrite(QList<DiscoveredFile> files,
                                                        std::shared_ptr<SQLiteIndexStore> records,
                                                        double scanStartedAt, CancellationToken token);
    // Writes the batch in one transaction, then logs its outcomes and counts its files done.
    QCoro::Task<void> writeIndexingBatch(PreparedIndexingBatch batch);
    QCoro::Task<QList<PreparedIndexingResult>> prepareBatch(QList<DiscoveredFile> files,
                                                            QHash<QString, DocumentRecord> existingByPath,
                                                            double scanStartedAt, CancellationToken token);

    // ---- Incremental passes (IndexCoordinatorIncrementalScans.cpp) ---------------------

    QCoro::Task<void> performIncrementalScans(std::map<QString, PendingChangeBatch> changes, quint64 generation,
                                              CancellationToken token);
    QCoro::Task<void> performIncrementalScan(IndexRoot root, IncrementalScanPlan plan, CancellationToken token);
    // The wait before the changes of a failed pass, or a file whose extraction was
    // interrupted, are tried again, doubling with every pass in a row that left changes
    // behind up to 64 times (30 seconds by default).
    void setFailedPassRetryDelay(std::chrono::milliseconds delay);

    // ---- The indexing decision for one file (IndexCoordinatorPreparation.cpp) ----------
    //
    // Decides what one discovered file needs, cheapest checks first: skipped as ignored
    // or unsupported, marked seen when unchanged, deferred when online-only, given the
    // OCR text of a verified identical copy, or extracted. Every outcome, every failure
    // included, becomes the returned value; nothing is thrown, and nothing is written
    // except the attempt journal. Reads no coordinator state. Runs on a thread with an
    // event loop (the extraction's time limit is a timer there); blocking work goes to
    // background work. scanStartedAt is seconds since 1970 and becomes the last-seen
    // time of every record and mark built here. An attempt recorded in the journal is
    // completed there as soon as its extraction has ended, before the result is returned.
    static QCoro::Task<PreparedIndexingResult>
    prepareIndexingResult(DiscoveredFile file, std::optional<DocumentRecord> existing, ExtractionRegistry registry,
                          double scanStartedAt, OnlineOnlyTest isOnlineOnly,
                          std::shared_ptr<ExtractionAttemptJournal> extractionJournal,
                          std::shared_ptr<SQLiteIndexStore> store, CancellationToken token);

    // The outcomes of prepareIndexingResult that need nothing of a file's content (unchanged,
    // ignored, unsupported, vanished, online-only, a newer record, cancelled), decided for a
    // whole batch at once: one slot per file, in order, empty where the content must be read
    // and the file's own preparation decides. Blocks on one existence test per file; runs
    // in background work.
    static QList<std::optional<PreparedIndexingResult>>
    decideWithoutReading(const QList<DiscoveredFile> &files, const QHash<QString, DocumentRecord> &existingByPath,
                         const ExtractionRegistry &registry, double scanStartedAt,
                         const OnlineOnlyTest &isOnlineOnly, const CancellationToken &token);

    // Marks the stored record as still present, changing nothing else about it; nothing
    // without a record.
    static std::optional<IndexPersistenceOperation> preservedSeenOperation(const std::optional<DocumentRecord> &existing,
                                                                           double date);
    // The outcome for a file whose content is online-only.
    static PreparedIndexingResult deferredResult(const std::optional<DocumentRecord> &existing, double scanStartedAt);

    // ---- Incremental plans from file events (IndexCoordinatorIncrementalPlan.cpp) ------
    //
    // These read the file system and nothing of the coordinator, so they run in
    // background work.

    // Sorts one location's changed paths into files to index, folders to rescan and paths
    // whose entries go. Paths outside the location or declined by the scanner's location
    // rules are dropped; so is a missing path that cannot be confirmed missing, whose
    // entry then waits for a full scan.
    static IncrementalScanPlan incrementalPlan(const IndexRoot &root, const QStringList &changedPaths,
                                               std::optional<quint64> latestEventID,
                                               const ExtractionRegistry &registry, const FileSystemScanner &scanner);

    // What a deletion target of a plan turned out to be when its turn came.
    enum class DeletionTarget {
        // Gone for certain: its entries go.
        missing,
        // A file the scanner does not index: its entries go, if it has any.
        notIndexed,
        // There again as a folder or as a file the scanner indexes: its own file events
        // bring it in, and its entries stay meanwhile.
        present,
        // Its location or path cannot be examined: its entries stay.
        unavailable,
    };
    static DeletionTarget classifyDeletionTarget(const IndexRoot &root, const QString &path,
                                                 const FileSystemScanner &scanner);
    // The folders that cover all of folders, none inside another; the root alone when it
    // is among them.
    static QSet<QString> minimizedDirectoryTargets(const QSet<QString> &folders, const QString &rootPath);
    // Whether path is gone for certain: it does not exist, and its nearest existing
    // ancestor is a folder that can be read, so the absence is not a permission or a
    // missing drive in disguise.
    static bool isConfirmedMissing(const QString &path);

    // ---- Failure sentences and path checks (IndexCoordinatorChecks.cpp) ----------------

    // The sentence for the health's last error when error stopped a scan step; context
    // names the step ("Root '/a' scan failed").
    static QString scanFailureMessage(const std::exception &error, const QString &context);
    // A full database or a file system out of space.
    static bool isStorageFullError(const std::exception &error);
    // The canonical form of path when it is an existing folder that can be read; else
    // IndexMaintenanceError "Choose an existing folder that Marovi can read". Runs the
    // file-system checks in background work.
    static QCoro::Task<QString> validatedRelocationPath(QString path);
    // Whether path (links followed) is a folder that may be listed and entered. Blocks.
    static bool isReadableDirectory(const QString &path);

signals:
    void rootsChanged();
    void healthChanged();
    void folderPermissionRecoveryNeededChanged();
    void isPausedChanged();

private:
    void setRoots(QList<IndexRoot> roots);
    // Applies change to a copy of the health and publishes it as one change.
    void modifyHealth(const std::function<void(IndexHealth &)> &change);
    void flushContentMutations();
    void log(const QString &message, DebugLogLevel level) const;
    // Shows description as the health's last error and logs it after logPrefix.
    void reportError(const QString &logPrefix, const QString &description);
    void reportError(const QString &logPrefix, std::exception_ptr error);
    // A folder's file URL as the scanner takes it.
    static QUrl folderURL(const QString &path);
    static QSet<QString> extensionsOf(const ExtractionRegistry &registry);
    FileSystemScanner makeScanner(const QSet<QString> &extensions) const;
    bool hasUnresolvedFolderAccess() const;
    quint64 nextGeneration();
    quint64 currentEventID() const;
    void refreshIgnoredPaths();
    void registerWorkItems(qint64 count);
    // Whether files that events reported, other than those in leaving, wait to be indexed
    // ahead of the scan's batches.
    bool hasPriorityChanges(const QSet<QString> &leaving = {}) const;
    void completeWorkItems(qint64 count);
    QCoro::Task<void> cancelDrainAndWait();
    // index() with each pipeline.
    QCoro::Task<bool> indexBatchByBatch(QList<DiscoveredFile> files, double scanStartedAt, CancellationToken token);
    QCoro::Task<bool> indexConcurrently(QList<DiscoveredFile> files, double scanStartedAt, CancellationToken token);
    // Ends index(): reports failure, when there is one, and rethrows it; else refreshes the
    // health unless the work stopped. Returns what index() returns.
    QCoro::Task<bool> finishIndexing(std::exception_ptr failure, bool stopped);
    std::map<QString, QString> currentParserVersions() const;
    QString checkpointRoot() const;

    // Reports the roots that could not be watched, or met the watch limit.
    void reportMonitoringProblems();
    // Back on the main thread once the walking thread is done.
    void finishMonitoringStart();
    // Returns once no walk for watching runs; false when self went or token was cancelled.
    static QCoro::Task<bool> waitUntilWatching(QPointer<IndexCoordinator> self, CancellationToken token);
    static QCoro::Task<void> runFullScanTask(CancellationToken token, QPointer<IndexCoordinator> self,
                                             QString reason, quint64 generation);
    static QCoro::Task<void> runIncrementalTask(CancellationToken token, QPointer<IndexCoordinator> self,
                                                std::map<QString, PendingChangeBatch> changes, quint64 generation);
    static QCoro::Task<void> runRebuildTask(CancellationToken token, QPointer<IndexCoordinator> self,
                                            std::optional<TaskHandle<>> previous, quint64 generation);
    static QCoro::Task<void> runPauseTask(CancellationToken token, QPointer<IndexCoordinator> self,
                                          TaskHandle<> cancelled);
    static QCoro::Task<void> runDebounceTask(CancellationToken token, QPointer<IndexCoordinator> self);
    // Keeps the batch of a location whose pass failed, or its files whose extraction was
    // interrupted, for a later pass.
    void deferFailedChanges(const QString &rootPath, const PendingChangeBatch &batch);
    static QCoro::Task<void> runFailedChangesRetry(CancellationToken token, QPointer<IndexCoordinator> self,
                                                   std::chrono::milliseconds delay);
    static QCoro::Task<void> runVerificationLoop(CancellationToken token, QPointer<IndexCoordinator> self);
    // Schedules the parser-upgrade scan when the launch finds one due, in place of the
    // launch's recheck, launchPass, should that still run.
    static QCoro::Task<void> runParserUpgradeCheck(CancellationToken token, QPointer<IndexCoordinator> self,
                                                   std::optional<TaskHandle<>> launchPass);
    static QCoro::Task<void> runCheckpointMaintenance(CancellationToken token, QPointer<IndexCoordinator> self,
                                                      std::shared_ptr<SQLiteIndexStore> store, QString root,
                                                      OnlineOnlyTest isOnlineOnly);
    static QCoro::Task<void> runShutdown(CancellationToken token, QPointer<IndexCoordinator> self);
    static QCoro::Task<void> refreshAfterDeepOCRDocument(QPointer<IndexCoordinator> self);
    static QCoro::Task<void> refreshAfterDrain(QPointer<IndexCoordinator> self);

    // Published.
    QList<IndexRoot> m_roots;
    IndexHealth m_health;
    bool m_folderPermissionRecoveryNeeded = false;
    bool m_isPaused = false;

    std::shared_ptr<SQLiteIndexStore> m_store;
    // The folder of the database, where the coordinator keeps its own files: no walk and
    // no file event reaches into it.
    QString m_dataFolder;
    FolderAccessManager *m_folderAccess = nullptr;
    std::optional<QString> m_folderAccessError;
    std::shared_ptr<ExtractionAttemptJournal> m_extractionJournal;
    ExtractionRegistry m_registry;
    ExtractionRegistry m_fullRegistry;
    QPointer<DebugConsole> m_debugConsole;
    AppPreferences &m_preferences;
    FileSystemScanner m_scanner;
    std::unique_ptr<FSEventMonitor> m_eventMonitor;
    // The thread that walks new roots' folders for the monitor, and what was asked of the
    // monitor while it ran.
    std::thread m_monitorStartThread;
    bool m_monitorStarting = false;
    bool m_monitorRestartPending = false;
    bool m_monitorStopRequested = false;
    EventIDSource m_eventIDSource;
    int m_processorCount = 1;
    IndexingPipeline m_indexingPipeline = IndexingPipeline::concurrent;
    // A slow file holds back the write of its batch, not the preparations behind it: up
    // to this many batches wait prepared, so that a huge folder never piles up in memory.
    qint64 m_lookaheadBatches = 50;
    qint64 m_lookaheadTextBytes = 64 * 1024 * 1024;
    // Files are extracted in the order of the walk, so a long extraction that comes last
    // (a book-length PDF at the end of the tree) runs alone while every other slot is
    // idle. The largest files start first instead and wait, prepared, for their batch.
    // A file under a megabyte is read within a fraction of a second whatever its kind.
    qint64 m_headStartMinimumBytes = 1024 * 1024;
    qint64 m_persistenceBatchSize = 20;
    qint64 m_priorityFilesPerBatch = 4;
    // On a rescan nearly every file needs nothing read; settling hundreds of them in one
    // background job and one statement (the store writes up to 500 seen updates with one)
    // spares a round trip and a transaction per batch.
    qint64 m_settledRunLength = 500;
    // A run's batches are counted done only once the run is written, so a run also ends
    // after this long: progress keeps moving where files are slow to check, as on a
    // network share.
    std::chrono::milliseconds m_settledRunTimeLimit {50};
    std::optional<TaskHandle<>> m_periodicTask;
    std::optional<TaskHandle<>> m_parserUpgradeCheckTask;
    std::function<QCoro::Task<void>()> m_parserUpgradeCheckGate;
    std::optional<TaskHandle<>> m_checkpointMaintenanceTask;
    std::optional<TaskHandle<>> m_scanTask;
    bool m_isShuttingDown = false;
    std::optional<TaskHandle<>> m_shutdownTask;
    quint64 m_scanGeneration = 0;
    qint64 m_pendingContentMutations = 0;
    std::optional<QString> m_queuedFullScanReason;
    std::map<QString, PendingChangeBatch> m_pendingIncrementalChanges;
    // Nothing replays file events here, so the batches of a failed pass, and interrupted
    // files, wait for the retry task to put them back; a failure that lasts is then met
    // once per delay, not in a loop.
    std::map<QString, PendingChangeBatch> m_failedIncrementalChanges;
    std::optional<TaskHandle<>> m_failedChangesRetryTask;
    std::chrono::milliseconds m_failedPassRetryDelay {30'000};
    int m_failedPassesInARow = 0;
    std::map<QString, quint64> m_bootstrapCheckpoints;
    QSet<QString> m_ignoredEventPaths;
    bool m_maintenanceInProgress = false;
    BootClock::time_point m_lastDeepHealthRefresh;
    // Retries of single files may overlap; the last to end lets queued work go on.
    int m_retriesInProgress = 0;
    bool m_rootRelocationInProgress = false;
    std::optional<TaskHandle<>> m_incrementalDebounceTask;
    std::optional<DeepExtraction> m_deepOCRExtractor;
    DeferralTest m_shouldDeferBackgroundOCR;
    // Narrows the concurrent pipeline's preparation window while it holds.
    DeferralTest m_shouldDeferPreparations = &BackgroundWorkPolicy::shouldDeferBackgroundWork;
    OnlineOnlyTest m_isOnlineOnly;
    QSet<QString> m_deferredOnlineOnlyPaths;
    std::unique_ptr<DeepOCRQueue> m_deepOCRQueue;
};
