#include "Indexing/IndexCoordinator.h"

#include "Extractors/OCRPageCheckpoints.h"
#include "Indexing/BatchWriteInFlight.h"
#include "Indexing/ExtractionAttemptJournal.h"
#include "Store/SQLiteIndexStore.h"
#include "Support/BootClock.h"
#include "Support/CancellationError.h"
#include "Support/CancellationRegistration.h"
#include "Support/CancellationSource.h"
#include "Support/CoroutineWaitList.h"
#include "Support/PipelinePhaseTimes.h"
#include "Support/WallClock.h"
#include "Support/WithBackgroundWork.h"

#include <QHash>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace {

struct PriorityEntry {
    IndexRoot root;
    QString path;
    quint64 eventID = 0;
};

// The slots of one batch's preparations and the window that starts them: at most window
// run at once, and the next file starts as soon as any preparation ends.
struct PreparationWindow {
    QList<std::optional<PreparedIndexingResult>> results;
    qsizetype next = 0;
    qsizetype running = 0;
    // Completed when a preparation ends; the waiter takes a fresh one each time it wakes.
    std::shared_ptr<CoroutineWaitList> anyFinished = std::make_shared<CoroutineWaitList>();
};

QCoro::Task<void> prepareOne(std::shared_ptr<PreparationWindow> window, qsizetype index, DiscoveredFile file,
                             std::optional<DocumentRecord> existing, ExtractionRegistry registry,
                             double scanStartedAt, IndexCoordinator::OnlineOnlyTest isOnlineOnly,
                             std::shared_ptr<ExtractionAttemptJournal> journal,
                             std::shared_ptr<SQLiteIndexStore> store, CancellationToken token)
{
    window->results[index] = co_await IndexCoordinator::prepareIndexingResult(
        std::move(file), std::move(existing), std::move(registry), scanStartedAt, std::move(isOnlineOnly),
        std::move(journal), std::move(store), std::move(token));
    --window->running;
    window->anyFinished->complete();
}

// A batch's stored records and the outcomes they settle without reading any file.
struct SettledBatch {
    QHash<QString, DocumentRecord> existing;
    // Empty where the file's content must be read.
    QList<std::optional<PreparedIndexingResult>> results;

    bool isComplete() const
    {
        return std::all_of(results.cbegin(), results.cend(),
                           [](const std::optional<PreparedIndexingResult> &result) { return result.has_value(); });
    }
};

// Reads and settles files a batch at a time, and stops after the first batch with a file
// whose content must be read, or once timeLimit has passed. The first batch is always
// settled, so a job that starts late still moves the scan on. Blocks on the store and the
// file system; runs in background work.
QList<SettledBatch> settleBatches(const QList<DiscoveredFile> &files, qsizetype batchSize,
                                  std::chrono::milliseconds timeLimit, const SQLiteIndexStore &records,
                                  const ExtractionRegistry &registry, double scanStartedAt,
                                  const IndexCoordinator::OnlineOnlyTest &isOnlineOnly, const CancellationToken &token)
{
    const PipelinePhaseTimes::Scope timing(PipelinePhaseTimes::Phase::decision);
    const BootClock::time_point started = BootClock::now();
    QList<SettledBatch> settled;
    for (qsizetype start = 0; start < files.size() && (start == 0 || BootClock::now() - started < timeLimit);
         start += batchSize) {
        token.throwIfCancelled();
        const QList<DiscoveredFile> batch = files.mid(start, batchSize);
        QStringList paths;
        paths.reserve(batch.size());
        for (const DiscoveredFile &file : batch)
            paths.append(file.url.toLocalFile());
        SettledBatch next {records.fetchDocuments(paths), {}};
        next.results =
            IndexCoordinator::decideWithoutReading(batch, next.existing, registry, scanStartedAt, isOnlineOnly, token);
        const bool complete = next.isComplete();
        settled.append(std::move(next));
        if (!complete)
            break;
    }
    return settled;
}

// Puts a batch together from the outcomes its records settled and, in order, those of its
// other files' preparations; throws the first storage failure among them.
PreparedIndexingBatch assembleBatch(QList<DiscoveredFile> files, QList<std::optional<PreparedIndexingResult>> settled,
                                    QList<PreparedIndexingResult> prepared)
{
    PreparedIndexingBatch batch;
    batch.results.reserve(files.size());
    qsizetype next = 0;
    for (std::optional<PreparedIndexingResult> &result : settled)
        batch.results.append(result ? std::move(*result) : std::move(prepared[next++]));

    for (const PreparedIndexingResult &result : std::as_const(batch.results)) {
        if (result.storageError)
            std::rethrow_exception(result.storageError);
    }
    // The settled files' seen updates lead the list, so the store writes them with one
    // statement; a batch's files have paths of their own, so the order of their writes
    // changes nothing.
    for (const bool settledFirst : {true, false}) {
        for (qsizetype index = 0; index < batch.results.size(); ++index) {
            const PreparedIndexingResult &result = batch.results[index];
            if (settled[index].has_value() != settledFirst || !result.operation)
                continue;
            batch.operations.append(*result.operation);
            if (!std::holds_alternative<IndexPersistenceOperation::MarkSeen>(result.operation->operation))
                ++batch.contentChanges;
        }
    }
    for (const PreparedIndexingResult &result : std::as_const(batch.results)) {
        if (result.completedOCRCheckpoint)
            batch.checkpoints.append(*result.completedOCRCheckpoint);
    }
    batch.files = std::move(files);
    return batch;
}

