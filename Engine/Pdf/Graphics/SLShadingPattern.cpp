// Shading dictionaries read into shading objects, and the function-based,
// axial and radial shadings drawn: the first fills an offscreen image, the
// other two at most 256 solid bands or rings through the output's paths.
#include "Engine/Pdf/Header/SLShadingPattern.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Engine/Output/Header/IQVOutputObjects.h"
#include "Engine/Output/Header/IQVOutputSystem.h"
#include "Engine/Pdf/Header/ICommonStream.h"
#include "Engine/Pdf/Header/OLObject.h"
#include "Engine/Pdf/Header/PDFFunction.h"
#include "Engine/Pdf/Header/PDFNameTable.h"
#include "Engine/Pdf/Header/SLColorSpace.h"
#include "Engine/Pdf/Header/SLResources.h"
#include "Engine/Pdf/Header/SLState.h"

namespace {

// Bands and rings of one axial or radial drawing.
constexpr int32_t kShadingSteps = 256;
constexpr double kAxialTolerance = 1.0 / 256;
constexpr double kRadialTolerance = 1.0 / 2560;
// Extended radial shadings stop this many circle spans out.
constexpr double kRadialLimit = 20;
// Room for eight functions writing up to eight outputs each from its own
// index on.
constexpr int32_t kOutputSlots = 2 * kMaxFunctionValues;

bool IsNumber(OLObject* o) {
  return o != nullptr && (o->GetType() == OL_INTEGER || o->GetType() == OL_DOUBLE);
}

double NumberOr0(OLObject* o) {
  if (o == nullptr) return 0;
  if (o->GetType() == OL_INTEGER) return static_cast<OLInteger*>(o)->GetValue();
  if (o->GetType() == OL_DOUBLE) return static_cast<OLDouble*>(o)->GetValue();
  return 0;
}

OLArray* ArrayOf(OLObject* o, int32_t count) {
  if (o == nullptr || o->GetType() != OL_ARRAY) return nullptr;
  auto* array = static_cast<OLArray*>(o);
  return array->GetCount() == count ? array : nullptr;
}

bool IsTrue(OLObject* o) {
  return o != nullptr && o->GetType() == OL_BOOLEAN && static_cast<OLBoolean*>(o)->GetValue();
}

void ReadDomain(OLDict* dict, double* t0, double* t1) {
  if (OLArray* d = ArrayOf(dict->Get(pdfname::Domain), 2)) {
    *t0 = NumberOr0(d->Get(0));
    *t1 = NumberOr0(d->Get(1));
  }
}

void ReadExtend(OLDict* dict, bool* start, bool* end) {
  if (OLArray* e = ArrayOf(dict->Get(pdfname::Extend), 2)) {
    *start = IsTrue(e->Get(0));
    *end = IsTrue(e->Get(1));
  }
}

// The device clip bounds, least corner first, widened by the pixel the
// output's bounds leave off each side.
bool ClipBounds(IQVOutputSystem* output, QvPaintContext ctx, QV_BOX* out) {
  QV_BOX b;
  output->GetClipBounds(ctx, &b);
  *out = QV_BOX(std::min(b.x0, b.x1) - 2, std::min(b.y0, b.y1) - 2, std::max(b.x0, b.x1) + 2,
                std::max(b.y0, b.y1) + 2);
  return std::isfinite(out->x0) && std::isfinite(out->y0) && std::isfinite(out->x1) &&
         std::isfinite(out->y1) && out->x0 < out->x1 && out->y0 < out->y1;
}

// The box of a box's four corners mapped through a matrix.
void CornerBox(const SLMatrix* matrix, const QV_BOX& device, QV_BOX* out) {
  const double xs[4] = {device.x0, device.x1, device.x1, device.x0};
  const double ys[4] = {device.y0, device.y0, device.y1, device.y1};
  for (int i = 0; i < 4; ++i) {
    double x, y;
    SLMatrix::TransformPoint(matrix, xs[i], ys[i], &x, &y);
    if (i == 0) {
      *out = QV_BOX(x, y, x, y);
      continue;
    }
    out->x0 = std::min(out->x0, x);
    out->y0 = std::min(out->y0, y);
    out->x1 = std::max(out->x1, x);
    out->y1 = std::max(out->y1, y);
  }
}

bool Near(const double* a, const double* b, int32_t n, double tolerance) {
  for (int32_t i = 0; i < n; ++i) {
    if (!(std::fabs(a[i] - b[i]) <= tolerance)) return false;
  }
  return true;
}

// The hairline that closes the seams between neighbouring bands; under a
// fill alpha it would paint their edges twice.
int32_t SeamOutline(const SLState* state) { return state->fillAlpha >= 1 ? 1 : 0; }

struct Circle {
  double x, y, r;
};

// Whether the disc holds all of the box, and whether it touches it.
bool DiscHolds(const Circle& c, const QV_BOX& box) {
  const double dx = std::max(std::fabs(box.x0 - c.x), std::fabs(box.x1 - c.x));
  const double dy = std::max(std::fabs(box.y0 - c.y), std::fabs(box.y1 - c.y));
  return dx * dx + dy * dy <= c.r * c.r;
}

bool DiscMeets(const Circle& c, const QV_BOX& box) {
  const double dx = c.x < box.x0 ? box.x0 - c.x : c.x > box.x1 ? c.x - box.x1 : 0;
  const double dy = c.y < box.y0 ? box.y0 - c.y : c.y > box.y1 ? c.y - box.y1 : 0;
  return dx * dx + dy * dy <= c.r * c.r;
}

// A ring (what lies in one circle but not the other) can show in the box
// only when the box is neither inside both nor outside both; rings wider
// than this are left out too, as the output flattens circles by their size.
constexpr double kMaxRingRadius = 1 << 22;

bool RingMeetsBox(const Circle& a, const Circle& b, const QV_BOX& box) {
  if (!(a.r <= kMaxRingRadius && b.r <= kMaxRingRadius)) return false;
  if (DiscHolds(a, box) && DiscHolds(b, box)) return false;
  return DiscMeets(a, box) || DiscMeets(b, box);
}

double Clamp(double v, double lo, double hi) {
  if (!(v > lo)) return lo;
  return v < hi ? v : hi;
}

}  // namespace

