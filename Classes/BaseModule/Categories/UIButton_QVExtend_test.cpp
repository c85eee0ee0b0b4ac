#include "Classes/BaseModule/Categories/Header/UIButton_QVExtend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>

#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UILabel.h"
#include "Platform/UIKit/Header/UIRender.h"
#include "Platform/UIKit/Header/UIScreen.h"

namespace bq = UIButton_QVExtend;

namespace {

class ButtonLooksTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
  }
};

Ref<UIButton> Button(CGFloat w, CGFloat h) {
  auto b = UIButton::buttonWithType(UIButtonTypeCustom);
  b->setFrame(CGRectMake(0, 0, w, h));
  return b;
}

Ref<UIColor> Rgb(int r, int g, int b, double a = 1) {
  return UIColor::colorWithRed_green_blue_alpha(r / 255.0, g / 255.0, b / 255.0, a);
}

bool SameColor(const Ref<UIColor>& a, const Ref<UIColor>& b) {
  if (!a || !b) return a == b;
  CGFloat x[4], y[4];
  a->getRed_green_blue_alpha(&x[0], &x[1], &x[2], &x[3]);
  b->getRed_green_blue_alpha(&y[0], &y[1], &y[2], &y[3]);
  for (int i = 0; i < 4; ++i)
    if (std::abs(x[i] - y[i]) > 1e-3) return false;
  return true;
}

CGSize SizeOf(const Ref<UIImage>& image) { return image ? image->size() : CGSizeMake(-1, -1); }

TEST_F(ButtonLooksTest, RoundStylesTakeTheirRadiusFromTheHeight) {
  auto orange = Button(100, 31);
  bq::makeRoundButtonWithStyle(orange, 3);
  // 15.5 rounds away from zero.
  EXPECT_EQ(SizeOf(orange->backgroundImageForState(UIControlStateNormal)), CGSizeMake(32, 32));
  EXPECT_EQ(SizeOf(orange->backgroundImageForState(UIControlStateHighlighted)), CGSizeMake(32, 32));
  EXPECT_EQ(SizeOf(orange->backgroundImageForState(UIControlStateDisabled)), CGSizeMake(32, 32));
  EXPECT_EQ(orange->backgroundImageForState(UIControlStateNormal)->leftCapWidth(), 16);
  EXPECT_TRUE(SameColor(orange->titleColorForState(UIControlStateDisabled), UIColor::colorWithWhite_alpha(1, 0.5)));

  auto outline = Button(100, 31);
  bq::makeRoundButtonWithStyle(outline, 1);
  EXPECT_EQ(SizeOf(outline->backgroundImageForState(UIControlStateNormal)), CGSizeMake(31, 31));
  EXPECT_EQ(SizeOf(outline->backgroundImageForState(UIControlStateHighlighted)), CGSizeMake(31, 31));

  auto ring = Button(100, 31);
  bq::makeRoundButtonWithStyle(ring, 2);
  EXPECT_TRUE(ring->backgroundImageForState(UIControlStateSelected | UIControlStateHighlighted));
  EXPECT_EQ(ring->backgroundImageForState(UIControlStateHighlighted), ring->backgroundImageForState(UIControlStateNormal))
      << "style 2 has no pressed ground of its own";
}

