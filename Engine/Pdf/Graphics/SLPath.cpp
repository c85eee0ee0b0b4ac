#include "Engine/Pdf/Header/SLPath.h"

#include <algorithm>
#include <cmath>

#include "Engine/Output/Header/IQVOutputSystem.h"
#include "Engine/Pdf/Header/PDFUtil.h"
#include "Engine/Pdf/Header/SLColorSpace.h"
#include "Engine/Pdf/Header/SLForm.h"
#include "Engine/Pdf/Header/SLShadingPattern.h"
#include "Engine/Pdf/Header/SLState.h"

namespace {

// Bounds are whole user units; coordinates past the int32 range saturate.
int32_t ToBound(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Device coordinates the rasteriser is given at most: far past any page,
// small enough that its fixed-point edges do not overflow.
constexpr double kMaxDeviceCoordinate = 1e9;

double Clamp(double v) {
  if (std::isnan(v)) return 0;
  return std::min(std::max(v, -kMaxDeviceCoordinate), kMaxDeviceCoordinate);
}

uint32_t ToARGB(double alpha, const SLRGB& rgb) {
  auto byte = [](double v) {
    if (!(v > 0)) return 0u;
    if (v >= 1) return 255u;
    return static_cast<uint32_t>(v * 255);
  };
  return byte(alpha) << 24 | byte(rgb.r) << 16 | byte(rgb.g) << 8 | byte(rgb.b);
}

uint32_t ColorOf(const SLColorSpace* space, const double* color, double alpha) {
  SLRGB rgb;
  if (space != nullptr) {
    space->GetRGB(color, &rgb, false);
  } else {
    rgb.r = rgb.g = rgb.b = color[0];
  }
  return ToARGB(alpha, rgb);
}

QVARGB Unpack(uint32_t argb) {
  return QVARGB{static_cast<int32_t>(argb >> 24), static_cast<int32_t>((argb >> 16) & 255),
                static_cast<int32_t>((argb >> 8) & 255), static_cast<int32_t>(argb & 255)};
}

bool IsPatternSpace(const SLColorSpace* space) {
  return space != nullptr && space->GetFamily() == SL_CS_PATTERN;
}

// Replays segment records into an output path under the device matrix.
class SegmentReplayer {
 public:
  SegmentReplayer(IQVOutputPath* path, const SLMatrix* m, bool yDown)
      : path_(path), m_(m), yDown_(yDown) {}

  void Feed(int32_t kind, double value) {
    if (kind_ == 7) {
      if (kind == SL_SEG_CLOSE) {
        // A contour of a lone move has nothing to close: closing it would
        // close the output path's placeholder point at the origin.
        if (drawn_) path_->Close();
        drawn_ = false;
      } else if (kind >= 0 && kind <= SL_SEG_RECT) {
        kind_ = kind;
        count_ = 0;
      }
      return;
    }
    ++count_;
    if (kind_ == SL_SEG_RECT) {
      FeedRect(value);
      return;
    }
    if (count_ % 2 == 1) {
      pendingX_ = value;
      return;
    }
    double x, y;
    SLMatrix::TransformPoint(m_, pendingX_, value, &x, &y);
    x = Clamp(x);
    y = Clamp(y);
    switch (kind_) {
      case SL_SEG_MOVE:
        path_->NewContour();
        drawn_ = false;
        End(x, y);
        break;
      case SL_SEG_LINE:
        path_->AddLine(cx_, cy_, x, y);
        End(x, y);
        break;
      case SL_SEG_CURVE:
        if (count_ < 6) {
          Collect(x, y);
        } else {
          path_->AddCubic(cx_, cy_, p_[0], p_[1], p_[2], p_[3], x, y);
          End(x, y);
        }
        break;
      case SL_SEG_CURVE_V:
        if (count_ < 4) {
          Collect(x, y);
        } else {
          path_->AddCubic(cx_, cy_, cx_, cy_, p_[0], p_[1], x, y);
          End(x, y);
        }
        break;
      case SL_SEG_CURVE_Y:
        if (count_ < 4) {
          Collect(x, y);
        } else {
          path_->AddCubic(cx_, cy_, p_[0], p_[1], x, y, x, y);
          End(x, y);
        }
        break;
      default:
        kind_ = 7;
        break;
    }
  }

 private:
  void Collect(double x, double y) {
    const int32_t slot = count_ / 2 - 1;
    p_[2 * slot] = x;
    p_[2 * slot + 1] = y;
  }
  void End(double x, double y) {
    cx_ = x;
    cy_ = y;
    if (kind_ != SL_SEG_MOVE) drawn_ = true;
    kind_ = 7;
  }
  void FeedRect(double value) {
    rect_[count_ - 1] = value;
    if (count_ < 4) return;
    double x, y;
    SLMatrix::TransformPoint(m_, rect_[0], rect_[1], &x, &y);
    const double w = std::fabs(SLMatrix::XAxisLength(m_, rect_[2]));
    double h = std::fabs(SLMatrix::YAxisLength(m_, rect_[3]));
    if (yDown_) h = -h;
    const double top = y + std::min(h, 0.0);
    path_->AddRect(Clamp(x), Clamp(top), std::min(w, kMaxDeviceCoordinate),
                   std::min(std::fabs(h), kMaxDeviceCoordinate));
    End(Clamp(x), Clamp(top + h));
  }

  IQVOutputPath* path_;
  const SLMatrix* m_;
  bool yDown_;
  int32_t kind_ = 7;
  // A segment follows the last move.
  bool drawn_ = false;
  int32_t count_ = 0;
  double cx_ = 0, cy_ = 0;
  double p_[4] = {};
  double rect_[4] = {};
  double pendingX_ = 0;
};

// Paint codes that fill, and their rule in the output system's numbering.
bool Fills(int32_t code) {
  return code == 1 || code == 2 || code == 4 || code == 5 || code == 7 || code == 8;
}
bool Strokes(int32_t code) { return code >= 3 && code <= 8; }
int32_t FillRuleOf(int32_t code) {
  return code == 1 || code == 4 || code == 7 ? QV_FILL_WINDING : QV_FILL_EVENODD;
}

// A rectangular clip grows to the whole pixels it touches, as clips of
// other renderers do, so that edges drawn against it are not cut short.
void SnapOutward(IQVOutputPath* path) {
  QV_BOX box;
  if (!path->GetBounds(&box, 0)) return;
  IQVOutputPath* probe = path->Clone();
  const bool rectangle = probe != nullptr && probe->SnapRectangle();
  delete probe;
  if (!rectangle) return;
  const double x0 = std::floor(std::min(box.x0, box.x1) + 0.01);
  const double x1 = std::ceil(std::max(box.x0, box.x1) - 0.01);
  const double y0 = std::floor(std::min(box.y0, box.y1) + 0.01);
  const double y1 = std::ceil(std::max(box.y0, box.y1) - 0.01);
  if (!(x1 > x0 && y1 > y0)) return;
  path->Reset();
  path->AddRect(x0, y0, x1 - x0, y1 - y0);
}

}  // namespace

int32_t SLAntiAliasOf(uint64_t renderFlags) {
  return (renderFlags & (uint64_t{1} << 34)) != 0 ? QV_QUALITY_ANTIALIAS : 0;
}

uint32_t SLFillARGB(const SLState* state) {
  return ColorOf(state->fillSpace, state->fillColor, state->fillAlpha);
}

uint32_t SLStrokeARGB(const SLState* state) {
  return ColorOf(state->strokeSpace, state->strokeColor, state->strokeAlpha);
}

void SLPath::Push(int32_t kind, double value) {
  // Room for a few segments at once: most paths are short.
  if (segments_.empty()) segments_.reserve(16);
  segments_.push_back({kind, value});
}

void SLPath::Widen(double x, double y) {
  const int32_t ix = ToBound(x);
  const int32_t iy = ToBound(y);
  bounds_[0] = bounds_[0] == -1 ? ix : std::min(bounds_[0], ix);
  bounds_[1] = bounds_[1] == -1 ? iy : std::min(bounds_[1], iy);
  bounds_[2] = bounds_[2] == -1 ? ix : std::max(bounds_[2], ix);
  bounds_[3] = bounds_[3] == -1 ? iy : std::max(bounds_[3], iy);
}

void SLPath::AddSegment(int32_t kind, double a, double b, double c, double d, double e, double f) {
  if (segments_.size() + 7 > kMaxPathRecords) return;
  Push(kind, 0.0);
  switch (kind) {
    case SL_SEG_MOVE:
    case SL_SEG_LINE:
      Push(kind, a);
      Push(kind, b);
      Widen(a, b);
      break;
    case SL_SEG_CURVE:
      for (double v : {a, b, c, d, e, f}) Push(kind, v);
      Widen(e, f);
      break;
    case SL_SEG_CURVE_V:
    case SL_SEG_CURVE_Y:
      for (double v : {a, b, c, d}) Push(kind, v);
      Widen(c, d);
      break;
    case SL_SEG_RECT:
      for (double v : {a, b, c, d}) Push(kind, v);
      break;
    default:
      break;
  }
}

void SLPath::GetBounds(QV_BOX* out, SLState*) {
  if (out == nullptr) return;
  out->x0 = bounds_[0];
  out->y0 = bounds_[1];
  out->x1 = bounds_[2];
  out->y1 = bounds_[3];
}

IQVOutputPath* SLPath::BuildOutputPath(IQVOutputSystem* output, const SLMatrix* device,
                                       bool closeLast) {
  IQVOutputPath* path = output->CreatePath(nullptr);
  if (path == nullptr) return nullptr;
  Replay(output, path, device, closeLast);
  return path;
}

void SLPath::Replay(IQVOutputSystem* output, IQVOutputPath* path, const SLMatrix* device,
                    bool closeLast) const {
  SegmentReplayer replay(path, device, output->Reserved14() != 0);
  for (const SLSegmentRecord& r : segments_) replay.Feed(r.kind, r.value);
  if (closeLast) replay.Feed(SL_SEG_CLOSE, 0);
}

namespace {

thread_local SLPathDrawScratch* tCurrentScratch = nullptr;

// Marks the scratch in use for one path's drawing.
class ScratchUse {
 public:
  explicit ScratchUse(SLPathDrawScratch* s) : s_(s) {
    if (s_ != nullptr) s_->busy = true;
  }
  ~ScratchUse() {
    if (s_ != nullptr) s_->busy = false;
  }
  ScratchUse(const ScratchUse&) = delete;
  ScratchUse& operator=(const ScratchUse&) = delete;

