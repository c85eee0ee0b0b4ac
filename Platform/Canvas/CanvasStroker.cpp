// Stroke outlines come from AGG's stroker (the rasteriser can stroke but not
// hand the outline back).
#include <agg_conv_curve.h>
#include <agg_conv_dash.h>
#include <agg_conv_stroke.h>
#include <agg_path_storage.h>

#include <cmath>

#include "Platform/Canvas/DashLimits.h"
#include "Platform/Canvas/Header/CanvasPath.h"

namespace canvas {

namespace {

void ToAgg(const Path& path, agg::path_storage* ps) {
  const std::vector<Point>& p = path.points();
  size_t i = 0;
  for (Verb v : path.verbs()) {
    switch (v) {
      case Verb::kMove:
        ps->move_to(p[i].x, p[i].y);
        i += 1;
        break;
      case Verb::kLine:
        ps->line_to(p[i].x, p[i].y);
        i += 1;
        break;
      case Verb::kQuad:
        ps->curve3(p[i].x, p[i].y, p[i + 1].x, p[i + 1].y);
        i += 2;
        break;
      case Verb::kCubic:
        ps->curve4(p[i].x, p[i].y, p[i + 1].x, p[i + 1].y, p[i + 2].x, p[i + 2].y);
        i += 3;
        break;
      case Verb::kClose:
        ps->close_polygon();
        break;
      case Verb::kDone:
        break;
    }
  }
}

template <class Stroke>
void Configure(Stroke* s, const StrokeStyle& style) {
  s->width(style.width);
  s->line_cap(style.cap == Cap::kRound    ? agg::round_cap
              : style.cap == Cap::kSquare ? agg::square_cap
                                          : agg::butt_cap);
  // Past the miter limit the corner is bevelled, not clipped.
  s->line_join(style.join == Join::kRound   ? agg::round_join
               : style.join == Join::kBevel ? agg::bevel_join
                                            : agg::miter_join_revert);
  if (style.miterLimit >= 1) s->miter_limit(style.miterLimit);
}

template <class Source>
void Collect(Source* src, Path* out) {
  src->rewind(0);
  double x = 0, y = 0;
  for (;;) {
    unsigned cmd = src->vertex(&x, &y);
    if (agg::is_stop(cmd)) break;
    if (agg::is_move_to(cmd)) {
      out->moveTo(static_cast<float>(x), static_cast<float>(y));
    } else if (agg::is_vertex(cmd)) {
      out->lineTo(static_cast<float>(x), static_cast<float>(y));
    } else if (agg::is_end_poly(cmd) && agg::is_closed(cmd)) {
      out->close();
    }
  }
}

}  // namespace

bool StrokeToOutline(const Path& path, const StrokeStyle& style, Path* out) {
  out->reset();
  out->setFillType(FillType::kWinding);
  if (!(style.width > 0) || !std::isfinite(style.width) || path.isEmpty() || !path.isFinite()) {
    return false;
  }
  agg::path_storage ps;
  ToAgg(path, &ps);
  agg::conv_curve<agg::path_storage> curve(ps);
  DashPattern dash = NormaliseDashes(style.dashes, style.dashPhase, path);
  if (dash.usable) {
    agg::conv_dash<agg::conv_curve<agg::path_storage>> dashed(curve);
    for (size_t i = 0; i + 1 < dash.lengths.size(); i += 2) {
      dashed.add_dash(dash.lengths[i], dash.lengths[i + 1]);
    }
    dashed.dash_start(dash.phase);
    agg::conv_stroke<agg::conv_dash<agg::conv_curve<agg::path_storage>>> stroke(dashed);
    Configure(&stroke, style);
    Collect(&stroke, out);
  } else {
    agg::conv_stroke<agg::conv_curve<agg::path_storage>> stroke(curve);
    Configure(&stroke, style);
    Collect(&stroke, out);
  }
  return !out->isEmpty();
}

}  // namespace canvas
