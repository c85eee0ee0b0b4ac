// The surface's bitmap-record slots: records drawn at a point, into a box,
// through a matrix, colour-keyed, as raster operations and masked.
#include <cmath>
#include <memory>
#include <mutex>

#include "Engine/Output/OutputImageDecode.h"
#include "Engine/Output/SkiaOutputPath.h"
#include "Engine/Output/SkiaOutputSystem.h"

namespace {

// The raster operation that paints the pattern colour where the source is
// black and keeps the destination where it is white.
constexpr uint32_t kRopPatternWhereBlack = 0xB8074A;

uint32_t Luminance(uint32_t px) {
  return (((px >> 16) & 255) * 307 + ((px >> 8) & 255) * 604 + (px & 255) * 113) >> 10;
}

uint32_t PremultiplyChannel(uint32_t c, uint32_t a) {
  if (a == 255) return c;
  const uint32_t t = c * a + 128;
  return (t + (t >> 8)) >> 8;
}

bool NearZero(double v) { return v > -0.0001 && v < 0.0001; }

canvas::Rect RoundedRect(double x0, double y0, double x1, double y1) {
  RoundAxisToPixels(&x0, &x1);
  RoundAxisToPixels(&y0, &y1);
  return canvas::Rect::FromLTRB(static_cast<float>(x0), static_cast<float>(y0),
                                static_cast<float>(x1), static_cast<float>(y1));
}

bool Is32(const canvas::Bitmap& b) {
  return b.hasPixels() && b.config() == canvas::BitmapConfig::kARGB32;
}

// Black source pixels become the colour, white ones transparent, greys a
// blend: alpha 255 - luminance.
void PaintPatternWhereBlack(canvas::Bitmap* b, const uint8_t* bgr) {
  for (int y = 0; y < b->height(); ++y) {
    uint32_t* row = b->row32(y);
    for (int x = 0; x < b->width(); ++x) {
      const uint32_t a = 255 - Luminance(row[x]);
      row[x] = a << 24 | PremultiplyChannel(bgr[2], a) << 16 | PremultiplyChannel(bgr[1], a) << 8 |
               PremultiplyChannel(bgr[0], a);
    }
  }
}

// Through a matrix that maps image pixels to the page. Axis-aligned ones go
// through the box they map the image to, whose edges the kit keeps crisp
// (a matrix draw filters its edges against transparency).
void DrawThroughMatrix(canvas::Canvas* c, const canvas::Bitmap& b, const QV_MATRIX* m,
                       const canvas::Paint& p) {
  if (m == nullptr) {
    c->drawBitmap(b, 0, 0, &p);
  } else if (m->b == 0 && m->c == 0) {
    c->drawBitmapRect(
        b, nullptr,
        canvas::Rect::FromLTRB(m->e, m->f, m->a * b.width() + m->e, m->d * b.height() + m->f), &p);
  } else {
    c->drawBitmapMatrix(b, ToKitMatrix(*m), &p);
  }
}

struct OwnedRecordImage {
  std::unique_ptr<SkiaOutputImage> image;
  bool palette = false;
  explicit OwnedRecordImage(const RecordImage& r) : image(r.image), palette(r.palette) {}
  bool ok() const { return image && image->hasPixels(); }
  canvas::Bitmap& bitmap() { return image->bitmap(); }
};

}  // namespace

IQVOutputImage* SkiaOutputSystem::CreateImageFromBitmap(const uint8_t* record, void* pixels) {
  if (!record || !pixels) return nullptr;
  OwnedRecordImage r(MakeRecordImage(record, pixels, false));
  return r.ok() ? r.image.release() : nullptr;
}

void SkiaOutputSystem::DrawBitmapRect(QvPaintContext ctx, const QV_BOX* dest, const uint8_t* record,
                                      void* pixels, double sx0, double sy0, double sx1,
                                      double sy1) {
  canvas::Canvas* c = drawingCanvas(ctx);
  if (!c || !dest || !record || !pixels) return;
  OwnedRecordImage r(MakeRecordImage(record, pixels, false));
  if (!r.ok()) return;
  const canvas::Rect src = canvas::Rect::FromLTRB(
      static_cast<float>(std::round(sx0)), static_cast<float>(std::round(sy0)),
      static_cast<float>(std::round(sx1)), static_cast<float>(std::round(sy1)));
  const canvas::Rect dst =
      canvas::Rect::FromLTRB(static_cast<float>(dest->x0), static_cast<float>(dest->y0),
                             static_cast<float>(dest->x1), static_cast<float>(dest->y1));
  canvas::Paint p = imagePaint_;
  p.blend = blendMode();
  c->drawBitmapRect(r.bitmap(), &src, dst, &p);
}

void SkiaOutputSystem::DrawBitmapColorKeyed(QvPaintContext ctx, const uint8_t* low,
                                            const uint8_t* high, const QV_MATRIX* matrix,
                                            const uint8_t* record, void* pixels) {
  canvas::Canvas* c = drawingCanvas(ctx);
  if (!c || !low || !high || !record || !pixels) return;
  OwnedRecordImage r(MakeRecordImage(record, pixels, false));
  if (!r.ok()) return;
  canvas::Bitmap& b = r.bitmap();
  if (!r.palette && Is32(b) && low[0] <= high[0] && low[1] <= high[1] && low[2] <= high[2]) {
    for (int y = 0; y < b.height(); ++y) {
      uint32_t* row = b.row32(y);
      for (int x = 0; x < b.width(); ++x) {
        const uint32_t a = row[x] >> 24;
        if (a == 0) continue;
        // Components un-premultiplied, bytes in the order blue, green, red.
        bool inside = true;
        for (int k = 0; k < 3 && inside; ++k) {
          const uint32_t v = ((((row[x] >> (8 * k)) & 255) * 256) / (a + 1)) & 255;
          inside = low[k] <= v && v <= high[k];
        }
        if (inside) row[x] = 0;
      }
    }
  }
  canvas::Paint p = imagePaint_;
  p.blend = blendMode();
  DrawThroughMatrix(c, b, matrix, p);
}

