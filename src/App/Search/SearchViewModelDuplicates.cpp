/*
 * Keeps the duplicate marks of result rows and refreshes them after each result change.
 * scheduleDuplicateLookup cancels any pending lookup and keeps the marks whose row still shows the
 * same file revision. It then starts lookUpDuplicates, which waits briefly, asks the preview store
 * and applies the answer only if no newer lookup was scheduled. duplicateLocations fetches one
 * page of the locations in a duplicate group.
 */
#include "App/Search/SearchViewModel.h"

#include "Store/SQLiteIndexStore.h"
#include "Support/CancellationError.h"
#include "Support/WithUserInitiatedWork.h"

namespace {

// Commits that come quickly one after another cancel the pending lookup during this wait, before
// the store is queried.
constexpr std::chrono::milliseconds duplicateLookupDelay {150};

// A row keeps its mark while a row with its id shows the same file revision.
bool isSameRevision(const SearchResult &a, const SearchResult &b)
{
    // For example, row 7 keeps its mark when path, size and modification time all match; a changed
    // size drops the mark until the lookup brings it back.
    return a.path == b.path && a.size == b.size && a.modifiedAt == b.modifiedAt;
}

}

void SearchViewModel::scheduleDuplicateLookup(const QList<SearchResult> &previous)
{
    m_duplicateLookupTask.cancel();
    // Each schedule raises the generation, and a lookup whose generation is no longer the latest
    // discards its answer.
    const qint64 generation = ++m_duplicateLookupGeneration;

    // These pointers refer into previous and m_results, which stay unchanged while the loop below
    // runs.
    QHash<qint64, const SearchResult *> before;
    for (const SearchResult &row : previous)
        before.insert(row.id, &row);
    QHash<qint64, const SearchResult *> now;
    for (const SearchResult &row : std::as_const(m_results))
        now.insert(row.id, &row);
    QHash<qint64, DuplicateMatchInfo> kept;
    for (auto entry = m_duplicateMatches.cbegin(); entry != m_duplicateMatches.cend(); ++entry) {
        const SearchResult *old = before.value(entry.key());
        const SearchResult *current = now.value(entry.key());
        if (old && current && isSameRevision(*old, *current))
            kept.insert(entry.key(), entry.value());
    }
    setDuplicateMatches(std::move(kept));

    // With no rows, the handle is reset and no lookup starts.
    if (m_results.isEmpty()) {
        m_duplicateLookupTask = {};
        return;
    }
    m_duplicateLookupTask = TaskHandle<>::start(&SearchViewModel::lookUpDuplicates, QPointer<SearchViewModel>(this),
                                                m_results, generation);
}

QCoro::Task<void> SearchViewModel::lookUpDuplicates(CancellationToken token, QPointer<SearchViewModel> self,
                                                    QList<SearchResult> rows, qint64 generation)
{
    if (!self)
        co_return;
    try {
        auto wait = self->m_environment.sleep(duplicateLookupDelay, token);
        co_await wait;
        if (!self)
            co_return;
        const std::shared_ptr<SQLiteIndexStore> store = self->m_previewStore;
        auto lookup = withUserInitiatedWork([store, rows] { return store->duplicateMatchInfo(rows); }, token);
        QHash<qint64, DuplicateMatchInfo> matches = co_await lookup;
        // A cancelled token or a newer generation means a later lookup owns the marks.
        if (!self || token.isCancelled() || generation != self->m_duplicateLookupGeneration)
            co_return;
        self->setDuplicateMatches(std::move(matches));
    } catch (const std::exception &) {
        // A superseded or failed lookup leaves the marks that were kept.
    }
}

// Offset and limit page through the group's locations in the preview store.
QCoro::Task<QList<SearchResult>> SearchViewModel::duplicateLocations(DuplicateGroupKey key, qint64 offset,
                                                                     qint64 limit, CancellationToken token)
{
    const std::shared_ptr<SQLiteIndexStore> store = m_previewStore;
    auto fetch = withUserInitiatedWork(
        [store, key, offset, limit] { return store->duplicateLocations(key, offset, limit); }, std::move(token));
    co_return co_await fetch;
}
