#pragma once

#include "Extractors/ExtractionWorker.h"
#include "Extractors/OCRPageCheckpoints.h"
#include "Model/DocumentRecord.h"
#include "Model/ExtractedDocument.h"
#include "Model/OCRProgress.h"
#include "Support/CancellationToken.h"
#include "Support/DebugLogLevel.h"
#include "Support/SleepFor.h"
#include "Support/TaskHandle.h"
#include "Support/WallClock.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class DebugConsole;
class DuplicateFileIndex;
class SQLiteIndexStore;

// What the deep-OCR queue reads the time from, waits on and launches, besides its store.
// Tests put a clock and a sleep of their own here, so that they see each wake asked for
// and can fire it at once.
struct DeepOCRQueueEnvironment {
    // Waits duration on the monotonic clock that keeps counting in sleep; the token's
    // cancellation ends the wait with CancellationError.
    using Sleep = std::function<QCoro::Task<void>(std::chrono::nanoseconds duration, CancellationToken token)>;

    // Seconds since 1970: the time that retry times in the store are compared with.
    std::function<double()> now = &wallClockSeconds;
    Sleep sleep = &sleepFor;
    QString workerExecutable = ExtractionWorker::executablePath();
    QString checkpointRoot = OCRPageCheckpoints::standardRoot();
};

// Finishes the OCR that indexing leaves for later. Indexing stores a document flagged as
// pending deep OCR when its text is incomplete (scanned pages it did not recognise, images
// whose OCR waits); the queue walks these rows in the background, newest first, one
// document at a time, and recognises each one whole in an extraction worker, committing
// the text only while neither the file nor the row changed meanwhile. Before the OCR of
// a pass the identical-copy verifier gets one batch, so that a file whose identical copy
// already has verified text reuses it instead of being read again.
//
// A pass runs only while the owner has nothing else to do: shouldYield is asked before
// every store read and every document, and true ends the pass early. A pass ends by
// choosing its next wake: 0.1 seconds later while the verifier has more candidates, 5
// seconds after a pass that yielded, otherwise at the earliest stored retry time but no
// sooner than 5 seconds, and no later than 600 seconds after a pass that met a file it
// could not read. Without any of these the queue sleeps until it is started again; no
// timer runs while it is idle.
//
// Main thread only. The queue keeps the handles of its tasks; the tasks hold the queue
// weakly and end quietly once it is gone, so destroying the queue cancels nothing.
class DeepOCRQueue final : public QObject {
    Q_OBJECT

public:
    // Replaces the built-in worker extraction: the file's path in, its deep-read document out.
    using DeepExtraction = std::function<QCoro::Task<ExtractedDocument>(QString path, CancellationToken token)>;
    using OnlineOnlyTest = std::function<bool(const QString &path)>;
    using Environment = DeepOCRQueueEnvironment;
    using Sleep = DeepOCRQueueEnvironment::Sleep;

    static constexpr qint64 fetchBatchSize = 25;

    // wakeDelay is kept for the owner's sake; the wake rules use their own fixed delays.
    // Without deepExtract each document is recognised by the extraction worker.
    DeepOCRQueue(std::shared_ptr<SQLiteIndexStore> store, QPointer<DebugConsole> debugConsole,
                 std::function<bool()> shouldYield,
                 std::function<std::optional<QSet<QString>>()> enabledExtensions,
                 std::optional<DeepExtraction> deepExtract, OnlineOnlyTest isOnlineOnly,
                 std::chrono::nanoseconds wakeDelay, std::unique_ptr<DuplicateFileIndex> duplicateIndex,
                 Environment environment = {});
    ~DeepOCRQueue() override;

