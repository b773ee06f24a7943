#pragma once

#include "Query/AISearchResultCandidate.h"

struct AISearchRankingContext;

// Scoring and ordering of the hits of an AI search, whose planned queries each return
// their own ranked list: a hit scores for being found early and well, for its title,
// for being recent, and for every wish of the request it meets, and it says why in a
// short reason for the result list.
namespace SearchResultOrdering {

// The scored candidate for `result`, found by planned query `stageIndex` at `position`.
// `now` (seconds since 1970) dates the result's age, so equal inputs score alike.
AISearchResultCandidate aiCandidate(const SearchResult &result, qint64 stageIndex, qint64 position,
                                    const AISearchRankingContext &context, double now);

// True when `a` comes before `b`: higher score, then a result with a rank before one
// without and the better (lower) rank first, then the earlier planned query, the newer
// file, the file name in the user's case-insensitive collation and the earlier position.
// A strict weak ordering, for sorting and for choosing between two finds of one document.
bool aiCandidatePriority(const AISearchResultCandidate &a, const AISearchResultCandidate &b);

}
