#pragma once

#include <cstdint>
#include <optional>

struct Fts5Context;
struct Fts5ExtensionApi;

// The tokens of a column's text as the full-text table's tokenizer splits it, with
// their positions and byte ranges but not their text. The custom FTS5 functions turn
// FTS5's token positions into places in the text this way, walking from the start of
// the text to the position. The table's tokenizer stems every word on that walk; this
// one splits runs of ASCII letters and digits itself, only counts the plain ASCII words
// before the first position it is asked about, and hands the tokenizer just the
// stretches between ASCII separators that hold other characters. It does so only after
// the tokenizer has shown, on a sample of every ASCII character, that it splits ASCII
// exactly so (each run of letters and digits one token, every other ASCII character a
// separator); otherwise the whole text goes to the tokenizer.
namespace FullTextTokenWalk {

// Called per token with its position (counted from 0; a token FTS5 flags as colocated
// shares the position of the one before it) and its UTF-8 byte range. Any answer but
// SQLITE_OK ends the walk.
using Visitor = int (*)(void *context, std::int32_t position, int startByte, int endByte);

// Visits the tokens from position `firstVisited` on. SQLITE_OK when every token was
// visited, the visitor's answer when it ended the walk, or the tokenizer's error. The
// tokenizer's verdict is kept for the rest of the query in `verdict`, where the caller
// gives one, else in the calling auxiliary function's data slot (xSetAuxdata), which
// such a function therefore cannot use for anything else.
int walk(const Fts5ExtensionApi *api, Fts5Context *fts, const char *text, int length, std::int32_t firstVisited,
         void *context, Visitor visit, std::optional<bool> *verdict = nullptr);

// Whether the tokenizer splits ASCII as the walk does itself: each run of ASCII letters
// and digits one token, every other ASCII character a separator. Asked of the tokenizer
// once and kept in `verdict`.
bool splitsAsciiAsWords(const Fts5ExtensionApi *api, Fts5Context *fts, std::optional<bool> &verdict);

}
