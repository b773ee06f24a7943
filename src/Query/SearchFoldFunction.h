#pragma once

struct sqlite3;

// SQL veltora_contains_folded(text, phrase): 1 when the text holds the phrase once both
// are folded by foldSearchText, else 0; NULL when either is NULL. It is the literal
// check of a quoted phrase: FTS5 has matched the phrase's words across case,
// diacritics and typographic apostrophes, and this check keeps the rest of the typed
// text exact ("c++", "$100") without losing what FTS5 folded. It stops at the first
// place the phrase occurs, and folds the phrase once per statement when the phrase is
// a bound value.
//
// SQL veltora_stored_contains_folded(table, column, rowid, phrase): the same check of the
// text stored in the row of the main database's table (a full-text table's content
// table, say), read from storage only as far as the phrase's first place in it. A full-
// text match that names a column of its table makes FTS5 read the whole row; a rowid
// does not. The database is UTF-8, as the index always is.
namespace SearchFoldFunction {

inline constexpr const char *sqlName = "veltora_contains_folded";
inline constexpr const char *storedSqlName = "veltora_stored_contains_folded";

// Registers veltora_contains_folded and veltora_stored_contains_folded on the
// connection. Every connection that runs compiled set queries needs them. Throws
// SQLiteError.
void registerOn(sqlite3 *connection);

}
