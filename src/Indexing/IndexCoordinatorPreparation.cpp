#include "Indexing/IndexCoordinator.h"

#include "Extractors/ExtractionInterrupted.h"
#include "Extractors/ExtractionRegistry.h"
#include "Extractors/ImageDocumentExtractor.h"
#include "Extractors/OCRPageCheckpoints.h"
#include "Indexing/ExtractionAttemptJournal.h"
#include "Model/DuplicateGroupKey.h"
#include "Model/ExtractedDocument.h"
#include "Model/ExtractionError.h"
#include "Model/MaroviError.h"
#include "Model/ReusableOCRText.h"
#include "Model/SQLiteError.h"
#include "Model/VerifiedFileContent.h"
#include "Store/SQLiteIndexStore.h"
#include "Support/CancellationError.h"
#include "Support/FileFingerprint.h"
#include "Support/LocalFileAvailability.h"
#include "Support/VerifiedFileContentReader.h"
#include "Support/WallClock.h"
#include "Support/WithBackgroundWork.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <variant>

#include <sys/stat.h>

namespace {

// A failed file is extracted again no sooner than this after its last attempt, unless it
// or its parser changes first.
constexpr double failedRetryInterval = 21600;
// Modification dates closer than this are the same date: stored dates went through a
// REAL column and a JSON number, and may have lost the last nanoseconds.
constexpr double sameDateTolerance = 0.001;

bool fileExists(const QString &path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0;
}

bool sameDate(double a, double b)
{
    return std::fabs(a - b) < sameDateTolerance;
}

// PDFs and images: the files whose text may come from OCR, so only they take part in OCR
// reuse, carry a verified digest and are checked for changes made during extraction.
bool isContentTracked(const DiscoveredFile &file)
{
    const QString type = file.fileType.toLower();
    return type == u"pdf" || ImageDocumentExtractor::extensions().contains(type);
}

PreparedIndexingResult outcome(std::optional<IndexPersistenceOperation> operation, QString message,
                               DebugLogLevel level)
{
    PreparedIndexingResult result;
    result.operation = std::move(operation);
    result.logMessage = std::move(message);
    result.logLevel = level;
    return result;
}

PreparedIndexingResult cancelled()
{
    return outcome(std::nullopt, QStringLiteral("Cancelled"), DebugLogLevel::info);
}

PreparedIndexingResult storageFailure(std::exception_ptr error, const QString &description)
{
    PreparedIndexingResult result = outcome(std::nullopt, description, DebugLogLevel::error);
    result.storageError = std::move(error);
    return result;
}

IndexPersistenceOperation seenUpdate(const DiscoveredFile &file, double scanStartedAt)
{
    DocumentSeenUpdate update;
    update.path = file.url.toLocalFile();
    update.size = file.size;
    update.modifiedAt = file.modifiedAt;
    update.volumeIdentifier = file.volumeIdentifier;
    update.fileIdentifier = file.fileIdentifier;
    update.lastSeenAt = scanStartedAt;
    return IndexPersistenceOperation::markSeen(std::move(update));
}

DocumentRecord baseRecord(const DiscoveredFile &file, const std::optional<DocumentRecord> &existing,
                          double scanStartedAt)
{
    DocumentRecord record;
    record.id = existing ? existing->id : std::nullopt;
    record.rootPath = file.rootPath;
    record.path = file.url.toLocalFile();
    record.fileName = file.fileName;
    record.fileType = file.fileType;
    record.volumeIdentifier = file.volumeIdentifier;
    record.fileIdentifier = file.fileIdentifier;
    record.size = file.size;
    record.modifiedAt = file.modifiedAt;
    record.lastIndexedAt = wallClockSeconds();
    record.lastSeenAt = scanStartedAt;
    return record;
}

IndexPersistenceOperation failedUpsert(const DiscoveredFile &file, const std::optional<DocumentRecord> &existing,
                                       double scanStartedAt, const QString &fingerprint,
                                       const QString &parserVersion, const QString &description)
{
    IndexedDocumentMutation mutation;
    mutation.document = baseRecord(file, existing, scanStartedAt);
    mutation.document.fingerprint = fingerprint;
    mutation.document.parserVersion = parserVersion;
    mutation.document.extractionStatus = ExtractionStatus::failed;
    mutation.document.errorMessage = description;
    return IndexPersistenceOperation::upsert(std::move(mutation));
}

// The file is worth an attempt: its extractor and the fingerprint just taken.
struct Attempt {
    AnyDocumentExtractor extractor;
    QString fingerprint;
};

// A failed record is extracted again once its retry is due, whatever the comparisons say.
bool isRetryDue(const std::optional<DocumentRecord> &existing, double scanStartedAt)
{
    return existing && existing->extractionStatus == ExtractionStatus::failed
        && scanStartedAt - existing->lastIndexedAt >= failedRetryInterval;
}

// The checks that read nothing of the file's content, cheapest first: the outcome they
// settle, or nothing when the content must be read. Blocks on one existence test.
std::optional<PreparedIndexingResult> decideWithoutReading(const DiscoveredFile &file,
                                                           const std::optional<DocumentRecord> &existing,
                                                           const ExtractionRegistry &registry, double scanStartedAt,
                                                           const IndexCoordinator::OnlineOnlyTest &isOnlineOnly,
                                                           const CancellationToken &token)
{
    const QString path = file.url.toLocalFile();
    if (token.isCancelled())
        return cancelled();

    // Indexed again after this scan step began, by a retry or a priority batch; that row
    // is newer than anything this step could write.
    if (existing && existing->lastIndexedAt > scanStartedAt)
        return outcome(IndexCoordinator::preservedSeenOperation(existing,
                                                                std::max(existing->lastSeenAt, scanStartedAt)),
                       QStringLiteral("Retained newer indexed revision: ") + file.fileName, DebugLogLevel::info);

    if (!fileExists(path))
        return outcome(IndexCoordinator::preservedSeenOperation(existing, scanStartedAt),
                       QStringLiteral("File disappeared before indexing: ") + file.fileName, DebugLogLevel::warning);

    const std::optional<AnyDocumentExtractor> extractor = registry.extractor(QFileInfo(path).suffix().toLower());
    if (!extractor)
        return outcome(std::nullopt, QStringLiteral("Skipped unsupported file: ") + file.fileName,
                       DebugLogLevel::warning);

    if (existing && existing->extractionStatus == ExtractionStatus::ignored)
        return outcome(seenUpdate(file, scanStartedAt), QStringLiteral("Skipped ignored file: ") + file.fileName,
                       DebugLogLevel::info);

    if (isOnlineOnly && isOnlineOnly(path))
        return IndexCoordinator::deferredResult(existing, scanStartedAt);

    if (existing && !isRetryDue(existing, scanStartedAt) && existing->size == file.size
        && sameDate(existing->modifiedAt, file.modifiedAt) && existing->fileIdentifier == file.fileIdentifier
        && existing->parserVersion == extractor->parserVersion())
        return outcome(seenUpdate(file, scanStartedAt), QStringLiteral("Skipped unchanged file: ") + file.fileName,
                       DebugLogLevel::info);
    return std::nullopt;
}

// Steps that need no extraction, cheapest first: either the outcome, or the attempt to
// make. Blocks on the file system; runs in background work.
std::variant<PreparedIndexingResult, Attempt> decideBeforeExtraction(
    const DiscoveredFile &file, const std::optional<DocumentRecord> &existing, const ExtractionRegistry &registry,
    double scanStartedAt, const IndexCoordinator::OnlineOnlyTest &isOnlineOnly, const CancellationToken &token)
{
    if (std::optional<PreparedIndexingResult> settled =
            decideWithoutReading(file, existing, registry, scanStartedAt, isOnlineOnly, token))
        return std::move(*settled);

    const QString path = file.url.toLocalFile();
    const AnyDocumentExtractor extractor = *registry.extractor(QFileInfo(path).suffix().toLower());
    const bool compare = existing && !isRetryDue(existing, scanStartedAt);
    QString fingerprint;
    try {
        fingerprint = FileFingerprint::fingerprint(path);
    } catch (const CancellationError &) {
        return cancelled();
    } catch (const LocalFileAvailability::OnlineOnlyFileError &) {
        return IndexCoordinator::deferredResult(existing, scanStartedAt);
    } catch (const std::exception &error) {
        if (!fileExists(path))
            return outcome(IndexCoordinator::preservedSeenOperation(existing, scanStartedAt),
                           QStringLiteral("File disappeared before fingerprinting: ") + file.fileName,
                           DebugLogLevel::warning);
        const QString description = errorDescription(error);
        return outcome(failedUpsert(file, existing, scanStartedAt, existing ? existing->fingerprint : QString(),
                                    extractor.parserVersion(), description),
                       QStringLiteral("Failed to index ") + file.fileName + QStringLiteral(": ") + description,
                       DebugLogLevel::error);
    }

    // Same content under the same date, perhaps copied over the file: only the identity
    // moved, which the seen update carries into the record.
    if (compare && existing->fingerprint == fingerprint && existing->parserVersion == extractor.parserVersion()
        && sameDate(existing->modifiedAt, file.modifiedAt))
        return outcome(seenUpdate(file, scanStartedAt), QStringLiteral("Fingerprint unchanged: ") + file.fileName,
                       DebugLogLevel::info);

    return Attempt {extractor, fingerprint};
}

// What the store knows before extracting a PDF or an image: the file's revision, and
// the verified text of an identical copy when one may be reused.
struct ReuseProbe {
    VerifiedFileContent::Revision before;
    std::optional<VerifiedFileContent> verified;
    std::optional<ReusableOCRText> reusable;
    std::optional<OCRPageCheckpoint> checkpoint;
};

ReuseProbe probeReusableText(const DiscoveredFile &file, const QString &fingerprint, const QString &parserVersion,
                             SQLiteIndexStore &store)
{
    const QString path = file.url.toLocalFile();
    ReuseProbe probe {VerifiedFileContent::Revision::read(path), {}, {}, {}};
    if (!store.hasReusableOCRCandidate(file.size, fingerprint, file.fileType, parserVersion))
        return probe;
    probe.verified = VerifiedFileContentReader::read(path);
    probe.reusable = store.reusableOCRText(DuplicateGroupKey {probe.verified->digest, file.fileType.toLower()},
                                           parserVersion, -1);
    if (probe.reusable)
        probe.checkpoint = OCRPageCheckpoints::make(path, OCRPageCheckpoints::standardRoot(), true);
    return probe;
}

// After extracting a PDF or an image: its verified digest when one is due, and whether
// the file moved while it was read.
struct ChangeCheck {
    std::optional<VerifiedFileContent> verified;
    bool changed = false;
};

ChangeCheck checkAfterExtraction(const DiscoveredFile &file, const ExtractedDocument &document,
                                 std::optional<VerifiedFileContent> verified,
                                 const VerifiedFileContent::Revision &before)
{
    const QString path = file.url.toLocalFile();
    ChangeCheck check {std::move(verified), false};
    const bool recognised = ImageDocumentExtractor::extensions().contains(file.fileType.toLower())
        || std::any_of(document.diagnostics.begin(), document.diagnostics.end(),
                       [](const QString &note) { return note.startsWith(u"OCR"); });
    if (!check.verified && !document.needsDeepOCR && recognised) {
        // The digest only lets later copies reuse this text; without it the file is still
        // indexed, so any failure but cancellation is let go.
        try {
            check.verified = VerifiedFileContentReader::read(path);
        } catch (const CancellationError &) {
            throw;
        } catch (const std::exception &) {
        }
    }
    try {
        check.changed = !(VerifiedFileContent::Revision::read(path) == before);
    } catch (const CancellationError &) {
        throw;
    } catch (const std::exception &) {
        check.changed = true;
    }
    return check;
}

bool mentionsTimeOut(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &caught) {
        return errorDescription(caught).contains(u"timed out", Qt::CaseInsensitive);
    } catch (...) {
        return false;
    }
}

} // namespace

