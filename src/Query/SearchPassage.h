#pragma once

#include <cstdint>
#include <optional>

struct Fts5Context;
struct Fts5ExtensionApi;
struct fts5_api;
struct sqlite3_context;
struct sqlite3_value;

// The best passage of a matching document: the stretch of column 0 (the document's
// text) where the most query phrases of the MATCH expression occur close together, in
// query order. Ranking rates documents by it (veltora_match_quality); excerpts and the
// page of a match are placed by it.
namespace SearchPassage {

struct Match {
    std::int32_t startToken = 0;
    // One past the passage's last token.
    std::int32_t endToken = 0;
    // Distinct query phrases in the passage.
    std::int64_t phraseCount = 0;
    bool inOrder = true;

    std::int32_t span() const { return endToken - startToken; }
};

// A non-zero SQLite result code never comes with a match.
struct Outcome {
    std::optional<Match> match;
    int code = 0;
};

// Rates at most the first 256 phrases and visits at most 8,192 instances, whatever
// the document's length. Reports 9 (SQLITE_INTERRUPT) when the current task is
// cancelled during the walk, or the code of a failed FTS5 call. Never throws.
Outcome best(const Fts5ExtensionApi *api, Fts5Context *fts) noexcept;

// The column of the phrase's first instance in the current row, or −1 when it has none
// there: FTS5 gives a phrase's instances column by column, so it is 0 whenever one is in
// column 0. Answers SQLITE_OK or the code of the failed FTS5 call.
int firstInstanceColumn(const Fts5ExtensionApi *api, Fts5Context *fts, int phrase, int &column);

// 100 per phrase; two or more phrases earn 16 for query order and 64 − span while
// the span is at most 64 tokens.
std::int64_t score(const Match &match);

// SQL veltora_match_quality(<fts table>): the best passage's score, 0 without one.
// SQL veltora_match_quality(<fts table>, word, …), one argument per phrase of the match
// in its order: the same, but NULL for a row that does not hold each phrase given a
// non-empty word as that word written (SearchWrittenWords), so that of the forms of a
// stem only the one typed counts. An empty word asks nothing of its phrase.
void quality(const Fts5ExtensionApi *api, Fts5Context *fts, sqlite3_context *result,
             int argumentCount, sqlite3_value **arguments);

// Throws SQLiteError "Unable to register match quality".
void registerOn(fts5_api *api);

}
