#pragma once

struct sqlite3;

// SQL veltora_contains_folded(text, phrase): 1 when the text holds the phrase once both
// are folded by foldSearchText, else 0; NULL when either is NULL. It is the literal
// check of a quoted phrase: FTS5 has matched the phrase's words across case,
// diacritics and typographic apostrophes, and this check keeps the rest of the typed
// text exact ("c++", "$100") without losing what FTS5 folded. It stops at the first
// place the phrase occurs, and folds the phrase once per statement when the phrase is
// a bound value.
namespace SearchFoldFunction {

inline constexpr const char *sqlName = "veltora_contains_folded";

// Registers veltora_contains_folded on the connection. Every connection that runs
// compiled set queries needs it. Throws SQLiteError.
void registerOn(sqlite3 *connection);

}
