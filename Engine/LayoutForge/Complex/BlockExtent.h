// The extent both block enumerators keep over their records.
#pragma once

#include <algorithm>
#include <cstdint>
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

// The extent grown by a box that is already the union of records' boxes.
inline void Merge(double extent[4], const double box[4]) {
  extent[0] = std::min(extent[0], box[0]);
  extent[1] = std::min(extent[1], box[1]);
  extent[2] = std::max(extent[2], box[2]);
  extent[3] = std::max(extent[3], box[3]);
}

// Boxes of records that are not kept: the first one's, and the union of
// those that are not empty (which are the ones Grow merges).
struct Unkept {
  int32_t count = 0;
  double first[4] = {};
  bool merged = false;
  double box[4] = {};

  void Add(const double b[4]) {
    if (count++ == 0) std::copy(b, b + 4, first);
    if (b[2] - b[0] == 0 || b[3] - b[1] == 0) return;
    if (!merged) {
      std::copy(b, b + 4, box);
      merged = true;
    } else {
      Merge(box, b);
    }
  }
};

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
