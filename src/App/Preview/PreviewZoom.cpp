/*
 * Clamps a zoom level into its range and maps NaN and infinities to the default level.
 */
#include "PreviewZoom.h"

#include <algorithm>
#include <cmath>

namespace PreviewZoom {

double clamp(double level)
{
    if (!std::isfinite(level))
        return defaultLevel;
    return std::clamp(level, minimumLevel, maximumLevel);
}

}  // namespace PreviewZoom
