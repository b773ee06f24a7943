/*
 * Provides fallback searches over the index. These are a LIKE match on file names, a budgeted
 * full-text match limited to PDF and image file types, and a correction for a three-character word
 * drawn from the file names of documents that match anchor words. Each takes the store mutex and
 * narrows its ids through DocumentFilterQuery so the caller's filters apply. The two budgeted
 * lookups run against a deadline. They give up with an empty answer when it passes or when more
 * rows arrive than their cap allows.
 */
#include "Store/SQLiteIndexStore.h"

#include "Model/ResultSortOrder.h"
#include "Model/SearchResult.h"
#include "Model/SearchResultFilters.h"
#include "Query/OCRSearch.h"
#include "Query/ShortNameSuggestion.h"
#include "Query/UserCharacters.h"
#include "Store/DocumentFilterQuery.h"
#include "Store/QueryBudgetExceeded.h"
#include "Store/ResultOrderClause.h"
#include "Store/SQLiteConnection.h"
#include "Store/SQLiteLikePattern.h"
#include "Store/SearchResultRow.h"

#include <algorithm>
#include <variant>

namespace {

// Both caps read one row more than they accept, so a full list and an overflowing one
// are told apart without counting.
constexpr qsizetype ocrResultCap = 20;
constexpr qsizetype shortNameCandidateCap = 64;

// Each text becomes one bound parameter, in list order.
std::vector<SQLiteBindable> bindingsOf(const QStringList &texts)
{
    return std::vector<SQLiteBindable>(texts.cbegin(), texts.cend());
}

// The row's column when it holds text; a value of another kind counts as absent.
const QString *textAt(const SQLiteRow &row, size_t column)
{
    // A column index past the row's end also yields null, so callers need no size check.
    return column < row.values.size() ? std::get_if<QString>(&row.values[column]) : nullptr;
}

// The anchors as one FTS5 expression over file names: every anchor a quoted word.
QString fileNameExpression(const QStringList &anchors)
{
    QStringList quoted;
    quoted.reserve(anchors.size());
    for (const QString &anchor : anchors)
        quoted.append(QLatin1Char('"') + QString(anchor).replace(QLatin1Char('"'), QStringLiteral("\"\""))
                      + QLatin1Char('"'));
    return QStringLiteral("file_name : (") + quoted.join(QStringLiteral(" AND ")) + QLatin1Char(')');
}

// The rows of a statement that must end by the deadline, or none once the deadline has
// passed: a fallback that runs out of time answers with nothing rather than fail.
std::optional<std::vector<SQLiteRow>> rowsWithinBudget(const SQLiteConnection &connection, const QString &sql,
                                                       const std::vector<SQLiteBindable> &bindings,
                                                       BootClock::time_point deadline)
{
    try {
        return connection.query(sql, bindings, deadline);
    } catch (const QueryBudgetExceeded &) {
        return std::nullopt;
    }
}

} // namespace

// Every non-blank term must occur somewhere in the file name, and the terms are joined with AND.
// If all terms are blank, the result is empty without a query. Ordering defaults to newest
// modification first.
QList<SearchResult> SQLiteIndexStore::searchByFileNameTerms(const QStringList &terms,
                                                            const SearchResultFilters &filters, qint64 limit,
                                                            const ResultSortOrder &orderBy) const
{
    const QMutexLocker locker(&m_mutex);
    QStringList conditions;
    QStringList bindings;
    for (const QString &term : terms) {
        const QString trimmed = term.trimmed();
        if (trimmed.isEmpty())
            continue;
        conditions.append(QStringLiteral("file_name LIKE ? ESCAPE '\\'"));
        // The term is escaped to suit the ESCAPE '\\' clause and wrapped in % so that it may sit
        // anywhere in the name.
        bindings.append(QLatin1Char('%') + SQLiteLikePattern::escaped(trimmed) + QLatin1Char('%'));
    }
    if (conditions.isEmpty())
        return {};

    // The terms are this search's own name condition; the filters' name terms would only
    // narrow it a second time.
    SearchResultFilters otherFilters = filters;
    otherFilters.fileNameTerms.clear();
    const SearchQueryPlan::SQLSetQuery filtered = DocumentFilterQuery::makeFilteredQuery(
        QStringLiteral("SELECT id FROM documents WHERE ") + conditions.join(QStringLiteral(" AND ")), bindings,
        otherFilters);
    const std::vector<SQLiteRow> rows = m_connection->query(
        SearchResultRow::commonDocumentSelect() + filtered.sql + QStringLiteral(")\nORDER BY ")
            + ResultOrderClause::orderClause(orderBy, QStringLiteral("d.modified_at DESC")) + QStringLiteral("\nLIMIT ")
            + QString::number(std::max<qint64>(limit, 0)) + QStringLiteral(";"),
        bindingsOf(filtered.bindings));
    return SearchResultRow::makeSearchResults(rows);
}

