/*
 * Puts every extractor behind one coroutine operation and bounds each run with a time limit. The
 * constructor from a shared DocumentExtractor copies its extensions and parser version and wraps
 * its blocking extract in background work, while the three-part constructor takes any operation as
 * given. extract hands a copy of the operation, the path and the token to extractWithin, which
 * races the operation against the limit. Nothing in the running task refers back to the wrapper,
 * so a timed-out extraction left unawaited still owns everything it uses.
 */
#include "Extractors/AnyDocumentExtractor.h"

#include "Extractors/DocumentExtractor.h"
#include "Model/ExtractionError.h"
#include "Support/WithBackgroundWork.h"
#include "Support/WithDeadline.h"

#include <utility>

namespace {

// The extractor is shared and the path is held by value, so the blocking extract keeps both alive
// even after the caller has stopped waiting.
QCoro::Task<ExtractedDocument> extractInBackground(std::shared_ptr<const DocumentExtractor> extractor, QString path,
                                                   CancellationToken token)
{
    // The blocking call gets the token that withBackgroundWork passes in, not the outer one
    // directly.
    auto work = withBackgroundWork(
        [extractor, path](const CancellationToken &workToken) { return extractor->extract(path, workToken); }, token);
    co_return co_await work;
}

// A free coroutine with its inputs as values, so an extraction outlives the wrapper (and
// the registry) it was started from.
QCoro::Task<ExtractedDocument> extractWithin(ExtractionOperation operation, QString path, CancellationToken token,
                                             std::chrono::nanoseconds timeLimit)
{
    // When timeLimit passes first, the race ends with the timeout ExtractionError given here and
    // cancels the operation through raceToken.
    auto race = withDeadline(
        timeLimit,
        // The scan pipeline quarantines a file whose extraction timed out, so the sentence
        // says what happens next instead of promising a retry.
        ExtractionError(QStringLiteral("Extraction timed out; the file will not be tried again until it changes "
                                       "or you use Retry in Failed Files")),
        [operation = std::move(operation), path = std::move(path)](CancellationToken raceToken) {
            // The operation receives the race's token, so both a deadline and an outer
            // cancellation reach the running extraction.
            return operation(path, std::move(raceToken));
        },
        token);
    co_return co_await race;
}

} // namespace

AnyDocumentExtractor::AnyDocumentExtractor(QSet<QString> supportedExtensions, QString parserVersion,
                                           ExtractionOperation operation)
    : m_supportedExtensions(std::move(supportedExtensions))
    , m_parserVersion(std::move(parserVersion))
    , m_operation(std::move(operation))
{
}

// extractor must not be null: it is dereferenced here to read its extensions and version once.
AnyDocumentExtractor::AnyDocumentExtractor(std::shared_ptr<const DocumentExtractor> extractor)
    : m_supportedExtensions(extractor->supportedExtensions())
    , m_parserVersion(extractor->parserVersion())
    , m_operation([extractor](QString path, CancellationToken token) {
        return extractInBackground(extractor, std::move(path), std::move(token));
    })
{
}

QCoro::Task<ExtractedDocument> AnyDocumentExtractor::extract(const QString &path, CancellationToken token,
                                                             std::chrono::nanoseconds timeLimit) const
{
    // m_operation and path are copied into the free coroutine, so this wrapper may be destroyed
    // while the task runs.
    return extractWithin(m_operation, path, std::move(token), timeLimit);
}
