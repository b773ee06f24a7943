#pragma once

// How hot the computer runs, in the design's four steps. Linux readings only ever give
// nominal, serious or critical; fair stays part of the vocabulary for callers.
enum class ThermalState { nominal, fair, serious, critical };
