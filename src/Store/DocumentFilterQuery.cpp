/*
 * Builds the SQL that narrows a statement selecting document ids to those meeting a
 * SearchResultFilters. conditions turns each filter into a clause over the row alias d, with its
 * text bindings appended in placeholder order. makeFilteredQuery wraps the caller's statement in
 * an IN subquery and appends those clauses, so the base's bindings come first. readsPath and
 * dateText expose two pieces of that translation for callers that build their own statements.
 */
#include "Store/DocumentFilterQuery.h"

#include "Model/SearchResultFilters.h"
#include "Store/SQLiteLikePattern.h"
#include "Store/SQLitePathPattern.h"

#include <charconv>
#include <cmath>
#include <iterator>

namespace {

// One "?" per value: count 3 with ", " gives "?, ?, ?". It is used for the IN lists, whose length
// follows the filter.
QString placeholders(qsizetype count, const QString &separator)
{
    return QStringList(count, QStringLiteral("?")).join(separator);
}

QStringList lowerCased(const QStringList &values)
{
    QStringList lowered;
    lowered.reserve(values.size());
    for (const QString &value : values)
        lowered.append(value.toLower());
    return lowered;
}

// Wraps the escaped term in % wildcards so it matches anywhere in the column, not only as the
// whole value.
QString containing(const QString &term)
{
    return u'%' + SQLiteLikePattern::escaped(term) + u'%';
}

} // namespace

namespace DocumentFilterQuery {

QString defaultBaseSQL()
{
    return QStringLiteral("SELECT id FROM documents WHERE extraction_status = 'indexed'");
}

QString dateText(double seconds)
{
    // SQLite reads an overflowing exponent as infinity, whereas "inf" would stay text and
    // sort above every number, which is wrong for minus infinity.
    if (std::isinf(seconds))
        return seconds > 0 ? QStringLiteral("1e999") : QStringLiteral("-1e999");
    char digits[32];
    // Gives the shortest round-trip form of a finite double: 1700000000.5 gives "1700000000.5".
    // Thirty-two characters hold the longest such form of any double.
    const std::to_chars_result result = std::to_chars(std::begin(digits), std::end(digits), seconds);
    return QString::fromLatin1(digits, result.ptr - digits);
}

bool readsPath(const SearchResultFilters &filters)
{
    return (filters.rootPathPrefix && !filters.rootPathPrefix->isEmpty()) || !filters.pathTerms.isEmpty();
}

SearchQueryPlan::SQLSetQuery conditions(const SearchResultFilters &filters)
{
    QStringList conditions;
    QStringList bindings;
    for (const QString &term : filters.fileNameTerms) {
        conditions.append(QStringLiteral("d.file_name LIKE ? ESCAPE '\\'"));
        bindings.append(containing(term));
    }
    if (filters.dateFrom) {
        conditions.append(QStringLiteral("d.modified_at >= ?"));
        bindings.append(dateText(*filters.dateFrom));
    }
    if (filters.dateTo) {
        conditions.append(QStringLiteral("d.modified_at < ?"));
        bindings.append(dateText(*filters.dateTo));
    }
    if (!filters.typeFilters.isEmpty()) {
        conditions.append(QStringLiteral("LOWER(d.file_type) IN (")
                          + placeholders(filters.typeFilters.size(), QStringLiteral(", ")) + u')');
        bindings.append(lowerCased(filters.typeFilters));
    }
    if (filters.rootPathPrefix && !filters.rootPathPrefix->isEmpty()) {
        const QString &prefix = *filters.rootPathPrefix;
        // A trailing slash is added so the GLOB takes only what lies inside the folder. Prefix
        // "/a/b" gives "/a/b/", which keeps "/a/b/c" and leaves out "/a/bc". The first binding
        // still matches the folder's own path exactly.
        const QString folder = prefix.endsWith(u'/') ? prefix : prefix + u'/';
        conditions.append(QStringLiteral("(d.path = ? OR d.path GLOB ?)"));
        bindings.append(prefix);
        bindings.append(SQLitePathPattern::startingWith(folder));
    }
    if (!filters.excludedFileTypes.isEmpty()) {
        conditions.append(QStringLiteral("LOWER(d.file_type) NOT IN (")
                          + placeholders(filters.excludedFileTypes.size(), QStringLiteral(",")) + u')');
        bindings.append(lowerCased(filters.excludedFileTypes));
    }
    if (!filters.allowedFileTypes.isEmpty()) {
        conditions.append(QStringLiteral("LOWER(d.file_type) IN (")
                          + placeholders(filters.allowedFileTypes.size(), QStringLiteral(", ")) + u')');
        bindings.append(lowerCased(filters.allowedFileTypes));
    }
    for (const QString &term : filters.pathTerms) {
        conditions.append(QStringLiteral("LOWER(d.path) LIKE ? ESCAPE '\\'"));
        // Both sides are lower-cased, the term here and the column by LOWER, so a path term
        // matches whatever its case.
        bindings.append(containing(term.toLower()));
    }

    return {conditions.join(QStringLiteral(" AND ")), bindings};
}

SearchQueryPlan::SQLSetQuery makeFilteredQuery(const QString &baseSQL, const QStringList &baseBindings,
                                               const SearchResultFilters &filters)
{
    if (filters.isEmpty())
        return {baseSQL, baseBindings};
    const SearchQueryPlan::SQLSetQuery narrowing = conditions(filters);
    // The base stays a subquery, so its own WHERE and placeholders are left untouched. Its
    // bindings go first because its placeholders come first in the text.
    return {QStringLiteral("SELECT d.id\nFROM documents d\nWHERE d.id IN (") + baseSQL + QStringLiteral(")\n  AND ")
                + narrowing.sql,
            baseBindings + narrowing.bindings};
}

}
