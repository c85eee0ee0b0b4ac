// PNG and JPEG writers over libpng and libjpeg(-turbo).
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Platform/Graphics/ImageData.h"

namespace graphics {
namespace {

// Fast deflate with the Sub filter: screens and pages are mostly flat runs,
// where higher levels and adaptive filters cost far more time than bytes.
constexpr int kPngZlibLevel = 2;

void PngWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void PngFlush(png_structp) {}

void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

}  // namespace

std::vector<uint8_t> EncodePNG(const ImageData& image) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  if (png == nullptr) return out;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return out;
  }
  const int w = image.width(), h = image.height();
  const PixelLayout layout = image.layout();
  const bool gray = layout == PixelLayout::kGray;
  const volatile bool alpha = layout == PixelLayout::kBGRA && !image.opaque();
  std::vector<uint8_t> row(static_cast<size_t>(w) * 4);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  out.reserve(static_cast<size_t>(w) * h / 2 + 1024);
  png_set_write_fn(png, &out, PngWrite, PngFlush);
  png_set_IHDR(png, info, w, h, 8, gray ? PNG_COLOR_TYPE_GRAY : alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, kPngZlibLevel);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_write_info(png, info);
  if (!gray) {
    // Rows go out as they lie in memory: blue first, a fourth byte dropped
    // when there is no alpha.
    png_set_bgr(png);
    if (!alpha) png_set_filler(png, 0, PNG_FILLER_AFTER);
  }
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = image.row(y);
    if (alpha) {
      UnpremultiplyRow(src, w, row.data(), true);
      png_write_row(png, row.data());
    } else {
      png_write_row(png, const_cast<png_bytep>(src));
    }
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

namespace {

struct JpegError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
};

void JpegExit(j_common_ptr c) { longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); }
void JpegMessage(j_common_ptr) {}

}  // namespace

std::vector<uint8_t> EncodeJPEG(const ImageData& image, double quality) {
  jpeg_compress_struct c;
  JpegError err;
  c.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegExit;
  err.mgr.output_message = JpegMessage;
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  std::vector<uint8_t> out;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&c);
    std::free(mem);
    return {};
  }
  jpeg_create_compress(&c);
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = static_cast<JDIMENSION>(image.width());
  c.image_height = static_cast<JDIMENSION>(image.height());
  const bool gray = image.layout() == PixelLayout::kGray;
  c.input_components = gray ? 1 : 4;
  c.in_color_space = gray ? JCS_GRAYSCALE : JCS_EXT_BGRX;
  jpeg_set_defaults(&c);
  const double q = quality < 0 ? 0 : quality > 1 ? 1 : quality;
  jpeg_set_quality(&c, static_cast<int>(q * 100 + 0.5), TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW r = const_cast<JSAMPROW>(image.row(static_cast<int>(c.next_scanline)));
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  out.assign(mem, mem + size);
  std::free(mem);
  return out;
}

}  // namespace graphics
