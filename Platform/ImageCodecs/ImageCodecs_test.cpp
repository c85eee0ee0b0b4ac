#include "Platform/ImageCodecs/Header/ImageCodecs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Platform/ImageCodecs/Header/GifFile.h"

namespace imagecodecs {
namespace {

std::vector<uint8_t> ReadFixture(const std::string& name) {
  std::ifstream in(std::string(SORVEL_TESTDATA) + "/images/" + name, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

struct Rgba {
  int r, g, b, a;
};

Rgba Unpack(uint32_t p) {
  return {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
          static_cast<int>(p & 0xFF), static_cast<int>(p >> 24)};
}

::testing::AssertionResult Near(uint32_t got, Rgba want, int tol) {
  const Rgba g = Unpack(got);
  if (std::abs(g.r - want.r) <= tol && std::abs(g.g - want.g) <= tol &&
      std::abs(g.b - want.b) <= tol && std::abs(g.a - want.a) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "got (" << g.r << "," << g.g << "," << g.b << "," << g.a << ") want (" << want.r << ","
         << want.g << "," << want.b << "," << want.a << ")";
}

DecodeStatus Decode(const std::vector<uint8_t>& bytes, int sample, HeapPixels* out, ImageInfo* info,
                    DecodeMode mode = DecodeMode::kPixels) {
  MemoryStream s(bytes);
  return DecodeImage(&s, sample, mode, out, info);
}

// The fixtures show four quadrants: red | lime over blue | white, 32 x 24.
struct QuadCase {
  const char* file;
  Format format;
  int tolerance;
  Rgba tl, tr, bl, br;
};

constexpr Rgba kRed{255, 0, 0, 255}, kLime{0, 255, 0, 255}, kBlue{0, 0, 255, 255},
    kWhite{255, 255, 255, 255}, kClear{0, 0, 0, 0};

const QuadCase kQuads[] = {
    {"quad.jpg", Format::kJPEG, 12, kRed, kLime, kBlue, kWhite},
    {"quad_progressive.jpg", Format::kJPEG, 12, kRed, kLime, kBlue, kWhite},
    // Grey: the Rec. 709 luma of each colour.
    {"quad_gray.jpg",
     Format::kJPEG,
     10,
     {54, 54, 54, 255},
     {182, 182, 182, 255},
     {18, 18, 18, 255},
     kWhite},
    {"quad.png", Format::kPNG, 0, kRed, kLime, kBlue, kWhite},
    {"quad_interlaced.png", Format::kPNG, 0, kRed, kLime, kBlue, kWhite},
    {"quad_palette_trns.png", Format::kPNG, 0, kRed, kLime, kClear, kWhite},
    {"quad.bmp", Format::kBMP, 0, kRed, kLime, kBlue, kWhite},
    {"quad_topdown.bmp", Format::kBMP, 0, kRed, kLime, kBlue, kWhite},
    {"quad_4bit.bmp", Format::kBMP, 0, kRed, kLime, kBlue, kWhite},
    {"quad_8bit.bmp", Format::kBMP, 0, kRed, kLime, kBlue, kWhite},
    {"quad_rle8.bmp", Format::kBMP, 0, kRed, kLime, kBlue, kWhite},
    // 5-6-5 bits scale back to full range.
    {"quad_565.bmp", Format::kBMP, 0, kRed, kLime, kBlue, kWhite},
    {"quad.gif", Format::kGIF, 0, kRed, kLime, kBlue, kWhite},
    // Must not be de-interlaced twice.
    {"quad_interlaced.gif", Format::kGIF, 0, kRed, kLime, kBlue, kWhite},
    {"quad.tif", Format::kTIFF, 0, kRed, kLime, kBlue, kWhite},
    {"quad_bigendian.tif", Format::kTIFF, 0, kRed, kLime, kBlue, kWhite},
    {"quad_lzw.tif", Format::kTIFF, 0, kRed, kLime, kBlue, kWhite},
    {"quad.webp", Format::kWEBP, 0, kRed, kLime, kBlue, kWhite},
};

TEST(ImageCodecsTest, QuadrantsAtEverySampleSize) {
  for (const QuadCase& c : kQuads) {
    const std::vector<uint8_t> bytes = ReadFixture(c.file);
    ASSERT_FALSE(bytes.empty()) << c.file;
    for (int sample : {1, 2, 4}) {
      SCOPED_TRACE(std::string(c.file) + " sample " + std::to_string(sample));
      HeapPixels px;
      ImageInfo info;
      ASSERT_EQ(Decode(bytes, sample, &px, &info), DecodeStatus::kOk);
      EXPECT_EQ(info.format, c.format);
      ASSERT_EQ(info.width, 32 / sample);
      ASSERT_EQ(info.height, 24 / sample);
      ASSERT_EQ(px.width(), info.width);
      const int qx = info.width / 4, qy = info.height / 4;
      EXPECT_TRUE(Near(px.at(qx, qy), c.tl, c.tolerance));
      EXPECT_TRUE(Near(px.at(3 * qx, qy), c.tr, c.tolerance));
      EXPECT_TRUE(Near(px.at(qx, 3 * qy), c.bl, c.tolerance));
      EXPECT_TRUE(Near(px.at(3 * qx, 3 * qy), c.br, c.tolerance));

      ImageInfo bounds;
      ASSERT_EQ(Decode(bytes, sample, nullptr, &bounds, DecodeMode::kBounds), DecodeStatus::kOk);
      EXPECT_EQ(bounds.width, info.width);
      EXPECT_EQ(bounds.height, info.height);
    }
  }
}

// libtiff is loaded at the first TIFF: a machine without it fails every
// TIFF with the decoder's code, sizes included, and one that gains it back
// reads them again.
TEST(ImageCodecsTest, TiffWithoutTheLibrary) {
  const std::vector<uint8_t> bytes = ReadFixture("quad.tif");
  for (const char* missing : {"libsorvel-no-such-library.so.6", "libm.so.6"}) {
    SCOPED_TRACE(missing);
    SetTiffLibraryForTesting(missing);
    HeapPixels px;
    ImageInfo info;
    EXPECT_EQ(Decode(bytes, 1, &px, &info), DecodeStatus::kInvalidData);
    EXPECT_EQ(info.format, Format::kTIFF);
    EXPECT_EQ(Decode(bytes, 1, nullptr, &info, DecodeMode::kBounds), DecodeStatus::kInvalidData);
  }
  SetTiffLibraryForTesting(nullptr);
  HeapPixels px;
  ImageInfo info;
  ASSERT_EQ(Decode(bytes, 1, &px, &info), DecodeStatus::kOk);
  EXPECT_TRUE(Near(px.at(8, 6), kRed, 0));
}

// Streams may deliver a few bytes per read and not know their length
// (filter streams do both).
class ChunkyStream : public Stream {
 public:
  explicit ChunkyStream(std::span<const uint8_t> d) : inner_(d) {}
  size_t read(void* buffer, size_t size) override {
    if (buffer == nullptr && size == 0) return 0;
    return inner_.read(buffer, size < 7 ? size : 7);
  }
  bool rewind() override { return inner_.rewind(); }

 private:
  MemoryStream inner_;
};

TEST(ImageCodecsTest, ShortReadsAndUnknownLength) {
  for (const QuadCase& c : kQuads) {
    const std::vector<uint8_t> bytes = ReadFixture(c.file);
    ChunkyStream s(bytes);
    HeapPixels px;
    ImageInfo info;
    ASSERT_EQ(DecodeImage(&s, 2, DecodeMode::kPixels, &px, &info), DecodeStatus::kOk) << c.file;
    EXPECT_TRUE(Near(px.at(4, 3), c.tl, c.tolerance)) << c.file;
  }
}

TEST(ImageCodecsTest, AdobeCmykJpegThroughTheRowProcedure) {
  // Red ink (magenta + yellow) comes out as the table's red, not inverted.
  HeapPixels px;
  ImageInfo info;
  ASSERT_EQ(Decode(ReadFixture("quad_cmyk.jpg"), 1, &px, &info), DecodeStatus::kOk);
  const Rgba red = Unpack(px.at(8, 6)), white = Unpack(px.at(24, 18)), blue = Unpack(px.at(8, 18));
  EXPECT_GT(red.r, 200);
  EXPECT_LT(red.g, 80);
  EXPECT_LT(red.b, 80);
  EXPECT_GT(white.r, 240);
  EXPECT_GT(white.g, 240);
  EXPECT_GT(white.b, 240);
  EXPECT_GT(blue.b, 100);
  EXPECT_LT(blue.r, 100);
  EXPECT_EQ(red.a, 255);
}

TEST(ImageCodecsTest, CmykRowCorners) {
  struct Case {
    uint8_t cmyk[4];
    Rgba want;
  } cases[] = {
      {{255, 255, 255, 255}, {255, 255, 255, 255}},  // paper white
      {{0, 255, 255, 255}, {0, 172, 239, 255}},      // full cyan ink
      {{255, 255, 255, 0}, {35, 31, 32, 255}},       // full black ink
      {{0, 0, 0, 0}, {0, 0, 0, 255}},                // every ink
  };
  for (const Case& c : cases) {
    uint32_t out = 0;
    CmykRowToArgb(&out, c.cmyk, 1, 4);
    EXPECT_TRUE(Near(out, c.want, 0));
  }
  // The step walks the source.
  const uint8_t two[8] = {255, 255, 255, 255, 0, 0, 0, 0};
  uint32_t row[2];
  CmykRowToArgb(row, two, 2, 4);
  EXPECT_EQ(row[0], 0xFFFFFFFFu);
  EXPECT_EQ(row[1], 0xFF000000u);
}

TEST(ImageCodecsTest, AlphaIsPremultiplied) {
  struct Case {
    const char* file;
    Rgba want;
    int tol;
  } cases[] = {
      {"half_blue_alpha.tif", {0, 0, 128, 128}, 1},
      {"half_red_32.bmp", {128, 0, 0, 128}, 1},
      {"gray16_alpha.png", {0, 0, 0, 128}, 1},  // first pixel of a black-white ramp
  };
  for (const Case& c : cases) {
    HeapPixels px;
    ImageInfo info;
    ASSERT_EQ(Decode(ReadFixture(c.file), 1, &px, &info), DecodeStatus::kOk) << c.file;
    EXPECT_TRUE(Near(px.at(0, 0), c.want, c.tol)) << c.file;
  }
}

TEST(ImageCodecsTest, SmallBmpKinds) {
  HeapPixels px;
  ImageInfo info;
  ASSERT_EQ(Decode(ReadFixture("bw_1bit.bmp"), 1, &px, &info), DecodeStatus::kOk);
  EXPECT_EQ(px.at(0, 0), 0xFF000000u);
  EXPECT_EQ(px.at(15, 7), 0xFFFFFFFFu);

  // RLE4: red bottom row; top row blue, white, blue, white, then skipped.
  ASSERT_EQ(Decode(ReadFixture("rle4.bmp"), 1, &px, &info), DecodeStatus::kOk);
  EXPECT_EQ(px.at(0, 1), 0xFFFF0000u);
  EXPECT_EQ(px.at(7, 1), 0xFFFF0000u);
  EXPECT_EQ(px.at(0, 0), 0xFF0000FFu);
  EXPECT_EQ(px.at(1, 0), 0xFFFFFFFFu);
  EXPECT_EQ(px.at(5, 0), 0u);
}

TEST(ImageCodecsTest, UnknownAndEmptyData) {
  HeapPixels px;
  ImageInfo info;
  EXPECT_EQ(Decode({}, 1, &px, &info), DecodeStatus::kUnknownFormat);
  EXPECT_EQ(Decode({'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'}, 1, &px, &info),
            DecodeStatus::kUnknownFormat);
  // "IM" is neither byte order of a TIFF.
  EXPECT_EQ(Decode({'I', 'M', 42, 0, 8, 0, 0, 0}, 1, &px, &info), DecodeStatus::kUnknownFormat);
}

// Every prefix class of every fixture fails cleanly. TIFF is the exception
// that keeps what libtiff could read once its directory is intact.
TEST(ImageCodecsTest, TruncatedFilesFail) {
  const char* files[] = {
      "quad.jpg", "quad_progressive.jpg", "quad_cmyk.jpg", "quad.png", "quad_interlaced.png",
      "quad.bmp", "quad_rle8.bmp",        "quad.gif",      "anim.gif", "quad.webp",
      "quad.tif", "quad_lzw.tif"};
  for (const char* f : files) {
    const std::vector<uint8_t> full = ReadFixture(f);
    for (size_t keep : {size_t{3}, size_t{20}, full.size() / 2, full.size() - 16}) {
      SCOPED_TRACE(std::string(f) + " cut at " + std::to_string(keep));
      std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<long>(keep));
      HeapPixels px;
      ImageInfo info;
      const DecodeStatus st = Decode(cut, 1, &px, &info);
      const bool tiff = std::strstr(f, ".tif") != nullptr;
      if (!tiff || keep < 20) {
        EXPECT_NE(st, DecodeStatus::kOk);
      }
    }
  }
}

// A scan cut short and closed with an end-of-image marker: libjpeg would
// pad it with zeros, so a few bytes could claim a huge picture.
TEST(ImageCodecsTest, JpegScanEndingEarlyFails) {
  std::vector<uint8_t> jpg = ReadFixture("quad.jpg");
  jpg.resize(jpg.size() - 60);
  jpg.push_back(0xFF);
  jpg.push_back(0xD9);
  HeapPixels px;
  ImageInfo info;
  EXPECT_EQ(Decode(jpg, 1, &px, &info), DecodeStatus::kInvalidData);
}

TEST(ImageCodecsTest, CorruptHeadersFail) {
  // A flipped byte inside each header.
  struct Case {
    const char* file;
    size_t offset;
  } cases[] = {{"quad.jpg", 3},  {"quad.png", 12},  {"quad.bmp", 14},
               {"quad.gif", 10}, {"quad.webp", 12}, {"quad.tif", 2}};
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = ReadFixture(c.file);
    bytes[c.offset] ^= 0x5A;
    HeapPixels px;
    ImageInfo info;
    EXPECT_NE(Decode(bytes, 1, &px, &info), DecodeStatus::kOk) << c.file;
  }
}

void Put32(std::vector<uint8_t>* v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) (*v)[at + i] = static_cast<uint8_t>(x >> (8 * i));
}

TEST(ImageCodecsTest, HostileSizesAreRefusedBeforeAllocating) {
  // A BMP that claims 30000 x 30000 pixels (3.6 GB decoded).
  std::vector<uint8_t> bmp = ReadFixture("quad.bmp");
  Put32(&bmp, 18, 30000);
  Put32(&bmp, 22, 30000);
  HeapPixels px;
  ImageInfo info;
  EXPECT_EQ(Decode(bmp, 1, &px, &info), DecodeStatus::kTooLarge);
  EXPECT_EQ(px.pixels(), nullptr);
  // A side beyond the kit's surfaces.
  Put32(&bmp, 18, 40000);
  Put32(&bmp, 22, 1);
  EXPECT_EQ(Decode(bmp, 1, &px, &info), DecodeStatus::kTooLarge);
  // INT_MIN height cannot be negated.
  Put32(&bmp, 18, 4);
  Put32(&bmp, 22, 0x80000000u);
  EXPECT_NE(Decode(bmp, 1, &px, &info), DecodeStatus::kOk);

  // A GIF whose only image claims 65535 x 65535.
  std::vector<uint8_t> gif = ReadFixture("quad.gif");
  size_t desc = 13 + 3 * 4;          // header, screen descriptor, 4-colour map
  if (gif[desc] == 0x21) desc += 8;  // graphic control block
  ASSERT_EQ(gif[desc], 0x2C);
  gif[desc + 5] = gif[desc + 6] = gif[desc + 7] = gif[desc + 8] = 0xFF;
  EXPECT_EQ(Decode(gif, 1, &px, &info), DecodeStatus::kTooLarge);

  // A JPEG frame of 65000 x 65000.
  std::vector<uint8_t> jpg = ReadFixture("quad.jpg");
  for (size_t i = 2; i + 9 < jpg.size(); ++i) {
    if (jpg[i] == 0xFF && jpg[i + 1] == 0xC0) {
      jpg[i + 5] = jpg[i + 7] = 0xFD;
      jpg[i + 6] = jpg[i + 8] = 0xE8;
      break;
    }
  }
  EXPECT_EQ(Decode(jpg, 1, &px, &info), DecodeStatus::kTooLarge);
}

TEST(ImageCodecsTest, GifRecordLoopKeepsFileOrderAndBlocks) {
  const std::vector<uint8_t> bytes = ReadFixture("anim.gif");
  MemoryStream s(bytes);
  DecodeStatus st;
  GifFilePtr gif = ReadGifFile(&s, &st);
  ASSERT_TRUE(gif);
  ASSERT_EQ(st, DecodeStatus::kOk);
  ASSERT_EQ(gif->ImageCount, 2);
  for (int i = 0; i < 2; ++i) {
    const SavedImage& img = gif->SavedImages[i];
    ASSERT_NE(img.RasterBits, nullptr);
    bool gce = false;
    for (int k = 0; k < img.ExtensionBlockCount; ++k)
      gce |= img.ExtensionBlocks[k].Function == GRAPHICS_EXT_FUNC_CODE;
    EXPECT_TRUE(gce) << i;
  }

  int order[3];
  GifInterlacedRows(3, order);
  EXPECT_EQ(order[0], 0);
  EXPECT_EQ(order[1], 2);
  EXPECT_EQ(order[2], 1);
  int order10[10];
  GifInterlacedRows(10, order10);
  const int want10[10] = {0, 8, 4, 2, 6, 1, 3, 5, 7, 9};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(order10[i], want10[i]);
}

}  // namespace
}  // namespace imagecodecs

