#include "Engine/Output/SkiaOutputSystem.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Engine/Output/SkiaOutputPath.h"
#include "Engine/OutputImage/Header/ImageStreams.h"
#include "Engine/Output/SkiaOutputPen.h"

namespace {

// The kit draws bitmaps of at most this many pixels per side.
constexpr int64_t kMaxBitmapSide = 32767;
// Emboldening radii outside 1..128 draw the plain glyph.
constexpr int kMaxBoldRadius = 128;
// Blur radii above this are not drawn (the copy would be too large).
constexpr int kMaxBlurRadius = 1024;
// Blur and emboldening need 20 bytes of scratch a pixel; larger results are
// drawn without the effect rather than risk an allocation of gigabytes.
constexpr int64_t kMaxEffectPixels = int64_t{1} << 24;
// Row bytes are handed to the kit as 32-bit values.
constexpr int64_t kMaxRowBytes = 0x7FFFFFFF;

SkiaOutputPath* PathImpl(IQVOutputPath* p) { return static_cast<SkiaOutputPath*>(p); }
SkiaOutputPen* PenImpl(IQVOutputPen* p) { return static_cast<SkiaOutputPen*>(p); }
SkiaOutputBrush* BrushImpl(IQVOutputBrush* b) { return static_cast<SkiaOutputBrush*>(b); }
SkiaOutputImage* ImageImpl(IQVOutputImage* i) { return static_cast<SkiaOutputImage*>(i); }

canvas::Canvas* AsCanvas(QvPaintContext ctx) { return static_cast<canvas::Canvas*>(ctx); }

canvas::ClipOp MapClipOp(int32_t op) {
  switch (op) {
    case QV_CLIP_REPLACE:
      return canvas::ClipOp::kReplace;
    case QV_CLIP_UNION:
      return canvas::ClipOp::kUnion;
    case QV_CLIP_XOR:
      return canvas::ClipOp::kXor;
    case QV_CLIP_DIFFERENCE:
      return canvas::ClipOp::kDifference;
    case QV_CLIP_REVERSE_DIFFERENCE:
      return canvas::ClipOp::kReverseDifference;
    default:
      return canvas::ClipOp::kIntersect;
  }
}

// Sets the fill rule for the length of one call.
class ScopedFillRule {
 public:
  ScopedFillRule(canvas::Path* path, int32_t rule) : path_(path), saved_(path->fillType()) {
    if (rule == QV_FILL_WINDING) path->setFillType(canvas::FillType::kWinding);
    if (rule == QV_FILL_EVENODD) path->setFillType(canvas::FillType::kEvenOdd);
  }
  ~ScopedFillRule() { path_->setFillType(saved_); }
  ScopedFillRule(const ScopedFillRule&) = delete;
  ScopedFillRule& operator=(const ScopedFillRule&) = delete;

 private:
  canvas::Path* path_;
  canvas::FillType saved_;
};

uint32_t Premultiply(uint32_t component, uint32_t alpha) {
  if (alpha == 255) return component;
  uint32_t t = component * alpha + 128;
  return (t + (t >> 8)) >> 8;
}

uint32_t Clamp255(int32_t v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); }

// Alpha of draws whose alpha is rounded: never fully transparent.
uint8_t RoundedAlpha(double alpha) {
  if (alpha >= 1) return 255;
  // The low 8 bits of the rounded value, also for values no integer type
  // holds.
  double v = std::fmod(std::round(alpha * 255), 256.0);
  if (v < 0) v += 256;
  int a = std::isfinite(v) ? static_cast<int>(v) & 0xFF : 0;
  return static_cast<uint8_t>(a == 0 ? 1 : a);
}

// Alpha of draws whose alpha is truncated.
uint8_t TruncatedAlpha(double alpha) {
  if (alpha >= 1) return 255;
  return static_cast<uint8_t>(std::clamp(alpha * 255, 0.0, 255.0));
}

canvas::Rect RoundedBox(double x0, double y0, double x1, double y1) {
  RoundAxisToPixels(&x0, &x1);
  RoundAxisToPixels(&y0, &y1);
  return canvas::Rect::FromLTRB(static_cast<float>(x0), static_cast<float>(y0),
                                static_cast<float>(x1), static_cast<float>(y1));
}

}  // namespace

// The box average of a bitmap grown by r on each side, or nothing when that
// would not fit the scratch bound or the memory.
static std::vector<uint32_t> BoundedBoxAverage(const canvas::Bitmap& bmp, size_t rowPixels, int r) {
  const int64_t w = bmp.width(), h = bmp.height();
  if ((w + 2 * r) * (h + 2 * r) > kMaxEffectPixels) return {};
  try {
    return BoxAverage(bmp.row32(0), bmp.width(), bmp.height(), rowPixels, r);
  } catch (const std::bad_alloc&) {
    return {};
  }
}