TEST_F(ButtonLooksTest, UnknownStyleNumbersOnlyClearTheBackground) {
  struct Case {
    const char* what;
    std::function<void(const Ref<UIButton>&)> apply;
  };
  const Case cases[] = {
      {"round -1", [](const Ref<UIButton>& b) { bq::makeRoundButtonWithStyle(b, -1); }},
      {"round 13", [](const Ref<UIButton>& b) { bq::makeRoundButtonWithStyle(b, 13); }},
      {"flat -1", [](const Ref<UIButton>& b) { bq::makeFlatButtonWithStyle(b, -1); }},
      {"flat 16", [](const Ref<UIButton>& b) { bq::makeFlatButtonWithStyle(b, 16); }},
      {"segment -1", [](const Ref<UIButton>& b) { bq::makeFlatSegmentedButtonWithStyle_andNightTheme(b, -1, false); }},
      {"segment 12", [](const Ref<UIButton>& b) { bq::makeFlatSegmentedButtonWithStyle_andNightTheme(b, 12, true); }},
  };
  auto ground = QVResourceObjects::shareObject()->makeRectBackgroundWithFillColor(UIColor::redColor());
  for (const auto& c : cases) {
    auto b = Button(80, 30);
    b->setBackgroundColor(UIColor::redColor());
    b->setBackgroundImage_forState(ground, UIControlStateNormal);
    b->setBackgroundImage_forState(ground, UIControlStateHighlighted);
    b->setTitleColor_forState(UIColor::greenColor(), UIControlStateNormal);
    c.apply(b);
    EXPECT_TRUE(SameColor(b->backgroundColor(), UIColor::clearColor())) << c.what;
    EXPECT_EQ(b->backgroundImageForState(UIControlStateNormal), ground) << c.what;
    EXPECT_EQ(b->backgroundImageForState(UIControlStateHighlighted), ground) << c.what;
    EXPECT_TRUE(SameColor(b->titleColorForState(UIControlStateNormal), UIColor::greenColor())) << c.what;
  }
}

TEST_F(ButtonLooksTest, FlatStylesSetTheirRow) {
  auto blue = Button(120, 40);
  auto pressed = QVResourceObjects::shareObject()->makeRectBackgroundWithFillColor(UIColor::redColor());
  blue->setBackgroundImage_forState(pressed, UIControlStateHighlighted);
  bq::makeFlatButtonWithStyle(blue, 15);
  EXPECT_EQ(blue->backgroundImageForState(UIControlStateHighlighted), pressed) << "15 changes the disabled look";
  ASSERT_TRUE(blue->backgroundImageForState(UIControlStateDisabled));
  EXPECT_TRUE(SameColor(blue->titleColorForState(UIControlStateDisabled), Rgb(204, 204, 204)));
  auto d = TestKit::pixelAt(blue->backgroundImageForState(UIControlStateDisabled), 2, 2);
  EXPECT_TRUE(d.near(153, 153, 153));
  auto n = TestKit::pixelAt(blue->backgroundImageForState(UIControlStateNormal), 0, 0);
  EXPECT_TRUE(n.near(114, 173, 216)) << "square corners";

  auto pill = Button(120, 31);
  bq::makeFlatButtonWithStyle(pill, 13);
  EXPECT_EQ(SizeOf(pill->backgroundImageForState(UIControlStateNormal)), CGSizeMake(31, 31)) << "h/2 unrounded";
  EXPECT_EQ(pill->backgroundImageForState(UIControlStateHighlighted), pill->backgroundImageForState(UIControlStateNormal));

  auto framed = Button(120, 40);
  bq::makeFlatButtonWithStyle(framed, 10);
  EXPECT_TRUE(SameColor(framed->titleColorForState(UIControlStateNormal),
                        QVResourceObjects::shareObject()->generalColorC()));
  EXPECT_EQ(SizeOf(framed->backgroundImageForState(UIControlStateNormal)), CGSizeMake(30, 30));
}

TEST_F(ButtonLooksTest, GrayCellsStretchWithTheirOwnCaps) {
  struct Case {
    const char* what;
    void (*apply)(const Ref<UIButton>&);
    NSInteger left, top;
  };
  const Case cases[] = {
      {"normal", bq::makeNormalGrayButton, 8, 8},
      {"upper", bq::makeUpperGrayButton, 8, 8},
      {"lower", bq::makeLowerGrayButton, 8, 1},
      {"middle", bq::makeMiddleGrayButton, 0, 0},
  };
  for (const auto& c : cases) {
    auto b = Button(300, 44);
    c.apply(b);
    auto image = b->backgroundImageForState(UIControlStateNormal);
    ASSERT_TRUE(image) << c.what;
    EXPECT_EQ(image->leftCapWidth(), c.left) << c.what;
    EXPECT_EQ(image->topCapHeight(), c.top) << c.what;
  }
}