// Prepares the files the batch's records did not settle and puts the batch together.
// Touches nothing of the coordinator once its preparations are under way.
QCoro::Task<PreparedIndexingBatch> finishBatch(IndexCoordinator &coordinator, QList<DiscoveredFile> files,
                                               SettledBatch settled, double scanStartedAt, CancellationToken token)
{
    QList<DiscoveredFile> unsettled;
    for (qsizetype index = 0; index < files.size(); ++index) {
        if (!settled.results[index])
            unsettled.append(files[index]);
    }
    QList<PreparedIndexingResult> prepared =
        co_await coordinator.prepareBatch(unsettled, settled.existing, scanStartedAt, token);

    // Each preparation has closed its own attempt in the journal, so an attempt left open
    // still means a crash during its extraction.
    if (token.isCancelled())
        throw CancellationError();
    co_return assembleBatch(std::move(files), std::move(settled.results), std::move(prepared));
}

// What one job settled from the front of the files: either a run of whole batches ready
// to write, or the first batch, one of whose files needs reading.
struct SettledRun {
    PreparedIndexingBatch run;
    std::optional<SettledBatch> first;
};

// Settles a run and, when it holds whole batches, puts it together as one batch, so that
// the coordinator's thread only starts its write. Runs in background work.
SettledRun settleRun(const QList<DiscoveredFile> &files, qsizetype batchSize, std::chrono::milliseconds timeLimit,
                     const SQLiteIndexStore &records, const ExtractionRegistry &registry, double scanStartedAt,
                     const IndexCoordinator::OnlineOnlyTest &isOnlineOnly, const CancellationToken &token)
{
    QList<SettledBatch> settled =
        settleBatches(files, batchSize, timeLimit, records, registry, scanStartedAt, isOnlineOnly, token);
    SettledRun outcome;
    if (settled.isEmpty())
        return outcome;
    if (!settled.first().isComplete()) {
        outcome.first = std::move(settled.first());
        return outcome;
    }
    // The batch that needs reading, when the run met one, is read again in its turn: files
    // that events reported meanwhile are written before it, and may be among its own.
    QList<std::optional<PreparedIndexingResult>> results;
    QList<qsizetype> batchSizes;
    for (SettledBatch &batch : settled) {
        if (!batch.isComplete())
            break;
        batchSizes.append(batch.results.size());
        results.append(std::move(batch.results));
    }
    QList<DiscoveredFile> covered = files.mid(0, results.size());
    outcome.run = assembleBatch(std::move(covered), std::move(results), {});
    outcome.run.batchSizes = std::move(batchSizes);
    return outcome;
}

// The health is recounted at most this often while batches are written.
constexpr std::chrono::seconds healthRefreshInterval {1};

// Started and left to run: the batch loop waits on write->finished instead.
QCoro::Task<void> runBatchWrite(IndexCoordinator &coordinator, PreparedIndexingBatch batch,
                                std::shared_ptr<BatchWriteInFlight> write)
{
    try {
        co_await coordinator.writeIndexingBatch(std::move(batch));
    } catch (...) {
        write->failure = std::current_exception();
        write->nextBatch.cancel();
    }
    write->finished.complete();
}

// Waits for the write, when there is one, and throws its failure.
QCoro::Task<void> finishedWrite(std::shared_ptr<BatchWriteInFlight> write)
{
    if (!write)
        co_return;
    co_await write->finished;
    if (write->failure)
        std::rethrow_exception(write->failure);
}

// A file prepared before its batch's turn because it is among the scan's largest. Its
// batch claims it when it comes to the file: the outcome then goes into that batch's slot,
// at once or when the preparation ends. An outcome waiting for its batch is not counted
// in the lookahead's bytes; there are never more of them than half the window.
struct AheadWrite;

struct HeadStart {
    std::optional<DocumentRecord> existing;
    std::optional<PreparedIndexingResult> result;
    // Weak: the batch holds its claimed head starts. One that has gone (its records were
    // read again) needs the outcome no more.
    std::weak_ptr<AheadWrite> batch;
    qsizetype slot = 0;
    CancellationSource cancellation;
};

// One write of the concurrent pipeline, settled ahead of its turn: a run of whole batches
// that needed nothing read, or one batch whose other files are prepared in the pipeline's
// slots.
struct AheadWrite {
    qsizetype start = 0;
    QList<DiscoveredFile> files;
    std::optional<PreparedIndexingBatch> run;
    SettledBatch settled;
    // The places in files of the files the records did not settle, and their results.
    QList<qsizetype> unsettled;
    QList<std::optional<PreparedIndexingResult>> prepared;
    qsizetype started = 0;
    qsizetype ended = 0;
    // The texts its prepared files hold, in bytes.
    qint64 textBytes = 0;
    // Stops its preparations: the scan ended, or its records were read before files that
    // events reported were written.
    CancellationSource cancellation;
    // The head starts it claimed, which stop with its own preparations.
    std::vector<std::shared_ptr<HeadStart>> claimed;

    void cancel() const
    {
        cancellation.cancel();
        for (const std::shared_ptr<HeadStart> &head : claimed)
            head->cancellation.cancel();
    }

    bool isPrepared() const { return run || ended == unsettled.size(); }
    qsizetype batchCount() const { return run ? std::max<qsizetype>(run->batchSizes.size(), 1) : 1; }
    bool holdsAnyOf(const QSet<QString> &paths) const
    {
        return std::any_of(files.cbegin(), files.cend(),
                           [&paths](const DiscoveredFile &file) { return paths.contains(file.url.toLocalFile()); });
    }
};

