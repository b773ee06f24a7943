/*
 * Runs the queue's passes as cancellable coroutines launched through task handles.
 * startDrainingIfNeeded starts runDrain, which calls drain. drain gives the duplicate verifier one
 * batch, walks the pending rows through drainPendingDocuments and process, and ends by choosing
 * the next wake. scheduleWake launches that wake as runWake, which calls startDrainingIfNeeded
 * again. m_isDraining, m_drainTask and m_restartRequested together keep a second pass from
 * starting while one runs, and turn start requests made during a pass into one follow-up pass.
 * Every resume point rechecks a QPointer to the queue, which may be destroyed while a store read
 * or a callback is awaited.
 */
#include "Indexing/DeepOCRQueue.h"

#include "Indexing/DuplicateFileIndex.h"
#include "Model/MaroviError.h"
#include "Store/SQLiteIndexStore.h"
#include "Support/CancellationError.h"
#include "Support/DebugConsole.h"
#include "Support/WithBackgroundWork.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

namespace {

// After a pass that gave way, or whose store read failed.
constexpr double yieldedWake = 5;
// While the verifier still has candidates, its next batch follows almost at once.
constexpr double moreDuplicatesWake = 0.1;
// A retry time that is due, or nearly, still waits this long, so a row whose deferral
// keeps failing cannot spin the queue.
constexpr double minimumRetryWake = 5;
// A file that could not be read may come back without any event that says so.
constexpr double unavailableWake = 600;

// 0.1 seconds becomes 100,000,000 nanoseconds; duration_cast truncates any fraction of a
// nanosecond. Callers pass only finite values, since infinity is filtered out before the wake is
// scheduled.
std::chrono::nanoseconds afterSeconds(double seconds)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
}

} // namespace

// Only stores its arguments; nothing runs until startDrainingIfNeeded is called.
DeepOCRQueue::DeepOCRQueue(std::shared_ptr<SQLiteIndexStore> store, QPointer<DebugConsole> debugConsole,
                           std::function<bool()> shouldYield,
                           std::function<std::optional<QSet<QString>>()> enabledExtensions,
                           std::optional<DeepExtraction> deepExtract, OnlineOnlyTest isOnlineOnly,
                           std::chrono::nanoseconds wakeDelay, std::unique_ptr<DuplicateFileIndex> duplicateIndex,
                           Environment environment)
    : m_store(std::move(store))
    , m_debugConsole(std::move(debugConsole))
    , m_shouldYield(std::move(shouldYield))
    , m_enabledExtensions(std::move(enabledExtensions))
    , m_deepExtract(std::move(deepExtract))
    , m_isOnlineOnly(std::move(isOnlineOnly))
    , m_wakeDelay(wakeDelay)
    , m_duplicateIndex(std::move(duplicateIndex))
    , m_environment(std::move(environment))
{
}

DeepOCRQueue::~DeepOCRQueue() = default;

void DeepOCRQueue::startDrainingIfNeeded()
{
    // Set before the early return, so a start made during a pass still re-enables wakes that an
    // earlier cancelDrain had turned off.
    m_automaticallyResume = true;
    // A start supersedes any pending wake, because the pass it leads to chooses a new one when it
    // ends.
    if (m_wakeTask) {
        m_wakeTask->cancel();
        m_wakeTask.reset();
    }
    // Either flag means a pass is under way, so the request is only remembered. That pass checks
    // m_restartRequested after onDrainFinished and starts exactly one more.
    if (m_drainTask || m_isDraining) {
        m_restartRequested = true;
        return;
    }
    // A stale request from an earlier pass must not cause a second pass after this new one.
    m_restartRequested = false;
    m_drainTask = TaskHandle<>::start(&DeepOCRQueue::runDrain, QPointer<DeepOCRQueue>(this));
}

void DeepOCRQueue::cancelDrain()
{
    // With both flags cleared, the running pass neither restarts itself nor schedules a wake when
    // it ends.
    m_restartRequested = false;
    m_automaticallyResume = false;
    if (m_wakeTask) {
        m_wakeTask->cancel();
        m_wakeTask.reset();
    }
    // Cancellation is only requested; the handle stays, so the owner can still await it through
    // drainTask().
    if (m_drainTask)
        m_drainTask->cancel();
    clearVerifierProgress();
}

QCoro::Task<void> DeepOCRQueue::runDrain(CancellationToken token, QPointer<DeepOCRQueue> queue)
{
    // The queue may already be gone when the task first runs.
    if (!queue)
        co_return;
    co_await queue->drain(std::move(token));
}

QCoro::Task<void> DeepOCRQueue::runWake(CancellationToken token, QPointer<DeepOCRQueue> queue,
                                        std::chrono::nanoseconds delay, Sleep sleep)
{
    try {
        co_await sleep(delay, token);
    } catch (const CancellationError &) {
        co_return;
    }
    // A sleep that completed is checked again, because the queue may have been destroyed, or the
    // wake cancelled, while it waited.
    if (!queue || token.isCancelled())
        co_return;
    // Reset before starting, so that startDrainingIfNeeded does not cancel the very task that is
    // calling it.
    queue->m_wakeTask.reset();
    queue->startDrainingIfNeeded();
}

