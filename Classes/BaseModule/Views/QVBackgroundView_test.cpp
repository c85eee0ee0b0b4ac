#include "Classes/BaseModule/Views/Header/QVBackgroundView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "Platform/Graphics/Header/CGImage.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIRender.h"

namespace {

class BackgroundViewTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
  }
  // A frame at (40, 40) in a clear container, so the overhang shows.
  Ref<QVBackgroundView> Framed(CGSize size) {
    container = UIView::new_()->initWithFrame(CGRectMake(0, 0, size.width + 80, size.height + 80));
    auto v = QVBackgroundView::new_()->initWithFrame(CGRectMake(40, 40, size.width, size.height));
    container->addSubview(v);
    return v;
  }
  // The container's pixel at a point of the frame's coordinates.
  TestKit::Pixel At(const Ref<UIImage>& image, double x, double y) {
    const double s = image->scale();
    return TestKit::pixelAt(image, static_cast<int>((x + 40) * s), static_cast<int>((y + 40) * s));
  }
  Ref<UIView> container;
};

TEST_F(BackgroundViewTest, ColourTypeFollowsTheColoursSet) {
  struct Case {
    bool first, second;
    int32_t preset;
    int32_t expected;
  } cases[] = {
      {false, false, 2, 0}, {true, false, 0, 1}, {false, true, 0, 1},
      {true, true, 0, 3},   {true, true, 2, 2},  {true, true, 5, 5},
  };
  for (const auto& c : cases) {
    auto v = QVBackgroundView::new_()->initWithFrame(CGRectMake(0, 0, 50, 50));
    v->setBackgroundColorType(c.preset);
    if (c.first) v->setBackgroundFirstColor(UIColor::redColor());
    if (c.second) v->setBackgroundSecondColor(UIColor::blueColor());
    EXPECT_EQ(v->backgroundColorType(), c.expected) << c.first << c.second << c.preset;
    EXPECT_EQ(v->backgroundColorType(), c.expected) << "stored";
  }
}

TEST_F(BackgroundViewTest, FreshViewHasItsDefaultsAndAClearPlatformBackground) {
  auto v = QVBackgroundView::new_()->initWithFrame(CGRectMake(0, 0, 100, 60));
  EXPECT_EQ(v->shadowRadius(), 20);
  EXPECT_EQ(v->shadowOffset().height, 5);
  EXPECT_EQ(v->borderType(), 0);
  EXPECT_EQ(v->subviewList().front().get(), v->drawLayer().get());
  EXPECT_EQ(v->drawLayer()->frame().origin.x, -30);
  EXPECT_EQ(v->drawLayer()->frame().size.width, 160);
  EXPECT_EQ(v->drawLayer()->frame().size.height, 120);
  v->setBackgroundColor(UIColor::redColor());
  EXPECT_EQ(v->backgroundColor().get(), v->backgroundFirstColor().get());
  EXPECT_EQ(static_cast<UIView*>(v.get())->backgroundColor().get(), UIColor::clearColor().get());
}

TEST_F(BackgroundViewTest, CornerRadiusKeepsAMaskSetBefore) {
  auto v = QVBackgroundView::new_()->initWithFrame(CGRectMake(0, 0, 50, 50));
  v->setRoundRadius(6);
  EXPECT_EQ(v->round(), (QVRoundInfo{6, 15}));
  v->setRound({3, 5});
  v->setRoundRadius(8);
  EXPECT_EQ(v->round(), (QVRoundInfo{8, 5}));
  EXPECT_EQ(v->roundRadius(), 8);
}

TEST_F(BackgroundViewTest, TemplateSpansOnlyTheEdgeThatCarriesTheArrow) {
  auto v = QVBackgroundView::new_()->initWithFrame(CGRectMake(0, 0, 300, 200));
  v->setRoundRadius(5);
  struct Case {
    int32_t type;
    CGSize size;
  } cases[] = {{kQVPointerNone, {21, 21}}, {kQVPointerTop, {300, 21}}, {kQVPointerBottom, {300, 21}},
               {kQVPointerLeft, {21, 200}}, {kQVPointerRight, {21, 200}}};
  for (const auto& c : cases) {
    v->setPointer({100, c.type});
    EXPECT_EQ(v->drawBounds().size.width, c.size.width) << c.type;
    EXPECT_EQ(v->drawBounds().size.height, c.size.height) << c.type;
  }
}

