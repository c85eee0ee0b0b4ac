// Coupons: the list answer read, the screen in both modes against the
// local service, and a chosen coupon paying a book.
#include <gtest/gtest.h>

#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/Purchase/Header/CouponListViewController.h"
#include "Classes/Purchase/Header/CouponManager.h"
#include "Classes/Purchase/Header/PurchaseWebPages.h"
#include "Classes/Purchase/Tests/CurrencyTestSupport.h"
#include "Platform/UIKit/Header/UIWindow.h"

namespace {

using namespace purchase_test;

Ref<NSData> bytes(const std::string& s) { return NSData::dataWithBytes_length(s.data(), s.size()); }

std::vector<std::string> valuesOf(const Ref<NSArray>& list) {
  std::vector<std::string> out;
  if (list)
    for (const id& o : *list) out.push_back(S(NSString::stringWithFormat("%.f", as<NSNumber>(as<NSDictionary>(o)->objectForKey("value"_ns))->doubleValue())));
  return out;
}

TEST(CouponAnswer, IsReadFilteredAndSorted) {
  const std::string three = R"({"result":0,"items":[{"value":50,"expire_time":1000},{"value":20,"expire_time":1000},)"
                            R"("x",{"value":30,"expire_time":1000},{"value":10,"expire_time":999},{"value":40}]})";
  struct Case {
    const char* name;
    NSInteger status;
    std::string body;
    double now;
    bool listed;
    NSInteger code;
    std::vector<std::string> values;
  };
  const Case cases[] = {
      {"at its expiry time a coupon is valid", 200, three, 1000, true, 0, {"20", "30", "50"}},
      {"half a second later it is not", 200, three, 1000.5, true, 0, {}},
      {"the one ending a second sooner went first", 200, three, 999.5, true, 0, {"20", "30", "50"}},
      {"before both", 200, three, 998, true, 0, {"10", "20", "30", "50"}},
      {"no result counts as 0, no items as none", 200, "{}", 0, true, 0, {}},
      {"items not a list", 200, R"({"result":0,"items":{"value":5}})", 0, true, 0, {}},
      {"a refusal hands its code on", 200, R"({"result":74,"items":[]})", 0, false, 74, {}},
      {"a result past 64 bits is no code", 200, R"({"result":20777777777777777019,"":[7]})", 0, false,
       CouponManager::kNoResult, {}},
      {"nor is one of 1e300", 200, R"({"result":-1e300,"items":[{"value":1,"expire_time":9}]})", 0, false,
       CouponManager::kNoResult, {}},
      {"an HTTP error", 500, three, 0, false, CouponManager::kNoResult, {}},
      {"not JSON", 200, "<html>", 0, false, CouponManager::kNoResult, {}},
      {"not an object", 200, "[1,2]", 0, false, CouponManager::kNoResult, {}},
      {"no answer", 0, "", 0, false, CouponManager::kNoResult, {}},
      {"too big", 200, "{\"items\":[" + std::string(CouponManager::kAnswerMaxBytes, ' ') + "]}", 0, false,
       CouponManager::kNoResult, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NSInteger code = 12345;
    auto list = CouponManager::couponsOfAnswer(c.status, bytes(c.body), c.now, &code);
    EXPECT_EQ(list != nullptr, c.listed);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(valuesOf(list), c.values);
  }
}

class Chooser : public NSObject, public CouponListViewControllerDelegate {
  NS_CLASS(Chooser, NSObject)
 public:
  std::vector<Ref<NSDictionary>> chosen;
  void couponListViewController_didSelectCoupon(const Ref<CouponListViewController>&, const Ref<NSDictionary>& c) override {
    chosen.push_back(c);
  }
};

class CouponTest : public CurrencyTest {
 protected:
  void SetUp() override {
    CouponManager::registerWithAccountManager();
    CurrencyTest::SetUp();
    CouponListViewController::clearCouponImages();
    chooser = Chooser::new_();
    PurchaseWebPages::setOpener([this](const Ref<UIViewController>&, const Ref<NSString>& url, const Ref<NSString>&) {
      opened.push_back(S(url));
    });
  }
  void TearDown() override {
    PurchaseWebPages::setOpener(nullptr);
    nav = nullptr;
    screen = nullptr;
    window = nullptr;
    chooser = nullptr;
    CurrencyTest::TearDown();
  }
  void addCoupons() {
    // Far from both the service's clock and the virtual one.
    const long long later = 4102444800;  // 2100
    auto& core = service->service();
    CurrencyRoutes::addCoupon(core, kReader, "C50", 50, later, "Fifty off any book");
    CurrencyRoutes::addCoupon(core, kReader, "C20", 20, later, "Twenty off any book");
    CurrencyRoutes::addCoupon(core, kReader, "C30", 30, later, "Thirty off any book");
    CurrencyRoutes::addCoupon(core, kReader, "OLD", 40, 946684800, "Expired");
  }
  void open(long long state, float price) {
    window = TestKit::makeKeyWindow();
    screen = CouponListViewController::alloc()->init();
    screen->setState(state);
    screen->setBookPrice(price);
    screen->setDelegate(Weak<CouponListViewControllerDelegate>(chooser));
    nav = UINavigationController::alloc()->initWithRootViewController(screen);
    nav->setNavigationBarHidden(true);
    window->setRootViewController(nav);
    nav->view()->setFrame(window->bounds());
    run();
  }
  std::vector<std::string> shown() const {
    std::vector<std::string> out;
    for (const id& o : *screen->couponList()) out.push_back(S(as<NSDictionary>(o)->objectForKeyAs<NSString>("coupon_id"_ns)));
    return out;
  }
  Ref<UIWindow> window;
  Ref<UINavigationController> nav;
  Ref<CouponListViewController> screen;
  Ref<Chooser> chooser;
  std::vector<std::string> opened;
};

TEST_F(CouponTest, SignedOutNothingIsAsked) {
  bool failed = false, completed = false;
  CouponManager::alloc()->initWithAccountManager(hub)->getCouponListWithCompleteBlock_failed(
      [&](const Ref<NSArray>&) { completed = true; }, [&](NSInteger) { failed = true; });
  EXPECT_TRUE(failed);
  EXPECT_FALSE(completed);
  for (const auto& e : service->log()) EXPECT_NE(e.path, "/store/v0/coupon/list");
}

TEST_F(CouponTest, ChosenForABookThenPayingWithIt) {
  signIn();
  addCoupons();
  open(1, 30);
  EXPECT_EQ(shown(), (std::vector<std::string>{"C30", "C50"})) << "those covering 30.00, the smallest first";
  EXPECT_TRUE(screen->emptyView()->isHidden());
  EXPECT_FALSE(screen->okButtonContainerView()->isHidden());
  auto selected = screen->couponTableView()->indexPathForSelectedRow();
  ASSERT_TRUE(selected);
  EXPECT_EQ(selected->row(), 0);
  auto cell = as<CouponCardCell>(screen->couponTableView()->cellForRowAtIndexPath(selected));
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->state(), 1);
  EXPECT_DOUBLE_EQ(cell->imageView()->frame().origin.x, 34) << "room for the check box";
  EXPECT_TRUE(chooser->chosen.empty()) << "choosing waits for OK";
  screen->okButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  ASSERT_EQ(chooser->chosen.size(), 1u);
  auto coupon = chooser->chosen.front();
  EXPECT_EQ(S(coupon->objectForKeyAs<NSString>("coupon_id"_ns)), "C30");

  // The presenter's part: the coupon pays the 30.00 book.
  auto t = bookTask("MOBY", 30);
  t->setCouponID(coupon->objectForKeyAs<NSString>("coupon_id"_ns));
  t->purchase();
  run();
  EXPECT_EQ(answerer->seen.back(), StorePurchaseStateFinished);
  EXPECT_TRUE(CurrencyRoutes::couponSpent(service->service(), "C30"));
  EXPECT_NE(CurrencyRoutes::bills(service->service(), account()).find("coupon MOBY"), std::string::npos);
  open(1, 30);
  EXPECT_EQ(shown(), (std::vector<std::string>{"C50"})) << "a spent coupon is not listed again";
}

TEST_F(CouponTest, BrowsingListsAllAndHandsATapOver) {
  signIn();
  addCoupons();
  const int made = CouponListViewController::couponImagesMade();
  open(0, 0);
  EXPECT_EQ(shown(), (std::vector<std::string>{"C20", "C30", "C50"}));
  EXPECT_TRUE(screen->okButtonContainerView()->isHidden());
  EXPECT_FALSE(screen->couponTableView()->indexPathForSelectedRow()) << "no price: nothing preselected";
  auto cell = as<CouponCardCell>(screen->couponTableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow_inSection(1, 0)));
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->state(), 0);
  EXPECT_DOUBLE_EQ(cell->imageView()->frame().origin.x, 8);
  EXPECT_EQ(S(cell->textLabel()->text()), "Thirty off any book");
  screen->tableView_didSelectRowAtIndexPath(screen->couponTableView(), NSIndexPath::indexPathForRow_inSection(2, 0));
  ASSERT_EQ(chooser->chosen.size(), 1u);
  EXPECT_EQ(S(chooser->chosen.front()->objectForKeyAs<NSString>("coupon_id"_ns)), "C50");
  // One card per value text for the process, however many rows show it.
  const int after = CouponListViewController::couponImagesMade();
  EXPECT_EQ(after - made, 3) << "20, 30 and 50";
  auto fifty = CouponListViewController::getCouponImageByValue("50"_ns);
  EXPECT_EQ(CouponListViewController::getCouponImageByValue("50"_ns), fifty);
  EXPECT_EQ(CouponListViewController::couponImagesMade(), after);
  open(0, 0);
  EXPECT_EQ(CouponListViewController::couponImagesMade(), after);
  screen->helpButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  EXPECT_EQ(opened, (std::vector<std::string>{S(QVServerURL::sharedInstance()->apiRoot()) + "subtle/coupon/help"}));
  // The value stands on the card in white at every screen scale.
  for (const char* profile : {"iphone6", "iphone6plus", "ipad"}) {
    TestKit::useProfile(profile);
    auto card = CouponListViewController::getCouponImageByValue("50"_ns);
    ASSERT_TRUE(card) << profile;
    const int w = static_cast<int>(card->size().width * card->scale());
    const int h = static_cast<int>(card->size().height * card->scale());
    int white = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) white += TestKit::pixelAt(card, x, y).near(255, 255, 255, 255, 40) ? 1 : 0;
    EXPECT_GT(white, w * h / 20) << profile << ": no value text on the " << w << " x " << h << " card";
  }
  TestKit::useProfile("iphone6");
}

