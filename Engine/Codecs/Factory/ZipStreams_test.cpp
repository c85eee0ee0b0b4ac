#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>

#include "Engine/Codecs/Factory/CodecTestUtil.h"
#include "Engine/Codecs/Factory/Header/Codec.h"

using codec_test::Bytes;
using codec_test::Deflate;
using codec_test::SpyStream;

namespace {

constexpr uint32_t kChunk = 4194304;

std::unique_ptr<IQvStream> Entry(int32_t type, const Bytes& packed, uint32_t declared,
                                 std::shared_ptr<SpyStream::Log>* log = nullptr) {
  auto* source = new SpyStream(packed);
  if (log != nullptr) *log = source->log();
  return std::unique_ptr<IQvStream>(CreateDecodeStream(type, source, nullptr, declared));
}

Bytes ReadAt(IQvStream* s, int64_t offset, int64_t length, int32_t* rc) {
  Bytes out(static_cast<size_t>(length));
  *rc = s->Seek(offset, 0);
  if (*rc != 0) return {};
  int64_t got = 0;
  *rc = s->Read(out.data(), length, &got);
  out.resize(static_cast<size_t>(got));
  return out;
}

// A 30,000,000-byte entry shared by the large-entry tests.
struct LargeEntry {
  Bytes plain = codec_test::TextLike(30000000, 3);
  Bytes packed = Deflate(plain, -15, 1);
};
const LargeEntry& Large() {
  static const LargeEntry* entry = new LargeEntry;
  return *entry;
}

TEST(ZipStreamTest, InflatesWholeEntryAndServesPositionedReads) {
  Bytes plain = codec_test::TextLike(100000);
  auto s = Entry(1, Deflate(plain), static_cast<uint32_t>(plain.size()));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetKind(), 3);
  EXPECT_TRUE(s->CanSeek());
  EXPECT_EQ(s->GetSize(), 100000);
  ASSERT_EQ(s->Open(3), 0);
  EXPECT_EQ(s->Open(3), 5502);
  int32_t rc = 0;
  EXPECT_EQ(ReadAt(s.get(), 54321, 1000, &rc), Bytes(plain.begin() + 54321, plain.begin() + 55321));
  EXPECT_EQ(s->Tell(), 55321);
  EXPECT_EQ(s->PeekByte(), plain[55321]);
  EXPECT_EQ(s->Tell(), 55321);
  EXPECT_EQ(s->Write("x", 1), 5509);  // the memory stream's answer

  uint8_t* all = nullptr;
  int64_t length = 0;
  ASSERT_EQ(s->ReadAll(&all, &length), 0);
  ASSERT_EQ(length, 100000);
  EXPECT_EQ(std::memcmp(all, plain.data(), plain.size()), 0);
  EXPECT_EQ(all[length], 0);
  std::free(all);
  EXPECT_EQ(s->Tell(), 0);

  EXPECT_EQ(s->Close(), 0);
  EXPECT_EQ(s->Close(), 7);
  EXPECT_EQ(s->Tell(), -1);
  EXPECT_EQ(s->Read(all, 1, nullptr), 5503);
  ASSERT_EQ(s->Open(3), 0);  // reopening decodes again
  EXPECT_EQ(s->ReadByte(), plain[0]);
}

TEST(ZipStreamTest, CloneIsClosedAndIndependent) {
  Bytes plain = codec_test::TextLike(5000);
  auto s = Entry(1, Deflate(plain), 5000);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->Open(3), 0);
  std::unique_ptr<IQvStream> c(s->Clone());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetState(), 2);
  ASSERT_EQ(c->Open(3), 0);
  int32_t rc = 0;
  EXPECT_EQ(ReadAt(c.get(), 4990, 10, &rc), Bytes(plain.end() - 10, plain.end()));
}

// Declared sizes come from zip headers and cannot be trusted.
TEST(ZipStreamTest, DeclaredSizeMismatchFailsOpen) {
  Bytes plain = codec_test::Noise(50000);
  Bytes packed = Deflate(plain);
  struct Case {
    const char* what;
    uint32_t declared;
  } cases[] = {
      {"one byte more than the data", 50001},
      {"far more than deflate can expand to", 0xFFFFFFFFu},
      {"more than the data, within the ratio", 5000000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = Entry(1, packed, c.declared);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Open(3), 1);
    EXPECT_EQ(s->GetState(), 1);
    EXPECT_EQ(s->Open(3), 5504);
  }
}

