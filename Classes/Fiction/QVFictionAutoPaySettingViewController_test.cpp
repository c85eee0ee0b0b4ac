// The automatic-payment list: empty, a long press removing one serial, edit
// mode removing several, and the list file keeping what is left.
#include "Classes/Fiction/Header/QVFictionAutoPaySettingViewController.h"

#include "Classes/BaseModule/Categories/Header/UIScrollView_FetchDataViews.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/TestSupport/Fiction/Header/SerialTestDevice.h"
#include "Platform/Foundation/Header/SystemProfile.h"

namespace {

std::string S(const Ref<NSString>& s) { return s ? s->utf8() : std::string(); }
std::string L(const char* key) { return S(NSLocalizedString(NSString::fromUTF8(key), nullptr)); }

class AutoPayScreenTest : public SerialTestDevice {
 protected:
  void SetUp() override {
    SerialTestDevice::SetUp();
    QVAlertViewController::installQueue({[this](const Ref<QVAlertViewController>& a) { alerts.push_back(a); },
                                         [this]() -> Ref<QVAlertViewController> {
                                           return alerts.empty() ? nullptr : alerts.back();
                                         }});
    window = TestKit::makeKeyWindow();
  }
  void TearDown() override {
    screen = nullptr;
    alerts.clear();
    QVAlertViewController::installQueue({});
    window = nullptr;
    SerialTestDevice::TearDown();
  }
  void list(int count, bool books = true) {
    for (int i = 1; i <= count; ++i) {
      const std::string id = std::to_string(500 + i);
      if (books) addSerial(id, "{}");
      hub->fictionAutoPaySetting()->addFiction_fictionTitle(NSString::fromUTF8(id), NSString::fromUTF8("Serial " + id));
    }
  }
  void show() {
    screen = QVFictionAutoPaySettingViewController::alloc()->init();
    screen->view()->setFrame(window->bounds());
    window->addSubview(screen->view());
    screen->viewWillAppear(false);
    screen->view()->layoutIfNeeded();
    screen->collectionView()->layoutIfNeeded();
  }
  // Presses a button of the last alert: 0 cancel, 1 OK.
  void press(NSInteger i) {
    ASSERT_FALSE(alerts.empty());
    auto a = alerts.back();
    alerts.pop_back();
    if (i == 0) {
      if (a->cancelBlock()) a->cancelBlock()();
    } else if (a->dismissBlock()) {
      a->dismissBlock()(static_cast<int32_t>(i - 1));
    }
  }
  bool emptyTextShown() const {
    auto v = screen->collectionView()->viewWithTag(UIScrollView_FetchDataViews::kResultTitleTag);
    return v && !v->isHidden();
  }
  void select(NSInteger i) {
    auto p = NSIndexPath::indexPathForItem_inSection(i, 0);
    screen->collectionView()->selectItemAtIndexPath_animated_scrollPosition(p, false, UICollectionViewScrollPositionNone);
    screen->collectionView_didSelectItemAtIndexPath(screen->collectionView(), p);
  }
  static size_t stored() {
    auto again = FictionAutoPaySetting::alloc()->initWithAccountManager(AccountManager::sharedManager());
    again->loadFromConfig();
    return again->arrFictionId()->count();
  }

