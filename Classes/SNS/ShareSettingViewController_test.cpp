// The share accounts' screen: its sections and rows per device, the two
// export switches against the user settings, the rows' bind and sheet
// paths with and without network, the sign-in's close and the back button.
#include <gtest/gtest.h>

#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/SNS/Header/ShareSettingViewController.h"
#include "Classes/SNS/Tests/SNSTestSupport.h"
#include "Platform/Foundation/Header/Security.h"
#include "Platform/Net/Header/Reachability.h"

namespace {

using sns_test::S;

std::string L(const char* key) { return S(NSLocalizedString(NSString::fromUTF8(key), nullptr)); }

class Back : public NSObject, public ShareSettingViewControllerDelegate {
  NS_CLASS(Back, NSObject)
 public:
  int calls = 0;
  void shareSettingViewControllerBackClicked(const Ref<ShareSettingViewController>&) override { ++calls; }
};

void CacheSinaToken() {
  auto q = NSDictionary::of({{Ref<NSString>(kSecClass), Ref<NSString>(kSecClassGenericPassword)},
                             {Ref<NSString>(kSecAttrService), "com.sorvel.reader.microblog.oauth"_ns},
                             {Ref<NSString>(kSecAttrAccount), "guest"_ns},
                             {Ref<NSString>(kSecValueData),
                              "{\"access_token\": \"t\", \"uid\": \"1\"}"_ns->dataUsingEncoding(NSUTF8StringEncoding)}});
  ASSERT_EQ(SecItemAdd(q, nullptr), errSecSuccess);
}

class ShareSettingTest : public sns_test::SNSTestCase {
 protected:
  void SetUp() override {
    SNSTestCase::SetUp();
    // The screen's pictures are the app's (copied: the bundle follows no
    // link out of its folder).
    namespace fs = std::filesystem;
    fs::create_directories(dir_ / "Bundle" / "Images");
    for (const auto& e : fs::directory_iterator(fs::path(SORVEL_APP_BUNDLE) / "Images")) {
      const std::string name = e.path().filename().string();
      if (name.rfind("share_", 0) == 0 || name.rfind("v4_toolbar_back", 0) == 0 || name.rfind("bg_bottomlayer", 0) == 0 ||
          name.rfind("switch", 0) == 0)
        fs::copy(e.path(), dir_ / "Bundle" / "Images" / e.path().filename());
    }
    SNSShareManager::defaultManager()->reset();
    QVAlertViewController::installQueue({[this](const Ref<QVAlertViewController>& a) { alerts.push_back(a); },
                                         [this] { return alerts.empty() ? nullptr : alerts.back(); }});
    Reachability::setSimulatedStatus(ReachableViaWiFi);
    settings = hub()->userSetting();
  }
  void TearDown() override {
    if (nav) nav->view()->removeFromSuperview();
    nav = nullptr;
    screen = nullptr;
    QVAlertViewController::installQueue({});
    Reachability::setSimulatedStatus(ReachableViaWiFi);
    SNSShareManager::defaultManager()->reset();
    SNSTestCase::TearDown();
  }
  void show(const char* profile = "iphone6plus") {
    TestKit::useProfile(profile);
    window = TestKit::makeKeyWindow();
    screen = ShareSettingViewController::new_();
    back = Back::new_();
    screen->setDelegate(Weak<ShareSettingViewControllerDelegate>(back));
    nav = UINavigationController::alloc()->initWithRootViewController(screen);
    nav->view()->setFrame(window->bounds());
    window->addSubview(nav->view());
    TestKit::runUntilIdle();
  }
  void toggle(const Ref<UISwitch>& s, bool on) {
    s->setOn(on);
    s->sendActionsForControlEvents(UIControlEventValueChanged);
    TestKit::runUntilIdle();
  }
  Ref<UserSettings> settings;
  Ref<ShareSettingViewController> screen;
  Ref<Back> back;
  Ref<UINavigationController> nav;
  Ref<UIWindow> window;
  std::vector<Ref<QVAlertViewController>> alerts;
};

TEST_F(ShareSettingTest, SectionsAndRowsPerDevice) {
  struct Case {
    const char* profile;
    CGFloat bar, sectionFont, rowFont, switchFont;
  } cases[] = {{"iphone6", 64, 12, 14, 14}, {"iphone6plus", 76, 12, 14, 16}, {"ipad", 58, 14, 16, 14}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.profile);
    show(c.profile);
    const CGFloat W = screen->view()->bounds().size.width;
    auto scroll = screen->scrollView();
    EXPECT_EQ(scroll->frame().origin.y, c.bar);
    EXPECT_TRUE(scroll->backgroundColor()->isEqual(QVResourceObjects::shareObject()->settingBGGrayColor()));
    auto sections = scroll->subviewList();
    std::vector<Ref<UIView>> shown;
    for (const auto& v : sections)
      if (v->frame().size.width == W) shown.push_back(v);
    ASSERT_EQ(shown.size(), 4u);
    const CGFloat heights[] = {180, 80, 80, 80};
    CGFloat y = 0;
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(shown[i]->frame().origin.y, y) << i;
      EXPECT_EQ(shown[i]->frame().size.height, heights[i]) << i;
      y += heights[i];
    }
    EXPECT_EQ(scroll->contentSize().height, 430);
    // Rows: 50 high, W - 30 wide, at x 15 in their box.
    for (const auto& row : {screen->btnEvernote(), screen->btnSina(), screen->btnFacebook(), screen->btnTwitter()}) {
      auto f = row->superview() ? row->frame() : CGRectZero;
      EXPECT_TRUE(CGRectEqualToRect(f, CGRectMake(15, 0, W - 30, 50)));
      EXPECT_EQ(row->titleLabel()->font()->pointSize(), c.rowFont);
    }
    EXPECT_EQ(screen->switchAutoSyncEvernote()->superview()->frame().origin.y, 50);
    EXPECT_EQ(screen->switchAutoSyncOnWifi()->superview()->frame().origin.y, 100);
    EXPECT_TRUE(CGRectEqualToRect(screen->switchAutoSyncEvernote()->frame(), CGRectMake(W - 30 - 51, 10, 51, 31)));
    auto title = as<UILabel>(shown[0]->subviewList().front());
    ASSERT_TRUE(title);
    EXPECT_EQ(S(title->text()), L("STRING_EVERNOTE"));
    EXPECT_EQ(title->font()->pointSize(), c.sectionFont);
    EXPECT_TRUE(screen->btnEvernote()->isEnabled());
    EXPECT_TRUE(screen->btnSina()->isEnabled());
    EXPECT_FALSE(screen->btnFacebook()->isEnabled()) << "they only describe";
    EXPECT_FALSE(screen->btnTwitter()->isEnabled());
    EXPECT_EQ(S(screen->btnSina()->currentTitle()), L("STRING_READING_SETTING_BIND_SINA_WEIBO"));
    nav->view()->removeFromSuperview();
  }
}

