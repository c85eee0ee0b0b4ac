#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Kernel/TestSupport/ImageFixtures.h"
#include "Engine/OutputImage/Header/GifFrames.h"
#include "Engine/OutputImage/Header/ImageSniff.h"
#include "Engine/OutputImage/Header/ImageStreams.h"

namespace {

using imagecodecs::DecodeStatus;
using imagecodecs::HeapPixels;
using imagecodecs::ImageInfo;

using sorvel_test::OwnedStream;

std::vector<uint8_t> ReadFixture(const std::string& name) {
  return sorvel_test::ReadImageFixture(name);
}

OwnedStream Mem(std::vector<uint8_t> bytes, int32_t mode = QV_STATE_READ) {
  return sorvel_test::OpenOwnedStream(std::move(bytes), mode);
}

struct Sniffed {
  int32_t type, w, h;
};

Sniffed Sniff(const std::vector<uint8_t>& bytes) {
  auto s = Mem(bytes);
  Sniffed r{};
  r.type = GetImageTypeAndSize(s.get(), &r.w, &r.h);
  return r;
}

void Be16(std::vector<uint8_t>* v, uint32_t x) {
  v->push_back(static_cast<uint8_t>(x >> 8));
  v->push_back(static_cast<uint8_t>(x));
}
void Be32(std::vector<uint8_t>* v, uint32_t x) {
  Be16(v, x >> 16);
  Be16(v, x & 0xFFFF);
}
void Le16(std::vector<uint8_t>* v, uint32_t x) {
  v->push_back(static_cast<uint8_t>(x));
  v->push_back(static_cast<uint8_t>(x >> 8));
}
void Le32(std::vector<uint8_t>* v, uint32_t x) {
  Le16(v, x & 0xFFFF);
  Le16(v, x >> 16);
}

TEST(ImageSniffTest, EveryFixtureGivesItsTypeAndSize) {
  const struct {
    const char* file;
    int32_t type;
  } cases[] = {{"quad.jpg", QV_IMAGE_JPEG},      {"quad_progressive.jpg", QV_IMAGE_JPEG},
               {"quad_cmyk.jpg", QV_IMAGE_JPEG}, {"quad.png", QV_IMAGE_PNG},
               {"quad.bmp", QV_IMAGE_BMP},       {"quad.gif", QV_IMAGE_GIF},
               {"quad.tif", QV_IMAGE_TIFF},      {"quad_bigendian.tif", QV_IMAGE_TIFF},
               {"quad.webp", QV_IMAGE_WEBP}};
  for (const auto& c : cases) {
    const Sniffed r = Sniff(ReadFixture(c.file));
    EXPECT_EQ(r.type, c.type) << c.file;
    EXPECT_EQ(r.w, 32) << c.file;
    EXPECT_EQ(r.h, 24) << c.file;
  }
}

TEST(ImageSniffTest, HeaderEdgeCases) {
  std::vector<uint8_t> png = ReadFixture("quad.png");
  std::vector<uint8_t> notIhdr = png;
  std::memcpy(notIhdr.data() + 12, "tEXt", 4);

  // A progressive frame (C2) after an APP0 segment; a file whose only frame
  // is C5; a segment length of 0, which must not loop.
  auto jpeg = [](uint8_t sof) {
    std::vector<uint8_t> j = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x00, 0x00, 0xFF, sof};
    Be16(&j, 11);
    j.push_back(8);
    Be16(&j, 300);  // height
    Be16(&j, 400);  // width
    j.insert(j.end(), {1, 1, 0x11, 0, 0xFF, 0xD9});
    return j;
  };
  std::vector<uint8_t> zeroLength = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0};

  // Big-endian TIFF: tag 254 first, width SHORT 640, height LONG 480.
  std::vector<uint8_t> tiff = {'M', 'M', 0, 42};
  Be32(&tiff, 8);
  Be16(&tiff, 3);
  Be16(&tiff, 254), Be16(&tiff, 4), Be32(&tiff, 1), Be32(&tiff, 0);
  Be16(&tiff, 256), Be16(&tiff, 3), Be32(&tiff, 1), Be16(&tiff, 640), Be16(&tiff, 0);
  Be16(&tiff, 257), Be16(&tiff, 4), Be32(&tiff, 1), Be32(&tiff, 480);

  // A top-down BMP keeps its negative height.
  std::vector<uint8_t> bmp = ReadFixture("quad_topdown.bmp");

  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    Sniffed want;
  } cases[] = {
      {"ten bytes", {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0}},
      {"PNG without IHDR first", notIhdr, {QV_IMAGE_PNG, 0, 0}},
      {"progressive JPEG", jpeg(0xC2), {QV_IMAGE_JPEG, 400, 300}},
      {"JPEG with only C5", jpeg(0xC5), {QV_IMAGE_JPEG, 0, 0}},
      {"JPEG segment length 0", zeroLength, {QV_IMAGE_JPEG, 0, 0}},
      {"big-endian TIFF", tiff, {QV_IMAGE_TIFF, 640, 480}},
      {"top-down BMP", bmp, {QV_IMAGE_BMP, 32, -24}},
      {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'}, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    const Sniffed r = Sniff(c.bytes);
    EXPECT_EQ(r.type, c.want.type) << c.what;
    EXPECT_EQ(r.w, c.want.w) << c.what;
    EXPECT_EQ(r.h, c.want.h) << c.what;
  }
}

