#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Classes/BaseModule/Categories/TestSupport.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/Graphics/Header/UIGraphics.h"

namespace {

using qv_test::PixelAt;
using qv_test::Px;
using qv_test::Rgba;

class QVResourceImagesTest : public qv_test::BaseModuleTest {
 protected:
  Ref<QVResourceObjects> o = QVResourceObjects::shareObject();
};

Ref<UIColor> Rgb(int r, int g, int b, double a = 1) {
  return UIColor::colorWithRed_green_blue_alpha(r / 255.0, g / 255.0, b / 255.0, a);
}

size_t Width(const Ref<UIImage>& i) { return CGImageGetWidth(i->CGImage()); }
size_t Height(const Ref<UIImage>& i) { return CGImageGetHeight(i->CGImage()); }

// Size in points, caps and the scale of every drawn background.
TEST_F(QVResourceImagesTest, SizesAndCaps) {
  const auto red = UIColor::redColor(), blue = UIColor::blueColor();
  struct Case {
    const char* what;
    std::function<Ref<UIImage>()> make;
    double w, h;
    long caps;
  };
  const Case cases[] = {
      {"rect fill", [&] { return o->makeRectBackgroundWithFillColor(red); }, 30, 30, 15},
      {"rect stroke", [&] { return o->makeRectBackgroundWithStrokeColor(red); }, 30, 30, 15},
      {"common fill", [&] { return o->makeCommonButtonBackgroundWithFillColor(red); }, 30, 30, 15},
      {"common stroke", [&] { return o->makeCommonButtonBackgroundWithStrokeColor(red); }, 30, 30, 15},
      {"common both", [&] { return o->makeCommonButtonBackgroundWithFillColor_andStrokeColor(red, blue); }, 30, 30,
       15},
      {"round 13.5", [&] { return o->makeRoundButtonBackgroundWithFillColor_radius(red, 13.5); }, 27, 27, 13},
      {"round stroke 8", [&] { return o->makeRoundButtonBackgroundWithStrokeColor_radius(red, 8); }, 16, 16, 8},
      {"round both 5", [&] { return o->makeRoundButtonBackgroundWithFillColor_andStrokeColor_radius(red, blue, 5); },
       10, 10, 5},
      {"field 6", [&] { return o->textFieldImageWithFillColor_strokeColor_radius(red, blue, 6); }, 12, 12, 6},
      {"digest selected", [&] { return o->buttonImageForDigest_andState(red, 4); }, 22, 22, 11},
      {"digest normal", [&] { return o->buttonImageForDigest_andState(red, 0); }, 26, 26, 13},
      {"digest highlighted", [&] { return o->buttonImageForDigest_andState(red, 1); }, 26, 26, 13},
      {"separator", [&] { return o->separatorImageWithColor(red); }, 1, 1, 0},
      {"border", [&] { return o->borderImageForColor_type(red, 15); }, 5, 5, 3},
      {"left", [&] { return o->leftButtonImageNormalState(); }, 30, 30, 15},
      {"left shelf", [&] { return o->leftShelfButtonImageHighlightedState(); }, 30, 30, 15},
      {"middle", [&] { return o->middleShelfButtonImageNormalState(); }, 30, 30, 6},
      {"right", [&] { return o->rightButtonImagehighlightedState(); }, 30, 30, 6},
      {"close", [&] { return o->closeButtonImagelinehightedState(); }, 10, 10, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto image = c.make();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size().width, c.w);
    EXPECT_EQ(image->size().height, c.h);
    EXPECT_EQ(image->scale(), 2);
    EXPECT_EQ(image->leftCapWidth(), c.caps);
    EXPECT_EQ(image->topCapHeight(), c.caps);
  }
  EXPECT_FALSE(o->makeRoundButtonBackgroundWithFillColor_radius(red, 0));
  EXPECT_FALSE(o->makeRoundButtonBackgroundWithFillColor_radius(red, -3));
}

// Colours agreeing to three decimals share one image; the type is part of
// the key.
TEST_F(QVResourceImagesTest, BorderCacheKeys) {
  auto a = o->borderImageForColor_type(Rgb(10, 20, 30, 0.5), 5);
  EXPECT_EQ(o->borderImageForColor_type(Rgb(10, 20, 30, 0.5), 5).get(), a.get());
  EXPECT_EQ(o->borderImageForColor_type(Rgb(10, 20, 30, 0.5004), 5).get(), a.get());
  EXPECT_NE(o->borderImageForColor_type(Rgb(10, 20, 30, 0.501), 5).get(), a.get());
  EXPECT_NE(o->borderImageForColor_type(Rgb(10, 20, 30, 0.5), 4).get(), a.get());
  // A pattern colour keys as all zero, and draws its lines in the pattern.
  auto pattern = UIColor::colorWithPatternImage(qv_test::Solid(2, 2, Rgba(0, 0, 255)));
  EXPECT_TRUE(o->borderImageForColor_type(pattern, 1));
  EXPECT_EQ(o->borderImageForColor_type(pattern, 1).get(), o->borderImageForColor_type(Rgb(0, 0, 0, 0), 1).get());
}

// Each set bit draws one edge a device pixel wide, at scales 2 and 3.
TEST_F(QVResourceImagesTest, BorderEdgesFollowTheBits) {
  for (CGFloat scale : {2.0, 3.0}) {
    UIGraphicsSetMainScreenScale(scale);
    // A colour of its own per scale, so neither comes from the cache.
    const auto colour = Rgb(255, 0, 0, scale == 2 ? 1.0 : 0.999);
    struct Case {
      NSInteger type;
      bool top, left, bottom, right;
    };
    for (const Case& c : {Case{5, true, false, true, false}, Case{10, false, true, false, true},
                          Case{15, true, true, true, true}, Case{0, false, false, false, false},
                          Case{1, true, false, false, false}}) {
      SCOPED_TRACE(testing::Message() << "scale " << scale << " type " << c.type);
      auto image = o->borderImageForColor_type(colour, c.type);
      ASSERT_EQ(Width(image), size_t(5 * scale));
      const size_t n = Width(image), mid = n / 2;
      EXPECT_EQ(PixelAt(image, mid, 0).a > 0, c.top);
      EXPECT_EQ(PixelAt(image, 0, mid).a > 0, c.left);
      EXPECT_EQ(PixelAt(image, mid, n - 1).a > 0, c.bottom);
      EXPECT_EQ(PixelAt(image, n - 1, mid).a > 0, c.right);
      // One pixel deep: the next row and column in stay clear.
      EXPECT_EQ(PixelAt(image, mid, 1).a, 0);
      EXPECT_EQ(PixelAt(image, 1, mid).a, 0);
      EXPECT_EQ(PixelAt(image, mid, mid).a, 0);
      if (c.top) {
        EXPECT_GT(PixelAt(image, mid, 0).r, 0);
      }
    }
  }
}

TEST_F(QVResourceImagesTest, ButtonPaint) {
  for (CGFloat scale : {2.0, 3.0}) {
    UIGraphicsSetMainScreenScale(scale);
    SCOPED_TRACE(scale);
    const size_t n = size_t(30 * scale), mid = n / 2;
    // Filled rectangles and rounded rectangles: the colour in the middle,
    // rounded corners clear.
    auto rect = o->makeRectBackgroundWithFillColor(Rgb(0, 128, 0));
    EXPECT_EQ(PixelAt(rect, 0, 0), Rgba(0, 128, 0));
    auto common = o->makeCommonButtonBackgroundWithFillColor_andStrokeColor(Rgb(0, 0, 255), Rgb(255, 0, 0));
    EXPECT_EQ(PixelAt(common, mid, mid), Rgba(0, 0, 255));
    EXPECT_EQ(PixelAt(common, 0, 0).a, 0);
    EXPECT_GT(PixelAt(common, mid, 0).r, 100) << "the outline along the top";
    // A round button is a disc: clear corners, the colour at the centre.
    auto round = o->makeRoundButtonBackgroundWithFillColor_radius(Rgb(255, 0, 0), 10);
    EXPECT_EQ(PixelAt(round, size_t(10 * scale), size_t(10 * scale)), Rgba(255, 0, 0));
    EXPECT_EQ(PixelAt(round, 0, 0).a, 0);
    // The outline-only round button is hollow.
    auto ring = o->makeRoundButtonBackgroundWithStrokeColor_radius(Rgb(255, 0, 0), 10);
    EXPECT_EQ(PixelAt(ring, size_t(10 * scale), size_t(10 * scale)).a, 0);
    EXPECT_GT(PixelAt(ring, size_t(10 * scale), size_t(0.5 * scale)).a, 0) << "a hairline half a point in";
    // The separator's hairline lies on its bottom pixel row.
    auto sep = o->separatorImageWithColor(Rgb(0, 0, 0));
    EXPECT_EQ(PixelAt(sep, 0, 0).a, 0);
    EXPECT_GT(PixelAt(sep, 0, size_t(scale) - 1).a, 0);
  }
}

// The segmented pieces: drawn once, white insides with grey outlines, the
// inner edge of an end left open so pieces join.
TEST_F(QVResourceImagesTest, SegmentPieces) {
  EXPECT_EQ(o->leftButtonImageNormalState().get(), o->leftButtonImageNormalState().get());
  EXPECT_EQ(o->closeButtonImageNormalState().get(), o->closeButtonImageNormalState().get());
  EXPECT_NE(o->middleButtonImageNormalState().get(), o->middleButtonImagehighlightedState().get());

  auto middle = o->middleButtonImageNormalState();
  for (size_t y = 0; y < Height(middle); ++y)
    for (size_t x = 0; x < Width(middle); ++x) ASSERT_EQ(PixelAt(middle, x, y).a, 0) << x << "," << y;

  const size_t n = 60, mid = 30;  // scale 2
  auto left = o->leftButtonImageNormalState();
  EXPECT_EQ(PixelAt(left, mid, mid), Rgba(255, 255, 255));
  EXPECT_EQ(PixelAt(left, n - 1, mid), Rgba(255, 255, 255)) << "right edge open";
  EXPECT_LT(PixelAt(left, 0, mid).r, 255) << "left edge outlined";
  EXPECT_EQ(PixelAt(left, 0, 0).a, 0) << "rounded corner";
  auto right = o->rightButtonImageNormalState();
  EXPECT_EQ(PixelAt(right, 0, mid), Rgba(255, 255, 255)) << "left edge open";
  EXPECT_LT(PixelAt(right, n - 1, mid).r, 255);
  EXPECT_EQ(PixelAt(right, n - 1, 0).a, 0);
  EXPECT_EQ(PixelAt(o->leftButtonImagehighlightedState(), mid, mid), Rgba(153, 153, 153));
  EXPECT_EQ(PixelAt(o->rightShelfButtonImageNormalState(), mid, mid).a, 0) << "shelf outline has no fill";
  EXPECT_EQ(PixelAt(o->rightShelfButtonImageHighlightedState(), mid, mid), Rgba(255, 255, 255));
  EXPECT_EQ(PixelAt(o->middleShelfButtonImageHighlightedState(), 0, 0), Rgba(255, 255, 255));
  EXPECT_EQ(PixelAt(o->middleShelfButtonImageNormalState(), mid, mid).a, 0);
  EXPECT_GT(PixelAt(o->middleShelfButtonImageNormalState(), 0, mid).a, 0);
  // The close cross: both diagonals, a clear middle of each edge.
  auto cross = o->closeButtonImageNormalState();
  EXPECT_GT(PixelAt(cross, 1, 1).a, 0);
  EXPECT_GT(PixelAt(cross, 18, 1).a, 0);
  EXPECT_EQ(PixelAt(cross, 10, 0).a, 0);
  EXPECT_LT(PixelAt(o->closeButtonImagelinehightedState(), 10, 10).a, PixelAt(cross, 10, 10).a);
}

TEST_F(QVResourceImagesTest, CompassGradient) {
  const auto red = Rgb(255, 0, 0), blue = Rgb(0, 0, 255);
  auto across = o->createCompassWithSize_color_andSecondColor_andIsHorizontal(CGSizeMake(100, 10), red, blue, true);
  ASSERT_TRUE(across);
  EXPECT_EQ(across->scale(), 1);
  EXPECT_EQ(Width(across), 100u);
  EXPECT_GT(PixelAt(across, 0, 5).r, 240);
  EXPECT_GT(PixelAt(across, 99, 5).b, 240);
  EXPECT_EQ(PixelAt(across, 50, 0), PixelAt(across, 50, 9)) << "constant down a column";
  auto down = o->createCompassWithSize_color_andSecondColor_andIsHorizontal(CGSizeMake(10, 100), red, blue, false);
  EXPECT_GT(PixelAt(down, 5, 0).r, 240);
  EXPECT_GT(PixelAt(down, 5, 99).b, 240);
  EXPECT_EQ(PixelAt(down, 0, 50), PixelAt(down, 9, 50));
  auto pattern = UIColor::colorWithPatternImage(qv_test::Solid(2, 2, Rgba(0, 0, 255)));
  EXPECT_FALSE(o->createCompassWithSize_color_andSecondColor_andIsHorizontal(CGSizeMake(10, 10), pattern, blue, true));
}

}  // namespace
