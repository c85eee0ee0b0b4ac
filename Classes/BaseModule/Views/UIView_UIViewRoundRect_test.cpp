#include "Classes/BaseModule/Views/Header/UIView_UIViewRoundRect.h"

#include <gtest/gtest.h>

#include "Platform/Foundation/Header/NSValue.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UIImageView.h"

namespace {

namespace rr = UIView_UIViewRoundRect;

class RoundRectTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
  }
  Ref<UIView> View(double w, double h) { return UIView::new_()->initWithFrame(CGRectMake(0, 0, w, h)); }
};

TEST_F(RoundRectTest, CalloutPlacement) {
  auto screen = View(320, 480);
  struct Case {
    const char* name;
    CGSize panel;
    CGRect target;
    CGRect frame;
    double location;
    int32_t side;
  } cases[] = {
      {"above", {100, 40}, {103, 300, 20, 20}, {62, 250, 100, 40}, 50, kPointViewBottom},
      {"below: no room above", {100, 40}, {103, 30, 20, 20}, {62, 60, 100, 40}, 50, kPointViewTop},
      {"kept 10 from the left", {100, 40}, {0, 300, 20, 20}, {10, 250, 100, 40}, 0, kPointViewBottom},
      {"kept 10 from the right", {100, 40}, {300, 300, 20, 20}, {210, 250, 100, 40}, 100, kPointViewBottom},
      {"beside, to the left", {100, 440}, {250, 200, 20, 20}, {140, 10, 100, 440}, 200, kPointViewRight},
      {"beside, to the right", {100, 440}, {20, 200, 20, 20}, {50, 10, 100, 440}, 200, kPointViewLeft},
      {"centred", {300, 440}, {150, 200, 20, 20}, {10, 20, 300, 440}, 150, kPointViewBottom},
  };
  for (const auto& c : cases) {
    auto panel = View(c.panel.width, c.panel.height);
    PointViewFrame f = rr::getShowToAreaFrame_inView_withMargin(panel, c.target, screen, 0);
    EXPECT_TRUE(CGRectEqualToRect(f.frame, c.frame))
        << c.name << ": " << f.frame.origin.x << "," << f.frame.origin.y << " " << f.frame.size.width;
    EXPECT_EQ(f.pointerLocation, c.location) << c.name;
    EXPECT_EQ(f.pointerSide, c.side) << c.name;
  }
}

TEST_F(RoundRectTest, PopoverPlacement) {
  auto screen = View(320, 480);
  struct Case {
    const char* name;
    CGSize panel;
    CGRect target;
    NSInteger direction;
    CGRect frame;
    double location;
    int32_t type;
  } cases[] = {
      {"room both ways: above", {100, 100}, {100, 200, 40, 40}, -1, {70, 90, 100, 100}, 50, kQVPointerBottom},
      {"room below only", {100, 100}, {100, 50, 40, 40}, -1, {70, 100, 100, 100}, 50, kQVPointerTop},
      {"room above only", {100, 100}, {100, 400, 40, 40}, -1, {70, 290, 100, 100}, 50, kQVPointerBottom},
      {"forced below", {100, 100}, {100, 200, 40, 40}, 0, {70, 250, 100, 100}, 50, kQVPointerTop},
      {"pointer held 15 from the end", {100, 100}, {0, 200, 10, 40}, 1, {10, 90, 100, 100}, 15, kQVPointerBottom},
      {"and from the other end", {100, 100}, {315, 200, 5, 40}, 1, {210, 90, 100, 100}, 85, kQVPointerBottom},
      {"beside: not clamped", {100, 100}, {250, 0, 40, 20}, 2, {140, 10, 100, 100}, 0, kQVPointerRight},
      {"beside on the right", {100, 100}, {10, 200, 20, 40}, 3, {40, 170, 100, 100}, 50, kQVPointerLeft},
      {"automatic beside", {100, 400}, {10, 200, 20, 40}, -1, {40, 20, 100, 400}, 200, kQVPointerLeft},
      {"direction 7: centred", {100, 100}, {100, 200, 40, 40}, 7, {110, 190, 100, 100}, 50, kQVPointerNone},
      {"nowhere: centred", {300, 440}, {150, 200, 20, 20}, -1, {10, 20, 300, 440}, 150, kQVPointerNone},
      {"odd x made even toward zero", {99, 100}, {100, 200, 40, 40}, 1, {70, 90, 99, 100}, 49.5, kQVPointerBottom},
  };
  for (const auto& c : cases) {
    auto panel = View(c.panel.width, c.panel.height);
    PopoverPointerFrame f = rr::getPointerFrame_inView_withMargin_withFixedDirection(panel, c.target, screen, 0,
                                                                                     c.direction);
    EXPECT_TRUE(CGRectEqualToRect(f.frame, c.frame))
        << c.name << ": " << f.frame.origin.x << "," << f.frame.origin.y << " " << f.frame.size.width;
    EXPECT_EQ(f.pointer.location, c.location) << c.name;
    EXPECT_EQ(f.pointer.type, c.type) << c.name;
    EXPECT_FALSE(f.pointer.splitPointer);
    EXPECT_FALSE(f.pointer.useImagePointer);
  }
}

