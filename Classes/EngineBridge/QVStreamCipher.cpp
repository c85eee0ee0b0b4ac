#include "Classes/EngineBridge/Header/QVStreamCipher.h"

#include <cstring>

#include "Engine/Codecs/Base/Header/CodecBase.h"
#include "Engine/Codecs/Crypto/Header/CryptoCodecs.h"

namespace {
struct Piece {
  const uint8_t* data = nullptr;
  size_t left = 0;
};

int32_t ReadPiece(void* source, void* buffer, uint32_t capacity, uint32_t* count) {
  auto* p = static_cast<Piece*>(source);
  if (!p->left) return 1;
  uint32_t n = p->left < capacity ? static_cast<uint32_t>(p->left) : capacity;
  std::memcpy(buffer, p->data, n);
  p->data += n;
  p->left -= n;
  *count = n;
  return 0;
}
}  // namespace

struct QVRc4Cipher::Impl {
  std::unique_ptr<IQvEncode> codec;
  Piece piece;
  ~Impl() {
    if (codec) codec->End();
  }
};

std::unique_ptr<QVRc4Cipher> QVRc4Cipher::make(const uint8_t* key, size_t length) {
  if (!key || length == 0 || length > 32) return nullptr;
  std::unique_ptr<QVRc4Cipher> c(new QVRc4Cipher());
  c->impl_ = std::make_unique<Impl>();
  c->impl_->codec.reset(CreateCryptoEncoder(CODEC_RC4));
  if (!c->impl_->codec) return nullptr;
  CodecParams params{};
  std::memcpy(params.bytes + PARAM_KEY, key, length);
  SetCodecParamInt(params, PARAM_KEY_LENGTH, static_cast<int32_t>(length));
  int32_t rc = c->impl_->codec->Init(&c->impl_->piece, &ReadPiece, &params);
  std::memset(params.bytes, 0, sizeof(params.bytes));
  if (rc != CODEC_OK) return nullptr;
  return c;
}

QVRc4Cipher::~QVRc4Cipher() = default;

bool QVRc4Cipher::crypt(uint8_t* data, size_t length) {
  // The codec reads its input through the piece and writes the output;
  // one call per 1 GiB keeps the counts in 32 bits.
  constexpr size_t kStep = size_t{1} << 30;
  while (length) {
    size_t n = length < kStep ? length : kStep;
    impl_->piece = {data, n};
    uint32_t done = 0;
    if (impl_->codec->Process(data, static_cast<uint32_t>(n), &done) != CODEC_OK || done != n) return false;
    data += n;
    length -= n;
  }
  return true;
}
