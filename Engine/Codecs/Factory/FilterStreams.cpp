// Forward-only streams over a codec: decode, encode and decrypt streams, and
// the stream factories.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "Engine/Codecs/Factory/Header/Codec.h"
#include "Engine/Codecs/Factory/StreamsImpl.h"

namespace codecstreams {
namespace {

enum class Flavor { kDecode, kEncode, kDecrypt };

// Forward seeks are done by decoding into a scratch buffer of at most this
// size at a time, however far the target is.
constexpr int64_t kSeekScratch = 65536;
// ReadAll of a stream of unknown size grows its buffer by this step, then
// by twice it, three times it and so on.
constexpr uint64_t kReadAllGrowth = 1048576;
constexpr uint32_t kEncodeGrowth = 8192;
// Zero bytes after ReadAll's content so that text is terminated.
constexpr size_t kReadAllPad = 8;

// Either kind of codec behind one face.
class AnyCodec {
 public:
  static AnyCodec Make(Flavor flavor, int32_t type) {
    AnyCodec c;
    if (flavor == Flavor::kEncode) {
      c.enc_.reset(CreateEncoder(type));
    } else if (flavor == Flavor::kDecode) {
      c.dec_.reset(CreateDecoder(type));
    } else {
      c.dec_.reset(CreateCipherDecoder(type));
    }
    return c;
  }
  explicit operator bool() const { return dec_ || enc_; }
  int32_t Init(void* source, const CodecParams* params) {
    if (dec_) return dec_->Init(source, StreamRead, params);
    if (enc_) return enc_->Init(source, StreamRead, params);
    return CODEC_FAIL;
  }
  int32_t GetOutputSize(uint32_t input, void* out) {
    if (dec_) return dec_->GetOutputSize(input, out);
    if (enc_) return enc_->GetOutputSize(input, out);
    return CODEC_FAIL;
  }
  int32_t Process(void* buffer, uint32_t capacity, uint32_t* count) {
    if (dec_) return dec_->Process(buffer, capacity, count);
    if (enc_) return enc_->Process(buffer, capacity, count);
    return CODEC_FAIL;
  }
  void End() {
    if (dec_) dec_->End();
    if (enc_) enc_->End();
  }

