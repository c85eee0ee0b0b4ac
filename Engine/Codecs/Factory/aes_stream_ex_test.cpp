// The seekable counter-mode stream over a file larger than two chunks: random
// seeks and reads, backwards included, give the plaintext; checkpoints let a
// chunk be rebuilt without decrypting from the start.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Engine/Codecs/Factory/Header/Codec.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kChunk = 4194304;
constexpr uint32_t kPlainSize = 2 * kChunk + 600003;  // large: above 8 MiB, odd tail

CodecParams CtrParams() {
  CodecParams p{};
  for (int i = 0; i < 32; ++i) p.bytes[i] = static_cast<uint8_t>(0xa0 + i);
  int32_t keyLength = 32;
  std::memcpy(p.bytes + 32, &keyLength, 4);
  // A counter close to a carry into the upper bytes.
  const uint8_t counter[16] = {0, 1, 2, 3, 4, 5, 6, 7, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xf0, 0};
  std::memcpy(p.bytes + 36, counter, 16);
  return p;
}

struct Fixture {
  Bytes plain;
  Bytes cipher;
};

const Fixture& Data() {
  static Fixture f = [] {
    Fixture d;
    d.plain.resize(kPlainSize);
    std::mt19937 rng(42);
    for (size_t i = 0; i < d.plain.size(); i += 4) {
      uint32_t v = rng();
      std::memcpy(d.plain.data() + i, &v, std::min<size_t>(4, d.plain.size() - i));
    }
    CodecParams p = CtrParams();
    d.cipher.resize(kPlainSize + 16);
    uint32_t count = static_cast<uint32_t>(d.cipher.size());
    if (EncodeBuffer(CODEC_AES_CTR, &p, d.plain.data(), kPlainSize, d.cipher.data(), &count) != 0) {
      d.cipher.clear();
    } else {
      d.cipher.resize(count);
    }
    return d;
  }();
  return f;
}

std::unique_ptr<IQvStream> OpenStream(IQvStream* source = nullptr) {
  const Fixture& d = Data();
  if (source == nullptr) {
    source = CreateMemoryStream(d.cipher.data(), static_cast<int64_t>(d.cipher.size()),
                                static_cast<int64_t>(d.cipher.size()));
  }
  CodecParams p = CtrParams();
  std::unique_ptr<IQvStream> s(CreateDecodeStream(CODEC_AES_CTR_SEEKABLE, source, &p, kPlainSize));
  if (s && s->Open(QV_STATE_READ) != 0) s.reset();
  return s;
}

void ExpectRead(IQvStream* s, int64_t offset, int64_t length) {
  const Bytes& plain = Data().plain;
  SCOPED_TRACE(testing::Message() << "offset " << offset << " length " << length);
  ASSERT_EQ(s->Seek(offset, 0), 0);
  Bytes buf(static_cast<size_t>(length));
  int64_t got = -1;
  ASSERT_EQ(s->Read(buf.data(), length, &got), 0);
  int64_t expect = std::min<int64_t>(length, kPlainSize - offset);
  ASSERT_EQ(got, expect);
  EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + got, plain.begin() + offset));
  EXPECT_EQ(s->Tell(), offset + got);
}

TEST(AesStreamEx, RandomSeeksOverALargeFileReadThePlaintext) {
  ASSERT_EQ(Data().cipher.size(), (kPlainSize + 15) / 16 * 16);
  std::unique_ptr<IQvStream> s = OpenStream();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetKind(), QV_STREAM_FILTER);
  EXPECT_TRUE(s->CanSeek());
  EXPECT_EQ(s->GetSize(), kPlainSize);

  // Chunk edges, the tail, and jumps back to chunks already evicted.
  const int64_t fixed[][2] = {{0, 100},
                              {kChunk - 7, 20},           // across the first boundary
                              {2 * kChunk + 599990, 50},  // the end, short read
                              {5, 4096},                  // back to chunk 0
                              {2 * kChunk - 3, 9},        // across the second boundary
                              {kChunk, 1},
                              {0, 1}};
  for (const auto& r : fixed) ExpectRead(s.get(), r[0], r[1]);

  std::mt19937 rng(7);
  for (int i = 0; i < 6; ++i) {
    int64_t offset = std::uniform_int_distribution<int64_t>(0, kPlainSize - 1)(rng);
    int64_t length = std::uniform_int_distribution<int64_t>(1, 70000)(rng);
    ExpectRead(s.get(), offset, length);
  }
  uint8_t byte;
  ASSERT_EQ(s->Seek(0, 2), 0);
  EXPECT_EQ(s->Read(&byte, 1, nullptr), 1);  // reading at the end fails
}

