/*
 * Handles one pending document. process first checks that the file exists and is local. It then
 * asks the verifier for the file's verified content, and with it looks up text already read from
 * an identical copy by the same parser. Next it runs runDeepExtraction under a 600-second
 * deadline, either on that reused text or through an extraction worker. With the built-in worker
 * and a stored row, an OCRIncrementalSession commits pages as they arrive and supplies the row the
 * final commit must replace. The text is committed only while the file's revision still matches
 * the one the work saw; sortFailure turns each failure into an outcome, and several failure paths
 * write a deferral.
 */
#include "Indexing/DeepOCRQueue.h"

#include "Extractors/ExtractionInterrupted.h"
#include "Extractors/ImageDocumentExtractor.h"
#include "Extractors/PDFDocumentExtractor.h"
#include "Indexing/DuplicateFileIndex.h"
#include "Indexing/OCRIncrementalSession.h"
#include "Model/DocumentPageMap.h"
#include "Model/DuplicateGroupKey.h"
#include "Model/ExtractionError.h"
#include "Model/IndexedPageText.h"
#include "Model/MaroviError.h"
#include "Model/OCRFileRevision.h"
#include "Model/ReusableOCRText.h"
#include "Model/VerifiedFileContent.h"
#include "Store/SQLiteIndexStore.h"
#include "Support/BackgroundWorkPolicy.h"
#include "Support/CancellationError.h"
#include "Support/FileFingerprint.h"
#include "Support/LocalFileAvailability.h"
#include "Support/OCRWorkDeferred.h"
#include "Support/WithBackgroundWork.h"
#include "Support/WithDeadline.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>

#include <exception>

#include <sys/stat.h>