std::vector<uint32_t> BoxAverage(const uint32_t* src, int w, int h, size_t rowPixels, int r) {
  const int W = w + 2 * r, H = h + 2 * r, span = 2 * r + 1;
  const uint32_t area = static_cast<uint32_t>(span) * static_cast<uint32_t>(span);
  // Horizontal window sums, four channels per pixel.
  std::vector<uint32_t> rows(static_cast<size_t>(h) * W * 4, 0);
  for (int t = 0; t < h; ++t) {
    const uint32_t* in = src + rowPixels * t;
    uint32_t* out = rows.data() + static_cast<size_t>(t) * W * 4;
    uint32_t acc[4] = {0, 0, 0, 0};
    for (int u = 0; u < W; ++u) {
      if (u < w) {
        for (int k = 0; k < 4; ++k) acc[k] += (in[u] >> (8 * k)) & 255;
      }
      int leaving = u - span;
      if (leaving >= 0 && leaving < w) {
        for (int k = 0; k < 4; ++k) acc[k] -= (in[leaving] >> (8 * k)) & 255;
      }
      std::memcpy(out + 4 * u, acc, sizeof(acc));
    }
  }
  std::vector<uint32_t> result(static_cast<size_t>(W) * H, 0);
  std::vector<uint32_t> acc(static_cast<size_t>(W) * 4, 0);
  for (int v = 0; v < H; ++v) {
    if (v < h) {
      const uint32_t* add = rows.data() + static_cast<size_t>(v) * W * 4;
      for (size_t i = 0; i < acc.size(); ++i) acc[i] += add[i];
    }
    int leaving = v - span;
    if (leaving >= 0 && leaving < h) {
      const uint32_t* sub = rows.data() + static_cast<size_t>(leaving) * W * 4;
      for (size_t i = 0; i < acc.size(); ++i) acc[i] -= sub[i];
    }
    uint32_t* out = result.data() + static_cast<size_t>(v) * W;
    for (int u = 0; u < W; ++u) {
      uint32_t px = 0;
      for (int k = 0; k < 4; ++k) px |= (acc[4 * u + k] / area) << (8 * k);
      out[u] = px;
    }
  }
  return result;
}

SkiaOutputSystem::SkiaOutputSystem() {
  for (int i = 0; i < 256; ++i) gammaTable_[i] = static_cast<uint8_t>(i);
  imagePaint_.antiAlias = true;
  imagePaint_.filterBitmap = true;
}

SkiaOutputSystem::~SkiaOutputSystem() = default;

IQVOutputSystem* CreateOutputSystem(int32_t type) {
  return type == 0 ? new SkiaOutputSystem() : nullptr;
}

// ------------------------------------------------------------ canvases

canvas::Canvas* SkiaOutputSystem::canvasOf(QvPaintContext ctx) {
  if (!ctx) return nullptr;
  if (offscreenCanvas_ && AsCanvas(ctx) == offscreenCanvas_.get()) return offscreenCanvas_.get();
  std::lock_guard<std::mutex> lock(paintingsMutex_);
  for (const auto& p : paintings_) {
    if (p->canvas.get() == AsCanvas(ctx)) return p->canvas.get();
  }
  return nullptr;
}

canvas::Canvas* SkiaOutputSystem::drawingCanvas(QvPaintContext ctx) {
  if (!layers_.empty()) return layers_.back().get();
  return canvasOf(ctx);
}

std::vector<uint32_t>* SkiaOutputSystem::glyphBufferFor(QvPaintContext ctx) {
  std::lock_guard<std::mutex> lock(paintingsMutex_);
  for (const auto& p : paintings_) {
    if (p->canvas.get() == AsCanvas(ctx)) return &p->glyphPixels;
  }
  return &spareGlyphPixels_;
}

