// TIFF through libtiff's client interface and its RGBA image reader.
// libtiff (with LERC, JBIG, zstd and lzma under it) is loaded the first
// time a TIFF is decoded.
#include <tiffio.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Platform/ImageCodecs/CodecLibrary.h"
#include "Platform/ImageCodecs/CodecUtil.h"
#include "Platform/ImageCodecs/Header/ImageCodecs.h"

namespace imagecodecs {

namespace {

Stream* AsStream(thandle_t h) { return static_cast<Stream*>(h); }

tmsize_t TiffRead(thandle_t h, void* buffer, tmsize_t size) {
  if (size <= 0) return 0;
  return static_cast<tmsize_t>(AsStream(h)->readUpTo(buffer, static_cast<size_t>(size)));
}

tmsize_t TiffWrite(thandle_t, void*, tmsize_t) { return 0; }

// The kit stream only goes forward or back to its start, so every seek is a
// rewind and a skip (or a skip from here). The answer is what was skipped.
toff_t TiffSeek(thandle_t h, toff_t offset, int whence) {
  Stream* s = AsStream(h);
  switch (whence) {
    case SEEK_SET:
      if (!s->rewind()) return static_cast<toff_t>(-1);
      return s->skip(static_cast<size_t>(offset));
    case SEEK_CUR:
      return s->skip(static_cast<size_t>(offset));
    case SEEK_END:
      if (!s->rewind()) return static_cast<toff_t>(-1);
      return s->skip(s->getLength() + static_cast<size_t>(offset));
    default:
      return 0;
  }
}

int TiffClose(thandle_t) { return 0; }
toff_t TiffSize(thandle_t h) { return AsStream(h)->getLength(); }
int TiffMap(thandle_t, void**, toff_t*) { return 0; }
void TiffUnmap(thandle_t, void*, toff_t) {}

int QuietHandler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

#define SORVEL_TIFF_FUNCTIONS(X)                                                      \
  X(TIFFClientOpenExt) X(TIFFClose) X(TIFFGetField) X(TIFFOpenOptionsAlloc)          \
  X(TIFFOpenOptionsFree) X(TIFFOpenOptionsSetErrorHandlerExtR)                       \
  X(TIFFOpenOptionsSetWarningHandlerExtR) X(TIFFOpenOptionsSetMaxSingleMemAlloc)     \
  X(TIFFReadRGBAImageOriented) X(TIFFSetDirectory)

struct TiffApi {
  SORVEL_TIFF_FUNCTIONS(SORVEL_CODEC_MEMBER)
};

bool FillTiffApi(void* library, CodecLibrary<TiffApi>::Find find, TiffApi* api) {
  bool ok = true;
  SORVEL_TIFF_FUNCTIONS(SORVEL_CODEC_RESOLVE)
  return ok;
}

CodecLibrary<TiffApi>& TiffLibrary() {
  static auto* const library = new CodecLibrary<TiffApi>(SORVEL_TIFF_LIBRARY, FillTiffApi);  // immortal
  return *library;
}

struct TiffCloser {
  const TiffApi* api;
  void operator()(TIFF* t) const { api->TIFFClose(t); }
};

struct OptionsFree {
  const TiffApi* api;
  void operator()(TIFFOpenOptions* o) const { api->TIFFOpenOptionsFree(o); }
};

// libtiff packs red in the low byte; the kit wants it in bits 16-23. The
// reader already premultiplies unassociated alpha.
uint32_t FromTiff(uint32_t p) {
  return (p & 0xFF00FF00u) | ((p & 0xFFu) << 16) | ((p >> 16) & 0xFFu);
}

class SkTIFFImageDecoder : public ImageDecoder {
 public:
  Format format() const override { return Format::kTIFF; }
  DecodeStatus decode(Stream* stream, DecodeMode mode, PixelAllocator* allocator,
                      ImageInfo* info) override;
};

DecodeStatus SkTIFFImageDecoder::decode(Stream* stream, DecodeMode mode, PixelAllocator* allocator,
                                        ImageInfo* info) {
  if (stream == nullptr || info == nullptr) return DecodeStatus::kBadArgument;
  info->format = Format::kTIFF;
  // libtiff checks offsets against the file size: a stream that does not
  // know its length is read into memory first.
  if (stream->getLength() == 0) {
    std::vector<uint8_t> all;
    constexpr size_t kChunk = 64 * 1024;
    for (;;) {
      const size_t at = all.size();
      if (at + kChunk > kMaxEncodedBytes) return DecodeStatus::kTooLarge;
      all.resize(at + kChunk);
      const size_t n = stream->readUpTo(all.data() + at, kChunk);
      all.resize(at + n);
      if (n < kChunk) break;
    }
    if (all.empty()) return DecodeStatus::kInvalidData;
    MemoryStream mem(all);
    return decode(&mem, mode, allocator, info);
  }
  // Without libtiff no TIFF can be read at all.
  const TiffApi* api = TiffLibrary().get();
  if (api == nullptr) return DecodeStatus::kInvalidData;
  std::unique_ptr<TIFFOpenOptions, OptionsFree> opts(api->TIFFOpenOptionsAlloc(), OptionsFree{api});
  if (!opts) return DecodeStatus::kOutOfMemory;
  api->TIFFOpenOptionsSetErrorHandlerExtR(opts.get(), QuietHandler, nullptr);
  api->TIFFOpenOptionsSetWarningHandlerExtR(opts.get(), QuietHandler, nullptr);
  api->TIFFOpenOptionsSetMaxSingleMemAlloc(opts.get(), static_cast<tmsize_t>(kMaxImageBytes));
  std::unique_ptr<TIFF, TiffCloser> tif(
      api->TIFFClientOpenExt("stream", "r", stream, TiffRead, TiffWrite, TiffSeek, TiffClose,
                             TiffSize, TiffMap, TiffUnmap, opts.get()),
      TiffCloser{api});
  if (!tif) return DecodeStatus::kInvalidData;
  api->TIFFSetDirectory(tif.get(), 0);
  uint32_t width = 0, height = 0;
  api->TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
  api->TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);
  if (width == 0 || height == 0) return DecodeStatus::kInvalidData;
  const SamplePick cols(static_cast<int>(width > 0x7FFFFFFFu ? 0x7FFFFFFF : width), sampleSize());
  const SamplePick rows(static_cast<int>(height > 0x7FFFFFFFu ? 0x7FFFFFFF : height), sampleSize());
  info->width = cols.out;
  info->height = rows.out;
  DecodeStatus st = CheckImageSize(cols.out, rows.out);
  if (st != DecodeStatus::kOk || mode == DecodeMode::kBounds) return st;
  // The RGBA reader wants the whole image.
  if (!FitsFullBuffer(width, height, 4)) return DecodeStatus::kTooLarge;

