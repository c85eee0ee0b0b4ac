#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "Classes/BaseModule/Categories/Localized.h"
#include "Classes/BaseModule/Controls/Header/QVActivityIndicator.h"
#include "Classes/BaseModule/Controls/Header/QVLoadingIndicator.h"
#include "Classes/BaseModule/Controls/Header/QVNavViewController.h"
#include "Classes/BaseModule/Controls/Header/QVPatternImageView.h"
#include "Classes/BaseModule/Controls/Header/QVRightImageButton.h"
#include "Classes/BaseModule/Controls/Header/QVTextField.h"
#include "Classes/BaseModule/Categories/Header/UIImage_QVExtend.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/UIKit/Header/UIRender.h"
#include "Platform/UIKit/Header/UIScreen.h"

namespace {

class SmallControlsTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
  }
};

Ref<UIView> View(CGFloat w, CGFloat h) { return UIView::alloc()->initWithFrame(CGRectMake(0, 0, w, h)); }

// Counts how often it is moved between views.
class CountingIndicator : public QVLoadingIndicator {
  NS_CLASS(CountingIndicator, QVLoadingIndicator)
 public:
  void didMoveToSuperview() override { ++moves; }
  int moves = 0;
};

TEST_F(SmallControlsTest, LoadingIndicatorComesFromItsInterfaceFile) {
  auto indicator = QVLoadingIndicator::loadFromInterfaceFile();
  ASSERT_TRUE(indicator);
  ASSERT_TRUE(indicator->activityIndicator() && indicator->labelLoading() && indicator->bgView());
  EXPECT_TRUE(indicator->labelLoading()->text()->isEqualToString(qv_detail::Localized("STRING_LOADING"_ns)));
  EXPECT_FALSE(indicator->labelLoading()->text()->isEqualToString("STRING_LOADING"_ns));
  EXPECT_EQ(indicator->bgView()->layer()->cornerRadius(), 8);
  EXPECT_TRUE(indicator->bgView()->layer()->masksToBounds());

  // A placeholder from another file is replaced, keeping its own looks.
  auto placeholder = QVLoadingIndicator::alloc()->initWithFrame(CGRectMake(5, 6, 70, 80));
  placeholder->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin);
  placeholder->setAlpha(0.5);
  placeholder->setHidden(true);
  placeholder->setBackgroundColor(UIColor::redColor());
  auto coder = NSCoder::new_();
  auto real = as<QVLoadingIndicator>(UINibLoading::decodeView(placeholder, coder));
  ASSERT_TRUE(real);
  EXPECT_NE(real, placeholder);
  EXPECT_TRUE(real->activityIndicator());
  EXPECT_EQ(real->frame(), CGRectMake(5, 6, 70, 80));
  EXPECT_EQ(real->autoresizingMask(), UIViewAutoresizingFlexibleTopMargin);
  EXPECT_EQ(real->alpha(), 0.5);
  EXPECT_TRUE(real->isHidden());
  EXPECT_TRUE(real->backgroundColor()->isEqual(UIColor::redColor()));
  // A real one stays itself.
  EXPECT_EQ(UINibLoading::decodeView(real, coder), real);
  EXPECT_FALSE(UINibLoading::loadNibNamed_owner_options(NSBundle::mainBundle(), "NoSuchFile"_ns, nullptr, nullptr));
}

TEST_F(SmallControlsTest, LoadingIndicatorCentresItselfAndMovesOnlyWhenItMust) {
  auto indicator = as<CountingIndicator>(CountingIndicator::alloc()->initWithFrame(CGRectMake(0, 0, 100, 100)));
  auto spinner = UIActivityIndicatorView::alloc()->initWithActivityIndicatorStyle(UIActivityIndicatorViewStyleGray);
  indicator->addSubview(spinner);
  indicator->setActivityIndicator(spinner);
  auto host = View(321, 481);
  indicator->startAnimatingCenterInView(host);
  EXPECT_EQ(indicator->center(), CGPointMake(160, 240));
  EXPECT_TRUE(indicator->isAnimating());
  EXPECT_FALSE(indicator->isHidden());
  const int moves = indicator->moves;
  auto cover = View(10, 10);
  host->addSubview(cover);
  indicator->startAnimatingCenterInView(host);
  EXPECT_EQ(indicator->moves, moves) << "not removed and re-added";
  EXPECT_EQ(host->subviewList().back(), indicator) << "brought to the front";

  indicator->stopAnimating();
  EXPECT_FALSE(indicator->isAnimating());
  EXPECT_TRUE(indicator->isHidden());
  EXPECT_EQ(indicator->superview(), host);

  auto other = View(200, 100);
  indicator->startAnimatingCenterInView(other);
  EXPECT_EQ(indicator->superview(), other);
  EXPECT_EQ(indicator->center(), CGPointMake(100, 50));
  EXPECT_TRUE(host->subviewList().back() == cover);
}

