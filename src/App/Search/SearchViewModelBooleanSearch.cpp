/*
 * Runs a boolean search as a coroutine that fills one BooleanSearchOutcome and then hands it on.
 * performBooleanSearch awaits runBooleanSteps and then chooses what happens next: it commits the
 * outcome, shows a parse error or the nothing-searchable message, or reports a failure.
 * runBooleanSteps parses the operators and plans the query. It then gets file results, or lists
 * recent documents when there are no words and no mail-only filter, and tries a filename fallback
 * when nothing is found. Mail results and counts come next, and an OCR-misreading search runs when
 * few results turn up. Each store call goes through withUserInitiatedWork with the search's token,
 * and a QPointer guard is checked after each await before members are touched again.
 */
#include "App/Search/SearchViewModel.h"

#include "Model/FileTypeFilterNormalizer.h"
#include "App/Search/SearchResultAssembly.h"
#include "Model/MaroviError.h"
#include "Query/MessageHeaderSearch.h"
#include "Query/SearchOperatorParser.h"
#include "Query/SearchQueryCompiler.h"
#include "Query/SearchQueryParseError.h"
#include "Query/SearchQueryParser.h"
#include "Query/UnsearchableTerms.h"
#include "Store/BooleanSearchBundle.h"
#include "Store/SQLiteIndexStore.h"
#include "Support/CancellationError.h"
#include "Support/WithUserInitiatedWork.h"

#include <QSet>

namespace {

// Time budget handed to the store's OCR fallback search.
constexpr std::chrono::milliseconds ocrFallbackBudget {30};
// At most this many results, files and mail together, and the search for OCR misreadings
// looks for more.
constexpr qint64 ocrFallbackResultLimit = 2;

// Every progress state from this search is titled "Boolean Search" and leaves its last field
// empty.
SearchProgressState booleanProgress(const QString &detail,
                                    const QString &systemImage = QStringLiteral("magnifyingglass"))
{
    return {QStringLiteral("Boolean Search"), detail, systemImage, std::nullopt};
}

const QString nothingSearchableMessage
    = QStringLiteral("Nothing to search for: emoji and symbols on their own are not indexed.");

// Errors of a query the person is still typing: nothing to complain about yet.
bool isUnfinishedQuery(const SearchQueryParseError &error)
{
    // Matched against the exact reason text, so any parser wording that differs from these strings
    // is shown as a real error.
    static const QSet<QString> reasons {QStringLiteral("unexpected end of query"),
                                        QStringLiteral("missing closing parenthesis"),
                                        QStringLiteral("unterminated quoted phrase"),
                                        QStringLiteral("enter a search term")};
    return reasons.contains(error.reason());
}

// What the typed words come to: the compiled query, or none for an empty query or one
// of noise words only. Words and phrases the index holds nothing of are left out, and
// named; when nothing else is left, nothing can be searched for.
struct QueryPlanning {
    // Stays empty for an empty query, for one with nothing searchable, and for one of noise only.
    std::optional<SearchQueryPlan> plan;
    QStringList leftOut;
    // Set only when taking out the unsearchable terms leaves no node at all.
    bool nothingSearchable = false;
};

// A parse error of the query ends the search.
QueryPlanning planFor(const QString &cleanedQuery)
{
    QueryPlanning planning;
    if (cleanedQuery.isEmpty())
        return planning;
    // When this first parse throws, leftOut and nothingSearchable keep their defaults, and the
    // throw from SearchQueryPlan::make reaches the caller.
    try {
        const QueryNode tree = SearchQueryParser().parse(cleanedQuery);
        planning.leftOut = UnsearchableTerms::in(tree);
        const std::optional<QueryNode> searchable = UnsearchableTerms::removed(tree);
        planning.nothingSearchable = !searchable;
        if (!searchable || SearchQueryCompiler::nodeIsOnlyNoise(*searchable))
            return planning;
    } catch (const SearchQueryParseError &) {
        // The parse below reports it.
    }
    // The plan is built from the whole cleaned query string, not from the pruned tree.
    planning.plan = SearchQueryPlan::make(cleanedQuery);
    return planning;
}

}