// What the concurrent pipeline's preparations and its write share with its loop.
struct ConcurrentPreparations {
    std::deque<std::shared_ptr<AheadWrite>> ahead;
    qsizetype running = 0;
    // Completed when a preparation or a write ends; the loop takes a fresh one each time it
    // looks at the state, so nothing that ends after that look goes unnoticed.
    std::shared_ptr<CoroutineWaitList> wake = std::make_shared<CoroutineWaitList>();

    // The head starts no batch has claimed yet, by path.
    QHash<QString, std::shared_ptr<HeadStart>> headStarts;
    // The paths whose preparations run, cancelled ones and head starts included, until each
    // has closed its record in the attempt journal: a second attempt at the same file
    // meanwhile would be refused there, and the file stored as failed.
    QHash<QString, qsizetype> preparing;

    bool isPreparing(const QString &path) const { return preparing.contains(path); }
    QSet<QString> preparingPaths() const
    {
        QSet<QString> paths;
        for (auto path = preparing.cbegin(); path != preparing.cend(); ++path)
            paths.insert(path.key());
        return paths;
    }
    void startPreparing(const QString &path)
    {
        ++running;
        ++preparing[path];
    }
    // Wakes the loop, which may start what waited for the path.
    void endPreparing(const QString &path)
    {
        --running;
        if (const auto found = preparing.find(path); found != preparing.end() && --found.value() == 0)
            preparing.erase(found);
        wake->complete();
    }

    void cancelFrom(qsizetype first) const
    {
        for (qsizetype index = first; index < qsizetype(ahead.size()); ++index)
            ahead[size_t(index)]->cancel();
    }
    void cancelAll()
    {
        cancelFrom(0);
        dropHeadStarts([](const QString &) { return true; });
    }
    // Stops the unclaimed head starts of the paths given; their files are prepared again
    // in their batches' turn.
    void dropHeadStarts(const std::function<bool(const QString &)> &drops)
    {
        for (auto head = headStarts.begin(); head != headStarts.end();) {
            if (drops(head.key())) {
                head.value()->cancellation.cancel();
                head = headStarts.erase(head);
            } else {
                ++head;
            }
        }
    }
    // Gives slot of write the head start of path, when there is one prepared for the record
    // the batch settled; false when the batch must prepare the file itself.
    bool claimHeadStart(const std::shared_ptr<AheadWrite> &write, qsizetype slot, const QString &path,
                        const std::optional<DocumentRecord> &existing);
};

qint64 heldTextBytes(const PreparedIndexingResult &result)
{
    if (!result.operation)
        return 0;
    const auto *upsert = std::get_if<IndexPersistenceOperation::Upsert>(&result.operation->operation);
    return upsert ? upsert->mutation.text.size() * qint64(sizeof(QChar)) : 0;
}

// Puts a prepared outcome into its slot of write, whichever preparation it came from.
void deliverPrepared(AheadWrite &write, qsizetype slot, PreparedIndexingResult result)
{
    write.textBytes += heldTextBytes(result);
    write.prepared[slot] = std::move(result);
    ++write.ended;
}

QCoro::Task<void> prepareAhead(std::shared_ptr<ConcurrentPreparations> pipeline, std::shared_ptr<AheadWrite> write,
                               qsizetype slot, DiscoveredFile file, std::optional<DocumentRecord> existing,
                               ExtractionRegistry registry, double scanStartedAt,
                               IndexCoordinator::OnlineOnlyTest isOnlineOnly,
                               std::shared_ptr<ExtractionAttemptJournal> journal,
                               std::shared_ptr<SQLiteIndexStore> store)
{
    const QString path = file.url.toLocalFile();
    pipeline->startPreparing(path);
    PreparedIndexingResult result = co_await IndexCoordinator::prepareIndexingResult(
        std::move(file), std::move(existing), std::move(registry), scanStartedAt, std::move(isOnlineOnly),
        std::move(journal), std::move(store), write->cancellation.token());
    deliverPrepared(*write, slot, std::move(result));
    pipeline->endPreparing(path);
}

bool ConcurrentPreparations::claimHeadStart(const std::shared_ptr<AheadWrite> &write, qsizetype slot,
                                            const QString &path, const std::optional<DocumentRecord> &existing)
{
    const auto found = headStarts.find(path);
    if (found == headStarts.end())
        return false;
    const std::shared_ptr<HeadStart> head = found.value();
    headStarts.erase(found);
    // A record that changed since the head start was settled makes its outcome stale.
    if (head->existing != existing) {
        head->cancellation.cancel();
        return false;
    }
    write->claimed.push_back(head);
    if (head->result) {
        deliverPrepared(*write, slot, std::move(*std::exchange(head->result, std::nullopt)));
    } else {
        head->batch = write;
        head->slot = slot;
    }
    return true;
}

QCoro::Task<void> prepareHeadStart(std::shared_ptr<ConcurrentPreparations> pipeline, std::shared_ptr<HeadStart> head,
                                   DiscoveredFile file, ExtractionRegistry registry, double scanStartedAt,
                                   IndexCoordinator::OnlineOnlyTest isOnlineOnly,
                                   std::shared_ptr<ExtractionAttemptJournal> journal,
                                   std::shared_ptr<SQLiteIndexStore> store)
{
    const QString path = file.url.toLocalFile();
    pipeline->startPreparing(path);
    PreparedIndexingResult result = co_await IndexCoordinator::prepareIndexingResult(
        std::move(file), head->existing, std::move(registry), scanStartedAt, std::move(isOnlineOnly),
        std::move(journal), std::move(store), head->cancellation.token());
    if (const std::shared_ptr<AheadWrite> write = head->batch.lock()) {
        deliverPrepared(*write, head->slot, std::move(result));
    } else {
        head->result = std::move(result);
    }
    pipeline->endPreparing(path);
}