TEST_F(BackgroundViewTest, ArrowTipLiesTenPointsOutsideTheFrame) {
  struct Case {
    int32_t type;
    CGPoint inside, outside;  // just short of the tip, just past it
  } cases[] = {
      {kQVPointerBottom, {100, 208}, {100, 212}},
      {kQVPointerTop, {100, -8}, {100, -12}},
      {kQVPointerLeft, {-8, 100}, {-12, 100}},
      {kQVPointerRight, {308, 100}, {312, 100}},
  };
  for (bool split : {false, true}) {
    for (const auto& c : cases) {
      auto v = Framed(CGSizeMake(300, 200));
      v->setRoundRadius(5);
      v->setBackgroundFirstColor(UIColor::redColor());
      v->setPointer({100, c.type, split});
      v->setBorderType(1);  // a redraw picks the pointer up
      auto image = renderView(container, 2);
      EXPECT_TRUE(At(image, 150, 100).near(255, 0, 0)) << c.type;
      EXPECT_TRUE(At(image, c.inside.x, c.inside.y).near(255, 0, 0)) << c.type << " split " << split;
      EXPECT_EQ(At(image, c.outside.x, c.outside.y).a, 0) << c.type;
      // Beside the arrow, outside the frame: nothing.
      const bool vertical = c.type == kQVPointerTop || c.type == kQVPointerBottom;
      EXPECT_EQ(At(image, vertical ? c.inside.x + 30 : c.inside.x, vertical ? c.inside.y : c.inside.y + 30).a, 0);
    }
  }
}

TEST_F(BackgroundViewTest, RedrawsOnlyForSizeChangesOverAHundredthOfAPoint) {
  // A top arrow: the template spans the width, so a new width redraws it.
  auto v = QVBackgroundView::new_()->initWithFrame(CGRectMake(0, 0, 200, 100));
  v->setPointer({50, kQVPointerTop});
  v->layer()->displayIfNeeded();
  const uint64_t drawn = v->templateDraws();
  v->setFrame(CGRectMake(0, 0, 200.005, 100));
  EXPECT_FALSE(v->layer()->needsDisplay());
  v->layer()->displayIfNeeded();
  EXPECT_EQ(v->templateDraws(), drawn);
  EXPECT_EQ(v->drawLayer()->frame().size.width, 260);
  v->setFrame(CGRectMake(0, 0, 200.025, 100));
  EXPECT_TRUE(v->layer()->needsDisplay());
  v->layer()->displayIfNeeded();
  EXPECT_EQ(v->templateDraws(), drawn + 1);
  EXPECT_NEAR(v->drawLayer()->frame().size.width, 260.025, 1e-9);
  // Moving alone is no size change.
  v->setFrame(CGRectMake(50, 50, 200.025, 100));
  EXPECT_FALSE(v->layer()->needsDisplay());
  // A new height leaves this template as it is: it is only stretched.
  v->setFrame(CGRectMake(50, 50, 200.025, 300));
  v->layer()->displayIfNeeded();
  EXPECT_EQ(v->templateDraws(), drawn + 1);
  EXPECT_NEAR(v->drawLayer()->frame().size.height, 360, 1e-9);
  // A stored pointer shows at that redraw all the same.
  v->setPointer({80, kQVPointerTop});
  v->setFrame(CGRectMake(50, 50, 200.025, 200));
  v->layer()->displayIfNeeded();
  EXPECT_EQ(v->templateDraws(), drawn + 2);
}