namespace imagecodecs {
namespace {

TEST(ImageCodecsTest, InterlacedGifMatchesPlainGif) {
  const std::vector<uint8_t> inter = ReadFixture("quad_interlaced.gif");
  ASSERT_GT(inter.size(), 34u);
  // The fixture really is interlaced (flag of the image descriptor).
  ASSERT_EQ(inter[33], 0x2C);
  ASSERT_TRUE(inter[33 + 9] & 0x40);
  HeapPixels a, b;
  ImageInfo ia, ib;
  ASSERT_EQ(Decode(inter, 1, &a, &ia), DecodeStatus::kOk);
  ASSERT_EQ(Decode(ReadFixture("quad.gif"), 1, &b, &ib), DecodeStatus::kOk);
  ASSERT_EQ(ia.width, ib.width);
  ASSERT_EQ(ia.height, ib.height);
  EXPECT_EQ(std::memcmp(a.pixels(), b.pixels(), static_cast<size_t>(ia.width) * ia.height * 4), 0);
}

// Runs a command and answers its standard output.
std::vector<uint8_t> Capture(const std::string& cmd) {
  std::vector<uint8_t> out;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return out;
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out.insert(out.end(), buf, buf + n);
  pclose(p);
  return out;
}

bool HaveCorpus() {
  return std::ifstream(std::string(SORVEL_CORPUS) + "/epub/moby-dick.epub").good();
}

TEST(ImageCodecsCorpusTest, BookImagesDecodeAtEveryScale) {
  if (!HaveCorpus()) GTEST_SKIP() << "no corpus";
  const std::string epub = std::string(SORVEL_CORPUS) + "/epub/";
  struct Entry {
    const char* book;
    const char* path;
  } entries[] = {
      {"moby-dick.epub", "OPS/images/9780316000000.jpg"},
      {"georgia-cfi.epub", "EPUB/images/img752a.jpg"},
      {"childrens-literature.epub", "EPUB/images/cover.png"},
      {"internallinks.epub", "OEBPS/images/iBooksMath1.png"},
      {"jlreq-in-japanese.epub", "OEBPS/image/Images-ja/img2_24.png"},
      {"page-blanche.epub", "EPUB/Image/PageBlanche_Page_001.jpg"},
  };
  for (const Entry& e : entries) {
    const std::vector<uint8_t> bytes =
        Capture("unzip -p '" + epub + e.book + "' '" + e.path + "' 2>/dev/null");
    ASSERT_FALSE(bytes.empty()) << e.path;
    ImageInfo full;
    ASSERT_EQ(Decode(bytes, 1, nullptr, &full, DecodeMode::kBounds), DecodeStatus::kOk) << e.path;
    for (int sample : {1, 2, 4}) {
      HeapPixels px;
      ImageInfo info;
      ASSERT_EQ(Decode(bytes, sample, &px, &info), DecodeStatus::kOk) << e.path << " " << sample;
      // libjpeg rounds scaled sides up, the other decoders down.
      EXPECT_LE(std::abs(info.width - full.width / sample), 1) << e.path;
      EXPECT_LE(std::abs(info.height - full.height / sample), 1) << e.path;
    }
  }
}

// Every picture of every book decodes (at a quarter, to stay quick).
TEST(ImageCodecsCorpusTest, EveryBookImageDecodes) {
  if (!HaveCorpus()) GTEST_SKIP() << "no corpus";
  const std::string dir = std::string(SORVEL_CORPUS) + "/epub/";
  const std::vector<uint8_t> list =
      Capture("for f in '" + dir +
              "'*.epub; do unzip -Z1 \"$f\" | grep -iE '\\.(jpe?g|png|gif|bmp|tiff?|webp)$' "
              "| sed \"s|^|$f\\t|\"; done 2>/dev/null");
  std::string text(list.begin(), list.end());
  int count = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t nl = text.find('\n', pos);
    const std::string line =
        text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    pos = nl == std::string::npos ? text.size() : nl + 1;
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    const std::vector<uint8_t> bytes = Capture("unzip -p '" + line.substr(0, tab) + "' '" +
                                               line.substr(tab + 1) + "' 2>/dev/null");
    HeapPixels px;
    ImageInfo info;
    EXPECT_EQ(Decode(bytes, 4, &px, &info), DecodeStatus::kOk) << line;
    ++count;
  }
  EXPECT_GT(count, 20);
}

TEST(ImageCodecsCorpusTest, CmykJpegFromPdfHasItsColours) {
  const std::string pdf = std::string(SORVEL_CORPUS) + "/pdf/cmykjpeg.pdf";
  if (!std::ifstream(pdf).good()) GTEST_SKIP() << "no corpus";
  const std::vector<uint8_t> bytes =
      Capture("qpdf --show-object=37 --raw-stream-data '" + pdf + "' 2>/dev/null");
  if (bytes.size() < 2 || bytes[0] != 0xFF) GTEST_SKIP() << "qpdf unavailable";
  HeapPixels px;
  ImageInfo info;
  ASSERT_EQ(Decode(bytes, 1, &px, &info), DecodeStatus::kOk);
  ASSERT_EQ(info.width, 200);
  ASSERT_EQ(info.height, 150);
  // The PDF stores plain CMYK samples (0 = no ink) despite its Adobe marker;
  // decoded as a standalone Adobe file (255 = no ink, as ImageMagick does too)
  // its blue sky comes out as the dark orange of the negative. Uniform
  // opaque output, sampled decodes agreeing with the full one.
  const Rgba sky = Unpack(px.at(10, 10));
  EXPECT_EQ(sky.a, 255);
  EXPECT_GE(sky.r, sky.b);
  EXPECT_LT(sky.r + sky.g + sky.b, 200);
  for (int sample : {2, 4}) {
    HeapPixels small;
    ASSERT_EQ(Decode(bytes, sample, &small, &info), DecodeStatus::kOk);
    EXPECT_EQ(info.width, 200 / sample);
    const Rgba s = Unpack(small.at(10 / sample, 10 / sample));
    EXPECT_LE(std::abs(s.r - sky.r), 24);
    EXPECT_LE(std::abs(s.b - sky.b), 24);
  }
}

}  // namespace
}  // namespace imagecodecs