TEST_F(ButtonLooksTest, MenuThemes) {
  auto res = QVResourceObjects::shareObject();
  auto day = Button(80, 41);
  bq::makeNormalMenuButtonWithTheme(day, 0);
  auto ground = day->backgroundImageForState(UIControlStateNormal);
  ASSERT_TRUE(ground);
  EXPECT_EQ(ground->leftCapWidth(), 8);
  EXPECT_EQ(ground->topCapHeight(), 20);
  EXPECT_TRUE(SameColor(day->titleColorForState(UIControlStateNormal), res->textColor_Button()));
  EXPECT_TRUE(SameColor(day->titleColorForState(UIControlStateDisabled),
                        res->textColor_Button()->colorWithAlphaComponent(0.5)));

  auto left = Button(80, 41);
  bq::makeLeftMenuButtonWithTheme(left, 1);
  ASSERT_TRUE(left->backgroundImageForState(UIControlStateNormal));
  EXPECT_EQ(left->backgroundImageForState(UIControlStateNormal)->leftCapWidth(), 5);

  // Theme 2 and the night placeholder: night titles, no grounds.
  auto bare = Button(80, 41);
  bq::makeNormalMenuButtonWithTheme(bare, 0);
  bq::makeNormalMenuButtonWithTheme(bare, 2);
  auto placeholder = Button(80, 41);
  bq::makePlaceholderMenuButtonNightTheme(placeholder, true);
  for (const auto& b : {bare, placeholder}) {
    EXPECT_FALSE(b->backgroundImageForState(UIControlStateNormal));
    EXPECT_FALSE(b->backgroundImageForState(UIControlStateHighlighted));
    EXPECT_TRUE(SameColor(b->titleColorForState(UIControlStateNormal), res->textColor_NightButton()));
  }
  auto unknown = Button(80, 41);
  bq::makeNormalMenuButtonWithTheme(unknown, 0);
  bq::makeNormalMenuButtonWithTheme(unknown, 7);
  EXPECT_FALSE(unknown->backgroundImageForState(UIControlStateNormal));
  EXPECT_TRUE(SameColor(unknown->titleColorForState(UIControlStateNormal), res->textColor_Button()));
}

TEST_F(ButtonLooksTest, ToolbarBackButtons) {
  auto light = Button(44, 44);
  light->setBackgroundColor(UIColor::redColor());
  light->setTitle_forState("Back"_ns, UIControlStateNormal);
  auto kept = QVResourceObjects::shareObject()->makeRectBackgroundWithFillColor(UIColor::redColor());
  light->setImage_forState(kept, UIControlStateHighlighted);
  bq::makeToolbarBackButton(light, 19);
  EXPECT_TRUE(light->imageForState(UIControlStateNormal));
  EXPECT_EQ(light->imageForState(UIControlStateHighlighted), kept) << "19 sets the normal image only";
  EXPECT_TRUE(SameColor(light->backgroundColor(), UIColor::redColor()));
  EXPECT_FALSE(light->titleForState(UIControlStateNormal));

  auto grey = Button(44, 44);
  grey->setBackgroundColor(UIColor::redColor());
  bq::makeToolbarBackButton(grey, 17);
  EXPECT_TRUE(grey->imageForState(UIControlStateNormal));
  EXPECT_TRUE(grey->imageForState(UIControlStateHighlighted));
  EXPECT_TRUE(SameColor(grey->backgroundColor(), UIColor::clearColor()));
  EXPECT_TRUE(SameColor(grey->titleColorForState(UIControlStateNormal), UIColor::clearColor()));
}