// The files to start ahead of their turn: the count largest of at least minimumBytes,
// beyond the first batch (which starts at once anyway), with the records that settle
// them; a file its record settles without reading needs no head start. Runs in
// background work.
QList<std::pair<DiscoveredFile, std::optional<DocumentRecord>>>
settleHeadStarts(const QList<DiscoveredFile> &files, qsizetype count, qint64 minimumBytes, qsizetype batchSize,
                 const SQLiteIndexStore &records, const ExtractionRegistry &registry, double scanStartedAt,
                 const IndexCoordinator::OnlineOnlyTest &isOnlineOnly, const CancellationToken &token)
{
    std::vector<qsizetype> large;
    for (qsizetype index = batchSize; index < files.size(); ++index) {
        if (files[index].size >= minimumBytes)
            large.push_back(index);
    }
    const auto largest = std::min<size_t>(large.size(), size_t(std::max<qsizetype>(count, 0)));
    std::partial_sort(large.begin(), large.begin() + std::ptrdiff_t(largest), large.end(),
                      [&files](qsizetype a, qsizetype b) { return files[a].size > files[b].size; });
    QList<DiscoveredFile> chosen;
    for (size_t index = 0; index < largest; ++index)
        chosen.append(files[large[index]]);
    QList<std::pair<DiscoveredFile, std::optional<DocumentRecord>>> starts;
    if (chosen.isEmpty())
        return starts;
    const QList<SettledBatch> settled = settleBatches(chosen, chosen.size(), std::chrono::milliseconds::zero(),
                                                      records, registry, scanStartedAt, isOnlineOnly, token);
    for (qsizetype index = 0; index < chosen.size(); ++index) {
        if (settled.first().results[index])
            continue;
        const auto record = settled.first().existing.constFind(chosen[index].url.toLocalFile());
        starts.append({chosen[index], record == settled.first().existing.cend()
                                          ? std::nullopt
                                          : std::optional<DocumentRecord>(*record)});
    }
    return starts;
}

// Started beside runBatchWrite, so the loop that waits for preparations hears of the write's end too.
QCoro::Task<void> wakeWhenWritten(std::shared_ptr<BatchWriteInFlight> write,
                                  std::shared_ptr<ConcurrentPreparations> pipeline)
{
    co_await write->finished;
    pipeline->wake->complete();
}

} // namespace

bool IndexCoordinator::hasPriorityChanges(const QSet<QString> &leaving) const
{
    return std::any_of(m_roots.cbegin(), m_roots.cend(), [this, &leaving](const IndexRoot &root) {
        const auto batch = m_pendingIncrementalChanges.find(root.path);
        if (batch == m_pendingIncrementalChanges.end())
            return false;
        const QHash<QString, quint64> &paths = batch->second.priorityPaths;
        for (auto entry = paths.cbegin(); entry != paths.cend(); ++entry) {
            if (!leaving.contains(entry.key()))
                return true;
        }
        return false;
    });
}

QCoro::Task<QSet<QString>> IndexCoordinator::processPriorityChanges(CancellationToken token, QSet<QString> leaving)
{
    QPointer<IndexCoordinator> self(this);
    QSet<QString> taken;
    QList<PriorityEntry> entries;
    for (const IndexRoot &root : std::as_const(m_roots)) {
        const auto batch = m_pendingIncrementalChanges.find(root.path);
        if (batch == m_pendingIncrementalChanges.end())
            continue;
        for (auto entry = batch->second.priorityPaths.cbegin(); entry != batch->second.priorityPaths.cend(); ++entry) {
            if (!leaving.contains(entry.key()))
                entries.append({root, entry.key(), entry.value()});
        }
    }
    if (entries.isEmpty())
        co_return taken;
    std::stable_sort(entries.begin(), entries.end(), [](const PriorityEntry &a, const PriorityEntry &b) {
        return a.eventID != b.eventID ? a.eventID > b.eventID : a.path < b.path;
    });
    entries.resize(std::min<qsizetype>(entries.size(), m_priorityFilesPerBatch));
    token.throwIfCancelled();
    for (const PriorityEntry &entry : std::as_const(entries)) {
        taken.insert(entry.path);
        const auto batch = m_pendingIncrementalChanges.find(entry.root.path);
        if (batch != m_pendingIncrementalChanges.end())
            batch->second.priorityPaths.remove(entry.path);
    }

    const FileSystemScanner scanner = m_scanner;
    auto discover = withBackgroundWork(
        [scanner, entries] {
            QList<DiscoveredFile> files;
            for (const PriorityEntry &entry : entries) {
                const QUrl url = QUrl::fromLocalFile(entry.path);
                if (!scanner.shouldIndex(url, entry.root))
                    continue;
                // A file that vanished or cannot be read is simply not indexed early.
                try {
                    if (std::optional<DiscoveredFile> file = scanner.makeDiscoveredFile(url, entry.root))
                        files.append(std::move(*file));
                } catch (const CancellationError &) {
                    throw;
                } catch (const std::exception &) {
                }
            }
            return files;
        },
        token);
    const QList<DiscoveredFile> files = co_await discover;
    token.throwIfCancelled();
    if (files.isEmpty() || !self)
        co_return taken;
    registerWorkItems(files.size());
    const qint64 before = m_pendingContentMutations;
    co_await processBatch(files, wallClockSeconds(), token);
    if (!self || m_pendingContentMutations <= before)
        co_return taken;
    flushContentMutations();
    log(QStringLiteral("Processed ") + QString::number(files.size())
            + QStringLiteral(" recent file change(s) during the import"),
        DebugLogLevel::info);
    co_return taken;
}