TEST_F(RoundRectTest, OutlineCarriesThePointerOnItsSide) {
  struct Case {
    int32_t side;
    CGPoint tip;
  } cases[] = {{kPointViewTop, {50, -9.5}},   {kPointViewBottom, {50, 109.5}},
               {kPointViewLeft, {-9.5, 50}},  {kPointViewRight, {109.5, 50}}};
  for (const auto& c : cases) {
    CGMutablePathRef path = CGPathCreateMutable();
    rr::addLineForPath_byRect_andR_andLineWidth_andDirection_andPoint_andPointSize(
        path, CGRectMake(0, 0, 100, 100), 5, 1, c.side, 50, CGSizeMake(8, 10));
    const CGRect box = CGPathGetPathBoundingBox(path);
    EXPECT_TRUE(CGRectContainsPoint(CGRectInset(box, -0.01, -0.01), c.tip)) << c.side;
    EXPECT_NEAR(box.size.width + box.size.height, 99 + 99 + 10, 0.01) << c.side;
  }
  CGMutablePathRef plain = CGPathCreateMutable();
  rr::addLineForPath_byRect_andR_andLineWidth_andDirection_andPoint_andPointSize(plain, CGRectMake(0, 0, 100, 100), 5,
                                                                                1, 0, 50, CGSizeMake(8, 10));
  EXPECT_TRUE(CGRectEqualToRect(CGPathGetPathBoundingBox(plain), CGRectMake(0.5, 0.5, 99, 99)));
}

// The border picture's pixel at a point of the receiver (scale 2, margin 10).
TestKit::Pixel BorderAt(const Ref<UIViewMaskAndBorderView>& made, double x, double y) {
  auto picture = std::static_pointer_cast<UIImageView>(made->borderImage->subviewList().front())->image();
  return TestKit::pixelAt(picture, static_cast<int>((x + 10) * 2), static_cast<int>((y + 10) * 2));
}
TestKit::Pixel MaskAt(const Ref<UIViewMaskAndBorderView>& made, double x, double y) {
  auto contents = made->maskLayer->sublayerList().front()->contents();
  auto picture = UIImage::imageWithCGImage(std::static_pointer_cast<CGImage>(contents));
  return TestKit::pixelAt(picture, static_cast<int>((x + 10) * 2), static_cast<int>((y + 10) * 2));
}

TEST_F(RoundRectTest, BorderStylesAndTheirMasks) {
  // A 200 x 100 group, main line red 2 wide, second line blue 2 wide,
  // one separator at y 50.
  struct Case {
    int32_t style;
    bool outerTop;      // red at the top edge
    bool innerAt3;      // blue just inside the top edge (style 2) or 1 lower (style 3)
    bool maskInside;    // the mask covers the middle
    bool maskBottomRow; // the mask covers y 99.5
  } cases[] = {
      {0, false, false, false, false},
      {1, true, false, true, true},
      {2, true, true, true, true},
      {3, true, true, true, true},
      {9, true, false, true, true},
  };
  for (const auto& c : cases) {
    auto group = View(200, 100);
    auto made =
        rr::createBorderImageWithRadius_mainBorderWidth_mainColor_secondBorderWidth_secondColor_lines_style(
            group, 6, 2, UIColor::redColor(), 2, UIColor::blueColor(), NSArray::of({NSNumber::numberWithDouble(50)}),
            c.style);
    ASSERT_TRUE(made->borderImage && made->maskLayer);
    EXPECT_FALSE(made->borderImage->isUserInteractionEnabled());
    EXPECT_TRUE(CGRectEqualToRect(made->borderImage->subviewList().front()->frame(), CGRectMake(-10, -10, 220, 120)));
    EXPECT_EQ(made->maskLayer->anchorPoint().x, 0);
    EXPECT_EQ(BorderAt(made, 100, 0.5).near(255, 0, 0), c.outerTop) << c.style;
    EXPECT_EQ(BorderAt(made, 100, c.style == 3 ? 3 : 3).near(0, 0, 255), c.innerAt3) << c.style;
    // The separator: red just above 50, blue just below, in every style.
    EXPECT_TRUE(BorderAt(made, 100, 49.5).near(255, 0, 0)) << c.style;
    EXPECT_TRUE(BorderAt(made, 100, 50.5).near(0, 0, 255)) << c.style;
    EXPECT_EQ(MaskAt(made, 100, 25).a == 255, c.maskInside) << c.style;
    EXPECT_EQ(MaskAt(made, 100, 99.5).a > 0, c.maskBottomRow) << c.style;
    EXPECT_EQ(MaskAt(made, -5, 50).a, 0) << c.style;
  }
}

