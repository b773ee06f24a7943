/*
 * Keeps automatic next-page requests to one per result count. triggerIfNeeded records the count at
 * which it asked. The connections made here set that count back to zero on a new query, a mode
 * change, a failed page or a shrinking list.
 */
#include "App/Search/AutomaticLoadMore.h"

#include "App/Search/SearchViewModel.h"

AutomaticLoadMore::AutomaticLoadMore(SearchViewModel *search, QObject *parent)
    : QObject(parent)
    , m_search(search)
{
    connect(search, &SearchViewModel::queryChanged, this, &AutomaticLoadMore::reset);
    connect(search, &SearchViewModel::modeChanged, this, &AutomaticLoadMore::reset);
    // Only a failure resets; an error that clears leaves the count as it is.
    connect(search, &SearchViewModel::loadMoreErrorChanged, this, [this] {
        if (m_search && m_search->loadMoreError())
            reset();
    });
    connect(search, &SearchViewModel::resultsChanged, this, [this] {
        // Asked at 100, now 50 rows: the list was replaced, so 50 may ask again.
        if (m_search && m_search->results().size() < m_lastTriggerCount)
            reset();
    });
}

void AutomaticLoadMore::triggerIfNeeded()
{
    if (!m_search)
        return;
    const qint64 loaded = m_search->results().size();
    if (loaded >= m_search->totalResultCount() || m_search->loadMoreError() || m_search->isLoadingMore()
        || m_search->isSearching() || m_lastTriggerCount >= loaded)
        return;
    m_lastTriggerCount = loaded;
    m_search->loadMoreResults();
}
