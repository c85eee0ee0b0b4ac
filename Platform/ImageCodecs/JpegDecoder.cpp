// JPEG through libjpeg. libjpeg reports fatal errors by longjmp; the jump
// lands in RunJpeg, whose frame and the frames it jumps over hold no C++
// object with a destructor. Everything that needs freeing lives in
// JpegContext, owned by the caller of RunJpeg.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "Platform/ImageCodecs/CodecUtil.h"
#include "Platform/ImageCodecs/Header/ImageCodecs.h"

namespace imagecodecs {

namespace {

constexpr size_t kInputChunk = 16384;
// Output rows asked of libjpeg per call; at least its largest row group.
constexpr JDIMENSION kRowsPerRead = 16;

struct ErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

struct SourceManager {
  jpeg_source_mgr pub;
  Stream* stream;
  JOCTET buffer[kInputChunk];
};

struct JpegContext {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  SourceManager src;
  bool created = false;
  JSAMPLE* rowBuffer = nullptr;  // CMYK rows before conversion
  DecodeStatus status = DecodeStatus::kInvalidData;

  ~JpegContext() {
    if (created) jpeg_destroy_decompress(&cinfo);
    std::free(rowBuffer);
  }
};

void ErrorExit(j_common_ptr cinfo) {
  ErrorManager* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  std::longjmp(err->jump, 1);
}

// Warnings pass silently, except the one that says the entropy data ended
// early: libjpeg would pad the rest of the image with zeros (cheaply making
// a huge picture of a few bytes), and the file is damaged.
void Message(j_common_ptr cinfo, int level) {
  if (level < 0 && cinfo->err->msg_code == JWRN_HIT_MARKER) ErrorExit(cinfo);
}
void SilentOutput(j_common_ptr) {}

void InitSource(j_decompress_ptr) {}

// A file that ends before its image data does is damaged: it fails rather
// than being padded with grey.
boolean FillInput(j_decompress_ptr cinfo) {
  SourceManager* src = reinterpret_cast<SourceManager*>(cinfo->src);
  const size_t n = src->stream->read(src->buffer, kInputChunk);
  if (n == 0) ERREXIT(cinfo, JERR_INPUT_EOF);
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = n;
  return TRUE;
}

void SkipInput(j_decompress_ptr cinfo, long count) {
  SourceManager* src = reinterpret_cast<SourceManager*>(cinfo->src);
  if (count <= 0) return;
  const size_t want = static_cast<size_t>(count);
  if (want <= src->pub.bytes_in_buffer) {
    src->pub.next_input_byte += want;
    src->pub.bytes_in_buffer -= want;
    return;
  }
  const size_t rest = want - src->pub.bytes_in_buffer;
  src->pub.bytes_in_buffer = 0;
  if (src->stream->skip(rest) != rest) ERREXIT(cinfo, JERR_INPUT_EOF);
}

void TermSource(j_decompress_ptr) {}

bool IsCmyk(J_COLOR_SPACE cs) { return cs == JCS_CMYK || cs == JCS_YCCK; }

DecodeStatus RunJpeg(JpegContext* c, int sample, DecodeMode mode, PixelAllocator* allocator,
                     ImageInfo* info) {
  jpeg_decompress_struct* cinfo = &c->cinfo;
  cinfo->err = jpeg_std_error(&c->err.pub);
  c->err.pub.error_exit = ErrorExit;
  c->err.pub.emit_message = Message;
  c->err.pub.output_message = SilentOutput;
  if (setjmp(c->err.jump)) return c->status;

  jpeg_create_decompress(cinfo);
  c->created = true;
  cinfo->mem->max_memory_to_use = static_cast<long>(kMaxImageBytes);
  cinfo->src = &c->src.pub;
  c->src.pub.init_source = InitSource;
  c->src.pub.fill_input_buffer = FillInput;
  c->src.pub.skip_input_data = SkipInput;
  c->src.pub.resync_to_restart = jpeg_resync_to_restart;
  c->src.pub.term_source = TermSource;
  c->src.pub.bytes_in_buffer = 0;
  c->src.pub.next_input_byte = nullptr;

  jpeg_read_header(cinfo, TRUE);
  const bool cmyk = IsCmyk(cinfo->jpeg_color_space);
  cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
  cinfo->scale_num = 1;
  cinfo->scale_denom = static_cast<unsigned>(sample);
  jpeg_calc_output_dimensions(cinfo);
  info->format = Format::kJPEG;
  info->width = static_cast<int>(cinfo->output_width);
  info->height = static_cast<int>(cinfo->output_height);
  c->status = CheckImageSize(cinfo->output_width, cinfo->output_height);
  if (c->status != DecodeStatus::kOk) return c->status;
  if (mode == DecodeMode::kBounds) return DecodeStatus::kOk;

  void* pixels = nullptr;
  size_t rowBytes = 0;
  c->status = AllocateOutput(allocator, info->width, info->height, &pixels, &rowBytes);
  if (c->status != DecodeStatus::kOk) return c->status;
  if (cmyk) {
    c->rowBuffer = static_cast<JSAMPLE*>(std::malloc(static_cast<size_t>(info->width) * 4u));
    if (c->rowBuffer == nullptr) return c->status = DecodeStatus::kOutOfMemory;
  }

  c->status = DecodeStatus::kInvalidData;
  jpeg_start_decompress(cinfo);
  while (cinfo->output_scanline < cinfo->output_height) {
    const int y = static_cast<int>(cinfo->output_scanline);
    uint32_t* out = OutputRow(pixels, rowBytes, y);
    if (cmyk) {
      JSAMPROW row = c->rowBuffer;
      if (jpeg_read_scanlines(cinfo, &row, 1) != 1) return c->status;
      CmykRowToArgb(out, c->rowBuffer, info->width, 4);
      continue;
    }
    // Several rows a call let libjpeg upsample straight into the output
    // instead of through its own spare row.
    JSAMPROW rows[kRowsPerRead];
    const JDIMENSION want =
        std::min<JDIMENSION>(kRowsPerRead, cinfo->output_height - cinfo->output_scanline);
    for (JDIMENSION i = 0; i < want; ++i) {
      rows[i] = reinterpret_cast<JSAMPROW>(OutputRow(pixels, rowBytes, y + static_cast<int>(i)));
    }
    if (jpeg_read_scanlines(cinfo, rows, want) == 0) return c->status;
  }
  // The rest of the file (markers after the last scan) is not needed.
  return c->status = DecodeStatus::kOk;
}

class JpegDecoder : public ImageDecoder {
 public:
  Format format() const override { return Format::kJPEG; }
  DecodeStatus decode(Stream* stream, DecodeMode mode, PixelAllocator* allocator,
                      ImageInfo* info) override {
    if (stream == nullptr || info == nullptr) return DecodeStatus::kBadArgument;
    JpegContext c;
    c.src.stream = stream;
    return RunJpeg(&c, sampleSize(), mode, allocator, info);
  }
};

}  // namespace

std::unique_ptr<ImageDecoder> MakeJpegDecoder(Stream* stream) {
  uint8_t sig[2];
  if (!stream->readFully(sig, 2) || sig[0] != 0xFF || sig[1] != 0xD8) return nullptr;
  return std::make_unique<JpegDecoder>();
}

}  // namespace imagecodecs