std::optional<IndexPersistenceOperation>
IndexCoordinator::preservedSeenOperation(const std::optional<DocumentRecord> &existing, double date)
{
    if (!existing)
        return std::nullopt;
    DocumentSeenUpdate update;
    update.path = existing->path;
    update.size = existing->size;
    update.modifiedAt = existing->modifiedAt;
    update.volumeIdentifier = existing->volumeIdentifier;
    update.fileIdentifier = existing->fileIdentifier;
    update.lastSeenAt = date;
    return IndexPersistenceOperation::markSeen(std::move(update));
}

PreparedIndexingResult IndexCoordinator::deferredResult(const std::optional<DocumentRecord> &existing,
                                                        double scanStartedAt)
{
    PreparedIndexingResult result = outcome(preservedSeenOperation(existing, scanStartedAt),
                                            QStringLiteral("Deferred online-only file"), DebugLogLevel::info);
    result.deferredOnlineOnly = true;
    return result;
}

QList<std::optional<PreparedIndexingResult>>
IndexCoordinator::decideWithoutReading(const QList<DiscoveredFile> &files,
                                       const QHash<QString, DocumentRecord> &existingByPath,
                                       const ExtractionRegistry &registry, double scanStartedAt,
                                       const OnlineOnlyTest &isOnlineOnly, const CancellationToken &token)
{
    QList<std::optional<PreparedIndexingResult>> settled;
    settled.reserve(files.size());
    for (const DiscoveredFile &file : files) {
        const auto record = existingByPath.constFind(file.url.toLocalFile());
        settled.append(::decideWithoutReading(
            file, record == existingByPath.cend() ? std::nullopt : std::optional<DocumentRecord>(*record), registry,
            scanStartedAt, isOnlineOnly, token));
    }
    return settled;
}