 private:
  std::unique_ptr<IQvDecode> dec_;
  std::unique_ptr<IQvEncode> enc_;
};

uint32_t ClampU32(int64_t v) {
  if (v < 0) return 0;
  if (v > std::numeric_limits<uint32_t>::max()) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(v);
}

int32_t ClampI32(int64_t v) {
  if (v < 0) return 0;
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

bool DecryptStartsCipher(int32_t type) {
  return (type >= CODEC_AES_CBC && type <= CODEC_AES_ECB) || type == CODEC_RC4 ||
         type == CODEC_RSA_PADDED;
}

class FilterStream final : public CodecStreamBase {
 public:
  FilterStream(Flavor flavor, int32_t type, StreamPtr source, const CodecParams* params,
               int64_t declaredSize)
      : CodecStreamBase(std::move(source), params),
        flavor_(flavor),
        type_(type),
        declared_(declaredSize) {
    if (flavor_ == Flavor::kDecrypt) position_ = declared_ = -1;
    if (!source_) return;  // invalid
    codec_ = AnyCodec::Make(flavor_, type_);
    if (flavor_ != Flavor::kDecrypt && !codec_) return;
    if (flavor_ == Flavor::kDecode && type_ == CODEC_JBIG2 && !CopyGlobals()) return;
    state_ = QV_STATE_READY;
  }
  ~FilterStream() override {
    if (IsOpen()) CloseSource();
    codec_.End();
    std::free(globals_);
  }

  int32_t GetKind() override { return QV_STREAM_FILTER; }
  IQvStream* Clone() override {
    StreamPtr copy(source_ ? source_->Clone() : nullptr);
    // A decrypt stream reports no size until it is opened.
    int64_t declared = flavor_ == Flavor::kDecrypt ? -1 : declared_;
    return new (std::nothrow) FilterStream(flavor_, type_, std::move(copy), &params_, declared);
  }
  int32_t Reserved4() override { return 1; }
  int32_t Open(int32_t mode) override;
  int32_t Close() override {
    if (!IsOpen()) return QV_STREAM_NOTOPEN;
    CloseSource();
    state_ = QV_STATE_READY;
    return QV_STREAM_OK;
  }
  int32_t GetState() override { return state_; }
  int32_t GetImageInfo(CodecOutputInfo* info) override {
    if (flavor_ != Flavor::kDecode) return 1;
    if (info == nullptr || !IsOpen()) return QV_STREAM_BADARG;
    info->kind = image_.kind;
    info->width = image_.width;
    info->height = image_.height;
    return QV_STREAM_OK;
  }
  int64_t Tell() override { return position_; }
  int64_t GetSize() override { return declared_; }
  bool IsEOF() override { return position_ == declared_; }
  int32_t Seek(int64_t offset, int32_t origin) override;
  bool CanSeek() override { return false; }
  int32_t Rewind() override;
  int32_t SkipByte() override { return Seek(1, 1); }
  int32_t Read(void* buffer, int64_t length, int64_t* count) override;
  int32_t ReadByte() override { return -1; }
  int32_t PeekByte() override { return -1; }
  int32_t ReadAll(uint8_t** data, int64_t* length) override;
  int32_t Write(const void*, int64_t) override { return QV_STREAM_UNSUPPORTED; }
  int32_t WriteByte(uint8_t) override { return QV_STREAM_UNSUPPORTED; }
  int32_t Reserved22() override { return QV_STREAM_UNSUPPORTED; }
  int32_t Reserved23() override { return QV_STREAM_UNSUPPORTED; }

 private:
  // The JBIG2 globals become the stream's own copy.
  bool CopyGlobals();
  bool StartsCodec() const { return flavor_ != Flavor::kDecrypt || DecryptStartsCipher(type_); }
  // A fresh codec run over a clone of the source into a malloc'ed buffer that
  // *buffer receives: at least `minimum` bytes, growing by `growth`, then by
  // `growth` + `increment` and so on while the codec fills it.
  int32_t CodeWhole(uint64_t minimum, uint64_t growth, uint64_t increment, uint8_t** buffer,
                    uint64_t* used);
  int32_t ReadAllDecodeUnknown(uint8_t** data, int64_t* length);
  int32_t ReadAllEncode(uint8_t** data, int64_t* length);
  int32_t ReadAllDecrypt(uint8_t** data, int64_t* length);

  Flavor flavor_;
  int32_t type_;
  int64_t position_ = 0;
  int64_t declared_ = 0;
  AnyCodec codec_;
  CodecOutputInfo image_{};
  uint8_t* globals_ = nullptr;
};

bool FilterStream::CopyGlobals() {
  int32_t length = CodecParamInt(params_, PARAM_JBIG2_GLOBALS_LENGTH);
  const void* from = CodecParamPointer(params_, PARAM_JBIG2_GLOBALS);
  if (length <= 0 || from == nullptr) {
    SetCodecParamInt(params_, PARAM_JBIG2_GLOBALS_LENGTH, 0);
    SetCodecParamPointer(params_, PARAM_JBIG2_GLOBALS, nullptr);
    return true;
  }
  globals_ = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(length)));
  if (globals_ == nullptr) return false;
  std::memcpy(globals_, from, static_cast<size_t>(length));
  SetCodecParamPointer(params_, PARAM_JBIG2_GLOBALS, globals_);
  return true;
}

int32_t FilterStream::Open(int32_t mode) {
  int32_t rc = OpenSource(mode, false);
  if (rc != QV_STREAM_OK) return rc;
  position_ = 0;
  codec_.End();
  int64_t sourceSize = source_->GetSize();
  switch (flavor_) {
    case Flavor::kDecode: {
      if (type_ == CODEC_JPX)
        SetCodecParamInt(params_, PARAM_JPX_ENCODED_LENGTH, ClampI32(sourceSize));
      if (type_ == CODEC_JBIG2) {
        SetCodecParamInt(params_, PARAM_JBIG2_ENCODED_LENGTH, ClampI32(sourceSize));
      }
      codec_.Init(source_.get(), &params_);
      CodecOutputInfo info{};
      if (codec_.GetOutputSize(ClampU32(sourceSize), &info) == CODEC_OK) {
        image_.kind = (info.kind == 1 || info.kind == 2) ? info.kind : 0;
        image_.width = info.width;
        image_.height = info.height;
        if (info.size != 0 && (declared_ == 0 || declared_ > info.size)) declared_ = info.size;
      }
      break;
    }
    case Flavor::kEncode:
      declared_ = 0;
      codec_.Init(source_.get(), &params_);
      break;
    case Flavor::kDecrypt:
      declared_ = 0;
      if (StartsCodec() && type_ != CODEC_RSA_PADDED) declared_ = std::max<int64_t>(sourceSize, 0);
      if (!StartsCodec() || !codec_) {
        CloseSource();
        state_ = QV_STATE_FAILED;
        return QV_STREAM_OPENFAILED;
      }
      codec_.Init(source_.get(), &params_);
      break;
  }
  return QV_STREAM_OK;
}

int32_t FilterStream::Read(void* buffer, int64_t length, int64_t* count) {
  if (buffer == nullptr || length < 0) return QV_STREAM_BADARG;
  if (count != nullptr) *count = 0;
  if (!IsOpen()) return QV_STREAM_NOTOPEN;
  uint32_t want = ClampU32(length);
  uint32_t got = 0;
  const int32_t rc = codec_.Process(buffer, want, &got);
  // The decoded-output cap is told apart from a damaged stream.
  if (rc != CODEC_OK) return rc == CODEC_NOMEM ? QV_STREAM_NOMEM : QV_STREAM_FAIL;
  if (count != nullptr) {
    *count = got;
  } else if (got != length) {
    return CODEC_FAIL;
  }
  position_ += got;
  return QV_STREAM_OK;
}

int32_t FilterStream::Seek(int64_t offset, int32_t origin) {
  if (!IsOpen()) return QV_STREAM_NOTOPEN;
  int64_t distance = 0;
  bool overflow = false;
  switch (origin) {
    case 0:
      overflow = __builtin_sub_overflow(offset, position_, &distance);
      break;
    case 1:
      distance = offset;
      break;
    case 2:
      overflow = __builtin_add_overflow(offset, declared_, &distance) ||
                 __builtin_sub_overflow(distance, position_, &distance);
      break;
    default:
      return QV_STREAM_BADORIGIN;
  }
  if (overflow) return QV_STREAM_SEEKRANGE;
  if (distance == 0) return QV_STREAM_OK;
  if (distance < 0) return QV_STREAM_SEEKRANGE;
  int64_t piece = std::min(distance, kSeekScratch);
  auto* scratch = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(piece), 1));
  if (scratch == nullptr) return CODEC_FAIL;
  int32_t rc = QV_STREAM_OK;
  while (distance > 0 && rc == QV_STREAM_OK) {
    int64_t n = std::min(distance, piece);
    rc = Read(scratch, n, nullptr) == QV_STREAM_OK ? 0 : 1;
    distance -= n;
  }
  std::free(scratch);
  return rc;
}

