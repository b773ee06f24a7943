#pragma once

#include "Query/SearchQueryPlan.h"

#include <QStringList>

#include <optional>

struct sqlite3;

// The from: and to: operators over message files (.eml, .emlx, Outlook message files):
// their sender and recipients as the head of their stored text gives them
// (MessageFileHeader).
//
// SQL veltora_message_header_holds(text, field, term): 1 when the sender ('from') or one of
// the recipients ('to') of the stored text holds the term, both folded by foldSearchText,
// else 0; NULL when an argument is NULL. The term is folded once per statement when it is
// a bound value.
namespace MessageHeaderSearch {

inline constexpr const char *sqlName = "veltora_message_header_holds";

// Every connection that runs the set queries below needs it. Throws SQLiteError.
void registerOn(sqlite3 *connection);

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