    // Starts a pass unless one runs (then exactly one more follows it), and allows wakes.
    void startDrainingIfNeeded();
    // Stops the running pass at its next check, drops the pending wake and allows no
    // further wake until the next start. Does not wait.
    void cancelDrain();
    // The running pass, for the owner to wait on after cancelDrain().
    std::optional<TaskHandle<>> drainTask() const { return m_drainTask; }
    std::chrono::nanoseconds wakeDelay() const { return m_wakeDelay; }

    // Called after every document the pass handled, unless the document had to wait for
    // the system (then the pass stops); the pass waits for it.
    std::function<QCoro::Task<void>()> onDocumentProcessed;
    // A document's stored text changed: its final commit, or pages committed while it is
    // still being recognised.
    std::function<void()> onDocumentUpdated;
    // An identical-copy batch verified documents.
    std::function<void()> onDuplicateGroupsUpdated;
    // Page progress of the document being recognised; none clears it.
    std::function<void(std::optional<OCRProgress>)> onProgress;
    // Called at the end of every pass; the pass waits for it.
    std::function<QCoro::Task<void>()> onDrainFinished;

    // The built-in deep extraction: each call runs the file in a new extraction worker in
    // deep mode, saving pages under checkpointRoot, with the worker's own 600-second limit,
    // giving way (OCRWorkDeferred) to Low Power Mode, heat and the person's activity.
    static DeepExtraction makeDefaultExtractor(ExtractionWorker::ProgressHandler onProgress,
                                               ExtractionWorker::PageHandler onPage, QString executable,
                                               QString checkpointRoot);

private:
    // The verdict on one document, and what the pass makes of it.
    enum class DocumentOutcome {
        updated,        // new text committed
        retryScheduled, // failed, and re-scheduled in the store
        skipped,        // cancelled, or the store refused the commit: not counted
        unavailable,    // missing, online-only, or changed during the work
        interrupted,    // the worker's host went: re-scheduled shortly, no failure
        deferred,       // background work must wait: the pass stops at once
    };

    static QCoro::Task<void> runDrain(CancellationToken token, QPointer<DeepOCRQueue> queue);
    static QCoro::Task<void> runWake(CancellationToken token, QPointer<DeepOCRQueue> queue,
                                     std::chrono::nanoseconds delay, Sleep sleep);

    QCoro::Task<void> drain(CancellationToken token);
    // True when the pass stopped early and should be resumed after a short pause.
    QCoro::Task<bool> drainPendingDocuments(CancellationToken token);
    void scheduleWake(std::chrono::nanoseconds delay);
    // Recognises one pending document whole and commits its text while neither its file
    // nor its row changed meanwhile; every failure becomes the outcome.
    QCoro::Task<DocumentOutcome> process(DocumentRecord document, CancellationToken token);
    static QCoro::Task<void> notifyIncrementalUpdate(QPointer<DeepOCRQueue> queue, QUuid token);
    // Pages of the document now being recognised reached the index.
    void publishIncrementalUpdate(const QUuid &token);
    void clearVerifierProgress();
    void log(const QString &message, DebugLogLevel level) const;

    const std::shared_ptr<SQLiteIndexStore> m_store;
    const QPointer<DebugConsole> m_debugConsole;
    const std::function<bool()> m_shouldYield;
    const std::function<std::optional<QSet<QString>>()> m_enabledExtensions;
    const std::optional<DeepExtraction> m_deepExtract;
    const OnlineOnlyTest m_isOnlineOnly;
    const std::chrono::nanoseconds m_wakeDelay;
    // Shared with the running pass, which may outlive the queue by a few steps.
    const std::shared_ptr<DuplicateFileIndex> m_duplicateIndex;
    const Environment m_environment;

    std::optional<TaskHandle<>> m_drainTask;
    std::optional<TaskHandle<>> m_wakeTask;
    bool m_isDraining = false;
    bool m_restartRequested = false;
    bool m_automaticallyResume = false;
    // The document now being recognised; progress and updates of older work are dropped.
    std::optional<QUuid> m_activeDocumentToken;
    bool m_hasUnavailableFiles = false;
};