TEST(ZipStreamTest, CorruptOrCutEntryFailsOpen) {
  Bytes plain = codec_test::TextLike(20000);
  Bytes packed = Deflate(plain);
  Bytes cut(packed.begin(), packed.begin() + packed.size() / 2);
  Bytes junk(100, 0xFF);  // reserved block type
  for (const Bytes* data : {&cut, &junk}) {
    auto s = Entry(1, *data, 20000);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Open(3), 1);
  }
}

TEST(ZipStreamTest, EmptyEntry) {
  auto s = Entry(1, Deflate({}), 0);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->Open(3), 0);
  EXPECT_TRUE(s->IsEOF());
  uint8_t b = 0;
  int64_t got = 7;
  EXPECT_EQ(s->Read(&b, 1, &got), 0);
  EXPECT_EQ(got, 0);
}

TEST(ZipStreamExTest, SmallEntryDecodesAtOpenAndClosesSource) {
  struct Case {
    const char* what;
    size_t size;
  } cases[] = {
      {"one partial chunk", 1000},
      {"exactly one chunk", kChunk},
      {"one chunk and a bit", kChunk + 17},
      {"exactly two chunks is still small", 2 * kChunk},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes plain = codec_test::TextLike(c.size, static_cast<uint32_t>(c.size));
    auto* source = new SpyStream(Deflate(plain, -15, 1));
    std::unique_ptr<IQvStream> s(
        CreateDecodeStream(2, source, nullptr, static_cast<uint32_t>(c.size)));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetKind(), 3);
    ASSERT_EQ(s->Open(3), 0);
    EXPECT_EQ(source->GetState(), 2);  // closed: everything is decoded
    int32_t rc = 0;
    int64_t tail = std::min<int64_t>(100, static_cast<int64_t>(c.size));
    EXPECT_EQ(ReadAt(s.get(), static_cast<int64_t>(c.size) - tail, tail, &rc),
              Bytes(plain.end() - tail, plain.end()));
    EXPECT_EQ(ReadAt(s.get(), 0, 10, &rc), Bytes(plain.begin(), plain.begin() + 10));
    // Reading across the chunk boundary.
    if (c.size > kChunk) {
      EXPECT_EQ(ReadAt(s.get(), kChunk - 5, 10, &rc),
                Bytes(plain.begin() + kChunk - 5, plain.begin() + kChunk + 5));
    }
  }
}

TEST(ZipStreamExTest, OneByteOverTwoChunksIsLarge) {
  Bytes plain = codec_test::TextLike(2 * kChunk + 1, 9);
  auto* source = new SpyStream(Deflate(plain, -15, 1));
  std::unique_ptr<IQvStream> s(CreateDecodeStream(2, source, nullptr, 2 * kChunk + 1));
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->Open(3), 0);
  EXPECT_EQ(source->GetState(), 3);  // kept open for the decoder
  int32_t rc = 0;
  EXPECT_EQ(ReadAt(s.get(), 2 * kChunk, 1, &rc), Bytes{plain.back()});
  EXPECT_EQ(ReadAt(s.get(), 0, 3, &rc), Bytes(plain.begin(), plain.begin() + 3));
}

TEST(ZipStreamExTest, LargeEntryRebuildsChunksFromCheckpoints) {
  const LargeEntry& e = Large();
  std::shared_ptr<SpyStream::Log> log;
  auto s = Entry(2, e.packed, 30000000, &log);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->Open(3), 0);
  int seeksAtOpen = log->seeks;

  // Far ahead right after Open: restore the checkpoint at 8 MiB and decode
  // forward, one source seek for the restore.
  int32_t rc = 0;
  EXPECT_EQ(ReadAt(s.get(), 20000000, 4096, &rc),
            Bytes(e.plain.begin() + 20000000, e.plain.begin() + 20004096));
  EXPECT_EQ(log->seeks, seeksAtOpen + 1);
  // Back to the start: checkpoint 0 sits at source offset 0.
  EXPECT_EQ(ReadAt(s.get(), 0, 4096, &rc), Bytes(e.plain.begin(), e.plain.begin() + 4096));
  EXPECT_EQ(log->seeks, seeksAtOpen + 2);
  EXPECT_EQ(log->lastSeek, 0);
  // The chunk at 16 MiB was decoded with the one at 20,000,000 in view;
  // reading inside a held chunk costs no seek.
  EXPECT_EQ(ReadAt(s.get(), 100, 10, &rc), Bytes(e.plain.begin() + 100, e.plain.begin() + 110));
  EXPECT_EQ(log->seeks, seeksAtOpen + 2);
}