TEST(ImageSniffTest, StreamStateAndNullOutputs) {
  const std::vector<uint8_t> gif = ReadFixture("quad.gif");
  int32_t w = 7, h = 7;
  EXPECT_EQ(GetImageTypeAndSize(nullptr, &w, &h), 0);
  EXPECT_EQ(w, 0);
  // Not open, or open for writing only.
  auto closed = Mem(gif, 0);
  EXPECT_EQ(GetImageTypeAndSize(closed.get(), &w, &h), 0);
  std::vector<uint8_t> scratch(64);
  std::unique_ptr<IQvStream> writer(CreateMemoryStream(scratch.data(), 64, 0));
  ASSERT_EQ(writer->Open(QV_STATE_WRITE), QV_STREAM_OK);
  EXPECT_EQ(GetImageTypeAndSize(writer.get(), &w, &h), 0);
  // A GIF with no outputs is not read past its signature.
  auto s = Mem(gif);
  EXPECT_EQ(GetImageTypeAndSize(s.get(), nullptr, nullptr), QV_IMAGE_GIF);
  EXPECT_EQ(s->Tell(), 0);
  // Width only.
  auto s2 = Mem(gif);
  EXPECT_EQ(GetImageTypeAndSize(s2.get(), &w, nullptr), QV_IMAGE_GIF);
  EXPECT_EQ(w, 32);
}

TEST(ImageStreamsTest, SampleSizes) {
  const struct {
    double scale;
    int want;
  } cases[] = {{0.1, 8}, {0.125, 8}, {0.2, 4}, {0.3, 2}, {0.5, 2},
               {0.6, 1}, {1, 1},     {3, 1},   {NAN, 1}, {0, 8}};
  for (const auto& c : cases) EXPECT_EQ(SampleSizeForScale(c.scale), c.want) << c.scale;
}

TEST(ImageStreamsTest, DecodeStreamAtScaleThenClose) {
  const std::vector<uint8_t> bytes = ReadFixture("quad.png");
  for (double scale : {1.0, 0.5, 0.25}) {
    auto s = Mem(bytes, 0);  // not yet open: the adapter opens it
    HeapPixels px;
    ImageInfo info;
    ASSERT_EQ(DecodeImageStream(s.get(), scale, &px, &info), DecodeStatus::kOk);
    EXPECT_EQ(info.width, static_cast<int>(32 * scale));
    EXPECT_EQ(px.at(0, 0), 0xFFFF0000u);
    EXPECT_EQ(s->GetState(), QV_STATE_READY);
  }
  int w = 0, h = 0;
  auto s = Mem(ReadFixture("quad.webp"));
  ASSERT_TRUE(ReadImageBoundsByDecoder(s.get(), &w, &h));
  EXPECT_EQ(w, 32);
  EXPECT_EQ(h, 24);
  auto bad = Mem(std::vector<uint8_t>(40, 'x'));
  w = h = 5;
  EXPECT_FALSE(ReadImageBoundsByDecoder(bad.get(), &w, &h));
  EXPECT_EQ(w, 5);
}

// A BITMAPINFOHEADER record with its colour table.
std::vector<uint8_t> Record(int32_t w, int32_t h, int bpp, uint32_t used,
                            const std::vector<uint32_t>& table = {}) {
  std::vector<uint8_t> r;
  Le32(&r, 40), Le32(&r, static_cast<uint32_t>(w)), Le32(&r, static_cast<uint32_t>(h));
  Le16(&r, 1), Le16(&r, static_cast<uint32_t>(bpp));
  Le32(&r, 0), Le32(&r, 0), Le32(&r, 0), Le32(&r, 0), Le32(&r, used), Le32(&r, 0);
  for (uint32_t c : table) Le32(&r, c);
  return r;
}

