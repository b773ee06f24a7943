/*
 * Re-orders keyword results by meaning after a short pause, using the provider the resolver
 * returns. startDeepRerankIfEligible checks the gates, reuses the last order when the query and
 * result set are unchanged, and otherwise starts rerankByMeaning as a task. That task waits,
 * re-checks with isRerankCurrent, asks SemanticReranker for a fused order, lifts strong file-name
 * matches back to the top, applies the order to the rows now on screen and merges the shown mail
 * back in. The last query, ID set and order are kept for reuse, and chunks still lacking
 * embeddings go to a background cache-warming task.
 */
#include "App/Search/SearchViewModel.h"

#include "App/AI/EmbeddingProviding.h"
#include "App/Search/SearchResultAssembly.h"
#include "App/Semantic/EmbeddingProviderResolving.h"
#include "Model/AppPreferences.h"
#include "Query/SearchRelevance.h"
#include "Support/CancellationError.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QString semanticRerankKey = QStringLiteral("veltora.semanticRerank");

// A newer search cancels the task during this pause, before any embedding work starts.
constexpr std::chrono::milliseconds rerankDelay {300};
// A file name that scores this much against the query's words stays on top whatever the
// meaning order says.
constexpr int strongTitleScore = 1000;

bool isRelevance(const ResultSortOrder &order)
{
    return std::holds_alternative<ResultSortOrder::Relevance>(order.order);
}

// Rows as a set of ids, to tell whether two lists hold the same rows in any order.
QSet<qint64> idsOf(const QList<SearchResult> &rows)
{
    QSet<qint64> ids;
    for (const SearchResult &row : rows)
        ids.insert(row.id);
    return ids;
}

}

// Only rows scoring at least strongTitleScore move: they go to the front in falling score order.
// The stable sort keeps all other rows, and strong rows with equal scores, in their given order.
// Scores 5, 1200, 40, 1500 give positions 3, 1, 0, 2.
QList<SearchResult> SearchViewModel::preservingStrongTitles(const QList<SearchResult> &results,
                                                           const QStringList &terms)
{
    struct Scored {
        qsizetype position;
        int score;
    };
    std::vector<Scored> scored;
    scored.reserve(size_t(results.size()));
    for (qsizetype index = 0; index < results.size(); ++index)
        scored.push_back({index, SearchRelevance::titleScore(results[index].fileName, terms)});
    std::stable_sort(scored.begin(), scored.end(), [](const Scored &a, const Scored &b) {
        const bool aStrong = a.score >= strongTitleScore;
        const bool bStrong = b.score >= strongTitleScore;
        if (aStrong != bStrong)
            return aStrong;
        return aStrong && a.score > b.score;
    });
    QList<SearchResult> ordered;
    ordered.reserve(results.size());
    for (const Scored &entry : scored)
        ordered.append(results[entry.position]);
    return ordered;
}

namespace {

QCoro::Task<void> warmEmbeddings(CancellationToken token, SemanticReranker reranker,
                                 QList<PendingEmbeddingChunk> chunks, std::shared_ptr<EmbeddingProviding> provider)
{
    co_await reranker.warmCache(std::move(chunks), std::move(provider), token);
}

}

bool SearchViewModel::isSemanticRerankEnabled() const
{
    // With no stored preference, re-ranking is on.
    return m_preferences.boolValue(semanticRerankKey).value_or(true);
}

// Mail joins the files by the relevance merge when the table is in relevance order, and by the
// table sort otherwise; with no mail, the files are published as they are.
void SearchViewModel::publishReordered(const QList<SearchResult> &files, const QList<SearchResult> &mail)
{
    if (mail.isEmpty())
        setResults(files);
    else if (isRelevance(m_tableSort))
        setResults(SearchResultAssembly::mergeRelevanceResults(files, mail));
    else
        setResults(sorted(files + mail, m_tableSort));
}

// The shown mail is taken from m_results, because the re-rank itself orders files only.
QList<SearchResult> SearchViewModel::shownMailRows() const
{
    QList<SearchResult> mail;
    for (const SearchResult &row : m_results) {
        if (row.sourceType == SearchSourceType::email)
            mail.append(row);
    }
    return mail;
}

QList<SearchResult> SearchViewModel::inFusedOrder(const QList<SearchResult> &fused) const
{
    // The rows on screen may be newer than the ones the re-rank started from (a refresh
    // that committed the same files, say): the fused order and its ranks are applied to
    // them, and a row that was not re-ranked keeps its place after the others.
    QHash<qint64, qsizetype> place;
    for (qsizetype index = 0; index < fused.size(); ++index)
        place.insert(fused[index].id, index);
    QList<SearchResult> files;
    for (const SearchResult &row : m_results) {
        if (row.sourceType == SearchSourceType::email)
            continue;
        SearchResult shown = row;
        if (const auto found = place.constFind(row.id); found != place.cend()) {
            shown.rank = fused[*found].rank;
            shown.ocrMatchExpression = fused[*found].ocrMatchExpression;
        }
        files.append(shown);
    }
    std::stable_sort(files.begin(), files.end(), [&](const SearchResult &a, const SearchResult &b) {
        // Rows missing from the fused order get the largest place, so they sort after ranked rows
        // while the stable sort keeps their screen order.
        return place.value(a.id, std::numeric_limits<qsizetype>::max())
            < place.value(b.id, std::numeric_limits<qsizetype>::max());
    });
    return files;
}

