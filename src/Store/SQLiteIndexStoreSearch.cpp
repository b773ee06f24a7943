#include "Store/SQLiteIndexStore.h"

#include "Model/ResultSortOrder.h"
#include "Model/SearchResult.h"
#include "Model/SearchResultFilters.h"
#include "Query/SearchRelevance.h"
#include "Store/BooleanSearchBundle.h"
#include "Store/DocumentFilterQuery.h"
#include "Store/ResultOrderClause.h"
#include "Store/SQLiteConnection.h"
#include "Store/SearchResultRow.h"
#include "Store/SearchStatementValues.h"
#include "Support/CancellationToken.h"

#include <algorithm>

namespace {

using DocumentFilterQuery::makeFilteredQuery;
using SearchStatementValues::saturatingSum;
using SearchStatementValues::textBindings;
using SearchStatementValues::valueAt;

// Up to this many filtered matches are ranked by bm25 as a whole; beyond it only probe
// hits are ranked and the rest is listed newest first.
constexpr qint64 bm25RankingLimit = 2000;

// Stands for the plan's set query while search_set holds its ids: 25 characters, no
// bindings.
const QString membershipSQL = QStringLiteral("SELECT id FROM search_set");

SearchQueryPlan memberPlan(const SearchQueryPlan &plan)
{
    SearchQueryPlan member = plan;
    member.setQuery = {membershipSQL, {}};
    return member;
}

// A proximity query has no complete-word form: its words are meant near each other, not
// merely present.
std::optional<QString> completeWordExpression(const SearchQueryPlan &plan)
{
    if (plan.root.containsProximity())
        return std::nullopt;
    return SearchRelevance::completeWordExpression(plan.highlightTerms);
}

// The matches grouped by upper-case type, (type, count) rows in the order of the type
// list; their counts add up to the number of matches.
std::vector<SQLiteRow> fileTypeGroups(const SQLiteConnection &connection, const SearchQueryPlan::SQLSetQuery &setQuery,
                                      const SearchResultFilters &filters)
{
    const SearchQueryPlan::SQLSetQuery filtered = makeFilteredQuery(setQuery.sql, setQuery.bindings, filters);
    return connection.query(QStringLiteral("SELECT UPPER(d.file_type), COUNT(*)\nFROM documents d\nWHERE d.id IN (")
                                + filtered.sql
                                + QStringLiteral(")\nGROUP BY UPPER(d.file_type)\n"
                                                 "ORDER BY UPPER(d.file_type) COLLATE NOCASE ASC;"),
                            textBindings(filtered.bindings));
}

// Non-empty types with their counts, from rows of (type, count): an empty file type is
// never counted.
QHash<QString, qint64> fileTypeCountsOf(const std::vector<SQLiteRow> &groups)
{
    QHash<QString, qint64> counts;
    for (const SQLiteRow &row : groups) {
        const QString *type = valueAt<QString>(row, 0);
        const qint64 *count = valueAt<qint64>(row, 1);
        if (type && !type->isEmpty() && count)
            counts.insert(*type, *count);
    }
    return counts;
}

SearchQueryPlan::SQLSetQuery baseSetQuery(const std::optional<SearchQueryPlan> &plan)
{
    if (plan)
        return plan->setQuery;
    return {DocumentFilterQuery::defaultBaseSQL(), {}};
}

} // namespace

QList<SearchResult> SQLiteIndexStore::search(const SearchQueryPlan &plan, const SearchResultFilters &filters,
                                             qint64 limit, qint64 offset, bool includeSnippet,
                                             const ResultSortOrder &orderBy)
{
    const QMutexLocker locker(&m_mutex);
    return searchPage(plan, filters, limit, offset, includeSnippet, orderBy);
}

qint64 SQLiteIndexStore::countSearchResults(const SearchQueryPlan &plan, const SearchResultFilters &filters) const
{
    const QMutexLocker locker(&m_mutex);
    return countMatches(plan.setQuery, filters);
}

QStringList SQLiteIndexStore::availableFileTypes(const std::optional<SearchQueryPlan> &plan,
                                                 const SearchResultFilters &filters) const
{
    const QMutexLocker locker(&m_mutex);
    return matchingFileTypes(baseSetQuery(plan), filters);
}

QHash<QString, qint64> SQLiteIndexStore::fileTypeCounts(const std::optional<SearchQueryPlan> &plan,
                                                        const SearchResultFilters &filters) const
{
    const QMutexLocker locker(&m_mutex);
    return matchingFileTypeCounts(baseSetQuery(plan), filters);
}