TEST(ImageStreamsTest, VirtualBmpOfARecord) {
  // 24-bit, 3 x 2: 54 + 2 x 12 bytes, data at 54.
  const std::vector<uint8_t> rec24 = Record(3, 2, 24, 0);
  const uint8_t rows[24] = {0,   0,   255, 0, 255, 0, 255, 0, 0, 0, 0, 0,   // red green blue (top)
                            255, 255, 255, 0, 0,   0, 9,   9, 9, 0, 0, 0};  // white black grey
  SkBitmapInfoStream s(rec24.data(), rows);
  ASSERT_TRUE(s.valid());
  EXPECT_EQ(s.size(), 78u);
  EXPECT_EQ(s.dataOffset(), 54u);
  uint8_t head[54];
  ASSERT_EQ(s.read(head, 54), 54u);
  EXPECT_EQ(head[0], 'B');
  EXPECT_EQ(head[2], 78);
  // Height negated: -2.
  EXPECT_EQ(head[22], 0xFE);
  EXPECT_EQ(head[25], 0xFF);
  EXPECT_EQ(s.read(nullptr, 0), 24u);  // what remains
  EXPECT_TRUE(s.rewind());

  HeapPixels px;
  ImageInfo info;
  ASSERT_EQ(DecodeBitmapRecord(rec24.data(), rows, &px, &info), DecodeStatus::kOk);
  EXPECT_EQ(px.at(0, 0), 0xFFFF0000u);  // the record's first row is the top
  EXPECT_EQ(px.at(2, 0), 0xFF0000FFu);
  EXPECT_EQ(px.at(0, 1), 0xFFFFFFFFu);

  // 4-bit, colours used 0: a 16-entry table, data at 118.
  const std::vector<uint8_t> rec4 = Record(2, 1, 4, 0, std::vector<uint32_t>(16, 0x00FF00));
  const uint8_t four[4] = {0x01, 0, 0, 0};
  EXPECT_EQ(SkBitmapInfoStream(rec4.data(), four).dataOffset(), 118u);

  // A bogus colour count cannot reach past the table the depth can index.
  const std::vector<uint8_t> rec1 = Record(8, -1, 1, 0xFFFFFFFF, {0x000000, 0xFFFFFF});
  const uint8_t bits[4] = {0xF0, 0, 0, 0};
  SkBitmapInfoStream s1(rec1.data(), bits);
  EXPECT_EQ(s1.dataOffset(), 62u);
  ASSERT_EQ(DecodeBitmapRecord(rec1.data(), bits, &px, &info), DecodeStatus::kOk);
  EXPECT_EQ(px.at(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(px.at(7, 0), 0xFF000000u);

  EXPECT_FALSE(SkBitmapInfoStream(nullptr, bits).valid());
  EXPECT_FALSE(SkBitmapInfoStream(Record(0, 1, 8, 0).data(), bits).valid());
}

// --- GIF frames -----------------------------------------------------------

struct FrameSpec {
  int left = 0, top = 0, w = 1, h = 1;
  bool interlace = false;
  std::vector<uint8_t> gce;      // the 4 data bytes, or none
  std::vector<uint8_t> indices;  // in file order, each below 4
};

// LZW of 2-bit indices with a clear code before every pair, so that codes
// stay 3 bits wide.
std::vector<uint8_t> Lzw(const std::vector<uint8_t>& idx) {
  std::vector<int> codes;
  for (size_t i = 0; i < idx.size(); ++i) {
    if (i % 2 == 0) codes.push_back(4);
    codes.push_back(idx[i]);
  }
  codes.push_back(5);
  std::vector<uint8_t> bytes;
  uint32_t acc = 0;
  int bits = 0;
  for (int c : codes) {
    acc |= static_cast<uint32_t>(c) << bits;
    bits += 3;
    while (bits >= 8) {
      bytes.push_back(static_cast<uint8_t>(acc));
      acc >>= 8;
      bits -= 8;
    }
  }
  if (bits > 0) bytes.push_back(static_cast<uint8_t>(acc));
  std::vector<uint8_t> out = {2};  // minimum code size
  for (size_t i = 0; i < bytes.size(); i += 255) {
    const size_t n = std::min<size_t>(255, bytes.size() - i);
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), bytes.begin() + static_cast<long>(i),
               bytes.begin() + static_cast<long>(i + n));
  }
  out.push_back(0);
  return out;
}