TEST_F(SmallControlsTest, PatternViewTilesUprightOrShowsOnlyItsBackground) {
  // A 4 x 4 tile: red top half, blue bottom half.
  auto tile = UIImage_QVExtend::qvDrawImageWithSize_drawingBlock(CGSizeMake(4, 4), [](const CGContextRef& c, CGSize) {
    CGContextSetFillColorWithColor(c, UIColor::redColor()->CGColor());
    CGContextFillRect(c, CGRectMake(0, 0, 4, 2));
    CGContextSetFillColorWithColor(c, UIColor::blueColor()->CGColor());
    CGContextFillRect(c, CGRectMake(0, 2, 4, 2));
  });
  auto tiled = QVPatternImageView::alloc()->initWithFrame_andImage(CGRectMake(0, 0, 12, 12), tile);
  auto image = renderView(tiled, 1);
  ASSERT_TRUE(image);
  for (int y : {0, 4, 8}) {
    EXPECT_TRUE(TestKit::pixelAt(image, 5, y).near(255, 0, 0)) << y;
    EXPECT_TRUE(TestKit::pixelAt(image, 5, y + 3).near(0, 0, 255)) << y;
  }
  auto bare = as<QVPatternImageView>(QVPatternImageView::alloc()->initWithFrame(CGRectMake(0, 0, 12, 12)));
  bare->setBackgroundColor(UIColor::blackColor());
  auto dark = renderView(bare, 1);
  EXPECT_TRUE(TestKit::pixelAt(dark, 6, 6).near(0, 0, 0));
}

TEST_F(SmallControlsTest, NavContainerWrapsItsStack) {
  auto root = QVViewController::alloc()->init();
  auto nav = QVNavViewController::alloc()->initWithRootController(root);
  ASSERT_TRUE(nav && nav->navViewController());
  EXPECT_EQ(nav->rootViewController(), root);
  EXPECT_EQ(nav->topViewController(), root);
  nav->view();
  auto stack = nav->navViewController()->view();
  EXPECT_EQ(stack->superview(), nav->view());
  EXPECT_EQ(stack->frame(), nav->view()->bounds());
  EXPECT_TRUE(nav->navViewController()->isNavigationBarHidden());
  EXPECT_EQ(nav->childViewControllers()->count(), 0u) << "the stack is not a child";

  // The presenter lives in an app-screen root.
  auto presenter = QVViewController::alloc()->init();
  nav->setModalingController(presenter);
  EXPECT_EQ(root->modalingController(), presenter);
  EXPECT_EQ(nav->modalingController(), presenter);
  root->setModalingController(nullptr);
  EXPECT_FALSE(nav->modalingController()) << "nothing kept in the container";

  // Any other root: kept weakly in the container.
  auto plainRoot = UIViewController::alloc()->init();
  auto other = QVNavViewController::alloc()->initWithRootController(plainRoot);
  other->setModalingController(presenter);
  EXPECT_EQ(other->modalingController(), presenter);

  // Corners follow the frame view's radius; 0 keeps them square.
  other->backgroundView()->setRoundRadius(0);
  other->onSetRoundRadius();
  EXPECT_EQ(other->view()->layer()->cornerRadius(), 0);
  EXPECT_FALSE(other->view()->layer()->masksToBounds());
  other->backgroundView()->setRoundRadius(6);
  other->onSetRoundRadius();
  EXPECT_EQ(other->view()->layer()->cornerRadius(), 6);
  EXPECT_TRUE(other->view()->layer()->masksToBounds());

  EXPECT_EQ(other->supportedInterfaceOrientations(), UIInterfaceOrientationMaskPortrait);
  TestKit::useProfile("ipad");
  EXPECT_EQ(other->supportedInterfaceOrientations(), UIInterfaceOrientationMaskAll);
  EXPECT_TRUE(QVNavViewController::alloc()->init()->navViewController());
}

TEST_F(SmallControlsTest, RightImageButtonSwapsImageAndTitle) {
  auto plain = UIButton::buttonWithType(UIButtonTypeCustom);
  auto right = as<QVRightImageButton>(QVRightImageButton::alloc()->initWithFrame(CGRectMake(0, 0, 160, 40)));
  plain->setFrame(CGRectMake(0, 0, 160, 40));
  auto icon = UIImage_QVExtend::imageWithColor_size_radius(UIColor::redColor(), CGSizeMake(16, 16), 0);
  for (const auto& b : {plain, Ref<UIButton>(right)}) {
    b->setImage_forState(icon, UIControlStateNormal);
    b->setTitle_forState("More"_ns, UIControlStateNormal);
    b->layoutIfNeeded();
  }
  const CGRect pi = plain->imageView()->frame(), pt = plain->titleLabel()->frame();
  const CGRect ri = right->imageView()->frame(), rt = right->titleLabel()->frame();
  ASSERT_GT(pt.size.width, 0);
  EXPECT_EQ(rt.origin.x, pi.origin.x);
  EXPECT_EQ(ri.origin.x, pi.origin.x + pt.size.width + (pt.origin.x - CGRectGetMaxX(pi)));
  EXPECT_EQ(ri.size, pi.size);
  EXPECT_EQ(rt.size, pt.size);
  EXPECT_EQ(ri.origin.y, pi.origin.y);
}