BooleanSearchBundle SQLiteIndexStore::booleanSearchBundle(const SearchQueryPlan &plan,
                                                          const SearchResultFilters &resultFilters,
                                                          const SearchResultFilters &facetFilters, qint64 limit,
                                                          bool includeSnippet, const ResultSortOrder &orderBy)
{
    const QMutexLocker locker(&m_mutex);
    CancellationToken::current().throwIfCancelled();
    materializeSearchMembership(plan.setQuery);
    const SearchQueryPlan member = memberPlan(plan);

    BooleanSearchBundle bundle;
    // Without a type choice the count and the type list read the same matches, and so do
    // the per-type counts when the facet filters are the result filters, as they are
    // unless an allowed-type list or a root folder narrows the search: one grouping of the
    // matches then answers all three, where each would otherwise read every match again.
    std::optional<std::vector<SQLiteRow>> groups;
    if (resultFilters.typeFilters.isEmpty()) {
        groups = fileTypeGroups(*m_connection, member.setQuery, resultFilters);
        for (const SQLiteRow &group : *groups) {
            if (const qint64 *count = valueAt<qint64>(group, 1))
                bundle.total += *count;
            if (const QString *type = valueAt<QString>(group, 0))
                bundle.availableFileTypes.append(*type);
        }
    } else {
        bundle.total = countMatches(member.setQuery, resultFilters);
        bundle.availableFileTypes = matchingFileTypes(member.setQuery, resultFilters);
    }
    if (std::holds_alternative<ResultSortOrder::Relevance>(orderBy.order)) {
        const std::optional<QString> completeWords = completeWordExpression(plan);
        bundle.page = bundle.total <= bm25RankingLimit
            ? bm25RankedPage(membershipSQL, resultFilters, plan.rankingExpression, plan.highlightTerms,
                             completeWords, limit, includeSnippet)
            : recencyRankedSearch(membershipSQL, resultFilters, plan.highlightTerms, plan.rankingExpression,
                                  completeWords, limit, includeSnippet);
    } else {
        bundle.page = sortedSearchPage(member, resultFilters, limit, 0, includeSnippet, orderBy);
    }
    bundle.fileTypeCounts = groups && facetFilters == resultFilters
        ? fileTypeCountsOf(*groups)
        : matchingFileTypeCounts(member.setQuery, facetFilters);
    return bundle;
}

void SQLiteIndexStore::materializeSearchMembership(const SearchQueryPlan::SQLSetQuery &setQuery)
{
    qint64 version = 0;
    const std::vector<SQLiteRow> versionRows
        = m_connection->query(QStringLiteral("SELECT version FROM search_content_version;"));
    if (!versionRows.empty()) {
        if (const qint64 *stored = valueAt<qint64>(versionRows.front(), 0))
            version = *stored;
    }
    if (m_cachedSearchMembership && m_cachedSearchMembership->query == setQuery
        && m_cachedSearchMembership->dataVersion == version)
        return;

    m_cachedSearchMembership.reset();
    sqlite3 *db = m_connection->handle();
    SQLiteConnection::execute(QStringLiteral("DROP TABLE IF EXISTS temp.search_set;"), db);
    SQLiteConnection::execute(QStringLiteral("CREATE TEMP TABLE search_set (id INTEGER PRIMARY KEY);"), db);
    try {
        // OR IGNORE: a set query may yield an id more than once.
        m_connection->query(QStringLiteral("INSERT OR IGNORE INTO search_set (id) SELECT id FROM (") + setQuery.sql
                                + QStringLiteral(");"),
                            textBindings(setQuery.bindings));
    } catch (...) {
        // A half-filled table must never pass for the set query's membership.
        try {
            SQLiteConnection::execute(QStringLiteral("DROP TABLE IF EXISTS temp.search_set;"), db);
        } catch (...) {
        }
        throw;
    }
    m_cachedSearchMembership = CachedSearchMembership {setQuery, version};
}

QList<SearchResult> SQLiteIndexStore::searchPage(const SearchQueryPlan &plan, const SearchResultFilters &filters,
                                                 qint64 limit, qint64 offset, bool includeSnippet,
                                                 const ResultSortOrder &orderBy)
{
    limit = std::max<qint64>(limit, 0);
    offset = std::max<qint64>(offset, 0);
    if (!std::holds_alternative<ResultSortOrder::Relevance>(orderBy.order))
        return sortedSearchPage(plan, filters, limit, offset, includeSnippet, orderBy);

    const std::optional<QString> completeWords = completeWordExpression(plan);
    materializeSearchMembership(plan.setQuery);
    const qint64 count = countMatches(memberPlan(plan).setQuery, filters);
    // Both rankings start from the best match, so the page after the offset is cut here,
    // and only its rows get excerpts: making one walks the document's text.
    const qint64 wanted = saturatingSum(offset, limit);
    const QList<SearchResult> ranked = count <= bm25RankingLimit
        ? bm25RankedPage(membershipSQL, filters, plan.rankingExpression, plan.highlightTerms, completeWords, wanted,
                         false)
        : recencyRankedSearch(membershipSQL, filters, plan.highlightTerms, plan.rankingExpression, completeWords,
                              wanted, false);
    if (offset >= ranked.size())
        return {};
    QList<SearchResult> page = ranked.sliced(offset, std::min<qsizetype>(ranked.size() - offset, limit));
    if (includeSnippet && plan.rankingExpression) {
        QList<qint64> ids;
        for (const SearchResult &result : page)
            ids.append(result.id);
        const QHash<qint64, QString> excerpts = snippets(ids, *plan.rankingExpression, completeWords);
        for (SearchResult &result : page)
            result.snippet = excerpts.value(result.id);
    }
    return page;
}

