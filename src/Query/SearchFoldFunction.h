#pragma once

struct sqlite3;

// SQL veltora_fold(text): the text folded by foldSearchText, so that the literal check
// of a quoted phrase can compare the stored text and the typed phrase with letter case,
// diacritics and typographic apostrophes folded on both sides. NULL stays NULL.
namespace SearchFoldFunction {

inline constexpr const char *sqlName = "veltora_fold";

// Registers veltora_fold on the connection. Every connection that runs compiled set
// queries needs it. Throws SQLiteError.
void registerOn(sqlite3 *connection);

}
