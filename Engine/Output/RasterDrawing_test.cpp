// Raster drawing: images and bitmap records drawn on the surface, decoded
// images, stream drawing and GIF frames. Scenes are compared with the PNGs
// under testdata/images/golden/: a pixel matches when every channel is
// within kTolerance of the golden one, and every pixel must match (the
// scenes are drawn with whole-pixel geometry, except where filtering makes
// the tolerance needed). On a mismatch the painted page is written to
// <build>/images-golden/<name>.png. SORVEL_UPDATE_GOLDEN=1 rewrites them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Codecs/Encoders/Header/ImageEncoders.h"
#include "Engine/Kernel/TestSupport/ImageFixtures.h"
#include "Engine/Output/Header/IQVOutputGif.h"
#include "Engine/Output/Header/IQVOutputSystem.h"
#include "Engine/Output/Header/QvOutputImageIO.h"
#include "Platform/Canvas/Header/Canvas.h"
#include "Platform/ImageCodecs/Header/ImageCodecs.h"

namespace {

constexpr int kTolerance = 2;

constexpr uint32_t kWhitePx = 0xFFFFFFFF, kRedPx = 0xFFFF0000, kGreenPx = 0xFF00FF00,
                   kBluePx = 0xFF0000FF, kBlackPx = 0xFF000000;

using sorvel_test::OwnedStream;

std::vector<uint8_t> ReadFixture(const std::string& name) {
  return sorvel_test::ReadImageFixture(name);
}

OwnedStream Open(std::vector<uint8_t> bytes) {
  return sorvel_test::OpenOwnedStream(std::move(bytes));
}

// A white page with a painting over it.
class Page {
 public:
  Page(int w, int h, uint32_t background = kWhitePx)
      : w_(w), h_(h), px_(static_cast<size_t>(w) * h, background), surface_(CreateOutputSystem(0)) {
    bmp_ = QV_BITMAP{w, h, QV_PIXEL_ARGB32, w * 4, 96, px_.data()};
    double dx, dy;
    ctx_ = surface_->BeginPaint(1, &bmp_, &dx, &dy);
  }
  ~Page() { end(); }
  void end() {
    if (ctx_) surface_->EndPaint(ctx_);
    ctx_ = nullptr;
  }
  IQVOutputSystem* s() { return surface_.get(); }
  QvPaintContext ctx() { return ctx_; }
  QV_BITMAP* bitmap() { return &bmp_; }
  uint32_t at(int x, int y) {
    end();
    return px_[static_cast<size_t>(y) * w_ + x];
  }
  const std::vector<uint32_t>& pixels() {
    end();
    return px_;
  }
  int w() const { return w_; }
  int h() const { return h_; }