QvPaintContext SkiaOutputSystem::BeginPaint(int32_t kind, QV_BITMAP* bitmap, double* dpiX,
                                            double* dpiY) {
  if (kind != QV_TARGET_BITMAP || !bitmap || !dpiX || !dpiY || bitmap->width < 1 ||
      bitmap->height < 1 || bitmap->dpi < 1 || !bitmap->pixels) {
    return nullptr;
  }
  dpiX_ = dpiY_ = bitmap->dpi;
  *dpiX = *dpiY = bitmap->dpi;
  canvas::BitmapConfig config;
  int64_t bytesPerPixel;
  if (bitmap->format == QV_PIXEL_ARGB32) {
    config = canvas::BitmapConfig::kARGB32;
    bytesPerPixel = 4;
  } else if (bitmap->format == QV_PIXEL_RGB565) {
    config = canvas::BitmapConfig::kRGB565;
    bytesPerPixel = 2;
  } else {
    return nullptr;
  }
  // A buffer whose rows cannot hold the page would be written past.
  if (bitmap->width > kMaxBitmapSide || bitmap->height > kMaxBitmapSide ||
      bitmap->rowBytes > kMaxRowBytes || bitmap->rowBytes < bitmap->width * bytesPerPixel) {
    return nullptr;
  }
  canvas::Bitmap target;
  if (!target.installPixels(config, static_cast<int>(bitmap->width),
                            static_cast<int>(bitmap->height), static_cast<size_t>(bitmap->rowBytes),
                            bitmap->pixels)) {
    return nullptr;
  }
  target.setOpaque(true);
  auto painting = std::make_unique<Painting>();
  painting->canvas = canvas::Canvas::Make(target);
  if (!painting->canvas) return nullptr;
  QvPaintContext ctx = painting->canvas.get();
  std::lock_guard<std::mutex> lock(paintingsMutex_);
  paintings_.push_back(std::move(painting));
  return ctx;
}

void SkiaOutputSystem::EndPaint(QvPaintContext ctx) {
  std::unique_ptr<Painting> ended;
  {
    std::lock_guard<std::mutex> lock(paintingsMutex_);
    auto it = std::find_if(paintings_.begin(), paintings_.end(),
                           [&](const auto& p) { return p->canvas.get() == AsCanvas(ctx); });
    if (it == paintings_.end()) return;
    ended = std::move(*it);
    paintings_.erase(it);
  }
  // The canvas flushes into the caller's pixels as it goes.
  ended.reset();
}

IQVOutputImage* SkiaOutputSystem::PushLayer(int32_t width, int32_t height) {
  SkiaOutputImage* image = static_cast<SkiaOutputImage*>(CreateImage(width, height));
  if (!image) return nullptr;
  image->bitmap().eraseTransparent();
  image->bitmap().setOpaque(false);
  std::unique_ptr<canvas::Canvas> c = canvas::Canvas::Make(image->bitmap());
  if (!c) {
    delete image;
    return nullptr;
  }
  layers_.push_back(std::move(c));
  return image;
}

void SkiaOutputSystem::PopLayer() {
  if (!layers_.empty()) layers_.pop_back();
}

QvPaintContext SkiaOutputSystem::BeginOffscreen(QvPaintContext ctx, QV_BOX box) {
  if (offscreenCanvas_) return offscreenCanvas_.get();
  double w = std::trunc(std::fabs(box.x1 - box.x0) + 0.5);
  double h = std::trunc(std::fabs(box.y1 - box.y0) + 0.5);
  if (!(w >= 1 && h >= 1 && w <= kMaxBitmapSide && h <= kMaxBitmapSide)) return nullptr;
  std::unique_ptr<IQVOutputImage> image(
      CreateImage(static_cast<int32_t>(w), static_cast<int32_t>(h)));
  if (!image) return nullptr;
  auto* img = ImageImpl(image.get());
  img->bitmap().eraseTransparent();
  img->bitmap().setOpaque(false);
  std::unique_ptr<canvas::Canvas> c = canvas::Canvas::Make(img->bitmap());
  if (!c) return nullptr;
  offscreenImage_.reset(static_cast<SkiaOutputImage*>(image.release()));
  offscreenCanvas_ = std::move(c);
  offscreenCtx_ = ctx;
  return offscreenCanvas_.get();
}

QvPaintContext SkiaOutputSystem::EndOffscreen() {
  if (!offscreenCanvas_) return offscreenCtx_;
  offscreenCanvas_->flush();
  offscreenCanvas_.reset();
  canvas::Canvas* target = canvasOf(offscreenCtx_);
  if (target && offscreenImage_->hasPixels()) {
    target->drawBitmap(offscreenImage_->bitmap(), 0, 0, nullptr);
  }
  offscreenImage_.reset();
  return offscreenCtx_;
}

// ------------------------------------------------------------ transforms

void SkiaOutputSystem::Translate(QvPaintContext, int32_t dx, int32_t dy) {
  if (layers_.empty()) return;
  layers_.back()->translate(static_cast<float>(dx), static_cast<float>(dy));
}

void SkiaOutputSystem::SetBlendMode(QvPaintContext, int32_t code) { blendCode_ = code; }