QCoro::Task<void> DeepOCRQueue::drain(CancellationToken token)
{
    // A second drain while one runs returns at once, rather than walking the same rows twice.
    if (m_isDraining)
        co_return;
    const QPointer<DeepOCRQueue> self(this);
    // The pass may outlive the queue by one step; the verifier it is inside must not.
    const std::shared_ptr<DuplicateFileIndex> verifier = m_duplicateIndex;
    m_isDraining = true;
    // Reset for each pass. drainPendingDocuments sets it when a file cannot be read, and it then
    // caps the final wake.
    m_hasUnavailableFiles = false;
    bool yielded = false;
    bool moreDuplicates = false;

    if (verifier) {
        // The batch starts only while the owner is idle and the pass is not cancelled; otherwise
        // the verifier's progress is cleared.
        if (!m_shouldYield() && !token.isCancelled()) {
            qint64 verified = 0;
            // The error is kept aside so that the queue's survival is checked before anything is
            // logged. A cancelled batch simply counts as zero verified.
            std::exception_ptr failure;
            try {
                auto batch = verifier->verifyBatch(m_enabledExtensions(), m_shouldYield, token);
                verified = co_await batch;
            } catch (const CancellationError &) {
            } catch (const std::exception &) {
                failure = std::current_exception();
            }
            if (!self)
                co_return;
            if (failure) {
                try {
                    std::rethrow_exception(failure);
                } catch (const std::exception &error) {
                    log(QStringLiteral("Duplicate verification: ") + errorDescription(error), DebugLogLevel::warning);
                }
            }
            if (verified > 0 && onDuplicateGroupsUpdated)
                onDuplicateGroupsUpdated();
        } else {
            verifier->clearProgress();
        }
        // Remaining candidates push OCR back to a later pass. Progress is kept only when the next
        // batch can follow without a yield or a cancellation.
        if (verifier->hasMore()) {
            const bool yield = m_shouldYield();
            if (yield || token.isCancelled())
                verifier->clearProgress();
            moreDuplicates = true;
            // A yield gets the 5-second wake; otherwise the 0.1-second wake brings the next batch
            // almost at once.
            yielded = yield;
        }
    }

    // While identical copies are still being proved, OCR waits: the next pass may reuse
    // their text instead.
    if (!moreDuplicates) {
        // True means the pass stopped early: the owner wanted to yield, a store read failed, or a
        // document had to defer.
        yielded = co_await drainPendingDocuments(token);
        if (!self)
            co_return;
        if (yielded || token.isCancelled())
            clearVerifierProgress();
    }

    // Dropping the token makes late progress from this pass's worker reach nobody, and the
    // progress shown is cleared.
    m_activeDocumentToken.reset();
    if (onProgress)
        onProgress(std::nullopt);
    m_isDraining = false;
    // Cleared before the callback, so that a start request made while it runs begins a
    // new pass at once.
    m_drainTask.reset();
    if (onDrainFinished) {
        // The callback is copied, so that replacing onDrainFinished while it runs cannot destroy
        // the function being awaited.
        const auto finished = onDrainFinished;
        co_await finished();
        if (!self)
            co_return;
    }

    // A start requested during the pass takes priority over every wake rule.
    if (m_restartRequested) {
        m_restartRequested = false;
        startDrainingIfNeeded();
        co_return;
    }
    // A cancelled pass, or one that ran after cancelDrain, schedules nothing.
    if (!m_automaticallyResume || token.isCancelled())
        co_return;
    if (yielded) {
        scheduleWake(afterSeconds(yieldedWake));
        co_return;
    }
    if (moreDuplicates) {
        scheduleWake(afterSeconds(moreDuplicatesWake));
        co_return;
    }

    std::optional<double> nextRetry;
    try {
        // The earliest stored retry time is read in the background, only for the extensions
        // enabled now.
        auto reading = withBackgroundWork(
            [store = m_store, extensions = m_enabledExtensions()] { return store->nextDeepOCRRetry(extensions); },
            token);
        nextRetry = co_await reading;
    } catch (const std::exception &) {
        // Without a retry time the wake rests on the other rules alone.
    }
    // A pass started or a cancellation arrived meanwhile: that decides what comes next.
    if (!self || m_drainTask || !m_automaticallyResume)
        co_return;
    const double now = m_environment.now();
    // A retry stored 30 seconds ahead gives a 30-second delay. One that is 2 seconds overdue gives
    // -2, which max later raises to 5. With no retry time, delay is infinity.
    double delay = nextRetry ? *nextRetry - now : std::numeric_limits<double>::infinity();
    // Files that could not be read cap the wait, so a retry 3600 seconds away becomes 600.
    if (m_hasUnavailableFiles)
        delay = std::min(delay, unavailableWake);
    if (verifier) {
        // The verifier's own earliest retry competes in the same way.
        if (const std::optional<double> retry = verifier->earliestRetryDate())
            delay = std::min(delay, *retry - now);
    }
    // Infinity means nothing is waiting: no wake is scheduled, and only a new start resumes the
    // queue.
    if (std::isfinite(delay))
        scheduleWake(afterSeconds(std::max(delay, minimumRetryWake)));
}

