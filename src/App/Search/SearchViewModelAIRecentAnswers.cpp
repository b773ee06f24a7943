#include "App/Search/SearchViewModel.h"

#include "App/AI/AISearchIntent.h"
#include "Query/SearchResultOrdering.h"
#include "Store/SQLiteIndexStore.h"
#include "Support/CancellationError.h"
#include "Support/WithUserInitiatedWork.h"

namespace {

constexpr qint64 documentLimit = 600;
constexpr qint64 mailLimit = 200;

}

QCoro::Task<QList<SearchResult>> SearchViewModel::decoratedAIRecentDocuments(SearchResultFilters filters,
                                                                             AISearchRankingContext rankingContext,
                                                                             double now, CancellationToken token)
{
    QPointer<SearchViewModel> self(this);
    const std::shared_ptr<SQLiteIndexStore> store = m_store;
    const AISearchIntent intent = aiIntent(rankingContext.originalQuery, now);

    QList<SearchResult> rows;
    if (!intent.mailOnly) {
        auto documents = withUserInitiatedWork(
            [store, filters] {
                return store->recentDocuments(filters, documentLimit, 0, ResultSortOrder::relevance());
            },
            token);
        rows = co_await documents;
        if (!self)
            throw CancellationError();
    }
    if (const std::optional<MailSearchFilters> mailFilters = aiMailFilters(intent, filters)) {
        auto mail = withUserInitiatedWork(
            [store, mailFilters = *mailFilters] { return store->searchMail(std::nullopt, mailFilters, mailLimit); },
            token);
        rows += co_await mail;
        if (!self)
            throw CancellationError();
    }

    // Every row shares the one stage: score, date and name decide the order.
    QHash<qint64, AISearchResultCandidate> candidates;
    for (qsizetype position = 0; position < rows.size(); ++position) {
        AISearchResultCandidate candidate
            = SearchResultOrdering::aiCandidate(rows[position], 0, position, rankingContext, now);
        // Ids of documents and messages never collide; should one repeat, the better find stays.
        const auto existing = candidates.constFind(candidate.result.id);
        if (existing == candidates.cend() || SearchResultOrdering::aiCandidatePriority(candidate, *existing))
            candidates.insert(candidate.result.id, std::move(candidate));
    }
    co_return orderedCandidates(candidates);
}
