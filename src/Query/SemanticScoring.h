#pragma once

#include <vector>

// How close a passage is to a query in meaning. Pure; any thread.
namespace SemanticScoring {

// The cosine of the angle between a and b, accumulated and divided in single precision in
// index order, so the same vectors score the same everywhere; not clamped, so rounding may
// take it a little past ±1. 0 where no angle is defined: an empty vector, vectors of
// different lengths, a zero vector, or sums that are not numbers.
float cosineSimilarity(const std::vector<float> &a, const std::vector<float> &b);

}
