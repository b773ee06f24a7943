#pragma once

#include "Model/SearchResultFilters.h"
#include "Query/QueryNode.h"
#include "Query/SearchQueryPlan.h"
#include "Support/CancellationToken.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

class DebugConsole;
class SQLiteIndexStore;

// The corrected query offered under a search that found almost nothing: a short word
// replaced by one that occurs in the names of the documents matching the other words,
// else up to three longer words corrected against the index's vocabulary.
namespace SpellingSuggestion {

// The plain words of the tree outside NOT, phrases and proximities, in order.
QStringList positiveBareTerms(const QueryNode &node, bool negated = false);

// Every whole-word, case-insensitive occurrence of `token` in `text` replaced by
// `replacement` taken literally; quoted text and operator values included.
QString replacingToken(const QString &token, const QString &replacement, const QString &text);

// The whole query with its corrected words in place, or none. Store calls run on the
// given read-only connection away from the calling thread; failures other than
// cancellation are logged as warnings (when there is a console) and never reach the
// caller. The short-name lookup
// has the store's own time budget unless one is given.
QCoro::Task<std::optional<QString>> replacement(QString query, SearchQueryPlan plan,
                                                SearchResultFilters effectiveFilters,
                                                std::shared_ptr<SQLiteIndexStore> store, DebugConsole *console,
                                                CancellationToken token,
                                                std::optional<std::chrono::nanoseconds> shortNameBudget = std::nullopt);

}
