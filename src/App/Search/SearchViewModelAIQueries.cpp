/*
 * Runs the AI planner's queries one stage at a time against the local store and merges their hits
 * into one ranked list. Each stage constrains its query with the request's intent. It searches
 * files, narrowed to mail headers where senders or recipients are named, and adds mail search hits
 * where mail filters apply. Hits become ranked candidates keyed by result id, and a duplicate id
 * keeps the higher-priority candidate. A stage that throws anything other than cancellation is
 * logged and skipped, and the run fails only if no stage succeeded. Progress is reported per stage
 * unless the search runs in the background.
 */
#include "App/Search/SearchViewModel.h"

#include "App/AI/AISearchIntent.h"
#include "App/AI/AISearchPlannerError.h"
#include "App/Search/SearchResultAssembly.h"
#include "Model/MaroviError.h"
#include "Query/MessageHeaderSearch.h"
#include "Query/SearchResultOrdering.h"
#include "Store/SQLiteIndexStore.h"
#include "Support/CancellationError.h"
#include "Support/WithUserInitiatedWork.h"

#include <algorithm>

namespace {

// Per-stage row caps for the file search and the mail search; a stage can contribute up to 800
// hits.
constexpr qint64 fileSearchLimit = 600;
constexpr qint64 mailSearchLimit = 200;
// A stage's progress never reaches the end of the bar; the final step goes a little further.
constexpr double stageFractionCap = 0.96;
constexpr double finalFractionCap = 0.97;

double clampedFraction(double fraction)
{
    // Keeps the values passed to setProgressState within 0 to 1 even if base and span overshoot.
    return std::clamp(fraction, 0.0, 1.0);
}

// The stage's plan: the constrained query, highlighting its own positive terms and then
// the request's.
SearchQueryPlan stagePlan(const QString &constrainedQuery, const QStringList &requestHighlightTerms)
{
    SearchQueryPlan plan = SearchQueryPlan::make(constrainedQuery);
    // The stage's own terms come first, and duplicates with the request's terms are removed while
    // keeping the first occurrence.
    plan.highlightTerms = SearchResultAssembly::orderedUniqueStrings(plan.highlightTerms + requestHighlightTerms);
    return plan;
}

}

