// The confirmation and tier panels: what they show, what their buttons
// hand back, how they look; and a purchase driven through both as the
// reading screen presents them.
#include <gtest/gtest.h>

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/Purchase/Header/VelcoinConformViewController.h"
#include "Classes/Purchase/Header/VelcoinRechargeViewController.h"
#include "Classes/Purchase/Tests/CurrencyTestSupport.h"
#include "Platform/UIKit/Header/UIWindow.h"

namespace {

using namespace purchase_test;

Ref<NSDictionary> tier(long long value, long long cny, const char* product = "p") {
  return NSDictionary::of({{"velcoinNum"_ns, box(value)}, {"cnyNum"_ns, box(cny)}, {"productId"_ns, NSString::fromUTF8(product)}});
}

class ScreensTest : public CurrencyTest {
 protected:
  void SetUp() override {
    CurrencyTest::SetUp();
    window = TestKit::makeKeyWindow();
    host = QVViewController::alloc()->init();
    window->setRootViewController(host);
    host->view()->setFrame(window->bounds());
  }
  void TearDown() override {
    host->dismissQVModalControllerAnimated(false);
    settle();
    host = nullptr;
    window = nullptr;
    CurrencyTest::TearDown();
  }
  void useProfile(const char* profile) {
    TestKit::useProfile(profile);
    window = TestKit::makeKeyWindow();
    host = QVViewController::alloc()->init();
    window->setRootViewController(host);
    host->view()->setFrame(window->bounds());
  }
  Ref<VelcoinRechargeViewController> tiers(const Ref<NSArray>& list, bool header, long long balance = 0) {
    auto panel = VelcoinRechargeViewController::alloc()->init();
    panel->showVelcoinRechargeViewcontrollerWithBalance_WithPurchaseItemList_WithNeedShowBalance_WithSuperController(
        balance, list, header, host);
    TestKit::advance(0.5);
    return panel;
  }
  Ref<UIWindow> window;
  Ref<QVViewController> host;
};

TEST_F(ScreensTest, TheTierPanelShowsAtMostThreeRowsUnderTheBalance) {
  auto eight = NSMutableArray::array();
  for (int i = 1; i <= 8; ++i) eight->addObject(tier(600 * i, 600 * i));
  struct Case {
    const char* name;
    Ref<NSArray> list;
    bool header;
    size_t rows;
  };
  const Case cases[] = {
      {"eight under the header", eight, true, 3},
      {"eight without it", eight, false, 5},
      {"two, either way", NSArray::of({tier(600, 600), tier(3000, 3000)}), true, 2},
      {"none", NSArray::array(), true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto panel = tiers(c.list, c.header, 12345);
    EXPECT_EQ(host->modalController(), panel);
    EXPECT_EQ(panel->availableButtons()->count(), c.rows);
    EXPECT_DOUBLE_EQ(panel->view()->frame().size.height,
                     VelcoinRechargeViewController::baseHeight() + VelcoinRechargeViewController::kRowStep * c.rows);
    EXPECT_EQ(panel->titleLabel()->isHidden(), !c.header);
    EXPECT_EQ(panel->rechargeLabel()->isHidden(), c.header);
    if (c.header) {
      EXPECT_EQ(S(panel->subTitleLabel()->text()),
                S(NSString::stringWithFormat(NSLocalizedString("STRING_MINI_RECHAGNE_PAGE_SUBTITLE"_ns, nullptr), 123.45)));
    }
    if (c.rows == 0) {
      EXPECT_DOUBLE_EQ(panel->hintLabel()->frame().origin.y, CGRectGetMaxY(panel->subTitleLabel()->frame()) + 10);
    }
    EXPECT_DOUBLE_EQ(panel->cancelButton()->frame().origin.y, CGRectGetMaxY(panel->hintLabel()->frame()) + 10);
    host->dismissOnlyQVModalControllerAnimated_withCompletion(false, nullptr);
    settle();
  }
}

TEST_F(ScreensTest, ATierButtonHandsItsTierBackAndCancelThenDoesNothing) {
  auto panel = tiers(NSArray::of({tier(600, 600, "a"), tier(3000, 3000, "b")}), false);
  auto first = as<UIButton>(panel->availableButtons()->objectAtIndex(0));
  EXPECT_EQ(S(as<UILabel>(first->viewWithTag(101))->text()), "6.00" + L("WEB_VELCOIN_UNIT_SHORT"));
  EXPECT_EQ(S(as<UILabel>(first->viewWithTag(102))->text()), "￥6.00");
  std::vector<std::string> chosen;
  int cancels = 0;
  panel->setConformBlock([&](const Ref<NSDictionary>& t) { chosen.push_back(S(as<NSString>(t->objectForKey("productId"_ns)))); });
  panel->setCancelBlock([&] { ++cancels; });
  as<UIButton>(panel->availableButtons()->objectAtIndex(1))->sendActionsForControlEvents(UIControlEventTouchUpInside);
  EXPECT_EQ(chosen, std::vector<std::string>{"b"});
  panel->cancelButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  EXPECT_EQ(cancels, 0) << "a tier was chosen: cancel is cleared";
  // A presenter that is not one of ours shows nothing.
  auto plain = UIViewController::alloc()->init();
  auto other = VelcoinRechargeViewController::alloc()->init();
  other->showVelcoinRechargeViewcontrollerWithBalance_WithPurchaseItemList_WithNeedShowBalance_WithSuperController(
      0, NSArray::array(), false, plain);
  EXPECT_FALSE(other->isViewLoaded());
}

TEST_F(ScreensTest, TheConfirmationShowsTheTaskAndReportsTheChoice) {
  std::vector<std::string> got;
  // Without a task: as loaded; the buttons still answer.
  auto bare = VelcoinConformViewController::alloc()->init();
  bare->setConformBlock([&](const id& arg) { got.push_back(arg ? "confirm with something" : "confirm"); });
  bare->setCancelBlock([&] { got.push_back("cancel"); });
  bare->view();
  EXPECT_EQ(S(bare->bookTitleLabel()->text()), "(nil)");
  bare->conformButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  bare->cancelButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  EXPECT_EQ(got, (std::vector<std::string>{"confirm", "cancel"}));

  for (bool enough : {true, false}) {
    auto t = bookTask("MOBY", 30);
    t->setBalance(enough ? 12345 : 100);
    t->setIsEnough(enough);
    auto screen = VelcoinConformViewController::alloc()->init();
    screen->setVelcoinPurchaseTask(t);
    screen->view();
    EXPECT_EQ(S(screen->bookTitleLabel()->text()), "Moby-Dick");
    EXPECT_EQ(S(screen->conformButton()->titleForState(UIControlStateNormal)),
              L(t->isEnough() ? "STRING_VELCOIN_PURCHASE_CONFORM_OURCHASE" : "STRING_VELCOIN_PURCHASE_NOT_ENOUGH"));
    EXPECT_EQ(screen->priceViews()->userBalance(), enough ? 12345 : 100);
    EXPECT_EQ(screen->priceViews()->totalPrice(), 3000);
    EXPECT_EQ(screen->priceViews()->discountPrice(), 3000);
  }
}

// What the reading screen does: the tier panel at state 12, the
// confirmation at state 9, each dismissed before the task goes on.
class Presenter : public NSObject, public StorePurchaseTaskDelegate {
  NS_CLASS(Presenter, NSObject)
 public:
  Ref<QVViewController> host;
  std::vector<int32_t> seen;
  Ref<VelcoinRechargeViewController> tierPanel;
  Ref<VelcoinConformViewController> confirm;
  void storePurchaseTask_stateChange(const Ref<StorePurchaseTask>& task, int32_t state) override {
    seen.push_back(state);
    auto v = as<VelcoinPurchaseTask>(task);
    Weak<QVViewController> weakHost = host;
    if (state == StorePurchaseStateBalanceTooLow) {
      tierPanel = VelcoinRechargeViewController::alloc()->init();
      tierPanel->setConformBlock([weakHost, v](const Ref<NSDictionary>& t) {
        if (auto h = weakHost.lock())
          h->dismissOnlyQVModalControllerAnimated_withCompletion(true, [v, t] { v->onUserSelecteIapItem(t); });
      });
      tierPanel->setCancelBlock([weakHost, v] {
        if (auto h = weakHost.lock()) h->dismissOnlyQVModalControllerAnimated_withCompletion(true, [v] { v->cancelOrder(); });
      });
      tierPanel->showVelcoinRechargeViewcontrollerWithBalance_WithPurchaseItemList_WithNeedShowBalance_WithSuperController(
          v->balance(), v->purchaseItemList(), true, host);
    }
    if (state == StorePurchaseStateConfirmPay) {
      confirm = VelcoinConformViewController::alloc()->init();
      confirm->setQvModalPresentStyle(QVLayoutBase::isPadIdiom() ? 0 : 2);
      confirm->setVelcoinPurchaseTask(v);
      confirm->setConformBlock([weakHost, v](const id&) {
        if (auto h = weakHost.lock())
          h->dismissOnlyQVModalControllerAnimated_withCompletion(true, [v] {
            RunLoop::main().schedule(0, [v] { v->onUserConformPay(); });
          });
      });
      confirm->setCancelBlock([weakHost, v] {
        if (auto h = weakHost.lock()) h->dismissOnlyQVModalControllerAnimated_withCompletion(true, [v] { v->cancelOrder(); });
      });
      const CGSize size = VelcoinConformViewController::panelSize();
      const CGRect b = host->view()->bounds();
      host->modalController_withRect_roundRect_inView(
          confirm, CGRectMake((b.size.width - size.width) / 2, (b.size.height - size.height) / 2, size.width, size.height),
          true, host->view());
    }
  }
};

TEST_F(ScreensTest, BuyingThroughBothPanelsAtAnEmptyWallet) {
  signIn();
  auto presenter = Presenter::new_();
  presenter->host = host;
  auto t = bookTask("MOBY", 30);
  t->setDelegate(presenter);
  t->purchase();
  run();
  ASSERT_EQ(presenter->seen, (std::vector<int32_t>{0, 12}));
  ASSERT_EQ(host->modalController(), presenter->tierPanel);
  ASSERT_EQ(presenter->tierPanel->availableButtons()->count(), 2u) << "3000 and 9800 cover 30.00";
  as<UIButton>(presenter->tierPanel->availableButtons()->objectAtIndex(0))->sendActionsForControlEvents(UIControlEventTouchUpInside);
  run();
  ASSERT_EQ(presenter->seen, (std::vector<int32_t>{0, 12, 0, 1, 2, 0, 9}));
  ASSERT_EQ(host->modalController(), presenter->confirm);
  EXPECT_EQ(presenter->confirm->priceViews()->userBalance(), 3000);
  presenter->confirm->conformButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  run();
  EXPECT_EQ(presenter->seen, (std::vector<int32_t>{0, 12, 0, 1, 2, 0, 9, 0, 4}));
  EXPECT_FALSE(host->modalController());
  auto book = lib->getBookInfoByBookID("MOBY"_ns);
  ASSERT_TRUE(book);
  EXPECT_EQ(book->downloadStatus(), kDownloadFinished);
  EXPECT_EQ(wallet(1), 0);
  EXPECT_EQ(CurrencyRoutes::bills(service->service(), account()), "topup com.sorvel.velcoin.2\nbook MOBY -3000\n");
}

TEST_F(ScreensTest, Snapshots) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    useProfile(profile);
    auto t = bookTask("MOBY", 30);
    t->setBalance(4250);
    t->setIsEnough(true);
    auto screen = VelcoinConformViewController::alloc()->init();
    screen->setVelcoinPurchaseTask(t);
    const CGSize size = VelcoinConformViewController::panelSize();
    host->modalController_withRect_roundRect_inView(screen, CGRectMake(0, 0, size.width, size.height), true, host->view());
    TestKit::advance(0.5);
    EXPECT_SNAPSHOT(screen->view(), "purchase_confirm");
    host->dismissOnlyQVModalControllerAnimated_withCompletion(false, nullptr);
    auto list = NSArray::of({tier(600, 600), tier(3000, 3000), tier(9800, 9800), tier(19800, 19800)});
    auto withBalance = tiers(list, true, 1250);
    EXPECT_SNAPSHOT(withBalance->view(), "purchase_tiers_balance");
    host->dismissOnlyQVModalControllerAnimated_withCompletion(false, nullptr);
    auto plain = tiers(list, false);
    EXPECT_SNAPSHOT(plain->view(), "purchase_tiers");
    host->dismissOnlyQVModalControllerAnimated_withCompletion(false, nullptr);
    settle();
  }
}

}  // namespace
