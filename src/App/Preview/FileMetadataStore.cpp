/*
 * Caches one summary per path on the main thread and runs each read on FileMetadataExecutor's
 * threads through a TaskHandle. Each load is tied to its path by a generation number taken when it
 * starts, and finishLoad stores its result only while the in-flight entry still carries that
 * number, so an invalidation in between drops the result. Every use of a cached summary stamps the
 * path with a rising counter, and eviction removes the lowest stamp until the cache is back at
 * summaryCacheLimit.
 */
#include "App/Preview/FileMetadataStore.h"

#include "App/Preview/FileMetadataExecutor.h"
#include "App/Preview/FileMetadataSummaryReader.h"
#include "Support/BackgroundJob.h"

#include <exception>
#include <utility>

// The default reads the file's own facts through FileMetadataSummaryReader.
FileMetadataStore::FileMetadataStore(QObject *parent)
    : FileMetadataStore([](const QString &path) { return FileMetadataSummaryReader::read(path); }, parent)
{
}

FileMetadataStore::FileMetadataStore(SummaryRead read, QObject *parent)
    : QObject(parent)
    , m_read(std::move(read))
{
}

FileMetadataStore::~FileMetadataStore() = default;

void FileMetadataStore::ensureSummary(const SearchResult &result)
{
    if (m_summaries.contains(result.path)) {
        recordAccess(result.path);
        return;
    }
    if (m_inFlightTasks.contains(result.path))
        return;
    startLoad(result.path);
}

QCoro::Task<FileMetadataSummary> FileMetadataStore::refreshSummary(SearchResult result)
{
    if (const auto cached = m_summaries.constFind(result.path); cached != m_summaries.constEnd()) {
        FileMetadataSummary summary = *cached;
        recordAccess(result.path);
        co_return summary;
    }
    const auto running = m_inFlightTasks.constFind(result.path);
    const TaskHandle<FileMetadataSummary> task =
        running != m_inFlightTasks.constEnd() ? running->task : startLoad(result.path);
    // The store may be gone when the read ends; nothing below touches it.
    co_return co_await task.join();
}

void FileMetadataStore::invalidateSummary(const QString &path)
{
    // With the in-flight entry removed, a running load's finishLoad finds no owner and does not
    // cache its summary.
    m_inFlightTasks.remove(path);
    m_summaryLastAccess.remove(path);
    if (m_summaries.remove(path))
        emit summariesChanged();
}

TaskHandle<FileMetadataSummary> FileMetadataStore::startLoad(const QString &path)
{
    // Each load gets a number not used before, so a new load for the same path after an
    // invalidation is told apart from the old one.
    const quint64 generation = ++m_loadGeneration;
    // The store is passed as a QPointer, so the load can tell whether the store still exists when
    // the read ends.
    auto task = TaskHandle<FileMetadataSummary>::start(&FileMetadataStore::load, QPointer<FileMetadataStore>(this),
                                                       m_read, path, generation);
    m_inFlightTasks.insert(path, InFlightLoad {task, generation});
    return task;
}

QCoro::Task<FileMetadataSummary> FileMetadataStore::load(CancellationToken, QPointer<FileMetadataStore> store,
                                                         SummaryRead read, QString path, quint64 generation)
{
    // The job gets a default CancellationToken rather than the task's own, so the task's token
    // does not reach the read.
    auto job = detail::awaitJobOn(
        FileMetadataExecutor::shared(),
        [read, path]() noexcept {
            try {
                return read(path);
            } catch (const std::exception &) {
                // A read that throws against its contract gives the empty summary, because a job
                // must not throw.
                return FileMetadataSummary::empty();
            }
        },
        CancellationToken());
    const FileMetadataSummary summary = co_await job;
    // When the store is gone the caching is skipped, but the summary still goes to those waiting.
    if (store)
        store->finishLoad(path, generation, summary);
    co_return summary;
}

void FileMetadataStore::finishLoad(const QString &path, quint64 generation, const FileMetadataSummary &summary)
{
    const auto owner = m_inFlightTasks.constFind(path);
    // A load whose entry was removed or replaced by a newer load is not cached.
    if (owner == m_inFlightTasks.constEnd() || owner->generation != generation)
        return;
    m_inFlightTasks.erase(owner);
    m_summaries.insert(path, summary);
    emit summariesChanged();
    recordAccess(path);
    evictBeyondLimit();
}

void FileMetadataStore::recordAccess(const QString &path)
{
    ++m_summaryAccessCounter;
    m_summaryLastAccess.insert(path, m_summaryAccessCounter);
}

void FileMetadataStore::evictBeyondLimit()
{
    // Each pass finds the smallest stamp by scanning every entry; right after one insertion past
    // the limit, that is one scan over 2001 stamps.
    while (m_summaries.size() > summaryCacheLimit) {
        if (m_summaryLastAccess.isEmpty())
            return;
        auto oldest = m_summaryLastAccess.constBegin();
        for (auto entry = m_summaryLastAccess.constBegin(); entry != m_summaryLastAccess.constEnd(); ++entry) {
            if (entry.value() < oldest.value())
                oldest = entry;
        }
        const QString path = oldest.key();
        // The stamp goes even when its path has no summary left, and the loop then tries the next
        // oldest.
        m_summaryLastAccess.erase(oldest);
        if (m_summaries.remove(path))
            emit summariesChanged();
    }
}
