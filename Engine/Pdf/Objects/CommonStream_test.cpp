// Byte sources: seeks, line and bit reads, windows, and filter nodes that
// decode their whole input at once.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <zlib.h>

#include "Engine/Codecs/Base/Header/CodecBase.h"
#include "Engine/Codecs/Factory/Header/Codec.h"
#include "Engine/Pdf/Header/CommonStream.h"
#include "Engine/Pdf/Objects/PdfTestUtil.h"

using pdftest::Bytes;

TEST(CommonStream, SeekReadByteAndWindows) {
  Bytes bytes(std::string(600, 'a') + "");
  std::unique_ptr<CommonStream> s(bytes.Source());
  EXPECT_EQ(s->GetKind(), kCommonStreamKind);
  EXPECT_EQ(s->GetSize(), 600);
  s->Seek(-1024);  // before the start: clamps to 0
  EXPECT_EQ(s->Tell(), 0);
  s->Seek(-1);
  EXPECT_EQ(s->Tell(), 599);
  EXPECT_EQ(s->ReadByte(), 'a');
  EXPECT_EQ(s->ReadByte(), -1);
  EXPECT_TRUE(s->IsEOF());
  EXPECT_EQ(s->Tell(), 600);

  Bytes text("0123456789");
  std::unique_ptr<CommonStream> t(text.Source());
  std::unique_ptr<ICommonStream> window(t->CreateSubStream(3, 4, nullptr, false));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->GetSize(), 4);
  char got[8] = {};
  int64_t count = 0;
  EXPECT_TRUE(window->Read(got, 8, &count));
  EXPECT_EQ(count, 4);
  EXPECT_STREQ(got, "3456");
  // Reads of the parent and of its window do not disturb each other.
  EXPECT_EQ(t->ReadByte(), '0');
  window->Seek(1);
  EXPECT_EQ(window->ReadByte(), '4');
  EXPECT_EQ(t->ReadByte(), '1');
  std::unique_ptr<ICommonStream> tail(t->CreateSubStream(8, -1, nullptr, false));
  EXPECT_EQ(tail->GetSize(), 2);
  EXPECT_EQ(t->CreateSubStream(-5, 2, nullptr, false), nullptr);

  CommonStream empty(nullptr, nullptr, false, 0);
  EXPECT_EQ(empty.ReadByte(), -1);
  EXPECT_EQ(empty.GetSize(), -1);
  EXPECT_TRUE(empty.IsEOF());
  EXPECT_EQ(empty.Open(), 1);
  EXPECT_EQ(empty.CreateSubStream(0, 1, nullptr, false), nullptr);
}

TEST(CommonStream, ReadLineCases) {
  {
    Bytes bytes("abc\r\ndef");
    std::unique_ptr<CommonStream> s(bytes.Source());
    char line[512];
    int32_t length = -1;
    ASSERT_NE(s->ReadLine(line, 512, &length), nullptr);
    EXPECT_STREQ(line, "abc\r\n");
    EXPECT_EQ(length, 5);
    EXPECT_EQ(s->ReadByte(), 'd');
  }
  {
    Bytes bytes(std::string(600, 'x'));
    std::unique_ptr<CommonStream> s(bytes.Source());
    char line[512];
    int32_t length = -1;
    ASSERT_NE(s->ReadLine(line, 512, &length), nullptr);
    EXPECT_EQ(std::string(line).size(), 511u);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(s->Tell(), 512);
  }
  {
    // A lone CR, a 0xFF byte, and a CR whose LF is the last byte read.
    Bytes bytes("a\rb\xff" "c\r\n");
    std::unique_ptr<CommonStream> s(bytes.Source());
    char line[16];
    int32_t length = 0;
    s->ReadLine(line, 16, &length);
    EXPECT_EQ(length, 2);
    s->ReadLine(line, 16, &length);
    EXPECT_EQ(length, 2);
    EXPECT_STREQ(line, "b\xff");
    s->ReadLine(line, 16, &length);
    EXPECT_EQ(length, 2);  // "c\r": the LF after it is the last byte read
    ASSERT_NE(s->ReadLine(line, 16, &length), nullptr);
    EXPECT_EQ(length, 0);  // a lone last byte is no line end and is lost
    EXPECT_STREQ(line, "");
    EXPECT_EQ(s->ReadLine(line, 16, &length), nullptr);
  }
}

