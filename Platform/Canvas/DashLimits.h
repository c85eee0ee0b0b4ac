// Dash patterns as both rasteriser and stroker take them.
#pragma once

#include <cmath>
#include <vector>

#include "Platform/Canvas/Header/CanvasPath.h"

namespace canvas {

// A path that would break into more dashes than this is stroked solid, so a
// tiny pattern on a long path cannot exhaust memory.
constexpr double kMaxDashCount = 1000000;

struct DashPattern {
  bool usable = false;
  std::vector<double> lengths;  // even count
  double phase = 0;             // in [0, period)
};

inline double ApproximateLength(const Path& path) {
  double length = 0;
  Point prev;
  size_t i = 0;
  const std::vector<Point>& p = path.points();
  for (Verb v : path.verbs()) {
    int n = v == Verb::kMove || v == Verb::kLine ? 1
            : v == Verb::kQuad                   ? 2
            : v == Verb::kCubic                  ? 3
                                                 : 0;
    for (int k = 0; k < n; ++k, ++i) {
      if (v != Verb::kMove) length += std::hypot(p[i].x - prev.x, p[i].y - prev.y);
      prev = p[i];
    }
  }
  return length;
}

inline DashPattern NormaliseDashes(const std::vector<float>& dashes, float phase,
                                   const Path& path) {
  DashPattern out;
  if (dashes.empty()) return out;
  double period = 0;
  for (float d : dashes) {
    if (!(d >= 0) || !std::isfinite(d)) return out;
    out.lengths.push_back(d);
    period += d;
  }
  // An odd pattern repeats twice so on and off swap on the second pass.
  if (out.lengths.size() % 2 != 0) {
    size_t n = out.lengths.size();
    for (size_t i = 0; i < n; ++i) out.lengths.push_back(out.lengths[i]);
    period *= 2;
  }
  if (!(period > 0) || !std::isfinite(phase)) return out;
  if (ApproximateLength(path) / period * static_cast<double>(out.lengths.size()) > kMaxDashCount) {
    return out;
  }
  double ph = std::fmod(static_cast<double>(phase), period);
  if (ph < 0) ph += period;
  out.phase = ph;
  out.usable = true;
  return out;
}

}  // namespace canvas
