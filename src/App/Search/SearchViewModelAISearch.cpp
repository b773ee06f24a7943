/*
 * Drives an AI search from the typed request to the committed results. The entry overload checks
 * that the planner is available. A fast planner gets a quick plan first and may then get a
 * model-refined plan built with index context; any other planner gets a single plan, with context
 * only if it asks for it. Both paths feed the plan-execution overload. It derives candidate and
 * rescue queries, highlight terms and layered filters, then tries the queries one at a time, first
 * with the plan's inferred filters and then without them. A plan with no queries instead lists
 * recent documents under its filters. commitAISearch then publishes results, facets and a one-line
 * plan summary. Each await is followed by checks on the view model's lifetime, the search
 * generation and the token, so stale work commits nothing.
 */
#include "App/Search/SearchViewModel.h"

#include "App/AI/AISearchIntent.h"
#include "App/AI/AISearchPlannerError.h"
#include "App/AI/AISearchQueryBuilder.h"
#include "App/AI/UserCalendar.h"
#include "App/Search/AIPlanSummary.h"
#include "App/Search/MailResultNarrowing.h"
#include "App/Search/SearchResultAssembly.h"
#include "Query/SearchQueryParseError.h"
#include "Query/SearchQueryParser.h"
#include "Support/CancellationError.h"

#include <unicode/calendar.h>

#include <algorithm>

namespace {

// More planned queries than this cost more time than they find.
constexpr qsizetype candidateQueryLimit = 4;
// The per-query limits of the store calls: an outcome this large was cut.
constexpr qsizetype fileCandidateLimit = 600;
// Compared with the result counts in commitAISearch to tell the person their list was probably
// truncated.
constexpr qint64 mailCandidateLimit = 200;

// Passed to failSearch as the context of every AI search failure reported here.
const QString aiSearchErrorContext = QStringLiteral("AI search error");
const QString bullet = QStringLiteral(" \u2022 ");

bool parses(const QString &query)
{
    try {
        // Parses only to test; the result is discarded, and exceptions other than parse errors
        // still propagate.
        SearchQueryParser().parse(query);
        return true;
    } catch (const SearchQueryParseError &) {
        return false;
    }
}

// What the person's words and the planner's terms ask to see highlighted: the planner's
// terms, then the positive terms of each candidate query that parses.
QStringList resolvedAIHighlightTerms(const QStringList &queryCandidates, const QStringList &plannerHighlightTerms)
{
    // The planner's terms lead, so after normalization they keep their place ahead of terms drawn
    // from the queries.
    QStringList terms = plannerHighlightTerms;
    for (const QString &query : queryCandidates) {
        try {
            terms.append(SearchQueryPlan::make(query).highlightTerms);
        } catch (const SearchQueryParseError &) {
            // A query that does not parse highlights nothing.
        }
    }
    return SearchResultAssembly::normalizedHighlightTerms(terms);
}

// The narrowing the plan itself inferred; the user's filters and the request's own are
// merged in by the caller.
SearchResultFilters inferredFilters(const AISearchPlan &plan)
{
    // Only the five plan-derived fields are set; every other filter keeps its default, so the
    // merge later adds nothing for them.
    SearchResultFilters filters;
    filters.fileNameTerms = plan.fileNameTerms;
    filters.dateFrom = plan.dateFrom;
    filters.dateTo = plan.dateTo;
    filters.typeFilters = plan.fileTypes;
    filters.pathTerms = plan.pathTerms;
    return filters;
}

}

AISearchIntent SearchViewModel::aiIntent(const QString &request, double now) const
{
    return AISearchIntent(request, now, *userCalendar());
}

AISearchIntent SearchViewModel::aiIntent(const QString &request) const
{
    // Reads the clock through the injectable provider, so callers without a fixed now still get a
    // consistent source.
    return aiIntent(request, m_aiNowProvider());
}

std::optional<MailSearchFilters> SearchViewModel::aiMailFilters(const AISearchIntent &intent,
                                                                const SearchResultFilters &filters) const
{
    // The user's effective filters are passed separately from the merged ones, so the mail
    // narrowing can tell the two apart.
    return MailResultNarrowing::aiMailFilters(intent.mailFilters, filters, effectiveResultFilters());
}

void SearchViewModel::setAIPlanSummary(std::optional<QString> summary)
{
    // Avoids emitting aiPlanSummaryChanged when the summary is unchanged, including when both are
    // empty optionals.
    if (summary == m_aiPlanSummary)
        return;
    m_aiPlanSummary = std::move(summary);
    emit aiPlanSummaryChanged();
}

