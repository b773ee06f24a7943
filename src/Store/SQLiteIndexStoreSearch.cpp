/*
 * Answers searches over the documents table, caching the current set query's matches in the temp
 * table search_set, keyed by that query and by the search_content_version number. Relevance
 * searches first fill that membership table and then rank through relevanceRanked; other sort
 * orders run one SQL query with ORDER BY, LIMIT and OFFSET. booleanSearchBundle works out the
 * total, the type list and the per-type counts once per pair of filters and keeps them in the
 * membership's figures. When holdSearchMembership accepts the plan, heldSearchBundle computes the
 * same figures from the held members. Filtered membership is cached in temp.search_set_filtered
 * under the filters that built it. Public entry points lock m_mutex, and the helpers run with it
 * held.
 */
#include "Store/SQLiteIndexStore.h"

#include "Model/ResultSortOrder.h"
#include "Model/SearchResult.h"
#include "Model/SearchResultFilters.h"
#include "Query/SearchQueryCompiler.h"
#include "Query/SearchRelevance.h"
#include "Store/BooleanSearchBundle.h"
#include "Store/DocumentFilterQuery.h"
#include "Store/FileTypeTally.h"
#include "Store/MatchTally.h"
#include "Store/ResultOrderClause.h"
#include "Store/SQLiteConnection.h"
#include "Store/SQLiteStatement.h"
#include "Store/SearchResultRow.h"
#include "Store/SearchStatementValues.h"
#include "Support/CancellationToken.h"

#include <sqlite3.h>

#include <algorithm>

