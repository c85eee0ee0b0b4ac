#include "Engine/Output/OutputImageDecode.h"

#include <cmath>
#include <memory>

#include "Engine/Output/Header/IQVOutputGif.h"
#include "Engine/Output/Header/IQVOutputSystem.h"
#include "Engine/Output/Header/QvOutputImageIO.h"
#include "Engine/OutputImage/Header/ImageSniff.h"
#include "Engine/OutputImage/Header/ImageStreams.h"

void* KitBitmapAllocator::allocate(int width, int height, size_t* rowBytes) {
  if (!bitmap_->allocN32(width, height)) return nullptr;
  *rowBytes = bitmap_->rowBytes();
  return bitmap_->pixels();
}

namespace {

// An 8-bit record's indices through its colour table into a new bitmap.
bool ExpandPalette(const uint8_t* record, const uint8_t* pixels, const BitmapRecordInfo& r,
                   canvas::Bitmap* out) {
  if (r.width < 1 || r.height < 1 || !out->allocN32(r.width, r.height)) return false;
  // min(colours used, 256) entries, 256 when none is given; indices past the
  // table read as opaque black rather than beyond the record.
  const uint32_t n = r.colorsUsed == 0 || r.colorsUsed > 256 ? 256 : r.colorsUsed;
  uint32_t table[256];
  for (uint32_t i = 0; i < 256; ++i) {
    const uint8_t* e = record + 40 + 4 * i;
    table[i] = i < n ? 0xFF000000u | static_cast<uint32_t>(e[2]) << 16 |
                           static_cast<uint32_t>(e[1]) << 8 | e[0]
                     : 0xFF000000u;
  }
  const size_t stride = (static_cast<size_t>(r.width) + 3) & ~size_t{3};
  for (int y = 0; y < r.height; ++y) {
    const uint8_t* src = pixels + stride * y;
    uint32_t* dst = out->row32(y);
    for (int x = 0; x < r.width; ++x) dst[x] = table[src[x]];
  }
  return true;
}

}  // namespace

RecordImage MakeRecordImage(const uint8_t* record, void* pixels, bool force32) {
  RecordImage result;
  result.image = new SkiaOutputImage();
  if (record == nullptr || pixels == nullptr) return result;
  const BitmapRecordInfo r = ReadBitmapRecord(record);
  canvas::Bitmap& bitmap = result.image->bitmap();
  if (r.bitsPerPixel == 8 && r.height >= 0 && !force32) {
    result.palette = true;
    if (!ExpandPalette(record, static_cast<const uint8_t*>(pixels), r, &bitmap)) bitmap.reset();
  } else if (r.bitsPerPixel == 32) {
    // A negative height yields no pixels.
    if (r.height > 0 && r.width > 0) {
      result.shared = bitmap.installPixels(canvas::BitmapConfig::kARGB32, r.width, r.height,
                                           static_cast<size_t>(r.width) * 4, pixels);
    }
  } else {
    KitBitmapAllocator alloc(&bitmap);
    imagecodecs::ImageInfo info;
    if (DecodeBitmapRecord(record, pixels, &alloc, &info) != imagecodecs::DecodeStatus::kOk)
      bitmap.reset();
  }
  bitmap.setOpaque(false);
  return result;
}

IQVOutputImage* CreateOutputImage(IQvStream* stream, double scale) {
  auto* image = new SkiaOutputImage();
  if (stream == nullptr) return image;
  KitBitmapAllocator alloc(&image->bitmap());
  imagecodecs::ImageInfo info;
  if (DecodeImageStream(stream, scale, &alloc, &info) != imagecodecs::DecodeStatus::kOk) {
    image->bitmap().reset();
  }
  image->bitmap().setOpaque(false);
  return image;
}

IQVOutputImage* CreateOutputImageFromBitmap(const uint8_t* record, void* pixels) {
  return MakeRecordImage(record, pixels, false).image;
}

int32_t DrawImageStream(const QV_PAINT_TARGET* target, const QV_BOX* dest, const QV_BOX* source,
                        IQvStream* stream, double alpha) {
  if (stream == nullptr) return QV_STREAM_BADARG;
  int32_t w = 0, h = 0;
  GetImageTypeAndSize(stream, &w, &h);
  stream->Rewind();
  // Negative sizes (a top-down BMP's height) count by their length, which
  // for the most negative int only an unsigned value holds.
  auto length = [](int32_t v) {
    return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  };
  return DrawImageToBitmap(target, dest, source, length(w), length(h), stream, alpha);
}

int32_t DrawImageToBitmap(const QV_PAINT_TARGET* target, const QV_BOX* dest, const QV_BOX* source,
                          uint32_t fullWidth, uint32_t fullHeight, IQvStream* stream,
                          double alpha) {
  if (stream == nullptr || target == nullptr || dest == nullptr || source == nullptr ||
      fullWidth == 0 || fullHeight == 0 || (source->x0 == source->x1 && source->y0 == source->y1))
    return QV_STREAM_BADARG;
  auto ratio = [](double d, double s) {
    const double r = std::fabs(d) / std::fabs(s);
    return std::isnan(r) ? 0.0 : r;
  };
  const double scale = std::max(ratio(dest->x1 - dest->x0, source->x1 - source->x0),
                                ratio(dest->y1 - dest->y0, source->y1 - source->y0));
  std::unique_ptr<IQVOutputImage> image(CreateOutputImage(stream, scale));
  if (image->GetNativeBitmap() == nullptr) return QV_STREAM_FAIL;
  const double k = std::max(static_cast<double>(image->GetWidth()) / fullWidth,
                            static_cast<double>(image->GetHeight()) / fullHeight);
  const QV_BOX scaled(source->x0 * k, source->y0 * k, source->x1 * k, source->y1 * k);
  std::unique_ptr<IQVOutputSystem> surface(CreateOutputSystem(0));
  if (!surface) return QV_STREAM_OK;
  double dpiX = 0, dpiY = 0;
  QvPaintContext ctx = surface->BeginPaint(target->kind, target->bitmap, &dpiX, &dpiY);
  if (ctx != nullptr) {
    surface->DrawImageRect(ctx, dest, &scaled, image.get(), alpha);
    surface->EndPaint(ctx);
  }
  return QV_STREAM_OK;
}

// ------------------------------------------------------------ GIF frames

namespace {

class SkiaOutputGif : public IQVOutputGif {
 public:
  explicit SkiaOutputGif(IQvStream* stream) : frames_(stream) {}
  bool ok() const { return frames_.ok(); }
  uint32_t GetWidth() override { return frames_.GetWidth(); }
  uint32_t GetHeight() override { return frames_.GetHeight(); }
  uint32_t GetFrameCount() override { return frames_.GetFrameCount(); }
  bool GetFrameInfo(uint32_t index, QV_GIF_FRAME_INFO* out) override {
    return frames_.GetFrameInfo(index, out);
  }
  IQVOutputImage* GetFrameImage(uint32_t index) override {
    auto image = std::make_unique<SkiaOutputImage>();
    KitBitmapAllocator alloc(&image->bitmap());
    if (!frames_.RenderFrame(index, &alloc)) return nullptr;
    image->bitmap().setOpaque(false);
    return image.release();
  }

 private:
  GifFrames frames_;
};

}  // namespace

IQVOutputGif* CreateOutputGif(IQvStream* stream) {
  auto gif = std::make_unique<SkiaOutputGif>(stream);
  return gif->ok() ? gif.release() : nullptr;
}