// ---- Entry and planner stage -------------------------------------------------------------

QCoro::Task<void> SearchViewModel::performAISearch(QString query, QString reason, quint64 generation,
                                                   CancellationToken token)
{
    QPointer<SearchViewModel> self(this);
    // A local copy of the planner pointer keeps it alive across the awaits even if the member is
    // replaced.
    const std::shared_ptr<AISearchPlanning> planner = m_aiPlanner;
    // Captures by reference; it is only called inside this coroutine, whose frame holds self,
    // generation and token.
    const auto stillCurrent = [&] { return self && isCurrent(generation) && !token.isCancelled(); };
    // A rolling window such as "last week" ends at this moment in the plan and in the
    // search alike; a second reading would give the plan dates the search does not share,
    // and every query would run again without them.
    const double now = m_aiNowProvider();

    std::exception_ptr failure;
    try {
        const AISearchAvailability availability = planner->availabilityStatus();
        // An unavailable planner fails the search with its message, or with an empty message when
        // it gives none.
        if (!availability.isAvailable())
            throw AISearchPlannerError::unavailable(availability.unavailableMessage().value_or(QString()));

        if (const auto fast = std::dynamic_pointer_cast<FastAISearchPlanning>(planner)) {
            auto quickPlanning = fast->quickPlan(query, now, token);
            // The quick plan comes from the fast planner without index context.
            const AISearchPlan quickPlan = co_await quickPlanning;
            if (!self)
                co_return;
            co_await performAISearch(query, reason, generation, quickPlan, now, token);
            // Related wording is worth the model's time only when the quick plan found
            // nothing and did not fail.
            if (!stillCurrent() || !m_results.isEmpty() || m_parseError || !fast->canRefine(query, now))
                co_return;
            if (!m_currentSearchIsBackground) {
                setProgressState({QStringLiteral("AI Search"),
                                  QStringLiteral("Trying related wording with the local model"),
                                  QStringLiteral("sparkles"), std::nullopt});
            }
            // Context is gathered only for the refining model call, after the quick plan came up
            // empty.
            auto gathering = aiPlanningContext(query, now, token);
            const QStringList context = co_await gathering;
            if (!stillCurrent())
                co_return;
            auto refining = planner->makePlan(query, context, now, token);
            const AISearchPlan refinedPlan = co_await refining;
            // A refined plan equal to the quick one would repeat a search that already found
            // nothing, so it is skipped.
            if (stillCurrent() && refinedPlan != quickPlan)
                co_await performAISearch(query, reason, generation, refinedPlan, now, token);
        } else {
            QStringList context;
            // Planners that do not use index context skip the extra store queries and get an empty
            // context list.
            if (planner->usesIndexContext()) {
                auto gathering = aiPlanningContext(query, now, token);
                context = co_await gathering;
                if (!self)
                    co_return;
            }
            auto planning = planner->makePlan(query, context, now, token);
            const AISearchPlan plan = co_await planning;
            if (stillCurrent())
                co_await performAISearch(query, reason, generation, plan, now, token);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Failures of a search that was superseded, or whose view model is gone, are dropped without
    // report.
    if (!self || !failure || !isCurrent(generation))
        co_return;
    try {
        // Cancellations are swallowed silently; other standard exceptions are reported through
        // failSearch.
        std::rethrow_exception(failure);
    } catch (const CancellationError &) {
    } catch (const std::exception &error) {
        failSearch(error, reason, aiSearchErrorContext);
    }
}

// ---- Plan execution ----------------------------------------------------------------------

QCoro::Task<void> SearchViewModel::performAISearch(QString query, QString reason, quint64 generation,
                                                   AISearchPlan aiPlan, double now, CancellationToken token)
{
    QPointer<SearchViewModel> self(this);
    const AISearchIntent intent = aiIntent(query, now);

    QStringList candidateQueries;
    QStringList rescueQueries;
    if (intent.literalBoolean) {
        // A literal boolean request runs exactly as written, with no planner variants and no
        // rescue queries.
        candidateQueries = {intent.contentQuery};
    } else {
        candidateQueries = AISearchQueryBuilder::candidateQueries(aiPlan, query);
        // The cap applies before de-duplication, so fewer than four candidates may remain.
        if (candidateQueries.size() > candidateQueryLimit)
            candidateQueries.resize(candidateQueryLimit);
        rescueQueries = AISearchQueryBuilder::rescueQueries(aiPlan, query);
    }
    candidateQueries = SearchResultAssembly::orderedUniqueStrings(candidateQueries);
    const QStringList highlightTerms
        = resolvedAIHighlightTerms(candidateQueries, aiPlan.highlightTerms + aiPlan.fileNameTerms);
    const SearchResultFilters inferred = inferredFilters(aiPlan);
    const SearchResultFilters baseFilters = effectiveResultFilters().merged(intent.filters);
    // Layers, from least to most specific: the user's filters, the request's own filters, then
    // what the plan inferred.
    const SearchResultFilters effectiveFilters = baseFilters.merged(inferred);
    const AISearchRankingContext rankingContext {
        .originalQuery = query,
        .highlightTerms = intent.terms.isEmpty() ? highlightTerms : intent.terms,
        .fileNameTerms = aiPlan.fileNameTerms,
        .pathTerms = aiPlan.pathTerms,
        .preferredFileTypes = aiPlan.fileTypes,
        .dateFrom = aiPlan.dateFrom,
        .dateTo = aiPlan.dateTo,
    };

    setParseError(std::nullopt);
    setActiveHighlightTerms(SearchResultAssembly::normalizedHighlightTerms(highlightTerms));

    // Candidates run before rescue queries; a rescue query equal to a candidate is kept only once.
    const QStringList queries = SearchResultAssembly::orderedUniqueStrings(candidateQueries + rescueQueries);
    QList<SearchResult> outcome;
    std::exception_ptr failure;
    try {
        if (!candidateQueries.isEmpty()) {
            // Committing nothing would tell the person that nothing matches, when in
            // truth nothing was searched.
            if (std::none_of(queries.cbegin(), queries.cend(), &parses))
                throw AISearchPlannerError::invalidResponse();
            // The first pass uses the inferred filters. A second pass without them is added only
            // when they changed anything.
            QList<SearchResultFilters> stages {effectiveFilters};
            if (effectiveFilters != baseFilters)
                stages.append(baseFilters);
            for (const SearchResultFilters &filters : std::as_const(stages)) {
                // Each query runs as its own one-stage executeAIQueries call, and the loop stops
                // at the first query that yields results.
                for (qsizetype index = 0; index < queries.size() && outcome.isEmpty(); ++index) {
                    // A query that does not parse is skipped rather than failing the whole search;
                    // the check above made sure at least one parses.
                    if (!parses(queries[index]))
                        continue;
                    const AIQueryProgress progress {
                        .title = QStringLiteral("AI Search"),
                        .detail = index == 0 ? QStringLiteral("Searching indexed documents")
                                             : QStringLiteral("Trying related wording"),
                        .base = 0.25,
                        .span = 0.5,
                    };
                    auto execution = executeAIQueries({queries[index]}, query, rankingContext, filters, generation,
                                                      progress, now, token);
                    outcome = co_await execution;
                    if (!self)
                        co_return;
                }
                if (!outcome.isEmpty())
                    break;
            }
        } else if (effectiveFilters.isEmpty() && !intent.mailOnly && intent.mailFilters.isEmpty()) {
            throw AISearchPlannerError::noSearchTerms();
        } else {
            const QString title = m_isLoadingMore ? QStringLiteral("Loading More AI Results")
                                                  : QStringLiteral("AI Search");
            if (isCurrent(generation) && !m_currentSearchIsBackground) {
                setProgressState(
                    {title, QStringLiteral("Applying inferred filters"), QStringLiteral("sparkles"), 0.3});
            }
            auto listing = decoratedAIRecentDocuments(effectiveFilters, rankingContext, now, token);
            outcome = co_await listing;
            if (!self)
                co_return;
            // Filters the plan guessed may narrow too far; the request's own never do.
            if (outcome.isEmpty() && !inferred.isEmpty() && effectiveFilters != baseFilters) {
                log(QStringLiteral("AI filter-only search for '") + query
                        + QStringLiteral("' returned 0 results with inferred filters; retrying without AI-only "
                                         "filters"),
                    DebugLogLevel::warning);
                if (isCurrent(generation) && !m_currentSearchIsBackground) {
                    setProgressState({title, QStringLiteral("Retrying with broader filters"),
                                      QStringLiteral("arrow.clockwise"), 0.72});
                }
                auto broader = decoratedAIRecentDocuments(baseFilters, rankingContext, now, token);
                outcome = co_await broader;
                if (!self)
                    co_return;
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Nothing is committed or reported once the view model is gone.
    if (!self)
        co_return;
    if (failure) {
        if (!isCurrent(generation))
            co_return;
        try {
            std::rethrow_exception(failure);
        } catch (const CancellationError &) {
        } catch (const std::exception &error) {
            failSearch(error, reason, aiSearchErrorContext);
        }
        co_return;
    }
    // A successful but superseded or cancelled search is not committed, so it cannot overwrite
    // newer results.
    if (!isCurrent(generation) || token.isCancelled())
        co_return;
    // The summary is given candidate and rescue queries without removing duplicates between them.
    commitAISearch(query, reason, aiPlan, intent, candidateQueries + rescueQueries, std::move(outcome));
}

void SearchViewModel::commitAISearch(const QString &query, const QString &reason, const AISearchPlan &aiPlan,
                                     const AISearchIntent &intent, const QStringList &fallbackQueries,
                                     QList<SearchResult> outcome)
{
    // Clears any boolean-query state so the AI results become the committed state.
    m_committedBooleanState.reset();
    setLoadMoreError(std::nullopt);
    setCommittedQuery(query);
    m_lastAIResults = std::move(outcome);
    // The total counts every AI result, while only the first m_currentLimit sorted rows are shown.
    setTotalResultCount(m_lastAIResults.size());
    // Results are sorted by the table's current sort, not by AI rank; m_lastAIResults keeps the
    // ranked order.
    const QList<SearchResult> ordered = sorted(m_lastAIResults, m_tableSort);
    m_lastResultsCommitReason = reason;
    setResults(ordered.first(std::min<qsizetype>(ordered.size(), m_currentLimit)));
    setAvailableFileTypes(SearchResultAssembly::normalizedAvailableFileTypes(m_lastAIResults));
    setFileTypeFacetCounts(SearchResultAssembly::facetTypeCounts(m_lastAIResults));
    const qsizetype mailRows = std::count_if(m_lastAIResults.cbegin(), m_lastAIResults.cend(),
                                             [](const SearchResult &row) {
                                                 return row.sourceType == SearchSourceType::email;
                                             });
    setMailFacetCount(mailRows);
    setSpellingSuggestion(std::nullopt);
    // Only a search started by a query change is added to the query history.
    if (reason == u"query-changed")
        recordQuery(query);

    const QString separator = QStringLiteral(", ");
    QString summary = AIPlanSummary::summary(aiPlan, fallbackQueries, *userCalendar());
    if (intent.mailOnly) {
        summary += bullet + QStringLiteral("Email");
        if (!intent.mailFilters.fromTerms.isEmpty())
            summary += QStringLiteral(" from ") + intent.mailFilters.fromTerms.join(separator);
        if (!intent.mailFilters.toTerms.isEmpty())
            summary += QStringLiteral(" to ") + intent.mailFilters.toTerms.join(separator);
    }
    QStringList excludedWords;
    for (const QString &clause : intent.requiredClauses) {
        if (clause.startsWith(QStringLiteral("NOT ")))
            excludedWords.append(clause.mid(4));
    }
    if (!excludedWords.isEmpty())
        summary += bullet + QStringLiteral("Excluding ") + excludedWords.join(separator);
    if (!intent.filters.excludedFileTypes.isEmpty())
        summary += bullet + QStringLiteral("Excluding ") + intent.filters.excludedFileTypes.join(separator);
    // Reaching a store cap, for example 600 non-mail rows or 200 mail rows, suggests the
    // candidates were cut, so the summary warns the person.
    if (m_lastAIResults.size() - mailRows >= fileCandidateLimit || m_mailFacetCount >= mailCandidateLimit) {
        summary += bullet
            + QStringLiteral("Candidate limit reached; narrow your request to see more specific matches.");
    }
    setAIPlanSummary(summary);

    // Searches for other reasons are logged; query-changed searches were recorded in the history
    // above.
    if (reason != u"query-changed") {
        log(QStringLiteral("AI query '") + query + QStringLiteral("' -> ") + summary + QStringLiteral(" returned ")
                + QString::number(m_results.size()) + QStringLiteral(" of ") + QString::number(m_totalResultCount)
                + QStringLiteral(" results"),
            DebugLogLevel::info);
    }
}
