// The extent both block enumerators keep over their records.
#pragma once

#include <algorithm>
#include <new>
#include <vector>

namespace lgextent {

// The first record sets the extent; later empty boxes leave it alone.
inline void Grow(double extent[4], bool first, double left, double top, double right,
                 double bottom) {
  if (first) {
    extent[0] = left;
    extent[1] = top;
    extent[2] = right;
    extent[3] = bottom;
    return;
  }
  if (right - left == 0 || bottom - top == 0) return;
  extent[0] = std::min(extent[0], left);
  extent[1] = std::min(extent[1], top);
  extent[2] = std::max(extent[2], right);
  extent[3] = std::max(extent[3], bottom);
}

// Appends a record and grows the extent by its box; when memory runs out
// neither changes.
template <class T>
bool Append(std::vector<T>& into, const T& record, double extent[4], bool first, double left,
            double top, double right, double bottom) {
  double before[4];
  std::copy(extent, extent + 4, before);
  Grow(extent, first, left, top, right, bottom);
  try {
    into.push_back(record);
  } catch (const std::bad_alloc&) {
    std::copy(before, before + 4, extent);
    return false;
  }
  return true;
}

}  // namespace lgextent
