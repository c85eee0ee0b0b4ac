// Process framing shared by the 16-byte block cipher filters: input pulled in
// chunks of up to 8192 bytes, the final partial block zero-filled, and one
// ciphered block carried over when it does not fit the caller's buffer.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "Engine/Codecs/Base/Header/CodecBase.h"

constexpr uint32_t kCipherInputChunk = 8192;  // bytes pulled per read request

// Reads until `want` bytes are in `buffer` or the input ends. A short
// delivery before the end is not treated as the end, so a source that hands
// out odd-sized pieces is ciphered as one continuous message.
inline uint32_t FillFromSource(void* source, CodecReadProc read, uint8_t* buffer, uint32_t want) {
  uint32_t filled = 0;
  while (filled < want) {
    uint32_t got = 0;
    if (read(source, buffer + filled, want - filled, &got) != 0) break;
    if (got == 0 || got > want - filled) break;  // a broken callback ends the input
    filled += got;
  }
  return filled;
}

struct BlockFraming {
  void* source = nullptr;
  CodecReadProc read = nullptr;
  std::unique_ptr<uint8_t[]> input;
  uint8_t carry[16] = {};
  uint32_t carryPos = 16;  // 16 = nothing carried

  bool Allocate() {
    input.reset(new (std::nothrow) uint8_t[kCipherInputChunk]());
    return input != nullptr;
  }

  // cipher(in, out, length) handles a run of whole blocks, 0 on success.
  template <class Cipher>
  int32_t Run(uint8_t* out, uint32_t capacity, uint32_t* produced, Cipher cipher) {
    uint32_t sum = 0;
    while (sum < capacity) {
      uint32_t want = capacity - sum;
      if (carryPos < 16) {
        uint32_t n = 16 - carryPos < want ? 16 - carryPos : want;
        std::memcpy(out + sum, carry + carryPos, n);
        carryPos += n;
        sum += n;
        continue;
      }
      uint32_t request = want < kCipherInputChunk ? want : kCipherInputChunk;
      request = (request + 15) & ~15u;
      uint32_t count = FillFromSource(source, read, input.get(), request);
      if (count == 0) break;
      if (count % 16) {
        uint32_t padded = (count + 15) & ~15u;
        std::memset(input.get() + count, 0, padded - count);
        count = padded;
      }
      if (count <= want) {
        if (cipher(input.get(), out + sum, count) != 0) break;
        sum += count;
      } else {
        if (cipher(input.get(), out + sum, count - 16) != 0) break;
        if (cipher(input.get() + count - 16, carry, 16) != 0) break;
        carryPos = 0;
        sum += count - 16;
      }
    }
    if (produced) {
      *produced = sum;
      return 0;
    }
    return sum < capacity ? 1 : 0;
  }
};

constexpr int32_t kEncrypt = 0;
constexpr int32_t kDecrypt = 1;

// Output size slot: decoders write the first value of a CodecOutputInfo,
// encoders one 32-bit count; both start with that count.
inline void StoreOutputSize(void* out, uint32_t size) { std::memcpy(out, &size, sizeof(size)); }

// The codec face of a 16-byte block cipher. State owns the key schedule and a
// BlockFraming named framing, and provides direction, ready, Setup and
// CipherBlocks.
template <class State, class Interface, int32_t Direction>
class BlockCipherFilter : public Interface {
 public:
  int32_t Init(void* source, CodecReadProc read, const CodecParams* params) override {
    state_.reset(new (std::nothrow) State());
    if (!state_) return CODEC_NOMEM;
    state_->direction = Direction;
    Prepare(*state_);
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
    State* s = state_.get();
    return s->framing.Run(static_cast<uint8_t*>(buffer), capacity, count,
                          [s](const uint8_t* in, uint8_t* out, size_t length) {
                            return s->CipherBlocks(in, out, length);
                          });
  }

  int32_t End() override {
    state_.reset();
    return CODEC_OK;
  }

 protected:
  // Fills in what the state needs besides the direction before Setup runs.
  virtual void Prepare(State&) {}
  State* ReadyState() { return state_ && state_->ready ? state_.get() : nullptr; }

 private:
  std::unique_ptr<State> state_;
};

// Reads a native 32-bit integer from the parameter block.
inline int32_t ParamInt32(const CodecParams* params, size_t offset) {
  int32_t v;
  std::memcpy(&v, params->bytes + offset, sizeof(v));
  return v;
}