QCoro::Task<bool> IndexCoordinator::index(QList<DiscoveredFile> files, double scanStartedAt, CancellationToken token)
{
    if (files.isEmpty())
        co_return true;
    if (m_indexingPipeline == IndexingPipeline::designed)
        co_return co_await indexBatchByBatch(std::move(files), scanStartedAt, std::move(token));
    co_return co_await indexConcurrently(std::move(files), scanStartedAt, std::move(token));
}

QCoro::Task<bool> IndexCoordinator::indexBatchByBatch(QList<DiscoveredFile> files, double scanStartedAt,
                                                      CancellationToken token)
{
    QPointer<IndexCoordinator> self(this);
    registerWorkItems(files.size());
    // Each batch is written while the next one is prepared, and the writes follow one
    // another in batch order. The next batch's records are read on a read-only
    // connection, as the write connection is busy; the write in flight cannot change
    // them, since every file belongs to one batch only.
    std::shared_ptr<SQLiteIndexStore> records = m_store;
    std::shared_ptr<BatchWriteInFlight> write;
    BootClock::time_point lastRefresh = BootClock::now();
    bool stopped = false;
    std::exception_ptr failure;
    // A run starts and ends on the batches' bounds, so every batch is logged and counted as
    // it would be on its own.
    const qsizetype runLength =
        std::max<qint64>(1, m_settledRunLength / m_persistenceBatchSize) * m_persistenceBatchSize;
    for (qsizetype start = 0; start < files.size() && !stopped && !failure;) {
        if (token.isCancelled()) {
            stopped = true;
            break;
        }
        try {
            // Files that events reported meanwhile are written between two batches: after
            // the write in flight, so that no older text lands after theirs, and before the
            // next batch reads its records, which may include theirs.
            if (hasPriorityChanges()) {
                co_await finishedWrite(write);
                if (!self)
                    break;
                co_await processPriorityChanges(token);
                if (!self)
                    break;
            }
            if (write && records == m_store) {
                auto open = withBackgroundWork(
                    [path = m_store->databaseURL()] { return std::make_shared<SQLiteIndexStore>(path, true); }, token);
                records = co_await open;
            }
            const CancellationSource preparation = write ? write->nextBatch : CancellationSource();
            const CancellationRegistration scanCancelled = token.onCancel([preparation] { preparation.cancel(); });
            PreparedIndexingBatch batch =
                co_await prepareNextWrite(files.mid(start, runLength), records, scanStartedAt, preparation.token());
            co_await finishedWrite(write);
            if (!self)
                break;
            start += batch.files.size();
            if (BootClock::now() - lastRefresh >= healthRefreshInterval) {
                lastRefresh = BootClock::now();
                co_await refreshHealth();
                if (!self)
                    break;
            }
            write = std::make_shared<BatchWriteInFlight>();
            runBatchWrite(*this, std::move(batch), write);
        } catch (const CancellationError &) {
            stopped = true;
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // Whatever ends the loop, the write in flight ends first; its failure comes before
    // anything that happened to the batch after it.
    if (write) {
        co_await write->finished;
        if (write->failure)
            failure = write->failure;
    }
    if (!self)
        co_return false;
    co_return co_await finishIndexing(failure, stopped);
}

QCoro::Task<bool> IndexCoordinator::indexConcurrently(QList<DiscoveredFile> files, double scanStartedAt,
                                                      CancellationToken token)
{
    QPointer<IndexCoordinator> self(this);
    registerWorkItems(files.size());
    // The writes follow one another in batch order, as batch by batch; the preparations run
    // ahead of them across the batches' bounds. A write ahead of its turn is settled on a
    // read-only connection once a write is in flight: no write of the scan changes the
    // records of another write's files.
    auto pipeline = std::make_shared<ConcurrentPreparations>();
    const CancellationRegistration scanCancelled = token.onCancel([pipeline] { pipeline->cancelAll(); });
    std::shared_ptr<SQLiteIndexStore> records = m_store;
    std::shared_ptr<BatchWriteInFlight> write;
    BootClock::time_point lastRefresh = BootClock::now();
    bool stopped = false;
    std::exception_ptr failure;
    qsizetype settledUpTo = 0;
    // One share of the files that events reported goes between two writes.
    bool priorityTaken = false;
    const qsizetype runLength =
        std::max<qint64>(1, m_settledRunLength / m_persistenceBatchSize) * m_persistenceBatchSize;
    try {
        // Half the window at most, so that the first batches still move while the largest
        // files are read.
        const qsizetype headStartCount = std::max<qint64>(maxConcurrentFilePreparations() / 2, 1);
        auto settleHeads = withBackgroundWork(
            [records, files, headStartCount, minimumBytes = m_headStartMinimumBytes,
             batchSize = m_persistenceBatchSize, registry = m_registry, scanStartedAt,
             isOnlineOnly = m_isOnlineOnly](const CancellationToken &token) {
                return settleHeadStarts(files, headStartCount, minimumBytes, batchSize, *records, registry,
                                        scanStartedAt, isOnlineOnly, token);
            },
            token);
        const QList<std::pair<DiscoveredFile, std::optional<DocumentRecord>>> heads = co_await settleHeads;
        if (!self)
            co_return false;
        for (const auto &[file, existing] : heads) {
            auto head = std::make_shared<HeadStart>();
            head->existing = existing;
            pipeline->headStarts.insert(file.url.toLocalFile(), head);
            prepareHeadStart(pipeline, head, file, m_registry, scanStartedAt, m_isOnlineOnly, m_extractionJournal,
                             m_store);
        }
        for (;;) {
            pipeline->wake = std::make_shared<CoroutineWaitList>();
            if (token.isCancelled()) {
                stopped = true;
                break;
            }
            const bool writing = write && !write->finished.isDone();
            if (write && !writing && write->failure)
                break;
            std::deque<std::shared_ptr<AheadWrite>> &ahead = pipeline->ahead;
            if (!writing && ahead.empty() && settledUpTo >= files.size())
                break;

            // Files that events reported are written between two writes, after the one before
            // so that no older text lands after theirs. A write ahead that holds one of them
            // read its records before, so it and those after it are settled again. A file
            // the pipeline is still preparing (an event on a file under way, say a change of
            // its permissions) is left for a later step: the attempt journal admits one
            // attempt at a file at a time, and would have this step store it as failed.
            const QSet<QString> preparing = pipeline->preparingPaths();
            if (!writing && !priorityTaken && hasPriorityChanges(preparing)) {
                priorityTaken = true;
                const QSet<QString> taken = co_await processPriorityChanges(token, preparing);
                if (!self)
                    break;
                const auto stale = std::find_if(ahead.begin(), ahead.end(),
                                                [&taken](const auto &next) { return next->holdsAnyOf(taken); });
                if (stale != ahead.end()) {
                    settledUpTo = (*stale)->start;
                    pipeline->cancelFrom(stale - ahead.begin());
                    ahead.erase(stale, ahead.end());
                }
                pipeline->dropHeadStarts([&taken](const QString &path) { return taken.contains(path); });
                continue;
            }
            if (!writing && !ahead.empty() && ahead.front()->isPrepared()) {
                const std::shared_ptr<AheadWrite> next = ahead.front();
                ahead.pop_front();
                PreparedIndexingBatch batch;
                if (next->run) {
                    batch = std::move(*next->run);
                } else {
                    QList<PreparedIndexingResult> prepared;
                    prepared.reserve(next->prepared.size());
                    for (std::optional<PreparedIndexingResult> &result : next->prepared)
                        prepared.append(std::move(*result));
                    batch = assembleBatch(std::move(next->files), std::move(next->settled.results),
                                          std::move(prepared));
                }
                if (BootClock::now() - lastRefresh >= healthRefreshInterval) {
                    lastRefresh = BootClock::now();
                    co_await refreshHealth();
                    if (!self)
                        break;
                }
                write = std::make_shared<BatchWriteInFlight>();
                priorityTaken = false;
                runBatchWrite(*this, std::move(batch), write);
                wakeWhenWritten(write, pipeline);
                continue;
            }

            // The window is asked afresh whenever a slot frees, so a person who starts
            // typing narrows it within a file or so. A file whose earlier preparation still
            // runs (one cancelled with a write settled again, or a head start whose record
            // changed) waits for its end, and the files of its write behind it with it.
            const qint64 width = maxConcurrentFilePreparations();
            for (const std::shared_ptr<AheadWrite> &next : ahead) {
                while (pipeline->running < width && next->started < next->unsettled.size()) {
                    const qsizetype slot = next->started;
                    const DiscoveredFile &file = next->files[next->unsettled[slot]];
                    const QString path = file.url.toLocalFile();
                    const auto record = next->settled.existing.constFind(path);
                    const std::optional<DocumentRecord> existing = record == next->settled.existing.cend()
                        ? std::nullopt
                        : std::optional<DocumentRecord>(*record);
                    if (pipeline->claimHeadStart(next, slot, path, existing)) {
                        ++next->started;
                        continue;
                    }
                    if (pipeline->isPreparing(path))
                        break;
                    ++next->started;
                    prepareAhead(pipeline, next, slot, file, existing, m_registry, scanStartedAt, m_isOnlineOnly,
                                 m_extractionJournal, m_store);
                }
            }

            // The next write is settled once every file ahead has started, so a slot that
            // frees finds work, and only while the lookahead holds less than its bounds.
            bool everyFileStarted = true;
            qsizetype batchesAhead = 0;
            qint64 bytesAhead = 0;
            for (const std::shared_ptr<AheadWrite> &next : ahead) {
                everyFileStarted = everyFileStarted && next->started == next->unsettled.size();
                batchesAhead += next->batchCount();
                bytesAhead += next->textBytes;
            }
            if (settledUpTo < files.size()
                && (ahead.empty()
                    || (everyFileStarted && batchesAhead < m_lookaheadBatches && bytesAhead < m_lookaheadTextBytes))) {
                if (writing && records == m_store) {
                    auto open = withBackgroundWork(
                        [path = m_store->databaseURL()] { return std::make_shared<SQLiteIndexStore>(path, true); },
                        token);
                    records = co_await open;
                    if (!self)
                        break;
                }
                const QList<DiscoveredFile> front = files.mid(settledUpTo, runLength);
                auto settle = withBackgroundWork(
                    [records, front, batchSize = m_persistenceBatchSize, timeLimit = m_settledRunTimeLimit,
                     registry = m_registry, scanStartedAt,
                     isOnlineOnly = m_isOnlineOnly](const CancellationToken &token) {
                        return settleRun(front, batchSize, timeLimit, *records, registry, scanStartedAt,
                                         isOnlineOnly, token);
                    },
                    token);
                SettledRun settled = co_await settle;
                if (!self)
                    break;
                // A job cancelled meanwhile settles its files as cancelled: the check at the
                // top of the loop ends the scan before they could be written.
                auto next = std::make_shared<AheadWrite>();
                next->start = settledUpTo;
                if (settled.first) {
                    next->files = front.mid(0, m_persistenceBatchSize);
                    next->settled = std::move(*settled.first);
                    for (qsizetype index = 0; index < next->files.size(); ++index) {
                        if (!next->settled.results[index])
                            next->unsettled.append(index);
                    }
                    next->prepared.resize(next->unsettled.size());
                } else {
                    next->files = settled.run.files;
                    next->run = std::move(settled.run);
                }
                settledUpTo += next->files.size();
                pipeline->ahead.push_back(std::move(next));
                continue;
            }
            const std::shared_ptr<CoroutineWaitList> wake = pipeline->wake;
            co_await *wake;
        }
    } catch (const CancellationError &) {
        stopped = true;
    } catch (...) {
        failure = std::current_exception();
    }
    // Whatever ends the loop, nothing more is prepared, and the write in flight and every
    // preparation end first; the write's failure comes before anything that happened to
    // the writes after it.
    pipeline->cancelAll();
    if (write) {
        co_await write->finished;
        if (write->failure)
            failure = write->failure;
    }
    for (;;) {
        pipeline->wake = std::make_shared<CoroutineWaitList>();
        if (pipeline->running == 0)
            break;
        const std::shared_ptr<CoroutineWaitList> wake = pipeline->wake;
        co_await *wake;
    }
    if (!self)
        co_return false;
    co_return co_await finishIndexing(failure, stopped);
}

QCoro::Task<bool> IndexCoordinator::finishIndexing(std::exception_ptr failure, bool stopped)
{
    QPointer<IndexCoordinator> self(this);
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception &error) {
            const QString sentence =
                scanFailureMessage(error, QStringLiteral("Indexing stopped because results could not be saved"));
            modifyHealth([sentence](IndexHealth &health) { health.lastError = sentence; });
            log(sentence, DebugLogLevel::error);
        }
        std::rethrow_exception(failure);
    }
    if (stopped)
        co_return false;
    co_await refreshHealth();
    co_return !self.isNull();
}