TEST_F(BackgroundViewTest, WideArrowTemplatesDrawnNarrowGiveTheWholeDrawingsPixels) {
  struct Case {
    CGSize size;
    QVPopoverPointer pointer;
    int32_t border;
    bool shadow;
    double radius;
    int scale;
  } cases[] = {
      {{768, 1004}, {384, kQVPointerTop}, 2, true, 8, 2},
      {{700, 500}, {384, kQVPointerTop, true}, 1, true, 8, 2},
      {{333.5, 300}, {90.25, kQVPointerBottom}, 4, true, 5, 3},
      {{640, 200}, {620, kQVPointerBottom, true}, 3, false, 0, 3},
      {{500, 200}, {-40, kQVPointerTop}, 1, true, 12, 2},
      {{500, 200}, {700, kQVPointerBottom}, 0, true, 6, 1},
      {{400, 200}, {396, kQVPointerBottom, true}, 3, false, 0, 3},
      {{400, 200}, {4, kQVPointerTop}, 2, true, 8, 2},
  };
  // fresh: the template is drawn anew, not made from one kept.
  auto pixels = [](const Ref<QVBackgroundView>& v, bool fresh = true) {
    v->layer()->setNeedsDisplay();
    if (fresh) v->setBorderType(v->borderType());
    v->layer()->displayIfNeeded();
    CGImageRef cg = v->drawLayer()->image() ? v->drawLayer()->image()->CGImage() : nullptr;
    std::vector<uint8_t> out;
    if (!cg) return out;
    auto data = CGDataProviderCopyData(CGImageGetDataProvider(cg));
    const size_t w = CGImageGetWidth(cg), h = CGImageGetHeight(cg), stride = CGImageGetBytesPerRow(cg);
    for (size_t y = 0; y < h; ++y) {
      const auto* row = static_cast<const uint8_t*>(data->bytes()) + y * stride;
      out.insert(out.end(), row, row + w * 4);
    }
    return out;
  };
  for (const auto& c : cases) {
    UIGraphicsSetMainScreenScale(c.scale);
    auto v = QVBackgroundView::new_()->initWithFrame(CGRect{CGPointZero, c.size});
    v->setRoundRadius(c.radius);
    if (c.shadow) v->setShadowColor(UIColor::colorWithRed_green_blue_alpha(0, 0, 0, 0.5));
    v->setBackgroundFirstColor(UIColor::whiteColor());
    v->setBorderMainColor(UIColor::grayColor());
    v->setBorderSecondColor(UIColor::blueColor());
    v->setBorderMainWidth(1);
    v->setBorderSecondWidth(2);
    v->setBorderType(c.border);
    v->setPointer(c.pointer);
    // Then new widths, even and odd, made from the narrow template kept
    // from the drawing before.
    for (const double grow : {0.0, -68.0, 69.0, 1.0, -1.0}) {
      const CGRect f = v->frame();
      v->setFrame(CGRectMake(f.origin.x, f.origin.y, f.size.width + grow, f.size.height));
      const std::vector<uint8_t> narrowed = pixels(v, grow == 0);
      QVBackgroundView::setNarrowsWideTemplates(false);
      const std::vector<uint8_t> whole = pixels(v);
      QVBackgroundView::setNarrowsWideTemplates(true);
      ASSERT_FALSE(whole.empty());
      ASSERT_EQ(whole.size(), narrowed.size()) << c.size.width << " + " << grow;
      size_t differ = 0;
      int worst = 0;
      for (size_t i = 0; i < whole.size(); ++i) {
        const int d = std::abs(int(whole[i]) - int(narrowed[i]));
        differ += d != 0;
        worst = std::max(worst, d);
      }
      EXPECT_EQ(differ, 0u) << c.size.width << " + " << grow << " x " << c.pointer.location << " worst " << worst;
      // The whole drawing dropped the kept template; keep one for the next width.
      pixels(v);
    }
  }
  UIGraphicsSetMainScreenScale(2);
}

TEST_F(BackgroundViewTest, StoringSettersWaitForTheNextRedraw) {
  auto v = QVBackgroundView::new_()->initWithFrame(CGRectMake(0, 0, 200, 100));
  v->layer()->displayIfNeeded();
  v->setPointer({50, kQVPointerTop});
  v->setShadowColor(UIColor::blackColor());
  v->setShadowOffset(CGSizeMake(1, 1));
  EXPECT_FALSE(v->layer()->needsDisplay());
  v->setShadowRadius(20);  // unchanged
  v->setBackgroundImage(nullptr);
  EXPECT_FALSE(v->layer()->needsDisplay());
  v->setBorderMainWidth(1);
  EXPECT_TRUE(v->layer()->needsDisplay());
}