QList<SearchResult> SQLiteIndexStore::sortedSearchPage(const SearchQueryPlan &plan, const SearchResultFilters &filters,
                                                       qint64 limit, qint64 offset, bool includeSnippet,
                                                       const ResultSortOrder &orderBy)
{
    limit = std::max<qint64>(limit, 0);
    offset = std::max<qint64>(offset, 0);
    const SearchQueryPlan::SQLSetQuery filtered = makeFilteredQuery(plan.setQuery.sql, plan.setQuery.bindings, filters);
    const std::vector<SQLiteRow> rows = m_connection->query(
        SearchResultRow::commonDocumentSelect() + filtered.sql + QStringLiteral(")\nORDER BY ")
            + ResultOrderClause::orderClause(orderBy, QStringLiteral("d.modified_at DESC")) + QStringLiteral("\nLIMIT ")
            + QString::number(limit) + QStringLiteral(" OFFSET ") + QString::number(offset) + QStringLiteral(";"),
        textBindings(filtered.bindings));

    QHash<qint64, QString> excerpts;
    if (includeSnippet && plan.rankingExpression) {
        QList<qint64> ids;
        for (const SQLiteRow &row : rows) {
            if (const qint64 *id = valueAt<qint64>(row, 0))
                ids.append(*id);
        }
        excerpts = snippets(ids, *plan.rankingExpression, completeWordExpression(plan));
    }

    QList<SearchResult> results;
    for (const SQLiteRow &row : rows) {
        if (std::optional<SearchResult> result = SearchResultRow::makeSearchResult(row)) {
            result->snippet = excerpts.value(result->id);
            results.append(std::move(*result));
        }
    }
    return results;
}

qint64 SQLiteIndexStore::countMatches(const SearchQueryPlan::SQLSetQuery &setQuery,
                                      const SearchResultFilters &filters) const
{
    const SearchQueryPlan::SQLSetQuery filtered = makeFilteredQuery(setQuery.sql, setQuery.bindings, filters);
    const std::vector<SQLiteRow> rows = m_connection->query(
        QStringLiteral("SELECT COUNT(*)\nFROM documents d\nWHERE d.id IN (") + filtered.sql + QStringLiteral(");"),
        textBindings(filtered.bindings));
    const qint64 *count = rows.empty() ? nullptr : valueAt<qint64>(rows.front(), 0);
    return count ? *count : 0;
}

QStringList SQLiteIndexStore::matchingFileTypes(const SearchQueryPlan::SQLSetQuery &setQuery,
                                                const SearchResultFilters &filters) const
{
    SearchResultFilters withoutTypeChoice = filters;
    withoutTypeChoice.typeFilters.clear();
    const SearchQueryPlan::SQLSetQuery filtered
        = makeFilteredQuery(setQuery.sql, setQuery.bindings, withoutTypeChoice);
    const std::vector<SQLiteRow> rows
        = m_connection->query(QStringLiteral("SELECT DISTINCT UPPER(d.file_type)\nFROM documents d\nWHERE d.id IN (")
                                  + filtered.sql
                                  + QStringLiteral(")\nORDER BY UPPER(d.file_type) COLLATE NOCASE ASC;"),
                              textBindings(filtered.bindings));
    QStringList types;
    for (const SQLiteRow &row : rows) {
        if (const QString *type = valueAt<QString>(row, 0))
            types.append(*type);
    }
    return types;
}

QHash<QString, qint64> SQLiteIndexStore::matchingFileTypeCounts(const SearchQueryPlan::SQLSetQuery &setQuery,
                                                                const SearchResultFilters &filters) const
{
    const SearchQueryPlan::SQLSetQuery filtered = makeFilteredQuery(setQuery.sql, setQuery.bindings, filters);
    return fileTypeCountsOf(
        m_connection->query(QStringLiteral("SELECT UPPER(d.file_type), COUNT(*)\nFROM documents d\nWHERE d.id IN (")
                                + filtered.sql + QStringLiteral(")\nGROUP BY UPPER(d.file_type);"),
                            textBindings(filtered.bindings)));
}