  void* pixels = nullptr;
  size_t rowBytes = 0;
  st = AllocateOutput(allocator, cols.out, rows.out, &pixels, &rowBytes);
  if (st != DecodeStatus::kOk) return st;
  const size_t count = static_cast<size_t>(width) * height;
  uint32_t* raster = static_cast<uint32_t*>(std::calloc(count, 4));
  if (raster == nullptr) return DecodeStatus::kOutOfMemory;
  // Damaged strips leave what could be read (the rest stays transparent).
  api->TIFFReadRGBAImageOriented(tif.get(), width, height, raster, ORIENTATION_TOPLEFT, 0);
  for (int y = 0; y < rows.out; ++y) {
    uint32_t* out = OutputRow(pixels, rowBytes, y);
    const uint32_t* src = raster + static_cast<size_t>(rows.source(y)) * width;
    for (int x = 0; x < cols.out; ++x) out[x] = FromTiff(src[cols.source(x)]);
  }
  std::free(raster);
  return DecodeStatus::kOk;
}

}  // namespace

void SetTiffLibraryForTesting(const char* library) { TiffLibrary().SetForTesting(library); }

std::unique_ptr<ImageDecoder> MakeTiffDecoder(Stream* stream) {
  uint8_t sig[2];
  if (!stream->readFully(sig, 2)) return nullptr;
  if (sig[0] != sig[1] || (sig[0] != 'I' && sig[0] != 'M')) return nullptr;
  return std::make_unique<SkTIFFImageDecoder>();
}

}  // namespace imagecodecs