TEST_F(RoundRectTest, SeparatorsStopOneShortOfTheSubviews) {
  // Three rows: two separators at most, whatever the positions given.
  auto group = View(200, 90);
  for (int i = 0; i < 3; ++i) group->addSubview(UIView::new_()->initWithFrame(CGRectMake(0, i * 30, 200, 30)));
  auto lines = NSArray::of({NSNumber::numberWithDouble(30), NSNumber::numberWithDouble(60),
                            NSNumber::numberWithDouble(75)});
  auto made = rr::createBorderImageWithRadius_mainBorderWidth_mainColor_secondBorderWidth_secondColor_lines_style(
      group, 5, 1, UIColor::redColor(), 1, UIColor::clearColor(), lines, 1);
  EXPECT_TRUE(BorderAt(made, 100, 29.75).near(255, 0, 0));
  EXPECT_TRUE(BorderAt(made, 100, 59.75).near(255, 0, 0));
  EXPECT_EQ(BorderAt(made, 100, 74.75).a, 0);
}

TEST_F(RoundRectTest, PositionsAreUsedUnscaledAtScaleOne) {
  UIGraphicsSetMainScreenScale(1);
  auto group = View(100, 60);
  auto made = rr::createBorderImageWithRadius_mainBorderWidth_mainColor_secondBorderWidth_secondColor_lines_style(
      group, 5, 2, UIColor::redColor(), 2, UIColor::blueColor(), NSArray::of({NSNumber::numberWithDouble(30)}), 0);
  auto picture = std::static_pointer_cast<UIImageView>(made->borderImage->subviewList().front())->image();
  EXPECT_EQ(picture->size().width, 120);
  EXPECT_TRUE(TestKit::pixelAt(picture, 50, 10 + 29).near(255, 0, 0));
  EXPECT_TRUE(TestKit::pixelAt(picture, 50, 10 + 30).near(0, 0, 255));
}

TEST_F(RoundRectTest, GroupBorderAndBackgrounds) {
  auto group = View(300, 132);
  Ref<UIView> rows[] = {UIButton::buttonWithType(UIButtonTypeCustom), UIView::new_()->initWithFrame(CGRectZero),
                        UIButton::buttonWithType(UIButtonTypeCustom)};
  for (int i = 0; i < 3; ++i) {
    rows[i]->setFrame(CGRectMake(0, i * 44, 300, 44));
    group->addSubview(rows[i]);
  }
  rr::makeDefaultGroupButtonBackground(group);
  auto top = std::static_pointer_cast<UIButton>(rows[0]);
  EXPECT_TRUE(top->backgroundImageForState(UIControlStateNormal));
  EXPECT_TRUE(top->backgroundImageForState(UIControlStateHighlighted));
  EXPECT_FALSE(rows[1]->subviewList().empty()) << "a plain row gets its grey ground as a subview";
  rr::makeDefaultGroupBorderForSubviews(group);
  EXPECT_EQ(group->backgroundColor().get(), UIColor::clearColor().get());
  auto border = group->subviewList().back();
  EXPECT_TRUE(CGRectEqualToRect(border->frame(), group->bounds()));
  EXPECT_FALSE(border->isUserInteractionEnabled());
}

}  // namespace
