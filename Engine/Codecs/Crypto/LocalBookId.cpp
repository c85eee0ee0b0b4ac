#include "Engine/Codecs/Crypto/Header/LocalBookId.h"

#include <cstring>
#include <memory>
#include <new>

#include "Engine/Codecs/Base/Header/CodecBase.h"
#include "Engine/Codecs/Crypto/CryptoFilters.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"

namespace {

constexpr uint32_t kSampleSize = 61440;   // bytes digested at most
constexpr uint32_t kSamplePiece = 20480;  // each of the three samples of a large file

// Digest of data with a fresh hash filter; the digest length out.
int32_t Digest(IQvEncode* hash, const uint8_t* data, uint32_t length, uint8_t* out,
               uint32_t capacity, uint32_t* produced) {
  std::unique_ptr<IQvEncode> owner(hash);
  if (!hash) return CODEC_NOMEM;
  BufferCursor cursor{data, 0, length};
  int32_t r = hash->Init(&cursor, BufferRead, nullptr);
  if (r != 0) return r;
  return hash->Process(out, capacity, produced);
}

int32_t ReadAt(IQvStream* stream, int64_t offset, uint8_t* into, uint32_t length) {
  int32_t r = stream->Seek(offset, 0);
  if (r != 0) return r;
  return stream->Read(into, length, nullptr);
}

}  // namespace

int32_t CalcLocalBookID(IQvStream* stream, char* out) {
  if (!stream || !out) return 5;
  if (stream->Open(QV_STATE_READ) != 0 || stream->Rewind() != 0) return 5;
  int64_t fullSize = stream->GetSize();
  if (fullSize < 1) return 1;
  // The id format takes the size as 32 bits; ids stored elsewhere rely on it.
  uint32_t size = static_cast<uint32_t>(fullSize);
  uint32_t n = size < kSampleSize ? size : kSampleSize;
  std::unique_ptr<uint8_t[]> sample(new (std::nothrow) uint8_t[n ? n : 1]());
  if (!sample) return 8;
  int32_t r;
  if (size > kSampleSize) {
    if ((r = ReadAt(stream, 0, sample.get(), kSamplePiece)) != 0) return r;
    if ((r = ReadAt(stream, size / 3, sample.get() + kSamplePiece, kSamplePiece)) != 0) return r;
    if ((r = ReadAt(stream, size - kSamplePiece, sample.get() + 2 * kSamplePiece, kSamplePiece)) !=
        0) {
      return r;
    }
  } else if (n > 0) {
    if ((r = ReadAt(stream, 0, sample.get(), n)) != 0) return r;
  }

  uint8_t record[28] = {};
  uint32_t produced = 0;
  r = Digest(NewSecureHash(CODEC_SHA1), sample.get(), n, record, 20, &produced);
  if (r != 0) return r;
  if (produced != 20) return 1;
  for (int i = 0; i < 4; ++i) record[20 + i] = static_cast<uint8_t>(size >> (8 * i));

  uint8_t md5[16];
  r = Digest(NewMd5Hash(), record, sizeof(record), md5, sizeof(md5), &produced);
  if (r != 0) return r;
  if (produced != 16) return 1;

  // Nibbles 10-15 are b-g, not a-f; the first character then moves out of
  // that alphabet, so an id never starts like a hexadecimal digest.
  static const char kAlphabet[] = "0123456789bcdefg";
  for (int i = 0; i < 16; ++i) {
    out[2 * i] = kAlphabet[md5[i] >> 4];
    out[2 * i + 1] = kAlphabet[md5[i] & 0xf];
  }
  out[0] = static_cast<char>(out[0] <= '9' ? out[0] + 0x37 : out[0] + 0x10);
  out[32] = '\0';
  return 0;
}

int32_t CalcLocalBookIDFromPath(const wchar_t* path, char* out) {
  std::unique_ptr<IQvStream> stream(CreateFileStreamW(path));
  if (!stream) return 5;
  return CalcLocalBookID(stream.get(), out);
}
