// TwofishEncode / TwofishDecode: Twofish in ECB mode with the block framing
// of the AES filters.
#include <cstring>
#include <memory>
#include <new>

#include "Engine/Codecs/Crypto/BlockFraming.h"
#include "Engine/Codecs/Crypto/CryptoCore.h"
#include "Engine/Codecs/Crypto/CryptoFilters.h"

namespace {

constexpr int32_t kEncrypt = 0;
constexpr int32_t kDecrypt = 1;

struct TwofishState {
  bool ready = false;
  int32_t direction = kEncrypt;
  uint8_t key[32] = {};
  int32_t keyLength = 0;
  BlockFraming framing;
  std::unique_ptr<TwofishKeySchedule> schedule;

  ~TwofishState() {
    std::memset(key, 0, sizeof(key));
    if (schedule) std::memset(schedule.get(), 0, sizeof(TwofishKeySchedule));
  }

  int32_t Setup(void* source, CodecReadProc read, const CodecParams* params) {
    if (ready) return CODEC_WRONGSTATE;
    if (!source || !read || !params) return CODEC_BADARG;
    std::memcpy(key, params->bytes, sizeof(key));
    keyLength = ParamInt32(params, 32);
    framing.source = source;
    framing.read = read;
    schedule.reset(new (std::nothrow) TwofishKeySchedule());
    if (!schedule || !framing.Allocate()) {
      schedule.reset();
      framing.input.reset();
      return CODEC_NOMEM;
    }
    framing.carryPos = 16;
    // Only the three key sizes of the cipher exist; anything else would read
    // past the 32 key bytes.
    if (keyLength != 16 && keyLength != 24 && keyLength != 32) {
      schedule.reset();
      framing.input.reset();
      return CODEC_FAIL;
    }
    TwofishExpandKey(key, keyLength * 8, schedule.get());
    ready = true;
    return CODEC_OK;
  }

  int32_t CipherBlocks(const uint8_t* in, uint8_t* out, size_t length) {
    if (length % 16) return CODEC_BADARG;
    for (size_t off = 0; off < length; off += 16) {
      uint8_t block[16];
      std::memcpy(block, in + off, 16);
      if (direction == kEncrypt) {
        TwofishEncryptBlock(*schedule, block, out + off);
      } else {
        TwofishDecryptBlock(*schedule, block, out + off);
      }
    }
    return CODEC_OK;
  }
};

template <class Interface, int32_t Direction>
class TwofishFilter final : public Interface {
 public:
  int32_t Init(void* source, CodecReadProc read, const CodecParams* params) override {
    state_.reset(new (std::nothrow) TwofishState());
    if (!state_) return CODEC_NOMEM;
    state_->direction = Direction;
    return state_->Setup(source, read, params);
  }

  int32_t GetOutputSize(uint32_t inputSize, void* out) override {
    if (!out) return CODEC_BADARG;
    if (Direction == kDecrypt) {
      StoreOutputSize(out, inputSize);
    } else {
      if (inputSize > UINT32_MAX - 15) return CODEC_FAIL;
      StoreOutputSize(out, inputSize + 15);
    }
    return CODEC_OK;
  }

  int32_t Process(void* buffer, uint32_t capacity, uint32_t* count) override {
    if (!state_) return CODEC_FAIL;
    if (!state_->ready) return CODEC_WRONGSTATE;
    if (!buffer) return CODEC_BADARG;
    TwofishState* s = state_.get();
    return s->framing.Run(static_cast<uint8_t*>(buffer), capacity, count,
                          [s](const uint8_t* in, uint8_t* out, size_t length) {
                            return s->CipherBlocks(in, out, length);
                          });
  }

  int32_t End() override {
    state_.reset();
    return CODEC_OK;
  }

 private:
  std::unique_ptr<TwofishState> state_;
};

}  // namespace

IQvEncode* NewTwofishEncode() { return new (std::nothrow) TwofishFilter<IQvEncode, kEncrypt>(); }
IQvDecode* NewTwofishDecode() { return new (std::nothrow) TwofishFilter<IQvDecode, kDecrypt>(); }
