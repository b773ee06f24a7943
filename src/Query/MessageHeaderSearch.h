#pragma once

#include "Query/MessageHeaderCache.h"
#include "Query/SearchQueryPlan.h"

#include <QStringList>

#include <optional>
#include <vector>

struct sqlite3;

// The from: and to: operators over message files (.eml, .emlx, Outlook message files):
// their sender and recipients as the head of their stored text gives them
// (MessageFileHeader).
//
// SQL veltora_message_files_holding(field, term, ...): the ids, as a JSON array in
// ascending order, of the indexed message files whose sender ('from') or one of whose
// recipients ('to') holds each term, both folded by foldSearchText; NULL when an argument
// is NULL. Each text is read, as far as its header reaches, once per revision (the row's
// last_indexed_at, which indexing sets whenever it stores a new text), and the folded
// senders and recipients are kept for the connection (MessageHeaderCache): while the
// index's content version stays, a search reads neither texts nor document rows.
namespace MessageHeaderSearch {

inline constexpr const char *sqlName = "veltora_message_files_holding";

// Every connection that runs the set queries below needs it; each has its own kept
// senders and recipients, within the budget (MessageHeaderCache). Throws SQLiteError.
void registerOn(sqlite3 *connection, qsizetype budget = MessageHeaderCache::defaultBudget);

// A connection's first from: or to: search reads every message file's header; a search
// that can read on several connections at once reads them in parts (readFiles) and hands
// them to its own connection first (offer), which then reads only the document rows.
// Whether the connection's search has read no message files yet.
bool knowsNoFiles(sqlite3 *connection);
// The indexed message files whose ids lie within [first, last], ascending, with what their
// headers hold, read on the connection.
std::vector<MessageHeaderCache::File> readFiles(sqlite3 *connection, qint64 first, qint64 last);
// Gives the connection's search files read on other connections, which it keeps at their
// revisions: their texts are not read again unless they changed. Does nothing once it has
// read files itself.
void offer(sqlite3 *connection, std::vector<MessageHeaderCache::File> files);

// The indexed message files whose sender holds every from term and whose recipients hold
// every to term; with a base, only those among its rows.
SearchQueryPlan::SQLSetQuery setQuery(const std::optional<SearchQueryPlan::SQLSetQuery> &base,
                                      const QStringList &fromTerms, const QStringList &toTerms);

// The plan with its set query narrowed so. Without a plan (no words to search for), one
// whose set query is those message files alone: its tree is an empty AND, and it has no
// highlight terms and no ranking expression.
SearchQueryPlan plan(const std::optional<SearchQueryPlan> &plan, const QStringList &fromTerms,
                     const QStringList &toTerms);

}