QCoro::Task<PreparedIndexingResult>
IndexCoordinator::prepareIndexingResult(DiscoveredFile file, std::optional<DocumentRecord> existing,
                                        ExtractionRegistry registry, double scanStartedAt, OnlineOnlyTest isOnlineOnly,
                                        std::shared_ptr<ExtractionAttemptJournal> extractionJournal,
                                        std::shared_ptr<SQLiteIndexStore> store, CancellationToken token)
{
    if (token.isCancelled())
        co_return cancelled();
    auto decide = withBackgroundWork(
        [file, existing, registry, scanStartedAt, isOnlineOnly](const CancellationToken &token) {
            return decideBeforeExtraction(file, existing, registry, scanStartedAt, isOnlineOnly, token);
        },
        token);
    std::variant<PreparedIndexingResult, Attempt> decision = cancelled();
    try {
        decision = co_await decide;
    } catch (const CancellationError &) {
        co_return cancelled();
    }
    if (auto *result = std::get_if<PreparedIndexingResult>(&decision))
        co_return std::move(*result);
    const Attempt attempt = std::get<Attempt>(std::move(decision));
    const QString path = file.url.toLocalFile();
    const QString parserVersion = attempt.extractor.parserVersion();
    const bool contentTracked = isContentTracked(file);

    // Errors of the attempt are classified once, below; a coroutine cannot await inside a
    // handler, so each step hands its error over as a pointer.
    std::exception_ptr failure;
    std::optional<ExtractedDocument> document;
    std::optional<VerifiedFileContent> verified;
    bool reused = false;
    bool begun = false;
    bool changedDuringExtraction = false;
    try {
        token.throwIfCancelled();
        LocalFileAvailability::requireDownloaded(path);

        // The journal's refusal is a failure of this file; any other error of the journal
        // means its file cannot be written, and the batch must stop.
        std::exception_ptr journalFailure;
        auto begin = withBackgroundWork(
            [extractionJournal, file, parserVersion] { extractionJournal->begin(file, parserVersion); }, token);
        try {
            co_await begin;
        } catch (const ExtractionError &) {
            throw;
        } catch (const CancellationError &) {
            throw;
        } catch (const std::exception &) {
            journalFailure = std::current_exception();
        }
        if (journalFailure) {
            // The journal keeps an attempt it could not save in memory, where its next save
            // would write it as interrupted: it is taken out again, as far as that goes.
            auto forget = withBackgroundWork(
                [extractionJournal, file, parserVersion] { extractionJournal->complete(file, parserVersion); },
                CancellationToken());
            try {
                co_await forget;
            } catch (const std::exception &) {
            }
            try {
                std::rethrow_exception(journalFailure);
            } catch (const std::exception &error) {
                co_return storageFailure(journalFailure, errorDescription(error));
            }
        }
        begun = true;

        std::optional<ReuseProbe> probe;
        if (contentTracked) {
            auto probing = withBackgroundWork(
                [file, fingerprint = attempt.fingerprint, parserVersion, store] {
                    return probeReusableText(file, fingerprint, parserVersion, *store);
                },
                token);
            probe = co_await probing;
            verified = probe->verified;
        }

        std::exception_ptr extractionFailure;
        if (probe && probe->reusable && probe->checkpoint) {
            document = reusedOCRDocument(std::move(*probe->reusable), std::move(*probe->checkpoint));
            reused = true;
        } else {
            try {
                auto extraction = attempt.extractor.extract(path, token);
                document = co_await extraction;
            } catch (...) {
                extractionFailure = std::current_exception();
            }
        }
        if (extractionFailure) {
            // A file that timed out is not tried again for this revision until the person
            // retries it: its journal record stays when the attempt completes.
            if (mentionsTimeOut(extractionFailure)) {
                auto quarantine = withBackgroundWork(
                    [extractionJournal, file, parserVersion] { extractionJournal->quarantine(file, parserVersion); },
                    CancellationToken());
                co_await quarantine;
            }
            std::rethrow_exception(extractionFailure);
        }

        if (contentTracked) {
            auto checking = withBackgroundWork(
                [file, document = *document, verified, before = probe->before] {
                    return checkAfterExtraction(file, document, verified, before);
                },
                token);
            const ChangeCheck check = co_await checking;
            changedDuringExtraction = check.changed;
            verified = check.verified;
        }
    } catch (...) {
        failure = std::current_exception();
    }

    // The attempt is over, however it ended, so its record goes now: a kill before the
    // batch is stored then holds back no file whose extraction returned. The record of a
    // quarantined path stays. Closing the journal must not be cancelled.
    if (begun) {
        std::exception_ptr journalFailure;
        auto close = withBackgroundWork(
            [extractionJournal, file, parserVersion] { extractionJournal->complete(file, parserVersion); },
            CancellationToken());
        try {
            co_await close;
        } catch (const std::exception &) {
            journalFailure = std::current_exception();
        }
        if (journalFailure) {
            try {
                std::rethrow_exception(journalFailure);
            } catch (const std::exception &error) {
                co_return storageFailure(journalFailure, errorDescription(error));
            }
        }
    }
    if (changedDuringExtraction)
        co_return outcome(preservedSeenOperation(existing, scanStartedAt),
                          QStringLiteral("File changed during extraction; retained previous text for ")
                              + file.fileName,
                          DebugLogLevel::warning);

    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const CancellationError &) {
            co_return cancelled();
        } catch (const LocalFileAvailability::OnlineOnlyFileError &) {
            co_return deferredResult(existing, scanStartedAt);
        } catch (const ExtractionInterrupted &) {
            // The worker's host went, not the file: no failure is stored, and the stored
            // record, if any, keeps its revision, so the file is extracted when it is met again.
            PreparedIndexingResult result =
                outcome(preservedSeenOperation(existing, scanStartedAt),
                        QStringLiteral("Extraction interrupted: ") + file.fileName, DebugLogLevel::warning);
            result.interrupted = true;
            co_return result;
        } catch (const std::exception &error) {
            const QString description = errorDescription(error);
            if (isStorageFullError(error) || dynamic_cast<const SQLiteError *>(&error))
                co_return storageFailure(failure, description);
            if (!fileExists(path))
                co_return outcome(preservedSeenOperation(existing, scanStartedAt),
                                  QStringLiteral("File disappeared during extraction: ") + file.fileName,
                                  DebugLogLevel::warning);
            const QString message = QStringLiteral("Failed to index ") + file.fileName + QStringLiteral(": ")
                + description;
            // The stored text was read from these very bytes: a failure of this attempt (a
            // time-out, a worker that died, the journal's refusal after a crash) says
            // nothing against it, so it stays searchable and only the log records the
            // failure.
            const bool storedTextStillGood = existing
                && (existing->extractionStatus == ExtractionStatus::indexed
                    || existing->extractionStatus == ExtractionStatus::skipped)
                && !existing->fingerprint.isEmpty() && existing->fingerprint == attempt.fingerprint;
            if (storedTextStillGood)
                co_return outcome(preservedSeenOperation(existing, scanStartedAt), message, DebugLogLevel::error);
            co_return outcome(
                failedUpsert(file, existing, scanStartedAt, attempt.fingerprint, parserVersion, description), message,
                DebugLogLevel::error);
        }
    }

    IndexedDocumentMutation mutation;
    mutation.document = baseRecord(file, existing, scanStartedAt);
    mutation.document.fingerprint = attempt.fingerprint;
    mutation.document.parserVersion = document->parserVersion;
    mutation.document.extractionStatus = document->status();
    if (!document->diagnostics.isEmpty())
        mutation.document.errorMessage = document->diagnostics.join(QStringLiteral(", "));
    mutation.text = document->text;
    mutation.pendingDeepOCR = document->needsDeepOCR;
    mutation.verifiedContent = contentTracked ? verified : std::nullopt;
    mutation.pageMap = document->pageMap;

    PreparedIndexingResult result;
    result.operation = IndexPersistenceOperation::upsert(std::move(mutation));
    result.logLevel = DebugLogLevel::success;
    if (reused)
        result.logMessage = QStringLiteral("Reused verified OCR for ") + file.fileName;
    else if (document->needsDeepOCR)
        result.logMessage = QStringLiteral("Indexed ") + file.fileName + QStringLiteral(" (") + file.fileType
            + QStringLiteral(") \u2014 queued for deep OCR");
    else
        result.logMessage = QStringLiteral("Indexed ") + file.fileName + QStringLiteral(" (") + file.fileType
            + QStringLiteral(")");
    if (!document->needsDeepOCR)
        result.completedOCRCheckpoint = document->ocrCheckpoint;
    co_return result;
}
