#include "Engine/Codecs/Encoders/Header/ImageEncoders.h"

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>

#include <cstring>
#include <vector>

namespace {

// A stream that records what is written; it can fail writes after a budget.
class SinkStream : public IQvStream {
 public:
  std::vector<uint8_t> bytes;
  int32_t state = QV_STATE_READY;
  int64_t failAfter = -1;  // bytes accepted before writes fail; -1 never
  int opens = 0;

  int32_t GetKind() override { return QV_STREAM_MEMORY; }
  IQvStream* Clone() override { return nullptr; }
  int32_t Reserved4() override { return 0; }
  int32_t Open(int32_t mode) override {
    ++opens;
    if (state >= QV_STATE_READ) return QV_STREAM_ALREADYOPEN;
    state = mode;
    return 0;
  }
  int32_t Close() override {
    state = QV_STATE_READY;
    return 0;
  }
  int32_t GetState() override { return state; }
  int32_t GetImageInfo(CodecOutputInfo*) override { return 1; }
  int64_t Tell() override { return static_cast<int64_t>(bytes.size()); }
  int64_t GetSize() override { return static_cast<int64_t>(bytes.size()); }
  bool IsEOF() override { return true; }
  int32_t Seek(int64_t, int32_t) override { return 1; }
  bool CanSeek() override { return false; }
  int32_t Rewind() override { return 1; }
  int32_t SkipByte() override { return 1; }
  int32_t Read(void*, int64_t, int64_t*) override { return QV_STREAM_NOTREADABLE; }
  int32_t ReadByte() override { return -1; }
  int32_t PeekByte() override { return -1; }
  int32_t ReadAll(uint8_t**, int64_t*) override { return 1; }
  int32_t Write(const void* data, int64_t length) override {
    if (state < QV_STATE_WRITE) return QV_STREAM_NOTWRITABLE;
    if (failAfter >= 0 && static_cast<int64_t>(bytes.size()) + length > failAfter) return 1;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + length);
    return 0;
  }
  int32_t WriteByte(uint8_t b) override { return Write(&b, 1); }
  int32_t Reserved22() override { return 0; }
  int32_t Reserved23() override { return 0; }
};

QV_BITMAP Bitmap(std::vector<uint8_t>& pixels, int64_t w, int64_t h, int32_t format,
                 int64_t rowBytes) {
  return QV_BITMAP{w, h, format, rowBytes, 96, pixels.data()};
}

struct DecodedPng {
  bool ok = false;
  png_uint_32 width = 0, height = 0;
  int colorType = -1;
  std::vector<uint8_t> pixels;
};

DecodedPng DecodePng(const std::vector<uint8_t>& bytes, bool wantRgba = true) {
  DecodedPng out;
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return out;
  out.width = image.width;
  out.height = image.height;
  out.colorType = (image.format & PNG_FORMAT_FLAG_COLOR) ? 1 : 0;
  // Colour is always read back as RGBA, whatever the file holds, and so is
  // grey that stands for a colour bitmap.
  if (out.colorType == 1 || wantRgba) image.format = PNG_FORMAT_RGBA;
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  out.ok = png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr) != 0;
  return out;
}

TEST(PngEncoderTest, WritesRgbaFromBgraMemoryOrder) {
  std::vector<uint8_t> px;
  for (int i = 0; i < 4; ++i) px.insert(px.end(), {0x10, 0x20, 0x30, 0xFF});
  QV_BITMAP b = Bitmap(px, 2, 2, QV_PIXEL_ARGB32, 8);
  SinkStream s;
  ASSERT_EQ(EncodePngToStream(&b, &s), 0);
  EXPECT_EQ(s.opens, 1);  // a closed stream is opened for writing
  DecodedPng png = DecodePng(s.bytes);
  ASSERT_TRUE(png.ok);
  EXPECT_EQ(png.width, 2u);
  EXPECT_EQ(png.height, 2u);
  ASSERT_EQ(png.pixels.size(), 16u);  // decoded as RGBA
  EXPECT_EQ(png.pixels[0], 0x30);
  EXPECT_EQ(png.pixels[1], 0x20);
  EXPECT_EQ(png.pixels[2], 0x10);
  EXPECT_EQ(png.pixels[3], 0xFF);
}

