#include <gtest/gtest.h>

#include "Classes/Bookshelf/Header/QVBadgeView.h"
#include "Classes/Bookshelf/Header/ShelfResource.h"
#include "Platform/TestKit/Header/TestKit.h"

namespace {

class ShelfResourceTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
  }
};

TEST_F(ShelfResourceTest, ImagesHaveTheirSizesCapsAndColours) {
  auto res = ShelfResource::shareInstance();
  ASSERT_EQ(res, ShelfResource::shareInstance());
  struct Case {
    const char* name;
    Ref<UIImage> image;
    CGFloat side;
    NSInteger cap;
    int r, g, b;  // at the centre
  };
  const Case cases[] = {
      {"cover shadow", res->coverShadowImage(), 20, 10, 255, 255, 255},
      {"group tile", res->groupBackgroundImage(), 20, 10, 238, 236, 233},
      {"red", res->reaBageImage(), 16, 8, 231, 62, 54},
      {"small red", res->reaSmallBageImage(), 8, 4, 231, 62, 54},
      {"light green", res->lightGreenBageImage(), 16, 8, 130, 193, 97},
      {"dark green", res->darkGreenBageImage(), 16, 8, 67, 141, 36},
      {"light blue", res->lightBlueBageImage(), 16, 8, 103, 164, 203},
      {"dark blue", res->darkBlueBageImage(), 16, 8, 75, 133, 170},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.image);
    EXPECT_EQ(c.image->size(), CGSizeMake(c.side, c.side));
    EXPECT_EQ(c.image->leftCapWidth(), c.cap);
    EXPECT_EQ(c.image->topCapHeight(), c.cap);
    const CGFloat s = c.image->scale();
    // The squares sit 4 in and 2 down: their centre is (10, 8).
    const CGFloat cy = c.side == 20 ? 8 : c.side / 2;
    auto p = TestKit::pixelAt(c.image, int(c.side / 2 * s), int(cy * s));
    EXPECT_TRUE(p.near(c.r, c.g, c.b)) << int(p.r) << "," << int(p.g) << "," << int(p.b);
    // The corner is transparent.
    EXPECT_EQ(TestKit::pixelAt(c.image, 0, 0).a, 0);
  }
  // The same object every time.
  EXPECT_EQ(res->coverShadowImage(), res->coverShadowImage());
  EXPECT_EQ(res->reaBageImage(), res->reaBageImage());
  // The shadow lies below the cover square, not above it.
  auto shadow = res->coverShadowImage();
  const CGFloat s = shadow->scale();
  EXPECT_GT(TestKit::pixelAt(shadow, int(10 * s), int(16 * s)).a, 3 * TestKit::pixelAt(shadow, int(10 * s), 0).a);
}

TEST_F(ShelfResourceTest, DiscOfAnySize) {
  auto disc = ShelfResource::circleImageWithFillColor_strokeColor_diameter_andLineWidth(
      UIColor::blackColor(), UIColor::whiteColor(), 20, 3);
  ASSERT_TRUE(disc);
  EXPECT_EQ(disc->size(), CGSizeMake(23, 23));
  EXPECT_EQ(disc->leftCapWidth(), 11);  // 11.5 cut down
  const CGFloat s = disc->scale();
  EXPECT_TRUE(TestKit::pixelAt(disc, int(11.5 * s), int(11.5 * s)).near(0, 0, 0));
  EXPECT_TRUE(TestKit::pixelAt(disc, int(11.5 * s), int(1.5 * s)).near(255, 255, 255));
}

TEST_F(ShelfResourceTest, BadgeGrowsLeftAndHidesWhenEmpty) {
  auto badge = QVBadgeView::alloc()->initWithFrame(CGRectMake(2, 2, 16, 16));
  ASSERT_TRUE(badge);
  EXPECT_FALSE(badge->isUserInteractionEnabled());
  EXPECT_TRUE(badge->container()->isHidden());
  EXPECT_EQ(badge->frame(), CGRectMake(2, 2, 16, 16));

  badge->setBadgeValue("7"_ns);
  EXPECT_FALSE(badge->container()->isHidden());
  EXPECT_EQ(badge->frame(), CGRectMake(2, 2, 16, 16));
  EXPECT_TRUE(badge->badgeValue()->isEqualToString("7"_ns));

  badge->setBadgeValue("12345"_ns);
  const CGRect wide = badge->frame();
  EXPECT_GT(wide.size.width, 16);
  EXPECT_EQ(CGRectGetMaxX(wide), 18);
  EXPECT_EQ(wide.size.height, 16);
  EXPECT_EQ(badge->imgBackground()->frame().size.width, wide.size.width);

  for (const auto& empty : {Ref<NSString>(), ""_ns}) {
    badge->setBadgeValue(empty);
    EXPECT_TRUE(badge->container()->isHidden());
    badge->setBadgeValue("3"_ns);
    EXPECT_FALSE(badge->container()->isHidden());
  }
  // A frame that is not 16 square at first takes the disc's size about its centre.
  auto other = QVBadgeView::alloc()->initWithFrame(CGRectMake(0, 0, 40, 40));
  EXPECT_EQ(other->frame(), CGRectMake(12, 12, 16, 16));
}

}  // namespace