// Screen 4 x 3, a 4-colour global map (black, red, green, blue), the given
// background index.
std::vector<uint8_t> BuildGif(const std::vector<FrameSpec>& frames, int background = 0) {
  std::vector<uint8_t> g = {'G', 'I', 'F', '8', '9', 'a'};
  Le16(&g, 4), Le16(&g, 3);
  g.push_back(0x80 | 0x10 | 1);  // global map of 4 entries
  g.push_back(static_cast<uint8_t>(background));
  g.push_back(0);
  g.insert(g.end(), {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255});
  for (const FrameSpec& f : frames) {
    if (!f.gce.empty()) {
      g.insert(g.end(), {0x21, 0xF9, 4});
      g.insert(g.end(), f.gce.begin(), f.gce.end());
      g.push_back(0);
    }
    g.push_back(0x2C);
    Le16(&g, f.left), Le16(&g, f.top), Le16(&g, f.w), Le16(&g, f.h);
    g.push_back(f.interlace ? 0x40 : 0);
    const std::vector<uint8_t> data = Lzw(f.indices);
    g.insert(g.end(), data.begin(), data.end());
  }
  g.push_back(0x3B);
  return g;
}

TEST(GifFramesTest, FramesComeOneByOneWithTheirTiming) {
  FrameSpec a;
  a.w = 2, a.h = 2;
  a.gce = {0x08, 7, 0, 0};  // disposal 2, delay 7
  a.indices = {1, 2, 3, 0};
  FrameSpec b;
  b.left = 1, b.top = 1, b.w = 3, b.h = 1;
  b.gce = {0x05, 0x2C, 0x01, 2};  // disposal 1, transparent index 2, delay 300
  b.indices = {1, 2, 3};
  const std::vector<uint8_t> bytes = BuildGif({a, b}, 1);
  auto s = Mem(bytes, 0);
  GifFrames gif(s.get());
  ASSERT_TRUE(gif.ok());
  EXPECT_EQ(s->GetState(), QV_STATE_READY);  // closed once read
  EXPECT_EQ(gif.GetWidth(), 4u);
  EXPECT_EQ(gif.GetHeight(), 3u);
  ASSERT_EQ(gif.GetFrameCount(), 2u);

  QV_GIF_FRAME_INFO info{};
  ASSERT_TRUE(gif.GetFrameInfo(0, &info));
  EXPECT_EQ(info.delay, 70);
  EXPECT_EQ(info.disposal, 2);
  EXPECT_EQ(info.transparent, 0);
  // Disposal 2 reports the background colour (index 1, red), opaque.
  const uint8_t red[4] = {0, 0, 255, 255};
  EXPECT_EQ(std::memcmp(info.background, red, 4), 0);

  ASSERT_TRUE(gif.GetFrameInfo(1, &info));
  EXPECT_EQ(info.left, 1);
  EXPECT_EQ(info.top, 1);
  EXPECT_EQ(info.width, 3);
  EXPECT_EQ(info.delay, 3000);
  EXPECT_EQ(info.disposal, 1);
  EXPECT_EQ(info.transparent, 1);
  EXPECT_EQ(info.transparentIndex, 2);
  const uint8_t none[4] = {0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(info.background, none, 4), 0);

  HeapPixels px;
  ASSERT_TRUE(gif.RenderFrame(0, &px));
  EXPECT_EQ(px.width(), 2);
  EXPECT_EQ(px.at(0, 0), 0xFFFF0000u);
  EXPECT_EQ(px.at(1, 0), 0xFF00FF00u);
  EXPECT_EQ(px.at(0, 1), 0xFF0000FFu);
  EXPECT_EQ(px.at(1, 1), 0xFF000000u);
  ASSERT_TRUE(gif.RenderFrame(1, &px));
  EXPECT_EQ(px.width(), 3);
  EXPECT_EQ(px.at(1, 0), 0u);  // the transparent index

  EXPECT_FALSE(gif.GetFrameInfo(2, &info));
  EXPECT_FALSE(gif.GetFrameInfo(0, nullptr));
  EXPECT_FALSE(gif.RenderFrame(2, &px));
}

