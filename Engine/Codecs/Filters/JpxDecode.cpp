// PDF JPXDecode (JPEG 2000 file format or raw codestream) over OpenJPEG, with
// resolution reduction for small renderings.
#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "Engine/Codecs/Filters/FilterLimits.h"

namespace filters {
namespace {

struct MemorySource {
  const uint8_t* data;
  uint64_t size;
  uint64_t position;
};

OPJ_SIZE_T MemoryRead(void* buffer, OPJ_SIZE_T bytes, void* user) {
  auto* m = static_cast<MemorySource*>(user);
  if (m->position >= m->size) return static_cast<OPJ_SIZE_T>(-1);
  uint64_t n = std::min<uint64_t>(bytes, m->size - m->position);
  std::memcpy(buffer, m->data + m->position, n);
  m->position += n;
  return static_cast<OPJ_SIZE_T>(n);
}

OPJ_OFF_T MemorySkip(OPJ_OFF_T bytes, void* user) {
  auto* m = static_cast<MemorySource*>(user);
  if (bytes < 0) {
    uint64_t back = std::min<uint64_t>(static_cast<uint64_t>(-bytes), m->position);
    m->position -= back;
    return -static_cast<OPJ_OFF_T>(back);
  }
  uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(bytes), m->size - m->position);
  m->position += n;
  return static_cast<OPJ_OFF_T>(n);
}

OPJ_BOOL MemorySeek(OPJ_OFF_T offset, void* user) {
  auto* m = static_cast<MemorySource*>(user);
  if (offset < 0 || static_cast<uint64_t>(offset) > m->size) return OPJ_FALSE;
  m->position = static_cast<uint64_t>(offset);
  return OPJ_TRUE;
}

void SilentMessage(const char*, void*) {}

struct CodecDeleter {
  void operator()(opj_codec_t* c) const { opj_destroy_codec(c); }
};
struct StreamDeleter {
  void operator()(opj_stream_t* s) const { opj_stream_destroy(s); }
};
struct ImageDeleter {
  void operator()(opj_image_t* i) const { opj_image_destroy(i); }
};

// Resolution levels to discard for scale x: the largest r (0-8) with
// x * 2^r < 1; none for x >= 1 or x < 1/512.
uint32_t ReductionFor(double scale) {
  if (!(scale >= 1.0 / 512) || scale >= 1) return 0;
  uint32_t r = 0;
  while (r < 8 && scale * static_cast<double>(1u << (r + 1)) < 1) ++r;
  return r;
}

class JpxDecode final : public IQvDecode {
 public:
  ~JpxDecode() override { End(); }
  int32_t Init(void* source, CodecReadProc read, const CodecParams* params) override;
  int32_t GetOutputSize(uint32_t inputSize, void* out) override;
  int32_t Process(void* buffer, uint32_t capacity, uint32_t* count) override;
  int32_t End() override;

 private:
  int32_t Decode(const uint8_t* data, uint32_t length, uint32_t reduce);
  int32_t Convert(const opj_image_t& image);

  bool initialised_ = false;
  std::unique_ptr<uint8_t[]> output_;
  uint32_t size_ = 0, kind_ = 0, width_ = 0, height_ = 0;
  uint32_t position_ = 0;
};

int32_t JpxDecode::Init(void* source, CodecReadProc read, const CodecParams* params) {
  if (initialised_) return CODEC_WRONGSTATE;
  if (source == nullptr || read == nullptr || params == nullptr) return CODEC_BADARG;
  int32_t length = CodecParamInt(*params, PARAM_JPX_ENCODED_LENGTH);
  if (length <= 0 || uint64_t(length) > DecodedLimit()) return CODEC_FAIL;
  std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[uint32_t(length)]());
  if (!data) return CODEC_FAIL;
  uint32_t got = ReadFully(source, read, data.get(), uint32_t(length));
  const uint32_t reduce = ReductionFor(CodecParamDouble(*params, PARAM_DCT_SCALE));
  int32_t rc = got == 0 ? CODEC_FAIL : Decode(data.get(), got, reduce);
  // A stream the library cannot decode at a lower resolution (its packets
  // in an order or tiling that the reduction trips over) is decoded whole.
  if (rc != CODEC_OK && got != 0 && reduce > 0) rc = Decode(data.get(), got, 0);
  if (rc != CODEC_OK) {
    End();
    return rc;
  }
  position_ = 0;
  initialised_ = true;
  return CODEC_OK;
}