// --- Base ---

SLShadingPattern::~SLShadingPattern() {
  for (int32_t i = 0; i < functionCount_; ++i) delete functions_[i];
  delete colorSpace_;
}

void SLShadingPattern::SetPatternMatrix(const SLMatrix& matrix) {
  patternMatrix_ = matrix;
  isPattern_ = true;
}

void SLShadingPattern::DeviceMatrix(const SLMatrix* pageMatrix, const SLState* state,
                                    SLMatrix* out) const {
  if (!isPattern_) {
    SLMatrix::Multiply(&state->ctm, pageMatrix, out);
    return;
  }
  // Pattern space lies on the default space, whatever the matrix at the fill.
  SLMatrix base;
  SLMatrix::Multiply(&patternMatrix_, &state->baseMatrix, &base);
  SLMatrix::Multiply(&base, pageMatrix, out);
}

bool SLShadingPattern::BeginBBoxClip(IQVOutputSystem* output, QvPaintContext ctx,
                                     const SLMatrix* device) const {
  if (!hasBBox_) return false;
  output->Save(ctx);
  double ax, ay, bx, by;
  SLMatrix::TransformPoint(device, bbox_[0], bbox_[1], &ax, &ay);
  SLMatrix::TransformPoint(device, bbox_[2], bbox_[3], &bx, &by);
  const QV_BOX box(std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by));
  output->ClipRect(ctx, &box, QV_CLIP_INTERSECT);
  return true;
}

void SLShadingPattern::Evaluate(const double* in, double* out) const {
  for (int32_t i = 0; i < kOutputSlots; ++i) out[i] = 0;
  for (int32_t k = 0; k < functionCount_; ++k) functions_[k]->Transform(in, out + k);
}

void SLShadingPattern::PackOutputs(const double* outputs, uint8_t* pixel) const {
  SLRGB rgb;
  colorSpace_->GetRGB(outputs, &rgb, false);
  SLPackColor(rgb, pixel);
}

uint32_t SLShadingPattern::BrushColor(const double* outputs, double alpha) const {
  uint8_t p[4];
  PackOutputs(outputs, p);
  const uint32_t a = !(alpha > 0) ? 0u : alpha >= 1 ? 255u : static_cast<uint32_t>(alpha * 255);
  return a << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
}