void SearchViewModel::startDeepRerankIfEligible(const QString &cleanedQuery, const std::optional<SearchQueryPlan> &plan,
                                                bool requiresMailOnly, const QList<SearchResult> &fileResults,
                                                const QList<SearchResult> &mailResults, qint64 total,
                                                quint64 generation)
{
    // No re-rank runs when it is switched off, the table is not in relevance order, there is no
    // plan, the query uses proximity, only mail is wanted, there are too few files, or the total
    // is above the maximum.
    if (!isSemanticRerankEnabled() || !isRelevance(m_tableSort) || !plan || plan->root.containsProximity()
        || requiresMailOnly || fileResults.size() < semanticRerankMinimumResults
        || total > m_semanticRerankMaximumResults)
        return;

    // For the same query and the same file set as the last re-rank, the stored order is applied
    // again and ranks are renumbered by position, with no embedding call.
    if (m_lastDeepRerankQuery == cleanedQuery && idsOf(fileResults) == m_lastDeepRerankIDSet) {
        QHash<qint64, qsizetype> place;
        for (qsizetype index = 0; index < m_lastDeepRerankOrder.size(); ++index)
            place.insert(m_lastDeepRerankOrder[index], index);
        QList<SearchResult> ordered = fileResults;
        std::stable_sort(ordered.begin(), ordered.end(), [&](const SearchResult &a, const SearchResult &b) {
            return place.value(a.id, std::numeric_limits<qsizetype>::max())
                < place.value(b.id, std::numeric_limits<qsizetype>::max());
        });
        publishReordered(SemanticReranker::reassigningRanksPositionally(ordered), mailResults);
        return;
    }

    setIsRefining(true);
    m_deepRerankTask = TaskHandle<>::start(&SearchViewModel::rerankByMeaning, QPointer<SearchViewModel>(this),
                                           cleanedQuery, *plan, fileResults, generation);
}

bool SearchViewModel::isRerankCurrent(const CancellationToken &token, const QString &cleanedQuery,
                                      const QSet<qint64> &fileIDs, quint64 generation) const
{
    if (token.isCancelled())
        return false;
    if (generation == m_currentGeneration)
        return true;
    // A newer generation still counts as current when it committed the same query and file IDs and
    // the table is still in relevance order, so an identical refresh does not discard the work.
    return m_committedBooleanState && m_committedBooleanState->first == cleanedQuery
        && m_committedBooleanState->second == fileIDs && isRelevance(m_tableSort);
}

QCoro::Task<void> SearchViewModel::rerankByMeaning(CancellationToken token, QPointer<SearchViewModel> self,
                                                   QString cleanedQuery, SearchQueryPlan plan,
                                                   QList<SearchResult> fileResults, quint64 generation)
{
    if (!self)
        co_return;
    const QSet<qint64> fileIDs = idsOf(fileResults);
    const SemanticReranker reranker = self->m_semanticReranker;
    // Whatever ends the task but its cancellation hands the refining state back.
    const auto finish = [&self, &token] {
        if (self && !token.isCancelled())
            self->setIsRefining(false);
    };

    // A cancelled sleep is swallowed; the cancelled token then fails isRerankCurrent, and finish
    // leaves the flag alone.
    auto wait = self->m_environment.sleep(rerankDelay, token);
    try {
        co_await wait;
    } catch (const CancellationError &) {
    }
    if (!self || !self->isRerankCurrent(token, cleanedQuery, fileIDs, generation)
        || !self->m_embeddingProviderResolver) {
        finish();
        co_return;
    }
    const std::shared_ptr<EmbeddingProviding> provider = self->m_embeddingProviderResolver->resolvedProvider();
    if (!provider) {
        finish();
        co_return;
    }

    const BootClock::time_point start = self->m_environment.now();
    auto reranking = reranker.rerank(cleanedQuery, fileResults, provider, token);
    const SemanticRerankOutcome outcome = co_await reranking;
    if (token.isCancelled() || !self)
        co_return;
    if (!self->isRerankCurrent(token, cleanedQuery, fileIDs, generation)) {
        finish();
        co_return;
    }
    const double elapsed = std::chrono::duration<double, std::milli>(self->m_environment.now() - start).count();

    if (outcome.failureMessage) {
        // A failure is logged once per streak of failures; a later run that covers any document
        // clears the flag.
        if (!self->m_loggedEmbeddingFailure)
            self->log(QStringLiteral("Semantic ranking unavailable: ") + *outcome.failureMessage,
                      DebugLogLevel::warning);
        self->m_loggedEmbeddingFailure = true;
    } else if (outcome.coveredCount > 0) {
        self->m_loggedEmbeddingFailure = false;
    }
    self->log(QStringLiteral("Deep re-rank (") + provider->identifier() + QStringLiteral("): ")
                  + QString::number(outcome.coveredCount) + QStringLiteral("/")
                  + QString::number(outcome.candidateCount) + QStringLiteral(" docs covered, ")
                  + QString::number(qint64(std::round(elapsed))) + QStringLiteral(" ms"),
              DebugLogLevel::info);

    // Nothing is published when no document was covered, so the keyword order stays.
    if (outcome.coveredCount >= 1) {
        const QList<SearchResult> files = preservingStrongTitles(outcome.results, plan.highlightTerms);
        self->publishReordered(self->inFusedOrder(files), self->shownMailRows());
        self->m_lastDeepRerankQuery = cleanedQuery;
        // The next startDeepRerankIfEligible compares this set, taken from the re-ranked list,
        // with its own file results.
        self->m_lastDeepRerankIDSet = idsOf(outcome.results);
        self->m_lastDeepRerankOrder.clear();
        for (const SearchResult &row : files)
            self->m_lastDeepRerankOrder.append(row.id);
    }
    if (!outcome.pendingChunks.isEmpty()) {
        // A new warm-up replaces any warm-up still running.
        self->m_warmCacheTask.cancel();
        self->m_warmCacheTask
            = TaskHandle<>::start(&warmEmbeddings, reranker, outcome.pendingChunks, provider);
    }
    finish();
}
