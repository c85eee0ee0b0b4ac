// libjpeg and libpng report errors by longjmp. Every function that sets a
// jump point below holds only plain data (no destructors run between the
// jump point and the library call), and all memory lives in the encoder
// records, which are released after the jump.
#include "Engine/Codecs/Encoders/Header/ImageEncoders.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// jpeglib.h needs FILE from <cstdio> first.
#include <jerror.h>
#include <jpeglib.h>
#include <png.h>

namespace {

// Neither library takes images beyond 2^31 - 1 rows or columns.
constexpr int64_t kMaxSide = 0x7FFFFFFF;
constexpr size_t kJpegBufferSize = 1024;

int32_t CheckBitmap(const QV_BITMAP* b, IQvStream* stream) {
  if (b == nullptr || stream == nullptr || b->pixels == nullptr) return 5;
  if (b->width <= 0 || b->height <= 0 || b->width > kMaxSide || b->height > kMaxSide) return 5;
  if (b->rowBytes < b->width) return 5;
  // A 32-bit row must hold four bytes per pixel, or reading it would run
  // past the caller's buffer.
  if (b->format == QV_PIXEL_ARGB32 && b->rowBytes / 4 < b->width) return 5;
  return 0;
}

bool EnsureWritable(IQvStream* stream) {
  return stream->GetState() > QV_STATE_READ || stream->Open(QV_STATE_WRITE) == 0;
}

const uint8_t* RowAt(const QV_BITMAP* b, int64_t y) {
  return static_cast<const uint8_t*>(b->pixels) + b->rowBytes * y;
}

// ------------------------------------------------------------------ JPEG

struct JpegError {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

struct JpegSink {
  jpeg_destination_mgr pub;
  IQvStream* stream;
  JOCTET buffer[kJpegBufferSize];
};

struct JpegEncoder {
  jpeg_compress_struct cinfo;
  JpegError error;
  JpegSink sink;
  bool created;
  bool started;
  int32_t format;
  JDIMENSION width;
  JDIMENSION height;
  int32_t quality;
  JSAMPLE* row;   // RGB conversion buffer of format 1
  JSAMPROW line;  // the row being written
};

void JpegErrorExit(j_common_ptr cinfo) {
  char message[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, message);  // formatted and dropped
  std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

void JpegSilent(j_common_ptr) {}

void JpegInitDestination(j_compress_ptr cinfo) {
  JpegSink* sink = reinterpret_cast<JpegSink*>(cinfo->dest);
  if (!EnsureWritable(sink->stream)) ERREXIT(cinfo, JERR_FILE_WRITE);
  sink->pub.next_output_byte = sink->buffer;
  sink->pub.free_in_buffer = kJpegBufferSize;
}

boolean JpegEmptyBuffer(j_compress_ptr cinfo) {
  JpegSink* sink = reinterpret_cast<JpegSink*>(cinfo->dest);
  if (sink->stream->Write(sink->buffer, kJpegBufferSize) != 0) ERREXIT(cinfo, JERR_FILE_WRITE);
  sink->pub.next_output_byte = sink->buffer;
  sink->pub.free_in_buffer = kJpegBufferSize;
  return TRUE;
}

void JpegTermDestination(j_compress_ptr cinfo) {
  JpegSink* sink = reinterpret_cast<JpegSink*>(cinfo->dest);
  size_t used = kJpegBufferSize - sink->pub.free_in_buffer;
  if (used > 0 && sink->stream->Write(sink->buffer, static_cast<int64_t>(used)) != 0) {
    ERREXIT(cinfo, JERR_FILE_WRITE);
  }
}

int32_t JpegCreate(JpegEncoder* enc);

int32_t JpegStart(JpegEncoder* enc, const QV_BITMAP* b, int32_t quality, IQvStream* stream) {
  if (b->format != QV_PIXEL_ARGB32 && b->format != QV_PIXEL_GRAY8) return 1;
  enc->format = b->format;
  enc->width = static_cast<JDIMENSION>(b->width);
  enc->height = static_cast<JDIMENSION>(b->height);
  if (b->format == QV_PIXEL_ARGB32) {
    enc->row = static_cast<JSAMPLE*>(std::malloc(static_cast<size_t>(b->width) * 3));
    if (enc->row == nullptr) return 1;
  }
  enc->quality = quality;
  enc->sink.stream = stream;
  return JpegCreate(enc);
}

// Everything after the jump point comes from enc.
int32_t JpegCreate(JpegEncoder* enc) {
  enc->cinfo.err = jpeg_std_error(&enc->error.pub);
  enc->error.pub.error_exit = JpegErrorExit;
  enc->error.pub.output_message = JpegSilent;
  if (setjmp(enc->error.jump)) return 1;
  jpeg_create_compress(&enc->cinfo);
  enc->created = true;
  enc->sink.pub.init_destination = JpegInitDestination;
  enc->sink.pub.empty_output_buffer = JpegEmptyBuffer;
  enc->sink.pub.term_destination = JpegTermDestination;
  enc->cinfo.dest = &enc->sink.pub;
  enc->cinfo.image_width = enc->width;
  enc->cinfo.image_height = enc->height;
  bool rgb = enc->format == QV_PIXEL_ARGB32;
  enc->cinfo.input_components = rgb ? 3 : 1;
  enc->cinfo.in_color_space = rgb ? JCS_RGB : JCS_GRAYSCALE;
  enc->cinfo.input_gamma = 1.0;
  jpeg_set_defaults(&enc->cinfo);
  jpeg_set_quality(&enc->cinfo, enc->quality, TRUE);
  enc->cinfo.dct_method = JDCT_IFAST;
  jpeg_start_compress(&enc->cinfo, TRUE);
  enc->started = true;
  return 0;
}

int32_t JpegWriteLine(JpegEncoder* enc) {
  if (setjmp(enc->error.jump)) return 1;
  return jpeg_write_scanlines(&enc->cinfo, &enc->line, 1) == 1 ? 0 : 1;
}

int32_t JpegRow(JpegEncoder* enc, const uint8_t* row) {
  if (!enc->created || !enc->started) return 7;
  if (row == nullptr) return 5;
  enc->line = const_cast<JSAMPLE*>(row);
  if (enc->format == QV_PIXEL_ARGB32) {
    for (JDIMENSION x = 0; x < enc->width; ++x) {
      enc->row[3 * x] = row[4 * x + 2];
      enc->row[3 * x + 1] = row[4 * x + 1];
      enc->row[3 * x + 2] = row[4 * x];
    }
    enc->line = enc->row;
  }
  return JpegWriteLine(enc);
}

// 1 when finishing the file failed.
int32_t JpegFinish(JpegEncoder* enc) {
  if (!enc->started) return 0;
  if (setjmp(enc->error.jump)) return 1;
  jpeg_finish_compress(&enc->cinfo);
  return 0;
}

void JpegRelease(JpegEncoder* enc) {
  if (enc->created) jpeg_destroy_compress(&enc->cinfo);
  std::free(enc->row);
}

// ------------------------------------------------------------------- PNG

struct PngEncoder {
  png_structp png;
  png_infop info;
  jmp_buf jump;
  IQvStream* stream;
  int32_t format;
  png_uint_32 width;
  png_uint_32 height;
  bool opaque;     // format 1 with every alpha 255: written as RGB
  bool grey;       // opaque, and every pixel's channels alike: written as grey
  png_bytep row;   // RGB(A) conversion buffer of format 1
  png_bytep line;  // the row being written
};

// Whether every pixel of a format 1 bitmap is opaque, so its alpha channel
// carries nothing and the file can drop it, and whether every one is also
// grey, so one channel holds it all (a third of the data to deflate).
void ScanChannels(const QV_BITMAP* b, bool* opaque, bool* grey) {
  *opaque = *grey = true;
  for (int64_t y = 0; y < b->height && *opaque; ++y) {
    const uint8_t* row = RowAt(b, y);
    for (int64_t x = 0; x < b->width; ++x) {
      const uint8_t* p = row + 4 * x;
      if (p[3] != 0xFF) {
        *opaque = *grey = false;
        return;
      }
      *grey = *grey && p[0] == p[1] && p[1] == p[2];
    }
  }
}

void PngError(png_structp png, png_const_charp) {
  PngEncoder* enc = static_cast<PngEncoder*>(png_get_error_ptr(png));
  std::longjmp(enc->jump, 1);
}

void PngWarning(png_structp, png_const_charp) {}

void PngWrite(png_structp png, png_bytep data, png_size_t length) {
  PngEncoder* enc = static_cast<PngEncoder*>(png_get_io_ptr(png));
  if (enc->stream->Write(data, static_cast<int64_t>(length)) != 0) png_error(png, "WriteFn Error!");
}

void PngFlush(png_structp) {}

int32_t PngCreate(PngEncoder* enc);

int32_t PngStart(PngEncoder* enc, const QV_BITMAP* b, IQvStream* stream) {
  if (b->format != QV_PIXEL_ARGB32 && b->format != QV_PIXEL_GRAY8) return 1;
  enc->format = b->format;
  enc->width = static_cast<png_uint_32>(b->width);
  enc->height = static_cast<png_uint_32>(b->height);
  enc->stream = stream;
  if (b->format == QV_PIXEL_ARGB32) ScanChannels(b, &enc->opaque, &enc->grey);
  if (b->format == QV_PIXEL_ARGB32) {
    enc->row = static_cast<png_bytep>(std::malloc(static_cast<size_t>(b->width) * 4));
    if (enc->row == nullptr) return 1;
  }
  if (!EnsureWritable(stream)) return 1;
  return PngCreate(enc);
}

// Everything after the jump point comes from enc.
int32_t PngCreate(PngEncoder* enc) {
  enc->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, enc, PngError, PngWarning);
  if (enc->png == nullptr) return 1;
  enc->info = png_create_info_struct(enc->png);
  if (enc->info == nullptr) return 1;
  if (setjmp(enc->jump)) return 1;
  png_set_write_fn(enc->png, enc, PngWrite, PngFlush);
  // Rendered pages are mostly flat runs: the fastest deflate level with the
  // Up filter alone keeps files small at a fraction of libpng's default cost.
  png_set_compression_level(enc->png, 1);
  png_set_filter(enc->png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  bool colour = enc->format == QV_PIXEL_ARGB32 && !enc->grey;
  bool rgba = colour && !enc->opaque;
  png_set_IHDR(enc->png, enc->info, enc->width, enc->height, 8,
               !colour ? PNG_COLOR_TYPE_GRAY : rgba ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color_8 bits;
  std::memset(&bits, 0, sizeof(bits));
  if (colour) {
    bits.red = bits.green = bits.blue = 8;
    if (rgba) bits.alpha = 8;
  } else {
    bits.gray = 8;
  }
  png_set_sBIT(enc->png, enc->info, &bits);
  png_write_info(enc->png, enc->info);
  return 0;
}

int32_t PngWriteLine(PngEncoder* enc) {
  if (setjmp(enc->jump)) return 1;
  png_write_row(enc->png, enc->line);
  return 0;
}

int32_t PngRow(PngEncoder* enc, const uint8_t* row) {
  if (enc->png == nullptr) return 7;
  if (row == nullptr) return 5;
  enc->line = const_cast<png_bytep>(row);
  if (enc->grey) {
    for (png_uint_32 x = 0; x < enc->width; ++x) enc->row[x] = row[4 * x];
    enc->line = enc->row;
  } else if (enc->opaque) {
    for (png_uint_32 x = 0; x < enc->width; ++x) {
      enc->row[3 * x] = row[4 * x + 2];
      enc->row[3 * x + 1] = row[4 * x + 1];
      enc->row[3 * x + 2] = row[4 * x];
    }
    enc->line = enc->row;
  } else if (enc->format == QV_PIXEL_ARGB32) {
    for (png_uint_32 x = 0; x < enc->width; ++x) {
      enc->row[4 * x] = row[4 * x + 2];
      enc->row[4 * x + 1] = row[4 * x + 1];
      enc->row[4 * x + 2] = row[4 * x];
      enc->row[4 * x + 3] = row[4 * x + 3];
    }
    enc->line = enc->row;
  }
  return PngWriteLine(enc);
}

int32_t PngFinish(PngEncoder* enc) {
  if (setjmp(enc->jump)) return 1;
  png_write_end(enc->png, enc->info);
  return 0;
}

void PngRelease(PngEncoder* enc) {
  if (enc->png != nullptr) png_destroy_write_struct(&enc->png, enc->info ? &enc->info : nullptr);
  std::free(enc->row);
}

}  // namespace

int32_t EncodeJpegToStream(const QV_BITMAP* bitmap, int32_t quality, IQvStream* stream) {
  int32_t rc = CheckBitmap(bitmap, stream);
  if (rc != 0) return rc;
  if (static_cast<uint32_t>(quality) > 100) return 5;
  JpegEncoder* enc = static_cast<JpegEncoder*>(std::calloc(1, sizeof(JpegEncoder)));
  if (enc == nullptr) return 1;
  rc = JpegStart(enc, bitmap, quality, stream);
  for (int64_t y = 0; rc == 0 && y < bitmap->height; ++y) rc = JpegRow(enc, RowAt(bitmap, y));
  // A failed final write is a failed encoding too.
  if (rc == 0) rc = JpegFinish(enc);
  JpegRelease(enc);
  std::free(enc);
  return rc;
}

int32_t EncodePngToStream(const QV_BITMAP* bitmap, IQvStream* stream) {
  int32_t rc = CheckBitmap(bitmap, stream);
  if (rc != 0) return rc;
  PngEncoder* enc = static_cast<PngEncoder*>(std::calloc(1, sizeof(PngEncoder)));
  if (enc == nullptr) return 1;
  rc = PngStart(enc, bitmap, stream);
  for (int64_t y = 0; rc == 0 && y < bitmap->height; ++y) rc = PngRow(enc, RowAt(bitmap, y));
  if (rc == 0) rc = PngFinish(enc);
  PngRelease(enc);
  std::free(enc);
  return rc;
}