TEST(CommonStream, ReadBitsAcrossBytes) {
  Bytes bytes("\xA5\xFF\x80");
  std::unique_ptr<CommonStream> s(bytes.Source());
  EXPECT_EQ(s->ReadBits(3), 5);
  EXPECT_EQ(s->ReadBits(13), 0x05FF);
  EXPECT_EQ(s->ReadBits(1), 1);
  EXPECT_EQ(s->ReadBits(8), -1);  // only 7 bits left: pending bits are kept
  EXPECT_EQ(s->ReadBits(7), 0);
  EXPECT_EQ(s->ReadBits(1), -1);
}

namespace {

std::string ReadFixture(const char* name) {
  std::ifstream in(std::string(SORVEL_TESTDATA) + "/filters/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string ReadAllOf(ICommonStream* s) {
  std::string out;
  char chunk[100];
  int64_t got = 0;
  while (s->Read(chunk, sizeof(chunk), &got)) out.append(chunk, static_cast<size_t>(got));
  return out;
}

}  // namespace

TEST(CommonStream, FilterNodeDecodesWholeAndOwnsItsChain) {
  std::string plain(5000, 'q');
  for (size_t i = 0; i < plain.size(); i += 7) plain[i] = static_cast<char>('a' + i % 26);
  uLongf size = compressBound(plain.size());
  std::string packed(size, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &size,
           reinterpret_cast<const Bytef*>(plain.data()), plain.size());
  packed.resize(size);
  Bytes bytes(packed);
  auto* parent = bytes.Source(new OLDict, true);
  CodecParams params{};
  SetCodecParamInt(params, PARAM_PREDICTOR, 1);
  SetCodecParamInt(params, PARAM_COLORS, 1);
  SetCodecParamInt(params, PARAM_BITS_PER_COMPONENT, 8);
  SetCodecParamInt(params, PARAM_COLUMNS, 1);
  IQvStream* filter = CreateDecodeStream(CODEC_FLATE, parent->GetEngineStream()->Clone(), &params, 0);
  ASSERT_NE(filter, nullptr);
  CommonStream node(filter, CODEC_FLATE, parent);
  EXPECT_EQ(node.GetObject(), parent->GetObject());
  EXPECT_EQ(node.GetSize(), static_cast<int64_t>(plain.size()));
  EXPECT_EQ(ReadAllOf(&node), plain);
  node.Seek(4990);
  EXPECT_EQ(ReadAllOf(&node), plain.substr(4990));
  node.Rewind();
  EXPECT_EQ(node.ReadByte(), plain[0]);
  EXPECT_EQ(node.GetImageWidth(), -1);
}

TEST(CommonStream, JpxNodeNamesTheColourSpaceTheDecoderReports) {
  struct Case {
    const char* fixture;
    bool nullColorSpace;
    const char* expected;  // null: no colour space added
  };
  const Case cases[] = {
      {"jpx_gray.jp2", false, pdfname::DeviceGray},
      {"jpx_gray.jp2", true, pdfname::DeviceGray},  // a null entry counts as absent
      {"jpx_rgb.j2k", false, nullptr},              // colour kind "other"
  };
  for (const Case& c : cases) {
    std::string jpx = ReadFixture(c.fixture);
    ASSERT_FALSE(jpx.empty());
    Bytes bytes(jpx);
    auto* dict = new OLDict;
    if (c.nullColorSpace) dict->Set(pdfname::ColorSpace, new OLNull);
    auto* parent = bytes.Source(dict, true);
    CodecParams params{};
    SetCodecParamDouble(params, PARAM_DCT_SCALE, 1.0);
    IQvStream* filter =
        CreateDecodeStream(CODEC_JPX, parent->GetEngineStream()->Clone(), &params, 0);
    ASSERT_NE(filter, nullptr);
    CommonStream node(filter, CODEC_JPX, parent);
    OLObject* cs = dict->Get(pdfname::ColorSpace);
    if (c.expected == nullptr) {
      EXPECT_EQ(cs, nullptr) << c.fixture;
    } else {
      ASSERT_NE(cs, nullptr) << c.fixture;
      ASSERT_EQ(cs->GetType(), OL_NAME);
      EXPECT_TRUE(static_cast<OLName*>(cs)->Is(c.expected));
    }
    EXPECT_GT(node.GetImageWidth(), 0);
    EXPECT_GT(node.GetImageHeight(), 0);
    EXPECT_GT(node.GetSize(), 0);
  }
}
