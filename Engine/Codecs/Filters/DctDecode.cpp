// PDF DCTDecode over libjpeg, with power-of-two-eighths output scaling.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

// jpeglib.h needs size_t and FILE declared first.
// clang-format off
#include <jpeglib.h>
// clang-format on

#include "Engine/Codecs/Filters/FilterLimits.h"

namespace filters {
namespace {

constexpr uint32_t kInputSize = 4096;
constexpr JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

// Everything libjpeg touches, as plain data: the error exit longjmps back
// into the guard functions below, so no frame with destructors is ever
// skipped.
struct DctState {
  jpeg_decompress_struct cinfo;
  struct {
    jpeg_error_mgr pub;
    jmp_buf jump;
  } err;
  jpeg_source_mgr src;
  void* source;
  CodecReadProc read;
  bool endOfInput;
  JOCTET input[kInputSize];
};

DctState* StateOf(j_decompress_ptr cinfo) { return static_cast<DctState*>(cinfo->client_data); }

void ErrorExit(j_common_ptr cinfo) {
  auto* state = static_cast<DctState*>(cinfo->client_data);
  longjmp(state->err.jump, 1);
}
void SilentMessage(j_common_ptr) {}
void SilentEmit(j_common_ptr, int) {}

void SourceInit(j_decompress_ptr cinfo) { StateOf(cinfo)->endOfInput = false; }

boolean SourceFill(j_decompress_ptr cinfo) {
  DctState* s = StateOf(cinfo);
  uint32_t n = 0;
  if (!s->endOfInput && s->read(s->source, s->input, kInputSize, &n) == 0 && n > 0) {
    s->src.next_input_byte = s->input;
    s->src.bytes_in_buffer = n < kInputSize ? n : kInputSize;
    return TRUE;
  }
  // Truncated data ends as if an end-of-image marker followed.
  s->endOfInput = true;
  s->src.next_input_byte = kEndOfImage;
  s->src.bytes_in_buffer = sizeof(kEndOfImage);
  return TRUE;
}

void SourceSkip(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  DctState* s = StateOf(cinfo);
  auto n = static_cast<size_t>(count);
  while (n > s->src.bytes_in_buffer) {
    n -= s->src.bytes_in_buffer;
    SourceFill(cinfo);
    if (s->endOfInput) return;  // nothing left to skip; the end marker stays
  }
  s->src.next_input_byte += n;
  s->src.bytes_in_buffer -= n;
}

void SourceTerm(j_decompress_ptr) {}

// Each libjpeg call runs under its own setjmp in a frame that owns nothing.
bool GuardCreate(DctState* s) {
  if (setjmp(s->err.jump)) return false;
  jpeg_create_decompress(&s->cinfo);
  return true;
}
bool GuardHeader(DctState* s, int* result) {
  if (setjmp(s->err.jump)) return false;
  *result = jpeg_read_header(&s->cinfo, TRUE);
  return true;
}
bool GuardCalc(DctState* s) {
  if (setjmp(s->err.jump)) return false;
  jpeg_calc_output_dimensions(&s->cinfo);
  return true;
}
bool GuardStart(DctState* s) {
  if (setjmp(s->err.jump)) return false;
  return jpeg_start_decompress(&s->cinfo) == TRUE;
}
bool GuardScanline(DctState* s, JSAMPROW row, JDIMENSION* lines) {
  if (setjmp(s->err.jump)) return false;
  *lines = jpeg_read_scanlines(&s->cinfo, &row, 1);
  return true;
}
void GuardFinish(DctState* s) {
  if (setjmp(s->err.jump)) return;
  jpeg_finish_decompress(&s->cinfo);
}
void GuardDestroy(DctState* s) {
  if (setjmp(s->err.jump)) return;
  jpeg_destroy_decompress(&s->cinfo);
}

class DctDecode final : public IQvDecode {
 public:
  ~DctDecode() override { End(); }
  int32_t Init(void* source, CodecReadProc read, const CodecParams* params) override;
  int32_t GetOutputSize(uint32_t inputSize, void* out) override;
  int32_t Process(void* buffer, uint32_t capacity, uint32_t* count) override;
  int32_t End() override;