// Returns nothing when the plan yields no OCR expression, when the budget runs out, or when more
// than ocrResultCap rows match. Otherwise it returns up to 20 results, each tagged with the
// expression that matched.
QList<SearchResult> SQLiteIndexStore::ocrFallbackSearch(const SearchQueryPlan &plan,
                                                        const SearchResultFilters &filters,
                                                        const QList<qint64> &excluding,
                                                        std::chrono::nanoseconds budget) const
{
    const QMutexLocker locker(&m_mutex);
    const std::optional<QString> expression = OCRSearch::expression(plan);
    if (!expression)
        return {};
    const BootClock::time_point deadline = BootClock::now() + budget;

    const SearchQueryPlan::SQLSetQuery filtered =
        DocumentFilterQuery::makeFilteredQuery(DocumentFilterQuery::defaultBaseSQL(), {}, filters);
    // The caller leaves out the few results it already shows, so the list stays far below
    // SQLite's limit on parameters; splitting it would change what LIMIT counts.
    QString exclusion;
    if (!excluding.isEmpty()) {
        QStringList placeholders(excluding.size(), QStringLiteral("?"));
        exclusion = QStringLiteral("AND d.id NOT IN (") + placeholders.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    // The bindings follow placeholder order: the MATCH expression, then the filter's bindings
    // inside the IN subquery, then the excluded ids.
    std::vector<SQLiteBindable> bindings{*expression};
    bindings.insert(bindings.end(), filtered.bindings.cbegin(), filtered.bindings.cend());
    for (const qint64 id : excluding)
        bindings.emplace_back(id);

    const std::optional<std::vector<SQLiteRow>> rows = rowsWithinBudget(
        *m_connection,
        QStringLiteral("SELECT d.id, d.path, d.file_name, d.file_type, d.modified_at, d.size,\n"
                       "       veltora_excerpt(document_content_fts)\n"
                       "FROM document_content_fts JOIN documents d ON d.id = document_content_fts.rowid\n"
                       "WHERE document_content_fts MATCH ? AND d.id IN (")
            + filtered.sql
            + QStringLiteral(")\n  AND LOWER(d.file_type) IN ('pdf','png','jpg','jpeg','tif','tiff','heic','bmp','gif')\n  ")
            + exclusion + QStringLiteral("\nLIMIT ") + QString::number(ocrResultCap + 1) + QStringLiteral(";"),
        bindings, deadline);
    // A 21st row means more than 20 matches, so the whole answer is dropped rather than cut short.
    if (!rows || qsizetype(rows->size()) > ocrResultCap)
        return {};

    QList<SearchResult> results;
    for (const SQLiteRow &row : *rows) {
        std::optional<SearchResult> result = SearchResultRow::makeSearchResult(row);
        if (!result)
            continue;
        // Column 6 is the excerpt; if it is not text, the snippet stays as makeSearchResult set
        // it.
        if (const QString *excerpt = textAt(row, 6))
            result->snippet = *excerpt;
        result->ocrMatchExpression = expression;
        results.append(std::move(*result));
    }
    return results;
}

// Applies only to a word of exactly three user characters that the vocabulary lacks, given one to
// three anchors that each occur in it. Any other case returns nullopt before a query is built.
std::optional<QString> SQLiteIndexStore::shortNameCorrection(const QString &word, const QStringList &anchors,
                                                             const SearchResultFilters &filters,
                                                             std::chrono::nanoseconds budget) const
{
    const QMutexLocker locker(&m_mutex);
    if (UserCharacters::count(word) != 3 || anchors.isEmpty() || anchors.size() > 3)
        return std::nullopt;
    if (occurrencesInVocabulary(word) != 0)
        return std::nullopt;
    for (const QString &anchor : anchors) {
        if (occurrencesInVocabulary(anchor) <= 0)
            return std::nullopt;
    }

    // Candidates are the documents whose file name holds every anchor, further narrowed by the
    // caller's filters.
    const SearchQueryPlan::SQLSetQuery filtered = DocumentFilterQuery::makeFilteredQuery(
        QStringLiteral("SELECT rowid AS id FROM document_content_fts WHERE document_content_fts MATCH ?"),
        {fileNameExpression(anchors)}, filters);
    const BootClock::time_point deadline = BootClock::now() + budget;
    const std::optional<std::vector<SQLiteRow>> rows = rowsWithinBudget(
        *m_connection,
        QStringLiteral("SELECT d.file_name FROM documents d\nWHERE d.id IN (") + filtered.sql
            + QStringLiteral(") AND d.extraction_status = 'indexed'\nORDER BY d.id LIMIT ")
            + QString::number(shortNameCandidateCap + 1) + QStringLiteral(";"),
        bindingsOf(filtered.bindings), deadline);
    // With 65 rows back, the candidates exceed the cap and no correction is offered.
    if (!rows || qsizetype(rows->size()) > shortNameCandidateCap)
        return std::nullopt;

    QStringList fileNames;
    for (const SQLiteRow &row : *rows) {
        if (const QString *fileName = textAt(row, 0))
            fileNames.append(*fileName);
    }
    // The choice among the candidate names is left entirely to ShortNameSuggestion::replacement,
    // which may also return none.
    return ShortNameSuggestion::replacement(word, fileNames);
}
