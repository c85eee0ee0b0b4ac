// Rc4Encode / Rc4Decode: the RC4 stream cipher; both directions are the same
// operation.
#include <cstring>
#include <memory>
#include <new>

#include "Engine/Codecs/Crypto/BlockFraming.h"
#include "Engine/Codecs/Crypto/CryptoCore.h"
#include "Engine/Codecs/Crypto/CryptoFilters.h"

namespace {

constexpr int32_t kMaxRc4KeyLength = 32;  // the key field of the parameter block

struct Rc4State {
  bool ready = false;
  uint8_t key[32] = {};
  int32_t keyLength = 0;
  void* source = nullptr;
  CodecReadProc read = nullptr;
  std::unique_ptr<Rc4Table> table;
  std::unique_ptr<uint8_t[]> input;

  ~Rc4State() {
    std::memset(key, 0, sizeof(key));
    if (table) std::memset(table.get(), 0, sizeof(Rc4Table));
  }
};

template <class Interface>
class Rc4Filter final : public Interface {
 public:
  int32_t Init(void* source, CodecReadProc read, const CodecParams* params) override {
    state_.reset(new (std::nothrow) Rc4State());
    if (!state_) return CODEC_NOMEM;
    Rc4State* s = state_.get();
    if (!source || !read || !params) return CODEC_BADARG;
    std::memcpy(s->key, params->bytes, sizeof(s->key));
    s->keyLength = ParamInt32(params, 32);
    s->source = source;
    s->read = read;
    s->table.reset(new (std::nothrow) Rc4Table());
    s->input.reset(new (std::nothrow) uint8_t[kCipherInputChunk]());
    if (!s->table || !s->input) return CODEC_NOMEM;
    if (s->keyLength < 0 || s->keyLength > kMaxRc4KeyLength) return CODEC_BADARG;
    if (Rc4KeySchedule(s->table.get(), s->key, static_cast<uint32_t>(s->keyLength)) != 0) {
      return CODEC_BADARG;
    }
    s->ready = true;
    return CODEC_OK;
  }

  int32_t GetOutputSize(uint32_t inputSize, void* out) override {
    if (!out) return CODEC_BADARG;
    StoreOutputSize(out, inputSize);
    return CODEC_OK;
  }

  int32_t Process(void* buffer, uint32_t capacity, uint32_t* count) override {
    if (!state_) return CODEC_FAIL;
    if (!state_->ready) return CODEC_WRONGSTATE;
    if (!buffer) return CODEC_BADARG;
    Rc4State* s = state_.get();
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t sum = 0;
    while (sum < capacity) {
      uint32_t want = capacity - sum < kCipherInputChunk ? capacity - sum : kCipherInputChunk;
      uint32_t got = 0;
      if (s->read(s->source, s->input.get(), want, &got) != 0 || got == 0 || got > want) break;
      Rc4Crypt(s->table.get(), s->input.get(), out + sum, got);
      sum += got;
    }
    if (count) {
      *count = sum;
      return CODEC_OK;
    }
    return sum < capacity ? CODEC_FAIL : CODEC_OK;
  }

  int32_t End() override {
    state_.reset();
    return CODEC_OK;
  }

 private:
  std::unique_ptr<Rc4State> state_;
};

}  // namespace

IQvEncode* NewRc4Encode() { return new (std::nothrow) Rc4Filter<IQvEncode>(); }
IQvDecode* NewRc4Decode() { return new (std::nothrow) Rc4Filter<IQvDecode>(); }
