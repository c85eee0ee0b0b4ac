// Image drawing: the drawing method and raster operation chosen, the decode
// size, the visible window, alpha layers, the geometric queries, and pixels
// painted on a real surface.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Output/Header/IQVOutputObjects.h"
#include "Engine/Output/Header/IQVOutputSystem.h"
#include "Engine/Pdf/Graphics/SLColorTestUtil.h"
#include "Engine/Pdf/Graphics/SLTestDoubles.h"
#include "Engine/Pdf/Header/SLColorSpace.h"
#include "Engine/Pdf/Header/SLImage.h"
#include "Engine/Pdf/Header/SLResources.h"
#include "Engine/Pdf/Header/SLState.h"

namespace {

// Records the bitmap draws; the clip is a fixed device box.
class DrawRecorder : public sltest::RecordingOutput {
 public:
  QV_BOX clip{0, 0, 63, 63};
  std::vector<uint32_t> rops;
  std::vector<std::vector<uint8_t>> paletteEntry0;
  int layers = 0;
  int images = 0;
  int keyed = 0;
  void GetClipBounds(QvPaintContext, QV_BOX* out) override { *out = clip; }
  void DrawBitmapRop(QvPaintContext, const uint8_t* record, void*, const uint8_t*, uint32_t rop,
                     double, double) override {
    rops.push_back(rop);
    if (record[14] <= 8)
      paletteEntry0.emplace_back(record + 40, record + 44);
    else
      paletteEntry0.emplace_back();
  }
  void DrawBitmapRectRop(QvPaintContext, const QV_MATRIX*, const uint8_t*, void*, const uint8_t*,
                         uint32_t rop) override {
    rops.push_back(rop);
  }
  void DrawBitmapColorKeyed(QvPaintContext, const uint8_t*, const uint8_t*, const QV_MATRIX*,
                            const uint8_t*, void*) override {
    ++keyed;
  }
  IQVOutputImage* PushLayer(int32_t, int32_t) override {
    ++layers;
    return nullptr;
  }
  void DrawImage(QvPaintContext, IQVOutputImage*, double, double, double) override { ++images; }
  std::vector<std::pair<DIBInfo, DIBInfo>> masked;
  void DrawBitmapWithMask(QvPaintContext, const uint8_t* record, void*, const uint8_t* mask, void*,
                          int32_t, double, double, double, double) override {
    DIBInfo a, b;
    DIBReadInfo(record, &a);
    DIBReadInfo(mask, &b);
    masked.emplace_back(a, b);
  }
};

class SLImageDrawTest : public ::testing::Test {
 protected:
  SLImageDrawTest() : resources_(nullptr, nullptr, nullptr, nullptr, 0) {}
  ~SLImageDrawTest() override {
    for (SLImage* i : images_) ISLGraphics::Release(i);
  }
  SLImage* Image(const std::string& dict, const std::string& data) {
    auto* image = static_cast<SLImage*>(ISLGraphics::Create(SL_IMAGE));
    ISLGraphics::Retain(image);
    images_.push_back(image);
    image->SetResources(&resources_);
    image->Init(doc_.Stream(dict, data), nullptr, true, false);
    return image;
  }
  // A state whose CTM maps the unit square onto a w x h box at (x, y) of a
  // y-down device (the page matrix is the identity).
  static void Place(SLState* state, double w, double h, double x, double y) {
    state->SetMatrix(w, 0, 0, -h, x, y + h);
  }

