#pragma once

#include "Model/SearchResultFilters.h"
#include "Query/SearchQueryPlan.h"
#include "Store/BooleanSearchBundle.h"

#include <QString>

#include <optional>
#include <vector>

class SQLiteIndexStore;

// The queries the search benchmark times, and the road from typed text to a store call
// that the search model takes for a Boolean search.
namespace SearchBenchQueries {

struct BenchQuery {
    // What kind of query this is: "word-common", "word-rare", "and", "or", "not", "phrase",
    // "prefix", "near", "in".
    QString kind;
    QString text;
};

// At least three queries of every kind, kinds kept together in the order above.
const std::vector<BenchQuery> &benchQueries();

// A typed query made ready for the store as the search model makes it: operators taken
// out, the plan compiled from what is left, the in: values as path terms of the result
// filters, the facet filters without allowed types and root folder.
struct PreparedSearch {
    SearchQueryPlan plan;
    SearchResultFilters resultFilters;
    SearchResultFilters facetFilters;
};

// None for a query that searches no files: empty or only noise words once the operators
// are out, or restricted to mail by from: or to:. Throws SearchQueryParseError.
std::optional<PreparedSearch> prepareSearch(const QString &typed);

// The relevance-ordered bundle with snippets, as a search or a load-more asks for it;
// `limit` is the whole visible list (200, and 200 more per page loaded).
BooleanSearchBundle runSearch(SQLiteIndexStore &store, const PreparedSearch &search, qint64 limit);

}