// An opaque bitmap drops its alpha channel from the file (IHDR colour type 2),
// an opaque one whose pixels are all grey keeps one channel (0), a
// translucent one keeps all four (6); all read back to the same pixels.
TEST(PngEncoderTest, FileKeepsOnlyTheChannelsThePixelsUse) {
  struct Case {
    const char* name;
    bool grey;        // every pixel's channels alike
    uint8_t alpha;    // of the last pixel
    uint8_t lastBlue; // of the last pixel
    uint8_t colourType;
  };
  const Case cases[] = {
      {"colour", false, 0xFF, 0x15, 2},
      {"translucent colour", false, 0x80, 0x15, 6},
      {"grey", true, 0xFF, 0x15, 0},
      {"grey but one pixel", true, 0xFF, 0x16, 2},
      {"translucent grey", true, 0x80, 0x15, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> px;
    for (int i = 0; i < 6; ++i) {
      const uint8_t v = static_cast<uint8_t>(0x10 + i);
      if (c.grey)
        px.insert(px.end(), {v, v, v, 0xFF});
      else
        px.insert(px.end(), {v, 0x20, 0x30, 0xFF});
    }
    px[4 * 5] = c.lastBlue;
    px[4 * 5 + 3] = c.alpha;
    QV_BITMAP b = Bitmap(px, 3, 2, QV_PIXEL_ARGB32, 12);
    SinkStream s;
    ASSERT_EQ(EncodePngToStream(&b, &s), 0);
    ASSERT_GT(s.bytes.size(), 25u);
    EXPECT_EQ(s.bytes[25], c.colourType);
    DecodedPng png = DecodePng(s.bytes);
    ASSERT_TRUE(png.ok);
    // Read back as RGBA, grey files included.
    std::vector<uint8_t> want;
    for (int i = 0; i < 6; ++i)
      want.insert(want.end(), {px[4 * i + 2], px[4 * i + 1], px[4 * i], px[4 * i + 3]});
    EXPECT_EQ(png.pixels, want);
  }
}

TEST(PngEncoderTest, GreyRowsRespectRowBytes) {
  // Two rows of 3 grey pixels, 4 bytes apart (the pad byte must not leak).
  std::vector<uint8_t> px = {1, 2, 3, 99, 4, 5, 6, 99};
  QV_BITMAP b = Bitmap(px, 3, 2, QV_PIXEL_GRAY8, 4);
  SinkStream s;
  s.state = QV_STATE_WRITE;
  s.bytes = {0xAA};  // already open: written from the current position
  ASSERT_EQ(EncodePngToStream(&b, &s), 0);
  EXPECT_EQ(s.opens, 0);
  ASSERT_EQ(s.bytes[0], 0xAA);
  DecodedPng png =
      DecodePng(std::vector<uint8_t>(s.bytes.begin() + 1, s.bytes.end()), /*wantRgba=*/false);
  ASSERT_TRUE(png.ok);
  EXPECT_EQ(png.colorType, 0);
  EXPECT_EQ(png.pixels, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
}

struct BadCase {
  const char* name;
  int64_t width, height, rowBytes;
  int32_t format;
  int32_t quality;
  bool nullPixels;
  int32_t jpeg, png;
};

TEST(ImageEncoderTest, RefusesBadArguments) {
  const BadCase cases[] = {
      {"zero width", 0, 2, 8, 1, 90, false, 5, 5},
      {"negative height", 2, -1, 8, 1, 90, false, 5, 5},
      {"row bytes below width", 4, 2, 3, 3, 90, false, 5, 5},
      // Rows of 32-bit pixels shorter than 4 x width would be read past.
      {"32-bit row too short", 4, 2, 8, 1, 90, false, 5, 5},
      {"null pixels", 2, 2, 8, 1, 90, true, 5, 5},
      {"quality 101", 2, 2, 8, 1, 101, false, 5, 0},
      {"negative quality", 2, 2, 8, 1, -1, false, 5, 0},
      {"RGB565 format", 2, 2, 8, 2, 90, false, 1, 1},
      {"quality 0 accepted", 2, 2, 8, 1, 0, false, 0, 0},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> px(64, 0x80);
    QV_BITMAP b = Bitmap(px, c.width, c.height, c.format, c.rowBytes);
    if (c.nullPixels) b.pixels = nullptr;
    SinkStream js, ps;
    EXPECT_EQ(EncodeJpegToStream(&b, c.quality, &js), c.jpeg);
    EXPECT_EQ(EncodePngToStream(&b, &ps), c.png);
    if (c.jpeg == 5) {
      EXPECT_TRUE(js.bytes.empty());
    }
  }
  std::vector<uint8_t> px(16);
  QV_BITMAP b = Bitmap(px, 2, 2, 1, 8);
  EXPECT_EQ(EncodePngToStream(&b, nullptr), 5);
  EXPECT_EQ(EncodeJpegToStream(nullptr, 50, nullptr), 5);
}

TEST(ImageEncoderTest, StreamWriteFailureIsAnError) {
  std::vector<uint8_t> px(64 * 64 * 4);
  uint32_t seed = 12345;  // noise, so that neither format compresses it much
  for (uint8_t& v : px) {
    seed = seed * 1103515245u + 12345u;
    v = static_cast<uint8_t>(seed >> 16);
  }
  QV_BITMAP b = Bitmap(px, 64, 64, QV_PIXEL_ARGB32, 256);
  for (int64_t budget : {0, 100, 2000}) {
    SinkStream js, ps;
    js.failAfter = ps.failAfter = budget;
    EXPECT_EQ(EncodeJpegToStream(&b, 90, &js), 1) << budget;
    EXPECT_EQ(EncodePngToStream(&b, &ps), 1) << budget;
  }
  SinkStream reading;
  reading.state = QV_STATE_READ;  // open for reading only: cannot be opened again
  EXPECT_EQ(EncodeJpegToStream(&b, 90, &reading), 1);
}

TEST(JpegEncoderTest, DecodesToTheSourceColours) {
  const int w = 16, h = 8;
  std::vector<uint8_t> px(w * h * 4);
  for (int i = 0; i < w * h; ++i) {
    px[4 * i] = 200;      // blue
    px[4 * i + 1] = 100;  // green
    px[4 * i + 2] = 30;   // red
    px[4 * i + 3] = 255;
  }
  QV_BITMAP b = Bitmap(px, w, h, QV_PIXEL_ARGB32, w * 4);
  SinkStream s;
  ASSERT_EQ(EncodeJpegToStream(&b, 95, &s), 0);
  jpeg_decompress_struct d;
  jpeg_error_mgr err;
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, s.bytes.data(), static_cast<unsigned long>(s.bytes.size()));
  ASSERT_EQ(jpeg_read_header(&d, TRUE), JPEG_HEADER_OK);
  jpeg_start_decompress(&d);
  EXPECT_EQ(d.output_width, 16u);
  EXPECT_EQ(d.output_components, 3);
  std::vector<uint8_t> row(d.output_width * 3);
  JSAMPROW r = row.data();
  jpeg_read_scanlines(&d, &r, 1);
  EXPECT_NEAR(row[0], 30, 4);
  EXPECT_NEAR(row[1], 100, 4);
  EXPECT_NEAR(row[2], 200, 4);
  jpeg_abort_decompress(&d);
  jpeg_destroy_decompress(&d);
}

}  // namespace
