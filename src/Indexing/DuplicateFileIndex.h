#pragma once

#include "Model/VerifiedFileContent.h"
#include "Support/BackgroundWorkPolicy.h"
#include "Support/CancellationToken.h"
#include "Support/WallClock.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class SQLiteIndexStore;
struct DocumentRecord;

// Proves which indexed files are identical copies, a few at a time in the background:
// for each document that shares file type, size and fingerprint with another one and has
// no digest yet, it checks that the file on disk is still the indexed version, hashes it
// whole (or takes the digest already stored for that very revision) and records the
// digest while the document row is unchanged. Those digests let the OCR text of one copy
// serve the others and let the result list show a group as one row.
//
// A document that cannot be verified (online-only, changed since indexing, unreadable,
// or its row changed meanwhile) waits retryDelay before it is tried again. The waits
// live only in memory: a restart forgets them.
//
// Main thread only, one operation at a time: the deep-OCR queue drives verifyBatch() from
// its drain loop and may verify() a single document between batches. Store calls,
// revision reads and hashing run in background work; every other step, and all state,
// stays on the main thread. The owner keeps the index alive until its tasks have ended.
class DuplicateFileIndex {
public:
    // Whether a file's content is absent from this computer. Called on the main thread.
    using OnlineOnlyTest = std::function<bool(const QString &path)>;
    // True when hashing must give way now; asked before every chunk on the hashing thread.
    using DeferralTest = std::function<bool()>;
    // Seconds since 1970.
    using Clock = std::function<double()>;
    // Told the name of the file being verified, and none once nothing is.
    using ProgressHandler = std::function<void(const std::optional<QString> &fileName)>;

    static constexpr qint64 batchSize = 8;
    static constexpr double retryDelay = 3600;

    // The default deferral gives way to Low Power Mode, heat and the person's activity of
    // the last 3 seconds. An empty isOnlineOnly treats every file as present.
    DuplicateFileIndex(std::shared_ptr<SQLiteIndexStore> store, OnlineOnlyTest isOnlineOnly,
                       DeferralTest shouldDefer = &BackgroundWorkPolicy::shouldDeferBackgroundWork,
                       Clock now = &wallClockSeconds);
    DuplicateFileIndex(const DuplicateFileIndex &) = delete;
    DuplicateFileIndex &operator=(const DuplicateFileIndex &) = delete;

    void setOnProgress(ProgressHandler onProgress) { m_onProgress = std::move(onProgress); }

    // Verifies the next batchSize candidates after the cursor, in ascending id order, of
    // the given lower-case extensions (none: every type; an empty set finds nothing), and
    // returns how many got a recorded digest. shouldYield is asked before every
    // candidate; true ends the call with the count so far, and the next call goes on
    // after the last candidate handled. A candidate whose hashing is deferred
    // (OCRWorkDeferred) ends the call the same way but comes first next time. Failures
    // of single documents only set their retry date. After a batch shorter than
    // batchSize the cursor wraps to the lowest ids and retry dates that have passed are
    // dropped. The file name stays shown while another batch is due at once (hasMore());
    // any other end clears it. Throws the store's error when the candidates cannot be
    // read, and CancellationError once token is cancelled.
    QCoro::Task<qint64> verifyBatch(std::optional<QSet<QString>> enabledExtensions, std::function<bool()> shouldYield,
                                    CancellationToken token);
    // Records the digest of the document's file and returns it; none when the file is
    // online-only, is no longer the indexed version, or the row changed before the digest
    // could be recorded. A digest stored for the file's current revision is recorded
    // again without reading the file. Throws the store's errors, the reader's (among
    // them OCRWorkDeferred) and CancellationError.
    QCoro::Task<std::optional<VerifiedFileContent>> verify(DocumentRecord document, CancellationToken token);

    // Forgets the file name shown, telling the progress handler when one was shown.
    void clearProgress();

    // Whether the latest batch found candidates, so that another may find more.
    bool hasMore() const { return m_hasMore; }
    // The earliest retry date (seconds since 1970) of a document that could not be
    // verified, or none; the deep-OCR queue times its next wake by it.
    std::optional<double> earliestRetryDate() const;
    const std::optional<QString> &progressFile() const { return m_progressFile; }

private:
    void reportProgress(const QString &fileName);
    bool isWaiting(qint64 documentID) const;
    void scheduleRetry(qint64 documentID);

    std::shared_ptr<SQLiteIndexStore> m_store;
    OnlineOnlyTest m_isOnlineOnly;
    DeferralTest m_shouldDefer;
    Clock m_now;
    // The document id after which the next batch starts.
    qint64 m_cursor = 0;
    // Document id to the date (seconds since 1970) before which it is not tried again.
    QHash<qint64, double> m_retryAfter;
    std::optional<QString> m_progressFile;
    bool m_hasMore = false;
    ProgressHandler m_onProgress;
};