TEST_F(ShareSettingTest, TheExportSwitchesFollowTheSettings) {
  // On only when automatic and bound both are.
  for (auto [autoSync, bound] : {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
    settings->setAutoSyncEvernote(autoSync);
    settings->setBindEvernote(bound);
    show();
    EXPECT_EQ(screen->switchAutoSyncEvernote()->isOn(), autoSync && bound) << autoSync << bound;
    nav->view()->removeFromSuperview();
  }
  settings->setAutoSyncEvernote(false);
  settings->setBindEvernote(false);
  settings->setAutoSyncNoteWifiOnly(true);
  show();
  EXPECT_TRUE(screen->switchAutoSyncOnWifi()->isOn());
  toggle(screen->switchAutoSyncOnWifi(), false);
  EXPECT_FALSE(settings->evernoteWifiOnly()) << "one setting under two names";

  // Unbound with network: the switch stays on, unbound; the next bind
  // notice shows it off until an account is bound.
  toggle(screen->switchAutoSyncEvernote(), true);
  EXPECT_TRUE(settings->autoSyncEvernote());
  EXPECT_FALSE(settings->bindEvernote());
  EXPECT_TRUE(screen->switchAutoSyncEvernote()->isOn());
  EXPECT_TRUE(alerts.empty());
  NSNotificationCenter::defaultCenter()->postNotificationName_object(kEvernoteBindStatusChanged, nullptr);
  EXPECT_FALSE(screen->switchAutoSyncEvernote()->isOn());
  settings->setBindEvernote(true);
  EXPECT_TRUE(screen->switchAutoSyncEvernote()->isOn()) << "on by itself once bound";

  // Unbound without network: the alert, and the switch goes back off.
  settings->setBindEvernote(false);
  settings->setAutoSyncEvernote(false);
  Reachability::setSimulatedStatus(NotReachable);
  toggle(screen->switchAutoSyncEvernote(), true);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(S(alerts[0]->alertTitle()), L("STRING_READING_SETTING_BIND_EVERNOTE_NO_NETWORK_TITLE"));
  EXPECT_EQ(S(alerts[0]->message()), L("STRING_READING_SETTING_BIND_EVERNOTE_NO_NETWORK"));
  EXPECT_FALSE(screen->switchAutoSyncEvernote()->isOn());
  EXPECT_TRUE(settings->autoSyncEvernote()) << "kept, so it comes on once bound";
  EXPECT_FALSE(settings->bindEvernote());
  // Saved: a fresh read of the file has them.
  auto again = UserSettings::alloc()->initWithAccountManager(hub());
  EXPECT_TRUE(again->autoSyncEvernote());
  EXPECT_FALSE(again->autoSyncNoteWifiOnly());
}

TEST_F(ShareSettingTest, TheMicroblogRowSignsInOrOpensItsSheet) {
  show();
  EXPECT_EQ(SNSShareManager::defaultManager()->datasource(), std::static_pointer_cast<SNSShareDatasource>(screen));
  // No network: the network alert, nothing pushed.
  Reachability::setSimulatedStatus(NotReachable);
  screen->btnSina()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  TestKit::runUntilIdle();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(S(alerts[0]->message()), L("STRING_NETWORK_ALERT_MESSAGE"));
  EXPECT_EQ(nav->topViewController(), screen);
  // Unbound: the sign-in is pushed at once, before the login page comes.
  Reachability::setSimulatedStatus(ReachableViaWiFi);
  screen->btnSina()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  auto signIn = as<WeiboConnectViewController>(nav->topViewController());
  ASSERT_TRUE(signIn);
  EXPECT_FALSE(signIn->isRootPage());
  // Its closing pops it, then the message and the completion 0.5 s later.
  int completed = 0;
  screen->weiboConnectViewController_cancelConnectWithComplete_withMessage(signIn, [&] { ++completed; }, "Bound"_ns);
  TestKit::advance(0.4);
  EXPECT_EQ(nav->topViewController(), screen);
  EXPECT_EQ(completed, 0);
  TestKit::advance(0.2);
  EXPECT_EQ(completed, 1);
  settle();

  // Bound: the account sheet, whose unbind unbinds and closes it.
  CacheSinaToken();
  SinaWeibo::setBoundScreenName_forUsername("Quiet Reader"_ns, ""_ns);
  NSNotificationCenter::defaultCenter()->postNotificationName_object(kSinaWeiboBindStatusChanged, nullptr);
  EXPECT_EQ(S(screen->btnSina()->currentTitle()), "Quiet Reader");
  screen->btnSina()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  TestKit::runUntilIdle();
  auto sheet = as<WeiboSettingController>(screen->modalController());
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->snsType(), SNSTypeSinaWeibo);
  const CGSize here = screen->view()->bounds().size;
  auto panel = sheet->view()->superview();
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->frame().origin.y, std::trunc(here.height - panel->frame().size.height)) << "at the bottom";
  EXPECT_EQ(panel->frame().origin.x, std::trunc((here.width - panel->frame().size.width) / 2));
  screen->weiboSettingCancelClick(sheet);
  TestKit::advance(1);
  EXPECT_FALSE(screen->modalController());
  screen->presentSNSWeiboSetingViewWithSNSType(SNSTypeSinaWeibo);
  screen->weiboSettingUnboundClick(as<WeiboSettingController>(screen->modalController()));
  TestKit::advance(1);
  EXPECT_FALSE(screen->modalController());
  EXPECT_EQ(SNSShareManager::defaultManager()->bindedTypes() & SNSTypeSinaWeibo, 0u);

  // Change account: without network the sheet stays; with it the sheet
  // closes and the sign-in is pushed.
  screen->presentSNSWeiboSetingViewWithSNSType(SNSTypeSinaWeibo);
  Reachability::setSimulatedStatus(NotReachable);
  screen->weiboSettingChangeAccountClick(as<WeiboSettingController>(screen->modalController()));
  TestKit::advance(1);
  EXPECT_TRUE(screen->modalController());
  Reachability::setSimulatedStatus(ReachableViaWiFi);
  screen->weiboSettingChangeAccountClick(as<WeiboSettingController>(screen->modalController()));
  TestKit::advance(1);
  EXPECT_FALSE(screen->modalController());
  EXPECT_TRUE(as<WeiboConnectViewController>(nav->topViewController()));
  nav->popViewControllerAnimated(false);
  // Other kinds have no sheet.
  screen->presentSNSWeiboSetingViewWithSNSType(SNSTypeFacebook);
  EXPECT_FALSE(screen->modalController());
  settle();
}