TEST(GifFramesTest, EdgeCases) {
  // Transparent background: flags 0x09 with the transparent index equal to
  // the background index.
  {
    FrameSpec f;
    f.gce = {0x09, 0, 0, 3};
    f.indices = {3};
    auto s = Mem(BuildGif({f}, 3));
    GifFrames gif(s.get());
    QV_GIF_FRAME_INFO info{};
    ASSERT_TRUE(gif.GetFrameInfo(0, &info));
    EXPECT_EQ(info.background[3], 0);
    EXPECT_EQ(info.background[0], 255);  // blue
  }
  // No graphic control block: no info (placement still stored), no image.
  {
    FrameSpec f;
    f.left = 2;
    f.indices = {1};
    auto s = Mem(BuildGif({f}));
    GifFrames gif(s.get());
    ASSERT_TRUE(gif.ok());
    QV_GIF_FRAME_INFO info{};
    EXPECT_FALSE(gif.GetFrameInfo(0, &info));
    EXPECT_EQ(info.left, 2);
    HeapPixels px;
    EXPECT_FALSE(gif.RenderFrame(0, &px));
  }
  // An interlaced frame of height 3 is filled in the row order 0, 2, 1.
  {
    FrameSpec f;
    f.h = 3;
    f.interlace = true;
    f.gce = {0, 0, 0, 0};
    f.indices = {1, 2, 3};
    auto s = Mem(BuildGif({f}));
    GifFrames gif(s.get());
    HeapPixels px;
    ASSERT_TRUE(gif.RenderFrame(0, &px));
    EXPECT_EQ(px.at(0, 0), 0xFFFF0000u);
    EXPECT_EQ(px.at(0, 2), 0xFF00FF00u);
    EXPECT_EQ(px.at(0, 1), 0xFF0000FFu);
  }
  // Transparent and background indices past a 4-colour map are ignored.
  {
    FrameSpec f;
    f.gce = {0x09, 0, 0, 200};
    f.indices = {1};
    auto s = Mem(BuildGif({f}, 250));
    GifFrames gif(s.get());
    QV_GIF_FRAME_INFO info{};
    ASSERT_TRUE(gif.GetFrameInfo(0, &info));
    EXPECT_EQ(info.transparentIndex, 200);
    const uint8_t none[4] = {0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(info.background, none, 4), 0);
    HeapPixels px;
    ASSERT_TRUE(gif.RenderFrame(0, &px));
    EXPECT_EQ(px.at(0, 0), 0xFFFF0000u);
  }
  // A file cut off inside the second image.
  {
    FrameSpec f;
    f.gce = {0, 0, 0, 0};
    f.w = 4;
    f.indices = {1, 2, 3, 1};
    std::vector<uint8_t> bytes = BuildGif({f, f});
    bytes.resize(bytes.size() - 5);
    auto s = Mem(bytes);
    GifFrames gif(s.get());
    EXPECT_FALSE(gif.ok());
    EXPECT_EQ(gif.GetFrameCount(), 0u);
    EXPECT_EQ(s->GetState(), QV_STATE_READY);
  }
  {
    GifFrames gif(nullptr);
    EXPECT_FALSE(gif.ok());
  }
  // A frame wider than any decoded image may be is refused before its
  // pixels are asked for, whatever the allocator would hand out.
  {
    struct AnySize : imagecodecs::PixelAllocator {
      int calls = 0;
      void* allocate(int, int, size_t*) override {
        ++calls;
        return nullptr;
      }
    };
    FrameSpec f;
    f.w = imagecodecs::kMaxImageDimension + 1;
    f.gce = {0, 0, 0, 0};
    f.indices.assign(static_cast<size_t>(f.w), 1);
    auto s = Mem(BuildGif({f}));
    GifFrames gif(s.get());
    ASSERT_TRUE(gif.ok());
    AnySize any;
    EXPECT_FALSE(gif.RenderFrame(0, &any));
    EXPECT_EQ(any.calls, 0);
  }
}

TEST(GifFramesTest, AnimatedFixture) {
  auto s = Mem(ReadFixture("anim.gif"));
  GifFrames gif(s.get());
  ASSERT_TRUE(gif.ok());
  ASSERT_EQ(gif.GetFrameCount(), 2u);
  QV_GIF_FRAME_INFO a{}, b{};
  ASSERT_TRUE(gif.GetFrameInfo(0, &a));
  ASSERT_TRUE(gif.GetFrameInfo(1, &b));
  EXPECT_EQ(a.delay, 70);
  EXPECT_EQ(a.disposal, 2);
  EXPECT_EQ(b.delay, 250);
  EXPECT_EQ(b.disposal, 1);
  HeapPixels px;
  ASSERT_TRUE(gif.RenderFrame(0, &px));
  EXPECT_EQ(px.at(0, 0), 0xFFFF0000u);
  ASSERT_TRUE(gif.RenderFrame(1, &px));
  EXPECT_EQ(px.at(0, 0), 0xFF0000FFu);
}

}  // namespace
