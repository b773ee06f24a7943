#include "Query/SemanticScoring.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(SemanticScoring, IsTheCosineOrZeroWhereNoAngleIsDefined)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::vector<float> a;
        std::vector<float> b;
        float expected;
    };
    const Case cases[] = {
        {{1, 0}, {0, 1}, 0},
        {{1, 2, 3}, {2, 4, 6}, 1},
        {{1, 0}, {-1, 0}, -1},
        {{3, 4}, {4, 3}, 0.96f},
        {{1, 2}, {1, 2, 3}, 0},
        {{}, {}, 0},
        {{1, 2, 3}, {0, 0, 0}, 0},
        {{0, 0}, {0, 0}, 0},
        {{1, nan}, {1, 2}, 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_NEAR(SemanticScoring::cosineSimilarity(cases[i].a, cases[i].b), cases[i].expected, 1e-6) << i;
}

TEST(SemanticScoring, AccumulatesInSinglePrecisionInIndexOrder)
{
    // In single precision 1e8 + 1 is 1e8 again, so the 1 is lost when it comes second and
    // kept when the large terms have cancelled first.
    const std::vector<float> ones {1, 1, 1};
    EXPECT_EQ(SemanticScoring::cosineSimilarity({1e8f, 1, -1e8f}, ones), 0.0f);
    EXPECT_GT(SemanticScoring::cosineSimilarity({1e8f, -1e8f, 1}, ones), 0.0f);
}

}