canvas::BlendMode SkiaOutputSystem::blendMode() const {
  switch (blendCode_) {
    // Multiply is drawn as darken: the kit's multiply also multiplies alpha
    // and would leave transparent destinations transparent.
    case QV_BLEND_MULTIPLY:
    case QV_BLEND_DARKEN:
      return canvas::BlendMode::kDarken;
    case QV_BLEND_SCREEN:
      return canvas::BlendMode::kScreen;
    case QV_BLEND_OVERLAY:
      return canvas::BlendMode::kOverlay;
    case QV_BLEND_LIGHTEN:
      return canvas::BlendMode::kLighten;
    case QV_BLEND_COLORDODGE:
      return canvas::BlendMode::kColorDodge;
    case QV_BLEND_COLORBURN:
      return canvas::BlendMode::kColorBurn;
    case QV_BLEND_HARDLIGHT:
      return canvas::BlendMode::kHardLight;
    case QV_BLEND_SOFTLIGHT:
      return canvas::BlendMode::kSoftLight;
    case QV_BLEND_DIFFERENCE:
      return canvas::BlendMode::kDifference;
    case QV_BLEND_EXCLUSION:
      return canvas::BlendMode::kExclusion;
    default:
      return canvas::BlendMode::kSrcOver;
  }
}

int32_t SkiaOutputSystem::Save(QvPaintContext ctx) {
  canvas::Canvas* c = drawingCanvas(ctx);
  return c ? c->save() : 0;
}

void SkiaOutputSystem::Restore(QvPaintContext ctx) {
  if (canvas::Canvas* c = drawingCanvas(ctx)) c->restore();
}

void SkiaOutputSystem::SetGamma(double gamma) {
  if (gamma == gamma_) return;
  if (!(gamma >= 0.1 && gamma <= 10)) gamma = 1.0;
  gamma_ = gamma;
  for (int i = 0; i < 256; ++i) {
    double v = std::pow(i / 255.0, 1.0 / gamma) * 255;
    gammaTable_[i] = v < 0 ? 0 : v > 255 ? 255 : static_cast<uint8_t>(v);
  }
}

void SkiaOutputSystem::ConcatTransform(QvPaintContext ctx, const QV_MATRIX* m) {
  canvas::Canvas* c = drawingCanvas(ctx);
  if (!c || !m) return;
  c->setMatrix(canvas::Matrix::Concat(c->getTotalMatrix(), ToKitMatrix(*m)));
}

IQVOutputPath* SkiaOutputSystem::CreatePath(IQVOutputPath* source) {
  auto* path = new SkiaOutputPath();
  if (source) {
    SkiaOutputPath* src = PathImpl(source);
    path->kitPath() = src->kitPath();
    path->setNeedsMove(src->needsMove());
  }
  return path;
}

// ------------------------------------------------------------ clipping

void SkiaOutputSystem::ClipRect(QvPaintContext ctx, const QV_BOX* box, int32_t op) {
  canvas::Canvas* c = drawingCanvas(ctx);
  if (!c || !box) return;
  canvas::Rect r = canvas::Rect::FromLTRB(static_cast<float>(box->x0), static_cast<float>(box->y0),
                                          static_cast<float>(box->x1), static_cast<float>(box->y1));
  c->clipRect(r.sorted(), MapClipOp(op));
}

void SkiaOutputSystem::ClipPath(QvPaintContext ctx, IQVOutputPath* path, int32_t op, int32_t rule) {
  canvas::Canvas* c = drawingCanvas(ctx);
  if (!c || !path) return;
  canvas::Path& p = PathImpl(path)->kitPath();
  ScopedFillRule scoped(&p, rule);
  c->clipPath(p, MapClipOp(op));
}

void SkiaOutputSystem::ClipPolygons(QvPaintContext ctx, const QV_POINT* points,
                                    const int32_t* counts, int32_t n, int32_t rule) {
  canvas::Canvas* c = drawingCanvas(ctx);
  if (!c || !points || !counts || n < 1) return;
  canvas::Path p;
  const QV_POINT* next = points;
  for (int32_t i = 0; i < n; ++i) {
    if (counts[i] < 1) continue;
    p.moveTo(static_cast<float>(next[0].x), static_cast<float>(next[0].y));
    for (int32_t k = 1; k < counts[i]; ++k) {
      p.lineTo(static_cast<float>(next[k].x), static_cast<float>(next[k].y));
    }
    p.close();
    next += counts[i];
  }
  p.setFillType(rule == QV_FILL_EVENODD ? canvas::FillType::kEvenOdd : canvas::FillType::kWinding);
  c->clipPath(p, canvas::ClipOp::kIntersect);
}

void SkiaOutputSystem::GetClipBounds(QvPaintContext ctx, QV_BOX* out) {
  canvas::Canvas* c = drawingCanvas(ctx);
  if (!c || !out) return;
  canvas::Rect r;
  c->getClipBounds(&r);
  *out = QV_BOX(r.left + 1.0, r.top + 1.0, r.right - 1.0, r.bottom - 1.0);
}

// ------------------------------------------------------------ paths