QCoro::Task<void> IndexCoordinator::processBatch(QList<DiscoveredFile> files, double scanStartedAt,
                                                 CancellationToken token)
{
    QPointer<IndexCoordinator> self(this);
    PreparedIndexingBatch batch = co_await prepareIndexingBatch(std::move(files), m_store, scanStartedAt, token);
    if (self)
        co_await writeIndexingBatch(std::move(batch));
}

QCoro::Task<PreparedIndexingBatch> IndexCoordinator::prepareIndexingBatch(QList<DiscoveredFile> files,
                                                                         std::shared_ptr<SQLiteIndexStore> records,
                                                                         double scanStartedAt, CancellationToken token)
{
    QPointer<IndexCoordinator> self(this);
    // One background job reads the batch's records and settles every file whose record
    // says enough (on a rescan, nearly all of them); only the others are prepared one by one.
    const qsizetype size = files.size();
    auto settle = withBackgroundWork(
        [records, files, size, timeLimit = m_settledRunTimeLimit, registry = m_registry, scanStartedAt,
         isOnlineOnly = m_isOnlineOnly](const CancellationToken &token) {
            return settleBatches(files, std::max<qsizetype>(size, 1), timeLimit, *records, registry, scanStartedAt,
                                 isOnlineOnly, token);
        },
        token);
    QList<SettledBatch> settled = co_await settle;
    if (!self)
        co_return PreparedIndexingBatch {};
    SettledBatch batch;
    if (!settled.isEmpty())
        batch = std::move(settled.first());
    co_return co_await finishBatch(*this, std::move(files), std::move(batch), scanStartedAt, token);
}