TEST_F(BackgroundViewTest, PlainFrameAndEmptySizesDrawNothing) {
  auto v = Framed(CGSizeMake(100, 60));
  auto image = renderView(container, 2);
  for (auto [x, y] : {std::pair{50.0, 30.0}, {1.0, 1.0}, {-5.0, 30.0}}) EXPECT_EQ(At(image, x, y).a, 0);
  auto empty = QVBackgroundView::new_()->initWithFrame(CGRectMake(0, 0, 0, 40));
  empty->setBackgroundFirstColor(UIColor::redColor());
  empty->layer()->displayIfNeeded();
  EXPECT_FALSE(empty->drawLayer()->image());
  EXPECT_EQ(empty->templateDraws(), 0u);
}

TEST_F(BackgroundViewTest, OnlyTheFirstColourIsFilledAndOnlyWithTypeOne) {
  struct Case {
    bool first, second;
    bool filled;
  } cases[] = {{true, false, true}, {false, true, false}, {true, true, false}};
  for (const auto& c : cases) {
    auto v = Framed(CGSizeMake(100, 60));
    if (c.first) v->setBackgroundFirstColor(UIColor::redColor());
    if (c.second) v->setBackgroundSecondColor(UIColor::blueColor());
    auto image = renderView(container, 2);
    EXPECT_EQ(At(image, 50, 30).a, c.filled ? 255 : 0) << c.first << c.second;
  }
}

TEST_F(BackgroundViewTest, ShadowShowsOutsideTheOutlineOnly) {
  auto v = Framed(CGSizeMake(200, 100));
  v->setRoundRadius(6);
  v->setShadowColor(UIColor::blackColor());
  v->setBorderType(0);
  auto image = renderView(container, 2);
  EXPECT_EQ(At(image, 100, 50).a, 0);       // wiped inside
  EXPECT_GT(At(image, 100, 104).a, 10);     // below, where the offset throws it
  EXPECT_LT(At(image, 100, 129).a, At(image, 100, 104).a / 4);  // fading out
}

TEST_F(BackgroundViewTest, BorderLinesByType) {
  // Main line red, second line blue, each 2 points wide, over a clear fill.
  struct Case {
    int32_t type;
    double y;  // a point on the left edge's x = 1 column... probed along the top edge at x = 100
    bool red, blue;
  } cases[] = {
      {1, 1, true, false},  {1, 3, false, false}, {2, 1, true, false}, {2, 3, false, true},
      {3, 1, true, false},  {3, -1, false, true}, {4, 1, true, false}, {4, 3, false, true},
      {0, 1, false, false},
  };
  for (const auto& c : cases) {
    auto v = Framed(CGSizeMake(200, 100));
    v->setRoundRadius(8);
    v->setBorderMainColor(UIColor::redColor());
    v->setBorderSecondColor(UIColor::blueColor());
    v->setBorderMainWidth(2);
    v->setBorderSecondWidth(2);
    v->setBorderType(c.type);
    auto image = renderView(container, 2);
    auto p = At(image, 100, c.y);
    EXPECT_EQ(p.near(255, 0, 0), c.red) << "type " << c.type << " y " << c.y;
    EXPECT_EQ(p.near(0, 0, 255), c.blue) << "type " << c.type << " y " << c.y;
  }
}

TEST_F(BackgroundViewTest, MaskRoundClipsTheViewToItsOutline) {
  auto v = Framed(CGSizeMake(100, 60));
  auto inner = UIView::new_()->initWithFrame(CGRectMake(0, 0, 100, 60));
  inner->setBackgroundColor(UIColor::greenColor());
  v->addSubview(inner);
  v->setRoundRadius(20);
  v->setMaskRound(true);
  auto image = renderView(container, 2);
  EXPECT_TRUE(At(image, 50, 30).near(0, 255, 0));
  EXPECT_EQ(At(image, 1, 1).a, 0);  // the rounded-off corner
  ASSERT_TRUE(v->layer()->mask());
  EXPECT_EQ(v->layer()->mask()->frame().size.width, 160);
}