void SkiaOutputSystem::drawPath(canvas::Canvas* c, const canvas::Path& path,
                                const canvas::Paint& paint, int32_t quality) {
  canvas::Paint p = paint;
  if (quality == QV_QUALITY_ANTIALIAS) p.antiAlias = true;
  p.blend = blendMode();
  c->drawPath(path, p);
}

void SkiaOutputSystem::StrokePath(QvPaintContext ctx, IQVOutputPen* pen, IQVOutputPath* path,
                                  int32_t quality) {
  std::lock_guard<std::mutex> lock(mutex_);
  canvas::Canvas* c = drawingCanvas(ctx);
  if (!c || !pen || !path) return;
  drawPath(c, PathImpl(path)->kitPath(), *PenImpl(pen)->paint(), quality);
}

void SkiaOutputSystem::FillRect(QvPaintContext ctx, IQVOutputBrush* brush, const QV_BOX* box,
                                int32_t rule, int32_t quality) {
  if (!box) return;
  double x0 = std::min(box->x0, box->x1), x1 = std::max(box->x0, box->x1);
  double y0 = std::min(box->y0, box->y1), y1 = std::max(box->y0, box->y1);
  if (x1 - x0 < 1) x1 = x0 + 1;
  if (y1 - y0 < 1) y1 = y0 + 1;
  SkiaOutputPath rect;
  rect.AddRect(x0, y0, x1 - x0, y1 - y0);
  FillPath(ctx, brush, &rect, rule, quality, 0, 0);
}

void SkiaOutputSystem::FillPath(QvPaintContext ctx, IQVOutputBrush* brush, IQVOutputPath* path,
                                int32_t rule, int32_t quality, int32_t, int32_t outline) {
  std::lock_guard<std::mutex> lock(mutex_);
  canvas::Canvas* c = drawingCanvas(ctx);
  if (!c || !brush || !path) return;
  canvas::Path& p = PathImpl(path)->kitPath();
  ScopedFillRule scoped(&p, rule);
  SkiaOutputBrush* b = BrushImpl(brush);
  // The hairline outline closes the seams between adjacent fills.
  if (outline != 0 && b->outlinePaint()) drawPath(c, p, *b->outlinePaint(), quality);
  drawPath(c, p, *b->fillPaint(), quality);
}

void SkiaOutputSystem::FillStrokeOutline(QvPaintContext ctx, IQVOutputBrush* brush,
                                         IQVOutputPen* pen, IQVOutputPath* path, int32_t,
                                         int32_t quality) {
  std::lock_guard<std::mutex> lock(mutex_);
  canvas::Canvas* c = drawingCanvas(ctx);
  if (!c || !brush || !pen || !path) return;
  canvas::Path outline;
  if (!canvas::StrokeToOutline(PathImpl(path)->kitPath(), PenImpl(pen)->paint()->strokeStyle(),
                               &outline)) {
    return;
  }
  drawPath(c, outline, *BrushImpl(brush)->fillPaint(), quality);
}

// ------------------------------------------------------------ images

IQVOutputImage* SkiaOutputSystem::CreateImage(int32_t width, int32_t height) {
  if (width < 1 || height < 1) return nullptr;
  SkiaOutputImage* image = SkiaOutputImage::CreateBlank(width, height);
  if (!image->hasPixels()) {
    delete image;
    return nullptr;
  }
  image->bitmap().setOpaque(false);
  return image;
}

// The bitmap-record slots (28, 31-36) are in SkiaOutputBitmaps.cpp.

void SkiaOutputSystem::drawImageWithAlpha(canvas::Canvas* c, const canvas::Bitmap& bitmap,
                                          const canvas::Rect* src, const canvas::Rect& dst,
                                          double alpha, canvas::BlendMode blend) {
  canvas::Paint p = imagePaint_;
  p.setAlpha(RoundedAlpha(alpha));
  p.blend = blend;
  c->drawBitmapRect(bitmap, src, dst, &p);
}

void SkiaOutputSystem::DrawImageAt(QvPaintContext ctx, IQVOutputImage* image,
                                   const QV_POS* position, const QV_MATRIX* matrix, float alpha) {
  if (!ctx || !image || !position || !ImageImpl(image)->hasPixels() || !(alpha >= 0)) return;
  QV_BOX box(position->x, position->y, position->x + image->GetWidth(),
             position->y + image->GetHeight());
  DrawImageInRect(ctx, image, &box, matrix, alpha);
}

