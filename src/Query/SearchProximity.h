#pragma once

struct Fts5Context;
struct Fts5ExtensionApi;
struct fts5_api;
struct sqlite3_context;
struct sqlite3_value;

// The second test of a NEAR query. FTS5's NEAR compares tokens, so the punctuation and
// spacing of a quoted operand are lost: 'c++' NEAR '$100' would match any "c" near any
// "100". This function looks at the stored text of each instance FTS5 found and keeps
// the row only when some pair of instances, one per operand, each reproducing its
// literal, lies within the distance. Literal and text are compared after
// foldSearchText, so case, diacritics and typographic quotation marks do not matter
// while every other character does.
namespace SearchProximity {

// SQL veltora_near_exact(<fts table>, left literal, right literal, distance): 1 or 0;
// NULL (which fails a WHERE clause) unless exactly three arguments follow the table.
// An empty literal (a plain term) accepts every instance of its phrase; two empty
// literals accept the row as FTS5 matched it.
void verify(const Fts5ExtensionApi *api, Fts5Context *fts, sqlite3_context *result,
            int argumentCount, sqlite3_value **arguments);

// SQL veltora_near_in_content(<fts table>), for a match that is one NEAR group of a
// table whose text is column 0: 1 when the group matches within that column, else 0.
// What "content : NEAR(…)" selects, without the column filter that makes FTS5 read the
// positions of every row holding each phrase before the group is tested.
void nearInContent(const Fts5ExtensionApi *api, Fts5Context *fts, sqlite3_context *result,
                   int argumentCount, sqlite3_value **arguments);

// Registers both functions. Throws SQLiteError "Unable to register proximity
// verification".
void registerOn(fts5_api *api);

}
