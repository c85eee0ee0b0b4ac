// The bill centre and the pending top-ups screen against the local service
// and the App Store stand-in.
#include <gtest/gtest.h>

#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Controls/Header/QVProgressHUD.h"
#include "Classes/Purchase/Header/BillCenterViewController.h"
#include "Classes/Purchase/Header/PurchaseWebPages.h"
#include "Classes/Purchase/Header/RestoreVelcoinViewController.h"
#include "Classes/Purchase/Header/VelcoinRechargeViewController.h"
#include "Classes/Purchase/Tests/CurrencyTestSupport.h"
#include "Platform/Foundation/Header/NSCalendar.h"
#include "Platform/Foundation/Header/Security.h"
#include "Platform/UIKit/Header/UIApplication.h"
#include "Platform/UIKit/Header/UIWindow.h"

namespace {

using namespace purchase_test;

std::string hud(const Ref<UIView>& view) {
  auto h = QVProgressHUD::HUDForView(view);
  if (!h || !UIView_QVExtend::qvIsShowingHUD(view)) return "";
  return h->labelText() && h->labelText()->length() ? S(h->labelText()) : "busy";
}

Ref<NSDictionary> entry(long long value, const Ref<NSDictionary>& receipt, const Ref<NSString>& orderID = nullptr) {
  auto tier = NSDictionary::of({{"velcoinNum"_ns, box(value)}, {"cnyNum"_ns, box(value)}, {"productId"_ns, "p"_ns}});
  if (orderID) return NSDictionary::of({{"iapItem"_ns, tier}, {"receipt"_ns, receipt}, {"rechargeOrderId"_ns, orderID}});
  return NSDictionary::of({{"iapItem"_ns, tier}, {"receipt"_ns, receipt}});
}

class BillTest : public CurrencyTest {
 protected:
  void SetUp() override {
    CurrencyTest::SetUp();
    signIn();
    NSUserDefaults::standardUserDefaults()->removeObjectForKey(kGuideViewHasAppearKey);
    PurchaseWebPages::setOpener([this](const Ref<UIViewController>&, const Ref<NSString>& url, const Ref<NSString>&) {
      opened.push_back(S(url));
    });
    open();
  }
  void TearDown() override {
    PurchaseWebPages::setOpener(nullptr);
    NSUserDefaults::standardUserDefaults()->removeObjectForKey(kGuideViewHasAppearKey);
    nav = nullptr;
    bill = nullptr;
    window = nullptr;
    CurrencyTest::TearDown();
  }
  void open() {
    window = TestKit::makeKeyWindow();
    bill = BillCenterViewController::alloc()->init();
    nav = UINavigationController::alloc()->initWithRootViewController(bill);
    nav->setNavigationBarHidden(true);
    window->setRootViewController(nav);
    nav->view()->setFrame(window->bounds());
    run();
  }
  void press(const Ref<UIButton>& b) {
    b->sendActionsForControlEvents(UIControlEventTouchUpInside);
    run();
  }
  // Pays a tier through the bill centre's recharge button.
  void topUp() {
    press(bill->rechargeButton());
    auto panel = as<VelcoinRechargeViewController>(bill->modalController());
    ASSERT_TRUE(panel);
    ASSERT_EQ(panel->availableButtons()->count(), 3u);
    press(as<UIButton>(panel->availableButtons()->objectAtIndex(1)));  // 3000
    TestKit::advance(0.5);
    run();
  }
  Ref<UIWindow> window;
  Ref<UINavigationController> nav;
  Ref<BillCenterViewController> bill;
  std::vector<std::string> opened;
};

TEST_F(BillTest, TheBalanceAndTheWebPages) {
  fund(12345);
  bill->viewDidAppear(false);
  run();
  EXPECT_EQ(S(bill->labelVelcoinBalance()->text()), "123.45");
  EXPECT_EQ(hud(bill->view()), "");
  press(bill->rightButton());
  press(bill->btnBalanceDetail());
  const std::string root = S(QVServerURL::sharedInstance()->apiRoot());
  EXPECT_EQ(opened, (std::vector<std::string>{root + "hs/user/bill", root + "hs/user/assets"}));
  // No balance: the message for 1.5 s, the amount kept.
  service->injectFailure("/store/v0/payment/ios/assets", 500);
  bill->viewDidAppear(false);
  settle();
  EXPECT_EQ(hud(bill->view()), "获取余额失败，请稍后重试");
  EXPECT_EQ(S(bill->labelVelcoinBalance()->text()), "123.45");
}

TEST_F(BillTest, TheGuideShowsOnTheFirstVisitOnly) {
  EXPECT_FALSE(bill->guideView()->isHidden());
  EXPECT_TRUE(bill->viewBalanceDetail()->isHidden());
  EXPECT_EQ(S(bill->guideImageName()), "guid_rechargeDetailBtn.png");
  press(bill->guideHiddenBtn());
  TestKit::advance(0.5);
  run();
  EXPECT_TRUE(bill->guideView()->isHidden());
  EXPECT_FALSE(bill->viewBalanceDetail()->isHidden());
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->boolForKey(kGuideViewHasAppearKey));
  open();
  EXPECT_TRUE(bill->guideView()->isHidden());
  EXPECT_FALSE(bill->viewBalanceDetail()->isHidden());
}

