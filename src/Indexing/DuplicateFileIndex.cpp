/*
 * Verifies candidate documents in batches. verifyBatch asks the store in background work for the
 * candidates after the cursor, then runs verify on each one in turn. verify skips online-only
 * files, fetches any stored digest, checks the file's revision and hashes it off the main thread
 * through currentContent, and then records the digest. A document that fails gets a date one
 * retryDelay ahead in m_retryAfter, and isWaiting passes over it until that date. The cursor, the
 * retry dates and the shown file name are read and changed only on the main thread.
 */
#include "Indexing/DuplicateFileIndex.h"

#include "Model/DocumentRecord.h"
#include "Store/SQLiteIndexStore.h"
#include "Store/SameRevision.h"
#include "Support/CancellationError.h"
#include "Support/LocalFileAvailability.h"
#include "Support/OCRWorkDeferred.h"
#include "Support/VerifiedFileContentReader.h"
#include "Support/WithBackgroundWork.h"

#include <algorithm>
#include <chrono>

namespace {

// The digest of the document's file as it is now, or none when the file is no longer the
// indexed version. Blocks on the file system; runs in background work.
std::optional<VerifiedFileContent> currentContent(const DocumentRecord &document,
                                                  const std::optional<VerifiedFileContent> &stored,
                                                  const DuplicateFileIndex::DeferralTest &shouldDefer)
{
    LocalFileAvailability::requireDownloaded(document.path);
    const VerifiedFileContent::Revision revision = VerifiedFileContent::Revision::read(document.path);
    // The store takes a digest only for the revision its row describes; asking before
    // hashing spares reading a file whose digest it would refuse.
    if (!isSameRevision(VerifiedFileContent {.digest = {}, .revision = revision}, document))
        return std::nullopt;
    // A stored digest whose revision equals the current one is reused, so the file is not hashed
    // again; verify still records it.
    if (stored && stored->revision == revision)
        return stored;
    // shouldDefer is passed on so the reader can throw OCRWorkDeferred, which ends the batch in
    // verifyBatch.
    return VerifiedFileContentReader::read(document.path, shouldDefer);
}

} // namespace

DuplicateFileIndex::DuplicateFileIndex(std::shared_ptr<SQLiteIndexStore> store, OnlineOnlyTest isOnlineOnly,
                                       DeferralTest shouldDefer, Clock now)
    : m_store(std::move(store))
    , m_isOnlineOnly(std::move(isOnlineOnly))
    , m_shouldDefer(std::move(shouldDefer))
    , m_now(std::move(now))
{
}

QCoro::Task<qint64> DuplicateFileIndex::verifyBatch(std::optional<QSet<QString>> enabledExtensions,
                                                    std::function<bool()> shouldYield, CancellationToken token)
{
    QList<DocumentRecord> candidates;
    try {
        // The cursor and extensions are captured by value, so the query uses the values from when
        // the batch began.
        auto query = withBackgroundWork(
            [store = m_store, afterID = m_cursor, enabledExtensions] {
                return store->duplicateVerificationCandidates(afterID, batchSize, enabledExtensions);
            },
            token);
        candidates = co_await query;
    } catch (...) {
        clearProgress();
        throw;
    }

    m_hasMore = !candidates.isEmpty();
    qint64 verified = 0;
    for (const DocumentRecord &candidate : std::as_const(candidates)) {
        if (token.isCancelled()) {
            clearProgress();
            throw CancellationError();
        }
        if (shouldYield && shouldYield()) {
            clearProgress();
            co_return verified;
        }
        // A row without an id is skipped and does not move the cursor.
        if (!candidate.id)
            continue;
        const qint64 id = *candidate.id;
        // A document whose retry date is still ahead is passed over, but the cursor still moves
        // past it.
        if (isWaiting(id)) {
            m_cursor = id;
            continue;
        }
        reportProgress(candidate.fileName);

        try {
            auto verifying = verify(candidate, token);
            if (co_await verifying)
                ++verified;
            else
                scheduleRetry(id);
        } catch (const CancellationError &) {
            clearProgress();
            throw;
        } catch (const OCRWorkDeferred &) {
            // The cursor stays before this candidate, so it is the first one next time.
            clearProgress();
            co_return verified;
        } catch (...) {
            // Any other error, such as an unreadable file, only sets a retry date; the cursor then
            // moves on below.
            scheduleRetry(id);
        }
        // The cursor moves past this candidate whether it was verified or failed.
        m_cursor = id;
    }

    // With batchSize 8, a batch of 5 means the ids have run out, so the next call starts again
    // from the lowest id. Retry entries are pruned only here, at a wrap.
    if (candidates.size() < batchSize) {
        m_cursor = 0;
        m_hasMore = false;
        const double now = m_now();
        m_retryAfter.removeIf([now](QHash<qint64, double>::iterator entry) { return entry.value() <= now; });
    }
    // The name stays shown only when another batch is due at once and the caller neither yielded
    // nor cancelled.
    if (!m_hasMore || (shouldYield && shouldYield()) || token.isCancelled())
        clearProgress();
    co_return verified;
}

QCoro::Task<std::optional<VerifiedFileContent>> DuplicateFileIndex::verify(DocumentRecord document,
                                                                           CancellationToken token)
{
    // Returning none here leads verifyBatch to schedule a retry for the online-only file.
    if (m_isOnlineOnly && m_isOnlineOnly(document.path))
        co_return std::nullopt;

    auto lookup = withBackgroundWork([store = m_store, document] { return store->verifiedFileContent(document); },
                                     token);
    const std::optional<VerifiedFileContent> stored = co_await lookup;

    auto reading = withBackgroundWork(
        [document, stored, shouldDefer = m_shouldDefer] { return currentContent(document, stored, shouldDefer); },
        token);
    const std::optional<VerifiedFileContent> content = co_await reading;
    if (!content)
        co_return std::nullopt;

    auto recording = withBackgroundWork(
        [store = m_store, content = *content, document] { return store->recordVerifiedFileContent(content, document); },
        token);
    // The store refuses the digest when the row changed meanwhile; the result is then none, like a
    // changed file.
    if (!co_await recording)
        co_return std::nullopt;
    // A recorded digest removes any pending retry date, so earliestRetryDate no longer counts this
    // document.
    if (document.id)
        m_retryAfter.remove(*document.id);
    co_return content;
}

void DuplicateFileIndex::clearProgress()
{
    if (!m_progressFile)
        return;
    m_progressFile.reset();
    if (m_onProgress)
        m_onProgress(std::nullopt);
}

std::optional<double> DuplicateFileIndex::earliestRetryDate() const
{
    if (m_retryAfter.isEmpty())
        return std::nullopt;
    // QHash iterators dereference to values, so this picks the smallest date, not the smallest id.
    return *std::min_element(m_retryAfter.cbegin(), m_retryAfter.cend());
}

void DuplicateFileIndex::reportProgress(const QString &fileName)
{
    // Reporting the same name twice in a row calls the handler only once.
    if (m_progressFile == fileName)
        return;
    m_progressFile = fileName;
    if (m_onProgress)
        m_onProgress(fileName);
}

bool DuplicateFileIndex::isWaiting(qint64 documentID) const
{
    const auto entry = m_retryAfter.constFind(documentID);
    // An entry whose date has passed no longer holds the document back, even before a wrap prunes
    // it.
    return entry != m_retryAfter.cend() && *entry > m_now();
}

void DuplicateFileIndex::scheduleRetry(qint64 documentID)
{
    // Failing at time 1000 gives a retry date of 4600; a later failure overwrites the earlier
    // date.
    m_retryAfter.insert(documentID, m_now() + retryDelay);
}