TEST(ZipStreamExTest, RandomSeeksMatchThePlaintext) {
  const LargeEntry& e = Large();
  auto s = Entry(2, e.packed, 30000000);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->Open(3), 0);
  std::mt19937 rng(1234);
  std::uniform_int_distribution<int64_t> offset(0, 30000000 - 1);
  std::uniform_int_distribution<int64_t> length(1, 3 * kChunk / 2);  // may span chunks
  for (int i = 0; i < 24; ++i) {
    int64_t at = offset(rng);
    int64_t n = std::min<int64_t>(length(rng), 30000000 - at);
    SCOPED_TRACE(at);
    int32_t rc = 0;
    Bytes got = ReadAt(s.get(), at, n, &rc);
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(static_cast<int64_t>(got.size()), n);
    ASSERT_TRUE(std::equal(got.begin(), got.end(), e.plain.begin() + at));
    EXPECT_EQ(s->Tell(), at + n);
  }
  // The whole entry through ReadAll, left rewound.
  uint8_t* all = nullptr;
  int64_t total = 0;
  ASSERT_EQ(s->ReadAll(&all, &total), 0);
  ASSERT_EQ(total, 30000000);
  EXPECT_EQ(std::memcmp(all, e.plain.data(), e.plain.size()), 0);
  EXPECT_EQ(all[total], 0);
  std::free(all);
  EXPECT_EQ(s->Tell(), 0);
}

// Chunks decoded again from a checkpoint count against the output cap only
// once: going back and forth stays under a cap of four chunks, while reading
// past it fails with the cap's answer.
TEST(ZipStreamExTest, RebuiltChunksDoNotSpendTheCapTwice) {
  const LargeEntry& e = Large();
  SetDecodedLimitForTesting(4 * kChunk);
  auto s = Entry(2, e.packed, 30000000);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->Open(3), 0);
  int32_t rc = 0;
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    for (int64_t at : {int64_t{3} * kChunk + 5, int64_t{0}, int64_t{2} * kChunk}) {
      Bytes got = ReadAt(s.get(), at, 100, &rc);
      ASSERT_EQ(rc, 0);
      ASSERT_TRUE(std::equal(got.begin(), got.end(), e.plain.begin() + at));
    }
  }
  ReadAt(s.get(), 4 * kChunk + 1, 100, &rc);
  EXPECT_EQ(rc, QV_STREAM_NOMEM);
  SetDecodedLimitForTesting(0);
}

TEST(ZipStreamExTest, ReadAtTheEndFailsAndByteOpsKeepPosition) {
  Bytes plain = codec_test::TextLike(3000);
  auto s = Entry(2, Deflate(plain), 3000);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->Open(3), 0);
  uint8_t buf[16];
  int64_t got = 5;
  ASSERT_EQ(s->Seek(0, 2), 0);
  EXPECT_TRUE(s->IsEOF());
  EXPECT_EQ(s->Read(buf, 16, &got), 1);
  EXPECT_EQ(s->ReadByte(), -1);
  ASSERT_EQ(s->Seek(-3, 2), 0);
  EXPECT_EQ(s->Read(buf, 16, &got), 0);  // clipped to the entry
  EXPECT_EQ(got, 3);
  ASSERT_EQ(s->Seek(10, 0), 0);
  EXPECT_EQ(s->PeekByte(), plain[10]);
  EXPECT_EQ(s->PeekByte(), plain[10]);
  EXPECT_EQ(s->Tell(), 10);
  EXPECT_EQ(s->ReadByte(), plain[10]);
  EXPECT_EQ(s->Tell(), 11);
}

TEST(ZipStreamExTest, SeekErrors) {
  auto s = Entry(2, Deflate(codec_test::TextLike(100)), 100);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Seek(0, 0), 5503);
  ASSERT_EQ(s->Open(3), 0);
  struct Case {
    int64_t offset;
    int32_t origin;
    int32_t rc;
  } cases[] = {
      {101, 0, 5505},        // beyond the end
      {-1, 0, 5505},         // before the start
      {1, 2, 5505},          // beyond the end, from the end
      {INT64_MAX, 1, 5505},  // no overflow into a valid target
      {0, 3, 5506},          // unknown origin
      {100, 0, 0},           // the end itself is a valid position
  };
  for (const auto& c : cases) {
    EXPECT_EQ(s->Seek(c.offset, c.origin), c.rc) << c.offset << " from " << c.origin;
  }
  EXPECT_EQ(s->Write("x", 1), 3);
  EXPECT_EQ(s->WriteByte(1), 3);
  EXPECT_EQ(s->GetImageInfo(nullptr), 1);
}