TEST_F(ShareSettingTest, TheNoteRowWithoutNetworkAndTheBackButton) {
  show();
  Reachability::setSimulatedStatus(NotReachable);
  screen->btnEvernote()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(S(alerts[0]->message()), L("STRING_NETWORK_ALERT_MESSAGE"));
  // A text from a bind shows a second; anything else nothing.
  screen->showIndicatorWithString("Bound"_ns);
  EXPECT_TRUE(UIView_QVExtend::qvIsShowingHUD(screen->view()));
  TestKit::advance(2);
  EXPECT_FALSE(UIView_QVExtend::qvIsShowingHUD(screen->view()));
  screen->onCancelClicked(nullptr);
  EXPECT_EQ(back->calls, 1);
  // Released with its navigation: the dispatcher has no data source left.
  nav->view()->removeFromSuperview();
  nav = nullptr;
  screen = nullptr;
  TestKit::runUntilIdle();
  EXPECT_FALSE(SNSShareManager::defaultManager()->datasource());
}

TEST_F(ShareSettingTest, ScreensLookRight) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    TestKit::reset();
    settings->setAutoSyncEvernote(true);
    settings->setBindEvernote(true);
    settings->setAutoSyncNoteWifiOnly(true);
    show(profile);
    EXPECT_SNAPSHOT(screen->view(), "share_settings") << profile;
    nav->view()->removeFromSuperview();
  }
}

}  // namespace