  cstest::Doc doc_;
  SLResources resources_;
  std::vector<SLImage*> images_;
  const SLMatrix identity_{};
  const QV_BOX update_{0, 0, 63, 63};
};

TEST_F(SLImageDrawTest, ImageMaskRasterOperations) {
  struct Case {
    bool patternCell;
    uint32_t rop;
    uint8_t entry0Red;
  } cases[] = {{false, 0xB8074A, 0}, {true, 0xCC0020, 255}};
  for (const Case& c : cases) {
    SLImage* mask = Image("<< /Width 8 /Height 8 /ImageMask true >>", std::string(8, '\x0F'));
    DrawRecorder out;
    SLState state;
    Place(&state, 32, 32, 0, 0);
    state.patternCell = c.patternCell;
    state.fillColor[0] = 1;  // white in the default grey space
    mask->Draw(&out, nullptr, &identity_, &update_, 0, 0, &state);
    ASSERT_EQ(out.rops.size(), 1u);
    EXPECT_EQ(out.rops[0], c.rop);
    // The device bitmap of a 1-bit mask is 8-bit grey from entry 0 to 1.
    EXPECT_EQ(out.paletteEntry0[0][2], c.entry0Red);
    EXPECT_EQ(out.calls, "save restore ");
  }
}

TEST_F(SLImageDrawTest, MethodsByMaskKind) {
  SLImage* rgb = Image("<< /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 >>",
                       std::string(12, 'x'));
  SLImage* keyed = Image(
      "<< /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Mask [0 9 0 9 0 9] >>",
      std::string(12, 'x'));
  DrawRecorder out;
  SLState state;
  Place(&state, 32, 32, 0, 0);
  rgb->Draw(&out, nullptr, &identity_, &update_, 0, 0, &state);
  keyed->Draw(&out, nullptr, &identity_, &update_, 0, 0, &state);
  ASSERT_EQ(out.rops.size(), 1u);
  EXPECT_EQ(out.rops[0], 0xCC0020u);  // 32-bit: through the bitmap matrix
  EXPECT_EQ(out.keyed, 1);
}

TEST_F(SLImageDrawTest, AStencilOfAnotherSizeCoversTheImagesBox) {
  doc_.PutStream(5, "<< /Width 16 /Height 4 /ImageMask true /BitsPerComponent 1 >>",
                 std::string(8, '\x0F'));
  SLImage* image =
      Image("<< /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 /Mask 5 0 R >>",
            std::string(4, 'x'));
  DrawRecorder out;
  SLState state;
  Place(&state, 40, 20, 4, 4);
  image->Draw(&out, nullptr, &identity_, &update_, 0, 0, &state);
  ASSERT_EQ(out.masked.size(), 1u);
  EXPECT_EQ(out.masked[0].first.width, out.masked[0].second.width);
  EXPECT_EQ(out.masked[0].first.height, out.masked[0].second.height);
  EXPECT_GE(out.masked[0].first.width, 40);
}

TEST_F(SLImageDrawTest, OutsideTheClipNothingIsMade) {
  SLImage* grey = Image("<< /Width 4 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8 >>",
                        std::string(16, 'x'));
  DrawRecorder out;
  SLState state;
  Place(&state, 32, 32, 500, 500);
  grey->Draw(&out, nullptr, &identity_, &update_, 0, 0, &state);
  EXPECT_EQ(grey->GetLastDeviceBytes(), 0);
  EXPECT_TRUE(out.rops.empty() || grey->GetLastDeviceBytes() == 0);
}

TEST_F(SLImageDrawTest, RotatedLargeMaskMakesOnlyItsVisibleWindow) {
  // 4000 x 4000 at 1200 dpi (about 66667 device pixels a side) turned 3
  // degrees, seen through a 64 x 64 clip.
  SLImage* mask =
      Image("<< /Width 4000 /Height 4000 /ImageMask true >>", std::string(500 * 4000, '\x55'));
  DrawRecorder out;
  SLState state;
  const double s = 4000 * 1200.0 / 72, r = 3 * 3.1415926 / 180;
  state.SetMatrix(s * std::cos(r), s * std::sin(r), s * std::sin(r), -s * std::cos(r), -20000,
                  s - 20000);
  mask->Draw(&out, nullptr, &identity_, &update_, 0, 0, &state);
  ASSERT_EQ(out.rops.size(), 1u);
  EXPECT_GT(mask->GetLastDeviceBytes(), 0);
  EXPECT_LE(mask->GetLastDeviceBytes(), 68 * 68);
}

TEST_F(SLImageDrawTest, AlphaGoesThroughALayerOnlyWhenItMatters) {
  struct Case {
    double alpha;
    int layers;
  } cases[] = {{0.5, 1}, {0.99995, 0}, {1, 0}};
  for (const Case& c : cases) {
    SLImage* grey = Image("<< /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 >>",
                          std::string(4, 'x'));
    DrawRecorder out;
    SLState state;
    Place(&state, 32, 32, 0, 0);
    state.fillAlpha = c.alpha;
    grey->DrawWithAlpha(&out, nullptr, &identity_, &update_, 0, 0, &state);
    EXPECT_EQ(out.layers, c.layers) << c.alpha;
    if (c.layers == 0) {
      EXPECT_EQ(out.rops.size(), 1u) << c.alpha;
    }
  }
}

TEST_F(SLImageDrawTest, GeometricQueries) {
  QV_BOX in{10, 20, 30, 60}, out;
  const SLMatrix id{};
  SLImage::MapBounds(&in, &out, &id);
  EXPECT_EQ(out.x0, 0);
  EXPECT_EQ(out.y0, 40);
  EXPECT_EQ(out.x1, 20);
  EXPECT_EQ(out.y1, 0);

  SLImage* image = Image("<< /Width 1 /Height 1 /ColorSpace /DeviceGray >>", "x");
  const SLMatrix m{10, 0, 0, 10, 5, 5};
  EXPECT_TRUE(image->HitTest(10, 10, &m));
  EXPECT_FALSE(image->HitTest(5, 10, &m));   // on the edge
  EXPECT_FALSE(image->HitTest(15, 15, &m));  // on the corner
  QV_BOX box;
  image->GetDeviceBox(nullptr, &box);
  EXPECT_EQ(box.x0, 5);
  EXPECT_EQ(box.x1, 15);
  image->GetBounds(&box, nullptr);
  EXPECT_EQ(box.y0, 1);
  EXPECT_EQ(box.y1, 0);
}

// Painting on a real surface: a 64 x 64 white page.
class Surface {
 public:
  Surface() : out_(CreateOutputSystem(0)), px_(64 * 64, 0xFFFFFFFF) {
    bmp_ = QV_BITMAP{64, 64, QV_PIXEL_ARGB32, 64 * 4, 96, px_.data()};
    double dx, dy;
    ctx_ = out_->BeginPaint(1, &bmp_, &dx, &dy);
  }
  ~Surface() {
    if (ctx_ != nullptr) out_->EndPaint(ctx_);
  }
  IQVOutputSystem* out() { return out_.get(); }
  QvPaintContext ctx() { return ctx_; }
  uint32_t At(int x, int y) {
    if (ctx_ != nullptr) {
      out_->EndPaint(ctx_);
      ctx_ = nullptr;
    }
    return px_[y * 64 + x] & 0xFFFFFF;
  }