int32_t FilterStream::Rewind() {
  if (!source_) return QV_STREAM_OK;
  source_->Rewind();
  position_ = 0;
  if (StartsCodec()) {
    codec_.End();
    codec_.Init(source_.get(), &params_);
  }
  return QV_STREAM_OK;
}

// Hands out `buffer` trimmed to length plus the zero pad.
int32_t HandOut(uint8_t* buffer, uint64_t length, uint8_t** data, int64_t* outLength) {
  auto* trimmed = static_cast<uint8_t*>(std::realloc(buffer, length + kReadAllPad));
  if (trimmed == nullptr) {
    std::free(buffer);
    return QV_STREAM_NOMEM;
  }
  std::memset(trimmed + length, 0, kReadAllPad);
  *data = trimmed;
  *outLength = static_cast<int64_t>(length);
  return QV_STREAM_OK;
}

int32_t FilterStream::ReadAll(uint8_t** data, int64_t* length) {
  if (data == nullptr || length == nullptr) return QV_STREAM_BADARG;
  *data = nullptr;
  *length = 0;
  if (flavor_ == Flavor::kEncode) return ReadAllEncode(data, length);
  if (flavor_ == Flavor::kDecrypt) return ReadAllDecrypt(data, length);
  if (declared_ == 0) return ReadAllDecodeUnknown(data, length);
  if (!IsOpen()) {
    int32_t rc = Open(QV_STATE_READ);
    if (rc != QV_STREAM_OK) return rc;
  }
  auto size = static_cast<uint64_t>(declared_);
  auto* buffer = static_cast<uint8_t*>(std::calloc(size + kReadAllPad, 1));
  if (buffer == nullptr) return QV_STREAM_NOMEM;
  int64_t got = 0;
  const int32_t rc = Read(buffer, declared_, &got);
  if (rc == QV_STREAM_NOMEM) {
    // Stopped by the decoded-output cap: no part passes for the whole.
    std::free(buffer);
    return rc;
  }
  if (rc != QV_STREAM_OK) got = 0;
  return HandOut(buffer, static_cast<uint64_t>(got), data, length);
}