 private:
  SLPathDrawScratch* s_;
};

}  // namespace

SLPathDrawScratch::SLPathDrawScratch(IQVOutputSystem* out) : output(out), outer_(tCurrentScratch) {
  tCurrentScratch = this;
}

SLPathDrawScratch::~SLPathDrawScratch() {
  tCurrentScratch = outer_;
  delete path;
  delete brush;
  delete pen;
}

SLPathDrawScratch* SLPathDrawScratch::For(IQVOutputSystem* out) {
  SLPathDrawScratch* s = tCurrentScratch;
  return s != nullptr && s->output == out && out != nullptr && !s->busy ? s : nullptr;
}

void SLPath::Draw(IQVOutputSystem* output, QvPaintContext ctx, const SLMatrix* pageMatrix,
                  const QV_BOX* updateBox, uint64_t renderFlags, double viewRotation,
                  SLState* state) {
  if (output == nullptr || state == nullptr || pageMatrix == nullptr) return;
  SLMatrix device;
  SLMatrix::Multiply(&state->ctm, pageMatrix, &device);
  const int32_t code = paintCode_;
  const bool closeLast = code == 6 || code == 7 || code == 8;
  SLPathDrawScratch* scratch = SLPathDrawScratch::For(output);
  ScratchUse use(scratch);
  IQVOutputPath* path = nullptr;
  if (scratch != nullptr) {
    if (scratch->path == nullptr) scratch->path = output->CreatePath(nullptr);
    path = scratch->path;
    if (path != nullptr) {
      path->Reset();
      Replay(output, path, &device, closeLast);
    }
  } else {
    path = BuildOutputPath(output, &device, closeLast);
  }
  if (path == nullptr) return;
  const int32_t rule = FillRuleOf(code);
  const int32_t antiAlias = SLAntiAliasOf(renderFlags);
  if (Fills(code)) {
    if (IsPatternSpace(state->fillSpace)) {
      FillPathWithPattern(output, ctx, updateBox, path, rule, pageMatrix, renderFlags, viewRotation,
                          state);
    } else {
      FillPathWithColor(output, ctx, path, rule, antiAlias, state);
    }
  }
  if (Strokes(code)) {
    if (IsPatternSpace(state->strokeSpace) && state->strokePattern != nullptr &&
        state->strokePattern->GetType() == SL_SHADING) {
      StrokePathWithShading(output, ctx, path, pageMatrix, &device, state);
    } else if (IsPatternSpace(state->strokeSpace)) {
      StrokePathWithPattern(output, ctx, path, &device, antiAlias, state);
    } else {
      StrokePathWithColor(output, ctx, path, &device, antiAlias, state);
    }
  }
  if (clipRule_ == 1 || clipRule_ == 2) {
    SnapOutward(path);
    output->ClipPath(ctx, path, QV_CLIP_INTERSECT,
                     clipRule_ == 1 ? QV_FILL_WINDING : QV_FILL_EVENODD);
  }
  if (scratch == nullptr) delete path;
}

void FillPathWithColor(IQVOutputSystem* output, QvPaintContext ctx, IQVOutputPath* path,
                       int32_t fillRule, int32_t antiAlias, SLState* state) {
  if (output == nullptr || path == nullptr || state == nullptr) return;
  const uint32_t argb = SLFillARGB(state);
  // The scratch of the path being drawn (marked in use by it) keeps a brush.
  SLPathDrawScratch* scratch = tCurrentScratch != nullptr && tCurrentScratch->output == output
                                   ? tCurrentScratch
                                   : nullptr;
  IQVOutputBrush* brush = nullptr;
  if (scratch != nullptr && scratch->brush != nullptr) {
    brush = scratch->brush;
    brush->SetColor(argb);
  } else {
    brush = output->CreateSolidBrush(&argb);
    if (scratch != nullptr) scratch->brush = brush;
  }
  if (brush == nullptr) return;
  ApplyBlendMode(state->blendMode, output);
  output->FillPath(ctx, brush, path, fillRule, antiAlias, 0, 0);
  ResetBlendMode(output);
  if (scratch == nullptr) delete brush;
}

void FillPathWithPattern(IQVOutputSystem* output, QvPaintContext ctx, const QV_BOX* updateBox,
                         IQVOutputPath* path, int32_t fillRule, const SLMatrix* pageMatrix,
                         uint64_t renderFlags, double viewRotation, SLState* state) {
  if (state == nullptr || state->fillPattern == nullptr) return;
  const int32_t type = state->fillPattern->GetType();
  if (type == SL_TILING) {
    FillPathWithTiling(output, ctx, path, fillRule, renderFlags, state);
  } else if (type == SL_SHADING) {
    FillPathWithShading(output, ctx, updateBox, path, fillRule, pageMatrix, renderFlags,
                        viewRotation, state);
  }
}

// The pattern's rendered cell as a repeating brush; without one (the cell
// image could not be made) nothing is painted.
namespace {

IQVOutputBrush* TilingBrush(IQVOutputSystem* output, ISLGraphics* pattern) {
  if (output == nullptr || pattern == nullptr || pattern->GetType() != SL_TILING) return nullptr;
  auto* tiling = static_cast<SLTilingPattern*>(pattern);
  IQVOutputImage* cell = tiling->GetCellImage();
  if (cell == nullptr) return nullptr;
  const SLMatrix& m = tiling->GetCellMatrix();
  const QV_MATRIX matrix{static_cast<float>(m.a), static_cast<float>(m.b), static_cast<float>(m.c),
                         static_cast<float>(m.d), static_cast<float>(m.e), static_cast<float>(m.f)};
  return output->CreateImagePatternBrush(cell, tiling->GetTilingType(), &matrix);
}

}  // namespace

void FillPathWithTiling(IQVOutputSystem* output, QvPaintContext ctx, IQVOutputPath* path,
                        int32_t fillRule, uint64_t renderFlags, SLState* state) {
  if (path == nullptr || state == nullptr) return;
  IQVOutputBrush* brush = TilingBrush(output, state->fillPattern);
  if (brush == nullptr) return;
  ApplyBlendMode(state->blendMode, output);
  output->FillPath(ctx, brush, path, fillRule, SLAntiAliasOf(renderFlags), 0, 0);
  ResetBlendMode(output);
  delete brush;
}

void FillPathWithShading(IQVOutputSystem* output, QvPaintContext ctx, const QV_BOX* updateBox,
                         IQVOutputPath* path, int32_t fillRule, const SLMatrix* pageMatrix,
                         uint64_t renderFlags, double viewRotation, SLState* state) {
  if (output == nullptr || path == nullptr || state == nullptr || state->fillPattern == nullptr) {
    return;
  }
  output->Save(ctx);
  // A rectangle is filled to the whole pixels it touches, as its clip
  // would be.
  IQVOutputPath* area = path->Clone();
  if (area != nullptr) SnapOutward(area);
  IQVOutputPath* shape = area != nullptr ? area : path;
  output->ClipPath(ctx, shape, QV_CLIP_INTERSECT, fillRule);
  ApplyBlendMode(state->blendMode, output);
  // A pattern's shading paints its /Background first over all it fills.
  uint32_t background = 0;
  if (static_cast<SLShadingPattern*>(state->fillPattern)
          ->GetBackgroundColor(state->fillAlpha, &background)) {
    if (IQVOutputBrush* brush = output->CreateSolidBrush(&background)) {
      output->FillPath(ctx, brush, shape, fillRule, SLAntiAliasOf(renderFlags), 0, 0);
      delete brush;
    }
  }
  delete area;
  state->fillPattern->Draw(output, ctx, pageMatrix, updateBox, renderFlags, viewRotation, state);
  ResetBlendMode(output);
  output->Restore(ctx);
}

void StrokePathWithColor(IQVOutputSystem* output, QvPaintContext ctx, IQVOutputPath* path,
                         const SLMatrix* device, int32_t antiAlias, SLState* state) {
  if (output == nullptr || path == nullptr || state == nullptr) return;
  // Every setting the pen is drawn with is made anew below, so the
  // scratch's pen carries nothing over from the last stroke.
  SLPathDrawScratch* scratch = tCurrentScratch != nullptr && tCurrentScratch->output == output
                                   ? tCurrentScratch
                                   : nullptr;
  IQVOutputPen* pen = scratch != nullptr ? scratch->pen : nullptr;
  if (pen == nullptr) {
    pen = output->CreatePen();
    if (scratch != nullptr) scratch->pen = pen;
  }
  if (pen == nullptr) return;
  ConfigurePen(output, pen, state, device);
  ApplyBlendMode(state->blendMode, output);
  output->StrokePath(ctx, pen, path, antiAlias);
  ResetBlendMode(output);
  if (scratch == nullptr) delete pen;
}

void StrokePathWithPattern(IQVOutputSystem* output, QvPaintContext ctx, IQVOutputPath* path,
                           const SLMatrix* device, int32_t antiAlias, SLState* state) {
  if (state == nullptr || state->strokePattern == nullptr) return;
  const int32_t type = state->strokePattern->GetType();
  if (type == SL_TILING) {
    StrokePathWithTiling(output, ctx, path, device, state);
  } else if (type == SL_SHADING) {
    StrokePathWithColor(output, ctx, path, device, antiAlias, state);
  }
}

// The shading painted through the outline the stroke would cover.
void StrokePathWithShading(IQVOutputSystem* output, QvPaintContext ctx, IQVOutputPath* path,
                           const SLMatrix* pageMatrix, const SLMatrix* device, SLState* state) {
  if (output == nullptr || path == nullptr || state == nullptr || state->strokePattern == nullptr) {
    return;
  }
  IQVOutputPen* pen = output->CreatePen();
  IQVOutputPath* outline = path->Clone();
  if (pen != nullptr && outline != nullptr) {
    ConfigurePen(output, pen, state, device);
    outline->StrokeToOutline(pen);
    output->Save(ctx);
    output->ClipPath(ctx, outline, QV_CLIP_INTERSECT, QV_FILL_WINDING);
    ApplyBlendMode(state->blendMode, output);
    // The shading reads the fill alpha; a stroke paints with its own.
    const double fillAlpha = state->fillAlpha;
    state->fillAlpha = state->strokeAlpha;
    state->strokePattern->Draw(output, ctx, pageMatrix, nullptr, 0, 0, state);
    state->fillAlpha = fillAlpha;
    ResetBlendMode(output);
    output->Restore(ctx);
  }
  delete outline;
  delete pen;
}

// The stroke's outline filled with the pattern's repeating brush.
void StrokePathWithTiling(IQVOutputSystem* output, QvPaintContext ctx, IQVOutputPath* path,
                          const SLMatrix* device, SLState* state) {
  if (path == nullptr || state == nullptr || device == nullptr) return;
  IQVOutputBrush* brush = TilingBrush(output, state->strokePattern);
  if (brush == nullptr) return;
  IQVOutputPen* pen = output->CreatePen();
  if (pen != nullptr) {
    ConfigurePen(output, pen, state, device);
    ApplyBlendMode(state->blendMode, output);
    output->FillStrokeOutline(ctx, brush, pen, path, 0, QV_QUALITY_ANTIALIAS);
    ResetBlendMode(output);
    delete pen;
  }
  delete brush;
}

void ConfigurePen(IQVOutputSystem*, IQVOutputPen* pen, SLState* state, const SLMatrix* device) {
  if (pen == nullptr || state == nullptr || device == nullptr) return;
  static const int32_t kJoins[3] = {0, 2, 1};
  static const int32_t kCaps[3] = {0, 2, 1};
  const int32_t join = state->lineJoin >= 0 && state->lineJoin < 3 ? kJoins[state->lineJoin] : 0;
  const int32_t cap = state->lineCap >= 0 && state->lineCap < 3 ? kCaps[state->lineCap] : 0;
  const QVARGB color = Unpack(SLStrokeARGB(state));
  pen->SetColor(&color);
  pen->SetWidth(state->lineWidth);
  pen->SetMiterLimit(state->miterLimit);
  pen->SetLineJoin(join);
  bool dashed = state->dashArray != nullptr && state->dashCount >= 1 &&
                state->dashCount <= kMaxDashes && std::isfinite(state->dashPhase);
  // An odd array repeats once to make on and off alternate.
  double lengths[2 * kMaxDashes];
  const int32_t given = dashed ? state->dashCount : 0;
  const int32_t count = given % 2 == 1 ? 2 * given : given;
  double total = 0;
  if (dashed) {
    const double u = std::fabs(state->lineWidth) < 0.05 ? 1.0 : state->lineWidth;
    for (int32_t i = 0; i < given && dashed; ++i) {
      const double length = state->dashArray[i];
      dashed = std::isfinite(length) && length >= 0;
      double l = SLMatrix::MeanScaleLength(device, length);
      if (std::fabs(l / u) <= 0.0001) l = 0.001 * u;
      lengths[i] = l;
      if (count > given) lengths[i + given] = l;
      total += length;
    }
    // A pattern of only zero lengths would never advance.
    dashed = dashed && count >= 2 && total > 0;
  }
  pen->SetLineCap(cap);
  if (dashed) {
    pen->SetDashPattern(lengths, count, SLMatrix::MeanScaleLength(device, state->dashPhase));
    pen->SetLineStyle(3);
  } else {
    pen->SetLineStyle(1);
  }
  const float scale[6] = {static_cast<float>(device->a), static_cast<float>(device->b),
                          static_cast<float>(device->c), static_cast<float>(device->d),
                          static_cast<float>(device->e), static_cast<float>(device->f)};
  pen->SetScale(scale);
}