 private:
  bool initialised_ = false;
  bool created_ = false;
  std::unique_ptr<DctState> state_;
  std::unique_ptr<uint8_t[]> row_;
  uint32_t rowLength_ = 0;
  uint32_t rowPos_ = 0;
};

int32_t DctDecode::Init(void* source, CodecReadProc read, const CodecParams* params) {
  if (initialised_) return CODEC_WRONGSTATE;
  if (source == nullptr || read == nullptr || params == nullptr) return CODEC_BADARG;
  state_.reset(new (std::nothrow) DctState());
  if (!state_) return CODEC_FAIL;
  DctState* s = state_.get();
  s->source = source;
  s->read = read;
  s->cinfo.err = jpeg_std_error(&s->err.pub);
  s->err.pub.error_exit = ErrorExit;
  s->err.pub.output_message = SilentMessage;
  s->err.pub.emit_message = SilentEmit;
  s->cinfo.client_data = s;
  if (!GuardCreate(s)) {
    End();
    return CODEC_FAIL;
  }
  created_ = true;
  s->cinfo.client_data = s;  // jpeg_create_decompress clears the struct
  s->src.init_source = SourceInit;
  s->src.fill_input_buffer = SourceFill;
  s->src.skip_input_data = SourceSkip;
  s->src.resync_to_restart = jpeg_resync_to_restart;
  s->src.term_source = SourceTerm;
  s->src.next_input_byte = nullptr;
  s->src.bytes_in_buffer = 0;
  s->cinfo.src = &s->src;

  int header = 0;
  if (!GuardHeader(s, &header) || header != JPEG_HEADER_OK) {
    End();
    return CODEC_FAIL;
  }
  double scale = CodecParamDouble(*params, PARAM_DCT_SCALE) * 8;
  if (scale <= 1) {
    s->cinfo.scale_num = 1;
    s->cinfo.scale_denom = 8;
  } else {
    for (unsigned k = 2; k <= 8; ++k) {
      if (scale <= k) {
        s->cinfo.scale_num = k;
        s->cinfo.scale_denom = 8;
        break;
      }
    }
  }
  // Refuse images whose samples would pass the output cap before the library
  // allocates for them (progressive images hold every coefficient).
  uint64_t full = uint64_t{s->cinfo.image_width} * s->cinfo.image_height *
                  static_cast<uint64_t>(s->cinfo.num_components);
  if (full > DecodedLimit()) {
    End();
    return CODEC_NOMEM;
  }
  if (!GuardCalc(s)) {
    End();
    return CODEC_FAIL;
  }
  uint64_t rowLength =
      uint64_t{s->cinfo.output_width} * static_cast<uint64_t>(s->cinfo.out_color_components);
  if (rowLength * s->cinfo.output_height > DecodedLimit()) {
    End();
    return CODEC_NOMEM;
  }
  if (rowLength == 0 || !GuardStart(s)) {
    End();
    return CODEC_FAIL;
  }
  rowLength_ = static_cast<uint32_t>(uint64_t{s->cinfo.output_width} *
                                     static_cast<uint64_t>(s->cinfo.output_components));
  row_.reset(new (std::nothrow) uint8_t[rowLength_ > 0 ? rowLength_ : 1]);
  if (!row_ || rowLength_ == 0) {
    End();
    return CODEC_FAIL;
  }
  rowPos_ = rowLength_;
  initialised_ = true;
  return CODEC_OK;
}

int32_t DctDecode::GetOutputSize(uint32_t, void* out) {
  if (!initialised_ || out == nullptr) return CODEC_BADARG;
  auto* info = static_cast<uint32_t*>(out);
  info[0] = SaturatedSize(uint64_t{rowLength_} * state_->cinfo.output_height);
  info[2] = state_->cinfo.output_width;
  info[3] = state_->cinfo.output_height;
  return CODEC_OK;
}

int32_t DctDecode::Process(void* buffer, uint32_t capacity, uint32_t* count) {
  if (!initialised_) return CODEC_WRONGSTATE;
  if (buffer == nullptr) return CODEC_BADARG;
  if (count != nullptr) *count = 0;
  if (capacity == 0) return CODEC_OK;
  auto* out = static_cast<uint8_t*>(buffer);
  DctState* s = state_.get();
  uint32_t done = 0;
  while (done < capacity) {
    if (rowPos_ < rowLength_) {
      uint32_t n = std::min(rowLength_ - rowPos_, capacity - done);
      std::memcpy(out + done, row_.get() + rowPos_, n);
      rowPos_ += n;
      done += n;
      continue;
    }
    if (s->cinfo.output_scanline >= s->cinfo.output_height) {
      // The image is over. Finishing reads on to the end marker, so it is
      // done here, where the source is known to be alive, not in End.
      GuardFinish(s);
      End();
      break;
    }
    JDIMENSION lines = 0;
    if (!GuardScanline(s, row_.get(), &lines)) {
      End();
      return CODEC_FAIL;
    }
    if (lines != 1) {
      End();
      break;
    }
    rowPos_ = 0;
  }
  if (done == 0) return CODEC_FAIL;
  if (count != nullptr) *count = done;
  return CODEC_OK;
}

int32_t DctDecode::End() {
  if (state_) {
    if (created_) GuardDestroy(state_.get());  // releases an unfinished decompression too
  }
  created_ = false;
  state_.reset();
  row_.reset();
  rowLength_ = rowPos_ = 0;
  initialised_ = false;
  return CODEC_OK;
}

}  // namespace

IQvDecode* NewDctDecode() { return new (std::nothrow) DctDecode; }

}  // namespace filters
