#pragma once

// One zoom level serves every kind of preview: 1.0 is 100 %. Every piece that sets a level
// passes it through PreviewZoom::clamp, so a level read back from settings or computed from a
// gesture never leaves the range, and a non-finite one falls back to 100 % rather than to a
// bound (a NaN from a damaged setting must not show a document at 300 %).
namespace PreviewZoom {

inline constexpr double minimumLevel = 0.5;
inline constexpr double maximumLevel = 3.0;
inline constexpr double defaultLevel = 1.0;

double clamp(double level);

}  // namespace PreviewZoom
