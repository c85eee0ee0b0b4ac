#include "Classes/BaseModule/Header/QVAlertViewController.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Classes/BaseModule/Resources/Header/QVReadingSettingsHooks.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIImageView.h"

namespace {

class AlertLayoutTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
    QVReadingSettingsHooks::reset();
  }
  void TearDown() override {
    QVReadingSettingsHooks::reset();
    UITestCase::TearDown();
  }
};


Ref<UIButton> ButtonTagged(const Ref<UIView>& view, NSInteger tag) {
  for (NSUInteger i = 0; i < view->subviews()->count(); ++i)
    if (auto b = as<UIButton>(view->subviews()->objectAtIndex(i)); b && b->tag() == tag) return b;
  return nullptr;
}

Ref<UIView> Block(CGFloat w, CGFloat h) { return UIView::alloc()->initWithFrame(CGRectMake(0, 0, w, h)); }

TEST_F(AlertLayoutTest, ButtonRowsAndColumns) {
  struct Case {
    const char* name;
    const char* profile;
    NSInteger width;
    std::vector<const char*> others;
    CGFloat blockHeight;  // a caller's view of this height stands for the text above the buttons
    std::vector<CGRect> buttons;  // by tag, cancel first
    CGFloat height;
  };
  const Case cases[] = {
      {"cancel beside one button on 320", "iphone4", 320, {"OK"}, 30, {CGRectMake(0, 40, 159, 44), CGRectMake(160, 40, 160, 44)}, 84},
      {"cancel beside one button on 321", "iphone4", 321, {"OK"}, 30, {CGRectMake(0, 40, 160, 44), CGRectMake(161, 40, 160, 44)}, 84},
      {"a column of three and cancel on 280", "iphone6plus", 280, {"A", "B", "C"}, 70,
       {CGRectMake(0, 215, 280, 44), CGRectMake(0, 80, 280, 44), CGRectMake(0, 125, 280, 44), CGRectMake(0, 170, 280, 44)},
       259},
      {"cancel alone, full width", "ipad", 320, {}, 30, {CGRectMake(0, 40, 320, 44)}, 84},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestKit::useProfile(c.profile);
    auto alert = QVAlertViewController::alloc()->init();
    alert->setAlertViewWidth(c.width);
    alert->setCancelButtonTitle("Cancel"_ns);
    if (!c.others.empty()) {
      auto list = NSMutableArray::array();
      for (const char* t : c.others) list->addObject(NSString::fromUTF8(t));
      alert->setOtherButtons(list);
    }
    auto block = Block(100, c.blockHeight);
    alert->setSubViews(NSArray::arrayWithObject(block));
    auto view = alert->view();
    EXPECT_EQ(block->frame(), CGRectMake(std::round((c.width - 100) * 0.5), 0, 100, c.blockHeight));
    for (size_t tag = 0; tag < c.buttons.size(); ++tag) {
      auto button = ButtonTagged(view, static_cast<NSInteger>(tag));
      ASSERT_TRUE(button) << "tag " << tag;
      EXPECT_EQ(button->frame(), c.buttons[tag]) << "tag " << tag;
    }
    EXPECT_EQ(alert->cancelButton(), ButtonTagged(view, 0));
    EXPECT_EQ(view->bounds(), CGRectMake(0, 0, c.width, c.height));
  }
}

