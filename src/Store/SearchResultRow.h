#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <vector>

struct SQLiteRow;
struct SearchResult;

// The six-column document select that result listings share, and the rule that turns one
// of its rows into a file result.
namespace SearchResultRow {

// "SELECT d.id, d.path, d.file_name, d.file_type, d.modified_at, d.size\nFROM documents d
// \nWHERE d.id IN (": the caller appends its id set and the rest of the statement.
QString commonDocumentSelect();

// Columns id (INTEGER), path, file_name, file_type (TEXT), modified_at (REAL seconds, or
// INTEGER from older writers) and size (INTEGER; anything else, or no sixth column, is 0).
// A row that does not fit gives nothing rather than an error: one damaged row must not
// hide the rest of a result list. The result has no snippet, rank or match details.
std::optional<SearchResult> makeSearchResult(const SQLiteRow &row);

// Every row that fits, in order.
QList<SearchResult> makeSearchResults(const std::vector<SQLiteRow> &rows);

}
