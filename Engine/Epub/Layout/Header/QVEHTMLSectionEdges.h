#pragma once
// The float events a content area's edge polylines are rebuilt from: the
// top and bottom of every float of one side, with the points that a float
// further inward hides taken out.
#include <cstdint>
#include <vector>

#include "Engine/Epub/Layout/Header/QVEHTMLLayout.h"

struct QVEFloatEvent {
  double y = 0;
  double x = 0;       // the float's inner side
  int32_t index = 0;  // of its float in the list
  int32_t kind = 0;   // 1 top, 2 bottom
};

// leftSide: the floats are left floats (inner side their right).
std::vector<QVEFloatEvent> QVEBuildFloatEvents(const std::vector<QVEFloatRecord>& floats,
                                               bool leftSide);
