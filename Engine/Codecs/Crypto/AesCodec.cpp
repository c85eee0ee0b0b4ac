// AesEncode / AesDecode: AES in CBC, CTR or ECB mode chosen by the type
// code, behind the codec interfaces.
#include <cstring>
#include <memory>
#include <new>

#include "Engine/Codecs/Crypto/BlockFraming.h"
#include "Engine/Codecs/Crypto/CryptoCore.h"
#include "Engine/Codecs/Crypto/CryptoFilters.h"
#include "Engine/Codecs/Crypto/Header/CryptoCodecs.h"

namespace {

constexpr size_t kKeyOffset = 0;
constexpr size_t kKeyLengthOffset = 32;
constexpr size_t kIvOffset = 36;

struct AesState {
  int32_t type = 0;
  int32_t direction = kEncrypt;
  bool ready = false;
  uint8_t key[32] = {};
  int32_t keyLength = 0;
  uint8_t chain[16] = {};
  BlockFraming framing;
  std::unique_ptr<AesKeySchedule> schedule;
  SourceTellHook tell = nullptr;
  SourceSeekHook seek = nullptr;

  ~AesState() {
    // Key material does not outlive the filter.
    std::memset(key, 0, sizeof(key));
    if (schedule) std::memset(schedule.get(), 0, sizeof(AesKeySchedule));
  }

  int32_t Setup(void* source, CodecReadProc read, const CodecParams* params) {
    if (!source || !read || !params) return CODEC_BADARG;
    std::memcpy(key, params->bytes + kKeyOffset, sizeof(key));
    keyLength = ParamInt32(params, kKeyLengthOffset);
    std::memcpy(chain, params->bytes + kIvOffset, sizeof(chain));
    framing.source = source;
    framing.read = read;
    schedule.reset(new (std::nothrow) AesKeySchedule());
    if (!schedule || !framing.Allocate()) {
      schedule.reset();
      framing.input.reset();
      return CODEC_NOMEM;
    }
    framing.carryPos = 16;
    std::memset(framing.carry, 0, sizeof(framing.carry));
    if (keyLength != 16 && keyLength != 24 && keyLength != 32) {
      schedule.reset();
      framing.input.reset();
      return CODEC_FAIL;
    }
    AesExpandKey(key, keyLength * 8, schedule.get());
    bool counterMode = type == CODEC_AES_CTR || type == CODEC_AES_CTR_SEEKABLE;
    if (direction == kDecrypt && !counterMode) AesInvertSchedule(schedule.get());
    ready = true;
    return CODEC_OK;
  }

  int32_t CipherBlocks(const uint8_t* in, uint8_t* out, size_t length) {
    switch (type) {
      case CODEC_AES_CBC:
        return direction == kEncrypt ? AesCbcEncrypt(*schedule, chain, in, out, length)
                                     : AesCbcDecrypt(*schedule, chain, in, out, length);
      case CODEC_AES_CTR:
      case CODEC_AES_CTR_SEEKABLE:
        return AesCtrCrypt(*schedule, chain, in, out, length);
      case CODEC_AES_ECB:
        return direction == kEncrypt ? AesEcbEncrypt(*schedule, in, out, length)
                                     : AesEcbDecrypt(*schedule, in, out, length);
      default:
        return CODEC_WRONGSTATE;  // type 17 names no mode
    }
  }
};

// Saved counter-mode position: the chaining block (the counter), the carried
// block and the source position just after the input consumed so far.
class AesCheckpoint final : public CodecCheckpoint {
 public:
  uint8_t chain[16] = {};
  uint8_t carry[16] = {};
  uint32_t carryPos = 16;
  int64_t sourcePosition = 0;
};

template <class Interface, int32_t Direction>
class AesFilter : public BlockCipherFilter<AesState, Interface, Direction> {
 public:
  explicit AesFilter(int32_t type) : type_(type) {}

 protected:
  void Prepare(AesState& s) override { s.type = type_; }

 private:
  int32_t type_;
};

using AesEncode = AesFilter<IQvEncode, kEncrypt>;

// The hooks and checkpoints need an initialised decoder; they live in its
// state, so End drops them.
class AesDecode final : public AesFilter<IQvDecode, kDecrypt>, public ICodecCheckpoints {
 public:
  using AesFilter::AesFilter;

  bool SetSourceHooks(SourceTellHook tell, SourceSeekHook seek) override {
    AesState* s = ReadyState();
    if (!s || !tell || !seek) return false;
    s->tell = tell;
    s->seek = seek;
    return true;
  }

  CodecCheckpoint* SaveCheckpoint() override {
    AesState* s = ReadyState();
    if (!s || !s->tell) return nullptr;
    int64_t position = 0;
    if (!s->tell(s->framing.source, &position)) return nullptr;
    auto* cp = new (std::nothrow) AesCheckpoint();
    if (!cp) return nullptr;
    std::memcpy(cp->chain, s->chain, 16);
    std::memcpy(cp->carry, s->framing.carry, 16);
    cp->carryPos = s->framing.carryPos;
    cp->sourcePosition = position;
    return cp;
  }

  bool RestoreCheckpoint(const CodecCheckpoint* checkpoint) override {
    AesState* s = ReadyState();
    auto* cp = dynamic_cast<const AesCheckpoint*>(checkpoint);
    if (!s || !cp || !s->seek || cp->carryPos > 16) return false;
    if (!s->seek(s->framing.source, cp->sourcePosition)) return false;
    std::memcpy(s->chain, cp->chain, 16);
    std::memcpy(s->framing.carry, cp->carry, 16);
    s->framing.carryPos = cp->carryPos;
    return true;
  }

  void FreeCheckpoint(CodecCheckpoint** slot) override {
    if (!slot) return;
    delete *slot;
    *slot = nullptr;
  }
};

}  // namespace

IQvEncode* NewAesEncode(int32_t type) { return new (std::nothrow) AesEncode(type); }
IQvDecode* NewAesDecode(int32_t type) { return new (std::nothrow) AesDecode(type); }
