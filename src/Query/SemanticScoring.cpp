/*
 * Scores two embedding vectors by cosine similarity, in single precision.
 */
#include "Query/SemanticScoring.h"

#include <cmath>

namespace SemanticScoring {

float cosineSimilarity(const std::vector<float> &a, const std::vector<float> &b)
{
    if (a.empty() || a.size() != b.size())
        return 0;
    float dot = 0;
    float squaresOfA = 0;
    float squaresOfB = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        dot += a[i] * b[i];
        squaresOfA += a[i] * a[i];
        squaresOfB += b[i] * b[i];
    }
    // Written as a negation so that a NaN sum, which fails every comparison, also returns 0.
    if (!(squaresOfA > 0 && squaresOfB > 0))
        return 0;
    return dot / (std::sqrt(squaresOfA) * std::sqrt(squaresOfB));
}

}
