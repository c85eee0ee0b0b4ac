#include "Classes/BaseModule/Categories/Header/UIView_QVToolbar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Categories/Localized.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/BaseModule/Views/Header/QVCustomBackgroundView.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/UIKit/Header/UIRender.h"
#include "Platform/UIKit/Header/UIScreen.h"

namespace tb = UIView_QVExtend;

namespace {

class ToolbarTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
  }
};

Ref<UIView> Bar() {
  auto bar = UIView::alloc()->initWithFrame(CGRectMake(0, 0, 320, 44));
  bar->setBackgroundColor(UIColor::redColor());
  bar->addSubview(UIView::alloc()->initWithFrame(CGRectMake(10, 10, 20, 20)));  // content
  return bar;
}

int Grounds(const Ref<UIView>& bar) {
  int n = 0;
  for (const auto& v : bar->subviewList()) n += v->tag() == tb::kToolbarBackgroundTag;
  return n;
}

bool IsClear(const Ref<UIColor>& c) {
  CGFloat r, g, b, a;
  return c && c->getRed_green_blue_alpha(&r, &g, &b, &a) && a == 0;
}

TEST_F(ToolbarTest, StylesPutOneGroundBehindTheContent) {
  auto bar = Bar();
  tb::makeToolbarWithStyle(bar, 3);
  ASSERT_EQ(Grounds(bar), 1);
  auto first = bar->subviewList().front();
  EXPECT_EQ(first->tag(), tb::kToolbarBackgroundTag);
  EXPECT_TRUE(as<UIImageView>(first));
  EXPECT_EQ(as<UIImageView>(first)->image()->leftCapWidth(), 5);
  EXPECT_EQ(first->frame(), bar->bounds());
  EXPECT_EQ(first->autoresizingMask(), UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  EXPECT_TRUE(IsClear(bar->backgroundColor()));

  tb::makeToolbarWithStyle(bar, 17);
  ASSERT_EQ(Grounds(bar), 1) << "the second style replaces the first";
  EXPECT_TRUE(as<QVCustomBackgroundView>(bar->subviewList().front()));

  // 7 after 3 keeps the picture and only clears the bar's colour.
  tb::makeToolbarWithStyle(bar, 3);
  auto picture = bar->subviewList().front();
  bar->setBackgroundColor(UIColor::redColor());
  tb::makeToolbarWithStyle(bar, 7);
  EXPECT_EQ(bar->subviewList().front(), picture);
  EXPECT_TRUE(IsClear(bar->backgroundColor()));

  // 8 and 11 have no row: nothing at all changes.
  for (int32_t style : {8, 11, -1, 23}) {
    bar->setBackgroundColor(UIColor::redColor());
    const std::string before = TestKit::dumpTree(bar);
    tb::makeToolbarWithStyle(bar, style);
    EXPECT_EQ(TestKit::dumpTree(bar), before) << style;
  }
}

TEST_F(ToolbarTest, RoundedStylesRoundOnlyTheTop) {
  auto bar = Bar();
  bar->setBackgroundColor(nullptr);
  tb::makeToolbarWithStyle(bar, 21);
  auto image = renderView(bar, 1);
  ASSERT_TRUE(image);
  EXPECT_EQ(TestKit::pixelAt(image, 0, 0).a, 0) << "top-left corner rounded";
  EXPECT_TRUE(TestKit::pixelAt(image, 0, 43).near(0, 0, 0)) << "bottom-left square";
  EXPECT_TRUE(TestKit::pixelAt(image, 160, 2).near(0, 0, 0));
}

TEST_F(ToolbarTest, TitleStyles) {
  auto res = QVResourceObjects::shareObject();
  struct Case {
    const char* profile;
    int32_t style;
    CGFloat size;
    Ref<UIColor> text;
  };
  const Case cases[] = {
      {"iphone6", 3, 20, UIColor::whiteColor()},
      {"iphone6", 17, 14, res->grayToolBarTextColor()},
      {"iphone6plus", 17, 16, res->grayToolBarTextColor()},
      {"iphone6plus", 19, 16, res->lightTextColor()},
      {"ipad", 7, 14, res->generalColorA()},
  };
  for (const auto& c : cases) {
    TestKit::useProfile(c.profile);
    auto label = UILabel::alloc()->initWithFrame(CGRectMake(0, 0, 200, 44));
    label->setFont(UIFont::systemFontOfSize(20));
    label->setShadowOffset(CGSizeMake(0, 1));
    UILabel_QVExtend::makeToolbarTitle(label, c.style);
    EXPECT_EQ(label->font()->pointSize(), c.size) << c.profile << " " << c.style;
    EXPECT_TRUE(label->textColor()->isEqual(c.text)) << c.style;
    EXPECT_EQ(label->shadowOffset(), CGSizeZero);
  }
}

TEST_F(ToolbarTest, GeneralAndSeparateToolbars) {
  auto bar = UIView::alloc()->initWithFrame(CGRectMake(0, 0, 320, 44));
  auto title = UILabel::alloc()->initWithFrame(CGRectMake(60, 0, 200, 44));
  auto back = UIButton::buttonWithType(UIButtonTypeCustom);
  back->setTitle_forState("x"_ns, UIControlStateNormal);
  tb::makeGeneralToolbar_title_backButton(bar, 1, title, back);
  EXPECT_TRUE(bar->backgroundColor()->isEqual(
      UIColor::colorWithRed_green_blue_alpha(28 / 255.0, 49 / 255.0, 73 / 255.0, 1)));
  EXPECT_TRUE(title->textColor()->isEqual(UIColor::whiteColor()));
  EXPECT_EQ(title->font()->pointSize(), 16);
  EXPECT_EQ(back->titleForState(UIControlStateNormal)->length(), 0u);
  EXPECT_TRUE(back->imageForState(UIControlStateNormal));
  EXPECT_FALSE(bar->viewWithTag(tb::kBorderImageTag)) << "no bottom line on the dark bar";

  auto plain = UIView::alloc()->initWithFrame(CGRectMake(0, 0, 320, 44));
  tb::makeGeneralToolbar(plain, 0);
  EXPECT_TRUE(plain->backgroundColor()->isEqual(UIColor::whiteColor()));
  EXPECT_TRUE(plain->viewWithTag(tb::kBorderImageTag));

  TestKit::useProfile("ipad");
  auto sep = UIView::alloc()->initWithFrame(CGRectMake(0, 0, 768, 44));
  auto close = UIButton::buttonWithType(UIButtonTypeCustom);
  auto right = UIButton::buttonWithType(UIButtonTypeCustom);
  auto heading = UILabel::alloc()->initWithFrame(CGRectMake(60, 0, 600, 44));
  tb::makeSeperateToolbarWithTitle_backButton_backWithClose_rightButton(sep, heading, close, true, right);
  EXPECT_EQ(heading->font()->pointSize(), 18);
  auto closeText = qv_detail::Localized("STRING_CLOSE"_ns);
  EXPECT_FALSE(closeText->isEqualToString("STRING_CLOSE"_ns)) << "the string table has it";
  EXPECT_TRUE(close->titleForState(UIControlStateNormal)->isEqualToString(closeText));
  EXPECT_EQ(close->titleLabel()->font()->pointSize(), 16);
  EXPECT_EQ(close->contentEdgeInsets(), (UIEdgeInsets{0, 15, 0, 0}));
  EXPECT_EQ(close->autoresizingMask(), UIViewAutoresizingFlexibleRightMargin);
  EXPECT_EQ(right->contentEdgeInsets(), (UIEdgeInsets{0, 0, 0, 15}));
  EXPECT_EQ(right->contentHorizontalAlignment(), UIControlContentHorizontalAlignmentRight);
  EXPECT_EQ(right->autoresizingMask(), UIViewAutoresizingFlexibleLeftMargin);

  auto arrow = UIButton::buttonWithType(UIButtonTypeCustom);
  tb::makeSeperateToolbarWithTitle_leftBackButton(sep, nullptr, arrow);
  EXPECT_TRUE(arrow->imageForState(UIControlStateNormal));
  EXPECT_EQ(arrow->titleForState(UIControlStateNormal)->length(), 0u);
}

// Every bar style with its title, on the two profiles.
TEST_F(ToolbarTest, Pictures) {
  const std::string dir = std::string(SORVEL_BINARY_DIR) + "/snapshots/base";
  std::filesystem::create_directories(dir);
  for (const char* profile : {"iphone6plus", "ipad"}) {
    TestKit::useProfile(profile);
    const int32_t styles[] = {3, 4, 5, 6, 7, 9, 10, 15, 16, 17, 18, 19, 20, 21, 22};
    const CGFloat w = 360, rowH = 52;
    auto sheet = UIView::alloc()->initWithFrame(CGRectMake(0, 0, w, rowH * std::size(styles) + 8));
    sheet->setBackgroundColor(UIColor::colorWithWhite_alpha(0.85, 1));
    CGFloat y = 4;
    for (int32_t style : styles) {
      auto bar = UIView::alloc()->initWithFrame(CGRectMake(8, y, w - 16, 44));
      bar->setBackgroundColor(UIColor::whiteColor());
      auto title = UILabel::alloc()->initWithFrame(bar->bounds());
      title->setTextAlignment(NSTextAlignmentCenter);
      title->setText(NSString::fromUTF8(("Bar style " + std::to_string(style)).c_str()));
      bar->addSubview(title);
      tb::makeToolbarWithStyle_titleLabel(bar, style, title);
      sheet->addSubview(bar);
      y += rowH;
    }
    auto image = renderView(sheet, UIScreen::mainScreen()->scale());
    ASSERT_TRUE(image);
    UIImagePNGRepresentation(image)->writeToFile_atomically(
        NSString::fromUTF8((dir + "/bar-styles-" + profile + ".png").c_str()), true);
  }
}

}  // namespace