TEST_F(BackgroundViewTest, TouchesOutsideReachSubviewsThatStickOut) {
  auto v = QVBackgroundView::new_()->initWithFrame(CGRectMake(100, 100, 100, 100));
  auto out = UIView::new_()->initWithFrame(CGRectMake(-40, -40, 30, 30));
  v->addSubview(out);
  EXPECT_EQ(v->hitTest_withEvent(CGPointMake(-25, -25), nullptr).get(), out.get());
  EXPECT_EQ(v->hitTest_withEvent(CGPointMake(-5, -5), nullptr), nullptr);  // the frame's image does not take touches
  EXPECT_EQ(v->hitTest_withEvent(CGPointMake(50, 50), nullptr).get(), v.get());
  v->setHidden(true);
  EXPECT_EQ(v->hitTest_withEvent(CGPointMake(-25, -25), nullptr), nullptr);
}

TEST_F(BackgroundViewTest, RoundViewMapsItsPropertiesOntoTheFrame) {
  auto v = QVRoundView::new_()->initWithFrame(CGRectMake(0, 0, 40, 20));
  v->setBorderColor(UIColor::redColor());
  EXPECT_EQ(v->borderType(), 1);
  EXPECT_EQ(v->borderWidth(), 1);
  v->setBorderWidth(3);
  EXPECT_EQ(v->borderMainWidth(), 3);
  v->setBackgroundColor(UIColor::blueColor());
  EXPECT_EQ(v->backgroundFirstColor().get(), UIColor::blueColor().get());
  EXPECT_EQ(v->backgroundColorType(), 1);
  v->setDefaultStyle();
  EXPECT_FALSE(v->isUserInteractionEnabled());
  EXPECT_EQ(v->borderType(), 4);
  EXPECT_EQ(v->roundRadius(), 5);
  EXPECT_TRUE(v->backgroundImage());
}

TEST_F(BackgroundViewTest, ShadowViewsGoBehindEverySubview) {
  auto card = Framed(CGSizeMake(120, 80));
  auto content = UIView::new_()->initWithFrame(CGRectMake(0, 0, 120, 80));
  card->addSubview(content);
  UIView_QVExtend::addBlackShadowWithOpacity_radius_offset_cornerRadius(card, 0.5, 6, CGSizeMake(0, 3), 4);
  UIView_QVExtend::addShadowWithColor_radius_offset_cornerRadius(card, UIColor::redColor(), 6, CGSizeZero, 4);
  ASSERT_GE(card->subviewList().size(), 3u);
  auto last = std::dynamic_pointer_cast<QVBackgroundView>(card->subviewList()[0]);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->shadowColor().get(), UIColor::redColor().get());
  EXPECT_EQ(last->roundRadius(), 4);
  EXPECT_EQ(last->autoresizingMask(), UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  EXPECT_TRUE(isKind<QVBackgroundView>(card->subviewList()[1]));
  auto image = renderView(container, 2);
  EXPECT_GT(At(image, 60, 84).a, 0) << "the black one, thrown 3 down";
}

TEST_F(BackgroundViewTest, FramesOfBorderTypesOneToFour) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    TestKit::useProfile(profile);
    auto sheet = UIView::new_()->initWithFrame(CGRectMake(0, 0, 360, 400));
    sheet->setBackgroundColor(UIColor::whiteColor());
    for (int type = 1; type <= 4; ++type) {
      auto v = QVBackgroundView::new_()->initWithFrame(CGRectMake(40, 20 + (type - 1) * 95, 280, 70));
      v->setRoundRadius(8);
      v->setBackgroundFirstColor(UIColor::colorWithRed_green_blue_alpha(0.96, 0.95, 0.92, 1));
      v->setBorderMainColor(UIColor::colorWithRed_green_blue_alpha(0.55, 0.45, 0.35, 1));
      v->setBorderSecondColor(UIColor::colorWithRed_green_blue_alpha(1, 1, 1, 0.9));
      v->setBorderMainWidth(2);
      v->setBorderSecondWidth(2);
      v->setShadowColor(UIColor::colorWithRed_green_blue_alpha(0, 0, 0, 0.35));
      v->setShadowRadius(8);
      v->setBorderType(type);
      sheet->addSubview(v);
    }
    EXPECT_SNAPSHOT(sheet, "frame_border_types") << profile;
  }
}

}  // namespace
