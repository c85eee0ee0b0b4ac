// TwofishEncode / TwofishDecode: Twofish in ECB mode with the block framing
// of the AES filters.
#include <cstring>
#include <memory>
#include <new>

#include "Engine/Codecs/Crypto/BlockFraming.h"
#include "Engine/Codecs/Crypto/CryptoCore.h"
#include "Engine/Codecs/Crypto/CryptoFilters.h"

namespace {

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
using TwofishFilter = BlockCipherFilter<TwofishState, Interface, Direction>;

}  // namespace

IQvEncode* NewTwofishEncode() { return new (std::nothrow) TwofishFilter<IQvEncode, kEncrypt>(); }
IQvDecode* NewTwofishDecode() { return new (std::nothrow) TwofishFilter<IQvDecode, kDecrypt>(); }