TEST(ZipStreamExTest, HostileDeclaredSizes) {
  Bytes noise = codec_test::Noise(3 * kChunk);  // stored blocks: no expansion
  Bytes packed = Deflate(noise, -15, 1);
  struct Case {
    const char* what;
    uint32_t declared;
    int64_t readAt;
    int32_t readRc;
  } cases[] = {
      {"large entry, data longer than declared", 3 * kChunk - 1, 3 * kChunk - 2, 0},
      {"small entry, data longer than declared", 2 * kChunk, 2 * kChunk - 1, 0},
      {"the largest 32-bit size: no overflow, no huge buffer", 0xFFFFFFFFu, 0xFFFFFFFEll, 1},
      {"large entry, data ends in the third chunk", 5 * kChunk, 4 * kChunk, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = Entry(2, packed, c.declared);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->Open(3), 0);
    int32_t rc = 0;
    Bytes got = ReadAt(s.get(), c.readAt, 1, &rc);
    EXPECT_EQ(rc, c.readRc);
    if (rc == 0) {
      EXPECT_EQ(got, Bytes{noise[static_cast<size_t>(c.readAt)]});
    }
  }

  // Far more than deflate can expand the data to.
  auto bomb = Entry(2, Deflate(codec_test::TextLike(1000)), 0xFFFFFFFFu);
  ASSERT_NE(bomb, nullptr);
  EXPECT_EQ(bomb->Open(3), 1);

  // A small entry whose data is shorter than declared.
  Bytes shortPlain = codec_test::Noise(kChunk + 10);
  auto small = Entry(2, Deflate(shortPlain, -15, 1), kChunk + 11);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->Open(3), 1);
  EXPECT_EQ(small->GetState(), 1);

  // Large entry: a chunk that cannot be rebuilt fails only its own Read.
  auto s = Entry(2, packed, 5 * kChunk);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->Open(3), 0);
  int32_t rc = 0;
  Bytes got = ReadAt(s.get(), 4 * kChunk, 10, &rc);
  EXPECT_EQ(rc, 1);
  got = ReadAt(s.get(), 3 * kChunk - 10, 10, &rc);  // the last real bytes
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(got, Bytes(noise.end() - 10, noise.end()));
  EXPECT_EQ(ReadAt(s.get(), 4 * kChunk, 10, &rc).size(), 0u);
  EXPECT_EQ(rc, 1);
  got = ReadAt(s.get(), 5, 10, &rc);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(got, Bytes(noise.begin() + 5, noise.begin() + 15));
  EXPECT_EQ(s->GetState(), 3);
}

TEST(ZipStreamExTest, DeclaredSizeZeroHasNothingToRead) {
  auto s = Entry(2, Deflate(codec_test::TextLike(10)), 0);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->Open(3), 0);
  uint8_t b = 0;
  int64_t got = 0;
  EXPECT_EQ(s->Read(&b, 1, &got), 1);
  EXPECT_EQ(s->Read(&b, 0, &got), 1);
}

TEST(ZipStreamExTest, OpenCloseStates) {
  Bytes plain = codec_test::TextLike(1000);
  auto s = Entry(2, Deflate(plain), 1000);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Close(), 7);
  EXPECT_EQ(s->Open(2), 5501);
  ASSERT_EQ(s->Open(3), 0);
  EXPECT_EQ(s->Open(3), 5502);
  EXPECT_EQ(s->Close(), 0);
  EXPECT_EQ(s->Close(), 7);
  uint8_t b = 0;
  EXPECT_EQ(s->Read(&b, 1, nullptr), 1);  // nothing decoded
  ASSERT_EQ(s->Open(3), 0);
  std::unique_ptr<IQvStream> c(s->Clone());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetState(), 2);
  ASSERT_EQ(c->Open(3), 0);
  EXPECT_EQ(c->ReadByte(), plain[0]);
}

TEST(ZipStreamExTest, CorruptEntryFailsOpen) {
  auto s = Entry(2, Bytes(64, 0xFF), 1000);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Open(3), 1);
  EXPECT_EQ(s->GetState(), 1);
}