  std::vector<Ref<QVAlertViewController>> alerts;
  Ref<UIWindow> window;
  Ref<QVFictionAutoPaySettingViewController> screen;
};

TEST_F(AutoPayScreenTest, AnEmptyListShowsItsText) {
  show();
  EXPECT_TRUE(emptyTextShown());
  EXPECT_TRUE(screen->btnEdit()->isHidden());
  EXPECT_TRUE(CGSizeEqualToSize(screen->collectionView_layout_referenceSizeForHeaderInSection(screen->collectionView(), nullptr, 0),
                                CGSizeZero));
}

TEST_F(AutoPayScreenTest, ALongPressTurnsOneSerialOff) {
  list(2);
  show();
  EXPECT_FALSE(emptyTextShown());
  EXPECT_EQ(screen->collectionView()->numberOfItemsInSection(0), 2);
  auto first = S(as<NSString>(screen->arrFictionId()->objectAtIndex(0)));
  const CGPoint row = screen->collectionView()->convertPoint_toView(CGPointMake(60, 46 + 50), window);
  TestKit::longPress(row);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(S(alerts.back()->alertTitle()),
            S(NSString::stringWithFormat(NSLocalizedString("STRING_SETTINGVIEW_AUTO_PAY_CLOSE_TITLE"_ns, nullptr),
                                         NSString::fromUTF8("Serial " + first))));
  press(0);  // cancel: nothing changes
  EXPECT_EQ(screen->arrFictionId()->count(), 2u);
  TestKit::longPress(row);
  press(1);
  EXPECT_EQ(screen->arrFictionId()->count(), 1u);
  EXPECT_FALSE(hub->fictionAutoPaySetting()->fictionIsAutoPay(NSString::fromUTF8(first)));
  EXPECT_EQ(stored(), 1u) << "the list file loses it";
  TestKit::longPress(row);
  press(1);
  EXPECT_TRUE(screen->btnEdit()->isHidden()) << "the last one gone";
  EXPECT_TRUE(emptyTextShown());
  TestKit::advance(2);
}

TEST_F(AutoPayScreenTest, EditModeTurnsSeveralOff) {
  list(3);
  show();
  screen->onEditButtonClicked(nullptr);
  TestKit::advance(0.3);
  EXPECT_TRUE(screen->isEditMode());
  EXPECT_FALSE(screen->btnCloseAutoPay()->isHidden());
  EXPECT_TRUE(screen->btnBack()->isHidden());
  EXPECT_FALSE(screen->btnCloseAutoPay()->isEnabled());
  EXPECT_EQ(S(screen->btnAll()->titleForState(UIControlStateNormal)), L("STRING_BOOKSHELF_SELECT_ALL"));
  for (NSInteger i = 0; i < 3; ++i) select(i);
  EXPECT_EQ(S(screen->btnAll()->titleForState(UIControlStateNormal)), L("STRING_BOOKSHELF_DESELECT_ALL"));
  auto p = NSIndexPath::indexPathForItem_inSection(2, 0);
  screen->collectionView()->deselectItemAtIndexPath_animated(p, false);
  screen->collectionView_didDeselectItemAtIndexPath(screen->collectionView(), p);
  EXPECT_EQ(S(screen->btnAll()->titleForState(UIControlStateNormal)), L("STRING_BOOKSHELF_SELECT_ALL"));
  EXPECT_TRUE(screen->btnCloseAutoPay()->isEnabled());

  // Two selected: the alert names the first and counts them.
  auto first = S(as<NSString>(screen->arrFictionId()->objectAtIndex(0)));
  screen->onCloseAutoPayClicked(nullptr);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(S(alerts.back()->alertTitle()),
            S(NSString::stringWithFormat(NSLocalizedString("STRING_SETTINGVIEW_AUTO_PAY_CLOSE_TITLES"_ns, nullptr),
                                         NSString::fromUTF8("Serial " + first))));
  EXPECT_EQ(S(alerts.back()->message()),
            S(NSString::stringWithFormat(NSLocalizedString("STRING_SETTINGVIEW_AUTO_PAY_CLOSE_INFOS"_ns, nullptr), 2LL)));
  press(1);
  EXPECT_EQ(screen->arrFictionId()->count(), 1u);
  EXPECT_EQ(stored(), 1u);
  EXPECT_TRUE(screen->isEditMode());

  // Cancelling edit mode clears the selection.
  screen->onSelectAllButtonClicked(nullptr);
  EXPECT_TRUE(screen->btnCloseAutoPay()->isEnabled());
  screen->onCancelEditButtonClicked(nullptr);
  TestKit::advance(0.3);
  EXPECT_FALSE(screen->btnCloseAutoPay()->isEnabled());
  EXPECT_EQ(screen->collectionView()->indexPathsForSelectedItems()->count(), 0u);

  // Removing the last one in edit mode leaves it.
  screen->onEditButtonClicked(nullptr);
  TestKit::advance(0.3);
  screen->onSelectAllButtonClicked(nullptr);
  screen->onCloseAutoPayClicked(nullptr);
  press(1);
  TestKit::advance(2);
  EXPECT_FALSE(screen->isEditMode());
  EXPECT_EQ(stored(), 0u);
}

TEST_F(AutoPayScreenTest, Snapshots) {
  SystemProfile::setPreferredLanguages({"zh-Hans"});
  NSBundle::mainBundle()->flushLocalizedStrings();
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    TestKit::useProfile(profile);
    window = TestKit::makeKeyWindow();
    for (auto id : {"501", "502", "503"}) hub->fictionAutoPaySetting()->removeFiction(NSString::fromUTF8(id));
    show();
    // The back button sits under the phone's status bar, not over its clock.
    EXPECT_GE(screen->btnBack()->convertRect_toView(screen->btnBack()->bounds(), nullptr).origin.y,
              std::string(profile) == "ipad" ? 0 : 20);
    EXPECT_SNAPSHOT(screen->view(), "fiction_autopay_empty");
    screen->view()->removeFromSuperview();
    list(3, std::string(profile) == "iphone6plus");
    show();
    screen->onEditButtonClicked(nullptr);
    TestKit::advance(0.3);
    select(1);
    screen->view()->layoutIfNeeded();
    screen->collectionView()->layoutIfNeeded();
    EXPECT_SNAPSHOT(screen->view(), "fiction_autopay_editing");
    screen->view()->removeFromSuperview();
  }
  SystemProfile::setPreferredLanguages({"en"});
  NSBundle::mainBundle()->flushLocalizedStrings();
}

}  // namespace
