// Painting a decoded image through the output system, and the image's
// geometric queries.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "Engine/Output/Header/IQVOutputObjects.h"
#include "Engine/Output/Header/IQVOutputSystem.h"
#include "Engine/Pdf/Header/PDFUtil.h"
#include "Engine/Pdf/Header/SLColorSpace.h"
#include "Engine/Pdf/Header/SLDisplayList.h"
#include "Engine/Pdf/Header/SLForm.h"
#include "Engine/Pdf/Header/SLImage.h"
#include "Engine/Pdf/Header/SLState.h"

namespace {

constexpr uint32_t kRopCopy = 0xCC0020;
constexpr uint32_t kRopPaintWhereBlack = 0xB8074A;

// Halves away from zero.
double RoundAway(double v) { return std::trunc(v < 0 ? v - 0.5 : v + 0.5); }

// Corners (0,0), (1,0), (1,1), (0,1) under m and their box.
void Corners(const SLMatrix* m, double pts[8], QV_BOX* box) {
  static const double kUnit[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  for (int i = 0; i < 4; ++i)
    SLMatrix::TransformPoint(m, kUnit[2 * i], kUnit[2 * i + 1], &pts[2 * i], &pts[2 * i + 1]);
  box->x0 = std::min({pts[0], pts[2], pts[4], pts[6]});
  box->x1 = std::max({pts[0], pts[2], pts[4], pts[6]});
  box->y0 = std::min({pts[1], pts[3], pts[5], pts[7]});
  box->y1 = std::max({pts[1], pts[3], pts[5], pts[7]});
}

struct DeviceBitmap {
  uint8_t* h = nullptr;
  uint8_t* p = nullptr;
  ~DeviceBitmap() { DIBFree(h, p); }
  int64_t Bytes() const {
    DIBInfo info;
    return DIBReadInfo(h, &info) ? info.stride * info.height : 0;
  }
};

}  // namespace

void SLImage::GetDeviceBox(const SLMatrix* matrix, QV_BOX* out) {
  if (matrix != nullptr) {
    imageMatrix_ = *matrix;
    double pts[8];
    Corners(&imageMatrix_, pts, &deviceBox_);
  }
  if (out != nullptr) *out = deviceBox_;
}

bool SLImage::HitTest(double x, double y, const SLMatrix* matrix) {
  if (matrix == nullptr) return false;
  GetDeviceBox(matrix, nullptr);
  return x > deviceBox_.x0 && x < deviceBox_.x1 && y > deviceBox_.y0 && y < deviceBox_.y1;
}

void SLImage::GetBounds(QV_BOX* out, SLState*) {
  if (out != nullptr) *out = QV_BOX(0, 1, 1, 0);
}

void SLImage::MapBounds(const QV_BOX* in, QV_BOX* out, const SLMatrix* matrix) {
  if (in == nullptr || out == nullptr || matrix == nullptr) return;
  double ax, ay, bx, by;
  SLMatrix::TransformPoint(matrix, 0, 0, &ax, &ay);
  SLMatrix::TransformPoint(matrix, std::fabs(in->x1 - in->x0), std::fabs(in->y1 - in->y0), &bx,
                           &by);
  *out = QV_BOX(RoundAway(std::min(ax, bx)), RoundAway(std::max(ay, by)),
                RoundAway(std::max(ax, bx)), RoundAway(std::min(ay, by)));
}

void SLImage::MapBox(const QV_BOX* in, QV_BOX* out, const SLMatrix* matrix) {
  MapBounds(in, out, matrix);
}

bool SLImage::FillImageInfo(SLImageInfo* info, const SLMatrix* ctm) {
  if (info == nullptr || ctm == nullptr) return false;
  ConvertAtFullSize();
  QV_BOX unit;
  GetBounds(&unit, nullptr);
  MapBox(&unit, &info->box, ctm);
  // A palette only where the bitmap has one: 32-bit pixels have none.
  const auto palette = [](uint8_t* header) -> void* {
    DIBInfo di;
    if (header == nullptr || !DIBReadInfo(header, &di) || di.bitCount > 8) return nullptr;
    return DIBPalette(header);
  };
  info->bitmap = header_;
  info->palette = palette(header_);
  info->maskBitmap = maskHeader_;
  info->maskPalette = palette(maskHeader_);
  return true;
}

void SLImage::BitmapMatrix(const SLMatrix* f, QV_MATRIX* out) const {
  DIBInfo info;
  if (!DIBReadInfo(header_, &info) || info.width < 1 || info.height < 1) {
    *out = QV_MATRIX{1, 0, 0, 1, 0, 0};
    return;
  }
  const double w = info.width, h = info.height;
  if (std::fabs(f->b) <= 0.0001 && std::fabs(f->c) <= 0.0001) {
    *out = QV_MATRIX{static_cast<float>(RoundAway(f->a) / w),
                     static_cast<float>(f->b),
                     static_cast<float>(f->c),
                     static_cast<float>(RoundAway(f->d) / h),
                     static_cast<float>(f->e),
                     static_cast<float>(f->f)};
    return;
  }
  double sx = 0, rot = 0, shear = 0, sy = 0, tx = 0, ty = 0;
  SLMatrix::Decompose(f, &sx, &rot, &shear, &sy, &tx, &ty);
  SLMatrix m;
  SLMatrix::Make(&m, RoundAway(sx) / w, rot, shear, RoundAway(sy) / h, tx, ty);
  *out = QV_MATRIX{static_cast<float>(m.a), static_cast<float>(m.b), static_cast<float>(m.c),
                   static_cast<float>(m.d), static_cast<float>(m.e), static_cast<float>(m.f)};
}

bool SLImage::TransformToDevice(IQVOutputSystem* output, QvPaintContext ctx, const uint8_t* header,
                                const uint8_t* pixels, const SLMatrix* f, const QV_BOX* box,
                                uint8_t** oh, uint8_t** op, double* x, double* y) {
  QV_BOX clip;
  output->GetClipBounds(ctx, &clip);
  clip.x0 -= 1;
  clip.y0 -= 1;
  clip.x1 += 1;
  clip.y1 += 1;
  DIBTransformOptions opt;
  opt.precision = 1000;
  opt.grey = true;
  opt.smooth = interpolate_;
  // The target covers every pixel the box reaches into (as the clip quad
  // does); the general resampler places by its own rounded corners.
  for (const bool outward : {true, false}) {
    constexpr double kTouch = 0.001;
    const auto lo = [&](double v) { return outward ? std::floor(v + kTouch) : RoundAway(v); };
    const auto hi = [&](double v) { return outward ? std::ceil(v - kTouch) - 1 : RoundAway(v); };
    const double tx0 = lo(box->x0), ty0 = lo(box->y0);
    const double tx1 = std::max(tx0, hi(box->x1)), ty1 = std::max(ty0, hi(box->y1));
    const double cx0 = std::max(tx0, std::floor(clip.x0)), cy0 = std::max(ty0, std::floor(clip.y0));
    const double cx1 = std::min(tx1, std::ceil(clip.x1)), cy1 = std::min(ty1, std::ceil(clip.y1));
    const double ww = cx1 - cx0 + 1, wh = cy1 - cy0 + 1;
    if (!(ww >= 1 && wh >= 1) || ww > kMaxImagePixels || wh > kMaxImagePixels ||
        !(std::fabs(tx0) < 1e9 && std::fabs(ty0) < 1e9 && std::fabs(tx1) < 1e9 &&
          std::fabs(ty1) < 1e9))
      return false;
    const IntRect target{static_cast<int32_t>(tx0), static_cast<int32_t>(ty0),
                         static_cast<int32_t>(tx1), static_cast<int32_t>(ty1)};
    int32_t general = 0;
    if (DIBTransform(header, pixels, oh, op, f, static_cast<int32_t>(cx0 - tx0),
                     static_cast<int32_t>(cy0 - ty0), static_cast<int32_t>(ww),
                     static_cast<int32_t>(wh), &target, &general, &opt) == 0) {
      DIBFree(*oh, *op);
      *oh = *op = nullptr;
      return false;
    }
    if (outward && general != 0) {
      DIBFree(*oh, *op);
      *oh = *op = nullptr;
      continue;
    }
    // Only the window is made, so it starts at its top-left.
    *x = cx0;
    *y = cy0;
    return true;
  }
  return false;
}

void SLImage::Draw(IQVOutputSystem* output, QvPaintContext ctx, const SLMatrix* pageMatrix,
                   const QV_BOX* updateBox, uint64_t renderFlags, double viewRotation,
                   SLState* state) {
  if (state == nullptr) return;
  DrawAt(output, ctx, pageMatrix, updateBox, renderFlags, viewRotation, state, state->fillAlpha);
}

void SLImage::DrawAt(IQVOutputSystem* output, QvPaintContext ctx, const SLMatrix* pageMatrix,
                     const QV_BOX* updateBox, uint64_t, double viewRotation, SLState* state,
                     double softMaskAlpha) {
  (void)updateBox;
  if (output == nullptr || state == nullptr || pageMatrix == nullptr) return;
  if (pageMatrix->a != 0 && pageMatrix->d != 0) {
    QV_BOX clip;
    output->GetClipBounds(ctx, &clip);
    const double a = std::fabs(pageMatrix->a), d = std::fabs(pageMatrix->d);
    state->drawnBox = QV_BOX(clip.x0 / a, clip.y0 / d, clip.x1 / a, clip.y1 / d);
  }
  drawingMatrix_ = state->ctm;
  GetDeviceBox(&imageMatrix_, nullptr);
  SLMatrix m;
  SLMatrix::Multiply(&state->ctm, pageMatrix, &m);
  drawingMatrix_ = m;
  static const SLMatrix kFlip{1, 0, 0, -1, 0, 1};
  SLMatrix f;
  SLMatrix::Multiply(&kFlip, &m, &f);
  // The size wanted along the image's own axes, as the device shows them: a
  // page's /Rotate and the view's turn are both in m, so a quarter turn of
  // either asks for the sides the other way round (comparing the device box
  // with the view's turn alone missed the page's).
  const auto side = [](double x, double y) {
    const double v = std::hypot(x, y) + 1;
    return static_cast<int32_t>(std::isfinite(v) ? std::clamp(v, 0.0, 1e9) : 0.0);
  };
  (void)viewRotation;
  if (!Load(SL_IMAGE_DECODE, side(m.a, m.b), side(m.c, m.d))) return;
  patternCell_ = state->patternCell;
  glyph_ = state->glyphProcedure;
  if (state->fillSpace != nullptr) {
    SLRGB rgb;
    state->fillSpace->GetRGB(state->fillColor, &rgb, false);
    const auto ch = [](double v) { return static_cast<uint8_t>(std::clamp(v, 0.0, 1.0) * 255); };
    fillColor_[0] = ch(rgb.b);
    fillColor_[1] = ch(rgb.g);
    fillColor_[2] = ch(rgb.r);
  } else {
    std::memset(fillColor_, static_cast<uint8_t>(std::clamp(state->fillColor[0], 0.0, 1.0) * 255),
                3);
  }
  fillColor_[3] = 0;
  if (imageMask_ && header_ != nullptr) {
    uint8_t paint[4] = {0, 0, 0, 0};
    if (patternCell_ || glyph_) std::memcpy(paint, fillColor_, 4);
    const uint8_t white[4] = {255, 255, 255, 0};
    uint8_t* pal = DIBPalette(header_);
    std::memcpy(pal, inverted_ ? white : paint, 4);
    std::memcpy(pal + 4, inverted_ ? paint : white, 4);
  }
  Render(output, ctx, &f, state, softMaskAlpha);
}

void SLImage::Render(IQVOutputSystem* output, QvPaintContext ctx, const SLMatrix* f, SLState* state,
                     double softMaskAlpha) {
  lastDeviceBytes_ = 0;
  double pts[8];
  QV_BOX box;
  Corners(f, pts, &box);
  QV_POINT quad[4];
  for (int i = 0; i < 4; ++i) {
    double px = pts[2 * i], py = pts[2 * i + 1];
    // Edges of an upright image take every pixel they reach into (a pixel
    // an edge only touches stays out); a turned image's corners round.
    constexpr double kTouch = 0.001;
    const auto outward = [](double v, double low, double high) {
      if (std::fabs(v - low) <= 0.0001) return std::floor(v + kTouch);
      if (std::fabs(v - high) <= 0.0001) return std::ceil(v - kTouch);
      return RoundAway(v);
    };
    quad[i] = QV_POINT{static_cast<int64_t>(outward(px, box.x0, box.x1)),
                       static_cast<int64_t>(outward(py, box.y0, box.y1))};
  }
  if (header_ == nullptr) return;
  ConvertPending(std::fabs(box.x1 - box.x0 + 1) * 1.5, std::fabs(box.y1 - box.y0 + 1) * 1.5);
  if (pixels_ == nullptr) return;
  DIBInfo info;
  if (!DIBReadInfo(header_, &info) || info.width == 0 || info.height == 0) return;
  if (imageMask_ && state->fillPattern != nullptr && state->fillPattern->GetType() == SL_TILING &&
      state->fillSpace != nullptr && state->fillSpace->GetFamily() == SL_CS_PATTERN) {
    DrawPatternMask(output, ctx, f, &box, quad, static_cast<SLTilingPattern*>(state->fillPattern),
                    state);
    return;
  }
  DeviceBitmap mask;
  double mx = 0, my = 0;
  if ((maskKind_ == SL_MASK_STENCIL || shared_) && maskHeader_ != nullptr &&
      maskPixels_ != nullptr) {
    if (!TransformToDevice(output, ctx, maskHeader_, maskPixels_, f, &box, &mask.h, &mask.p, &mx,
                           &my))
      return;
    lastDeviceBytes_ += mask.Bytes();
  }
  output->Save(ctx);
  const int32_t count = 4;
  output->ClipPolygons(ctx, quad, &count, 1, 1);
  DeviceBitmap image;
  double ix = 0, iy = 0;
  if (maskKind_ == SL_MASK_COLORKEY) {
    QV_MATRIX bm;
    BitmapMatrix(f, &bm);
    ApplyBlendMode(state->blendMode, output);
    output->DrawBitmapColorKeyed(ctx, keyLow_, keyHigh_, &bm, header_, pixels_);
  } else if (maskKind_ == SL_MASK_STENCIL && mask.h != nullptr) {
    if (TransformToDevice(output, ctx, header_, pixels_, f, &box, &image.h, &image.p, &ix, &iy)) {
      lastDeviceBytes_ += image.Bytes();
      ApplyBlendMode(state->blendMode, output);
      output->DrawBitmapWithMask(ctx, image.h, image.p, mask.h, mask.p, 0, ix, iy, mx, my);
    }
  } else if (shared_ && mask.h != nullptr) {
    if (TransformToDevice(output, ctx, header_, pixels_, f, &box, &image.h, &image.p, &ix, &iy)) {
      lastDeviceBytes_ += image.Bytes();
      std::unique_ptr<IQVOutputImage> pic(output->CreateImageFromBitmap(image.h, image.p));
      std::unique_ptr<IQVOutputImage> alpha(output->CreateImageFromBitmap(mask.h, mask.p));
      if (pic != nullptr && alpha != nullptr) {
        const QV_BOX ib(0, 0, pic->GetWidth(), pic->GetHeight());
        const QV_BOX mb(0, 0, alpha->GetWidth(), alpha->GetHeight());
        std::unique_ptr<IQVOutputImage> combined(
            pic->CreateMaskedCopy(alpha.get(), &ib, &mb, nullptr));
        if (combined != nullptr) {
          ApplyBlendMode(state->blendMode, output);
          output->DrawImage(ctx, combined.get(), ix, iy, softMaskAlpha);
        }
      }
    }
  } else {
    const uint32_t rop = imageMask_ && !patternCell_ ? kRopPaintWhereBlack : kRopCopy;
    ApplyBlendMode(state->blendMode, output);
    bool drawn = false;
    // Colour pixels are placed by the surface's own (smoothing) scaling only
    // where the image asks to be interpolated.
    if ((info.bitCount <= 8 || !interpolate_) &&
        TransformToDevice(output, ctx, header_, pixels_, f, &box, &image.h, &image.p, &ix, &iy)) {
      lastDeviceBytes_ += image.Bytes();
      output->DrawBitmapRop(ctx, image.h, image.p, fillColor_, rop, ix, iy);
      drawn = true;
    }
    if (!drawn && (info.bitCount == 32 || info.bitCount > 8)) {
      QV_MATRIX bm;
      BitmapMatrix(f, &bm);
      output->DrawBitmapRectRop(ctx, &bm, header_, pixels_, fillColor_, rop);
    }
  }
  ResetBlendMode(output);
  output->Restore(ctx);
}

void SLImage::DrawPatternMask(IQVOutputSystem* output, QvPaintContext ctx, const SLMatrix* f,
                              const QV_BOX* box, const QV_POINT* quad, SLTilingPattern* pattern,
                              SLState* state) {
  IQVOutputImage* cell = pattern->GetCellImage();
  if (cell == nullptr) return;
  // The mask as coverage: white where the mask paints, black where it
  // leaves the page alone, whichever polarity the samples have.
  uint8_t* pal = DIBPalette(header_);
  uint8_t saved[8];
  std::memcpy(saved, pal, 8);
  const uint8_t on[4] = {255, 255, 255, 0}, off[4] = {0, 0, 0, 0};
  std::memcpy(pal, inverted_ ? off : on, 4);
  std::memcpy(pal + 4, inverted_ ? on : off, 4);
  DeviceBitmap mask;
  double mx = 0, my = 0;
  const bool made =
      TransformToDevice(output, ctx, header_, pixels_, f, box, &mask.h, &mask.p, &mx, &my);
  std::memcpy(pal, saved, 8);
  if (!made) return;
  lastDeviceBytes_ += mask.Bytes();
  DIBInfo info;
  if (!DIBReadInfo(mask.h, &info) || info.width < 1 || info.height < 1) return;
  std::unique_ptr<IQVOutputImage> coverage(output->CreateImageFromBitmap(mask.h, mask.p));
  if (coverage == nullptr) return;
  std::unique_ptr<IQVOutputImage> layer(output->PushLayer(info.width, info.height));
  if (layer == nullptr) return;
  // The cell repeats in device space as it does for the pattern's other
  // fills; the layer starts at the mask's origin.
  const SLMatrix& cm = pattern->GetCellMatrix();
  const QV_MATRIX matrix{static_cast<float>(cm.a),      static_cast<float>(cm.b),
                         static_cast<float>(cm.c),      static_cast<float>(cm.d),
                         static_cast<float>(cm.e - mx), static_cast<float>(cm.f - my)};
  std::unique_ptr<IQVOutputBrush> brush(
      output->CreateImagePatternBrush(cell, pattern->GetTilingType(), &matrix));
  if (brush != nullptr) {
    const QV_BOX all(0, 0, info.width, info.height);
    output->FillRect(ctx, brush.get(), &all, 0, 4);
  }
  output->PopLayer();
  if (brush == nullptr) return;
  const QV_BOX lb(0, 0, layer->GetWidth(), layer->GetHeight());
  const QV_BOX mb(0, 0, coverage->GetWidth(), coverage->GetHeight());
  std::unique_ptr<IQVOutputImage> masked(
      layer->CreateMaskedCopy(coverage.get(), &lb, &mb, nullptr));
  if (masked == nullptr) return;
  output->Save(ctx);
  const int32_t count = 4;
  output->ClipPolygons(ctx, quad, &count, 1, 1);
  ApplyBlendMode(state->blendMode, output);
  output->DrawImage(ctx, masked.get(), mx, my, 1.0);
  ResetBlendMode(output);
  output->Restore(ctx);
}

void SLImage::DrawWithAlpha(IQVOutputSystem* output, QvPaintContext ctx, const SLMatrix* pageMatrix,
                            const QV_BOX* updateBox, uint64_t renderFlags, double viewRotation,
                            SLState* state) {
  if (output == nullptr || state == nullptr) return;
  if (std::fabs(state->fillAlpha - 1) <= 0.0001 || updateBox == nullptr) {
    Draw(output, ctx, pageMatrix, updateBox, renderFlags, viewRotation, state);
    return;
  }
  const auto w = static_cast<int32_t>(std::fabs(updateBox->x1 - updateBox->x0 + 1));
  const auto h = static_cast<int32_t>(std::fabs(updateBox->y1 - updateBox->y0 + 1));
  std::unique_ptr<IQVOutputImage> layer(output->PushLayer(w, h));
  if (layer == nullptr) return;
  const QV_BOX local(0, 0, updateBox->x1 - updateBox->x0, updateBox->y1 - updateBox->y0);
  // The layer takes the alpha once; a soft-masked image is combined opaque.
  DrawAt(output, ctx, pageMatrix, &local, renderFlags, viewRotation, state, 1.0);
  output->PopLayer();
  output->DrawImage(ctx, layer.get(), 0, 0, state->fillAlpha);
}