namespace {

using namespace std::chrono_literals;

// One document gets this long, the reading of its file and the worker's run together. The
// worker saves finished pages, so a document that needs longer goes on from there next time.
constexpr auto deepOCRDeadline = 600s;
// After a commit that still leaves pages to read, and after the file changed under the work.
constexpr double partialCommitDelay = 5;
// This 60-second delay, not partialCommitDelay, is what process passes when the file's revision
// differs at commit time.
constexpr double changedFileDelay = 60;
// After the worker's host went twice: nothing is known against the file, so it comes back
// with the pass a minute later rather than after a failure's hour; a host lost every time
// still costs no more than two worker starts a minute.
constexpr double interruptedDelay = 60;

// Uses stat on the encoded path, so any stat failure, including a permission error on a folder
// above the file, counts as missing.
bool fileExists(const QString &path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0;
}

// The parser version the text of this document will carry, for finding reusable text
// read by the same parser.
QString expectedParserVersion(const DocumentRecord &document, bool replacedExtractor)
{
    // A replacement extractor brings no tag of its own, so the row's stored version is used.
    // Otherwise the lower-cased suffix decides: "scan.PNG" gives "png" and takes the image tag if
    // that extension is listed, and anything else takes the PDF tag.
    if (replacedExtractor)
        return document.parserVersion;
    if (ImageDocumentExtractor::extensions().contains(QFileInfo(document.path).suffix().toLower()))
        return QString::fromLatin1(ImageDocumentExtractor::parserVersionTag);
    return QString::fromLatin1(PDFDocumentExtractor::parserVersionTag);
}

// What the work needs besides the token; all values, owned by the work, which may run on
// after a time-out has given up on it.
struct DeepExtractionInput {
    QString path;
    std::optional<DeepOCRQueue::DeepExtraction> extract;
    std::optional<VerifiedFileContent> verified;
    std::optional<ReusableOCRText> reusable;
    QString checkpointRoot;
};

struct DeepExtractionResult {
    ExtractedDocument extracted;
    // Read at the start of the work.
    OCRFileRevision revision;
    QString fingerprint;
    std::optional<VerifiedFileContent> verified;
};

// The file as the work starts: downloaded, still the verified revision, fingerprinted.
struct StartOfWork {
    OCRFileRevision revision;
    VerifiedFileContent::Revision before;
    QString fingerprint;
};

// Runs off the main thread. The file is made local before anything is read, and the verified
// revision is compared before fingerprinting, so a changed copy fails before the costlier step.
StartOfWork readStartOfWork(const QString &path, const std::optional<VerifiedFileContent> &verified)
{
    LocalFileAvailability::requireDownloaded(path);
    StartOfWork start {OCRFileRevision::read(path), VerifiedFileContent::Revision::read(path), {}};
    if (verified && !(verified->revision == start.before))
        throw ExtractionError(QStringLiteral("Source changed after duplicate verification"));
    start.fingerprint = FileFingerprint::fingerprint(path);
    return start;
}

// Both the opening and the closing revision reads run in the background. With reusable text the
// extractor is not called; the text is combined with checkpoints made for the path.
QCoro::Task<DeepExtractionResult> runDeepExtraction(DeepExtractionInput input, CancellationToken token)
{
    auto starting = withBackgroundWork(
        [path = input.path, verified = input.verified] { return readStartOfWork(path, verified); }, token);
    const StartOfWork start = co_await starting;

    ExtractedDocument extracted;
    if (input.reusable) {
        auto checkpointing = withBackgroundWork(
            [path = input.path, root = input.checkpointRoot] { return OCRPageCheckpoints::make(path, root, true); },
            token);
        extracted = reusedOCRDocument(std::move(*input.reusable), co_await checkpointing);
    } else {
        // input.extract is always set by process before this runs, either to the replacement or to
        // the built-in worker.
        auto extraction = (*input.extract)(input.path, token);
        extracted = co_await extraction;
    }
    // A cancellation that the extractor did not act on is still honoured before the file is read
    // again.
    token.throwIfCancelled();

    auto ending = withBackgroundWork([path = input.path] { return VerifiedFileContent::Revision::read(path); }, token);
    // Only the verified-content revision is compared here. The OCRFileRevision from the start is
    // returned so that process can compare it once more, just before the commit.
    if (!((co_await ending) == start.before))
        throw ExtractionError(QStringLiteral("Source changed during OCR; retaining the previous indexed text"));
    co_return DeepExtractionResult {std::move(extracted), start.revision, start.fingerprint,
                                    std::move(input.verified)};
}

// The row that replaces the input row: the input with the revision, fingerprint and
// outcome of the work; the last-seen time and the rest stay.
DocumentRecord committedRecord(DocumentRecord document, const DeepExtractionResult &result, double now)
{
    document.size = result.revision.size;
    // 12 seconds and 250,000,000 nanoseconds give a modifiedAt of 12.25.
    document.modifiedAt = static_cast<double>(result.revision.modifiedSeconds)
        + static_cast<double>(result.revision.modifiedNanoseconds) / 1'000'000'000.0;
    document.fingerprint = result.fingerprint;
    document.parserVersion = result.extracted.parserVersion;
    document.lastIndexedAt = now;
    document.extractionStatus = result.extracted.status();
    // The diagnostics are joined with ", "; with none, errorMessage is cleared rather than kept
    // from an earlier run.
    document.errorMessage = result.extracted.diagnostics.isEmpty()
        ? std::nullopt
        : std::optional<QString>(result.extracted.diagnostics.join(QStringLiteral(", ")));
    return document;
}

// A deferral is the queue's memory of the failure: it is written even when the pass is
// being cancelled, and a failure to write it leaves the row due again, which is harmless.
QCoro::Task<void> deferQuietly(std::shared_ptr<SQLiteIndexStore> store, DocumentRecord document, double now,
                               std::optional<double> delay)
{
    try {
        auto deferring = withBackgroundWork(
            [store, document, now, delay] { store->deferDeepOCR(document, now, delay); }, CancellationToken());
        co_await deferring;
    } catch (const std::exception &) {
    }
}

QCoro::Task<void> flushQuietly(std::shared_ptr<OCRIncrementalSession> session, CancellationToken token)
{
    if (!session)
        co_return;
    try {
        auto flushing = session->flush(std::move(token));
        co_await flushing;
    } catch (const std::exception &) {
        // The pages stay in the worker's checkpoints for the next attempt.
    }
}

// The document's stored text and page map, which the session starts from. A text that
// cannot be read counts as none, a map as absent; only cancellation stops.
struct StoredPages {
    QString text;
    std::optional<DocumentPageMap> map;
};

// Each read is guarded on its own, so an unreadable text does not also cost the page map.
StoredPages readStoredPages(const SQLiteIndexStore &store, qint64 documentID)
{
    StoredPages stored;
    try {
        stored.text = store.content(documentID).value_or(QString());
    } catch (const CancellationError &) {
        throw;
    } catch (const std::exception &) {
    }
    try {
        stored.map = store.pageMap(documentID);
    } catch (const CancellationError &) {
        throw;
    } catch (const std::exception &) {
    }
    return stored;
}

// How the work on a document failed, sorted the way the outcome depends on it.
struct Failure {
    enum class Kind { deferred, cancelled, onlineOnly, interrupted, other };
    Kind kind = Kind::other;
    QString description;
};

// The specific types are tried first; any other std::exception becomes other, with its description
// kept for the log.
Failure sortFailure(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const OCRWorkDeferred &) {
        return {Failure::Kind::deferred, {}};
    } catch (const CancellationError &) {
        return {Failure::Kind::cancelled, {}};
    } catch (const LocalFileAvailability::OnlineOnlyFileError &) {
        return {Failure::Kind::onlineOnly, {}};
    } catch (const ExtractionInterrupted &) {
        return {Failure::Kind::interrupted, {}};
    } catch (const std::exception &caught) {
        return {Failure::Kind::other, errorDescription(caught)};
    }
}

} // namespace

