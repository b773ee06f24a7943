#pragma once

struct sqlite3;
struct fts5_api;

// SQL veltora_contains_folded(text, phrase): 1 when the text holds the phrase once both
// are folded by foldSearchText, else 0; NULL when either is NULL. It is the literal
// check of a quoted phrase: FTS5 has matched the phrase's words across case,
// diacritics and typographic apostrophes, and this check keeps the rest of the typed
// text exact ("c++", "$100") without losing what FTS5 folded. It stops at the first
// place the phrase occurs, and folds the phrase once per statement when the phrase is
// a bound value.
//
// FTS5 auxiliary veltora_matched_contains_folded(table, content, column, phrase): the
// same check of the matched row's text as stored in column number `column` of the
// full-text table, which its content table `content` keeps as "c0", "c1" and so on. A
// full-text match that names a column of its table makes FTS5 read the whole row, the
// document's text included; this reads the stored text from storage only as far as
// needed. The read begins near the match's first place in the column and goes back to
// the text's start only when the phrase is not found from there on; the answer is the
// same as for the whole text. The database is UTF-8, as the index always is.
namespace SearchFoldFunction {

inline constexpr const char *sqlName = "veltora_contains_folded";
inline constexpr const char *matchedSqlName = "veltora_matched_contains_folded";

// Registers veltora_contains_folded on the connection. Every connection that runs
// compiled set queries needs it. Throws SQLiteError.
void registerOn(sqlite3 *connection);

// Registers veltora_matched_contains_folded, which one-match forms of compiled set
// queries call. Throws SQLiteError.
void registerMatchedOn(fts5_api *api);

}
