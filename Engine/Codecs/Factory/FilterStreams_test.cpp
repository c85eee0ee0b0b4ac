#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "Engine/Codecs/Factory/CodecTestUtil.h"
#include "Engine/Codecs/Factory/Header/Codec.h"

using codec_test::Bytes;
using codec_test::Deflate;
using codec_test::SpyStream;

namespace {

CodecParams FlateDefaults() {
  CodecParams p{};
  SetCodecParamInt(p, PARAM_PREDICTOR, 1);
  SetCodecParamInt(p, PARAM_COLORS, 1);
  SetCodecParamInt(p, PARAM_BITS_PER_COMPONENT, 8);
  SetCodecParamInt(p, PARAM_COLUMNS, 1);
  SetCodecParamInt(p, PARAM_EARLY_CHANGE, 1);
  return p;
}

std::unique_ptr<IQvStream> FlateStream(const Bytes& plain, uint32_t declared = 0) {
  CodecParams p = FlateDefaults();
  return std::unique_ptr<IQvStream>(
      CreateDecodeStream(3, new SpyStream(Deflate(plain, 15)), &p, declared));
}

Bytes ReadSome(IQvStream* s, int64_t n) {
  Bytes out(static_cast<size_t>(n));
  int64_t got = 0;
  if (s->Read(out.data(), n, &got) != 0) return {};
  out.resize(static_cast<size_t>(got));
  return out;
}

TEST(DecodeStreamTest, ReadsForwardAndRewinds) {
  Bytes plain = codec_test::TextLike(20000);
  auto s = FlateStream(plain);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetKind(), 4);
  EXPECT_FALSE(s->CanSeek());
  ASSERT_EQ(s->Open(3), 0);
  // The decoder reports no size, so the end is found by the Read count.
  EXPECT_EQ(s->GetSize(), 0);
  EXPECT_TRUE(s->IsEOF());
  EXPECT_EQ(ReadSome(s.get(), 1000), Bytes(plain.begin(), plain.begin() + 1000));
  EXPECT_EQ(s->Tell(), 1000);
  EXPECT_EQ(ReadSome(s.get(), 100000), Bytes(plain.begin() + 1000, plain.end()));
  EXPECT_EQ(ReadSome(s.get(), 10), Bytes{});
  uint8_t b[4];
  EXPECT_EQ(s->Read(b, 4, nullptr), 1);  // exact read at the end
  EXPECT_EQ(s->Rewind(), 0);
  EXPECT_EQ(s->Tell(), 0);
  EXPECT_EQ(ReadSome(s.get(), 50), Bytes(plain.begin(), plain.begin() + 50));
  EXPECT_EQ(s->ReadByte(), -1);
  EXPECT_EQ(s->PeekByte(), -1);
  EXPECT_EQ(s->Write(b, 1), 5500);
  EXPECT_EQ(s->WriteByte(1), 5500);
}

TEST(DecodeStreamTest, SeeksForwardOnly) {
  Bytes plain = codec_test::TextLike(200000);
  auto s = FlateStream(plain, 200000);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Seek(0, 0), 5503);
  ASSERT_EQ(s->Open(3), 0);
  EXPECT_EQ(s->GetSize(), 200000);
  struct Step {
    int64_t offset;
    int32_t origin;
    int32_t rc;
    int64_t tell;
  } steps[] = {
      {100, 0, 0, 100},        // forward from the start
      {40, 0, 5505, 100},      // backwards
      {0, 1, 0, 100},          // nowhere
      {150000, 1, 0, 150100},  // far, beyond one scratch buffer
      {-10, 2, 0, 199990},     // from the end
      {0, 9, 5506, 199990},    // unknown origin
      {INT64_MAX, 2, 5505, 199990},
      {20, 1, 1, 199990},  // past the data: the decoder runs dry
  };
  for (const auto& st : steps) {
    SCOPED_TRACE(st.offset);
    EXPECT_EQ(s->Seek(st.offset, st.origin), st.rc);
    if (st.rc != 1) {
      EXPECT_EQ(s->Tell(), st.tell);
    }
  }
  EXPECT_EQ(s->SkipByte(), 1);
}

TEST(DecodeStreamTest, SeekThenRead) {
  Bytes plain = codec_test::TextLike(200000);
  auto s = FlateStream(plain);
  ASSERT_EQ(s->Open(3), 0);
  ASSERT_EQ(s->Seek(123456, 0), 0);
  EXPECT_EQ(ReadSome(s.get(), 10), Bytes(plain.begin() + 123456, plain.begin() + 123466));
}

TEST(DecodeStreamTest, OpenCloseAndStates) {
  auto s = FlateStream(codec_test::TextLike(100));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetState(), 2);
  uint8_t b[4];
  EXPECT_EQ(s->Read(b, 4, nullptr), 5503);
  EXPECT_EQ(s->Close(), 5503);
  CodecOutputInfo info{};
  EXPECT_EQ(s->GetImageInfo(&info), 5);
  EXPECT_EQ(s->Open(2), 5501);
  ASSERT_EQ(s->Open(3), 0);
  EXPECT_EQ(s->Open(3), 5502);
  EXPECT_EQ(s->GetImageInfo(nullptr), 5);
  info.kind = 9;
  EXPECT_EQ(s->GetImageInfo(&info), 0);
  EXPECT_EQ(info.kind, 0u);
  EXPECT_EQ(s->Read(b, -1, nullptr), 5);
  EXPECT_EQ(s->Read(nullptr, 1, nullptr), 5);
  EXPECT_EQ(s->Close(), 0);
  ASSERT_EQ(s->Open(3), 0);  // a reopened stream decodes from the start again
  Bytes again = ReadSome(s.get(), 5);
  EXPECT_EQ(again.size(), 5u);

  std::unique_ptr<IQvStream> c(s->Clone());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetState(), 2);
  ASSERT_EQ(c->Open(3), 0);
  EXPECT_EQ(ReadSome(c.get(), 5), again);
}

