#include "App/Search/SearchViewModel.h"

#include "App/Search/SearchResultAssembly.h"

#include <cmath>

void SearchViewModel::commitBooleanSearch(BooleanSearchOutcome outcome)
{
    if (!isCurrent(outcome.generation))
        return;
    const bool background = isBackgroundReason(outcome.reason);
    const bool loadMore = outcome.reason == u"load-more";
    const qint64 previousTotal = m_totalResultCount;

    setParseError(std::nullopt);
    setLoadMoreError(std::nullopt);
    m_currentBooleanPlan = outcome.plan;
    setActiveHighlightTerms(
        SearchResultAssembly::normalizedHighlightTerms(outcome.plan ? outcome.plan->highlightTerms : QStringList()));
    m_lastAIResults.clear();
    setTotalResultCount(outcome.fileTotal + outcome.mailResults.size());
    setAvailableFileTypes(outcome.availableTypes);
    setFileTypeFacetCounts(outcome.typeCounts);
    setMailFacetCount(outcome.mailCount);
    if (!background)
        setSpellingSuggestion(std::nullopt);

    QList<SearchResult> combined;
    if (outcome.mailResults.isEmpty())
        combined = outcome.fileResults;
    else if (std::holds_alternative<ResultSortOrder::Relevance>(m_tableSort.order))
        combined = SearchResultAssembly::mergeRelevanceResults(outcome.fileResults, outcome.mailResults);
    else
        combined = sorted(outcome.fileResults + outcome.mailResults, m_tableSort);
    combined.append(outcome.ocrResults);

    setCommittedQuery(outcome.query);
    QList<SearchResult> rows
        = background || loadMore ? SearchResultAssembly::preservingVisibleOrder(m_results, combined) : combined;
    // Rows found through OCR misreadings always come last, whatever order kept the others.
    std::stable_partition(rows.begin(), rows.end(),
                          [](const SearchResult &row) { return !row.ocrMatchExpression.has_value(); });

    const bool rowsUntouched = background && rows == m_results;
    // Whoever hears of the new rows reads why they came (a refresh nobody asked for keeps
    // the selection), so the reason is in place before they are published.
    m_lastResultsCommitReason = outcome.reason;
    if (rowsUntouched)
        scheduleDuplicateLookup(m_results);
    else
        setResults(std::move(rows));

    QSet<qint64> fileIDs;
    for (const SearchResult &row : std::as_const(outcome.fileResults))
        fileIDs.insert(row.id);
    m_committedBooleanState = std::pair(outcome.cleanedQuery, std::move(fileIDs));
    if (outcome.reason == u"query-changed")
        recordQuery(outcome.query);

    if (!(background && rowsUntouched && m_totalResultCount == previousTotal)) {
        const double elapsed
            = std::chrono::duration<double, std::milli>(m_environment.now() - outcome.start).count();
        QString line = QStringLiteral("Phase 1 '") + outcome.query + QStringLiteral("': ")
            + QString::number(qint64(std::round(elapsed))) + QStringLiteral(" ms, ") + QString::number(m_results.size())
            + QStringLiteral(" of ") + QString::number(m_totalResultCount) + QStringLiteral(" results");
        if (!outcome.mailResults.isEmpty()) {
            line += QStringLiteral(" (") + QString::number(outcome.mailResults.size()) + QStringLiteral(" of ")
                + QString::number(outcome.mailCount) + QStringLiteral(" mail matches)");
        }
        log(line, DebugLogLevel::info);
    }

    // A page load or a background refresh keeps the order on screen, re-ranked or not; only
    // a search the person started is offered to the re-ranker and the speller.
    if (!background && !loadMore) {
        startDeepRerankIfEligible(outcome.cleanedQuery, outcome.plan, outcome.mailOnly, outcome.fileResults,
                                  outcome.mailResults, outcome.fileTotal, outcome.generation);
        startSpellingSuggestionIfEligible(outcome.query, outcome.plan,
                                          outcome.fileTotal + outcome.mailResults.size());
    }
}