DeepOCRQueue::DeepExtraction DeepOCRQueue::makeDefaultExtractor(ExtractionWorker::ProgressHandler onProgress,
                                                                ExtractionWorker::PageHandler onPage,
                                                                QString executable, QString checkpointRoot)
{
    ExtractionWorker::LaunchOptions options;
    options.deep = true;
    options.checkpointRoot = std::move(checkpointRoot);
    options.executable = std::move(executable);
    // The worker asks this policy whether to give way, which surfaces here as OCRWorkDeferred.
    options.shouldDefer = &BackgroundWorkPolicy::shouldDeferBackgroundWork;
    options.onProgress = std::move(onProgress);
    options.onPage = std::move(onPage);
    // The options are captured by value, so every call passes the same handlers and paths to
    // ExtractionWorker::extract.
    return [options](QString path, CancellationToken token) {
        return ExtractionWorker::extract(std::move(path), options, std::move(token));
    };
}

QCoro::Task<DeepOCRQueue::DocumentOutcome> DeepOCRQueue::process(DocumentRecord document, CancellationToken token)
{
    const QString path = document.path;
    // Checked before the document token is set, so a missing or online-only file returns without
    // touching progress.
    if (!fileExists(path) || (m_isOnlineOnly && m_isOnlineOnly(path)))
        co_return DocumentOutcome::unavailable;

    const QPointer<DeepOCRQueue> self(this);
    const std::shared_ptr<SQLiteIndexStore> store = m_store;
    const std::shared_ptr<DuplicateFileIndex> verifier = m_duplicateIndex;
    // A new id for each document lets late progress and page updates from an earlier document be
    // told apart and dropped.
    const QUuid documentToken = QUuid::createUuid();
    m_activeDocumentToken = documentToken;
    // Clears the active token and the shown progress. Returns made after the queue vanished skip
    // it, because this is then gone.
    const auto finish = [this](DocumentOutcome outcome) {
        m_activeDocumentToken.reset();
        if (onProgress)
            onProgress(std::nullopt);
        return outcome;
    };
    const auto cannotVerify = [this, &document] {
        log(QStringLiteral("Could not verify duplicates for ") + document.fileName
                + QStringLiteral("; using normal extraction"),
            DebugLogLevel::info);
    };

    std::optional<VerifiedFileContent> verified;
    std::optional<ReusableOCRText> reusable;
    if (verifier) {
        std::exception_ptr failure;
        try {
            auto verifying = verifier->verify(document, token);
            verified = co_await verifying;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return DocumentOutcome::skipped;
        if (failure) {
            const Failure sorted = sortFailure(failure);
            // Cancellation and deferral end the document. Any other verifier failure is logged and
            // falls back to extraction without reuse.
            if (sorted.kind == Failure::Kind::cancelled)
                co_return finish(DocumentOutcome::skipped);
            if (sorted.kind == Failure::Kind::deferred)
                co_return finish(DocumentOutcome::deferred);
            cannotVerify();
        }
    }
    if (verified) {
        // Copies are grouped by content digest and lower-cased file type, so "PDF" and "pdf" fall
        // into one group.
        const DuplicateGroupKey key {verified->digest, document.fileType.toLower()};
        const QString parserVersion = expectedParserVersion(document, m_deepExtract.has_value());
        std::exception_ptr failure;
        try {
            auto looking = withBackgroundWork(
                [store, key, parserVersion, id = document.id.value_or(-1)] {
                    return store->reusableOCRText(key, parserVersion, id);
                },
                token);
            reusable = co_await looking;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return DocumentOutcome::skipped;
        if (failure) {
            const Failure sorted = sortFailure(failure);
            if (sorted.kind == Failure::Kind::cancelled)
                co_return finish(DocumentOutcome::skipped);
            if (sorted.kind == Failure::Kind::deferred)
                co_return finish(DocumentOutcome::deferred);
            // After a failed lookup, verified is still set, so the work still checks the file
            // against the verified revision.
            cannotVerify();
        }
    }

    // Pages recognised by the worker become searchable while the rest is still being read.
    std::shared_ptr<OCRIncrementalSession> session;
    std::optional<OCRFileRevision> revision;
    // The session is used only when the built-in worker reads the file itself and the row has an
    // id. A revision that cannot be read just means no session.
    if (!m_deepExtract && !reusable && document.id) {
        try {
            revision = OCRFileRevision::read(path);
        } catch (const std::exception &) {
        }
    }
    if (revision) {
        std::optional<StoredPages> stored;
        try {
            auto reading = withBackgroundWork([store, id = *document.id] { return readStoredPages(*store, id); },
                                              token);
            stored = co_await reading;
        } catch (const std::exception &) {
        }
        if (!self)
            co_return DocumentOutcome::skipped;
        // Any failed or cancelled read skips the document without a deferral, so the row stays
        // due.
        if (!stored)
            co_return finish(DocumentOutcome::skipped);
        // The session starts from the stored text, page map and the revision read above. Its
        // callback reaches the queue only through a QPointer and this document's token.
        session = std::make_shared<OCRIncrementalSession>(
            store, document, stored->text, std::move(stored->map), *revision,
            [queue = QPointer<DeepOCRQueue>(this), documentToken] {
                return notifyIncrementalUpdate(queue, documentToken);
            });
    }

    DeepExtractionInput input {path, m_deepExtract, verified, reusable, m_environment.checkpointRoot};
    if (!input.extract) {
        ExtractionWorker::PageHandler onPage;
        if (session) {
            // A page the session refuses stops the worker with that error.
            onPage = [session, token](IndexedPageText page) { return session->accept(std::move(page), token); };
        }
        const QPointer<DeepOCRQueue> queue(this);
        input.extract = makeDefaultExtractor(
            [queue, documentToken](const OCRProgress &progress) {
                // Progress may arrive after its document has finished; it then reaches nobody.
                if (!queue)
                    return;
                // Progress is queued to the queue's own thread. The token check there drops
                // progress that belongs to a document that has already finished.
                QMetaObject::invokeMethod(
                    queue.data(),
                    [queue, documentToken, progress] {
                        if (queue && queue->m_activeDocumentToken == documentToken && queue->onProgress)
                            queue->onProgress(progress);
                    },
                    Qt::QueuedConnection);
            },
            std::move(onPage), m_environment.workerExecutable, m_environment.checkpointRoot);
    }

    std::optional<DeepExtractionResult> result;
    std::exception_ptr failure;
    try {
        // A time-out throws the ExtractionError given here, which sortFailure treats as other, so
        // a timed-out document is deferred like any failed one.
        auto work = withDeadline(
            deepOCRDeadline, ExtractionError(QStringLiteral("Extraction timed out; it will be retried later")),
            [input](CancellationToken workToken) { return runDeepExtraction(input, std::move(workToken)); }, token);
        result = co_await work;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return DocumentOutcome::skipped;

    if (failure) {
        const Failure sorted = sortFailure(failure);
        switch (sorted.kind) {
        // A deferral flushes the accepted pages but writes nothing to the row, which stays due,
        // and the pass then stops.
        case Failure::Kind::deferred:
            co_await flushQuietly(session, token);
            if (!self)
                co_return DocumentOutcome::skipped;
            co_return finish(DocumentOutcome::deferred);
        case Failure::Kind::cancelled:
            co_return finish(DocumentOutcome::skipped);
        case Failure::Kind::onlineOnly:
            // No deferral is written; the unavailable outcome caps the pass's wake at 600 seconds
            // instead.
            co_return finish(DocumentOutcome::unavailable);
        case Failure::Kind::interrupted:
            log(QStringLiteral("OCR interrupted for ") + document.fileName
                    + QStringLiteral("; preserving text and trying again on the next pass"),
                DebugLogLevel::warning);
            co_await flushQuietly(session, token);
            if (!self)
                co_return DocumentOutcome::skipped;
            // The flush comes first because it updates session->expected(), so the deferral
            // replaces the row as the flush left it. Without a session, the fetched row is used.
            co_await deferQuietly(store, session ? session->expected() : document, m_environment.now(),
                                  interruptedDelay);
            if (!self)
                co_return DocumentOutcome::skipped;
            co_return finish(DocumentOutcome::interrupted);
        case Failure::Kind::other:
            break;
        }
        log(QStringLiteral("OCR failed for ") + document.fileName + QStringLiteral(": ") + sorted.description
                + QStringLiteral("; preserving text and retrying later"),
            DebugLogLevel::warning);
        co_await flushQuietly(session, token);
        if (!self)
            co_return DocumentOutcome::skipped;
        // No delay is given here, so the retry time of a plain failure is left to deferDeepOCR.
        co_await deferQuietly(store, session ? session->expected() : document, m_environment.now(), std::nullopt);
        if (!self)
            co_return DocumentOutcome::skipped;
        co_return finish(DocumentOutcome::retryScheduled);
    }

    // The row as the session last wrote it, which the final commit replaces.
    const DocumentRecord expected = session ? session->expected() : document;
    // A cancellation that arrived during the work discards the result, and nothing is written.
    if (token.isCancelled())
        co_return finish(DocumentOutcome::skipped);

    // The work compared the file before and after it; this compares again now, on the
    // commit's side of every wait, field by field.
    bool sameRevision = false;
    // A revision that cannot be read counts as changed.
    try {
        sameRevision = OCRFileRevision::read(path) == result->revision;
    } catch (const std::exception &) {
    }
    if (!sameRevision) {
        // The file changed after the work's own check, so the text is dropped, the row is deferred
        // 60 seconds and the document counts as unavailable.
        co_await deferQuietly(store, expected, m_environment.now(), changedFileDelay);
        if (!self)
            co_return DocumentOutcome::skipped;
        co_return finish(DocumentOutcome::unavailable);
    }
    if (result->verified) {
        bool stillVerified = false;
        try {
            stillVerified = VerifiedFileContent::Revision::read(path) == result->verified->revision;
        } catch (const std::exception &) {
        }
        // A verified copy that has changed is dropped without a deferral, so the row stays as it
        // was.
        if (!stillVerified)
            co_return finish(DocumentOutcome::unavailable);
    }

    const double now = m_environment.now();
    // The new row is built from the fetched row, while expected is what the store must still find.
    // A false return, meaning the store refused the commit, becomes skipped.
    const DocumentRecord record = committedRecord(document, *result, now);
    const ExtractedDocument &extracted = result->extracted;
    bool committed = false;
    try {
        auto committing = withBackgroundWork(
            [store, record, text = extracted.text, pending = extracted.needsDeepOCR, expected,
             verifiedContent = result->verified, pageMap = extracted.pageMap] {
                return store->commitDeepOCR(record, text, pending, expected, verifiedContent, pageMap);
            },
            token);
        committed = co_await committing;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return DocumentOutcome::skipped;
    const auto couldNotSave = [&](const QString &description) {
        log(QStringLiteral("OCR: could not save ") + document.fileName + QStringLiteral(": ") + description,
            DebugLogLevel::warning);
    };
    if (failure) {
        const Failure sorted = sortFailure(failure);
        if (sorted.kind == Failure::Kind::cancelled)
            co_return finish(DocumentOutcome::skipped);
        couldNotSave(sorted.description);
        // Deferred from expected, because the failed commit left that row in place.
        co_await deferQuietly(store, expected, now, std::nullopt);
        if (!self)
            co_return DocumentOutcome::skipped;
        co_return finish(DocumentOutcome::retryScheduled);
    }
    if (!committed)
        co_return finish(DocumentOutcome::skipped);

    if (reusable)
        log(QStringLiteral("Reused verified OCR for ") + document.fileName, DebugLogLevel::success);
    if (onDocumentUpdated)
        onDocumentUpdated();

    // The text is still incomplete: it is committed, then deferred 5 seconds so that the next
    // attempt goes on from the worker's saved pages. The checkpoint is kept for that attempt.
    if (extracted.needsDeepOCR) {
        try {
            auto deferring = withBackgroundWork(
                [store, record, now] { store->deferDeepOCR(record, now, partialCommitDelay); }, token);
            co_await deferring;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return DocumentOutcome::skipped;
        if (failure) {
            const Failure sorted = sortFailure(failure);
            if (sorted.kind == Failure::Kind::cancelled)
                co_return finish(DocumentOutcome::skipped);
            couldNotSave(sorted.description);
            // Handled like a failed commit: logged, deferred with no delay and counted as awaiting
            // retry.
            co_await deferQuietly(store, expected, now, std::nullopt);
            if (!self)
                co_return DocumentOutcome::skipped;
            co_return finish(DocumentOutcome::retryScheduled);
        }
        co_return finish(DocumentOutcome::updated);
    }

    // Saved pages are removed only once a complete text is stored.
    if (extracted.ocrCheckpoint) {
        try {
            auto removing = withBackgroundWork(
                [checkpoint = *extracted.ocrCheckpoint] { OCRPageCheckpoints::remove(checkpoint); }, token);
            co_await removing;
        } catch (const std::exception &) {
            // The text is stored; pages left on disk cost only their space.
        }
        if (!self)
            co_return DocumentOutcome::skipped;
    }
    co_return finish(DocumentOutcome::updated);
}

// The session's callback must return a task, so this wrapper publishes the update and finishes at
// once.
QCoro::Task<void> DeepOCRQueue::notifyIncrementalUpdate(QPointer<DeepOCRQueue> queue, QUuid token)
{
    if (queue)
        queue->publishIncrementalUpdate(token);
    co_return;
}

void DeepOCRQueue::publishIncrementalUpdate(const QUuid &token)
{
    // Updates from a document that is no longer the active one are dropped.
    if (m_activeDocumentToken == token && onDocumentUpdated)
        onDocumentUpdated();
}
