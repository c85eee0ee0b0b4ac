#include <gtest/gtest.h>

#include "Classes/Bookshelf/Header/BookShelfTransferIndicator.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIRender.h"

namespace {

class IndicatorTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
  }
};

TEST_F(IndicatorTest, DownloadProgressVeilsAndFills) {
  auto d = BookShelfDownloadIndicator::alloc()->initWithFrame(CGRectMake(0, 0, 90, 120));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->backBageView()->frame(), CGRectMake(2, 102, 16, 16));
  EXPECT_EQ(d->arrowView()->frame(), CGRectMake(4, 104, 12, 12));
  EXPECT_TRUE(d->arrowImageView()->image());
  struct Case {
    float in, stored;
    bool veil;
    CGFloat veilHeight;
    bool disc;
    CGFloat discHeight;
  };
  const Case cases[] = {
      {0, 0, true, 120, false, 0},   {0.45f, 0.45f, true, 66, true, 7}, {1, 1, false, 0, true, 16},
      {1.5f, 1, false, 0, true, 16}, {-0.2f, 0, true, 120, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    d->setProgress(c.in);
    EXPECT_EQ(d->progress(), c.stored);
    EXPECT_EQ(!d->blackView()->isHidden(), c.veil);
    if (c.veil) {
      EXPECT_EQ(d->blackView()->frame(), CGRectMake(0, 0, 90, c.veilHeight));
    }
    EXPECT_EQ(!d->frontBageView()->isHidden(), c.disc);
    if (c.disc) {
      EXPECT_EQ(d->frontBageView()->frame(), CGRectMake(2, 118 - c.discHeight, 16, c.discHeight));
    }
  }
  // The veil darkens the cover above the downloaded part only.
  auto cover = UIView::alloc()->initWithFrame(CGRectMake(0, 0, 90, 120));
  cover->setBackgroundColor(UIColor::whiteColor());
  cover->addSubview(d);
  d->setProgress(0.5f);
  TestKit::advance(0.3);
  auto image = renderView(cover, 1);
  EXPECT_TRUE(TestKit::pixelAt(image, 45, 20).near(179, 179, 179, 255, 6));
  auto low = TestKit::pixelAt(image, 45, 100);
  EXPECT_TRUE(low.near(255, 255, 255)) << int(low.r) << " veil " << d->blackView()->frame().size.height << " " << image->size().height;
  // The dark green rises in the disc.
  auto px = TestKit::pixelAt(image, 10, 115);
  EXPECT_TRUE(px.near(67, 141, 36, 255, 20)) << int(px.r) << "," << int(px.g) << "," << int(px.b) << " dark " << CGRectGetMinY(d->frontBageView()->subviews()->objectAtIndexAs<UIView>(0)->frame());
}

TEST_F(IndicatorTest, ArrowsRunUntilTheirPassEnds) {
  struct Case {
    bool download;
    CGFloat startY, endY;
  };
  for (const Case& c : {Case{true, -10, 12}, Case{false, 10, -12}}) {
    SCOPED_TRACE(c.download);
    Ref<BookShelfUploadIndicator> i =
        c.download ? Ref<BookShelfUploadIndicator>(BookShelfDownloadIndicator::alloc()->initWithFrame(CGRectMake(0, 0, 90, 120)))
                   : BookShelfUploadIndicator::alloc()->initWithFrame(CGRectMake(0, 0, 90, 120));
    auto arrow = i->arrowImageView();
    const CGRect centred = arrow->frame();
    EXPECT_EQ(centred.origin, CGPointMake(2, 1));
    i->startAnimation();
    i->startAnimation();
    EXPECT_TRUE(i->animating());
    EXPECT_EQ(arrow->frame().origin.y, c.endY);  // end values apply at once
    TestKit::advance(1.0);
    EXPECT_EQ(arrow->frame().origin.y, c.endY);  // a second pass began from the start
    TestKit::advance(0.5);
    i->stopAnimation();
    EXPECT_EQ(arrow->frame(), CGRectMake(centred.origin.x, c.endY, centred.size.width, centred.size.height));
    TestKit::advance(0.6);
    EXPECT_FALSE(i->animating());
    EXPECT_EQ(arrow->frame(), centred);
    TestKit::advance(2);
    EXPECT_EQ(arrow->frame(), centred);
  }
}

}  // namespace