TEST_F(ButtonLooksTest, MigrateButtonFramesItsTitleBetweenIcons) {
  auto b = Button(300, 50);
  bq::makeMigrateButton(b);
  ASSERT_EQ(b->subviewList().size() >= 2, true);
  Ref<UIView> icon, arrow;
  for (const auto& v : b->subviewList())
    if (v->autoresizingMask() == UIViewAutoresizingFlexibleRightMargin) icon = v;
    else if (v->autoresizingMask() == UIViewAutoresizingFlexibleLeftMargin) arrow = v;
  ASSERT_TRUE(icon && arrow);
  EXPECT_EQ(icon->frame().origin.x, 10);
  EXPECT_EQ(icon->frame().origin.y, (50 - icon->frame().size.height) * 0.5);
  EXPECT_EQ(CGRectGetMaxX(arrow->frame()), 290);
  EXPECT_EQ(b->contentEdgeInsets(), (UIEdgeInsets{2, icon->frame().size.width + 20, 0, arrow->frame().size.width + 10}));
  EXPECT_EQ(b->layer()->cornerRadius(), 5);
}

// ------------------------------------------------ colour-keyed grounds

TEST_F(ButtonLooksTest, FlatKeyedGroundsAreSharedAcrossTextColours) {
  auto a = Button(80, 30), b = Button(120, 40);
  bq::makeFlatButtonWithStrockColor_fillColor_textCorlor(a, Rgb(10, 20, 30), Rgb(200, 210, 220), UIColor::redColor());
  bq::makeFlatButtonWithStrockColor_fillColor_textCorlor(b, Rgb(10, 20, 30), Rgb(200, 210, 220), UIColor::blueColor());
  ASSERT_TRUE(a->backgroundImageForState(UIControlStateNormal));
  EXPECT_EQ(a->backgroundImageForState(UIControlStateNormal), b->backgroundImageForState(UIControlStateNormal));
  EXPECT_EQ(SizeOf(a->backgroundImageForState(UIControlStateNormal)), CGSizeMake(8, 8)) << "radius 4";
  EXPECT_TRUE(SameColor(b->titleColorForState(UIControlStateNormal), UIColor::blueColor()));
  EXPECT_TRUE(SameColor(b->titleColorForState(UIControlStateHighlighted),
                        UIColor::blueColor()->colorWithAlphaComponent(0.7)));
}

TEST_F(ButtonLooksTest, KeysCompareColoursToTwoDecimals) {
  auto white = UIColor::whiteColor(), clear = UIColor::clearColor();
  EXPECT_STREQ(bq::backgroundKeyForStrokeColor_fillColor(white, clear)->UTF8String(),
               "1.00_1.00_1.00_1.00-0.00_0.00_0.00_0.00");
  auto c1 = UIColor::colorWithRed_green_blue_alpha(0.501, 0.2, 0.3, 1);
  auto c2 = UIColor::colorWithRed_green_blue_alpha(0.504, 0.2, 0.3, 1);
  auto c3 = UIColor::colorWithRed_green_blue_alpha(0.51, 0.2, 0.3, 1);
  EXPECT_TRUE(bq::backgroundKeyForStrokeColor_fillColor(c1, clear)
                  ->isEqualToString(bq::backgroundKeyForStrokeColor_fillColor(c2, clear)));
  EXPECT_FALSE(bq::backgroundKeyForStrokeColor_fillColor(c1, clear)
                   ->isEqualToString(bq::backgroundKeyForStrokeColor_fillColor(c3, clear)));
  auto a = Button(80, 30), b = Button(80, 30);
  bq::makeFlatButtonWithStrockColor(a, c1);
  bq::makeFlatButtonWithStrockColor(b, c2);
  EXPECT_EQ(a->backgroundImageForState(UIControlStateNormal), b->backgroundImageForState(UIControlStateNormal));
}

TEST_F(ButtonLooksTest, RoundKeyedGroundsFollowEachButtonsHeight) {
  auto tall = Button(100, 44), shorter = Button(100, 30), twin = Button(60, 30);
  bq::makeRoundButtonWithStrockColor(tall, Rgb(1, 2, 3));
  bq::makeRoundButtonWithStrockColor(shorter, Rgb(1, 2, 3));
  bq::makeRoundButtonWithStrockColor_textCorlor(twin, Rgb(1, 2, 3), UIColor::redColor());
  auto t = tall->backgroundImageForState(UIControlStateNormal), s = shorter->backgroundImageForState(UIControlStateNormal);
  EXPECT_EQ(SizeOf(t), CGSizeMake(44, 44));
  EXPECT_EQ(SizeOf(s), CGSizeMake(30, 30)) << "a 30-point button must not get the 44-point ground";
  ASSERT_TRUE(s);
  EXPECT_EQ(s->leftCapWidth(), 15);
  EXPECT_EQ(twin->backgroundImageForState(UIControlStateNormal), s) << "same colours and height share one";
}