QCoro::Task<QList<SearchResult>> SearchViewModel::executeAIQueries(QStringList queries, QString originalQuery,
                                                                   AISearchRankingContext rankingContext,
                                                                   SearchResultFilters filters, quint64 generation,
                                                                   AIQueryProgress progress, double now,
                                                                   CancellationToken token)
{
    // An empty query list is treated as a malformed planner response, not as a search that found
    // nothing.
    if (queries.isEmpty())
        throw AISearchPlannerError::invalidResponse();
    QPointer<SearchViewModel> self(this);
    const std::shared_ptr<SQLiteIndexStore> store = m_store;
    const qsizetype count = queries.size();

    // Keyed by result id, so a result found by several stages or positions appears once.
    QHash<qint64, AISearchResultCandidate> candidates;
    qsizetype successfulStages = 0;
    // Holds the most recent stage failure, to rethrow if every stage fails.
    std::exception_ptr lastError;
    for (qsizetype stage = 0; stage < count; ++stage) {
        // Checked before each stage, so a newer search, a cancelled token or a destroyed view
        // model stops the run between stages.
        if (!self || token.isCancelled() || !isCurrent(generation))
            throw CancellationError();
        const QString &query = queries[stage];
        if (!m_currentSearchIsBackground) {
            const QString detail = progress.detail + QStringLiteral(" (") + QString::number(stage + 1)
                + QStringLiteral(" of ") + QString::number(count) + QStringLiteral(")");
            // Progress advances evenly across stages. With base 0.25, span 0.5 and two stages,
            // stage 0 shows 0.25 and stage 1 shows 0.5. The 0.96 cap applies only when base and
            // span reach that high.
            const double fraction = std::min(progress.base + progress.span * (double(stage) / double(count)),
                                             stageFractionCap);
            setProgressState({progress.title, detail, QStringLiteral("sparkles"), clampedFraction(fraction)});
        }

        // Rebuilt from the same request and the fixed now for every stage, so every stage sees
        // identical intent and dates.
        const AISearchIntent intent = aiIntent(originalQuery, now);
        QList<SearchResult> hits;
        try {
            // Building the plan can throw, for example on a query that does not parse. That lands
            // in the std::exception handler below, and only that stage is skipped.
            const SearchQueryPlan plan = stagePlan(intent.constrain(query, filters), rankingContext.highlightTerms);
            // A request for mail keeps to the message files among the files (its filters
            // say so), and to their senders and recipients where it names them.
            const QStringList &senders = intent.mailFilters.fromTerms;
            const QStringList &recipients = intent.mailFilters.toTerms;
            const SearchQueryPlan filePlan = senders.isEmpty() && recipients.isEmpty()
                ? plan
                : MessageHeaderSearch::plan(plan, senders, recipients);
            auto files = withUserInitiatedWork(
                [store, filePlan, filters] {
                    // Unlike the context search, this call passes true for the store's boolean
                    // flag.
                    return store->search(filePlan, filters, fileSearchLimit, 0, true, ResultSortOrder::relevance());
                },
                token);
            hits = co_await files;
            if (!self)
                throw CancellationError();
            // Mail search runs only when aiMailFilters yields filters for this intent. It reuses
            // the unnarrowed stage plan rather than the header-narrowed file plan.
            if (const std::optional<MailSearchFilters> mailFilters = aiMailFilters(intent, filters)) {
                auto mail = withUserInitiatedWork(
                    [store, plan, mailFilters = *mailFilters] {
                        return store->searchMail(plan, mailFilters, mailSearchLimit);
                    },
                    token);
                hits += co_await mail;
                if (!self)
                    throw CancellationError();
            }
        } catch (const CancellationError &) {
            // A cancelled store call found nothing worth keeping; the run ends as the
            // check before the next stage would end it.
            throw;
        } catch (const std::exception &error) {
            // The view model may have been destroyed while the failing store call ran; that case
            // ends as a cancellation rather than being logged.
            if (!self)
                throw CancellationError();
            log(QStringLiteral("AI planner query '") + query + QStringLiteral("' could not be executed locally: ")
                    + errorDescription(error),
                DebugLogLevel::warning);
            // The next stage still runs; this failure matters only if no stage succeeds.
            lastError = std::current_exception();
            continue;
        }

        ++successfulStages;
        for (qsizetype position = 0; position < hits.size(); ++position) {
            AISearchResultCandidate candidate
                = SearchResultOrdering::aiCandidate(hits[position], stage, position, rankingContext, now);
            const auto existing = candidates.constFind(candidate.result.id);
            // aiCandidatePriority(a, b) is used as an ordering predicate, so the new candidate
            // replaces the stored one only when it ranks ahead of it.
            if (existing == candidates.cend() || SearchResultOrdering::aiCandidatePriority(candidate, *existing))
                candidates.insert(candidate.result.id, std::move(candidate));
        }
    }
    // Reached only when every stage threw, so lastError is set and the caller sees the last
    // stage's error.
    if (successfulStages == 0)
        std::rethrow_exception(lastError);

    QList<SearchResult> ordered = orderedCandidates(candidates);
    // An empty outcome returns without the finalizing progress step.
    if (ordered.isEmpty()) {
        log(QStringLiteral("AI retrieval stage found no matches for '") + originalQuery + QStringLiteral("'"),
            DebugLogLevel::info);
        co_return ordered;
    }
    if (isCurrent(generation) && !m_currentSearchIsBackground) {
        setProgressState({progress.title, QStringLiteral("Ranking and finalizing results"), QStringLiteral("sparkles"),
                          clampedFraction(std::min(progress.base + progress.span, finalFractionCap))});
    }
    co_return ordered;
}

// Flattens the id-keyed candidates into results ordered by aiCandidatePriority.
QList<SearchResult> SearchViewModel::orderedCandidates(const QHash<qint64, AISearchResultCandidate> &candidates)
{
    QList<AISearchResultCandidate> sortedCandidates = candidates.values();
    // A stable sort keeps equally ranked candidates in the order values() returned them.
    std::stable_sort(sortedCandidates.begin(), sortedCandidates.end(), &SearchResultOrdering::aiCandidatePriority);
    QList<SearchResult> results;
    results.reserve(sortedCandidates.size());
    // Candidates are moved from, which is possible because sortedCandidates is a local copy.
    for (AISearchResultCandidate &candidate : sortedCandidates)
        results.append(std::move(candidate.result));
    return results;
}