void SkiaOutputSystem::DrawBitmapAt(QvPaintContext ctx, const uint8_t* record, void* pixels,
                                    double x, double y) {
  canvas::Canvas* c = drawingCanvas(ctx);
  if (!c || !record || !pixels) return;
  OwnedRecordImage r(MakeRecordImage(record, pixels, false));
  if (!r.ok()) return;
  canvas::Paint p = imagePaint_;
  p.blend = blendMode();
  c->drawBitmap(r.bitmap(), static_cast<float>(x), static_cast<float>(y), &p);
}

void SkiaOutputSystem::DrawBitmapRop(QvPaintContext ctx, const uint8_t* record, void* pixels,
                                     const uint8_t* color, uint32_t rop, double x, double y) {
  canvas::Canvas* c = drawingCanvas(ctx);
  if (!c || !record || !pixels || !color) return;
  OwnedRecordImage r(MakeRecordImage(record, pixels, true));
  if (!r.ok() || !Is32(r.bitmap())) return;
  if (rop == kRopPatternWhereBlack) PaintPatternWhereBlack(&r.bitmap(), color);
  canvas::Paint p = imagePaint_;
  p.blend = blendMode();
  c->drawBitmap(r.bitmap(), static_cast<float>(x), static_cast<float>(y), &p);
}

void SkiaOutputSystem::DrawBitmapRectRop(QvPaintContext ctx, const QV_MATRIX* matrix,
                                         const uint8_t* record, void* pixels, const uint8_t* color,
                                         uint32_t rop) {
  canvas::Canvas* c = drawingCanvas(ctx);
  if (!c || !record || !pixels || !color) return;
  OwnedRecordImage r(MakeRecordImage(record, pixels, true));
  if (!r.ok() || !Is32(r.bitmap())) return;
  canvas::Bitmap& b = r.bitmap();
  if (rop == kRopPatternWhereBlack) PaintPatternWhereBlack(&b, color);
  canvas::Paint p = imagePaint_;
  p.blend = blendMode();
  const double W = b.width(), H = b.height();
  if (!matrix) {
    c->drawBitmapRect(b, nullptr, RoundedRect(0, 0, W, H), &p);
    return;
  }
  const QV_MATRIX& m = *matrix;
  const bool axisAligned = NearZero(m.b) && NearZero(m.c);
  if (axisAligned && m.a >= 0 && m.d >= 0) {
    c->drawBitmapRect(b, nullptr, RoundedRect(m.e, m.f, m.a * W + m.e, m.d * H + m.f), &p);
  } else if (axisAligned && m.a > 0 && m.d < 0) {
    // A vertical flip lands on whole pixels through a matrix fitted to the
    // rounded box.
    double x0 = m.e, x1 = m.a * W + m.e, y0 = m.f, y1 = m.d * H + m.f;
    RoundAxisToPixels(&x0, &x1);
    RoundAxisToPixels(&y0, &y1);
    QV_MATRIX fitted = m;
    fitted.e = static_cast<float>(x0);
    fitted.f = static_cast<float>(y0);
    if (W >= 1) fitted.a = static_cast<float>((x1 - x0) / W);
    if (H >= 1) fitted.d = static_cast<float>((y1 - y0) / H);
    DrawThroughMatrix(c, b, &fitted, p);
  } else {
    DrawThroughMatrix(c, b, &m, p);
  }
}

void SkiaOutputSystem::DrawBitmapWithMask(QvPaintContext ctx, const uint8_t* record, void* pixels,
                                          const uint8_t* maskRecord, void* maskPixels, int32_t,
                                          double a, double, double, double d) {
  std::lock_guard<std::mutex> lock(mutex_);
  canvas::Canvas* c = drawingCanvas(ctx);
  if (!c || !record || !pixels || !maskRecord || !maskPixels) return;
  OwnedRecordImage r(MakeRecordImage(record, pixels, true));
  OwnedRecordImage m(MakeRecordImage(maskRecord, maskPixels, true));
  if (!r.ok() || !m.ok() || !Is32(r.bitmap()) || !Is32(m.bitmap())) return;
  canvas::Bitmap& b = r.bitmap();
  const canvas::Bitmap& mb = m.bitmap();
  const int w = std::min(b.width(), mb.width()), h = std::min(b.height(), mb.height());
  // Light mask pixels cut the image away, dark ones keep it.
  for (int y = 0; y < h; ++y) {
    uint32_t* row = b.row32(y);
    const uint32_t* mrow = mb.row32(y);
    for (int x = 0; x < w; ++x)
      if (Luminance(mrow[x]) >= 128) row[x] = 0;
  }
  canvas::Paint p = imagePaint_;
  p.blend = blendMode();
  c->drawBitmap(b, static_cast<float>(a), static_cast<float>(d), &p);
}
