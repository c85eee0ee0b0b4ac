// Md5Hash and SecureHash: digest encoders that pull their whole input in one
// Process call and write the digest.
#include <cstring>
#include <memory>
#include <new>

#include "Engine/Codecs/Crypto/BlockFraming.h"
#include "Engine/Codecs/Crypto/CryptoCore.h"
#include "Engine/Codecs/Crypto/CryptoFilters.h"

namespace {

constexpr uint32_t kHashInputChunk = 8192;
constexpr uint32_t kMd5Size = 16;

// Pulls the input until the callback reports its end; update(data, n) gets
// every delivery and a nonzero result stops the loop and is returned.
template <class Update>
int32_t Drain(void* source, CodecReadProc read, uint8_t* buffer, Update update) {
  for (;;) {
    uint32_t got = 0;
    if (read(source, buffer, kHashInputChunk, &got) != 0) return 0;
    if (got == 0 || got > kHashInputChunk) return 0;  // a broken callback ends the input
    int32_t r = update(buffer, got);
    if (r != 0) return r;
  }
}

class Md5Hash final : public IQvEncode {
 public:
  int32_t Init(void* source, CodecReadProc read, const CodecParams*) override {
    if (ready_) return CODEC_WRONGSTATE;
    if (!source || !read) return CODEC_BADARG;
    input_.reset(new (std::nothrow) uint8_t[kHashInputChunk]());
    if (!input_) return CODEC_NOMEM;
    context_.reset(new (std::nothrow) Md5Context());
    if (!context_) {
      input_.reset();
      return CODEC_NOMEM;
    }
    Md5Start(context_.get());
    source_ = source;
    read_ = read;
    ready_ = true;
    return CODEC_OK;
  }

  int32_t GetOutputSize(uint32_t, void* out) override {
    if (!out) return CODEC_BADARG;
    StoreOutputSize(out, kMd5Size);
    return CODEC_OK;
  }

  int32_t Process(void* buffer, uint32_t capacity, uint32_t* count) override {
    if (!ready_) return CODEC_WRONGSTATE;
    if (!buffer || capacity < kMd5Size || !context_ || !input_) return CODEC_BADARG;
    if (count) *count = kMd5Size;
    Md5Context* c = context_.get();
    int32_t r = Drain(source_, read_, input_.get(),
                      [c](const uint8_t* data, uint32_t n) { return Md5Update(c, data, n); });
    if (r != 0) return r;
    Md5Final(c, static_cast<uint8_t*>(buffer));
    End();
    return CODEC_OK;
  }

  int32_t End() override {
    context_.reset();
    input_.reset();
    return CODEC_OK;
  }

 private:
  bool ready_ = false;
  void* source_ = nullptr;
  CodecReadProc read_ = nullptr;
  std::unique_ptr<uint8_t[]> input_;
  std::unique_ptr<Md5Context> context_;
};

uint32_t DigestSize(int32_t type) {
  switch (type) {
    case CODEC_SHA1:
      return 20;
    case CODEC_SHA224:
      return 28;
    case CODEC_SHA256:
      return 32;
    case CODEC_SHA384:
      return 48;
    case CODEC_SHA512:
      return 64;
    default:
      return 0;
  }
}

class SecureHash final : public IQvEncode {
 public:
  explicit SecureHash(int32_t type) : type_(type) {}

  int32_t Init(void* source, CodecReadProc read, const CodecParams*) override {
    if (ready_) return CODEC_HASH_REINIT;
    if (!source || !read) return CODEC_BADARG;
    input_.reset(new (std::nothrow) uint8_t[kHashInputChunk]());
    if (!input_) return CODEC_NOMEM;
    bool made = true;
    switch (type_) {
      case CODEC_SHA1:
        made = (sha1_.reset(new (std::nothrow) Sha1Context()), sha1_ != nullptr);
        if (made) Sha1Start(sha1_.get());
        break;
      case CODEC_SHA224:
      case CODEC_SHA256:
        made = (sha256_.reset(new (std::nothrow) Sha256Context()), sha256_ != nullptr);
        if (made) Sha256Start(sha256_.get(), type_ == CODEC_SHA224);
        break;
      case CODEC_SHA384:
      case CODEC_SHA512:
        made = (sha512_.reset(new (std::nothrow) Sha512Context()), sha512_ != nullptr);
        if (made) Sha512Start(sha512_.get(), type_ == CODEC_SHA384);
        break;
      default:
        input_.reset();
        return CODEC_FAIL;
    }
    if (!made) {
      input_.reset();
      return CODEC_NOMEM;
    }
    source_ = source;
    read_ = read;
    ready_ = true;
    return CODEC_OK;
  }

  int32_t GetOutputSize(uint32_t, void* out) override {
    if (!out) return CODEC_BADARG;
    StoreOutputSize(out, DigestSize(type_));
    return CODEC_OK;
  }

  int32_t Process(void* buffer, uint32_t capacity, uint32_t* count) override {
    if (!ready_) return CODEC_CCITT_REINIT;
    if (!buffer) return CODEC_BADARG;
    uint32_t size = DigestSize(type_);
    if (size == 0) return CODEC_FAIL;
    if (capacity < size) return CODEC_BADARG;
    // The running state is finalised by the first digest; a second one would
    // hash nonsense, so it reports released state like Md5Hash.
    if (finished_ || !input_) return CODEC_BADARG;
    if (count) *count = size;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint8_t* in = input_.get();
    if (sha1_) {
      Sha1Context* c = sha1_.get();
      Drain(source_, read_, in, [c](const uint8_t* d, uint32_t n) { return Sha1Update(c, d, n); });
      Sha1Final(c, out);
    } else if (sha256_) {
      Sha256Context* c = sha256_.get();
      Drain(source_, read_, in,
            [c](const uint8_t* d, uint32_t n) { return Sha256Update(c, d, n); });
      Sha256Final(c, out);
    } else if (sha512_) {
      Sha512Context* c = sha512_.get();
      Drain(source_, read_, in,
            [c](const uint8_t* d, uint32_t n) { return Sha512Update(c, d, n); });
      Sha512Final(c, out);
    } else {
      return CODEC_BADARG;
    }
    finished_ = true;
    return CODEC_OK;
  }

  int32_t End() override {
    sha1_.reset();
    sha256_.reset();
    sha512_.reset();
    input_.reset();
    return CODEC_OK;
  }

 private:
  int32_t type_;
  bool ready_ = false;
  bool finished_ = false;
  void* source_ = nullptr;
  CodecReadProc read_ = nullptr;
  std::unique_ptr<uint8_t[]> input_;
  std::unique_ptr<Sha1Context> sha1_;
  std::unique_ptr<Sha256Context> sha256_;
  std::unique_ptr<Sha512Context> sha512_;
};

}  // namespace

IQvEncode* NewMd5Hash() { return new (std::nothrow) Md5Hash(); }
IQvEncode* NewSecureHash(int32_t type) { return new (std::nothrow) SecureHash(type); }