TEST(DecodeStreamTest, SourceThatDoesNotOpenFailsTheStream) {
  auto* source = new SpyStream(Deflate(codec_test::TextLike(100), 15));
  ASSERT_EQ(source->Open(4), 0);  // open in another mode
  CodecParams p = FlateDefaults();
  std::unique_ptr<IQvStream> s(CreateDecodeStream(3, source, &p, 0));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Open(3), 5504);
  EXPECT_EQ(s->GetState(), 1);
  EXPECT_EQ(s->Open(3), 5504);
}

TEST(DecodeStreamTest, DamagedDataFailsRead) {
  CodecParams p = FlateDefaults();
  std::unique_ptr<IQvStream> s(CreateDecodeStream(3, new SpyStream(Bytes(50, 0xEE)), &p, 0));
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->Open(3), 0);
  uint8_t b[8];
  int64_t got = 0;
  EXPECT_EQ(s->Read(b, 8, &got), 1);
  EXPECT_EQ(s->Tell(), 0);
}

TEST(DecodeStreamTest, ReadAll) {
  struct Case {
    const char* what;
    size_t size;
    uint32_t declared;
  } cases[] = {
      {"declared size", 30000, 30000},
      {"unknown size, fits the first buffer", 1000, 0},
      // Highly compressible: forces the buffer to grow several times.
      {"unknown size, grows", 6000000, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes plain(c.size, 'z');
    for (size_t i = 0; i < plain.size(); i += 997) plain[i] = static_cast<uint8_t>(i);
    auto s = FlateStream(plain, c.declared);
    ASSERT_NE(s, nullptr);
    uint8_t* data = nullptr;
    int64_t length = 0;
    ASSERT_EQ(s->ReadAll(&data, &length), 0);
    ASSERT_EQ(length, static_cast<int64_t>(plain.size()));
    EXPECT_EQ(std::memcmp(data, plain.data(), plain.size()), 0);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(data[length + i], 0);
    std::free(data);
  }
  auto s = FlateStream(Bytes(10, 'a'));
  int64_t length = 0;
  EXPECT_EQ(s->ReadAll(nullptr, &length), 5);
}

TEST(DecodeStreamTest, RunLengthReportsItsBound) {
  std::unique_ptr<IQvDecode> probe(CreateDecoder(5));
  if (!probe) GTEST_SKIP() << "run-length decoder not built";
  std::unique_ptr<IQvStream> s(CreateDecodeStream(5, new SpyStream(Bytes(10, 0x80)), nullptr, 0));
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->Open(3), 0);
  EXPECT_EQ(s->GetSize(), 640);
}

TEST(EncodeStreamTest, DeflatesTheSource) {
  Bytes plain = codec_test::TextLike(50000);
  std::unique_ptr<IQvStream> s(CreateEncodeStream(1, new SpyStream(plain), nullptr, 0));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetKind(), 4);
  ASSERT_EQ(s->Open(3), 0);
  EXPECT_TRUE(s->IsEOF());  // size unknown
  Bytes packed;
  for (;;) {
    Bytes piece = ReadSome(s.get(), 777);
    packed.insert(packed.end(), piece.begin(), piece.end());
    if (piece.size() < 777) break;
  }
  uint32_t count = static_cast<uint32_t>(plain.size());
  Bytes back(plain.size());
  ASSERT_EQ(DecodeBuffer(1, nullptr, packed.data(), static_cast<uint32_t>(packed.size()),
                         back.data(), &count),
            0);
  EXPECT_EQ(back, plain);

  // Rewind starts the encoder again: the same bytes come out.
  ASSERT_EQ(s->Rewind(), 0);
  EXPECT_EQ(ReadSome(s.get(), 100), Bytes(packed.begin(), packed.begin() + 100));

  uint8_t* data = nullptr;
  int64_t length = 0;
  ASSERT_EQ(s->ReadAll(&data, &length), 0);
  EXPECT_EQ(Bytes(data, data + length), packed);
  std::free(data);

  EXPECT_EQ(CreateEncodeStream(2, new SpyStream(plain), nullptr, 0), nullptr);
  EXPECT_EQ(CreateEncodeStream(1, nullptr, nullptr, 0), nullptr);
}

TEST(DecryptStreamTest, TypesWithoutACipherStartFailToOpen) {
  for (int32_t type : {17, 22, 3}) {
    SCOPED_TRACE(type);
    std::unique_ptr<IQvStream> s(CreateDecryptStream(type, new SpyStream(Bytes(32, 1)), nullptr));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetSize(), -1);
    EXPECT_EQ(s->Tell(), -1);
    EXPECT_EQ(s->Open(3), 5504);
    EXPECT_EQ(s->GetState(), 1);
    EXPECT_EQ(s->Open(3), 5504);
    CodecOutputInfo info{};
    EXPECT_EQ(s->GetImageInfo(&info), 1);
  }
  EXPECT_EQ(CreateDecryptStream(20, nullptr, nullptr), nullptr);
}

}  // namespace
