#include "Engine/Output/SkiaOutputImage.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Format code of the pixel copies that CopyPixels hands out.
constexpr int32_t kCopiedPixelFormat = 4;

void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

struct Span {
  int64_t x0, y0, x1, y1;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
};

Span RegionOf(const QV_BOX* box, int64_t w, int64_t h) {
  if (!box) return Span{0, 0, w, h};
  if (!(box->x1 >= 0 && box->x0 <= w && box->y1 >= 0 && box->y0 <= h)) return Span{0, 0, 0, 0};
  return Span{static_cast<int64_t>(std::max(box->x0, 0.0)),
              static_cast<int64_t>(std::max(box->y0, 0.0)),
              static_cast<int64_t>(std::min(static_cast<double>(w), box->x1)),
              static_cast<int64_t>(std::min(static_cast<double>(h), box->y1))};
}

}  // namespace

SkiaOutputImage* SkiaOutputImage::CreateBlank(int32_t width, int32_t height) {
  auto* image = new SkiaOutputImage();
  if (width >= 1 && height >= 1) image->bitmap_.allocN32(width, height);
  return image;
}

IQVOutputImage* SkiaOutputImage::Clone() {
  auto* copy = new SkiaOutputImage();
  if (bitmap_.width() > 0 && bitmap_.height() > 0) bitmap_.copyToN32(&copy->bitmap_);
  return copy;
}

canvas::Bitmap* SkiaOutputImage::GetNativeBitmap() {
  return bitmap_.hasPixels() ? &bitmap_ : nullptr;
}

uint32_t SkiaOutputImage::GetWidth() { return static_cast<uint32_t>(bitmap_.width()); }

uint32_t SkiaOutputImage::GetHeight() { return static_cast<uint32_t>(bitmap_.height()); }

bool SkiaOutputImage::inside(int32_t x, int32_t y) const {
  return bitmap_.config() == canvas::BitmapConfig::kARGB32 && x >= 0 && y >= 0 &&
         x < bitmap_.width() && y < bitmap_.height();
}

void SkiaOutputImage::GetPixel(int32_t x, int32_t y, uint8_t out[4]) {
  if (!out || !inside(x, y)) return;
  std::memcpy(out, bitmap_.row32(y) + x, 4);
}

void SkiaOutputImage::SetPixel(int32_t x, int32_t y, const uint8_t in[4]) {
  if (!in || !inside(x, y)) return;
  std::memcpy(bitmap_.row32(y) + x, in, 4);
}

IQVOutputImage* SkiaOutputImage::CreateMaskedCopy(IQVOutputImage* maskImage, const QV_BOX* imageBox,
                                                  const QV_BOX* maskBox,
                                                  const QV_MASK_TRANSFER* transfer) {
  auto* copy = static_cast<SkiaOutputImage*>(Clone());
  if (!copy->hasPixels()) {
    delete copy;
    return nullptr;
  }
  auto* mask = static_cast<SkiaOutputImage*>(maskImage);
  if (!mask || !mask->hasPixels()) return copy;
  canvas::Bitmap& dst = copy->bitmap_;
  const canvas::Bitmap& m = mask->bitmap_;
  Span ir = RegionOf(imageBox, dst.width(), dst.height());
  Span mr = RegionOf(maskBox, m.width(), m.height());
  if (ir.empty() || m.config() != canvas::BitmapConfig::kARGB32) return copy;
  for (int64_t y = ir.y0; y < ir.y1; ++y) {
    uint8_t* row = reinterpret_cast<uint8_t*>(dst.row32(static_cast<int>(y)));
    int64_t my = mr.y0 + (y - ir.y0);
    for (int64_t x = ir.x0; x < ir.x1; ++x) {
      uint8_t* px = row + 4 * x;
      int64_t mx = mr.x0 + (x - ir.x0);
      if (my >= mr.y1 || mx >= mr.x1) {
        std::memset(px, 0, 4);
        continue;
      }
      const uint8_t* mp = reinterpret_cast<const uint8_t*>(m.row32(static_cast<int>(my))) + 4 * mx;
      uint32_t v = (mp[2] * 307u + mp[1] * 604u + mp[0] * 113u) >> 10;
      if (transfer && transfer->function) v = transfer->function(v, transfer->user);
      for (int k = 0; k < 4; ++k) px[k] = static_cast<uint8_t>((px[k] * (v + 1)) >> 8);
    }
  }
  return copy;
}

bool SkiaOutputImage::CopyPixels(QV_BITMAP* out) {
  if (!out || !hasPixels() || bitmap_.config() != canvas::BitmapConfig::kARGB32) return false;
  size_t rowBytes = static_cast<size_t>(bitmap_.width()) * 4;
  auto* mem = static_cast<uint8_t*>(std::calloc(rowBytes, static_cast<size_t>(bitmap_.height())));
  if (!mem) return false;
  for (int y = 0; y < bitmap_.height(); ++y) {
    std::memcpy(mem + rowBytes * y, bitmap_.row32(y), rowBytes);
  }
  out->width = bitmap_.width();
  out->height = bitmap_.height();
  out->format = kCopiedPixelFormat;
  out->rowBytes = static_cast<int64_t>(rowBytes);
  out->pixels = mem;
  return true;
}

void SkiaOutputImage::FreePixels(QV_BITMAP* b) {
  if (!b) return;
  std::free(b->pixels);
  *b = QV_BITMAP{};
}

bool SkiaOutputImage::SaveAsBMP(const char* path) {
  if (!path || !hasPixels() || bitmap_.config() != canvas::BitmapConfig::kARGB32) return false;
  FILE* f = std::fopen(path, "wb+");
  if (!f) return false;
  uint32_t w = static_cast<uint32_t>(bitmap_.width()), h = static_cast<uint32_t>(bitmap_.height());
  uint32_t imageSize = w * h * 4;
  uint8_t header[54] = {'B', 'M'};
  Put32(header + 2, imageSize + 54);
  Put32(header + 10, 54);
  Put32(header + 14, 40);
  Put32(header + 18, w);
  Put32(header + 22, static_cast<uint32_t>(-static_cast<int32_t>(h)));  // rows top-down
  Put16(header + 26, 1);
  Put16(header + 28, 32);
  Put32(header + 34, imageSize);
  std::fwrite(header, 1, sizeof(header), f);
  for (uint32_t y = 0; y < h; ++y) std::fwrite(bitmap_.row32(static_cast<int>(y)), 4, w, f);
  std::fclose(f);
  return true;
}
