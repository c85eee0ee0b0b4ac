// PDF JBIG2Decode (embedded streams, optional JBIG2Globals) over jbig2dec.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

extern "C" {
#include <jbig2.h>
}

#include "Engine/Codecs/Filters/FilterLimits.h"

namespace filters {
namespace {

// jbig2dec allocates through this, so hostile page and region sizes fail at
// the output cap instead of exhausting memory.
struct CappedAllocator {
  Jbig2Allocator base;
  uint64_t live;
};

constexpr size_t kHeader = alignof(std::max_align_t);

void* CappedAlloc(Jbig2Allocator* a, size_t size) {
  auto* ca = reinterpret_cast<CappedAllocator*>(a);
  if (size > DecodedLimit() || ca->live + size > DecodedLimit()) return nullptr;
  auto* p = static_cast<unsigned char*>(std::malloc(size + kHeader));
  if (p == nullptr) return nullptr;
  std::memcpy(p, &size, sizeof(size));
  ca->live += size;
  return p + kHeader;
}

void CappedFree(Jbig2Allocator* a, void* ptr) {
  if (ptr == nullptr) return;
  auto* ca = reinterpret_cast<CappedAllocator*>(a);
  unsigned char* p = static_cast<unsigned char*>(ptr) - kHeader;
  size_t size = 0;
  std::memcpy(&size, p, sizeof(size));
  ca->live -= size;
  std::free(p);
}

void* CappedRealloc(Jbig2Allocator* a, void* ptr, size_t size) {
  if (ptr == nullptr) return CappedAlloc(a, size);
  auto* ca = reinterpret_cast<CappedAllocator*>(a);
  unsigned char* p = static_cast<unsigned char*>(ptr) - kHeader;
  size_t old = 0;
  std::memcpy(&old, p, sizeof(old));
  if (size > DecodedLimit() || ca->live - old + size > DecodedLimit()) return nullptr;
  auto* q = static_cast<unsigned char*>(std::realloc(p, size + kHeader));
  if (q == nullptr) return nullptr;
  std::memcpy(q, &size, sizeof(size));
  ca->live = ca->live - old + size;
  return q + kHeader;
}

// The library would print its messages otherwise.
void SilentError(void*, const char*, Jbig2Severity, uint32_t) {}

class Jbig2Decode final : public IQvDecode {
 public:
  ~Jbig2Decode() override { End(); }
  int32_t Init(void* source, CodecReadProc read, const CodecParams* params) override;
  int32_t GetOutputSize(uint32_t inputSize, void* out) override;
  int32_t Process(void* buffer, uint32_t capacity, uint32_t* count) override;
  int32_t End() override;

 private:
  int32_t Decode(const uint8_t* globals, uint32_t globalsLength, const uint8_t* data,
                 uint32_t length);

  bool initialised_ = false;
  std::unique_ptr<uint8_t[]> output_;  // page bits, complemented: 1 = white
  uint32_t size_ = 0;
  uint32_t position_ = 0;
};

int32_t Jbig2Decode::Init(void* source, CodecReadProc read, const CodecParams* params) {
  if (initialised_) return CODEC_WRONGSTATE;
  if (source == nullptr || read == nullptr || params == nullptr) return CODEC_BADARG;
  int32_t globalsLength = CodecParamInt(*params, PARAM_JBIG2_GLOBALS_LENGTH);
  auto* globals = static_cast<const uint8_t*>(CodecParamPointer(*params, PARAM_JBIG2_GLOBALS));
  int32_t length = CodecParamInt(*params, PARAM_JBIG2_ENCODED_LENGTH);
  if (globalsLength > 0 && globals == nullptr) return CODEC_BADARG;
  if (length <= 0 || uint64_t(length) > DecodedLimit()) return CODEC_FAIL;

  std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[uint32_t(length)]());
  if (!data) return CODEC_FAIL;
  uint32_t got = ReadFully(source, read, data.get(), uint32_t(length));
  if (got == 0) return CODEC_FAIL;
  int32_t rc = Decode(globals, globalsLength > 0 ? uint32_t(globalsLength) : 0, data.get(), got);
  if (rc != CODEC_OK) {
    End();
    return rc;
  }
  position_ = 0;
  initialised_ = true;
  return CODEC_OK;
}

int32_t Jbig2Decode::Decode(const uint8_t* globals, uint32_t globalsLength, const uint8_t* data,
                            uint32_t length) {
  CappedAllocator alloc{{CappedAlloc, CappedFree, CappedRealloc}, 0};
  Jbig2GlobalCtx* globalCtx = nullptr;
  Jbig2Ctx* ctx = jbig2_ctx_new(&alloc.base, JBIG2_OPTIONS_EMBEDDED, nullptr, SilentError, nullptr);
  if (ctx == nullptr) return CODEC_FAIL;
  if (globalsLength > 0) {
    jbig2_data_in(ctx, globals, globalsLength);
    globalCtx = jbig2_make_global_ctx(ctx);
    ctx = jbig2_ctx_new(&alloc.base, JBIG2_OPTIONS_EMBEDDED, globalCtx, SilentError, nullptr);
    if (ctx == nullptr) {
      jbig2_global_ctx_free(globalCtx);
      return CODEC_FAIL;
    }
  }
  jbig2_data_in(ctx, data, length);
  jbig2_complete_page(ctx);
  Jbig2Image* page = jbig2_page_out(ctx);
  int32_t rc = CODEC_FAIL;
  if (page != nullptr) {
    uint64_t size = uint64_t{page->stride} * page->height;
    if (page->data != nullptr && size > 0 && size <= DecodedLimit()) {
      output_.reset(new (std::nothrow) uint8_t[size]);
      if (output_) {
        size_ = static_cast<uint32_t>(size);
        for (uint32_t i = 0; i < size_; ++i) output_[i] = static_cast<uint8_t>(~page->data[i]);
        rc = CODEC_OK;
      }
    }
    jbig2_release_page(ctx, page);
  }
  jbig2_ctx_free(ctx);
  if (globalCtx != nullptr) jbig2_global_ctx_free(globalCtx);
  return rc;
}

int32_t Jbig2Decode::GetOutputSize(uint32_t, void* out) {
  if (!initialised_ || out == nullptr) return CODEC_BADARG;
  static_cast<uint32_t*>(out)[0] = size_;
  return CODEC_OK;
}

int32_t Jbig2Decode::Process(void* buffer, uint32_t capacity, uint32_t* count) {
  if (!initialised_) return CODEC_WRONGSTATE;
  return CopyDecoded(output_.get(), size_, &position_, buffer, capacity, count);
}

int32_t Jbig2Decode::End() {
  initialised_ = false;
  output_.reset();
  size_ = 0;
  position_ = 0;
  return CODEC_OK;
}

}  // namespace

IQvDecode* NewJbig2Decode() { return new (std::nothrow) Jbig2Decode; }

}  // namespace filters
