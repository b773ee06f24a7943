/*
 * Handles changes that re-slice the current results without a new query: table sort, result
 * filters, the next page and the enabled file types. Each one either re-cuts the cached AI results
 * in place, or raises or resets m_currentLimit and calls scheduleSearch with a reason string, so
 * the next run uses the new limit and sort.
 */
#include "App/Search/SearchViewModel.h"

#include "Model/FileTypeFilterNormalizer.h"
#include "Model/FileTypeGroup.h"

namespace {

bool isRelevance(const ResultSortOrder &order)
{
    return std::holds_alternative<ResultSortOrder::Relevance>(order.order);
}

}

void SearchViewModel::setTableSort(const ResultSortOrder &sort)
{
    if (sort == m_tableSort)
        return;
    m_tableSort = sort;
    // In AI mode with cached results, the list is cut again from m_lastAIResults to the current
    // limit, with no new search.
    if (m_mode == SearchMode::ai && !m_lastAIResults.isEmpty()) {
        // Relevance keeps the AI order; sorted() leaves the list as it is.
        const QList<SearchResult> ordered = isRelevance(sort) ? m_lastAIResults : sorted(m_lastAIResults, sort);
        setResults(ordered.first(std::min<qsizetype>(ordered.size(), m_currentLimit)));
        return;
    }
    // A fresh search shows at least one page and keeps any extra pages already loaded.
    m_currentLimit = std::max(m_currentLimit, pageSize);
    scheduleSearch(QStringLiteral("sort-changed"));
}

void SearchViewModel::updateResultFilters(const SearchResultFilters &filters)
{
    SearchResultFilters incoming = filters;
    // The caller's excluded types are replaced by the disabled set before comparing, so a
    // difference in excludedFileTypes alone is treated as no change.
    incoming.excludedFileTypes = m_disabledFileTypes;
    if (incoming == effectiveResultFilters())
        return;
    m_requestedResultFilters = filters;
    // New filters start again from a single page.
    m_currentLimit = pageSize;
    scheduleSearch(QStringLiteral("filters-changed"));
}

void SearchViewModel::loadMoreResults()
{
    // Nothing is done when every counted result is already shown, or when a search or a page load
    // is already running.
    if (m_results.size() >= m_totalResultCount || m_isLoadingMore || m_isSearching)
        return;
    setLoadMoreError(std::nullopt);
    m_currentLimit += pageSize;
    if (m_mode == SearchMode::ai && !m_lastAIResults.isEmpty()) {
        const QList<SearchResult> ordered = sorted(m_lastAIResults, m_tableSort);
        setResults(ordered.first(std::min<qsizetype>(ordered.size(), m_currentLimit)));
        return;
    }
    setIsLoadingMore(true);
    scheduleSearch(QStringLiteral("load-more"));
}

void SearchViewModel::setEnabledFileTypes(const QSet<QString> &enabledExtensions)
{
    QStringList disabled;
    for (FileTypeGroup group : allFileTypeGroups) {
        // Every known extension missing from the enabled set is disabled, listed once even if two
        // groups share it.
        for (const QString &extension : extensions(group)) {
            if (!enabledExtensions.contains(extension) && !disabled.contains(extension))
                disabled.append(extension);
        }
    }
    FileTypeFilterNormalizer::sortInPlainTextOrder(disabled);
    m_disabledFileTypes = disabled;
    scheduleSearch(QStringLiteral("file-type-change"));
}