QCoro::Task<PreparedIndexingBatch> IndexCoordinator::prepareNextWrite(QList<DiscoveredFile> files,
                                                                     std::shared_ptr<SQLiteIndexStore> records,
                                                                     double scanStartedAt, CancellationToken token)
{
    QPointer<IndexCoordinator> self(this);
    const qsizetype batchSize = m_persistenceBatchSize;
    auto settle = withBackgroundWork(
        [records, files, batchSize, timeLimit = m_settledRunTimeLimit, registry = m_registry, scanStartedAt,
         isOnlineOnly = m_isOnlineOnly](const CancellationToken &token) {
            return settleRun(files, batchSize, timeLimit, *records, registry, scanStartedAt, isOnlineOnly, token);
        },
        token);
    SettledRun settled = co_await settle;
    if (!self)
        co_return PreparedIndexingBatch {};
    if (!settled.first) {
        // A cancelled job settles its files as cancelled, and a failed write before it
        // cancels it: nothing of the run may be written then.
        if (token.isCancelled())
            throw CancellationError();
        co_return std::move(settled.run);
    }
    QList<DiscoveredFile> batch = files.mid(0, batchSize);
    co_return co_await finishBatch(*this, std::move(batch), std::move(*settled.first), scanStartedAt, token);
}

QCoro::Task<void> IndexCoordinator::writeIndexingBatch(PreparedIndexingBatch batch)
{
    QPointer<IndexCoordinator> self(this);
    const std::shared_ptr<SQLiteIndexStore> store = m_store;
    if (!batch.operations.isEmpty()) {
        auto write = withBackgroundWork([store, operations = batch.operations] { store->apply(operations); },
                                        CancellationToken());
        co_await write;
        if (self && batch.contentChanges > 0)
            m_pendingContentMutations += batch.contentChanges;
    }
    if (!batch.checkpoints.isEmpty()) {
        auto remove = withBackgroundWork(
            [checkpoints = batch.checkpoints] {
                for (const OCRPageCheckpoint &checkpoint : checkpoints) {
                    // A checkpoint left behind is pruned later; it must not fail the batch.
                    try {
                        OCRPageCheckpoints::remove(checkpoint);
                    } catch (const std::exception &) {
                    }
                }
            },
            CancellationToken());
        try {
            co_await remove;
        } catch (const std::exception &) {
        }
    }
    if (!self)
        co_return;

    const QList<qsizetype> batchSizes =
        batch.batchSizes.isEmpty() ? QList<qsizetype> {batch.results.size()} : batch.batchSizes;
    std::map<QString, PendingChangeBatch> interrupted;
    qsizetype interruptedCount = 0;
    qsizetype first = 0;
    for (const qsizetype size : batchSizes) {
        qint64 unchanged = 0;
        qint64 changed = 0;
        qint64 deferred = 0;
        for (qsizetype index = first; index < first + size; ++index) {
            const QString path = batch.files[index].url.toLocalFile();
            const PreparedIndexingResult &result = batch.results[index];
            if (result.interrupted) {
                interrupted[batch.files[index].rootPath].addWithoutEvent(path);
                ++interruptedCount;
            }
            if (result.deferredOnlineOnly) {
                m_deferredOnlineOnlyPaths.insert(path);
                ++deferred;
                continue;
            }
            m_deferredOnlineOnlyPaths.remove(path);
            if (result.logLevel == DebugLogLevel::info) {
                ++unchanged;
            } else {
                ++changed;
                log(result.logMessage, result.logLevel);
            }
        }
        first += size;
        const qint64 deferredCount = m_deferredOnlineOnlyPaths.size();
        modifyHealth([deferredCount](IndexHealth &health) { health.deferredOnlineOnly = deferredCount; });
        if (unchanged > 0 || changed > 0 || deferred > 0)
            log(QString::number(unchanged) + QStringLiteral(" unchanged, ") + QString::number(changed)
                    + QStringLiteral(" changed, ") + QString::number(deferred)
                    + QStringLiteral(" online-only deferred"),
                DebugLogLevel::info);
        completeWorkItems(size);
    }
    if (interrupted.empty())
        co_return;
    // Nothing replays a file's event here, and the next full scan may be hours away: an
    // interrupted file goes back among the pending changes after the pause of a failed
    // pass, which doubles while passes in a row leave changes behind, so a file whose
    // extraction is interrupted every time is tried at most about twice an hour.
    for (const auto &[rootPath, changes] : interrupted)
        deferFailedChanges(rootPath, changes);
    log(QStringLiteral("Trying ") + QString::number(interruptedCount) + QStringLiteral(" interrupted file")
            + (interruptedCount == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" again after a pause"),
        DebugLogLevel::info);
}

