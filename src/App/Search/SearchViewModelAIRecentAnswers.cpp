#include "App/Search/SearchViewModel.h"

#include "App/AI/AISearchIntent.h"
#include "Query/MessageHeaderSearch.h"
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

    // A request for mail lists the message files among the files (its filters keep to
    // them), those whose senders and recipients hold what it names where it names any.
    const QStringList &senders = intent.mailFilters.fromTerms;
    const QStringList &recipients = intent.mailFilters.toTerms;
    const std::optional<SearchQueryPlan> correspondents = senders.isEmpty() && recipients.isEmpty()
        ? std::nullopt
        : std::optional(MessageHeaderSearch::plan(std::nullopt, senders, recipients));
    auto documents = withUserInitiatedWork(
        [store, filters, correspondents] {
            if (correspondents)
                return store->search(*correspondents, filters, documentLimit, 0, false, ResultSortOrder::relevance());
            return store->recentDocuments(filters, documentLimit, 0, ResultSortOrder::relevance());
        },
        token);
    QList<SearchResult> rows = co_await documents;
    if (!self)
        throw CancellationError();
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