int32_t FilterStream::CodeWhole(uint64_t minimum, uint64_t growth, uint64_t increment,
                                uint8_t** buffer, uint64_t* used) {
  StreamPtr clone(source_ ? source_->Clone() : nullptr);
  if (!clone) return CODEC_FAIL;
  clone->Open(QV_STATE_READ);
  AnyCodec codec = AnyCodec::Make(flavor_, type_);
  if (!codec) return CODEC_FAIL;
  uint64_t capacity = std::max<uint64_t>(
      static_cast<uint64_t>(std::max<int64_t>(clone->GetSize(), 0)) * 10, minimum);
  auto* out = static_cast<uint8_t*>(std::malloc(capacity));
  if (out == nullptr) return QV_STREAM_NOMEM;
  uint64_t filled = 0;
  int32_t rc = codec.Init(clone.get(), &params_);
  if (rc == CODEC_OK) {
    for (;;) {
      uint32_t room = ClampU32(static_cast<int64_t>(capacity - filled));
      uint32_t got = 0;
      const int32_t processed = codec.Process(out + filled, room, &got);
      if (processed != CODEC_OK) {
        // A damaged stream gives what came before the damage; the output
        // cap gives nothing.
        if (processed == CODEC_NOMEM) rc = QV_STREAM_NOMEM;
        break;
      }
      filled += got;
      if (got < room) break;
      auto* grown = static_cast<uint8_t*>(std::realloc(out, capacity + growth));
      if (grown == nullptr) {
        rc = QV_STREAM_NOMEM;
        break;
      }
      out = grown;
      capacity += growth;
      growth += increment;
    }
  } else {
    // An input the codec refuses at once reads as empty, unless it is
    // refused for the size of its output (an image past the cap).
    rc = rc == CODEC_NOMEM ? QV_STREAM_NOMEM : QV_STREAM_OK;
  }
  codec.End();
  if (rc != QV_STREAM_OK) {
    std::free(out);
    return rc;
  }
  *buffer = out;
  *used = filled;
  return QV_STREAM_OK;
}

int32_t FilterStream::ReadAllDecodeUnknown(uint8_t** data, int64_t* length) {
  uint8_t* buffer = nullptr;
  uint64_t used = 0;
  int32_t rc = CodeWhole(4096, kReadAllGrowth, kReadAllGrowth, &buffer, &used);
  if (rc != QV_STREAM_OK) return rc;
  return HandOut(buffer, used, data, length);
}

int32_t FilterStream::ReadAllEncode(uint8_t** data, int64_t* length) {
  uint8_t* buffer = nullptr;
  uint64_t used = 0;
  int32_t rc = CodeWhole(kEncodeGrowth, kEncodeGrowth, 0, &buffer, &used);
  if (rc != QV_STREAM_OK) return rc;
  // No terminating zeros for encoded output, but never a zero-size hand-out.
  auto* trimmed = static_cast<uint8_t*>(std::realloc(buffer, std::max<uint64_t>(used, 1)));
  *data = trimmed != nullptr ? trimmed : buffer;
  *length = static_cast<int64_t>(used);
  return QV_STREAM_OK;
}

int32_t FilterStream::ReadAllDecrypt(uint8_t** data, int64_t* length) {
  std::unique_ptr<IQvStream> clone(Clone());
  if (!clone) return CODEC_FAIL;
  int32_t rc = clone->Open(QV_STATE_READ);
  if (rc != QV_STREAM_OK) return rc;
  // Without a known size at most this much is read.
  constexpr int64_t kUnknownSizeLimit = 1024;
  int64_t size = clone->GetSize();
  int64_t want = size > 0 ? size : kUnknownSizeLimit;
  auto* buffer = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(want) + 1));
  if (buffer == nullptr) return QV_STREAM_NOMEM;
  int64_t got = 0;
  rc = size > 0 ? clone->Read(buffer, want, nullptr) : clone->Read(buffer, want, &got);
  if (rc != QV_STREAM_OK) {
    std::free(buffer);
    return rc;
  }
  if (size > 0) got = want;
  buffer[got] = 0;
  *data = buffer;
  *length = got;
  return QV_STREAM_OK;
}

}  // namespace
}  // namespace codecstreams

using codecstreams::StreamPtr;

IQvStream* CreateDecodeStream(int32_t type, IQvStream* source, const CodecParams* params,
                              uint32_t declaredSize) {
  StreamPtr owned(source);
  IQvStream* s = nullptr;
  switch (type) {
    case CODEC_AES_CTR_SEEKABLE:
    case CODEC_ZIP_CHUNKED:
      s = codecstreams::NewZipStreamEx(type, std::move(owned), params, declaredSize);
      break;
    case CODEC_ZIP:
      s = codecstreams::NewZipStream(std::move(owned), params, declaredSize);
      break;
    default:
      s = new (std::nothrow) codecstreams::FilterStream(codecstreams::Flavor::kDecode, type,
                                                        std::move(owned), params, declaredSize);
      break;
  }
  return codecstreams::Keep(s);
}

IQvStream* CreateEncodeStream(int32_t type, IQvStream* source, const CodecParams* params,
                              uint32_t declaredSize) {
  StreamPtr owned(source);
  return codecstreams::Keep(new (std::nothrow) codecstreams::FilterStream(
      codecstreams::Flavor::kEncode, type, std::move(owned), params, declaredSize));
}

IQvStream* CreateDecryptStream(int32_t type, IQvStream* source, const CodecParams* params) {
  StreamPtr owned(source);
  return codecstreams::Keep(new (std::nothrow) codecstreams::FilterStream(
      codecstreams::Flavor::kDecrypt, type, std::move(owned), params, -1));
}