bool SLShadingPattern::GetBackgroundColor(double alpha, uint32_t* argb) const {
  if (!hasBackground_ || colorSpace_ == nullptr || argb == nullptr) return false;
  *argb = BrushColor(background_, alpha);
  return true;
}

bool SLShadingPattern::ReadFunctions(OLObject* entry, bool required) {
  if (entry == nullptr || entry->GetType() == OL_NULL) return !required;
  if (entry->GetType() != OL_ARRAY) {
    functions_[0] = PDFFunction::Parse(entry);
    if (functions_[0] == nullptr) return false;
    functionCount_ = 1;
    return true;
  }
  auto* array = static_cast<OLArray*>(entry);
  if (array->GetCount() > kMaxShadingFunctions) return false;
  if (array->GetCount() == 0) return !required;
  for (int32_t i = 0; i < array->GetCount(); ++i) {
    PDFFunction* f = PDFFunction::Parse(array->Get(i));
    if (f == nullptr) return false;
    functions_[functionCount_++] = f;
  }
  return true;
}

SLShadingPattern* SLShadingPattern::Parse(OLObject* object, ICommonStream* data) {
  if (object != nullptr && object->GetType() == OL_STREAM) {
    object = static_cast<OLStream*>(object)->GetDict();
  }
  if (object == nullptr || object->GetType() != OL_DICT) return nullptr;
  auto* dict = static_cast<OLDict*>(object);
  OLObject* typeEntry = dict->Get(pdfname::ShadingType);
  if (typeEntry == nullptr || typeEntry->GetType() != OL_INTEGER) return nullptr;
  const int32_t type = static_cast<OLInteger*>(typeEntry)->GetValue();
  if (type < 1 || type > 7) return nullptr;
  SLColorSpace* space = SLColorSpace::Parse(dict->Get(pdfname::ColorSpace));
  if (space == nullptr) return nullptr;
  SLShadingPattern* shading = nullptr;
  switch (type) {
    case 1:
      shading = SLFuncBasedShadingPattern::Parse(dict);
      break;
    case 2:
      shading = SLAxialShadingPattern::Parse(dict);
      break;
    case 3:
      shading = SLRadialShadingPattern::Parse(dict);
      break;
    default:
      shading = SLFreeFormTriangleMeshesShadingPattern::Parse(dict, data, space, type);
      break;
  }
  if (shading == nullptr) {
    delete space;
    return nullptr;
  }
  shading->shadingType_ = type;
  shading->colorSpace_ = space;
  const int32_t components = space->GetComponentCount();
  if (OLArray* bg = ArrayOf(dict->Get(pdfname::Background), components)) {
    if (components <= 8) {
      for (int32_t i = 0; i < components; ++i) shading->background_[i] = NumberOr0(bg->Get(i));
      shading->hasBackground_ = true;
    }
  }
  if (OLArray* box = ArrayOf(dict->Get(pdfname::BBox), 4)) {
    for (int32_t i = 0; i < 4; ++i) shading->bbox_[i] = NumberOr0(box->Get(i));
    shading->hasBBox_ = true;
  }
  ISLGraphics::Retain(shading);
  return shading;
}

SLShadingPattern* SLShadingPattern::FromResource(int32_t category, OLObject* object) {
  if (object == nullptr) return nullptr;
  if (category == SL_RES_SHADING) {
    if (object->GetType() == OL_STREAM) {
      auto* stream = static_cast<OLStream*>(object);
      return Parse(stream, stream->GetDecodedStream(1));
    }
    return Parse(object, nullptr);
  }
  if (category != SL_RES_PATTERN) return nullptr;
  OLDict* dict = nullptr;
  if (object->GetType() == OL_DICT) dict = static_cast<OLDict*>(object);
  if (object->GetType() == OL_STREAM) dict = static_cast<OLStream*>(object)->GetDict();
  if (dict == nullptr) return nullptr;
  OLObject* kind = dict->Get(pdfname::PatternType);
  if (!IsNumber(kind) || NumberOr0(kind) != 2) return nullptr;
  OLObject* shadingObject = dict->Get(pdfname::Shading);
  // A mesh's vertices lie in its stream, whichever way it is used.
  ICommonStream* data = shadingObject != nullptr && shadingObject->GetType() == OL_STREAM
                            ? static_cast<OLStream*>(shadingObject)->GetDecodedStream(1)
                            : nullptr;
  SLShadingPattern* shading = Parse(shadingObject, data);
  if (shading == nullptr) return nullptr;
  SLMatrix matrix;
  if (OLArray* m = ArrayOf(dict->Get(pdfname::Matrix), 6)) {
    bool numbers = true;
    for (int32_t i = 0; i < 6; ++i) numbers = numbers && IsNumber(m->Get(i));
    if (numbers) {
      matrix = SLMatrix{NumberOr0(m->Get(0)), NumberOr0(m->Get(1)), NumberOr0(m->Get(2)),
                        NumberOr0(m->Get(3)), NumberOr0(m->Get(4)), NumberOr0(m->Get(5))};
    }
  }
  shading->SetPatternMatrix(matrix);
  return shading;
}