void SkiaOutputSystem::DrawImageInRect(QvPaintContext ctx, IQVOutputImage* image, const QV_BOX* box,
                                       const QV_MATRIX* m, float alpha) {
  canvas::Canvas* c = drawingCanvas(ctx);
  if (!c || !ctx || !image || !box || !ImageImpl(image)->hasPixels() || !(alpha >= 0)) return;
  canvas::Paint p = imagePaint_;
  p.setAlpha(TruncatedAlpha(alpha));
  const canvas::Bitmap& bmp = ImageImpl(image)->bitmap();
  auto small = [](double v) { return v > -0.0001 && v < 0.0001; };
  if (!m) {
    c->drawBitmapRect(bmp, nullptr, RoundedBox(box->x0, box->y0, box->x1, box->y1), &p);
  } else if (small(m->b) && small(m->c) && m->a >= 0 && m->d >= 0) {
    double x0 = m->a * box->x0 + m->c * box->y0 + m->e, y0 = m->b * box->x0 + m->d * box->y0 + m->f;
    double x1 = m->a * box->x1 + m->c * box->y1 + m->e, y1 = m->b * box->x1 + m->d * box->y1 + m->f;
    c->drawBitmapRect(bmp, nullptr, RoundedBox(x0, y0, x1, y1), &p);
  } else {
    c->save();
    c->setMatrix(ToKitMatrix(*m));
    c->drawBitmapRect(
        bmp, nullptr,
        canvas::Rect::FromLTRB(static_cast<float>(box->x0), static_cast<float>(box->y0),
                               static_cast<float>(box->x1), static_cast<float>(box->y1)),
        &p);
    c->restore();
  }
}

bool SkiaOutputSystem::DrawDrawingInRect(QvPaintContext ctx, IQvStream* drawing,
                                         const QV_BOX* box, const QV_MATRIX* m) {
  canvas::Canvas* c = drawingCanvas(ctx);
  if (!c || !ctx || !drawing || !box || !m) return false;
  auto small = [](double v) { return v > -0.0001 && v < 0.0001; };
  if (!small(m->b) || !small(m->c) || !(m->a > 0) || !(m->d > 0)) return false;
  const double x0 = m->a * box->x0 + m->e, y0 = m->d * box->y0 + m->f;
  const double x1 = m->a * box->x1 + m->e, y1 = m->d * box->y1 + m->f;
  canvas::Canvas::OutsideDraw d;
  if (!c->beginOutsideDraw(RoundedBox(x0, y0, x1, y1), &d)) return false;
  imagecodecs::SvgTarget t;
  t.pixels = d.pixels;
  t.width = d.width;
  t.height = d.height;
  t.rowBytes = static_cast<size_t>(d.stride);
  t.clipX0 = d.visibleX0;
  t.clipY0 = d.visibleY0;
  t.clipX1 = d.visibleX1;
  t.clipY1 = d.visibleY1;
  t.viewX = d.x0;
  t.viewY = d.y0;
  t.viewWidth = d.x1 - d.x0;
  t.viewHeight = d.y1 - d.y0;
  const bool drawn = DrawDrawingStream(drawing, t);
  c->endOutsideDraw(d);
  return drawn;
}

void SkiaOutputSystem::DrawImage(QvPaintContext ctx, IQVOutputImage* image, double x, double y,
                                 double alpha) {
  canvas::Canvas* c = drawingCanvas(ctx);
  if (!c || !image || !ImageImpl(image)->hasPixels()) return;
  const canvas::Bitmap& bmp = ImageImpl(image)->bitmap();
  drawImageWithAlpha(
      c, bmp, nullptr,
      canvas::Rect::FromXYWH(static_cast<float>(x), static_cast<float>(y),
                             static_cast<float>(bmp.width()), static_cast<float>(bmp.height())),
      alpha, blendMode());
}

void SkiaOutputSystem::DrawImageFull(QvPaintContext ctx, const QV_BOX* dest, IQVOutputImage* image,
                                     double alpha) {
  if (!image) return;
  QV_BOX src(0, 0, image->GetWidth(), image->GetHeight());
  DrawImageRect(ctx, dest, &src, image, alpha);
}

void SkiaOutputSystem::DrawImageRect(QvPaintContext ctx, const QV_BOX* dest, const QV_BOX* source,
                                     IQVOutputImage* image, double alpha) {
  canvas::Canvas* c = drawingCanvas(ctx);
  if (!c || !dest || !source || !image || !ImageImpl(image)->hasPixels()) return;
  canvas::Rect src = canvas::Rect::FromLTRB(
      static_cast<float>(std::trunc(source->x0)), static_cast<float>(std::trunc(source->y0)),
      static_cast<float>(std::trunc(source->x1)), static_cast<float>(std::trunc(source->y1)));
  canvas::Rect dst =
      canvas::Rect::FromLTRB(static_cast<float>(dest->x0), static_cast<float>(dest->y0),
                             static_cast<float>(dest->x1), static_cast<float>(dest->y1));
  drawImageWithAlpha(c, ImageImpl(image)->bitmap(), &src, dst, alpha, canvas::BlendMode::kSrcOver);
}

