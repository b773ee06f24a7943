/*
 * Checks that PreviewZoom::clamp keeps a level within 0.5 to 3.0, both bounds included, and shows
 * NaN and either infinity at 1.0.
 */
#include "App/Preview/PreviewZoom.h"

#include <gtest/gtest.h>

#include <limits>



TEST(PreviewZoomTest, LevelsAreClampedAndNonFiniteOnesShowAtOneHundredPercent)
{
    constexpr double infinity = std::numeric_limits<double>::infinity();
    // The bounds themselves pass unchanged, so the range is closed at both ends.
    const struct {
        double level;
        double expected;
    } cases[] = {
        {1.2, 1.2},
        {0.5, 0.5},
        {3.0, 3.0},
        {0.1, 0.5},
        {-2.0, 0.5},
        {7.0, 3.0},
        {std::numeric_limits<double>::quiet_NaN(), 1.0},
        {infinity, 1.0},
        {-infinity, 1.0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PreviewZoom::clamp(c.level), c.expected) << c.level;
}