// --- Type 1 ---

SLFuncBasedShadingPattern* SLFuncBasedShadingPattern::Parse(OLDict* dict) {
  auto* shading = new (std::nothrow) SLFuncBasedShadingPattern;
  if (shading == nullptr) return nullptr;
  if (!shading->ReadFunctions(dict->Get(pdfname::Function), true)) {
    delete shading;
    return nullptr;
  }
  if (OLArray* d = ArrayOf(dict->Get(pdfname::Domain), 4)) {
    shading->x0_ = NumberOr0(d->Get(0));
    shading->x1_ = NumberOr0(d->Get(1));
    shading->y0_ = NumberOr0(d->Get(2));
    shading->y1_ = NumberOr0(d->Get(3));
  }
  if (OLArray* m = ArrayOf(dict->Get(pdfname::Matrix), 6)) {
    shading->matrix_ = SLMatrix{NumberOr0(m->Get(0)), NumberOr0(m->Get(1)), NumberOr0(m->Get(2)),
                                NumberOr0(m->Get(3)), NumberOr0(m->Get(4)), NumberOr0(m->Get(5))};
  }
  return shading;
}

void SLFuncBasedShadingPattern::Draw(IQVOutputSystem* output, QvPaintContext ctx,
                                     const SLMatrix* pageMatrix, const QV_BOX*, uint64_t, double,
                                     SLState* state) {
  if (output == nullptr || state == nullptr || pageMatrix == nullptr || colorSpace_ == nullptr) {
    return;
  }
  SLMatrix device;
  DeviceMatrix(pageMatrix, state, &device);
  const bool saved = BeginBBoxClip(output, ctx, &device);
  SLMatrix m, inverse;
  SLMatrix::Multiply(&matrix_, &device, &m);
  const double spanX = x1_ - x0_, spanY = y1_ - y0_;
  QV_BOX clip;
  // The domain's device parallelogram, cut to the clip, each pixel sampled
  // back through the inverse: mirrored and turned domains draw too.
  if (spanX != 0 && spanY != 0 && std::isfinite(spanX) && std::isfinite(spanY) &&
      SLMatrix::InvertAny(&m, &inverse) != 0 && ClipBounds(output, ctx, &clip)) {
    QV_BOX domain;
    CornerBox(&m, QV_BOX(x0_, y0_, x1_, y1_), &domain);
    const double left = std::floor(std::max(domain.x0, clip.x0));
    const double top = std::floor(std::max(domain.y0, clip.y0));
    const double right = std::ceil(std::min(domain.x1, clip.x1));
    const double bottom = std::ceil(std::min(domain.y1, clip.y1));
    if (std::isfinite(left) && std::isfinite(top) && right > left && bottom > top &&
        (right - left) * (bottom - top) <= static_cast<double>(kMaxShadingImagePixels)) {
      const auto width = static_cast<int32_t>(right - left);
      const auto height = static_cast<int32_t>(bottom - top);
      IQVOutputImage* image = output->CreateImage(width, height);
      if (image != nullptr) {
        // 256 sample positions per axis: each colour is computed once.
        std::vector<uint32_t> cache(kShadingSteps * kShadingSteps);
        std::vector<uint8_t> known(kShadingSteps * kShadingSteps);
        for (int32_t j = 0; j < height; ++j) {
          for (int32_t i = 0; i < width; ++i) {
            double u, v;
            SLMatrix::TransformPoint(&inverse, left + i + 0.5, top + j + 0.5, &u, &v);
            const double fx = (u - x0_) / spanX, fy = (v - y0_) / spanY;
            if (!(fx >= 0 && fx <= 1 && fy >= 0 && fy <= 1)) {
              // Outside the domain: transparent, as the new image's pixels
              // are not cleared.
              static constexpr uint8_t kClear[4] = {0, 0, 0, 0};
              image->SetPixel(i, j, kClear);
              continue;
            }
            const int32_t qi =
                std::min(kShadingSteps - 1, static_cast<int32_t>(fx * kShadingSteps));
            const int32_t qj =
                std::min(kShadingSteps - 1, static_cast<int32_t>(fy * kShadingSteps));
            const size_t at = static_cast<size_t>(qj * kShadingSteps + qi);
            if (known[at] == 0) {
              const double in[kMaxFunctionValues] = {
                  x0_ + (qi + 1) / static_cast<double>(kShadingSteps) * spanX,
                  y0_ + (qj + 1) / static_cast<double>(kShadingSteps) * spanY};
              double out[kOutputSlots];
              Evaluate(in, out);
              uint8_t p[4];
              PackOutputs(out, p);
              std::memcpy(&cache[at], p, 4);
              known[at] = 1;
            }
            uint8_t p[4];
            std::memcpy(p, &cache[at], 4);
            image->SetPixel(i, j, p);
          }
        }
        output->DrawImage(ctx, image, left, top, state->fillAlpha);
        delete image;
      }
    }
  }
  if (saved) output->Restore(ctx);
}