void SkiaOutputSystem::DrawImageDarken(QvPaintContext ctx, IQVOutputImage* image, double x,
                                       double y, double alpha) {
  canvas::Canvas* c = drawingCanvas(ctx);
  if (!c || !image || !ImageImpl(image)->hasPixels()) return;
  const canvas::Bitmap& bmp = ImageImpl(image)->bitmap();
  drawImageWithAlpha(
      c, bmp, nullptr,
      canvas::Rect::FromXYWH(static_cast<float>(x), static_cast<float>(y),
                             static_cast<float>(bmp.width()), static_cast<float>(bmp.height())),
      alpha, canvas::BlendMode::kDarken);
}

void SkiaOutputSystem::DrawImageBlurred(QvPaintContext ctx, IQVOutputImage* image, double x,
                                        double y, double, double radius) {
  canvas::Canvas* c = drawingCanvas(ctx);
  if (!c || !image || !ImageImpl(image)->hasPixels()) return;
  const canvas::Bitmap& bmp = ImageImpl(image)->bitmap();
  if (bmp.config() != canvas::BitmapConfig::kARGB32) return;
  int r = radius >= 1 && radius <= kMaxBlurRadius ? static_cast<int>(radius) : 0;
  if (radius > kMaxBlurRadius) return;
  if (r == 0) {
    c->drawBitmap(bmp, static_cast<float>(x), static_cast<float>(y), &imagePaint_);
    return;
  }
  if (bmp.width() + 2 * r > kMaxBitmapSide || bmp.height() + 2 * r > kMaxBitmapSide) return;
  std::vector<uint32_t> blurred = BoundedBoxAverage(bmp, bmp.rowBytes() / 4, r);
  if (blurred.empty()) {
    c->drawBitmap(bmp, static_cast<float>(x), static_cast<float>(y), &imagePaint_);
    return;
  }
  canvas::Bitmap out;
  out.installPixels(canvas::BitmapConfig::kARGB32, bmp.width() + 2 * r, bmp.height() + 2 * r,
                    static_cast<size_t>(bmp.width() + 2 * r) * 4, blurred.data());
  c->drawBitmap(out, static_cast<float>(x), static_cast<float>(y), &imagePaint_);
}

// ------------------------------------------------------------ glyphs

const uint32_t* SkiaOutputSystem::glyphColorsFor(const QVARGB* color) {
  if (!glyphColors_ || std::memcmp(&glyphColor_, color, sizeof(QVARGB)) != 0) {
    if (!glyphColors_) glyphColors_ = std::make_unique<uint32_t[]>(256);
    uint32_t a = Clamp255(color->alpha), r = Clamp255(color->red), g = Clamp255(color->green),
             b = Clamp255(color->blue);
    for (int c = 0; c < 256; ++c) {
      uint32_t alpha = (gammaTable_[c] * (a + 1)) >> 8;
      glyphColors_[c] = (alpha << 24) | (Premultiply(r, alpha) << 16) |
                        (Premultiply(g, alpha) << 8) | Premultiply(b, alpha);
    }
    glyphColor_ = *color;
  }
  return glyphColors_.get();
}

bool SkiaOutputSystem::colorGlyph(const QV_GLYPH_MASK* mask, const QVARGB* color,
                                  std::vector<uint32_t>* buf, canvas::Bitmap* out) {
  if (!mask || !color || mask->width < 1 || mask->height < 1 || !mask->coverage ||
      mask->width > kMaxBitmapSide || mask->height > kMaxBitmapSide) {
    return false;
  }
  const size_t w = static_cast<size_t>(mask->width), h = static_cast<size_t>(mask->height);
  if (buf->size() < w * h) {
    // Grown, never shrunk, until the painting ends; old contents are not
    // kept.
    std::vector<uint32_t>().swap(*buf);
    buf->resize(w * h);
  }
  const uint32_t* table = glyphColorsFor(color);
  for (size_t y = 0; y < h; ++y) {
    const uint8_t* src = mask->coverage + mask->pitch * static_cast<int64_t>(y);
    uint32_t* dst = buf->data() + w * y;
    for (size_t x = 0; x < w; ++x) dst[x] = table[src[x]];
  }
  return out->installPixels(canvas::BitmapConfig::kARGB32, static_cast<int>(w), static_cast<int>(h),
                            w * 4, buf->data());
}

