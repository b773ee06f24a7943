#pragma once

struct Fts5Context;
struct Fts5ExtensionApi;
struct sqlite3;
struct sqlite3_context;
struct sqlite3_value;

// Installs the system's four custom FTS5 auxiliary functions on a connection and
// implements the two that place a document's best passage (SearchPassage) in its text:
// the excerpt shown under a search result, and the byte offset of the passage, from
// which the store finds the page that holds the match. Both work on column 0 of the
// full-text table they are given.
namespace SearchExcerpt {

// Registers, in this order, veltora_near_exact, veltora_match_quality, the tokenizer
// veltora_written, veltora_match_byte and veltora_excerpt, then the phrase check (veltora_contains_folded)
// that compiled set queries use. Call it once per connection, before any statement that
// names them. Throws SQLiteError; the first failed registration stops the sequence,
// leaving the later functions unregistered.
void registerOn(sqlite3 *connection);

// SQL veltora_excerpt(<fts table>): TEXT, at most 320 characters between "… " and " …"
// markers that say the text goes on; "" for an empty document. Fails the statement
// with 9 (SQLITE_INTERRUPT) when the current task is cancelled.
// SQL veltora_excerpt(<fts table>, 1), for a match that is an AND of phrases: the same,
// but NULL for a row where some phrase is not in column 0, so that the expression
// matches, among the rows it walks, exactly those "content : (…)" around it would match,
// without FTS5 reading every matching row's positions to tell the columns apart.
// SQL veltora_excerpt(<fts table>, 0 or 1, table, column): the same, with column 0's text
// read from the column of the main database's table (the full-text table's content
// table) at the row's rowid, and only as far as the excerpt reaches; a value that cannot
// be read so is asked of the full-text table as before.
void excerpt(const Fts5ExtensionApi *api, Fts5Context *fts, sqlite3_context *result,
             int argumentCount, sqlite3_value **arguments);

// SQL veltora_match_byte(<fts table>): the UTF-8 byte offset in column 0 where the best
// passage begins, or NULL whenever it cannot be placed (cancellation included).
void matchByte(const Fts5ExtensionApi *api, Fts5Context *fts, sqlite3_context *result,
               int argumentCount, sqlite3_value **arguments);

}