namespace {

using DocumentFilterQuery::makeFilteredQuery;
using SearchStatementValues::saturatingSum;
using SearchStatementValues::textBindings;
using SearchStatementValues::valueAt;

SearchQueryPlan memberPlan(const SearchQueryPlan &plan)
{
    // The copy reads from the membership table, whose query needs no bindings. Everything else
    // about the plan stays as it was.
    SearchQueryPlan member = plan;
    member.setQuery = {CachedSearchMembership::membershipQuery(), {}};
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

CachedRelevanceRanking::Key rankingKey(const SearchQueryPlan &plan, const SearchResultFilters &filters)
{
    // The written words are gathered only when a complete-word form exists; otherwise they stay
    // empty.
    std::optional<QString> completeWords = completeWordExpression(plan);
    QStringList writtenWords
        = completeWords ? SearchRelevance::writtenWords(plan.highlightTerms, plan.bareWords()) : QStringList();
    // The key gathers every input the ranking reads here, so two searches that differ in filters,
    // expression or terms get different keys.
    return {filters, plan.rankingExpression, plan.highlightTerms, std::move(completeWords), std::move(writtenWords)};
}

QList<qint64> idsOf(const QList<SearchResult> &results)
{
    QList<qint64> ids;
    ids.reserve(results.size());
    for (const SearchResult &result : results)
        ids.append(result.id);
    return ids;
}

SearchQueryPlan::SQLSetQuery baseSetQuery(const std::optional<SearchQueryPlan> &plan)
{
    // Without a plan, the type list and counts run over the default base query with no bindings.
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
    // Counts from the plan's own set query, not from the cached membership table.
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
    // A cancelled search throws before any table is built.
    CancellationToken::current().throwIfCancelled();
    const bool byRelevance = std::holds_alternative<ResultSortOrder::Relevance>(orderBy.order);
    // The held path is taken only for relevance order, only while m_searchesAsDesigned is false,
    // and only when holdSearchMembership accepts the plan.
    if (byRelevance && !m_searchesAsDesigned && holdSearchMembership(plan))
        return heldSearchBundle(plan, resultFilters, facetFilters, limit, includeSnippet);
    // This must run first: filteredMembers reads the membership table, and the figures live inside
    // the cached membership, which this call may reset.
    materializeSearchMembership(plan);
    const SearchQueryPlan member = memberPlan(plan);

    const SearchQueryPlan::SQLSetQuery members = filteredMembers(resultFilters);
    std::optional<std::vector<CachedRelevanceRanking::ListingPlace>> listingOrder;
    std::optional<CachedSearchMembership::BundleFigures> &figures = m_cachedSearchMembership->figures;
    // The figures are recomputed only when either filter set changed, or when the membership was
    // rebuilt and its figures were dropped with it.
    if (!figures || figures->resultFilters != resultFilters || figures->facetFilters != facetFilters) {
        figures.reset();
        CachedSearchMembership::BundleFigures made {resultFilters, facetFilters, 0, {}, {}};
        // The count and the page read the same matches: one pass over them gives the count
        // and the order of the recent listing. Without a type choice the type list reads
        // those matches too, and so do the per-type counts when the facet filters are the
        // result filters, as they are unless an allowed-type list or a root folder narrows
        // the search; each would otherwise read every match again.
        MatchTally tally = tallyMatches(members, byRelevance ? std::optional(plan.highlightTerms) : std::nullopt);
        made.total = tally.total;
        listingOrder = std::move(tally.listingOrder);
        const bool typeChosen = !resultFilters.typeFilters.isEmpty();
        // With a type choice, the tally counted only the chosen types, so the list is read again;
        // matchingFileTypes clears the type choice itself.
        if (typeChosen) {
            made.availableFileTypes = matchingFileTypes(member.setQuery, resultFilters);
        } else {
            for (const auto &[type, count] : tally.types)
                made.availableFileTypes.append(type);
        }
        made.fileTypeCounts = !typeChosen && facetFilters == resultFilters
            ? FileTypeTally::namedTypeCounts(tally.types)
            : matchingFileTypeCounts(member.setQuery, facetFilters);
        figures = std::move(made);
    }

    BooleanSearchBundle bundle;
    bundle.total = figures->total;
    bundle.availableFileTypes = figures->availableFileTypes;
    bundle.fileTypeCounts = figures->fileTypeCounts;
    if (byRelevance) {
        // listingOrder is filled only when the figures were just recomputed; on a cached pass it
        // stays nullopt.
        bundle.page = relevanceRanked(rankingKey(plan, resultFilters), bundle.total, limit, std::move(listingOrder));
    } else {
        // members already carries the result filters, so the sorted page gets empty filters. The
        // offset is 0 because the bundle is always the first page.
        SearchQueryPlan filteredPlan = plan;
        filteredPlan.setQuery = members;
        bundle.page = sortedSearchPage(filteredPlan, {}, limit, 0, orderBy);
    }
    if (includeSnippet && plan.rankingExpression)
        attachExcerpts(bundle.page, *plan.rankingExpression, completeWordExpression(plan));
    return bundle;
}

BooleanSearchBundle SQLiteIndexStore::heldSearchBundle(const SearchQueryPlan &plan,
                                                       const SearchResultFilters &resultFilters,
                                                       const SearchResultFilters &facetFilters, qint64 limit,
                                                       bool includeSnippet)
{
    std::optional<std::vector<CachedRelevanceRanking::ListingPlace>> listingOrder;
    std::optional<CachedSearchMembership::BundleFigures> &figures = m_cachedSearchMembership->figures;
    if (!figures || figures->resultFilters != resultFilters || figures->facetFilters != facetFilters) {
        figures.reset();
        CachedSearchMembership::BundleFigures made {resultFilters, facetFilters, 0, {}, {}};
        // The held members passed in are already narrowed by the result filters, so the tally gets
        // empty filters of its own.
        MatchTally tally = tallyHeldMembers(heldFilteredMembers(resultFilters), {}, plan.highlightTerms);
        made.total = tally.total;
        listingOrder = std::move(tally.listingOrder);
        const bool typeChosen = !resultFilters.typeFilters.isEmpty();
        const std::vector<CachedSearchMembership::HeldMember> &all = *m_cachedSearchMembership->heldMembers;
        if (typeChosen) {
            // The type list must show every type the other filters allow, so all held members are
            // tallied again without the type choice.
            SearchResultFilters withoutTypeChoice = resultFilters;
            withoutTypeChoice.typeFilters.clear();
            for (const auto &[type, count] : tallyHeldMembers(all, withoutTypeChoice, std::nullopt).types)
                made.availableFileTypes.append(type);
        } else {
            for (const auto &[type, count] : tally.types)
                made.availableFileTypes.append(type);
        }
        made.fileTypeCounts = FileTypeTally::namedTypeCounts(
            !typeChosen && facetFilters == resultFilters ? tally.types
                                                         : tallyHeldMembers(all, facetFilters, std::nullopt).types);
        figures = std::move(made);
    }

    BooleanSearchBundle bundle;
    bundle.total = figures->total;
    bundle.availableFileTypes = figures->availableFileTypes;
    bundle.fileTypeCounts = figures->fileTypeCounts;
    const CachedRelevanceRanking::Key key = rankingKey(plan, resultFilters);
    const bool excerpted = includeSnippet && plan.rankingExpression;
    // The last argument is twice the page size, capped by saturatingSum (for example, limit 50
    // gives 100), or 0 when no excerpts are wanted.
    bundle.page = relevanceRanked(key, bundle.total, limit, std::move(listingOrder),
                                  excerpted ? saturatingSum(limit, limit) : 0);
    if (excerpted) {
        // The next page's excerpts are made with this one's, so that loading more finds
        // them made: those of the results already in their places.
        attachExcerpts(bundle.page, *plan.rankingExpression, completeWordExpression(plan), [&] {
            // placedAhead returns the first two pages' worth of placed results, and mid drops this
            // page's. With limit 50 and a full page, results 50 to 99 are left.
            return placedAhead(key, bundle.total, saturatingSum(limit, limit)).mid(bundle.page.size());
        });
    }
    return bundle;
}

SearchQueryPlan::SQLSetQuery SQLiteIndexStore::filteredMembers(const SearchResultFilters &filters)
{
    const SearchQueryPlan::SQLSetQuery filtered
        = makeFilteredQuery(CachedSearchMembership::membershipQuery(), {}, filters);
    // With no filters, the membership query itself is the answer and no filtered table is built.
    if (filters.isEmpty())
        return filtered;
    const SearchQueryPlan::SQLSetQuery table {CachedSearchMembership::filteredTableQuery(), {}};
    std::optional<SearchResultFilters> &tableFilters = m_cachedSearchMembership->filteredTableFilters;
    // The filtered table is reused only when it was built for exactly these filters.
    if (tableFilters && *tableFilters == filters)
        return table;

    // The filters are forgotten before the table is dropped, so a failure while refilling cannot
    // leave them claiming a half-built table.
    tableFilters.reset();
    sqlite3 *db = m_connection->handle();
    SQLiteConnection::execute(QStringLiteral("DROP TABLE IF EXISTS temp.search_set_filtered;"), db);
    SQLiteConnection::execute(QStringLiteral("CREATE TEMP TABLE search_set_filtered (id INTEGER PRIMARY KEY);"), db);
    // Filters that read the path need the document rows, so the full filtered query is inserted.
    if (DocumentFilterQuery::readsPath(filters)) {
        m_connection->query(QStringLiteral("INSERT INTO search_set_filtered (id) ") + filtered.sql
                                + QStringLiteral(";"),
                            textBindings(filtered.bindings));
    } else {
        // The members' facts hold all the other conditions read.
        const SearchQueryPlan::SQLSetQuery narrowing = DocumentFilterQuery::conditions(filters);
        m_connection->query(QStringLiteral("INSERT INTO search_set_filtered (id) SELECT d.id")
                                + *CachedSearchMembership::factsOf({CachedSearchMembership::membershipQuery(), {}})
                                + QStringLiteral("\n  AND ") + narrowing.sql + QStringLiteral(";"),
                            textBindings(narrowing.bindings));
    }
    // The filters are recorded only after the table is filled.
    tableFilters = filters;
    return table;
}

MatchTally SQLiteIndexStore::tallyMatches(const SearchQueryPlan::SQLSetQuery &members,
                                          const std::optional<QStringList> &listingTerms) const
{
    QString columns = QStringLiteral("d.file_type");
    QStringList bindings;
    MatchTally tally;
    if (listingTerms) {
        const std::optional<SearchQueryPlan::SQLSetQuery> key = recentListingKey(*listingTerms);
        // Column 3 is the recent-listing key, or the constant 0 when recentListingKey returns
        // none.
        columns += QStringLiteral(", d.id, d.modified_at, ") + (key ? key->sql : QStringLiteral("0"));
        if (key)
            bindings = key->bindings;
        tally.listingOrder.emplace();
    }
    // The key's bindings come first because its placeholders appear in the SELECT list, before
    // those of the member query.
    bindings += members.bindings;
    // The members' facts are in the membership table itself: reading them there saves
    // looking up every member's document row again.
    const std::optional<QString> facts = CachedSearchMembership::factsOf(members);
    const QString source = facts ? *facts + QStringLiteral(";")
                                 : QStringLiteral("\nFROM documents d\nWHERE d.id IN (") + members.sql
            + QStringLiteral(");");

    // SQLite would sort every match to group them by type; the few types are tallied as
    // the matches come instead.
    FileTypeTally types;
    // Dates are compared as doubles, which holds every integer up to 2^53 exactly.
    constexpr qint64 exactIntegers = qint64(1) << 53;
    m_connection->forEachRow(
        QStringLiteral("SELECT ") + columns + source, textBindings(bindings), [&](const SQLiteStatement &statement) {
            ++tally.total;
            sqlite3_stmt *row = statement.handle();
            // A match with a NULL file type still counts in the total but in no type.
            if (sqlite3_column_type(row, 0) != SQLITE_NULL) {
                const char *text = reinterpret_cast<const char *>(sqlite3_column_text(row, 0));
                types.count(text, sqlite3_column_bytes(row, 0));
            }
            if (!tally.listingOrder)
                return;
            const int dateType = sqlite3_column_type(row, 2);
            // Only REAL dates, and INTEGER dates within plus or minus 2^53, can be compared as
            // doubles. For example, an integer date of 2^60 would lose precision, so it and any
            // NULL, text or blob date drop the whole listing order.
            bool comparable = dateType == SQLITE_FLOAT;
            if (dateType == SQLITE_INTEGER) {
                const qint64 wholeSeconds = sqlite3_column_int64(row, 2);
                comparable = wholeSeconds <= exactIntegers && wholeSeconds >= -exactIntegers;
            }
            if (comparable) {
                // Each place holds the listing key, the date and the document id.
                tally.listingOrder->push_back(
                    {sqlite3_column_int(row, 3), sqlite3_column_double(row, 2), sqlite3_column_int64(row, 1)});
            } else {
                // SQL orders what this order cannot.
                tally.listingOrder.reset();
            }
        });

    // The per-type tally is turned into a list in type-list order.
    tally.types = types.inTypeListOrder();
    return tally;
}

void SQLiteIndexStore::setSearchesAsDesigned(bool designed)
{
    const QMutexLocker locker(&m_mutex);
    m_searchesAsDesigned = designed;
}

void SQLiteIndexStore::setDocumentsPerReadRange(qsizetype documents)
{
    const QMutexLocker locker(&m_mutex);
    // Values below 1 are raised to 1; for example, 0 or -5 becomes 1.
    m_documentsPerReadRange = std::max<qsizetype>(documents, 1);
}

void SQLiteIndexStore::setReaderCount(int readers)
{
    const QMutexLocker locker(&m_mutex);
    // Reader counts below 1 are raised to 1.
    m_readerCount = std::max(readers, 1);
}

qint64 SQLiteIndexStore::searchContentVersion() const
{
    const std::vector<SQLiteRow> versionRows
        = m_connection->query(QStringLiteral("SELECT version FROM search_content_version;"));
    // A missing row or a non-integer version reads as 0.
    if (!versionRows.empty()) {
        if (const qint64 *stored = valueAt<qint64>(versionRows.front(), 0))
            return *stored;
    }
    return 0;
}

void SQLiteIndexStore::materializeSearchMembership(const SearchQueryPlan &plan)
{
    const SearchQueryPlan::SQLSetQuery &setQuery = plan.setQuery;
    const qint64 version = searchContentVersion();
    // The cached table is reused only when nothing is held, the set query is equal and the content
    // version has not changed since it was filled.
    if (m_cachedSearchMembership && !m_cachedSearchMembership->heldMembers
        && m_cachedSearchMembership->query == setQuery && m_cachedSearchMembership->dataVersion == version)
        return;

    // Resetting also drops the cached figures and the filtered-table filters, which live inside
    // the membership.
    m_cachedSearchMembership.reset();
    sqlite3 *db = m_connection->handle();
    SQLiteConnection::execute(QStringLiteral("DROP TABLE IF EXISTS temp.search_set;"), db);
    SQLiteConnection::execute(CachedSearchMembership::tableDefinition(), db);
    // The table is filled by the plan's tree as one full-text match where that selects
    // the same rows faster; a set query that is not the tree's compiled form (a fallback
    // search's, say) is run as it stands. Either way each member's row is read once,
    // here, for the facts the table keeps.
    const SearchQueryCompiler compiler;
    std::optional<SearchQueryCompiler::OneMatch> oneMatch;
    // The one-match form is used only when the set query equals the compiled form of the plan's
    // tree.
    if (compiler.compile(plan.root) == setQuery)
        oneMatch = compiler.compileAsOneMatch(plan.root);
    const QString into = QStringLiteral("INSERT OR IGNORE INTO search_set (id, file_type, modified_at, file_name) ");
    try {
        // OR IGNORE: a set query may yield an id more than once.
        if (oneMatch) {
            m_connection->query(into
                                    + QStringLiteral("SELECT matched.id, matched.file_type, matched.modified_at, "
                                                     "matched.file_name ")
                                    + oneMatch->source + QStringLiteral(";"),
                                textBindings(oneMatch->bindings));
        } else {
            // LEFT JOIN: an id without a document row stays a member, as it is of the set
            // query, and has no facts.
            m_connection->query(into
                                    + QStringLiteral("SELECT member.id, d.file_type, d.modified_at, d.file_name "
                                                     "FROM (")
                                    + setQuery.sql
                                    + QStringLiteral(") AS member LEFT JOIN documents AS d ON d.id = member.id;"),
                                textBindings(setQuery.bindings));
        }
    } catch (...) {
        // A half-filled table must never pass for the set query's membership.
        try {
            SQLiteConnection::execute(QStringLiteral("DROP TABLE IF EXISTS temp.search_set;"), db);
        } catch (...) {
        }
        // The original error is rethrown; a failure while dropping the table is swallowed so it
        // cannot hide that error.
        throw;
    }
    // The cache is recorded only after a successful fill. On failure it stays empty, because it
    // was reset above.
    CachedSearchMembership &membership = m_cachedSearchMembership.emplace();
    membership.query = setQuery;
    membership.dataVersion = version;
}

QList<SearchResult> SQLiteIndexStore::searchPage(const SearchQueryPlan &plan, const SearchResultFilters &filters,
                                                 qint64 limit, qint64 offset, bool includeSnippet,
                                                 const ResultSortOrder &orderBy)
{
    // Negative limits and offsets are treated as 0.
    limit = std::max<qint64>(limit, 0);
    offset = std::max<qint64>(offset, 0);
    if (!std::holds_alternative<ResultSortOrder::Relevance>(orderBy.order)) {
        QList<SearchResult> page = sortedSearchPage(plan, filters, limit, offset, orderBy);
        // Excerpts are looked up by id, and a result with none gets an empty snippet from value().
        if (includeSnippet && plan.rankingExpression) {
            const QHash<qint64, QString> excerpts
                = snippets(idsOf(page), *plan.rankingExpression, completeWordExpression(plan));
            for (SearchResult &result : page)
                result.snippet = excerpts.value(result.id);
        }
        return page;
    }

    materializeSearchMembership(plan);
    const std::optional<CachedSearchMembership::BundleFigures> &figures = m_cachedSearchMembership->figures;
    // The cached total is used only when it was counted under these result filters; otherwise the
    // filtered members are counted.
    const qint64 count
        = figures && figures->resultFilters == filters ? figures->total : countMatches(filteredMembers(filters), {});
    // Both rankings start from the best match, so the page after the offset is cut here,
    // and only its rows get excerpts: making one walks the document's text.
    const QList<SearchResult> ranked = relevanceRanked(rankingKey(plan, filters), count, saturatingSum(offset, limit));
    // An offset at or past the last ranked result gives an empty page.
    if (offset >= ranked.size())
        return {};
    // Example: offset 20, limit 10 and 25 ranked results give sliced(20, 5), the last five.
    QList<SearchResult> page = ranked.sliced(offset, std::min<qsizetype>(ranked.size() - offset, limit));
    if (includeSnippet && plan.rankingExpression)
        attachExcerpts(page, *plan.rankingExpression, completeWordExpression(plan));
    return page;
}

QList<SearchResult> SQLiteIndexStore::sortedSearchPage(const SearchQueryPlan &plan, const SearchResultFilters &filters,
                                                       qint64 limit, qint64 offset,
                                                       const ResultSortOrder &orderBy) const
{
    limit = std::max<qint64>(limit, 0);
    offset = std::max<qint64>(offset, 0);
    const SearchQueryPlan::SQLSetQuery filtered = makeFilteredQuery(plan.setQuery.sql, plan.setQuery.bindings, filters);
    return SearchResultRow::makeSearchResults(m_connection->query(
        SearchResultRow::commonDocumentSelect() + filtered.sql + QStringLiteral(")\nORDER BY ")
            + ResultOrderClause::orderClause(orderBy, QStringLiteral("d.modified_at DESC")) + QStringLiteral("\nLIMIT ")
            + QString::number(limit) + QStringLiteral(" OFFSET ") + QString::number(offset) + QStringLiteral(";"),
        textBindings(filtered.bindings)));
}

qint64 SQLiteIndexStore::countMatches(const SearchQueryPlan::SQLSetQuery &setQuery,
                                      const SearchResultFilters &filters) const
{
    const SearchQueryPlan::SQLSetQuery filtered = makeFilteredQuery(setQuery.sql, setQuery.bindings, filters);
    const std::vector<SQLiteRow> rows = m_connection->query(
        QStringLiteral("SELECT COUNT(*)\nFROM documents d\nWHERE d.id IN (") + filtered.sql + QStringLiteral(");"),
        textBindings(filtered.bindings));
    // No row, or a count that is not an integer, gives 0.
    const qint64 *count = rows.empty() ? nullptr : valueAt<qint64>(rows.front(), 0);
    return count ? *count : 0;
}

SearchQueryPlan::SQLSetQuery SQLiteIndexStore::matchingRows(const SearchQueryPlan::SQLSetQuery &setQuery,
                                                          const SearchResultFilters &filters)
{
    // The membership table's own columns are used only when the filters do not read the path,
    // which those columns cannot answer.
    if (const std::optional<QString> facts = CachedSearchMembership::factsOf(setQuery);
        facts && !DocumentFilterQuery::readsPath(filters)) {
        const SearchQueryPlan::SQLSetQuery narrowing = DocumentFilterQuery::conditions(filters);
        // With no conditions, the facts source is returned alone, so no dangling AND is written.
        if (narrowing.sql.isEmpty())
            return {*facts, {}};
        return {*facts + QStringLiteral("\n  AND ") + narrowing.sql, narrowing.bindings};
    }
    const SearchQueryPlan::SQLSetQuery filtered = makeFilteredQuery(setQuery.sql, setQuery.bindings, filters);
    return {QStringLiteral("\nFROM documents d\nWHERE d.id IN (") + filtered.sql + QLatin1Char(')'), filtered.bindings};
}

QStringList SQLiteIndexStore::matchingFileTypes(const SearchQueryPlan::SQLSetQuery &setQuery,
                                                const SearchResultFilters &filters) const
{
    SearchResultFilters withoutTypeChoice = filters;
    // The type choice is cleared so the list offers every type the other filters allow, not only
    // the chosen ones.
    withoutTypeChoice.typeFilters.clear();
    const SearchQueryPlan::SQLSetQuery source = matchingRows(setQuery, withoutTypeChoice);
    const std::vector<SQLiteRow> rows
        = m_connection->query(QStringLiteral("SELECT DISTINCT UPPER(d.file_type)") + source.sql
                                  + QStringLiteral("\nORDER BY UPPER(d.file_type) COLLATE NOCASE ASC;"),
                              textBindings(source.bindings));
    QStringList types;
    for (const SQLiteRow &row : rows) {
        // A NULL file type comes back as a non-text value and is skipped.
        if (const QString *type = valueAt<QString>(row, 0))
            types.append(*type);
    }
    return types;
}

QHash<QString, qint64> SQLiteIndexStore::matchingFileTypeCounts(const SearchQueryPlan::SQLSetQuery &setQuery,
                                                                const SearchResultFilters &filters) const
{
    // Grouped as GROUP BY UPPER(d.file_type) would group them, without sorting every
    // match by type.
    const SearchQueryPlan::SQLSetQuery source = matchingRows(setQuery, filters);
    FileTypeTally types;
    m_connection->forEachRow(QStringLiteral("SELECT d.file_type") + source.sql + QStringLiteral(";"),
                             textBindings(source.bindings), [&](const SQLiteStatement &statement) {
                                 sqlite3_stmt *row = statement.handle();
                                 // Rows with a NULL file type are not counted under any type.
                                 if (sqlite3_column_type(row, 0) != SQLITE_NULL) {
                                     types.count(reinterpret_cast<const char *>(sqlite3_column_text(row, 0)),
                                                 sqlite3_column_bytes(row, 0));
                                 }
                             });
    return FileTypeTally::namedTypeCounts(types.inTypeListOrder());
}


