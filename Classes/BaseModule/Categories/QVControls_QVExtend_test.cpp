#include "Classes/BaseModule/Categories/Header/QVControls_QVExtend.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIRender.h"
#include "Platform/UIKit/Header/UIScreen.h"

namespace {

class ControlLooksTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
  }
};

// Labels added beside the button's own title.
int Labels(const Ref<UIButton>& b) {
  int n = 0;
  for (const auto& s : b->subviewList()) n += as<UILabel>(s) != nullptr && s != b->titleLabel();
  return n;
}

TEST_F(ControlLooksTest, ListButtons) {
  namespace bc = UIButton_QVCustom;
  auto plain = UIButton::buttonWithType(UIButtonTypeCustom);
  plain->setFrame(CGRectMake(0, 0, 320, 50));
  plain->setContentEdgeInsets(UIEdgeInsets{0, 15, 0, 15});
  bc::makeCustomButtonWithArrow_withSubTitle(plain, "Title"_ns, ""_ns);
  EXPECT_EQ(Labels(plain), 0) << "an empty subtitle adds nothing";
  EXPECT_EQ(plain->contentEdgeInsets(), (UIEdgeInsets{0, 15, 0, 15}));
  bc::resetRightInfo(plain, "5"_ns);  // no value label: nothing
  EXPECT_FALSE(plain->viewWithTag(bc::kRightInfoTag));
  EXPECT_EQ(plain->contentHorizontalAlignment(), UIControlContentHorizontalAlignmentLeft);

  auto sub = UIButton::buttonWithType(UIButtonTypeCustom);
  sub->setFrame(CGRectMake(0, 0, 320, 50));
  sub->setContentEdgeInsets(UIEdgeInsets{0, 15, 0, 15});
  bc::makeCustomButtonWithArrow_withSubTitle(sub, "Title"_ns, "Subtitle"_ns);
  EXPECT_EQ(sub->contentEdgeInsets(), (UIEdgeInsets{0, 15, 15, 15}));
  Ref<UILabel> subtitle;
  for (const auto& v : sub->subviewList())
    if (auto l = as<UILabel>(v); l && l->text() && std::string(l->text()->UTF8String()) == "Subtitle") subtitle = l;
  ASSERT_TRUE(subtitle);
  EXPECT_EQ(subtitle->frame().origin.x, 15);
  EXPECT_EQ(subtitle->frame().origin.y, 30);
  EXPECT_EQ(subtitle->frame().size.width, 290);

  auto value = UIButton::buttonWithType(UIButtonTypeCustom);
  value->setFrame(CGRectMake(0, 0, 320, 50));
  value->setContentEdgeInsets(UIEdgeInsets{0, 15, 0, 0});
  bc::makeCustomButtonWithArrow_withRightInfo(value, "Balance"_ns, "12"_ns);
  auto info = as<UILabel>(value->viewWithTag(bc::kRightInfoTag));
  ASSERT_TRUE(info);
  EXPECT_TRUE(CGRectEqualToRect(info->frame(), CGRectMake(15, 0, 285, 50)));
  EXPECT_EQ(value->contentEdgeInsets().right, 15);
  bc::resetRightInfo(value, "30"_ns);
  EXPECT_EQ(std::string(info->text()->UTF8String()), "30");
}

TEST_F(ControlLooksTest, LabelsAndStrikeThrough) {
  namespace lc = UILabel_QVExtend;
  auto label = UILabel::new_()->initWithFrame(CGRectMake(0, 0, 80, 20));
  label->setText("A price that runs over several lines when it is narrow"_ns);
  lc::changeFontFzlth(label);
  ASSERT_TRUE(label->font());
  lc::changeFontSize(label, 20);
  EXPECT_EQ(label->font()->pointSize(), 20);
  const CGSize one = lc::getTextSize(label, 1), three = lc::getTextSize(label, 3);
  EXPECT_GT(one.height, 0);
  EXPECT_LE(one.height, label->font()->lineHeight() + 1) << "one line at most";
  EXPECT_GT(three.height, one.height * 2);
  EXPECT_GT(lc::getTextWidth(label), 80);

  lc::makeDeleteLine(label, UIColor::redColor());
  lc::makeDeleteLine(label, UIColor::blueColor());
  int lines = 0;
  for (const auto& v : label->subviewList()) lines += v->tag() == lc::kDeleteLineTag;
  EXPECT_EQ(lines, 1) << "a second strike-through replaces the first";

  auto missing = UILabel::new_()->initWithFrame(CGRectMake(0, 0, 10, 10));
  missing->setFont(UIFont::systemFontOfSize(12));
  lc::changeFontAvenirNext(missing);
  (void)missing;  // a name the system lacks gives no font; nothing fails
}

TEST_F(ControlLooksTest, FirstPanRecogniser) {
  auto scroll = UIScrollView::new_()->initWithFrame(CGRectMake(0, 0, 100, 100));
  auto own = UIScrollView_GestureRecognizer::panGestureRecognizer(scroll);
  ASSERT_TRUE(own);
  scroll->addGestureRecognizer(UIPanGestureRecognizer::new_()->initWithTarget_action(nullptr, SEL()));
  EXPECT_EQ(UIScrollView_GestureRecognizer::panGestureRecognizer(scroll).get(), own.get()) << "the first in order";
}

// List buttons with subtitle and value, a struck-through price and the switch.
TEST_F(ControlLooksTest, Pictures) {
  const std::string dir = std::string(SORVEL_BINARY_DIR) + "/snapshots/base";
  std::filesystem::create_directories(dir);
  for (const char* profile : {"iphone6plus", "ipad"}) {
    TestKit::useProfile(profile);
    auto screen = UIView::new_()->initWithFrame(CGRectMake(0, 0, 360, 220));
    screen->setBackgroundColor(UIColor::whiteColor());
    auto a = UIButton::buttonWithType(UIButtonTypeCustom);
    a->setFrame(CGRectMake(0, 10, 360, 56));
    a->setContentEdgeInsets(UIEdgeInsets{0, 15, 0, 15});
    UIButton_QVCustom::makeCustomButtonWithArrow_withSubTitle(a, "Reading settings"_ns, "Fonts and themes"_ns);
    auto b = UIButton::buttonWithType(UIButtonTypeCustom);
    b->setFrame(CGRectMake(0, 70, 360, 50));
    b->setContentEdgeInsets(UIEdgeInsets{0, 15, 0, 0});
    UIButton_QVCustom::makeCustomButtonWithArrow_withRightInfo(b, "Balance"_ns, "120"_ns);
    auto price = UILabel::new_()->initWithFrame(CGRectMake(15, 130, 60, 24));
    price->setText("9.99"_ns);
    UILabel_QVExtend::changeFontFzlth(price);
    UILabel_QVExtend::makeDeleteLine(price, UIColor::grayColor());
    auto toggle = UISwitch::new_()->initWithFrame(CGRectMake(15, 170, 51, 31));
    UISwitch_QVCustom::makeDefaultSwitchButton(toggle);
    toggle->setOn(true);
    for (const auto& v : std::initializer_list<Ref<UIView>>{a, b, price, toggle}) screen->addSubview(v);
    auto image = renderView(screen, UIScreen::mainScreen()->scale());
    ASSERT_TRUE(image);
    UIImagePNGRepresentation(image)->writeToFile_atomically(
        NSString::fromUTF8((dir + "/list-buttons-" + profile + ".png").c_str()), true);
  }
}

}  // namespace