// The same over an encrypted file on disk, whose clones are file streams of
// their own.
TEST(AesStreamEx, EncryptedFileOnDisk) {
  const Bytes& cipher = Data().cipher;
  ASSERT_FALSE(cipher.empty());
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("aes_stream_ex_" + std::to_string(getpid()));
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(cipher.data()), static_cast<long>(cipher.size()));
    ASSERT_TRUE(out.good());
  }
  {
    std::unique_ptr<IQvStream> s = OpenStream(CreateFileStream(path.c_str()));
    ASSERT_NE(s, nullptr);
    std::mt19937 rng(11);
    for (int i = 0; i < 6; ++i) {
      int64_t offset = std::uniform_int_distribution<int64_t>(0, kPlainSize - 1)(rng);
      ExpectRead(s.get(), offset, std::uniform_int_distribution<int64_t>(1, 70000)(rng));
    }
    ExpectRead(s.get(), 0, 100);  // back to an evicted chunk
    std::unique_ptr<IQvStream> clone(s->Clone());
    ASSERT_NE(clone, nullptr);
    ASSERT_EQ(clone->Open(QV_STATE_READ), 0);
    ExpectRead(clone.get(), 2 * kChunk - 50, 100);
  }
  std::filesystem::remove(path);
}

// Five chunks: a read in the last one right after Open decodes forward from
// the last checkpoint, taking new ones on the way, which later reads of the
// chunks in between then restore.
TEST(AesStreamEx, ReadFarAheadThenBetween) {
  const uint32_t size = 4 * kChunk + 12345;
  Bytes plain(size);
  std::mt19937 rng(5);
  for (size_t i = 0; i < size; i += 4) {
    uint32_t v = rng();
    std::memcpy(plain.data() + i, &v, std::min<size_t>(4, size - i));
  }
  CodecParams p = CtrParams();
  Bytes cipher(size + 16);
  uint32_t count = static_cast<uint32_t>(cipher.size());
  ASSERT_EQ(EncodeBuffer(CODEC_AES_CTR, &p, plain.data(), size, cipher.data(), &count), 0);
  IQvStream* source = CreateMemoryStream(cipher.data(), count, count);
  std::unique_ptr<IQvStream> s(CreateDecodeStream(CODEC_AES_CTR_SEEKABLE, source, &p, size));
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->Open(QV_STATE_READ), 0);
  const int64_t reads[][2] = {{4 * kChunk + 100, 5000},  // the tail, past two missing chunks
                              {3 * kChunk - 10, 30},     // across the boundary of chunks 2 and 3
                              {kChunk + 5, 10},
                              {4 * kChunk - 1, 2}};
  for (const auto& r : reads) {
    SCOPED_TRACE(r[0]);
    ASSERT_EQ(s->Seek(r[0], 0), 0);
    Bytes buf(static_cast<size_t>(r[1]));
    int64_t got = 0;
    ASSERT_EQ(s->Read(buf.data(), r[1], &got), 0);
    ASSERT_EQ(got, r[1]);
    EXPECT_TRUE(std::equal(buf.begin(), buf.end(), plain.begin() + r[0]));
  }
}

TEST(AesStreamEx, SequentialReadAndClone) {
  std::unique_ptr<IQvStream> s = OpenStream();
  ASSERT_NE(s, nullptr);
  const Bytes& plain = Data().plain;
  Bytes all;
  Bytes buf(1 << 20);
  for (;;) {
    int64_t got = 0;
    if (s->Read(buf.data(), static_cast<int64_t>(buf.size()), &got) != 0) break;
    all.insert(all.end(), buf.begin(), buf.begin() + got);
  }
  EXPECT_TRUE(all == plain);

  std::unique_ptr<IQvStream> clone(s->Clone());
  ASSERT_NE(clone, nullptr);
  ASSERT_EQ(clone->Open(QV_STATE_READ), 0);
  ExpectRead(clone.get(), kPlainSize - 1000, 1000);
  ExpectRead(clone.get(), 123, 1000);
}

}  // namespace
