#pragma once

#include "Query/SearchQueryPlan.h"

#include <QString>
#include <QStringList>

struct SearchResultFilters;

// Narrows any statement that selects document ids by the conditions of a filter set. Every
// listing and search of documents passes through here, so they all read filters alike.
namespace DocumentFilterQuery {

// The set of documents a listing starts from when no query narrows it: the indexed ones.
QString defaultBaseSQL();

// Filters that are empty leave the base query and its bindings untouched. Otherwise the
// result is "SELECT d.id\nFROM documents d\nWHERE d.id IN (" + baseSQL + ")\n  AND " and
// the conditions joined by " AND ", with the base bindings followed by one text binding
// per placeholder of the conditions, in the same order. User text reaches LIKE only
// escaped ("ESCAPE '\'"), so "%", "_" and backslashes match themselves. A prefix that no
// absolute path has (SearchResultFilters::noMatchingPath) therefore matches no document.
SearchQueryPlan::SQLSetQuery makeFilteredQuery(const QString &baseSQL, const QStringList &baseBindings,
                                               const SearchResultFilters &filters);

// The conditions of makeFilteredQuery alone, joined by " AND ", with their bindings: empty
// for empty filters. They read the row as "d": its path, file_name, file_type and
// modified_at.
SearchQueryPlan::SQLSetQuery conditions(const SearchResultFilters &filters);

// Whether the conditions read the document's path (a root folder or path terms).
bool readsPath(const SearchResultFilters &filters);

// A date as bound by the date conditions: the shortest decimal text that reads back as the
// same double. SQLite turns the text into a number against the REAL column, so documents
// modified exactly at a bound compare equal to it.
QString dateText(double seconds);

}
