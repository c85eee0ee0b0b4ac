// PNG through libpng. libpng reports fatal errors by longjmp to the setjmp
// in RunPng; no C++ object with a destructor lives in the frames it crosses.
// The png structures and the row buffers belong to PngContext, owned by the
// caller of RunPng.
#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "Platform/ImageCodecs/CodecUtil.h"
#include "Platform/ImageCodecs/Header/ImageCodecs.h"

namespace imagecodecs {

namespace {

// libpng's own caps on what it accepts, matched to ours.
constexpr png_uint_32 kMaxPngSide = 1u << 20;
constexpr png_alloc_size_t kMaxPngChunk = 64u << 20;

struct PngContext {
  png_structp png = nullptr;
  png_infop info = nullptr;
  Stream* stream = nullptr;
  png_bytep row = nullptr;    // one decoded row (width x 4)
  png_bytep image = nullptr;  // whole image, for interlaced files
  png_bytepp rows = nullptr;
  DecodeStatus status = DecodeStatus::kInvalidData;

  ~PngContext() {
    if (png != nullptr) png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    std::free(row);
    std::free(image);
    std::free(rows);
  }
};

void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

void PngRead(png_structp png, png_bytep data, size_t length) {
  PngContext* c = static_cast<PngContext*>(png_get_io_ptr(png));
  if (!c->stream->readFully(data, length)) png_error(png, "truncated");
}

// RGBA bytes (as the transforms below deliver them) to premultiplied words.
void StoreRow(uint32_t* out, const png_byte* rgba, const SamplePick& cols) {
  for (int x = 0; x < cols.out; ++x) {
    const png_byte* p = rgba + static_cast<size_t>(cols.source(x)) * 4u;
    out[x] = PremultiplyArgb(p[3], p[0], p[1], p[2]);
  }
}

DecodeStatus RunPng(PngContext* c, int sample, DecodeMode mode, PixelAllocator* allocator,
                    ImageInfo* ii) {
  c->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  if (c->png == nullptr) return DecodeStatus::kOutOfMemory;
  c->info = png_create_info_struct(c->png);
  if (c->info == nullptr) return DecodeStatus::kOutOfMemory;
  if (setjmp(png_jmpbuf(c->png))) return c->status;

  png_set_user_limits(c->png, kMaxPngSide, kMaxPngSide);
  png_set_chunk_malloc_max(c->png, kMaxPngChunk);
  png_set_read_fn(c->png, c, PngRead);
  png_read_info(c->png, c->info);

  png_uint_32 width = 0, height = 0;
  int depth = 0, colorType = 0, interlace = 0;
  png_get_IHDR(c->png, c->info, &width, &height, &depth, &colorType, &interlace, nullptr, nullptr);
  const SamplePick cols(static_cast<int>(width), sample);
  const SamplePick rows(static_cast<int>(height), sample);
  ii->format = Format::kPNG;
  ii->width = cols.out;
  ii->height = rows.out;
  c->status = CheckImageSize(cols.out, rows.out);
  if (c->status != DecodeStatus::kOk) return c->status;
  if (mode == DecodeMode::kBounds) return DecodeStatus::kOk;

  // Everything to 8-bit RGBA.
  png_set_expand(c->png);
  png_set_scale_16(c->png);
  png_set_gray_to_rgb(c->png);
  png_set_filler(c->png, 0xFF, PNG_FILLER_AFTER);
  const int passes = png_set_interlace_handling(c->png);
  png_read_update_info(c->png, c->info);
  if (png_get_rowbytes(c->png, c->info) != static_cast<size_t>(width) * 4u) return c->status;

  void* pixels = nullptr;
  size_t rowBytes = 0;
  c->status = AllocateOutput(allocator, cols.out, rows.out, &pixels, &rowBytes);
  if (c->status != DecodeStatus::kOk) return c->status;
  c->status = DecodeStatus::kInvalidData;

  if (passes > 1) {
    // Interlaced rows arrive in passes over the whole image.
    if (!FitsFullBuffer(width, height, 4)) return c->status = DecodeStatus::kTooLarge;
    const size_t stride = static_cast<size_t>(width) * 4u;
    c->image = static_cast<png_bytep>(std::malloc(stride * height));
    c->rows = static_cast<png_bytepp>(std::malloc(sizeof(png_bytep) * height));
    if (c->image == nullptr || c->rows == nullptr) return c->status = DecodeStatus::kOutOfMemory;
    for (png_uint_32 y = 0; y < height; ++y) c->rows[y] = c->image + stride * y;
    png_read_image(c->png, c->rows);
    for (int y = 0; y < rows.out; ++y)
      StoreRow(OutputRow(pixels, rowBytes, y), c->rows[rows.source(y)], cols);
  } else {
    c->row = static_cast<png_bytep>(std::malloc(static_cast<size_t>(width) * 4u));
    if (c->row == nullptr) return c->status = DecodeStatus::kOutOfMemory;
    for (png_uint_32 y = 0; y < height; ++y) {
      png_read_row(c->png, c->row, nullptr);
      const int t = rows.target(static_cast<int>(y));
      if (t >= 0) StoreRow(OutputRow(pixels, rowBytes, t), c->row, cols);
      if (t == rows.out - 1) break;  // the rows after the last kept one are not needed
    }
  }
  return c->status = DecodeStatus::kOk;
}

class PngDecoder : public ImageDecoder {
 public:
  Format format() const override { return Format::kPNG; }
  DecodeStatus decode(Stream* stream, DecodeMode mode, PixelAllocator* allocator,
                      ImageInfo* info) override {
    if (stream == nullptr || info == nullptr) return DecodeStatus::kBadArgument;
    PngContext c;
    c.stream = stream;
    return RunPng(&c, sampleSize(), mode, allocator, info);
  }
};

}  // namespace

std::unique_ptr<ImageDecoder> MakePngDecoder(Stream* stream) {
  png_byte sig[8];
  if (!stream->readFully(sig, 8) || png_sig_cmp(sig, 0, 8) != 0) return nullptr;
  return std::make_unique<PngDecoder>();
}

}  // namespace imagecodecs
