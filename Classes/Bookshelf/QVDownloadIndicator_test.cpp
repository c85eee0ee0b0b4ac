#include <gtest/gtest.h>

#include <cmath>

#include "Classes/Bookshelf/Header/QVDownloadIndicator.h"
#include "Classes/Bookshelf/ShelfSupport_test.h"
#include "Platform/UIKit/Header/UIApplication.h"
#include "Platform/UIKit/Header/UIWindow.h"

namespace {

class RingTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
  }
};

TEST_F(RingTest, PercentPauseAndFailure) {
  auto window = TestKit::makeKeyWindow();
  auto host = UIView::alloc()->initWithFrame(CGRectMake(0, 0, 80, 80));
  host->setBackgroundColor(UIColor::whiteColor());
  window->addSubview(host);
  auto ring = QVDownloadIndicator::alloc()->initWithView(host);
  ASSERT_TRUE(ring);
  host->addSubview(ring);
  EXPECT_EQ(shelf_test::S(ring->labelText()), "0%");
  EXPECT_TRUE(ring->indicator()->isAnnular());
  struct Step {
    float show;
    const char* label;
    float ring;
    const char* picture;
  };
  for (const Step& s : {Step{0, "0%", 0, "ring-0"}, Step{45, "45%", 0.45f, "ring-45"}, Step{-1, "45%", 0.45f, nullptr}}) {
    SCOPED_TRACE(s.show);
    ring->setPaused(true);
    ring->show(s.show);
    EXPECT_EQ(shelf_test::S(ring->progressLabel()->text()), s.label);
    EXPECT_FLOAT_EQ(ring->indicator()->progress(), s.ring);
    EXPECT_FALSE(ring->indicator()->isPaused());
    EXPECT_FALSE(ring->progressLabel()->isHidden());
    ring->layoutIfNeeded();
    if (s.picture) shelf_test::Keep(host, s.picture);
  }
  // The label is centred and the disc drawn: dark where the ring is not, orange on the arc's start.
  ring->layoutIfNeeded();
  const CGRect label = ring->progressLabel()->frame();
  EXPECT_NEAR(CGRectGetMidX(label), 40, 1);
  auto image = renderView(host, 1);
  EXPECT_TRUE(TestKit::pixelAt(image, 40, 75).near(0.3 * 0.7 * 255 + 0.3 * 255, 0.3 * 0.7 * 255 + 0.3 * 255,
                                                   0.3 * 0.7 * 255 + 0.3 * 255, 255, 12));
  const int arcTop = int(std::round((80 - 3) / 2.0 - 4));  // radius r - 4 above the centre
  auto onArc = TestKit::pixelAt(image, 41, 40 - arcTop);
  EXPECT_GT(onArc.r, 200);
  EXPECT_LT(onArc.b, 120);
  // Paused or failed: the sign shows, the percentage hides.
  ring->setPaused(true);
  EXPECT_TRUE(ring->progressLabel()->isHidden());
  EXPECT_FALSE(ring->indicator()->pauseView()->isHidden());
  shelf_test::Keep(host, "ring-paused");
  ring->setFailed(true);
  EXPECT_TRUE(ring->indicator()->pauseView()->image());
  EXPECT_TRUE(ring->progressLabel()->isHidden());
  shelf_test::Keep(host, "ring-failed");
  ring->setFailed(false);
  EXPECT_FALSE(ring->progressLabel()->isHidden());
  EXPECT_TRUE(ring->indicator()->pauseView()->isHidden());
}

TEST_F(RingTest, OnAWindowItTurnsWithTheInterface) {
  auto window = TestKit::makeKeyWindow();
  auto app = UIApplication::sharedApplication();
  struct Case {
    NSInteger orientation;
    double angle;
    bool swapped;
  };
  for (const Case& c : {Case{4, -90, true}, Case{3, 90, true}, Case{2, 180, false}, Case{1, 0, false}}) {
    SCOPED_TRACE(c.orientation);
    app->setStatusBarOrientation(static_cast<UIInterfaceOrientation>(c.orientation));
    auto ring = QVDownloadIndicator::alloc()->initWithView(window);
    ASSERT_TRUE(ring);
    const CGAffineTransform t = ring->rotationTransform();
    EXPECT_NEAR(std::atan2(t.b, t.a) * 180 / M_PI, c.angle, 1e-6);
    const CGSize w = window->bounds().size;
    EXPECT_EQ(ring->bounds().size, c.swapped ? CGSizeMake(w.height, w.width) : w);
    // Laid on the window, it follows the next change.
    window->addSubview(ring);
    app->setStatusBarOrientation(static_cast<UIInterfaceOrientation>(1));
    ring->deviceOrientationDidChange(nullptr);
    TestKit::advance(0.5);
    EXPECT_NEAR(ring->rotationTransform().a, 1, 1e-9);
    EXPECT_EQ(ring->bounds().size, window->bounds().size);
    ring->removeFromSuperview();
  }
}

}  // namespace