TEST_F(BillTest, ATabletTurnedUpsideDownKeepsItsGuidePicture) {
  TestKit::useProfile("ipad");
  auto app = UIApplication::sharedApplication();
  app->setStatusBarOrientation(UIInterfaceOrientationPortrait);
  open();
  EXPECT_EQ(S(bill->guideImageName()), "guid_rechargeDetailBtn~pad1");
  app->setStatusBarOrientation(UIInterfaceOrientationLandscapeLeft);
  bill->updateBarFrame();
  EXPECT_EQ(S(bill->guideImageName()), "guid_rechargeDetailBtn~pad2");
  app->setStatusBarOrientation(UIInterfaceOrientationPortraitUpsideDown);
  bill->updateBarFrame();
  EXPECT_EQ(S(bill->guideImageName()), "guid_rechargeDetailBtn~pad2");
  app->setStatusBarOrientation(UIInterfaceOrientationPortrait);
}

TEST_F(BillTest, ATopUpIsCreditedAndLeavesNothingPending) {
  topUp();
  EXPECT_EQ(wallet(1), 3000);
  EXPECT_EQ(hub->rechargeManager()->uncompletedChargeOrderId()->count(), 0u);
  EXPECT_EQ(S(bill->labelVelcoinBalance()->text()), "30.00");
  EXPECT_EQ(hud(bill->view()), "");
  EXPECT_NE(std::find(labels.begin(), labels.end(), "IAP_PAY_FINISH"), labels.end());
}