int32_t JpxDecode::Decode(const uint8_t* data, uint32_t length, uint32_t reduce) {
  std::unique_ptr<opj_codec_t, CodecDeleter> codec(
      opj_create_decompress(data[0] == 0 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
  if (!codec) return CODEC_FAIL;
  opj_set_error_handler(codec.get(), SilentMessage, nullptr);
  opj_set_warning_handler(codec.get(), SilentMessage, nullptr);
  opj_set_info_handler(codec.get(), SilentMessage, nullptr);
  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  if (!opj_setup_decoder(codec.get(), &parameters)) return CODEC_FAIL;

  MemorySource memory{data, length, 0};
  std::unique_ptr<opj_stream_t, StreamDeleter> stream(opj_stream_create(64 * 1024, OPJ_TRUE));
  if (!stream) return CODEC_FAIL;
  opj_stream_set_user_data(stream.get(), &memory, nullptr);
  opj_stream_set_user_data_length(stream.get(), length);
  opj_stream_set_read_function(stream.get(), MemoryRead);
  opj_stream_set_skip_function(stream.get(), MemorySkip);
  opj_stream_set_seek_function(stream.get(), MemorySeek);

  opj_image_t* raw = nullptr;
  if (!opj_read_header(stream.get(), codec.get(), &raw)) {
    if (raw != nullptr) opj_image_destroy(raw);
    return CODEC_FAIL;
  }
  std::unique_ptr<opj_image_t, ImageDeleter> image(raw);
  // Images with fewer resolution levels than asked for are reduced as far as
  // they go rather than refused.
  // A refused factor stays recorded in the library, so the search goes down
  // to an accepted one, 0 included.
  if (reduce > 0) {
    while (!opj_set_decoded_resolution_factor(codec.get(), reduce)) {
      if (reduce == 0) return CODEC_FAIL;
      --reduce;
    }
  }
  // Refuse what would pass the output cap before the library allocates it.
  uint64_t w = (uint64_t{image->x1} - image->x0 + (1u << reduce) - 1) >> reduce;
  uint64_t h = (uint64_t{image->y1} - image->y0 + (1u << reduce) - 1) >> reduce;
  if (image->x1 <= image->x0 || image->y1 <= image->y0 || image->numcomps == 0) {
    return CODEC_FAIL;
  }
  if (w * h * image->numcomps > DecodedLimit()) return CODEC_NOMEM;
  if (!opj_decode(codec.get(), stream.get(), image.get()) ||
      !opj_end_decompress(codec.get(), stream.get())) {
    return CODEC_FAIL;
  }
  return Convert(*image);
}

int32_t JpxDecode::Convert(const opj_image_t& image) {
  uint32_t n = 0;
  uint32_t kind = 0;
  switch (image.color_space) {
    case OPJ_CLRSPC_SRGB:
      kind = 2, n = 3;
      break;
    case OPJ_CLRSPC_GRAY:
      kind = 1, n = 1;
      break;
    case OPJ_CLRSPC_UNSPECIFIED:
      if (image.numcomps == 1) {
        kind = 1, n = 1;
      } else {
        kind = 0, n = image.numcomps;
      }
      break;
    default:
      if (image.numcomps == 4) {
        kind = 0, n = 4;
      } else if (image.numcomps == 1) {
        kind = 1, n = 1;
      }
      break;
  }
  if (n == 0 || image.numcomps < n || image.comps == nullptr) return CODEC_FAIL;
  const opj_image_comp_t& first = image.comps[0];
  uint32_t width = first.w, height = first.h;
  uint64_t size = uint64_t{n} * width * height;
  if (size == 0) return CODEC_FAIL;
  if (size > DecodedLimit()) return CODEC_NOMEM;
  for (uint32_t c = 0; c < n; ++c) {
    if (image.comps[c].data == nullptr || image.comps[c].w == 0 || image.comps[c].h == 0)
      return CODEC_FAIL;
  }
  output_.reset(new (std::nothrow) uint8_t[size]());
  if (!output_) return CODEC_FAIL;
  int64_t offset = first.sgnd && first.prec > 0 ? int64_t{1} << std::min(first.prec - 1, 62u) : 0;
  uint32_t shift = first.prec > 8 ? std::min(first.prec - 8, 63u) : 0;
  uint8_t* out = output_.get();
  for (uint32_t c = 0; c < n; ++c) {
    const opj_image_comp_t& comp = image.comps[c];
    // A subsampled component is read on its own grid.
    bool same = comp.w == width && comp.h == height;
    for (uint32_t y = 0; y < height; ++y) {
      uint64_t cy = same ? y : std::min<uint64_t>(uint64_t{y} * comp.h / height, comp.h - 1);
      const OPJ_INT32* src = comp.data + cy * comp.w;
      uint8_t* dst = out + (uint64_t{y} * width) * n + c;
      for (uint32_t x = 0; x < width; ++x) {
        uint64_t cx = same ? x : std::min<uint64_t>(uint64_t{x} * comp.w / width, comp.w - 1);
        int64_t v = (int64_t{src[cx]} + offset) >> shift;
        dst[uint64_t{x} * n] = static_cast<uint8_t>(v);
      }
    }
  }
  size_ = static_cast<uint32_t>(size);
  kind_ = kind;
  width_ = width;
  height_ = height;
  return CODEC_OK;
}

int32_t JpxDecode::GetOutputSize(uint32_t, void* out) {
  if (!initialised_ || out == nullptr) return CODEC_BADARG;
  auto* info = static_cast<uint32_t*>(out);
  info[0] = size_;
  info[1] = kind_;
  info[2] = width_;
  info[3] = height_;
  return CODEC_OK;
}

int32_t JpxDecode::Process(void* buffer, uint32_t capacity, uint32_t* count) {
  if (!initialised_) return CODEC_WRONGSTATE;
  return CopyDecoded(output_.get(), size_, &position_, buffer, capacity, count);
}

int32_t JpxDecode::End() {
  initialised_ = false;
  output_.reset();
  size_ = kind_ = width_ = height_ = position_ = 0;
  return CODEC_OK;
}

}  // namespace

IQvDecode* NewJpxDecode() { return new (std::nothrow) JpxDecode; }

}  // namespace filters
