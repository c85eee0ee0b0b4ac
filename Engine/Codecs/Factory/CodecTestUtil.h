// Fixtures for the codec stream tests: deflated data made with zlib and a
// source stream that records what is asked of it.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Kernel/TestSupport/ZlibBytes.h"

namespace codec_test {

using Bytes = std::vector<uint8_t>;

// Compressible but not trivial: runs of words from a small vocabulary with
// a counter mixed in, so that chunks differ from each other.
inline Bytes TextLike(size_t n, uint32_t seed = 1) {
  static const char* const words[] = {"alpha ", "beta ", "gamma ", "delta\n", "epsilon ", "zeta, "};
  Bytes out(n + 16);
  uint8_t* p = out.data();
  uint8_t* end = p + n;
  uint32_t x = seed;
  while (p < end) {
    x = x * 1103515245u + 12345u;
    for (const char* w = words[(x >> 16) % 6]; *w != 0; ++w) *p++ = static_cast<uint8_t>(*w);
    if ((x >> 8) % 7 == 0) {
      auto digit = static_cast<uint8_t>('0' + ((p - out.data()) / 4096) % 10);
      *p++ = digit;
    }
  }
  out.resize(n);
  return out;
}

// Incompressible bytes.
inline Bytes Noise(size_t n, uint32_t seed = 7) {
  Bytes out(n);
  uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  for (auto& b : out) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    b = static_cast<uint8_t>(x >> 24);
  }
  return out;
}

// Raw deflate (windowBits -15) or zlib-wrapped (15) data of `plain`.
inline Bytes Deflate(const Bytes& plain, int windowBits = -15, int level = 6) {
  return sorvel_test::ZlibDeflate(plain, windowBits, level);
}

// A memory source that owns its bytes and counts reads and seeks.
class SpyStream final : public IQvStream {
 public:
  struct Log {
    int seeks = 0;
    int64_t lastSeek = -1;
    int64_t bytesRead = 0;
    bool destroyed = false;
  };

  SpyStream(std::shared_ptr<const Bytes> data, std::shared_ptr<Log> log)
      : data_(std::move(data)), log_(std::move(log)) {}
  explicit SpyStream(const Bytes& data)
      : SpyStream(std::make_shared<const Bytes>(data), std::make_shared<Log>()) {}
  ~SpyStream() override { log_->destroyed = true; }

  std::shared_ptr<Log> log() const { return log_; }

  int32_t GetKind() override { return QV_STREAM_MEMORY; }
  IQvStream* Clone() override { return new SpyStream(data_, std::make_shared<Log>()); }
  int32_t Reserved4() override { return 5500; }
  int32_t Open(int32_t mode) override {
    if (mode < 3) return 5501;
    if (state_ > 2) return 5502;
    state_ = mode;
    return 0;
  }
  int32_t Close() override {
    if (state_ < 3) return 5503;
    state_ = 2;
    return 0;
  }
  int32_t GetState() override { return state_; }
  int32_t GetImageInfo(CodecOutputInfo*) override { return 1; }
  int64_t Tell() override { return position_; }
  int64_t GetSize() override { return static_cast<int64_t>(data_->size()); }
  bool IsEOF() override { return position_ == GetSize(); }
  int32_t Seek(int64_t offset, int32_t origin) override {
    if (state_ < 3) return 5503;
    int64_t base = origin == 0 ? 0 : origin == 1 ? position_ : GetSize();
    if (origin < 0 || origin > 2) return 5506;
    if (base + offset < 0 || base + offset > GetSize()) return 5505;
    position_ = base + offset;
    log_->seeks++;
    log_->lastSeek = position_;
    return 0;
  }
  bool CanSeek() override { return true; }
  int32_t Rewind() override { return Seek(0, 0); }
  int32_t SkipByte() override { return Seek(1, 1); }
  int32_t Read(void* buffer, int64_t length, int64_t* count) override {
    if (buffer == nullptr || length < 0) return 5;
    int64_t n = std::min<int64_t>(length, GetSize() - position_);
    if (count == nullptr && n != length) return 5507;
    std::memcpy(buffer, data_->data() + position_, static_cast<size_t>(n));
    position_ += n;
    log_->bytesRead += n;
    if (count != nullptr) *count = n;
    return 0;
  }
  int32_t ReadByte() override { return -1; }
  int32_t PeekByte() override { return -1; }
  int32_t ReadAll(uint8_t**, int64_t*) override { return 1; }
  int32_t Write(const void*, int64_t) override { return 5500; }
  int32_t WriteByte(uint8_t) override { return 5500; }
  int32_t Reserved22() override { return 5500; }
  int32_t Reserved23() override { return 5500; }

 private:
  std::shared_ptr<const Bytes> data_;
  std::shared_ptr<Log> log_;
  int32_t state_ = 2;
  int64_t position_ = 0;
};

}  // namespace codec_test
