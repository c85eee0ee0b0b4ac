// The one rule by which the typesetting font engines hand pixel metrics to
// their callers in the caller's unit. Known elsewhere as ConvertFromPixels.
#pragma once

#include <cstdint>

// Units: 0 pixels, 1 points, 2 centimetres, 3 millimetres, 4 inches; any
// other unit gives 0. Units 1 to 4 give 0 for a resolution that is not
// positive (no infinities reach the fixed-point layout).
double ConvertPixelsToUnit(uint32_t unit, int32_t resolution, double value);