// ------------------------------------------------ segment grounds

TEST_F(ButtonLooksTest, PillSegmentsAreSizedFromTheHeight) {
  TestKit::useProfile("iphone6plus");
  auto b = Button(90, 31);
  auto fill = UIColor::whiteColor(), stroke = Rgb(255, 0, 0);
  auto left = bq::makeLeftRoundSegmentedButtonBackgroundWithFillColor_andStrokeColor(b, fill, stroke);
  auto middle = bq::makeMiddleRoundSegmentedButtonBackgroundWithFillColor_andStrokeColor(b, fill, stroke);
  auto right = bq::makeRightRoundSegmentedButtonBackgroundWithFillColor_andStrokeColor(b, fill, stroke);
  for (const auto& image : {left, middle, right}) {
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), CGSizeMake(62, 31));
    EXPECT_EQ(image->leftCapWidth(), 31);
    EXPECT_EQ(image->topCapHeight(), 16);
  }
  EXPECT_EQ(b->frame(), CGRectMake(0, 0, 90, 31)) << "the button is only read";
  // Pixels (scale 3): the left piece has no right edge, the right piece no
  // left edge; the middle one has both. The corners of the left piece are
  // rounded with radius 16, so its top-left pixel is empty.
  const int midY = 31 * 3 / 2, lastX = 62 * 3 - 1;
  EXPECT_EQ(TestKit::pixelAt(left, 0, 0).a, 0);
  EXPECT_TRUE(TestKit::pixelAt(left, 1, midY).near(255, 0, 0, 255, 60));
  EXPECT_TRUE(TestKit::pixelAt(left, lastX, midY).near(255, 255, 255));
  EXPECT_TRUE(TestKit::pixelAt(right, 0, midY).near(255, 255, 255));
  EXPECT_TRUE(TestKit::pixelAt(middle, 1, midY).near(255, 0, 0, 255, 60));
  EXPECT_TRUE(TestKit::pixelAt(middle, lastX - 1, midY).near(255, 0, 0, 255, 60));
}

TEST_F(ButtonLooksTest, SegmentStyles) {
  struct Case {
    int32_t style;
    bool night;
    NSInteger cap;
    Ref<UIColor> selectedTitle;
  };
  const Case cases[] = {
      {0, false, 15, UIColor::whiteColor()}, {0, true, 15, UIColor::blackColor()},
      {4, true, 6, UIColor::whiteColor()},   {8, false, 6, Rgb(102, 102, 102)},
      {9, true, 15, UIColor::whiteColor()},
  };
  for (const auto& c : cases) {
    auto b = Button(80, 30);
    bq::makeFlatSegmentedButtonWithStyle_andNightTheme(b, c.style, c.night);
    EXPECT_FALSE(b->adjustsImageWhenHighlighted());
    for (UIControlState s : {UIControlStateNormal, UIControlStateSelected, UIControlStateHighlighted}) {
      auto image = b->backgroundImageForState(s);
      ASSERT_TRUE(image) << c.style;
      EXPECT_EQ(image->size(), CGSizeMake(30, 30));
      EXPECT_EQ(image->leftCapWidth(), c.cap) << c.style;
    }
    EXPECT_TRUE(SameColor(b->titleColorForState(UIControlStateSelected), c.selectedTitle)) << c.style;
  }
  auto b = Button(80, 30);
  bq::makeFlatSegmentedButtonWithStyle_andNightTheme(b, 12, false);
  EXPECT_FALSE(b->adjustsImageWhenHighlighted());
  EXPECT_FALSE(b->backgroundImageForState(UIControlStateNormal));
}