TEST_F(AlertLayoutTest, HeadAndMessagePlaces) {
  TestKit::useProfile("iphone6plus");
  struct Case {
    const char* name;
    int32_t icon;
    const char* title;
    const char* message;
    bool iconShown, titleShown;
  };
  const Case cases[] = {
      {"message only starts at 15", 0, nullptr, "Saved.", false, false},
      {"an icon hides the title; the message at 65", 1, "Title", "Delete it?", true, false},
      {"a title above the message", 0, "Title", "Sync now?", false, true},
      {"an unknown icon keeps its empty place", 7, nullptr, "Odd", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto alert = QVAlertViewController::alloc()->init();
    alert->setAlertViewWidth(300);
    alert->setIconType(c.icon);
    alert->setAlertTitle(c.title ? NSString::fromUTF8(c.title) : nullptr);
    alert->setMessage(NSString::fromUTF8(c.message));
    auto view = alert->view();
    Ref<UIImageView> icon;
    for (NSUInteger i = 0; i < view->subviews()->count(); ++i)
      if (auto v = as<UIImageView>(view->subviews()->objectAtIndex(i)); v && v->frame().size.width == 40) icon = v;
    EXPECT_EQ(icon != nullptr, c.iconShown);
    if (icon) {
      EXPECT_EQ(icon->frame(), CGRectMake(130, 15, 40, 40));
      EXPECT_EQ(icon->image() != nullptr, c.icon == 1);
    }
    EXPECT_EQ(alert->titleLabel() != nullptr, c.titleShown);
    auto message = alert->messageLabel();
    ASSERT_TRUE(message);
    CGFloat top = 15;
    if (c.iconShown) top = 65;
    if (c.titleShown) {
      auto title = alert->titleLabel();
      EXPECT_EQ(title->frame().origin.y, 15);
      EXPECT_EQ(title->numberOfLines(), 5);
      top = 15 + std::ceil(10 + title->frame().size.height);
    }
    EXPECT_EQ(message->frame().origin.y, top);
    EXPECT_EQ(message->frame().origin.x, std::round((300 - message->frame().size.width) * 0.5));
    EXPECT_LE(message->frame().size.height, 80);
    EXPECT_EQ(view->bounds().size.height,
              top + std::ceil(message->frame().size.height + 20) + 44);
  }
}

TEST_F(AlertLayoutTest, LongTextIsCutToItsBoxAndChangesRemeasure) {
  TestKit::useProfile("iphone6plus");
  auto alert = QVAlertViewController::alloc()->init();
  alert->setAlertViewWidth(280);
  std::string longText;
  for (int i = 0; i < 60; ++i) longText += "a long message ";
  alert->setMessage(NSString::fromUTF8(longText));
  alert->setAlertTitle("Title"_ns);
  alert->setCancelButtonTitle("OK"_ns);
  alert->view();
  auto message = alert->messageLabel();
  ASSERT_TRUE(message);
  EXPECT_LE(message->frame().size.height, 80);
  const CGFloat top = message->frame().origin.y;
  alert->changeMessage("Short"_ns);
  EXPECT_EQ(message->frame().origin.y, top) << "stays at its place";
  EXPECT_LT(message->frame().size.width, 100);
  EXPECT_TRUE(message->text()->isEqualToString("Short"_ns));
  alert->changeTitle("New"_ns);
  EXPECT_TRUE(alert->titleLabel()->text()->isEqualToString("New"_ns));
  alert->changeCancelButtonTitle("Close"_ns);
  EXPECT_TRUE(alert->cancelButton()->titleForState(UIControlStateNormal)->isEqualToString("Close"_ns));
}

TEST_F(AlertLayoutTest, PhoneBottomSheetAndRoundedElsewhere) {
  struct Case {
    const char* name;
    const char* profile;
    NSInteger width;  // 0: the default
    bool night;
    bool sheet, shadow;
  };
  const Case cases[] = {
      {"6 Plus default width: a sheet with its shadow", "iphone6plus", 0, false, true, true},
      {"320 phone default width by night: no shadow", "iphone4", 0, true, true, false},
      {"phone narrower: rounded", "iphone4", 280, false, false, false},
      {"tablet: rounded", "ipad", 0, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestKit::useProfile(c.profile);
    const bool night = c.night;
    QVReadingSettingsHooks::install({.isNightThemeInConfigFile = [night] { return night; }});
    auto alert = QVAlertViewController::alloc()->init();
    alert->setAlertViewWidth(c.width);
    alert->setMessage("Hello"_ns);
    auto view = alert->view();
    EXPECT_EQ(view->bounds().size.width, QVAlertViewController::defaultAlertWidth() * (c.width == 0) + c.width);
    EXPECT_EQ(view->layer()->cornerRadius(), c.sheet ? 0 : 6);
    EXPECT_EQ(view->layer()->masksToBounds(), !c.sheet);
    Ref<UIImageView> shadow;
    for (NSUInteger i = 0; i < view->subviews()->count(); ++i)
      if (auto v = as<UIImageView>(view->subviews()->objectAtIndex(i)); v && v->frame().origin.y < 0) shadow = v;
    EXPECT_EQ(shadow != nullptr, c.shadow);
    if (shadow) {
      const CGFloat h = shadow->image()->size().height;
      EXPECT_EQ(shadow->frame(), CGRectMake(0, -h, view->bounds().size.width, h + 1));
    }
  }
  TestKit::useProfile("ipad");
  EXPECT_EQ(QVAlertViewController::defaultAlertWidth(), 320);
  TestKit::useProfile("iphone6plus");
  EXPECT_EQ(QVAlertViewController::defaultAlertWidth(), 414);
}

}  // namespace

namespace {

TEST_F(AlertLayoutTest, Snapshots) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    TestKit::useProfile(profile);
    struct Case {
      const char* name;
      NSInteger width;
      int32_t icon;
      const char* title;
      std::vector<const char*> others;
    };
    const Case cases[] = {
        {"alert_message", 300, 0, nullptr, {}},
        {"alert_title_two_buttons", 300, 0, "Delete book", {"Delete"}},
        {"alert_icon_three_buttons", 300, 1, nullptr, {"This book", "Its notes", "Both"}},
        {"alert_sheet", 0, 2, nullptr, {"Sync"}},
    };
    for (const auto& c : cases) {
      auto alert = QVAlertViewController::alloc()->init();
      alert->setAlertViewWidth(c.width);
      alert->setIconType(c.icon);
      alert->setAlertTitle(c.title ? NSString::fromUTF8(c.title) : nullptr);
      alert->setMessage("The book and its notes leave this device."_ns);
      alert->setCancelButtonTitle("Cancel"_ns);
      if (!c.others.empty()) {
        auto list = NSMutableArray::array();
        for (const char* t : c.others) list->addObject(NSString::fromUTF8(t));
        alert->setOtherButtons(list);
      }
      alert->setHighlightButtonIndexSet(NSIndexSet::indexSetWithIndex(1));
      auto view = alert->view();
      view->setFrame(view->bounds());
      view->layoutIfNeeded();
      EXPECT_SNAPSHOT(view, c.name);
    }
  }
}

}  // namespace