QCoro::Task<QList<PreparedIndexingResult>>
IndexCoordinator::prepareBatch(QList<DiscoveredFile> files, QHash<QString, DocumentRecord> existingByPath,
                               double scanStartedAt, CancellationToken token)
{
    if (files.isEmpty())
        co_return {};
    auto window = std::make_shared<PreparationWindow>();
    window->results.resize(files.size());
    // Preparations read no coordinator state: each takes its collaborators with it.
    const auto enqueueNext = [&] {
        if (window->next >= files.size())
            return;
        const qsizetype index = window->next++;
        const DiscoveredFile &file = files[index];
        const auto record = existingByPath.constFind(file.url.toLocalFile());
        ++window->running;
        prepareOne(window, index, file,
                   record == existingByPath.cend() ? std::nullopt : std::optional<DocumentRecord>(*record),
                   m_registry, scanStartedAt, m_isOnlineOnly, m_extractionJournal, m_store, token);
    };
    // A preparation may end before anything waits for it (its background work can finish
    // before it is awaited), even inside enqueueNext(): the count of running preparations,
    // not the wake-up, says how many new ones to start. The window is asked afresh each
    // time, as the concurrent pipeline's narrows while the person is active. The first
    // window's worth starts even when cancelled, and each settles as cancelled.
    for (;;) {
        window->anyFinished = std::make_shared<CoroutineWaitList>();
        const qint64 width = maxConcurrentFilePreparations();
        while (window->running < width && window->next < files.size()
               && (window->next < width || !token.isCancelled()))
            enqueueNext();
        if (window->running == 0)
            break;
        const std::shared_ptr<CoroutineWaitList> signal = window->anyFinished;
        co_await *signal;
    }
    QList<PreparedIndexingResult> results;
    for (std::optional<PreparedIndexingResult> &prepared : window->results) {
        if (prepared)
            results.append(std::move(*prepared));
    }
    co_return results;
}