TEST_F(ButtonLooksTest, ToolButtonPutsTheImageAboveTheTitle) {
  TestKit::useProfile("iphone6plus");
  auto b = Button(60, 60);
  b->setImage_forState(QVResourceObjects::shareObject()->makeRectBackgroundWithFillColor(UIColor::redColor()),
                       UIControlStateNormal);
  b->setTitle_forState("Share"_ns, UIControlStateNormal);
  b->layoutIfNeeded();
  const CGRect image = b->imageView()->frame();
  ASSERT_GT(image.size.width, 0);
  bq::normalizeToolButton(b);
  EXPECT_EQ(b->titleEdgeInsets(), (UIEdgeInsets{0, -image.size.width, -(4 + image.size.height), 0}));
  const UIEdgeInsets i = b->imageEdgeInsets();
  EXPECT_LT(i.top, -4);
  EXPECT_LT(i.right, 0);
  EXPECT_EQ(i.left, 0);
}

// Every round, flat and segment style in its normal, highlighted, selected
// and disabled states, on the two profiles.
TEST_F(ButtonLooksTest, Pictures) {
  const std::string dir = std::string(SORVEL_BINARY_DIR) + "/snapshots/base";
  std::filesystem::create_directories(dir);
  struct Family {
    const char* name;
    int count;
    std::function<void(const Ref<UIButton>&, int32_t)> apply;
  };
  const Family families[] = {
      {"round", 13, [](const Ref<UIButton>& b, int32_t s) { bq::makeRoundButtonWithStyle(b, s); }},
      {"flat", 16, [](const Ref<UIButton>& b, int32_t s) { bq::makeFlatButtonWithStyle(b, s); }},
      {"segment", 12, [](const Ref<UIButton>& b, int32_t s) { bq::makeFlatSegmentedButtonWithStyle_andNightTheme(b, s, false); }},
  };
  const char* states[] = {"normal", "pressed", "selected", "disabled"};
  for (const char* profile : {"iphone6plus", "ipad"}) {
    TestKit::useProfile(profile);
    const CGFloat labelW = 84, cellW = 96, rowH = 40;
    const int rows = 13 + 16 + 12 + 3;
    auto sheet = UIView::alloc()->initWithFrame(CGRectMake(0, 0, labelW + 4 * cellW + 8, rows * rowH + 8));
    // Mid grey, so white and dark looks both show.
    sheet->setBackgroundColor(UIColor::colorWithWhite_alpha(0.62, 1));
    CGFloat y = 4;
    for (const auto& f : families) {
      for (int col = 0; col < 4; ++col) {
        auto head = UILabel::alloc()->initWithFrame(CGRectMake(labelW + col * cellW, y, cellW, rowH));
        head->setText(NSString::fromUTF8(states[col]));
        head->setFont(UIFont::boldSystemFontOfSize(12));
        head->setTextAlignment(NSTextAlignmentCenter);
        sheet->addSubview(head);
      }
      y += rowH;
      for (int32_t style = 0; style < f.count; ++style) {
        auto name = UILabel::alloc()->initWithFrame(CGRectMake(6, y, labelW - 6, rowH));
        name->setText(NSString::fromUTF8((std::string(f.name) + " " + std::to_string(style)).c_str()));
        name->setFont(UIFont::systemFontOfSize(12));
        sheet->addSubview(name);
        for (int col = 0; col < 4; ++col) {
          auto b = UIButton::buttonWithType(UIButtonTypeCustom);
          b->setFrame(CGRectMake(labelW + col * cellW + 6, y + 5, cellW - 12, rowH - 10));
          b->setTitle_forState("Aa"_ns, UIControlStateNormal);
          f.apply(b, style);
          if (col == 1) b->setHighlighted(true);
          if (col == 2) b->setSelected(true);
          if (col == 3) b->setEnabled(false);
          sheet->addSubview(b);
        }
        y += rowH;
      }
    }
    auto image = renderView(sheet, UIScreen::mainScreen()->scale());
    ASSERT_TRUE(image);
    UIImagePNGRepresentation(image)->writeToFile_atomically(
        NSString::fromUTF8((dir + "/button-styles-" + profile + ".png").c_str()), true);
  }
}

}  // namespace
