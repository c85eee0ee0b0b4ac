#include "Engine/Output/SkiaOutputPen.h"

#include <algorithm>
#include <cmath>

namespace {

// Thinner strokes vanish on screen.
constexpr double kMinStrokeWidth = 0.75;
// Dashes shorter than this are drawn this long.
constexpr double kMinDash = 0.015;
constexpr int32_t kStyleDashed = 3;

}  // namespace

SkiaOutputPen::SkiaOutputPen(bool antiAlias) {
  paint_.style = canvas::Paint::Style::kStroke;
  paint_.antiAlias = antiAlias;
  applyWidth();
}

void SkiaOutputPen::applyWidth() {
  paint_.strokeWidth = static_cast<float>(std::max(width_ * scale_, kMinStrokeWidth));
}

void SkiaOutputPen::SetWidth(double width) {
  width_ = width;
  applyWidth();
}

void SkiaOutputPen::SetScale(const float* v) {
  if (v == nullptr) return;
  double x = v[0], y = v[1];
  if (std::fabs(x) < 0.0001) {
    scale_ = std::fabs(y);
  } else if (std::fabs(y) < 0.0001) {
    scale_ = std::fabs(x);
  } else {
    scale_ = std::sqrt(x * x + y * y);
  }
  applyWidth();
}

void SkiaOutputPen::SetColor(const QVARGB* c) {
  if (c == nullptr) return;
  paint_.color =
      (static_cast<uint32_t>(c->alpha & 255) << 24) | (static_cast<uint32_t>(c->red & 255) << 16) |
      (static_cast<uint32_t>(c->green & 255) << 8) | static_cast<uint32_t>(c->blue & 255);
}

void SkiaOutputPen::SetLineCap(int32_t cap) {
  paint_.cap = cap == 1 || cap == 17   ? canvas::Cap::kSquare
               : cap == 2 || cap == 18 ? canvas::Cap::kRound
                                       : canvas::Cap::kButt;
}

void SkiaOutputPen::SetSecondCap(int32_t cap) { SetLineCap(cap); }

void SkiaOutputPen::SetMiterLimit(double limit) { paint_.setMiterLimit(static_cast<float>(limit)); }

void SkiaOutputPen::SetLineJoin(int32_t join) {
  paint_.join = join == 1   ? canvas::Join::kBevel
                : join == 2 ? canvas::Join::kRound
                            : canvas::Join::kMiter;
}

void SkiaOutputPen::SetDashPattern(const double* lengths, int32_t count, double phase) {
  if (count < 1 || lengths == nullptr) return;
  dashArray_.assign(1, phase);
  dashArray_.insert(dashArray_.end(), lengths, lengths + count);
  if (lineStyle_ == kStyleDashed) rebuildDash();
}

void SkiaOutputPen::SetLineStyle(int32_t style) {
  lineStyle_ = style;
  rebuildDash();
}

void SkiaOutputPen::rebuildDash() {
  paint_.dash.reset();
  if (lineStyle_ != kStyleDashed || dashArray_.size() < 2) return;
  double maxOn = 0, maxOff = 0;
  for (size_t i = 1; i < dashArray_.size(); ++i) {
    double& m = (i % 2 == 1) ? maxOn : maxOff;
    m = std::max(m, dashArray_[i]);
  }
  // Dotted patterns (zero-length dashes with long gaps) get dots a
  // twentieth of the gap, so they stay visible.
  double minDash = kMinDash;
  if (maxOn <= kMinDash && maxOff > 20 * maxOn && maxOff > 0.3) minDash = maxOff / 20;
  auto effect = std::make_shared<canvas::DashEffect>();
  for (size_t i = 1; i < dashArray_.size(); ++i) {
    double len = dashArray_[i];
    if (i % 2 == 1 && len < minDash) len = minDash;
    effect->intervals.push_back(static_cast<float>(len));
  }
  effect->phase = static_cast<float>(dashArray_[0]);
  paint_.dash = std::move(effect);
}

SkiaOutputBrush::SkiaOutputBrush(bool withOutline) {
  fill_.style = canvas::Paint::Style::kFill;
  fill_.antiAlias = true;
  fill_.filterBitmap = true;
  fill_.color = 0xFFFFFFFFu;
  if (withOutline) {
    outline_ = std::make_unique<canvas::Paint>();
    outline_->style = canvas::Paint::Style::kStroke;
    outline_->strokeWidth = 0;
  }
}

void SkiaOutputBrush::SetColor(uint32_t argb) {
  color_ = argb;
  fill_.color = argb;
  if (outline_) outline_->color = argb;
}
