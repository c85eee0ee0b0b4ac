// PDF JBIG2Decode (embedded streams, optional JBIG2Globals) over jbig2dec.
#include <csetjmp>
#include <cstddef>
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

// Messages one decode may report: a stream's segments bring a few each; a
// damaged text region can report one per symbol instance it was told of,
// billions of times over.
constexpr uint64_t kMaxMessages = 1 << 16;
// Bytes one decode may allocate in all (live or freed), a multiple of the
// output cap: regions decoded again and again cannot go on for ever either.
constexpr uint64_t kAllocationRounds = 16;

// jbig2dec allocates through this, so hostile page and region sizes fail at
// the output cap instead of exhausting memory. Every block is kept on a
// list: a decode ended by the work budget frees what the library held.
struct Block {
  Block* prev;
  Block* next;
  size_t size;
};
constexpr size_t kHeader = (sizeof(Block) + alignof(std::max_align_t) - 1) /
                           alignof(std::max_align_t) * alignof(std::max_align_t);

struct Budget {
  Jbig2Allocator base;
  uint64_t live = 0;
  uint64_t allocated = 0;
  uint64_t messages = 0;
  Block head{&head, &head, 0};
  jmp_buf exit;
};

Budget* BudgetOf(Jbig2Allocator* a) { return reinterpret_cast<Budget*>(a); }

void Link(Budget* b, Block* block) {
  block->next = b->head.next;
  block->prev = &b->head;
  b->head.next->prev = block;
  b->head.next = block;
}

void Unlink(Block* block) {
  block->prev->next = block->next;
  block->next->prev = block->prev;
}

void* CappedAlloc(Jbig2Allocator* a, size_t size) {
  Budget* b = BudgetOf(a);
  if (size > DecodedLimit() || b->live + size > DecodedLimit() ||
      b->allocated + size > kAllocationRounds * DecodedLimit())
    return nullptr;
  auto* p = static_cast<unsigned char*>(std::malloc(size + kHeader));
  if (p == nullptr) return nullptr;
  auto* block = reinterpret_cast<Block*>(p);
  block->size = size;
  Link(b, block);
  b->live += size;
  b->allocated += size;
  return p + kHeader;
}

void CappedFree(Jbig2Allocator* a, void* ptr) {
  if (ptr == nullptr) return;
  Budget* b = BudgetOf(a);
  auto* block = reinterpret_cast<Block*>(static_cast<unsigned char*>(ptr) - kHeader);
  Unlink(block);
  b->live -= block->size;
  std::free(block);
}

void* CappedRealloc(Jbig2Allocator* a, void* ptr, size_t size) {
  if (ptr == nullptr) return CappedAlloc(a, size);
  Budget* b = BudgetOf(a);
  auto* block = reinterpret_cast<Block*>(static_cast<unsigned char*>(ptr) - kHeader);
  const size_t old = block->size;
  if (size > DecodedLimit() || b->live - old + size > DecodedLimit() ||
      b->allocated + size > kAllocationRounds * DecodedLimit())
    return nullptr;
  Unlink(block);
  auto* q = static_cast<Block*>(std::realloc(block, size + kHeader));
  if (q == nullptr) {
    Link(b, block);
    return nullptr;
  }
  q->size = size;
  Link(b, q);
  b->live = b->live - old + size;
  b->allocated += size;
  return reinterpret_cast<unsigned char*>(q) + kHeader;
}

// The library would print its messages otherwise; past the budget the
// decode is left (only the library's C frames lie between here and the
// decode's start, and the blocks it held are on the budget's list).
void CountMessage(void* data, const char*, Jbig2Severity, uint32_t) {
  auto* b = static_cast<Budget*>(data);
  if (++b->messages > kMaxMessages) std::longjmp(b->exit, 1);
}

void FreeAll(Budget* b) {
  while (b->head.next != &b->head) {
    Block* block = b->head.next;
    Unlink(block);
    std::free(block);
  }
  b->live = 0;
}

// The page's bits (complemented: 1 = white) into out; false when no page
// is decoded or the budget ends the decode. Holds no object with a
// destructor: the budget may leave it by longjmp.
bool RunDecoder(Budget* b, const uint8_t* globals, uint32_t globalsLength, const uint8_t* data,
                uint32_t length, uint8_t** out, uint32_t* outSize) {
  Jbig2GlobalCtx* volatile globalCtx = nullptr;
  Jbig2Ctx* volatile ctx = nullptr;
  if (setjmp(b->exit) != 0) {
    // The library's state is left as it stood; every block it had is freed.
    FreeAll(b);
    return false;
  }
  ctx = jbig2_ctx_new(&b->base, JBIG2_OPTIONS_EMBEDDED, nullptr, CountMessage, b);
  if (ctx == nullptr) return false;
  if (globalsLength > 0) {
    jbig2_data_in(ctx, globals, globalsLength);
    globalCtx = jbig2_make_global_ctx(ctx);
    ctx = jbig2_ctx_new(&b->base, JBIG2_OPTIONS_EMBEDDED, globalCtx, CountMessage, b);
    if (ctx == nullptr) {
      jbig2_global_ctx_free(globalCtx);
      return false;
    }
  }
  jbig2_data_in(ctx, data, length);
  jbig2_complete_page(ctx);
  Jbig2Image* page = jbig2_page_out(ctx);
  bool ok = false;
  if (page != nullptr) {
    const uint64_t size = uint64_t{page->stride} * page->height;
    if (page->data != nullptr && size > 0 && size <= DecodedLimit()) {
      *out = static_cast<uint8_t*>(std::malloc(size));
      if (*out != nullptr) {
        for (uint64_t i = 0; i < size; ++i) (*out)[i] = static_cast<uint8_t>(~page->data[i]);
        *outSize = static_cast<uint32_t>(size);
        ok = true;
      }
    }
    jbig2_release_page(ctx, page);
  }
  jbig2_ctx_free(ctx);
  if (globalCtx != nullptr) jbig2_global_ctx_free(globalCtx);
  return ok;
}

}  // namespace

namespace {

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
  auto* budget = new (std::nothrow) Budget;
  if (budget == nullptr) return CODEC_FAIL;
  budget->base = {CappedAlloc, CappedFree, CappedRealloc};
  uint8_t* page = nullptr;
  uint32_t size = 0;
  const bool ok = RunDecoder(budget, globals, globalsLength, data, length, &page, &size);
  FreeAll(budget);
  delete budget;
  if (!ok) {
    std::free(page);
    return CODEC_FAIL;
  }
  output_.reset(new (std::nothrow) uint8_t[size]);
  if (!output_) {
    std::free(page);
    return CODEC_FAIL;
  }
  std::memcpy(output_.get(), page, size);
  std::free(page);
  size_ = size;
  return CODEC_OK;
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