// Crediting fails once: one pending item under the top-up's recharge id;
// the recharge-again row lists it and its retry credits it.
TEST_F(BillTest, AnUncreditedTopUpIsRetriedFromThePendingList) {
  service->injectFailure("/store/v0/payment/iap/recharge6", 500);
  topUp();
  service->service().clearInjections();
  auto pending = hub->rechargeManager()->uncompletedChargeOrderId();
  ASSERT_EQ(pending->count(), 1u);
  EXPECT_TRUE(as<NSString>(pending->firstObject())->isEqualToString(bill->tempRechargeId()));
  EXPECT_EQ(wallet(1), 0);
  press(bill->btnRechageAgain());
  TestKit::advance(1);
  run();
  auto list = as<RestoreVelcoinViewController>(nav->topViewController());
  ASSERT_TRUE(list);
  EXPECT_FALSE(list->isRootPage());
  ASSERT_EQ(list->receipts()->count(), 1u);
  EXPECT_EQ(list->tableReceipts()->numberOfRowsInSection(0), 1);
  press(list->btnRechange());
  ASSERT_TRUE(alerts->front());
  EXPECT_EQ(S(alerts->front()->message()),
            S(NSString::stringWithFormat(NSLocalizedString("STRING_VELCOIN_RESTORE_FINISH"_ns, nullptr), 30.0)));
  EXPECT_EQ(wallet(1), 3000);
  alerts->press(0);
  TestKit::advance(1);
  run();
  EXPECT_EQ(nav->topViewController(), bill) << "the list closes";
  EXPECT_EQ(hub->rechargeManager()->uncompletedChargeOrderId()->count(), 0u);
  // Nothing pending now.
  press(bill->btnRechageAgain());
  ASSERT_TRUE(alerts->front());
  EXPECT_EQ(S(alerts->front()->message()), L("STRING_VELCOIN_GET_RECHANGE_ORDER_NOMORE"));
  alerts->press(0);
  service->injectFailure("/store/v0/payment/iap/bill_check", 500);
  press(bill->btnRechageAgain());
  ASSERT_TRUE(alerts->front());
  EXPECT_EQ(S(alerts->front()->message()), L("STRING_VELCOIN_GET_RECHANGE_ORDER_FAIL"));
  alerts->press(0);
}

TEST_F(BillTest, AnUnknownProductAndClearingThePendingStore) {
  bill->purchaseChargeWithInfo(NSDictionary::of({{"productId"_ns, "com.sorvel.velcoin.gone"_ns}}));
  run();
  EXPECT_EQ(hud(bill->view()), "");
  ASSERT_TRUE(alerts->front());
  EXPECT_EQ(S(alerts->front()->message()), L("STRING_PURCHASE_FAIL_TO_GET_IAP_PRODUCT"));
  alerts->press(0);
  const std::string before = S(bill->tempRechargeId());
  bill->purchaseChargeWithInfo(NSDictionary::of({{"cnyNum"_ns, box(6)}}));
  EXPECT_EQ(S(bill->tempRechargeId()), before) << "a tier without a product does nothing";
  EXPECT_EQ(hud(bill->view()), "");

  ASSERT_TRUE(RechargeManager::keepReceipt(RechargeManager::buyerToken(), "receipt-a"_ns));
  ASSERT_TRUE(RechargeManager::keepReceipt(RechargeManager::buyerToken(), "receipt-b"_ns));
  // Another account's top-up on this device is not this reader's to clear.
  auto other = RechargeManager::keepReceipt("another-buyer"_ns, "receipt-c"_ns);
  ASSERT_TRUE(other);
  ASSERT_EQ(hub->rechargeManager()->uncompletedChargeOrderId()->count(), 2u);
  auto kept = [] {
    std::vector<std::string> out;
    id found;
    if (SecItemCopyMatching(NSDictionary::of({{kSecClass, kSecClassGenericPassword},
                                              {kSecReturnAttributes, box(true)},
                                              {kSecMatchLimit, kSecMatchLimitAll}}),
                            &found) != errSecSuccess)
      return out;
    auto list = as<NSArray>(found) ? as<NSArray>(found) : NSArray::of({found});
    for (const id& o : *list)
      if (auto a = as<NSString>(as<NSDictionary>(o)->objectForKey(kSecAttrAccount))) out.push_back(S(a));
    return out;
  };
  const std::string otherItem = "another-buyer." + S(other);
  press(bill->cleanReceiptButton());
  ASSERT_TRUE(alerts->front());
  EXPECT_EQ(S(alerts->front()->message()), "确定清除所有未完成凭据？清除后不可恢复");
  alerts->press(0);  // keep
  EXPECT_EQ(hub->rechargeManager()->uncompletedChargeOrderId()->count(), 2u);
  press(bill->cleanReceiptButton());
  alerts->press(1);  // clear all
  EXPECT_EQ(hub->rechargeManager()->uncompletedChargeOrderId()->count(), 0u);
  const auto left = kept();
  EXPECT_NE(std::find(left.begin(), left.end(), otherItem), left.end()) << "the other account's item stays";
}

