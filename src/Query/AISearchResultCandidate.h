#pragma once

#include "Model/SearchResult.h"

// One hit of an AI search, scored: the result (with its match reason and matched terms
// filled in), which planned query found it and where in that query's results.
struct AISearchResultCandidate {
    SearchResult result;
    // The planned query that found it, 0 first.
    qint64 stageIndex = 0;
    // Its place in that query's results, 0 first.
    qint64 position = 0;
    double score = 0;

    friend bool operator==(const AISearchResultCandidate &, const AISearchResultCandidate &) = default;
};
