// Fuzz entry: the deflate decoders (with predictor parameters taken from the
// input) and the zip entry streams with hostile declared sizes, opened whole
// or for their first bytes.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Engine/Codecs/Factory/Header/Codec.h"

namespace {

// Keeps one run cheap: the chunked stream allocates 4 MiB chunks.
constexpr uint32_t kMaxDeclared = 9u << 20;

void DrainDecoder(int32_t type, const CodecParams* params, const uint8_t* data, size_t size) {
  std::unique_ptr<IQvDecode> d(CreateDecoder(type));
  if (!d) return;
  BufferCursor cur{data, 0, static_cast<uint32_t>(size)};
  if (d->Init(&cur, BufferRead, params) != 0) return;
  std::vector<uint8_t> out(4099);
  for (int i = 0; i < 256; ++i) {
    uint32_t got = 0;
    if (d->Process(out.data(), static_cast<uint32_t>(out.size()) - (i % 7), &got) != 0) break;
    if (got == 0) break;
  }
}

// prefix 0 opens the stream whole, else for its first `prefix` bytes.
void ReadEntry(int32_t type, uint32_t declared, const uint8_t* data, size_t size, uint32_t seed,
               uint32_t prefix = 0) {
  IQvStream* src = CreateMemoryStream(data, static_cast<int64_t>(size), static_cast<int64_t>(size));
  std::unique_ptr<IQvStream> s(CreateDecodeStream(type, src, nullptr, declared));
  if (!s || (prefix != 0 ? OpenStreamPrefix(s.get(), prefix) : s->Open(3)) != 0) return;
  std::vector<uint8_t> buf(8192);
  for (int i = 0; i < 8 && s->GetSize() > 0; ++i) {
    seed = seed * 1103515245u + 12345u;
    s->Seek(static_cast<int64_t>(seed % (static_cast<uint64_t>(s->GetSize()) + 1)), 0);
    int64_t got = 0;
    s->Read(buf.data(), static_cast<int64_t>(buf.size()), &got);
  }
  uint8_t* all = nullptr;
  int64_t length = 0;
  if (s->ReadAll(&all, &length) == 0) std::free(all);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  static const int32_t kPredictors[] = {1, 2, 10, 11, 12, 13, 14, 15};
  static const int32_t kBits[] = {1, 2, 4, 8, 16};
  uint8_t mode = data[0];
  uint32_t word =
      data[1] | (data[2] << 8) | (data[3] << 16) | (static_cast<uint32_t>(data[4]) << 24);
  const uint8_t* body = data + 5;
  size_t bodySize = size - 5;
  // Half the runs meet a low decoded-output cap, so that stopping at it is
  // explored too.
  SetDecodedLimitForTesting((mode & 4) != 0 ? 65536 : 0);
  switch (mode % 4) {
    case 0: {
      CodecParams p{};
      SetCodecParamInt(p, PARAM_PREDICTOR, kPredictors[data[1] % 8]);
      SetCodecParamInt(p, PARAM_COLORS, data[2] % 4 + 1);
      SetCodecParamInt(p, PARAM_BITS_PER_COMPONENT, kBits[data[3] % 5]);
      SetCodecParamInt(p, PARAM_COLUMNS, data[4] % 64 + 1);
      DrainDecoder(CODEC_FLATE, &p, body, bodySize);
      break;
    }
    case 1:
      DrainDecoder(CODEC_ZIP, nullptr, body, bodySize);
      break;
    case 2:
      ReadEntry(CODEC_ZIP, word % (1u << 20), body, bodySize, word);
      break;
    default:
      ReadEntry(CODEC_ZIP_CHUNKED, word % kMaxDeclared, body, bodySize, word,
                (mode & 8) != 0 ? (word >> 7) % 100000 + 1 : 0);
      break;
  }
  return 0;
}