// --- Type 2 ---

SLAxialShadingPattern* SLAxialShadingPattern::Parse(OLDict* dict) {
  OLArray* coords = ArrayOf(dict->Get(pdfname::Coords), 4);
  if (coords == nullptr) return nullptr;
  auto* shading = new (std::nothrow) SLAxialShadingPattern;
  if (shading == nullptr) return nullptr;
  if (!shading->ReadFunctions(dict->Get(pdfname::Function), true)) {
    delete shading;
    return nullptr;
  }
  shading->x0_ = NumberOr0(coords->Get(0));
  shading->y0_ = NumberOr0(coords->Get(1));
  shading->x1_ = NumberOr0(coords->Get(2));
  shading->y1_ = NumberOr0(coords->Get(3));
  ReadDomain(dict, &shading->t0_, &shading->t1_);
  ReadExtend(dict, &shading->extendStart_, &shading->extendEnd_);
  return shading;
}

void SLAxialShadingPattern::OutputsAt(double t, double* out) const {
  double in[kMaxFunctionValues] = {};
  in[0] = t < 0 ? t0_ : t > 1 ? t1_ : t0_ + t * (t1_ - t0_);
  Evaluate(in, out);
}

void SLAxialShadingPattern::Draw(IQVOutputSystem* output, QvPaintContext ctx,
                                 const SLMatrix* pageMatrix, const QV_BOX*, uint64_t, double,
                                 SLState* state) {
  if (output == nullptr || state == nullptr || pageMatrix == nullptr || colorSpace_ == nullptr) {
    return;
  }
  SLMatrix device, inverse;
  DeviceMatrix(pageMatrix, state, &device);
  const bool saved = BeginBBoxClip(output, ctx, &device);
  const double dx = x1_ - x0_, dy = y1_ - y0_;
  const double dd = dx * dx + dy * dy;
  QV_BOX clip, box;
  // Equal points give no axis: nothing to paint.
  if (dd > 0 && std::isfinite(dd) && SLMatrix::InvertAny(&device, &inverse) != 0 &&
      ClipBounds(output, ctx, &clip)) {
    CornerBox(&inverse, clip, &box);
    const double cx[4] = {box.x0, box.x1, box.x1, box.x0};
    const double cy[4] = {box.y0, box.y0, box.y1, box.y1};
    double tmin = 0, tmax = 0;
    for (int i = 0; i < 4; ++i) {
      const double t = ((cx[i] - x0_) * dx + (cy[i] - y0_) * dy) / dd;
      tmin = i == 0 ? t : std::min(tmin, t);
      tmax = i == 0 ? t : std::max(tmax, t);
    }
    if (tmin < 0 && !extendStart_) tmin = 0;
    if (tmax > 1 && !extendEnd_) tmax = 1;
    // The piece of the line across the axis at t that lies in the box.
    auto piece = [&](double t, double* out) {
      const double px = x0_ + t * dx, py = y0_ + t * dy;
      double s[4];
      int n = 0;
      if (dy != 0) {
        s[n++] = (box.x0 - px) / -dy;
        s[n++] = (box.x1 - px) / -dy;
      }
      if (dx != 0) {
        s[n++] = (box.y0 - py) / dx;
        s[n++] = (box.y1 - py) / dx;
      }
      std::sort(s, s + n);
      const double sa = n == 4 ? s[1] : s[0], sb = n == 4 ? s[2] : s[1];
      SLMatrix::TransformPoint(&device, px - sa * dy, py + sa * dx, &out[0], &out[1]);
      SLMatrix::TransformPoint(&device, px - sb * dy, py + sb * dx, &out[2], &out[3]);
      // Without the seam hairline, band edges along a pixel row or column
      // sit on whole pixels, so that no pixel is shared by two bands.
      if (state->fillAlpha < 1) {
        if (out[0] == out[2]) out[0] = out[2] = std::round(out[0]);
        if (out[1] == out[3]) out[1] = out[3] = std::round(out[1]);
      }
    };
    // A clip wholly before or after an unextended axis gets nothing.
    if (tmin < tmax && std::isfinite(tmin) && std::isfinite(tmax)) {
      const int32_t n = std::min(colorSpace_->GetComponentCount(), kMaxFunctionValues);
      const int32_t outline = SeamOutline(state);
      const double step = (tmax - tmin) / kShadingSteps;
      double startT = tmin, start[kOutputSlots], end[kOutputSlots];
      OutputsAt(startT, start);
      double startPiece[4], endPiece[4];
      piece(startT, startPiece);
      for (int32_t k = 1; k <= kShadingSteps; ++k) {
        OutputsAt(tmin + step * k, end);
        while (k < kShadingSteps && Near(start, end, n, kAxialTolerance)) {
          ++k;
          OutputsAt(tmin + step * k, end);
        }
        const double endT = k == kShadingSteps ? tmax : tmin + step * k;
        piece(endT, endPiece);
        double mean[kOutputSlots];
        for (int32_t i = 0; i < kOutputSlots; ++i) mean[i] = (start[i] + end[i]) / 2;
        const uint32_t argb = BrushColor(mean, state->fillAlpha);
        IQVOutputBrush* brush = output->CreateSolidBrush(&argb);
        IQVOutputPath* path = output->CreatePath(nullptr);
        if (brush != nullptr && path != nullptr) {
          path->NewContour();
          path->AddLine(startPiece[0], startPiece[1], startPiece[2], startPiece[3]);
          path->AddLine(startPiece[2], startPiece[3], endPiece[2], endPiece[3]);
          path->AddLine(endPiece[2], endPiece[3], endPiece[0], endPiece[1]);
          path->AddLine(endPiece[0], endPiece[1], startPiece[0], startPiece[1]);
          path->Close();
          output->FillPath(ctx, brush, path, QV_FILL_EVENODD, 3, 0, outline);
        }
        delete path;
        delete brush;
        std::memcpy(start, end, sizeof start);
        std::memcpy(startPiece, endPiece, sizeof startPiece);
        startT = endT;
      }
    }
  }
  if (saved) output->Restore(ctx);
}