// Any exception is stored and only dispatched after checking that the view model still exists, so
// no member is used once it is gone; each report is also dropped when a newer search has started.
QCoro::Task<void> SearchViewModel::performBooleanSearch(QString query, QString reason, quint64 generation,
                                                        CancellationToken token)
{
    QPointer<SearchViewModel> self(this);
    BooleanSearchOutcome outcome;
    outcome.query = query;
    outcome.reason = reason;
    outcome.generation = generation;
    outcome.start = m_environment.now();

    std::exception_ptr failure;
    try {
        co_await runBooleanSteps(outcome, token);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // This check comes before the commit because runBooleanSteps returns early in this case,
    // leaving the outcome without results.
    if (!failure && outcome.nothingSearchable) {
        // As after a query error, the rows of the last search stay.
        if (isCurrent(generation))
            setParseError(nothingSearchableMessage);
        co_return;
    }
    if (!failure) {
        commitBooleanSearch(std::move(outcome));
        co_return;
    }
    // Rethrown to sort failures by type: cancellation is silent, and an unfinished query clears
    // the error text rather than showing one.
    try {
        std::rethrow_exception(failure);
    } catch (const SearchQueryParseError &error) {
        if (isCurrent(generation))
            setParseError(isUnfinishedQuery(error) ? std::nullopt : std::optional(error.userFacingMessage()));
    } catch (const CancellationError &) {
    } catch (const std::exception &error) {
        if (isCurrent(generation))
            failSearch(error, reason, QStringLiteral("Search error"));
    }
}

QCoro::Task<void> SearchViewModel::runBooleanSteps(BooleanSearchOutcome &outcome, CancellationToken token)
{
    QPointer<SearchViewModel> self(this);
    // Progress is skipped for background searches, for stale generations and after the view model
    // is destroyed.
    const auto showProgress = [&](const SearchProgressState &state) {
        if (self && isCurrent(outcome.generation) && !m_currentSearchIsBackground)
            setProgressState(state);
    };
    // A local copy of the shared pointer, which every worker lambda captures, so a store swapped
    // out meanwhile stays alive for this search.
    const std::shared_ptr<SQLiteIndexStore> store = m_store;

    showProgress(booleanProgress(QStringLiteral("Parsing query")));
    const SearchOperatorParser::ParseResult operators = SearchOperatorParser::parse(outcome.query);
    outcome.cleanedQuery = operators.query.trimmed();
    outcome.mailOnly = operators.filters.isMailOnly();
    // Of the typed operators, only in: values are merged into the current narrowing for file
    // results.
    SearchResultFilters inValues;
    inValues.pathTerms = operators.filters.pathTerms;
    const SearchResultFilters resultFilters = effectiveResultFilters().merged(inValues);
    QueryPlanning planning = planFor(outcome.cleanedQuery);
    if (!planning.leftOut.isEmpty()) {
        log(QStringLiteral("Ignored search terms without letters or digits: ")
                + planning.leftOut.join(QStringLiteral(", ")),
            DebugLogLevel::info);
    }
    // With an in:, from: or to: value left, the search lists what those select, as it
    // does after noise words.
    const bool hasOperatorValues = !operators.filters.pathTerms.isEmpty() || operators.filters.isMailOnly();
    // For example, a query of only an emoji stops here, while the same emoji followed by an in:
    // value goes on and lists what that value selects.
    if (planning.nothingSearchable && !hasOperatorValues) {
        outcome.nothingSearchable = true;
        co_return;
    }
    outcome.plan = std::move(planning.plan);
    showProgress(booleanProgress(QStringLiteral("Searching indexed documents")));

    // Sort and limit are read once, so later changes to the table do not mix into this search.
    const ResultSortOrder sort = m_tableSort;
    const qint64 limit = m_currentLimit;
    if (outcome.mailOnly || outcome.plan) {
        // from: and to: values also reach the senders and recipients of message files;
        // without words, those files are what the search lists.
        const SearchQueryPlan filePlan = outcome.mailOnly
            ? MessageHeaderSearch::plan(outcome.plan, operators.filters.fromTerms, operators.filters.toTerms)
            : *outcome.plan;
        // Facet counts drop the type and root-prefix narrowing, so every type keeps its count
        // while one type is selected.
        SearchResultFilters facetFilters = resultFilters;
        facetFilters.allowedFileTypes.clear();
        facetFilters.rootPathPrefix.reset();
        auto visit = withUserInitiatedWork(
            [store, filePlan, resultFilters, facetFilters, limit, sort] {
                return store->booleanSearchBundle(filePlan, resultFilters, facetFilters, limit, true, sort);
            },
            token);
        BooleanSearchBundle bundle = co_await visit;
        outcome.fileResults = std::move(bundle.page);
        outcome.fileTotal = bundle.total;
        outcome.availableTypes = std::move(bundle.availableFileTypes);
        outcome.typeCounts = std::move(bundle.fileTypeCounts);

        // The fallback by name would drop the sender and recipient narrowing.
        if (outcome.fileResults.isEmpty() && !outcome.mailOnly) {
            showProgress(booleanProgress(QStringLiteral("Checking filenames for fallback matches"),
                                         QStringLiteral("doc.text.magnifyingglass")));
            // The plan is present here, because this branch runs without mail-only only when a
            // plan exists; with no highlight terms, the raw query, operators included, becomes the
            // single term.
            const QStringList terms
                = outcome.plan->highlightTerms.isEmpty() ? QStringList {outcome.query} : outcome.plan->highlightTerms;
            // At least 500 names are fetched: with a limit of 100, up to 500 come back, and the
            // reported total is how many of those matched.
            const qint64 fallbackLimit = std::max<qint64>(limit, 500);
            auto names = withUserInitiatedWork(
                [store, terms, resultFilters, fallbackLimit, sort] {
                    return store->searchByFileNameTerms(terms, resultFilters, fallbackLimit, sort);
                },
                token);
            const QList<SearchResult> matches = co_await names;
            if (!matches.isEmpty()) {
                // The page is cut to the limit: 120 matches with a limit of 100 give 100 rows and
                // a total of 120.
                outcome.fileResults = matches.first(std::min<qsizetype>(matches.size(), limit));
                outcome.fileTotal = matches.size();
                outcome.availableTypes = SearchResultAssembly::normalizedAvailableFileTypes(matches);
                outcome.typeCounts = SearchResultAssembly::facetTypeCounts(matches);
                if (self) {
                    log(QStringLiteral("FTS returned 0 results; found ") + QString::number(matches.size())
                            + QStringLiteral(" by filename for terms [") + terms.join(QStringLiteral(", "))
                            + QStringLiteral("]"),
                        DebugLogLevel::info);
                }
            }
        }
    } else {
        // There are no words and no mail-only filter, so the search lists recent documents under
        // the current narrowing.
        auto counting = withUserInitiatedWork(
            [store, resultFilters] {
                return std::pair(store->countRecentDocuments(resultFilters),
                                 store->availableFileTypes(std::nullopt, resultFilters));
            },
            token);
        std::tie(outcome.fileTotal, outcome.availableTypes) = co_await counting;
        auto listing = withUserInitiatedWork(
            [store, resultFilters, limit, sort] { return store->recentDocuments(resultFilters, limit, 0, sort); },
            token);
        outcome.fileResults = co_await listing;
        // The view model is checked before effectiveResultFilters is called on it.
        if (!self)
            throw CancellationError();
        // The facet filters follow the narrowing as it is now.
        SearchResultFilters facetFilters = effectiveResultFilters().merged(inValues);
        facetFilters.allowedFileTypes.clear();
        facetFilters.rootPathPrefix.reset();
        auto counts = withUserInitiatedWork(
            [store, facetFilters] { return store->fileTypeCounts(std::nullopt, facetFilters); }, token);
        outcome.typeCounts = co_await counts;
    }
    if (!self)
        throw CancellationError();

    // The in: values serve as folder terms for mail, alongside the from: and to: values.
    MailSearchFilters mailFilters;
    mailFilters.folderTerms = operators.filters.pathTerms;
    mailFilters.fromTerms = operators.filters.fromTerms;
    mailFilters.toTerms = operators.filters.toTerms;
    // Both mail calls go in one visit: a change of the narrowing meanwhile would start a
    // new search anyway, and this one would never commit.
    const bool searchesMail = filtersPermitMailResults();
    const bool countsMail = mailFacetPermitted();
    if (searchesMail || countsMail) {
        const MailSearchFilters narrowed = narrowedMailFilters(mailFilters);
        auto mail = withUserInitiatedWork(
            [store, plan = outcome.plan, narrowed, searchesMail, countsMail] {
                // Either part may be skipped: a search not permitted yields an empty list, and a
                // count not permitted yields zero; the plan may be empty, as for a mail-only
                // query.
                return std::pair(searchesMail ? store->searchMail(plan, narrowed, mailSearchLimit) : QList<SearchResult>(),
                                 countsMail ? store->countMailSearchResults(plan, narrowed) : qint64(0));
            },
            token);
        std::tie(outcome.mailResults, outcome.mailCount) = co_await mail;
        if (!self)
            throw CancellationError();
    }

    // The count uses returned mail rows, not the mail total: one file match and one mail row give
    // 2, which is at most the limit of 2, so the OCR search runs; three give 3 and skip it.
    if (outcome.plan && !outcome.mailOnly
        && outcome.fileTotal + outcome.mailResults.size() <= ocrFallbackResultLimit) {
        // The ids of the file rows already on the page go to the store along with the plan.
        QList<qint64> shown;
        for (const SearchResult &row : std::as_const(outcome.fileResults))
            shown.append(row.id);
        QList<SearchResult> ocrRows;
        std::exception_ptr ocrFailure;
        auto misreadings = withUserInitiatedWork(
            [store, plan = *outcome.plan, resultFilters, shown] {
                return store->ocrFallbackSearch(plan, resultFilters, shown, ocrFallbackBudget);
            },
            token);
        // Only cancellation ends the search; any other failure of this optional step leaves
        // ocrRows empty and is logged below.
        try {
            ocrRows = co_await misreadings;
        } catch (const CancellationError &) {
            throw;
        } catch (const std::exception &) {
            ocrFailure = std::current_exception();
        }
        if (!self)
            throw CancellationError();
        // The log comes after the existence check because log is a member call.
        if (ocrFailure) {
            try {
                std::rethrow_exception(ocrFailure);
            } catch (const std::exception &error) {
                log(QStringLiteral("Optional OCR search unavailable: ") + errorDescription(error),
                    DebugLogLevel::warning);
            }
        }
        // OCR rows are sorted by the table order and added to the total, the type list and the
        // per-type counts.
        outcome.ocrResults = sorted(ocrRows, sort);
        outcome.fileTotal += outcome.ocrResults.size();
        QStringList types = outcome.availableTypes;
        types.append(SearchResultAssembly::normalizedAvailableFileTypes(outcome.ocrResults));
        types.removeDuplicates();
        // Appending the OCR types can break the order, so the merged list is deduplicated and
        // sorted again.
        FileTypeFilterNormalizer::sortInPlainTextOrder(types);
        outcome.availableTypes = types;
        const QHash<QString, qint64> ocrCounts = SearchResultAssembly::facetTypeCounts(outcome.ocrResults);
        for (auto count = ocrCounts.cbegin(); count != ocrCounts.cend(); ++count)
            outcome.typeCounts[count.key()] += count.value();
    }
}