 private:
  int w_, h_;
  std::vector<uint32_t> px_;
  QV_BITMAP bmp_;
  std::unique_ptr<IQVOutputSystem> surface_;
  QvPaintContext ctx_ = nullptr;
};

// An image of w x h pixels coloured by f(x, y).
template <typename F>
std::unique_ptr<IQVOutputImage> MakeImage(IQVOutputSystem* s, int w, int h, F f) {
  std::unique_ptr<IQVOutputImage> img(s->CreateImage(w, h));
  canvas::Bitmap* b = img->GetNativeBitmap();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b->row32(y)[x] = f(x, y);
  return img;
}

// Quadrants red | green over blue | black.
uint32_t Quad(int x, int y, int w, int h) {
  const bool right = x >= w / 2, bottom = y >= h / 2;
  return bottom ? (right ? kBlackPx : kBluePx) : (right ? kGreenPx : kRedPx);
}

void Le16(std::vector<uint8_t>* v, uint32_t x) {
  v->push_back(static_cast<uint8_t>(x));
  v->push_back(static_cast<uint8_t>(x >> 8));
}
void Le32(std::vector<uint8_t>* v, uint32_t x) {
  Le16(v, x & 0xFFFF);
  Le16(v, x >> 16);
}

// A bitmap record: BITMAPINFOHEADER and colour table (blue, green, red, 0).
std::vector<uint8_t> Record(int32_t w, int32_t h, int bpp, uint32_t used,
                            const std::vector<uint32_t>& rgbTable = {}) {
  std::vector<uint8_t> r;
  Le32(&r, 40), Le32(&r, static_cast<uint32_t>(w)), Le32(&r, static_cast<uint32_t>(h));
  Le16(&r, 1), Le16(&r, static_cast<uint32_t>(bpp));
  for (int i = 0; i < 4; ++i) Le32(&r, 0);
  Le32(&r, used), Le32(&r, 0);
  for (uint32_t c : rgbTable) Le32(&r, c & 0xFFFFFF);
  return r;
}

// 1-bit 8 x 8 record: black left half, white right half (index 0 black).
struct BwRecord {
  std::vector<uint8_t> record = Record(8, 8, 1, 2, {0x000000, 0xFFFFFF});
  std::vector<uint8_t> rows = std::vector<uint8_t>(8 * 4, 0);
  BwRecord() {
    for (int y = 0; y < 8; ++y) rows[y * 4] = 0x0F;
  }
};

bool WritePng(const std::string& path, int w, int h, const std::vector<uint32_t>& px) {
  std::unique_ptr<IQvStream> file(CreateFileStream(path.c_str()));
  if (!file) return false;
  QV_BITMAP b{w, h, QV_PIXEL_ARGB32, w * 4, 96, const_cast<uint32_t*>(px.data())};
  const int32_t rc = EncodePngToStream(&b, file.get());
  file->Close();
  return rc == 0;
}

void ExpectGolden(const std::string& name, Page& page) {
  const std::vector<uint32_t>& px = page.pixels();
  const std::string golden = std::string(SORVEL_TESTDATA) + "/images/golden/" + name + ".png";
  const char* update = std::getenv("SORVEL_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    ASSERT_TRUE(WritePng(golden, page.w(), page.h(), px)) << golden;
    return;
  }
  auto dump = [&] {
    const std::string dir = std::string(SORVEL_BINARY_DIR) + "/images-golden";
    mkdir(dir.c_str(), 0755);
    const std::string path = dir + "/" + name + ".png";
    WritePng(path, page.w(), page.h(), px);
    return path;
  };
  const std::vector<uint8_t> bytes = [&] {
    std::ifstream in(golden, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  }();
  imagecodecs::MemoryStream s(bytes);
  imagecodecs::HeapPixels want;
  imagecodecs::ImageInfo info;
  if (imagecodecs::DecodeImage(&s, 1, imagecodecs::DecodeMode::kPixels, &want, &info) !=
      imagecodecs::DecodeStatus::kOk) {
    ADD_FAILURE() << "no golden " << golden << "; painted page in " << dump();
    return;
  }
  if (info.width != page.w() || info.height != page.h()) {
    ADD_FAILURE() << name << ": golden size differs; painted page in " << dump();
    return;
  }
  int bad = 0, worst = 0;
  for (int y = 0; y < page.h(); ++y) {
    for (int x = 0; x < page.w(); ++x) {
      const uint32_t a = px[static_cast<size_t>(y) * page.w() + x], b = want.at(x, y);
      int d = 0;
      for (int k = 0; k < 32; k += 8)
        d = std::max(d,
                     std::abs(static_cast<int>((a >> k) & 255) - static_cast<int>((b >> k) & 255)));
      worst = std::max(worst, d);
      if (d > kTolerance) ++bad;
    }
  }
  if (bad > 0)
    ADD_FAILURE() << name << ": " << bad << " pixels differ (worst by " << worst
                  << "); painted page in " << dump();
}

// ------------------------------------------------------------ golden scenes

TEST(RasterGoldenTest, ImageDraws) {
  Page page(96, 64);
  IQVOutputSystem* s = page.s();
  auto quad = MakeImage(s, 8, 6, [](int x, int y) { return Quad(x, y, 8, 6); });
  s->DrawImage(page.ctx(), quad.get(), 2, 2, 1);
  s->DrawImage(page.ctx(), quad.get(), 12, 2, 0.5);  // rounded alpha 128
  const QV_BOX full(22, 2, 38, 14);
  s->DrawImageFull(page.ctx(), &full, quad.get(), 1);  // scaled x 2 (filtered)
  const QV_BOX dst(42, 2, 50, 10), src(4, 0, 8, 3);
  s->DrawImageRect(page.ctx(), &dst, &src, quad.get(), 1);  // the green quadrant
  const QV_BOX column(10.3, 20, 10.4, 26);
  s->DrawImageInRect(page.ctx(), quad.get(), &column, nullptr, 1);  // one pixel wide
  const QV_MATRIX scale{2, 0, 0, 1, 4, 10};
  const QV_POS at{6, 10};
  s->DrawImageAt(page.ctx(), quad.get(), &at, &scale, 1);  // box (16, 20, 32, 26)
  const QV_MATRIX rot{0, 1, -1, 0, 48, 20};                // 90 degrees
  const QV_BOX rbox(0, 0, 8, 6);
  s->DrawImageInRect(page.ctx(), quad.get(), &rbox, &rot, 1);
  // Darken over a mid-grey band.
  uint32_t grey = 0xFF808080;
  std::unique_ptr<IQVOutputBrush> brush(s->CreateSolidBrush(&grey));
  const QV_BOX band(56, 20, 72, 30);
  s->FillRect(page.ctx(), brush.get(), &band, 1, 0);
  s->DrawImageDarken(page.ctx(), quad.get(), 60, 22, 1);
  // A blurred black square, radius 2: 8 x 8 grows to 12 x 12.
  auto square = MakeImage(s, 8, 8, [](int, int) { return kBlackPx; });
  s->DrawImageBlurred(page.ctx(), square.get(), 4, 34, 0, 2);
  s->DrawImageBlurred(page.ctx(), square.get(), 24, 34, 0, 0);  // unchanged
  ExpectGolden("image_draws", page);
}

TEST(RasterGoldenTest, BitmapRecords) {
  Page page(96, 64);
  IQVOutputSystem* s = page.s();
  // 24-bit 4 x 2, first row the top: red green blue white / black x 4.
  const std::vector<uint8_t> rec24 = Record(4, 2, 24, 0);
  std::vector<uint8_t> rows24 = {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255,
                                 0, 0, 0,   0, 0,   0, 0,   0, 0, 0,   0,   0};
  s->DrawBitmapAt(page.ctx(), rec24.data(), rows24.data(), 2, 2);
  const QV_BOX big(8, 2, 24, 10);
  s->DrawBitmapRect(page.ctx(), &big, rec24.data(), rows24.data(), 0, 0, 4, 2);
  // 8-bit palette record, 4 x 2 (rows padded to 4 bytes).
  const std::vector<uint8_t> rec8 = Record(4, 2, 8, 3, {0xFF0000, 0x00FF00, 0x0000FF});
  std::vector<uint8_t> rows8 = {0, 1, 2, 1, 2, 2, 0, 0};
  s->DrawBitmapAt(page.ctx(), rec8.data(), rows8.data(), 28, 2);
  // 1-bit black/white through the pattern raster operation in blue, and
  // drawn as it is.
  BwRecord bw;
  const uint8_t blue[3] = {255, 0, 0};
  s->DrawBitmapRop(page.ctx(), bw.record.data(), bw.rows.data(), blue, 0xB8074A, 2, 14);
  s->DrawBitmapRop(page.ctx(), bw.record.data(), bw.rows.data(), blue, 0, 12, 14);
  // Flipped through a matrix: the 8 x 8 record x 2 into (24, 30) - (40, 14).
  const QV_MATRIX flip{2, 0, 0, -2, 24, 30};
  BwRecord bw2;
  bw2.rows[0] = 0xFF;  // the first row (the top) all white
  s->DrawBitmapRectRop(page.ctx(), &flip, bw2.record.data(), bw2.rows.data(), blue, 0xB8074A);
  // Colour keying removes the red pixels of a 32-bit record.
  std::vector<uint32_t> keyed = {kRedPx, kGreenPx, kRedPx, kBluePx, kRedPx, kBlackPx};
  const std::vector<uint8_t> rec32 = Record(3, 2, 32, 0);
  const uint8_t low[3] = {0, 0, 200}, high[3] = {50, 50, 255};
  const QV_MATRIX place{4, 0, 0, 4, 48, 14};
  s->DrawBitmapColorKeyed(page.ctx(), low, high, &place, rec32.data(), keyed.data());
  // A red 8 x 8 record cut by a smaller 4 x 4 mask, white on its top row.
  std::vector<uint32_t> red(64, kRedPx);
  const std::vector<uint8_t> rec8x8 = Record(8, 8, 32, 0);
  std::vector<uint32_t> mask(16, kBlackPx);
  for (int x = 0; x < 4; ++x) mask[x] = kWhitePx;
  mask[5] = kWhitePx;
  const std::vector<uint8_t> rec4x4 = Record(4, 4, 32, 0);
  s->DrawBitmapWithMask(page.ctx(), rec8x8.data(), red.data(), rec4x4.data(), mask.data(), 0, 64, 0,
                        0, 14);
  ExpectGolden("bitmap_records", page);
}

// ------------------------------------------------------------ exact rules

TEST(RasterDrawTest, AlphaRules) {
  // Truncating: below 0 nothing, 0 a transparent draw. Rounding: 0 draws
  // with 1/255.
  struct Case {
    const char* what;
    int slot;  // 30 DrawImageInRect, 37 DrawImage
    double alpha;
    uint32_t want;
  } cases[] = {
      {"in-rect alpha -0.1", 30, -0.1, kWhitePx}, {"in-rect alpha 0", 30, 0, kWhitePx},
      {"in-rect alpha 0.5", 30, 0.5, 0xFF808080}, {"image alpha 0", 37, 0, 0xFFFEFEFE},
      {"image alpha 1", 37, 1, kBlackPx},
  };
  for (const Case& c : cases) {
    Page page(4, 4);
    auto black = MakeImage(page.s(), 4, 4, [](int, int) { return kBlackPx; });
    const QV_BOX box(0, 0, 4, 4);
    if (c.slot == 30)
      page.s()->DrawImageInRect(page.ctx(), black.get(), &box, nullptr,
                                static_cast<float>(c.alpha));
    else
      page.s()->DrawImage(page.ctx(), black.get(), 0, 0, c.alpha);
    const uint32_t got = page.at(1, 1);
    for (int k = 0; k < 32; k += 8)
      EXPECT_NEAR(static_cast<int>((got >> k) & 255), static_cast<int>((c.want >> k) & 255), 1)
          << c.what;
  }
}

TEST(RasterDrawTest, InRectRoundsToOnePixelColumn) {
  Page page(16, 8);
  auto black = MakeImage(page.s(), 2, 2, [](int, int) { return kBlackPx; });
  const QV_BOX box(10.3, 0, 10.4, 5);
  page.s()->DrawImageInRect(page.ctx(), black.get(), &box, nullptr, 1);
  EXPECT_EQ(page.at(10, 2), kBlackPx);
  EXPECT_EQ(page.at(9, 2), kWhitePx);
  EXPECT_EQ(page.at(11, 2), kWhitePx);
  EXPECT_EQ(page.at(10, 5), kWhitePx);
}

TEST(RasterDrawTest, InRectRotationIgnoresTheCurrentTransform) {
  Page page(16, 16);
  const QV_MATRIX shift{1, 0, 0, 1, 8, 8};
  page.s()->ConcatTransform(page.ctx(), &shift);
  auto black = MakeImage(page.s(), 4, 2, [](int, int) { return kBlackPx; });
  const QV_MATRIX rot{0, 1, -1, 0, 4, 0};  // (x, y) -> (4 - y, x)
  const QV_BOX box(0, 0, 4, 2);
  page.s()->DrawImageInRect(page.ctx(), black.get(), &box, &rot, 1);
  EXPECT_EQ(page.at(3, 1), kBlackPx);  // not moved by (8, 8)
  EXPECT_EQ(page.at(11, 9), kWhitePx);
}

TEST(RasterDrawTest, ColorKeyingRemovesOnlyTheKeyedRange) {
  Page page(4, 1);
  std::vector<uint32_t> px = {kRedPx, 0xFFC80000 /* red 200 */, kGreenPx, 0xFFC73232};
  const std::vector<uint8_t> rec = Record(4, 1, 32, 0);
  const uint8_t low[3] = {0, 0, 200}, high[3] = {50, 50, 255};
  page.s()->DrawBitmapColorKeyed(page.ctx(), low, high, nullptr, rec.data(), px.data());
  EXPECT_EQ(page.at(0, 0), kWhitePx);
  EXPECT_EQ(page.at(1, 0), kWhitePx);
  EXPECT_EQ(page.at(2, 0), kGreenPx);
  EXPECT_EQ(page.at(3, 0), 0xFFC73232u);  // red 199 is outside
  EXPECT_EQ(px[0], 0u);                   // a 32-bit record is keyed in place
  // A low byte above its high byte keys nothing but still draws.
  Page page2(4, 1);
  std::vector<uint32_t> px2 = {kRedPx, kRedPx, kRedPx, kRedPx};
  const uint8_t badLow[3] = {60, 0, 200};
  page2.s()->DrawBitmapColorKeyed(page2.ctx(), badLow, high, nullptr, rec.data(), px2.data());
  EXPECT_EQ(page2.at(0, 0), kRedPx);
}

TEST(RasterDrawTest, RopPaintsTheColourWhereBlack) {
  BwRecord bw;
  const uint8_t red[3] = {0, 0, 255};
  Page page(8, 8, kGreenPx);
  page.s()->DrawBitmapRop(page.ctx(), bw.record.data(), bw.rows.data(), red, 12060490, 0, 0);
  EXPECT_EQ(page.at(1, 1), kRedPx);
  EXPECT_EQ(page.at(6, 1), kGreenPx);
  Page plain(8, 8, kGreenPx);
  plain.s()->DrawBitmapRop(plain.ctx(), bw.record.data(), bw.rows.data(), red, 0, 0, 0);
  EXPECT_EQ(plain.at(1, 1), kBlackPx);
  EXPECT_EQ(plain.at(6, 1), kWhitePx);
}

TEST(RasterDrawTest, RectRopFlipLandsOnWholePixels) {
  // 4 x 4, the first (top) row red, the rest blue.
  std::vector<uint32_t> px(16, kBluePx);
  for (int x = 0; x < 4; ++x) px[x] = kRedPx;
  const std::vector<uint8_t> rec = Record(4, 4, 32, 0);
  Page page(24, 56);
  const QV_MATRIX flip{2, 0, 0, -2, 10, 50};
  const uint8_t colour[3] = {0, 0, 0};
  page.s()->DrawBitmapRectRop(page.ctx(), &flip, rec.data(), px.data(), colour, 0);
  EXPECT_EQ(page.at(10, 49), kRedPx);  // the image's top row at the bottom
  EXPECT_EQ(page.at(17, 49), kRedPx);
  EXPECT_EQ(page.at(12, 43), kBluePx);
  EXPECT_EQ(page.at(10, 42), kBluePx);
  EXPECT_EQ(page.at(10, 41), kWhitePx);
  EXPECT_EQ(page.at(18, 45), kWhitePx);
  EXPECT_EQ(page.at(10, 50), kWhitePx);
}

TEST(RasterDrawTest, MaskSmallerThanImageCutsOnlyInside) {
  std::vector<uint32_t> red(16, kRedPx);
  std::vector<uint32_t> mask = {kWhitePx, kBlackPx, kBlackPx, kWhitePx};
  const std::vector<uint8_t> rec = Record(4, 4, 32, 0), mrec = Record(2, 2, 32, 0);
  Page page(8, 8);
  page.s()->DrawBitmapWithMask(page.ctx(), rec.data(), red.data(), mrec.data(), mask.data(), 0, 2,
                               0, 0, 3);
  EXPECT_EQ(page.at(2, 3), kWhitePx);  // light mask pixel cuts
  EXPECT_EQ(page.at(3, 3), kRedPx);
  EXPECT_EQ(page.at(3, 4), kWhitePx);
  EXPECT_EQ(page.at(5, 6), kRedPx);  // outside the mask: kept
}

TEST(RasterDrawTest, RecordImages) {
  Page page(2, 2);
  IQVOutputSystem* s = page.s();
  EXPECT_EQ(s->CreateImageFromBitmap(nullptr, nullptr), nullptr);
  // 8-bit records: 0 and 300 colours used both give a 256-entry table.
  for (uint32_t used : {0u, 300u}) {
    std::vector<uint32_t> table(256, 0);
    table[255] = 0x0000FF;
    const std::vector<uint8_t> rec = Record(1, 1, 8, used, table);
    uint8_t row[4] = {255, 0, 0, 0};
    std::unique_ptr<IQVOutputImage> img(s->CreateImageFromBitmap(rec.data(), row));
    ASSERT_TRUE(img);
    uint8_t out[4];
    img->GetPixel(0, 0, out);
    EXPECT_EQ(out[0], 255) << used;  // blue
    EXPECT_EQ(out[3], 255) << used;
  }
  // 32-bit records share the caller's pixels; a negative height gives none.
  std::vector<uint32_t> px = {kRedPx};
  const std::vector<uint8_t> rec32 = Record(1, 1, 32, 0);
  std::unique_ptr<IQVOutputImage> shared(s->CreateImageFromBitmap(rec32.data(), px.data()));
  ASSERT_TRUE(shared);
  px[0] = kGreenPx;
  uint8_t out[4];
  shared->GetPixel(0, 0, out);
  EXPECT_EQ(out[1], 255);
  const std::vector<uint8_t> neg32 = Record(1, -1, 32, 0);
  EXPECT_EQ(s->CreateImageFromBitmap(neg32.data(), px.data()), nullptr);
  std::unique_ptr<IQVOutputImage> empty(CreateOutputImageFromBitmap(neg32.data(), px.data()));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->GetWidth(), 0u);
  // A 24-bit record with a negative height: the first row is the bottom.
  const std::vector<uint8_t> rec24 = Record(1, -2, 24, 0);
  uint8_t rows[8] = {0, 0, 255, 0, 255, 0, 0, 0};
  std::unique_ptr<IQVOutputImage> up(CreateOutputImageFromBitmap(rec24.data(), rows));
  ASSERT_EQ(up->GetHeight(), 2u);
  up->GetPixel(0, 1, out);
  EXPECT_EQ(out[2], 255);  // red at the bottom
}

// ------------------------------------------------------------ decoded images

TEST(OutputImageDecodeTest, ScalesPickSampleSizes) {
  const struct {
    double scale;
    uint32_t w;
  } cases[] = {{0.1, 4}, {0.2, 8}, {0.3, 16}, {0.6, 32}, {1, 32}};
  for (const auto& c : cases) {
    OwnedStream s = Open(ReadFixture("quad.png"));
    std::unique_ptr<IQVOutputImage> img(CreateOutputImage(s.get(), c.scale));
    EXPECT_EQ(img->GetWidth(), c.w) << c.scale;
    EXPECT_EQ(s.get()->GetState(), QV_STATE_READY);  // closed
  }
  OwnedStream junk = Open(std::vector<uint8_t>(64, 7));
  std::unique_ptr<IQVOutputImage> none(CreateOutputImage(junk.get(), 1));
  ASSERT_TRUE(none);
  EXPECT_EQ(none->GetNativeBitmap(), nullptr);
  EXPECT_EQ(none->GetWidth(), 0u);
}

TEST(OutputImageDecodeTest, EverySevenKindsDecode) {
  for (const char* f :
       {"quad.jpg", "quad.png", "quad.bmp", "quad.gif", "quad.tif", "quad.webp", "quad_cmyk.jpg"}) {
    for (double scale : {1.0, 0.5, 0.25}) {
      OwnedStream s = Open(ReadFixture(f));
      std::unique_ptr<IQVOutputImage> img(CreateOutputImage(s.get(), scale));
      EXPECT_EQ(img->GetWidth(), static_cast<uint32_t>(32 * scale)) << f;
      uint8_t out[4];
      img->GetPixel(1, 1, out);
      EXPECT_GT(out[2], 200) << f;  // red quadrant
    }
  }
}

TEST(OutputImageDecodeTest, DrawImageStream) {
  // The whole 32 x 24 picture into a 16 x 12 page (decoded at half size).
  Page page(16, 12);
  QV_PAINT_TARGET target{QV_TARGET_BITMAP, page.bitmap()};
  const QV_BOX dest(0, 0, 16, 12), source(0, 0, 32, 24);
  OwnedStream s = Open(ReadFixture("quad.png"));
  EXPECT_EQ(DrawImageStream(&target, &dest, &source, s.get(), 1), 0);
  EXPECT_EQ(page.at(3, 3), kRedPx);
  EXPECT_EQ(page.at(12, 3), 0xFF00FF00u);
  EXPECT_EQ(page.at(12, 9), kWhitePx);
  // A sub-rectangle in full-size pixels: the blue quadrant.
  Page page2(8, 8);
  QV_PAINT_TARGET target2{QV_TARGET_BITMAP, page2.bitmap()};
  const QV_BOX dest2(0, 0, 8, 8), blue(0, 12, 16, 24);
  OwnedStream s2 = Open(ReadFixture("quad.jpg"));
  EXPECT_EQ(DrawImageStream(&target2, &dest2, &blue, s2.get(), 1), 0);
  const uint32_t p = page2.at(4, 4);
  EXPECT_GT(p & 0xFF, 200u);
  EXPECT_LT((p >> 16) & 0xFF, 40u);

  // A top-down BMP reports a negative height; it still draws whole.
  Page page3(16, 12);
  QV_PAINT_TARGET target3{QV_TARGET_BITMAP, page3.bitmap()};
  OwnedStream s5 = Open(ReadFixture("quad_topdown.bmp"));
  EXPECT_EQ(DrawImageStream(&target3, &dest, &source, s5.get(), 1), 0);
  EXPECT_EQ(page3.at(3, 3), kRedPx);
  EXPECT_EQ(page3.at(12, 9), kWhitePx);

  // WebP sizes come from the decoder, which closes the stream; drawing
  // reopens it.
  Page page4(16, 12);
  QV_PAINT_TARGET target4{QV_TARGET_BITMAP, page4.bitmap()};
  OwnedStream s6 = Open(ReadFixture("quad.webp"));
  EXPECT_EQ(DrawImageStream(&target4, &dest, &source, s6.get(), 1), 0);
  EXPECT_EQ(page4.at(3, 3), kRedPx);

  EXPECT_EQ(DrawImageStream(&target, &dest, &source, nullptr, 1), 5);
  EXPECT_EQ(DrawImageStream(nullptr, &dest, &source, s5.get(), 1), 5);
  // A coinciding source box answers 5 without reading the stream.
  OwnedStream s3 = Open(ReadFixture("quad.png"));
  const QV_BOX point(3, 3, 3, 3);
  EXPECT_EQ(DrawImageToBitmap(&target, &dest, &point, 32, 24, s3.get(), 1), 5);
  EXPECT_EQ(s3.get()->Tell(), 0);
  EXPECT_EQ(s3.get()->GetState(), QV_STATE_READ);
  EXPECT_EQ(DrawImageToBitmap(&target, &dest, &source, 0, 24, s3.get(), 1), 5);
  // Undecodable data answers 1.
  std::vector<uint8_t> bad = ReadFixture("quad.png");
  bad.resize(60);
  OwnedStream s4 = Open(bad);
  EXPECT_EQ(DrawImageStream(&target, &dest, &source, s4.get(), 1), 1);
  // A BMP whose height field is the most negative 32-bit value: its size
  // has no positive int, and the picture cannot be decoded.
  std::vector<uint8_t> hostile = ReadFixture("quad.bmp");
  ASSERT_GE(hostile.size(), 26u);
  hostile[22] = hostile[23] = hostile[24] = 0;
  hostile[25] = 0x80;
  OwnedStream s7 = Open(hostile);
  EXPECT_EQ(DrawImageStream(&target, &dest, &source, s7.get(), 1), 1);
}

// A drawing drawn straight onto the page where a picture of it would go:
// scaled and moved by the matrix, over what is there, only where no clip
// edge crosses it; other pictures, shears and broken drawings are left to
// the picture path (false, nothing drawn).
TEST(OutputImageDecodeTest, DrawingsStraightOntoThePage) {
  const std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"10\">"
      "<rect width=\"10\" height=\"10\" fill=\"#ff0000\"/></svg>";
  auto drawing = [&](const std::string& text) {
    return Open(std::vector<uint8_t>(text.begin(), text.end()));
  };
  const QV_BOX box(0, 0, 20, 10);
  const QV_MATRIX twice = {2, 0, 0, 2, 4, 6};  // onto (4, 6) - (44, 26)
  {
    Page page(48, 32);
    OwnedStream s = drawing(svg);
    ASSERT_TRUE(page.s()->DrawDrawingInRect(page.ctx(), s.get(), &box, &twice));
    EXPECT_EQ(page.at(5, 7), kRedPx);
    EXPECT_EQ(page.at(23, 25), kRedPx);
    EXPECT_EQ(page.at(24, 10), kWhitePx);  // the drawing's clear half
    EXPECT_EQ(page.at(3, 10), kWhitePx);
    EXPECT_EQ(page.at(10, 26), kWhitePx);
  }
  {
    // A clip round the whole box draws; one cutting it leaves it.
    Page page(48, 32);
    OwnedStream s = drawing(svg);
    const QV_BOX around(0, 0, 48, 32), across(0, 0, 14, 32);
    page.s()->Save(page.ctx());
    page.s()->ClipRect(page.ctx(), &across, QV_CLIP_REPLACE);
    EXPECT_FALSE(page.s()->DrawDrawingInRect(page.ctx(), s.get(), &box, &twice));
    page.s()->ClipRect(page.ctx(), &around, QV_CLIP_REPLACE);
    EXPECT_TRUE(page.s()->DrawDrawingInRect(page.ctx(), s.get(), &box, &twice));
    page.s()->Restore(page.ctx());
    EXPECT_EQ(page.at(10, 10), kRedPx);
  }
  {
    Page page(48, 32);
    const QV_MATRIX sheared = {2, 0.5, 0, 2, 4, 6}, flipped = {-2, 0, 0, 2, 44, 6},
                    half = {1.5, 0, 0, 1.5, 0.25, 0};  // off whole pixels
    OwnedStream s = drawing(svg);
    EXPECT_FALSE(page.s()->DrawDrawingInRect(page.ctx(), s.get(), &box, &sheared));
    EXPECT_FALSE(page.s()->DrawDrawingInRect(page.ctx(), s.get(), &box, &flipped));
    EXPECT_TRUE(page.s()->DrawDrawingInRect(page.ctx(), s.get(), &box, &half));  // rounded
    OwnedStream png = Open(ReadFixture("quad.png"));
    EXPECT_FALSE(page.s()->DrawDrawingInRect(page.ctx(), png.get(), &box, &twice));
    OwnedStream broken = drawing("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\"");
    EXPECT_FALSE(page.s()->DrawDrawingInRect(page.ctx(), broken.get(), &box, &twice));
    OwnedStream unsized = drawing("<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
    EXPECT_FALSE(page.s()->DrawDrawingInRect(page.ctx(), unsized.get(), &box, &twice));
    EXPECT_FALSE(page.s()->DrawDrawingInRect(page.ctx(), nullptr, &box, &twice));
    EXPECT_EQ(page.at(30, 20), kWhitePx);
    EXPECT_EQ(page.at(5, 5), kRedPx);  // the rounded one
  }
}

TEST(OutputGifTest, FramesAsImages) {
  OwnedStream s = Open(ReadFixture("anim.gif"));
  std::unique_ptr<IQVOutputGif> gif(CreateOutputGif(s.get()));
  ASSERT_TRUE(gif);
  EXPECT_EQ(gif->GetWidth(), 8u);
  ASSERT_EQ(gif->GetFrameCount(), 2u);
  QV_GIF_FRAME_INFO info{};
  ASSERT_TRUE(gif->GetFrameInfo(1, &info));
  EXPECT_EQ(info.delay, 250);
  std::unique_ptr<IQVOutputImage> f0(gif->GetFrameImage(0)), f1(gif->GetFrameImage(1));
  ASSERT_TRUE(f0 && f1);
  uint8_t out[4];
  f0->GetPixel(0, 0, out);
  EXPECT_EQ(out[2], 255);
  f1->GetPixel(0, 0, out);
  EXPECT_EQ(out[0], 255);
  EXPECT_EQ(gif->GetFrameImage(2), nullptr);
  std::vector<uint8_t> cut = ReadFixture("anim.gif");
  cut.resize(cut.size() - 10);
  OwnedStream t = Open(cut);
  EXPECT_EQ(CreateOutputGif(t.get()), nullptr);
}

}  // namespace