// --- Type 3 ---

SLRadialShadingPattern* SLRadialShadingPattern::Parse(OLDict* dict) {
  OLArray* coords = ArrayOf(dict->Get(pdfname::Coords), 6);
  if (coords == nullptr) return nullptr;
  auto* shading = new (std::nothrow) SLRadialShadingPattern;
  if (shading == nullptr) return nullptr;
  if (!shading->ReadFunctions(dict->Get(pdfname::Function), true)) {
    delete shading;
    return nullptr;
  }
  shading->x0_ = NumberOr0(coords->Get(0));
  shading->y0_ = NumberOr0(coords->Get(1));
  shading->r0_ = NumberOr0(coords->Get(2));
  shading->x1_ = NumberOr0(coords->Get(3));
  shading->y1_ = NumberOr0(coords->Get(4));
  shading->r1_ = NumberOr0(coords->Get(5));
  ReadDomain(dict, &shading->t0_, &shading->t1_);
  ReadExtend(dict, &shading->extendStart_, &shading->extendEnd_);
  return shading;
}

void SLRadialShadingPattern::Limits(double length, double* sMin, double* sMax) const {
  const double span = r1_ - r0_;
  // Equal radii: circles of one size run along the axis both ways.
  if (span == 0) {
    *sMin = extendStart_ ? -kRadialLimit : 0;
    *sMax = extendEnd_ ? kRadialLimit : 1;
    return;
  }
  *sMin = 0;
  if (extendStart_) {
    *sMin = r0_ < r1_ ? -r0_ / span : Clamp((length - r0_) / span, -kRadialLimit, 0);
  }
  *sMax = 1;
  if (extendEnd_) {
    *sMax = r1_ < r0_ ? -r0_ / span : Clamp((length - r0_) / span, 1, kRadialLimit);
  }
}