TEST_F(SmallControlsTest, TextFieldInsetsAndPlaceholderColour) {
  auto field = QVTextField::alloc()->initWithFrame(CGRectMake(0, 0, 200, 40));
  field->setTextInsets(UIEdgeInsets{5, 10, 5, 10});
  const CGRect b = CGRectMake(0, 0, 200, 40);
  EXPECT_EQ(field->textRectForBounds(b), CGRectMake(10, 5, 180, 30));
  EXPECT_EQ(field->editingRectForBounds(b), CGRectMake(10, 5, 180, 30));
  EXPECT_EQ(field->placeholderRectForBounds(b), CGRectMake(10, 5, 180, 30));

  field->setPlaceholder("WWWWWW"_ns);
  field->setFont(UIFont::systemFontOfSize(24));
  field->setPlaceholderColor(UIColor::redColor());
  auto image = renderView(field, 1);
  ASSERT_TRUE(image);
  bool red = false;
  for (int x = 10; x < 120 && !red; ++x)
    for (int y = 5; y < 35 && !red; ++y) red = TestKit::pixelAt(image, x, y).near(255, 0, 0, 255, 40);
  EXPECT_TRUE(red) << "the placeholder is drawn in its colour";
  for (int y = 0; y < 40; ++y) EXPECT_FALSE(TestKit::pixelAt(image, 4, y).near(255, 0, 0, 255, 40)) << "inset";
}

// The indicator centred in a view.
TEST_F(SmallControlsTest, Pictures) {
  const std::string dir = std::string(SORVEL_BINARY_DIR) + "/snapshots/base";
  std::filesystem::create_directories(dir);
  for (const char* profile : {"iphone6plus", "ipad"}) {
    TestKit::useProfile(profile);
    auto host = View(UIScreen::mainScreen()->bounds().size.width, 360);
    host->setBackgroundColor(UIColor::colorWithWhite_alpha(0.95, 1));
    auto indicator = QVLoadingIndicator::loadFromInterfaceFile();
    ASSERT_TRUE(indicator);
    indicator->startAnimatingCenterInView(host);
    auto image = renderView(host, UIScreen::mainScreen()->scale());
    ASSERT_TRUE(image);
    UIImagePNGRepresentation(image)->writeToFile_atomically(
        NSString::fromUTF8((dir + "/loading-indicator-" + profile + ".png").c_str()), true);
  }
}

}  // namespace

namespace {

TEST_F(SmallControlsTest, ActivityIndicatorTurnsItsElevenFramesAboveTheCentre) {
  struct Case {
    CGFloat w, h;
    CGRect figure;
  };
  const Case cases[] = {
      {100, 100, CGRectMake(30, 22, 40, 40)},
      {40, 40, CGRectMake(12, 9, 16, 16)},
      {50, 80, CGRectMake(15, 26, 20, 20)},
  };
  for (const auto& c : cases) {
    auto indicator = QVActivityIndicator::indicatorWithFrame(CGRectMake(0, 0, c.w, c.h));
    SCOPED_TRACE(c.w);
    ASSERT_TRUE(indicator->backgroundView() && indicator->figureView());
    EXPECT_EQ(indicator->backgroundView()->frame(), CGRectMake(0, 0, c.w, c.h));
    EXPECT_TRUE(indicator->backgroundView()->image());
    EXPECT_EQ(indicator->figureView()->frame(), c.figure);
    EXPECT_EQ(indicator->figureView()->contentMode(), UIViewContentModeScaleAspectFill);
    ASSERT_TRUE(indicator->figureView()->animationImages());
    EXPECT_EQ(indicator->figureView()->animationImages()->count(), 11u) << "every frame is in the bundle";
    EXPECT_EQ(indicator->figureView()->animationDuration(), 0.5);
    EXPECT_EQ(indicator->figureView()->animationRepeatCount(), 0);
    EXPECT_TRUE(indicator->figureView()->isAnimating());
    EXPECT_EQ(indicator->subviews()->lastObject(), indicator->figureView()) << "the figure over its ground";
  }
}

}  // namespace