TEST(CreateDecodeStreamTest, FactoryOwnsTheSource) {
  auto log = std::make_shared<SpyStream::Log>();
  auto data = std::make_shared<const Bytes>(Bytes{1, 2, 3});
  EXPECT_EQ(CreateDecodeStream(23, new SpyStream(data, log), nullptr, 0), nullptr);
  EXPECT_TRUE(log->destroyed);
  EXPECT_EQ(CreateDecodeStream(2, nullptr, nullptr, 10), nullptr);
  EXPECT_EQ(CreateDecodeStream(1, nullptr, nullptr, 10), nullptr);

  auto log2 = std::make_shared<SpyStream::Log>();
  IQvStream* s = CreateDecodeStream(2, new SpyStream(data, log2), nullptr, 10);
  ASSERT_NE(s, nullptr);
  delete s;
  EXPECT_TRUE(log2->destroyed);
}

}  // namespace

// Opened for its first bytes, a chunked entry inflates only as far as reads
// reach: the source is read no further than that, a read past the limit
// fails (the stream opened again reads whole), and damage after the bytes
// read goes unseen while damage inside them fails the read.
TEST(ZipStreamExTest, PrefixReadsInflateOnlyWhatIsRead) {
  const Bytes plain = codec_test::Noise(3000000, 5);  // incompressible: input read = output
  std::shared_ptr<SpyStream::Log> log;
  auto s = Entry(2, Deflate(plain, -15, 1), static_cast<uint32_t>(plain.size()), &log);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(OpenStreamPrefix(s.get(), 200000), 0);
  EXPECT_EQ(s->GetState(), 3);
  EXPECT_EQ(s->GetSize(), 3000000);
  int32_t rc = 0;
  EXPECT_EQ(ReadAt(s.get(), 0, 12, &rc), Bytes(plain.begin(), plain.begin() + 12));
  EXPECT_LT(log->bytesRead, 200000);
  EXPECT_EQ(ReadAt(s.get(), 150000, 50000, &rc),
            Bytes(plain.begin() + 150000, plain.begin() + 200000));
  EXPECT_EQ(ReadAt(s.get(), 10, 5, &rc), Bytes(plain.begin() + 10, plain.begin() + 15));
  EXPECT_LT(log->bytesRead, 400000);
  EXPECT_EQ(s->Seek(199999, 0), 0);
  uint8_t two[2];
  EXPECT_NE(s->Read(two, 2, nullptr), 0);
  EXPECT_EQ(s->Tell(), 199999);
  EXPECT_EQ(s->Close(), 0);
  ASSERT_EQ(s->Open(3), 0);  // whole again
  EXPECT_EQ(ReadAt(s.get(), 2999990, 10, &rc), Bytes(plain.end() - 10, plain.end()));
  s->Close();

  // A limit past the entry is the entry; its end reads as usual.
  ASSERT_EQ(OpenStreamPrefix(s.get(), 1u << 30), 0);
  EXPECT_EQ(ReadAt(s.get(), 2999990, 10, &rc), Bytes(plain.end() - 10, plain.end()));
  EXPECT_NE(s->Read(two, 1, nullptr), 0);
  s->Close();

  Bytes cut = Deflate(plain, -15, 1);
  cut.resize(cut.size() / 2);
  auto damaged = Entry(2, cut, static_cast<uint32_t>(plain.size()));
  ASSERT_EQ(OpenStreamPrefix(damaged.get(), 4000000), 0);
  EXPECT_EQ(ReadAt(damaged.get(), 0, 1000, &rc), Bytes(plain.begin(), plain.begin() + 1000));
  ASSERT_EQ(damaged->Seek(2000000, 0), 0);
  EXPECT_NE(damaged->Read(two, 1, nullptr), 0);
  damaged->Close();
  EXPECT_NE(damaged->Open(3), 0);  // the whole road sees the damage at once

  // A declared size the input cannot hold fails the open as the whole one does.
  auto hostile = Entry(2, Deflate(Bytes(100, 'a')), 1u << 30);
  ASSERT_NE(hostile, nullptr);
  EXPECT_NE(OpenStreamPrefix(hostile.get(), 1000), 0);

  // Other streams open for reading as usual.
  std::unique_ptr<IQvStream> memory(CreateMemoryStream(plain.data(), 100, 100));
  ASSERT_EQ(OpenStreamPrefix(memory.get(), 10), 0);
  EXPECT_EQ(ReadAt(memory.get(), 50, 50, &rc), Bytes(plain.begin() + 50, plain.begin() + 100));
  EXPECT_NE(OpenStreamPrefix(nullptr, 10), 0);
}
