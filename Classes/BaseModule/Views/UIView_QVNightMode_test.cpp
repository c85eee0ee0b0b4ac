#include "Classes/BaseModule/Views/Header/UIView_QVNightMode.h"

#include <gtest/gtest.h>

#include <vector>

#include "Classes/BaseModule/Views/Header/QVCustomBackgroundView.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIRender.h"

namespace {

namespace nm = UIView_QVNightMode;

class NightModeViewsTest : public TestKit::UITestCase {
 protected:
  Ref<UIView> root = UIView::new_()->initWithFrame(CGRectMake(0, 0, 320, 480));
  int Masks() {
    int n = 0;
    for (const auto& v : root->subviewList()) n += v->tag() == nm::kNightMaskTag;
    return n;
  }
};

TEST_F(NightModeViewsTest, MaskIsMadeOnceAndFollowsTheView) {
  root->addSubview(UIView::new_()->initWithFrame(CGRectMake(0, 0, 10, 10)));
  nm::makeNightMaskViews(root);
  nm::makeNightMaskViews(root);
  ASSERT_EQ(Masks(), 1);
  auto mask = root->viewWithTag(nm::kNightMaskTag);
  EXPECT_EQ(root->subviewList().back().get(), mask.get()) << "on top";
  EXPECT_TRUE(CGRectEqualToRect(mask->frame(), root->bounds()));
  EXPECT_NEAR(mask->alpha(), 0.4, 1e-6);
  EXPECT_FALSE(mask->isUserInteractionEnabled());
  root->setFrame(CGRectMake(0, 0, 480, 320));
  EXPECT_TRUE(CGRectEqualToRect(mask->frame(), root->bounds())) << "resizes with the view";
  CGFloat r = 1, g = 1, b = 1, a = 0;
  ASSERT_TRUE(mask->backgroundColor()->getRed_green_blue_alpha(&r, &g, &b, &a));
  EXPECT_EQ(r + g + b, 0);
  EXPECT_EQ(a, 1);
}

// Taken away at once, or faded over three seconds on the clock.
TEST_F(NightModeViewsTest, MaskRemoval) {
  nm::removeNightMaskViews(root, true);  // nothing to remove
  nm::removeNightMaskViews(root, false);
  nm::makeNightMaskViews(root);
  nm::removeNightMaskViews(root, false);
  EXPECT_EQ(Masks(), 0);

  nm::makeNightMaskViews(root);
  nm::removeNightMaskViews(root, true);
  TestKit::advance(2.9);
  ASSERT_EQ(Masks(), 1) << "still fading";
  EXPECT_GT(root->viewWithTag(nm::kNightMaskTag)->layer()->presentationLayer()->opacity(), 0);
  TestKit::advance(0.2);
  EXPECT_EQ(Masks(), 0);
  // A new mask can follow.
  nm::makeNightMaskViews(root);
  EXPECT_EQ(Masks(), 1);

  // Night again halfway through a fade: the mask stays, whole.
  nm::removeNightMaskViews(root, true);
  TestKit::advance(1.5);
  nm::makeNightMaskViews(root);
  TestKit::advance(3);
  ASSERT_EQ(Masks(), 1);
  EXPECT_NEAR(root->viewWithTag(nm::kNightMaskTag)->alpha(), 0.4, 1e-6);
  EXPECT_NEAR(root->viewWithTag(nm::kNightMaskTag)->layer()->presentationLayer()->opacity(), 0.4, 1e-6);
}

// The switch button is found by its tag wherever it is made.
TEST_F(NightModeViewsTest, FrontOrderAndTheSwitch) {
  auto button = UIView::new_()->initWithFrame(CGRectMake(250, 400, 50, 50));
  button->setTag(nm::kSwitchButtonTag);
  root->addSubview(button);
  nm::makeNightMaskViews(root);
  auto page = UIView::new_()->initWithFrame(root->bounds());
  root->addSubview(page);
  nm::bringNightModeViewsToFront(root);
  const auto& order = root->subviewList();
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order[1].get(), button.get());
  EXPECT_EQ(order[2]->tag(), nm::kNightMaskTag);
  // The mask takes no touches: the button under it still answers.
  EXPECT_EQ(root->hitTest_withEvent(CGPointMake(275, 425), nullptr).get(), button.get());

  root->addSubview(page);
  nm::bringSwitchButtonToFront(root);
  EXPECT_EQ(root->subviewList().back().get(), button.get());
  nm::setSwitchButtonHidden(root, true);
  EXPECT_TRUE(button->isHidden());
  nm::setSwitchButtonHidden(root, false);
  EXPECT_FALSE(button->isHidden());
  nm::removeSwitchModeButton(root, true);
  EXPECT_FALSE(root->viewWithTag(nm::kSwitchButtonTag));
  nm::bringNightModeViewsToFront(root);  // without a button
  EXPECT_EQ(root->subviewList().back()->tag(), nm::kNightMaskTag);
}

TEST_F(NightModeViewsTest, BlockDrawnView) {
  auto window = TestKit::makeKeyWindow();
  auto view = as<QVCustomBackgroundView>(QVCustomBackgroundView::alloc()->initWithFrame(CGRectMake(10, 10, 40, 20)));
  window->addSubview(view);
  // Without a block: nothing of its own.
  auto blank = renderView(view, 2);
  ASSERT_TRUE(blank);
  std::vector<CGRect> calls;
  view->setDrawingBlock([&calls](CGRect bounds, CGRect rect) {
    calls.push_back(bounds);
    calls.push_back(rect);
    UIColor::redColor()->setFill();
    UIRectFill(CGRectMake(0, 0, 20, 20));
  });
  TestKit::runUntilIdle();
  auto drawn = renderView(view, 2);
  ASSERT_GE(calls.size(), 2u);
  EXPECT_TRUE(CGRectEqualToRect(calls[0], CGRectMake(0, 0, 40, 20)));
  EXPECT_TRUE(CGRectEqualToRect(calls[1], CGRectMake(0, 0, 40, 20)));
  const auto px = [](const Ref<UIImage>& image, size_t x, size_t y) {
    const CGImageRef& cg = image->CGImage();
    const uint8_t* p = CGImageGetDataProvider(cg)->bytes() + CGImageGetBytesPerRow(cg) * y + x * 4;
    return std::vector<int>{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(px(drawn, 5, 5), (std::vector<int>{0, 0, 255, 255})) << "the block's red";
  EXPECT_EQ(px(drawn, 60, 5), px(blank, 60, 5)) << "outside the block's paint nothing changes";
  EXPECT_NE(px(blank, 5, 5), px(drawn, 5, 5));
}

}  // namespace