 private:
  std::unique_ptr<IQVOutputSystem> out_;
  std::vector<uint32_t> px_;
  QV_BITMAP bmp_{};
  QvPaintContext ctx_ = nullptr;
};

TEST_F(SLImageDrawTest, PaintsPixelsWhereTheMatrixPutsThem) {
  struct Case {
    const char* name;
    std::string dict;
    std::string data;
    uint32_t topLeft, bottomRight;
  } cases[] = {
      {"grey 8", "<< /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 >>",
       std::string("\x00\xFF\xFF\x80", 4), 0x000000, 0x808080},
      {"grey 1", "<< /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 1 >>",
       std::string("\x40\x80", 2), 0x000000, 0x000000},
      {"rgb", "<< /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 >>",
       std::string("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF\x00\x00\x00", 12), 0xFF0000, 0x000000},
      {"rgb decode",
       "<< /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Decode [1 0 1 0 1 0] >>",
       std::string("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF\x00\x00\x00", 12), 0x00FFFF, 0xFFFFFF},
      {"indexed 4 short palette",
       "<< /Width 2 /Height 2 /ColorSpace [/Indexed /DeviceRGB 1 <0000FF00FF00>] "
       "/BitsPerComponent 4 >>",
       std::string("\x01\x0F", 2), 0x0000FF, 0x00FF00},
      {"image mask", "<< /Width 2 /Height 2 /ImageMask true >>", std::string("\x40\x40", 2),
       0x000000, 0xFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SLImage* image = Image(c.dict, c.data);
    Surface s;
    SLState state;
    Place(&state, 64, 64, 0, 0);
    image->Draw(s.out(), s.ctx(), &identity_, &update_, 0, 0, &state);
    // Palette bitmaps are enlarged bilinearly: the corners keep their pixels.
    EXPECT_EQ(s.At(0, 0), c.topLeft) << std::hex << s.At(0, 0);
    EXPECT_EQ(s.At(63, 63), c.bottomRight) << std::hex << s.At(63, 63);
  }
}

}  // namespace
