#include "Classes/BaseModule/Views/Header/UIView_QVNightMode.h"

#include <gtest/gtest.h>

#include <vector>

#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/BaseModule/Views/Header/QVCustomBackgroundView.h"
#include "Classes/BaseModule/Views/Header/QvBorderCollectionViewCell.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UIRender.h"

namespace {

namespace nm = UIView_QVNightMode;

// Blue, green, red, alpha of one pixel.
std::vector<int> Pixel(const Ref<UIImage>& image, size_t x, size_t y) {
  const CGImageRef& cg = image->CGImage();
  const uint8_t* p = CGImageGetDataProvider(cg)->bytes() + CGImageGetBytesPerRow(cg) * y + x * 4;
  return {p[0], p[1], p[2], p[3]};
}

class NightModeViewsTest : public TestKit::UITestCase {
 protected:
  // The switch's faces and frames are the app bundle's.
  void SetUp() override {
    UITestCase::SetUp();
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
  }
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

// Made hidden at its standard place, which keeps to the bottom right
// corner; the face centred, rounded to whole points.
TEST_F(NightModeViewsTest, SwitchButtonStandardPlace) {
  struct Case {
    const char* profile;
    CGFloat side, right, above;  // above: from the bottom edge to the button's top
    CGFloat faceOffset;
  } cases[] = {
      {"iphone6", 49, 10, 115 + 49, 10},  // (49 - 30) / 2 = 9.5 rounds away from zero
      {"iphone6plus", 50, 15, 139 + 50, 10},
      {"ipad", 68, 10, 145 + 68, 19},
  };
  for (const auto& c : cases) {
    TestKit::useProfile(c.profile);
    auto view = UIView::new_()->initWithFrame(CGRectMake(0, 0, 400, 700));
    nm::setSwitchButtonStatus(view, true);
    auto button = as<UIButton>(view->viewWithTag(nm::kSwitchButtonTag));
    ASSERT_TRUE(button) << c.profile;
    EXPECT_TRUE(CGRectEqualToRect(button->frame(), CGRectMake(400 - c.right - c.side, 700 - c.above, c.side, c.side)))
        << c.profile;
    EXPECT_TRUE(button->isHidden()) << c.profile;
    EXPECT_TRUE(button->isSelected()) << c.profile;
    auto face = as<UIImageView>(button->viewWithTag(nm::kSwitchButtonImageTag));
    ASSERT_TRUE(face) << c.profile;
    EXPECT_TRUE(CGRectEqualToRect(face->frame(), CGRectMake(c.faceOffset, c.faceOffset, 30, 30))) << c.profile;
    EXPECT_TRUE(face->isHighlighted()) << c.profile;

    // Once only; the status follows on the one there is.
    nm::makeSwitchButton(view, CGRectMake(0, 0, 10, 10));
    nm::setSwitchButtonStatus(view, false);
    int buttons = 0;
    for (const auto& v : view->subviewList()) buttons += v->tag() == nm::kSwitchButtonTag;
    EXPECT_EQ(buttons, 1) << c.profile;
    EXPECT_FALSE(button->isSelected()) << c.profile;
    EXPECT_FALSE(face->isHighlighted()) << c.profile;

    view->setFrame(CGRectMake(0, 0, 500, 800));
    EXPECT_EQ(button->frame().origin.x, 500 - c.right - c.side) << c.profile << ": keeps to the right";
    EXPECT_EQ(button->frame().origin.y, 800 - c.above) << c.profile << ": keeps to the bottom";
    nm::setSwitchButtonHidden(view, false);
    EXPECT_FALSE(button->isHidden()) << c.profile;
  }
}

// A tap flips the button, plays the change once on the clock and tells
// the reading screen which side it now shows.
TEST_F(NightModeViewsTest, SwitchTapPostsTheNewSide) {
  auto window = TestKit::makeKeyWindow();
  window->addSubview(root);
  nm::makeSwitchButton(root, CGRectMake(250, 400, 50, 50));
  nm::setSwitchButtonHidden(root, false);
  auto button = root->viewWithTag(nm::kSwitchButtonTag);
  auto face = as<UIImageView>(root->viewWithTag(nm::kSwitchButtonImageTag));
  ASSERT_TRUE(button && face);

  std::vector<std::pair<id, id>> posted;  // object, "nightmode"
  id token = NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
      kSwitchNightModeClicked, nullptr, nullptr, [&posted](const Ref<NSNotification>& note) {
        posted.emplace_back(note->object(), note->userInfo() ? note->userInfo()->objectForKey("nightmode"_ns) : nullptr);
      });
  struct Step {
    bool night;
    NSUInteger frames;
  } steps[] = {{true, 17}, {false, 24}, {true, 17}};
  for (const auto& step : steps) {
    posted.clear();
    TestKit::tap(button);
    ASSERT_EQ(posted.size(), 1u) << step.night;
    EXPECT_EQ(posted[0].first.get(), root.get());
    auto flag = as<NSNumber>(posted[0].second);
    ASSERT_TRUE(flag) << step.night;
    EXPECT_EQ(flag->boolValue(), step.night);
    EXPECT_EQ(as<UIControl>(button)->isSelected(), step.night);
    EXPECT_EQ(face->isHighlighted(), step.night);
    EXPECT_EQ(send(face->animationImages(), &NSArray::count), step.frames) << step.night;
    EXPECT_TRUE(face->isAnimating()) << step.night;
    TestKit::advance(0.25);
    EXPECT_FALSE(face->isAnimating()) << "played once, in 0.2 s";
  }
  NSNotificationCenter::defaultCenter()->removeObserver(token);
}

TEST_F(NightModeViewsTest, BorderCellShowsItsEdges) {
  auto cell = as<QvBorderCollectionViewCell>(
      QvBorderCollectionViewCell::alloc()->initWithFrame(CGRectMake(0, 0, 100, 60)));
  cell->setBackgroundView(UIView::new_()->initWithFrame(cell->bounds()));
  EXPECT_EQ(cell->cellBorder(), 0);
  EXPECT_FALSE(cell->backgroundImageView());
  auto grey = UIColor::colorWithRed_green_blue_alpha(204 / 255.0, 204 / 255.0, 204 / 255.0, 1);
  auto expectTopAndBottom = [&](const char* what) {
    auto lines = cell->backgroundImageView();
    ASSERT_TRUE(lines) << what;
    EXPECT_EQ(lines->superview().get(), cell->backgroundView().get()) << what;
    EXPECT_TRUE(CGRectEqualToRect(lines->frame(), cell->backgroundView()->bounds())) << what;
    EXPECT_EQ(lines->image().get(), QVResourceObjects::shareObject()->borderImageForColor_type(grey, 5).get()) << what;
    auto shot = renderView(cell, 2);
    ASSERT_TRUE(shot) << what;
    for (size_t y : {size_t{0}, size_t{119}}) {
      auto p = Pixel(shot, 100, y);  // premultiplied: a hairline covers part of the pixel
      ASSERT_GT(p[3], 0) << what << ": line at row " << y;
      EXPECT_NEAR(p[0] * 255.0 / p[3], 204, 2) << what << ": grey at row " << y;
      EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]) << what;
    }
    EXPECT_EQ(Pixel(shot, 0, 60)[3], 0) << what << ": no left edge";
    EXPECT_EQ(Pixel(shot, 100, 60)[3], 0) << what << ": nothing inside";
  };
  cell->setCellBorder(5);
  expectTopAndBottom("first border");

  // The same edges again leave the image alone.
  cell->backgroundImageView()->setImage(nullptr);
  cell->setCellBorder(5);
  EXPECT_FALSE(cell->backgroundImageView()->image());

  cell->setCellBorder(0);
  EXPECT_FALSE(cell->backgroundImageView());
  EXPECT_EQ(cell->backgroundView()->subviewList().size(), 0u);
  cell->setCellBorder(5);
  expectTopAndBottom("after none");
  cell->setCellBorder(15);
  EXPECT_EQ(cell->backgroundView()->subviewList().size(), 1u) << "one view for every border";

  // Without a background view of its own the cell makes one for the border.
  auto bare = as<QvBorderCollectionViewCell>(
      QvBorderCollectionViewCell::alloc()->initWithFrame(CGRectMake(0, 0, 40, 40)));
  bare->setCellBorder(1);
  ASSERT_TRUE(bare->backgroundView());
  EXPECT_EQ(bare->backgroundImageView()->superview().get(), bare->backgroundView().get());
}

}  // namespace