void SkiaOutputSystem::DrawGlyphMask(QvPaintContext ctx, const QV_GLYPH_MASK* mask, int32_t x,
                                     int32_t y, const QVARGB* color) {
  std::lock_guard<std::mutex> lock(mutex_);
  canvas::Canvas* c = drawingCanvas(ctx);
  if (!c) return;
  const canvas::BlendMode blend = blendMode();
  // Most glyphs are blended from their coverage straight into the target;
  // the rest become a coloured bitmap first.
  if (blend == canvas::BlendMode::kSrcOver && mask && color && mask->coverage &&
      mask->width >= 1 && mask->height >= 1 && mask->width <= kMaxBitmapSide &&
      mask->height <= kMaxBitmapSide && mask->pitch >= mask->width &&
      c->blitCoverage(mask->coverage, static_cast<int>(mask->width),
                      static_cast<int>(mask->height), static_cast<size_t>(mask->pitch),
                      glyphColorsFor(color), static_cast<float>(x), static_cast<float>(y))) {
    return;
  }
  canvas::Bitmap bmp;
  if (!colorGlyph(mask, color, glyphBufferFor(ctx), &bmp)) return;
  canvas::Paint p;
  p.blend = blend;
  c->drawBitmap(bmp, static_cast<float>(x), static_cast<float>(y), &p);
}

void SkiaOutputSystem::DrawGlyphMaskBold(QvPaintContext ctx, const QV_GLYPH_MASK* mask, int32_t x,
                                         int32_t y, const QVARGB* color, double weight) {
  if (!(weight >= 1 && weight < kMaxBoldRadius + 1)) {
    DrawGlyphMask(ctx, mask, x, y, color);
    return;
  }
  const int r = static_cast<int>(weight);
  std::lock_guard<std::mutex> lock(mutex_);
  canvas::Canvas* c = drawingCanvas(ctx);
  if (!c) return;
  canvas::Bitmap bmp;
  if (!colorGlyph(mask, color, glyphBufferFor(ctx), &bmp)) return;
  const int w = bmp.width() + 2 * r, h = bmp.height() + 2 * r;
  if (w > kMaxBitmapSide || h > kMaxBitmapSide) return;
  canvas::Paint p;
  p.blend = blendMode();
  std::vector<uint32_t> bold = BoundedBoxAverage(bmp, static_cast<size_t>(bmp.width()), r);
  if (bold.empty()) {
    c->drawBitmap(bmp, static_cast<float>(x), static_cast<float>(y), &p);
    return;
  }
  canvas::Bitmap out;
  out.installPixels(canvas::BitmapConfig::kARGB32, w, h, static_cast<size_t>(w) * 4, bold.data());
  c->drawBitmap(out, static_cast<float>(x - r), static_cast<float>(y - r), &p);
}

// ------------------------------------------------------------ factories

IQVOutputBrush* SkiaOutputSystem::CreateSolidBrush(const uint32_t* argb) {
  auto* brush = new SkiaOutputBrush(true);
  if (argb) brush->SetColor(*argb);
  return brush;
}

IQVOutputBrush* SkiaOutputSystem::CreateBitmapPatternBrush(IQVOutputImage* image, double x,
                                                           double y, double w, double h) {
  auto* brush = new SkiaOutputBrush(false);
  if (!image || !ImageImpl(image)->hasPixels()) return brush;
  double tw = std::round(w), th = std::round(h);
  if (!(tw >= 1 && th >= 1 && tw <= kMaxBitmapSide && th <= kMaxBitmapSide)) return brush;
  auto shader = std::make_shared<canvas::BitmapShader>();
  if (!shader->bitmap.allocN32(static_cast<int>(tw), static_cast<int>(th))) return brush;
  shader->bitmap.eraseTransparent();
  {
    std::unique_ptr<canvas::Canvas> tile = canvas::Canvas::Make(shader->bitmap);
    if (!tile) return brush;
    canvas::Rect src = canvas::Rect::FromLTRB(
        static_cast<float>(std::round(x)), static_cast<float>(std::round(y)),
        static_cast<float>(std::round(x + w)), static_cast<float>(std::round(y + h)));
    tile->drawBitmapRect(ImageImpl(image)->bitmap(), &src,
                         canvas::Rect::FromXYWH(0, 0, static_cast<float>(w), static_cast<float>(h)),
                         nullptr);
  }
  brush->fillPaint()->shader = std::move(shader);
  return brush;
}

IQVOutputBrush* SkiaOutputSystem::CreateImagePatternBrush(IQVOutputImage* image, int32_t,
                                                          const QV_MATRIX* matrix) {
  auto* brush = new SkiaOutputBrush(false);
  if (!image || !matrix || !ImageImpl(image)->hasPixels()) return brush;
  auto shader = std::make_shared<canvas::BitmapShader>();
  shader->bitmap = ImageImpl(image)->bitmap();
  shader->local = ToKitMatrix(*matrix);
  brush->fillPaint()->shader = std::move(shader);
  return brush;
}

IQVOutputPen* SkiaOutputSystem::CreatePen() { return new SkiaOutputPen(true); }
