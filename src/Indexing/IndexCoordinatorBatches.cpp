#include "Indexing/IndexCoordinator.h"

#include "Extractors/OCRPageCheckpoints.h"
#include "Indexing/ExtractionAttemptJournal.h"
#include "Store/SQLiteIndexStore.h"
#include "Support/CancellationError.h"
#include "Support/CoroutineWaitList.h"
#include "Support/WallClock.h"
#include "Support/WithBackgroundWork.h"

#include <QUrl>

#include <algorithm>
#include <chrono>
#include <memory>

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
    qsizetype finished = 0;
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
    ++window->finished;
    window->anyFinished->complete();
}

} // namespace

QCoro::Task<void> IndexCoordinator::processPriorityChanges(CancellationToken token)
{
    QPointer<IndexCoordinator> self(this);
    QList<PriorityEntry> entries;
    for (const IndexRoot &root : std::as_const(m_roots)) {
        const auto batch = m_pendingIncrementalChanges.find(root.path);
        if (batch == m_pendingIncrementalChanges.end())
            continue;
        for (auto entry = batch->second.priorityPaths.cbegin(); entry != batch->second.priorityPaths.cend(); ++entry)
            entries.append({root, entry.key(), entry.value()});
    }
    if (entries.isEmpty())
        co_return;
    std::stable_sort(entries.begin(), entries.end(), [](const PriorityEntry &a, const PriorityEntry &b) {
        return a.eventID != b.eventID ? a.eventID > b.eventID : a.path < b.path;
    });
    entries.resize(std::min<qsizetype>(entries.size(), m_priorityFilesPerBatch));
    token.throwIfCancelled();
    for (const PriorityEntry &entry : std::as_const(entries)) {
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
        co_return;
    registerWorkItems(files.size());
    const qint64 before = m_pendingContentMutations;
    co_await processBatch(files, wallClockSeconds(), token);
    if (!self || m_pendingContentMutations <= before)
        co_return;
    flushContentMutations();
    log(QStringLiteral("Processed ") + QString::number(files.size())
            + QStringLiteral(" recent file change(s) during the import"),
        DebugLogLevel::info);
}

QCoro::Task<void> IndexCoordinator::processBatch(QList<DiscoveredFile> files, double scanStartedAt,
                                                 CancellationToken token)
{
    QPointer<IndexCoordinator> self(this);
    const std::shared_ptr<SQLiteIndexStore> store = m_store;
    QStringList paths;
    for (const DiscoveredFile &file : std::as_const(files))
        paths.append(file.url.toLocalFile());

    // One background job reads the batch's records and settles every file whose record
    // says enough (on a rescan, nearly all of them); only the others are prepared one by one.
    struct Settled {
        QHash<QString, DocumentRecord> existing;
        QList<std::optional<PreparedIndexingResult>> results;
    };
    auto settle = withBackgroundWork(
        [store, paths, files, registry = m_registry, scanStartedAt,
         isOnlineOnly = m_isOnlineOnly](const CancellationToken &token) {
            Settled settled {store->fetchDocuments(paths), {}};
            settled.results =
                decideWithoutReading(files, settled.existing, registry, scanStartedAt, isOnlineOnly, token);
            return settled;
        },
        token);
    Settled settled = co_await settle;
    if (!self)
        co_return;
    QList<DiscoveredFile> unsettled;
    for (qsizetype index = 0; index < files.size(); ++index) {
        if (!settled.results[index])
            unsettled.append(files[index]);
    }
    QList<PreparedIndexingResult> prepared = co_await prepareBatch(unsettled, settled.existing, scanStartedAt, token);

    // Each preparation has closed its own attempt in the journal, so an attempt left open
    // still means a crash during its extraction.
    if (token.isCancelled())
        throw CancellationError();
    QList<PreparedIndexingResult> results;
    results.reserve(files.size());
    qsizetype next = 0;
    for (std::optional<PreparedIndexingResult> &result : settled.results)
        results.append(result ? std::move(*result) : std::move(prepared[next++]));

    for (const PreparedIndexingResult &result : std::as_const(results)) {
        if (result.storageError)
            std::rethrow_exception(result.storageError);
    }
    // The settled files' seen updates lead the list, so the store writes them with one
    // statement; a batch's files have paths of their own, so the order of their writes
    // changes nothing.
    QList<IndexPersistenceOperation> operations;
    qint64 contentChanges = 0;
    QList<OCRPageCheckpoint> checkpoints;
    for (const bool settledFirst : {true, false}) {
        for (qsizetype index = 0; index < results.size(); ++index) {
            const PreparedIndexingResult &result = results[index];
            if (settled.results[index].has_value() != settledFirst || !result.operation)
                continue;
            operations.append(*result.operation);
            if (!std::holds_alternative<IndexPersistenceOperation::MarkSeen>(result.operation->operation))
                ++contentChanges;
        }
    }
    for (const PreparedIndexingResult &result : std::as_const(results)) {
        if (result.completedOCRCheckpoint)
            checkpoints.append(*result.completedOCRCheckpoint);
    }
    if (!operations.isEmpty()) {
        auto write = withBackgroundWork([store, operations] { store->apply(operations); }, CancellationToken());
        co_await write;
        if (self && contentChanges > 0)
            m_pendingContentMutations += contentChanges;
    }
    if (!checkpoints.isEmpty()) {
        auto remove = withBackgroundWork(
            [checkpoints] {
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

    qint64 unchanged = 0;
    qint64 changed = 0;
    qint64 deferred = 0;
    for (qsizetype index = 0; index < results.size(); ++index) {
        const QString path = files[index].url.toLocalFile();
        const PreparedIndexingResult &result = results[index];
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
    const qint64 deferredCount = m_deferredOnlineOnlyPaths.size();
    modifyHealth([deferredCount](IndexHealth &health) { health.deferredOnlineOnly = deferredCount; });
    if (unchanged > 0 || changed > 0 || deferred > 0)
        log(QString::number(unchanged) + QStringLiteral(" unchanged, ") + QString::number(changed)
                + QStringLiteral(" changed, ") + QString::number(deferred) + QStringLiteral(" online-only deferred"),
            DebugLogLevel::info);
    completeWorkItems(results.size());
}

QCoro::Task<QList<PreparedIndexingResult>>
IndexCoordinator::prepareBatch(QList<DiscoveredFile> files, QHash<QString, DocumentRecord> existingByPath,
                               double scanStartedAt, CancellationToken token)
{
    if (files.isEmpty())
        co_return {};
    auto window = std::make_shared<PreparationWindow>();
    window->results.resize(files.size());
    const qsizetype width = std::min<qsizetype>(files.size(), m_maxConcurrentFilePreparations);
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
    for (qsizetype started = 0; started < width; ++started)
        enqueueNext();
    // A preparation may end before anything waits for it (its background work can finish
    // before it is awaited), even inside enqueueNext(): the count of ended preparations,
    // not the wake-up, says how many new ones to start.
    qsizetype handled = 0;
    for (;;) {
        window->anyFinished = std::make_shared<CoroutineWaitList>();
        for (; handled < window->finished; ++handled) {
            if (!token.isCancelled())
                enqueueNext();
        }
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