TEST_F(BillTest, ThePendingListsRowsAndRoom) {
  const long long ms = 1767139200000;  // 2025-12-31 00:00 UTC
  auto fromKeychain = entry(600, NSDictionary::of({{"original-purchase-date-ms"_ns, NSString::fromUTF8(std::to_string(ms))}}), "id"_ns);
  auto fromAppReceipt = entry(3000, NSDictionary::of({{"OriginalPurchaseDate"_ns, "2025-12-31T0:0:0Z"_ns}}));
  EXPECT_EQ(S(RestoreVelcoinViewController::amountText(fromKeychain)), "6.00" + L("WEB_VELCOIN_UNIT_SHORT") + " (￥6.00)");
  const std::string expected = S(NSDateFormatter::localizedStringFromDate_dateStyle_timeStyle(
      NSDate::dateWithTimeIntervalSince1970(ms / 1000.0), NSDateFormatterLongStyle, NSDateFormatterShortStyle));
  EXPECT_EQ(S(RestoreVelcoinViewController::timeText(fromKeychain)), expected);
  EXPECT_EQ(S(RestoreVelcoinViewController::timeText(fromAppReceipt)), expected);

  auto ten = NSMutableArray::array();
  for (int i = 0; i < 10; ++i) ten->addObject(fromKeychain);
  struct Case {
    Ref<NSArray> list;
    CGFloat tableHeight;
  };
  for (const auto& c : {Case{NSArray::array(), 0}, Case{NSArray::of({fromKeychain, fromAppReceipt}), 120}, Case{ten, 360}}) {
    auto screen = RestoreVelcoinViewController::alloc()->init();
    screen->setReceipts(c.list);
    nav->pushViewController_animated(screen, false);
    run();
    // Room for six rows: 360 + the button's 40 + 30.
    CGRect f = screen->containerView()->frame();
    f.size.height = 430;
    screen->containerView()->setFrame(f);
    screen->layoutTableView();
    EXPECT_DOUBLE_EQ(screen->tableReceipts()->frame().size.height, c.tableHeight);
    EXPECT_DOUBLE_EQ(screen->btnRechange()->frame().origin.y, c.tableHeight + 15);
    EXPECT_EQ(screen->tableReceipts()->numberOfRowsInSection(0), static_cast<NSInteger>(c.list->count()));
    press(screen->btnRechange());
    if (c.list->count() == 0) {
      EXPECT_FALSE(screen->rechagePackageTask()) << "nothing to send";
      EXPECT_FALSE(alerts->front());
    }
    while (alerts->front()) alerts->press(0);
    nav->popToRootViewControllerAnimated(false);
    run();
  }
}

TEST_F(BillTest, Snapshots) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    TestKit::useProfile(profile);
    UIApplication::sharedApplication()->setStatusBarOrientation(UIInterfaceOrientationPortrait);
    NSUserDefaults::standardUserDefaults()->removeObjectForKey(kGuideViewHasAppearKey);
    fund(12345 - wallet(2));
    open();
    EXPECT_SNAPSHOT(nav->view(), "purchase_bill_guide");
    press(bill->guideHiddenBtn());
    TestKit::advance(0.5);
    run();
    EXPECT_SNAPSHOT(nav->view(), "purchase_bill_centre");
    const long long ms = 1767139200000;
    auto list = NSMutableArray::array();
    for (int i = 0; i < 10; ++i)
      list->addObject(entry(i % 2 ? 3000 : 600,
                            NSDictionary::of({{"original-purchase-date-ms"_ns, NSString::fromUTF8(std::to_string(ms - i * 3600000LL))}}),
                            "id"_ns));
    auto screen = RestoreVelcoinViewController::alloc()->init();
    screen->setReceipts(list);
    nav->pushViewController_animated(screen, false);
    run();
    EXPECT_SNAPSHOT(nav->view(), "purchase_pending");
    nav->popToRootViewControllerAnimated(false);
    run();
  }
}

}  // namespace