QCoro::Task<bool> DeepOCRQueue::drainPendingDocuments(CancellationToken token)
{
    // A yield before anything is read counts as stopping early, so drain schedules the 5-second
    // wake.
    if (m_shouldYield())
        co_return true;
    const QPointer<DeepOCRQueue> self(this);
    // The last row handled in this pass is handed to each fetch of up to fetchBatchSize (25) rows.
    std::optional<DocumentRecord> cursor;
    QSet<qint64> seen;
    qint64 updated = 0;
    qint64 retry = 0;
    qint64 unavailable = 0;
    qint64 interrupted = 0;

    while (!token.isCancelled()) {
        if (m_shouldYield())
            co_return true;
        QList<DocumentRecord> batch;
        std::exception_ptr failure;
        try {
            auto fetching = withBackgroundWork(
                [store = m_store, cursor, extensions = m_enabledExtensions(), now = m_environment.now()] {
                    return store->fetchPendingDeepOCRDocuments(fetchBatchSize, cursor, extensions, now);
                },
                token);
            batch = co_await fetching;
        } catch (const CancellationError &) {
            // A cancelled read returns false, and drain then sees the cancelled token itself and
            // schedules no wake.
            co_return false;
        } catch (const std::exception &) {
            failure = std::current_exception();
        }
        if (!self)
            co_return false;
        if (failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception &error) {
                log(QStringLiteral("OCR: could not read pending files: ") + errorDescription(error), DebugLogLevel::error);
            }
            // A failed read ends the pass as if it had yielded, so it is tried again after 5
            // seconds rather than at a stored retry time.
            co_return true;
        }
        // An empty batch means every pending row has been visited; the loop ends and the totals
        // are logged.
        if (batch.isEmpty())
            break;

        for (const DocumentRecord &document : batch) {
            if (token.isCancelled())
                co_return false;
            if (m_shouldYield())
                co_return true;
            // The cursor walks the rows once per pass, so a row re-scheduled during the
            // pass is not met again; the set guards against a row listed twice.
            cursor = document;
            // Rows without an id, and ids already met in this pass, are passed over.
            if (!document.id || seen.contains(*document.id))
                continue;
            seen.insert(*document.id);
            const DocumentOutcome outcome = co_await process(document, token);
            if (!self)
                co_return false;
            switch (outcome) {
            case DocumentOutcome::updated:
                ++updated;
                break;
            case DocumentOutcome::retryScheduled:
                ++retry;
                break;
            case DocumentOutcome::skipped:
                break;
            case DocumentOutcome::unavailable:
                ++unavailable;
                // This flag later caps the pass's wake at 600 seconds.
                m_hasUnavailableFiles = true;
                break;
            case DocumentOutcome::interrupted:
                ++interrupted;
                break;
            case DocumentOutcome::deferred:
                // A deferred document ends the pass at once. It is not counted and
                // onDocumentProcessed is not called; drain then waits 5 seconds.
                co_return true;
            }
            if (onDocumentProcessed) {
                // The callback is copied for the same reason as onDrainFinished: a replacement
                // while awaited cannot destroy it.
                const auto processed = onDocumentProcessed;
                co_await processed();
                if (!self)
                    co_return false;
            }
        }
    }

    // Only a pass that reached the end of the rows logs here; early returns skip the log. For
    // example, 3 updated and 1 retry logs "OCR: 3 updated, 1 awaiting retry, 0 unavailable" at
    // warning level. Skipped documents on their own log nothing.
    if (updated + retry + unavailable + interrupted > 0)
        log(QStringLiteral("OCR: %1 updated, %2 awaiting retry, %3 unavailable")
                    .arg(updated)
                    .arg(retry)
                    .arg(unavailable)
                + (interrupted > 0 ? QStringLiteral(", %1 interrupted").arg(interrupted) : QString()),
            retry > 0 ? DebugLogLevel::warning : DebugLogLevel::info);
    co_return false;
}

void DeepOCRQueue::scheduleWake(std::chrono::nanoseconds delay)
{
    // At most one wake is pending, because a newer wake cancels the older one.
    if (m_wakeTask)
        m_wakeTask->cancel();
    m_wakeTask = TaskHandle<>::start(&DeepOCRQueue::runWake, QPointer<DeepOCRQueue>(this), delay,
                                     m_environment.sleep);
}

void DeepOCRQueue::clearVerifierProgress()
{
    if (m_duplicateIndex)
        m_duplicateIndex->clearProgress();
}

// Messages are dropped once the console is gone.
void DeepOCRQueue::log(const QString &message, DebugLogLevel level) const
{
    if (m_debugConsole)
        m_debugConsole->log(message, level);
}