void SLRadialShadingPattern::OutputsAt(double s, double* out) const {
  double in[kMaxFunctionValues] = {};
  double t = t0_ + s * (t1_ - t0_);
  if (t0_ > t) t = t0_;
  if (t1_ < t) t = t1_;
  in[0] = t;
  Evaluate(in, out);
}

void SLRadialShadingPattern::Draw(IQVOutputSystem* output, QvPaintContext ctx,
                                  const SLMatrix* pageMatrix, const QV_BOX*, uint64_t, double,
                                  SLState* state) {
  if (output == nullptr || state == nullptr || pageMatrix == nullptr || colorSpace_ == nullptr) {
    return;
  }
  SLMatrix device, inverse;
  DeviceMatrix(pageMatrix, state, &device);
  const bool saved = BeginBBoxClip(output, ctx, &device);
  QV_BOX clip;
  if (SLMatrix::InvertAny(&device, &inverse) != 0 && ClipBounds(output, ctx, &clip)) {
    double c0x, c0y, c1x, c1y;
    SLMatrix::TransformPoint(&device, x0_, y0_, &c0x, &c0y);
    SLMatrix::TransformPoint(&device, x1_, y1_, &c1x, &c1y);
    const double R0 = SLMatrix::MeanScaleLength(&device, r0_);
    const double R1 = SLMatrix::MeanScaleLength(&device, r1_);
    double ax, ay, bx, by;
    SLMatrix::TransformPoint(&inverse, clip.x0, clip.y0, &ax, &ay);
    SLMatrix::TransformPoint(&inverse, clip.x1, clip.y1, &bx, &by);
    const double length = std::hypot(bx - ax, by - ay);
    double sMin, sMax;
    Limits(length, &sMin, &sMax);
    if (std::isfinite(sMin) && std::isfinite(sMax) && sMin < sMax) {
      const int32_t n = std::min(colorSpace_->GetComponentCount(), kMaxFunctionValues);
      const int32_t outline = SeamOutline(state);
      auto circleAt = [&](double s) {
        return Circle{c0x + s * (c1x - c0x), c0y + s * (c1y - c0y),
                      std::max(0.0, R0 + s * (R1 - R0))};
      };
      auto circle = [&](IQVOutputPath* path, double s) {
        const Circle c = circleAt(s);
        path->AddOval(c.x - c.r, c.y - c.r, 2 * c.r, 2 * c.r);
      };
      double startS = sMin, start[kOutputSlots], end[kOutputSlots];
      OutputsAt(startS, start);
      for (int32_t k = 1; k <= kShadingSteps; ++k) {
        const auto at = [&](int32_t i) { return sMin + (sMax - sMin) * i / kShadingSteps; };
        OutputsAt(at(k), end);
        while (k < kShadingSteps && Near(start, end, n, kRadialTolerance)) {
          ++k;
          OutputsAt(at(k), end);
        }
        const double endS = at(k);
        double mean[kOutputSlots];
        for (int32_t i = 0; i < kOutputSlots; ++i) mean[i] = (start[i] + end[i]) / 2;
        const uint32_t argb = BrushColor(mean, state->fillAlpha);
        const bool shows = RingMeetsBox(circleAt(startS), circleAt(endS), clip);
        IQVOutputBrush* brush = shows ? output->CreateSolidBrush(&argb) : nullptr;
        IQVOutputPath* path = shows ? output->CreatePath(nullptr) : nullptr;
        if (brush != nullptr && path != nullptr) {
          circle(path, startS);
          path->Reverse();
          circle(path, endS);
          path->Close();
          output->FillPath(ctx, brush, path, QV_FILL_WINDING, 3, 0, outline);
        }
        delete path;
        delete brush;
        std::memcpy(start, end, sizeof start);
        startS = endS;
      }
    }
  }
  if (saved) output->Restore(ctx);
}