TEST_F(CouponTest, ACouponBelowThePriceCannotBeChosen) {
  signIn();
  addCoupons();
  open(1, 30);
  screen->setBookPrice(35);  // the price rose after the list came
  screen->couponTableView()->selectRowAtIndexPath_animated_scrollPosition(NSIndexPath::indexPathForRow_inSection(0, 0), false,
                                                                           UITableViewScrollPositionNone);
  screen->tableView_didSelectRowAtIndexPath(screen->couponTableView(), NSIndexPath::indexPathForRow_inSection(0, 0));
  EXPECT_FALSE(screen->couponTableView()->indexPathForSelectedRow());
  screen->okButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  EXPECT_TRUE(chooser->chosen.empty());
}

TEST_F(CouponTest, FailuresAndNoCouponsShowTheEmptyView) {
  signIn();
  open(0, 0);
  EXPECT_FALSE(screen->emptyView()->isHidden()) << "no coupons";
  EXPECT_EQ(S(screen->nothingLabel()->text()), L("STRING_READING_SETTING_COUPON_NOTHING"));
  addCoupons();
  service->injectFailure("/store/v0/coupon/list", 500);
  open(0, 0);
  EXPECT_FALSE(screen->emptyView()->isHidden()) << "the list failed";
  EXPECT_FALSE(UIView_QVExtend::qvIsShowingHUD(screen->view()));
  service->service().clearInjections();
  open(0, 0);
  EXPECT_TRUE(screen->emptyView()->isHidden());
}

TEST_F(CouponTest, Snapshots) {
  signIn();
  const char* profiles[] = {"iphone6plus", "ipad"};
  for (const char* profile : profiles) {
    SCOPED_TRACE(profile);
    TestKit::useProfile(profile);
    open(0, 0);
    EXPECT_SNAPSHOT(nav->view(), "purchase_coupons_empty");
  }
  addCoupons();
  for (const char* profile : profiles) {
    SCOPED_TRACE(profile);
    TestKit::useProfile(profile);
    open(0, 0);
    EXPECT_SNAPSHOT(nav->view(), "purchase_coupons_browse");
    open(1, 30);
    EXPECT_SNAPSHOT(nav->view(), "purchase_coupons_choose");
  }
}

}  // namespace
