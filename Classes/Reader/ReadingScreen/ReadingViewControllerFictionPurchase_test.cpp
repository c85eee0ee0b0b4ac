// Serial chapters bought from the reading screen against the local book
// service's 30-chapter serial with 10.00 in the wallet: the serial page,
// automatic payment, the price, batch and selection panels, short wallets
// and no network; and the purchase task's states as the screen shows them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Classes/Account/Header/SorvelAccount.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Controls/Header/QVNavViewController.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/Fiction/Header/FictionAutoPaySetting.h"
#include "Classes/Fiction/Header/FictionChapterUpdatedChecker.h"
#include "Classes/Fiction/Header/ReadingFictionModel.h"
#include "Classes/Fiction/Header/ReadingFictionPage.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Purchase/Header/FictionPurchaseTask.h"
#include "Classes/Purchase/Header/RechargeManager.h"
#include "Classes/Purchase/Header/StorePurchaseRestoreTask.h"
#include "Classes/Purchase/Header/VelcoinConformViewController.h"
#include "Classes/Purchase/Header/VelcoinRechargeViewController.h"
#include "Classes/Reader/Header/ReadingViewDataSource.h"
#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"
#include "Classes/TestSupport/ReadingScreen/Header/ReadingScreenTestDevice.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Foundation/Header/NSUserDefaults.h"
#include "Platform/Net/Header/HTTPRequest.h"
#include "Platform/Net/Header/NetEngine.h"
#include "Platform/Net/Header/Reachability.h"
#include "Service/Core/Header/CurrencyRoutes.h"
#include "Service/Core/Header/PurchaseRoutes.h"
#include "Service/Core/Header/SerialRoutes.h"
#include "Service/Core/Header/ServiceFixture.h"

namespace fs = std::filesystem;

namespace {

constexpr int64_t kSerial = 9001;
constexpr const char* kReader = "reader@example.com";

std::string S(const Ref<NSString>& s) { return s ? s->utf8() : std::string(); }
std::string L(const char* key) { return S(NSLocalizedString(NSString::fromUTF8(key), nullptr)); }
Ref<NSString> chapterID(int chapter) { return NSString::fromUTF8(std::to_string(kSerial * 1000 + chapter)); }

class SerialReaderTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    if (!fs::exists(reading_screen_test::kSerif)) GTEST_SKIP() << "fonts-dejavu-core is needed";
    RechargeManager::registerWithAccountManager();
    FictionChapterUpdatedChecker::registerWithBookManager();
    ASSERT_TRUE(reading_screen_test::startReadingDevice("serial-reader", SORVEL_APP_BUNDLE, SORVEL_BINARY_DIR, &root_,
                                                        &hub));
    engine_ = true;
    service = std::make_unique<ServiceFixture>();
    ASSERT_TRUE(service->running());
    NSUserDefaults::standardUserDefaults()->setObject_forKey(NSString::fromUTF8(service->baseURL()), kServerCustomURLKey);
    QVServerURL::resetSharedInstance();
    QVServerURL::sharedInstance()->setActiveConfig(QVServerURL::kCustom);
    Reachability::setSimulatedStatus(ReachableViaWiFi);
    QVAlertViewController::installQueue({[this](const Ref<QVAlertViewController>& a) { alerts.push_back(a); },
                                         [this]() -> Ref<QVAlertViewController> {
                                           return alerts.empty() ? nullptr : alerts.back();
                                         }});
    signIn();
    SerialRoutes::makeGeneratedSerial(service->service(), kSerial, 30);
    bool added = false;
    hub->bookManager()->addFiction_withCompletion(id_(), [&](bool ok) { added = ok; });
    settle();
    ASSERT_TRUE(added);
    // Chapter 1 is free and already here.
    const std::string folder = AccountManager::fictionDataPath(id_())->utf8();
    fs::create_directories(folder);
    std::ofstream(folder + "/" + chapterID(1)->utf8(), std::ios::binary)
        << SerialRoutes::chapterFile("<h1>Chapter 1</h1><p>The first chapter is free to read.</p>");
    CurrencyRoutes::addToWallet(service->service(), std::string("user:") + kReader, 2, 1000);
  }
  void TearDown() override {
    if (token) NSNotificationCenter::defaultCenter()->removeObserver(token);
    close();
    QVAlertViewController::installQueue({});
    Reachability::setSimulatedStatus(-1);
    settle();
    service.reset();
    QVServerURL::resetSharedInstance();
    NSUserDefaults::standardUserDefaults()->removeObjectForKey(kServerCustomURLKey);
    if (engine_) EXPECT_TRUE(DocKernelAdapter::destroy());
    hub = nullptr;
    AccountManager::resetSharedManager();
    AccountManager::clearMakers();
    BookManager::setFictionHooks({});
    BookManager::setFictionUpdateCheckStarter(nullptr);
    BookManagerDB::closeDatabase();
    std::error_code ec;
    fs::remove_all(root_, ec);
    UITestCase::TearDown();
  }
  static Ref<NSString> id_() { return NSString::fromUTF8(std::to_string(kSerial)); }
  void signIn() {
    auto r = HTTPFormRequest::requestWithURL(NSURL::URLWithString(NSString::fromUTF8(service->url("/account/v0/register"))));
    r->setRequestMethod("POST"_ns);
    r->addPostValue_forKey(NSString::fromUTF8(kReader), "email"_ns);
    r->addPostValue_forKey("secret-words"_ns, "password"_ns);
    r->startSynchronous();
    bool done = false;
    hub->account()->loginWithEmail_password_block_failBlock(NSString::fromUTF8(kReader), "secret-words"_ns,
                                                            [&] { done = true; }, [&](const Ref<NSString>&) {});
    settle();
    ASSERT_TRUE(done);
  }
  static void settle() {
    for (int i = 0; i < 8; ++i) {
      NetEngine::shared().waitUntilIdle();
      TestKit::runUntilIdle();
    }
  }
  // Lets the purchase's steps, downloads and reloads all run.
  void run() {
    for (int i = 0; i < 8; ++i) {
      settle();
      TestKit::advance(0.2);
    }
    settle();
  }
  bool open(const char* profile = "iphone6plus") {
    reading_screen_test::useDevice(profile);
    screen = ReadingViewController::alloc()->initWithBookPath_orBookID_withPassword_error(nullptr, id_(), nullptr, nullptr);
    if (!screen) return false;
    window = TestKit::makeKeyWindow();
    nav = UINavigationController::alloc()->initWithRootViewController(screen);
    nav->setNavigationBarHidden(true);
    window->setRootViewController(nav);
    TestKit::runUntilIdle();
    if (auto pb = screen->readingDataSource()->pageBreaker()) pb->waitUntilIdle();
    run();
    return true;
  }
  void close() {
    if (!screen) return;
    screen->prepareCloseBook();
    screen->onClose();
    if (window) window->setRootViewController(nullptr);
    screen = nullptr;
    nav = nullptr;
    window = nullptr;
    TestKit::runUntilIdle();
  }
  std::string bought() {
    return CurrencyRoutes::boughtChapters(service->service(), std::string("user:") + kReader, std::to_string(kSerial));
  }
  long long wallet() { return PurchaseRoutes::balance(service->service(), std::string("user:") + kReader, 2); }
  bool isBought(int chapter) { return hub->bookManager()->isPurchasedChapter_withBookId(chapterID(chapter), id_()); }
  bool onDevice(int chapter) {
    return fs::exists(AccountManager::fictionDataPath(id_())->utf8() + "/" + chapterID(chapter)->utf8());
  }
  Ref<ReadingFictionModel> model() { return screen->readingDataSource()->fictionDataModel(); }
  int64_t chapterShown() { return screen->readingView()->curReadingIndex().chapterIndex; }
  // Turns the pages as a reader would until that chapter shows.
  void turnTo(int64_t chapter) {
    for (int turns = 0; turns < 200 && chapterShown() < chapter; ++turns) {
      screen->readingView()->pageDown_andTime_locked(0, 0, true);
      TestKit::runUntilIdle();
    }
    run();
  }
  template <class T>
  static Ref<T> find(const Ref<UIView>& v) {
    if (!v || v->isHidden()) return nullptr;
    if (auto t = std::dynamic_pointer_cast<T>(v)) return t;
    auto subs = v->subviews();
    for (const auto& s : *subs)
      if (auto t = find<T>(as<UIView>(s))) return t;
    return nullptr;
  }
  Ref<ReadingFictionPage> page() { return find<ReadingFictionPage>(screen->readingView()); }
  Ref<UIViewController> panel() {
    auto m = screen->modalController();
    if (auto n = as<QVNavViewController>(m)) return n->rootViewController();
    return m;
  }

  Ref<AccountManager> hub;
  std::unique_ptr<ServiceFixture> service;
  Ref<ReadingViewController> screen;
  Ref<UINavigationController> nav;
  Ref<UIWindow> window;
  std::vector<Ref<QVAlertViewController>> alerts;
  std::vector<std::string> notices;
  id token;
  fs::path root_;
  bool engine_ = false;
};

TEST_F(SerialReaderTest, BuyingThroughTheScreensEntries) {
  ASSERT_TRUE(open());
  ASSERT_TRUE(screen->isFictionBook());
  ASSERT_EQ(model()->fictionChapterCount(), 30);
  // The notices the serial pages refresh on: the serial's id, "" without.
  token = NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
      NSString::fromUTF8(kReadingPayChangedNotification), nullptr, nullptr, [this](const Ref<NSNotification>& n) {
        auto info = n->userInfo();
        notices.push_back(info ? S(info->objectForKeyAs<NSString>("fiction_id"_ns)) : "");
      });
  auto view = screen->readingView();
  // The serial page's buy with the box ticked: no confirmation; bought,
  // fetched, and the serial pays by itself from now on.
  screen->readingView_buyFictionChapter_chapterPrice_autoPayNextStatus_defaultUserConform(view, 1, 15, 1, true);
  ASSERT_TRUE(screen->purchaseItem());
  screen->readingView_buyFictionChapter_chapterPrice_autoPayNextStatus_defaultUserConform(view, 2, 15, 1, true);
  run();
  EXPECT_TRUE(alerts.empty());
  EXPECT_FALSE(screen->purchaseItem()) << "every end state empties it";
  EXPECT_TRUE(isBought(2));
  EXPECT_FALSE(isBought(3)) << "one purchase at a time: the second buy was dropped";
  EXPECT_EQ(wallet(), 1000 - 15);
  EXPECT_TRUE(hub->fictionAutoPaySetting()->fictionIsAutoPay(id_()));
  EXPECT_TRUE(onDevice(2)) << "a bought chapter is fetched";
  EXPECT_EQ(notices, (std::vector<std::string>{std::to_string(kSerial)}));
  // Reaching chapter 3: bought and fetched ahead without asking.
  screen->fictionPayAndDownManager()->setCurChapterIndex(2);
  run();
  EXPECT_TRUE(isBought(3));
  EXPECT_TRUE(onDevice(3));
  EXPECT_TRUE(alerts.empty());
  EXPECT_FALSE(screen->modalController()) << "no confirmation under automatic payment";
  EXPECT_EQ(wallet(), 1000 - 30);
  // A chapter number outside the contents buys nothing.
  screen->readingView_buyFictionChapter_chapterPrice_autoPayNextStatus_defaultUserConform(view, 30, 15, 0, true);
  EXPECT_FALSE(screen->purchaseItem());

  hub->fictionAutoPaySetting()->removeFiction(id_());
  // The selection screen, from the panel's last card, buys three more.
  screen->didFictionGotoBuy(10);
  run();
  auto price = as<ReadingFictionPriceViewController>(panel());
  ASSERT_TRUE(price);
  ASSERT_EQ(price->cellArray().back(), -1);
  price->collectionView_didSelectItemAtIndexPath(
      nullptr, NSIndexPath::indexPathForItem_inSection(static_cast<NSInteger>(price->cellArray().size() - 1), 0));
  run();
  auto select = as<ReadingFictionSelectViewController>(screen->presentedViewController());
  ASSERT_TRUE(select) << "the selection screen, full screen on a phone";
  // Its rows are the chapters still to buy, 4 on: rows 1 and 2 are 5 and 6.
  select->tableView_willSelectRowAtIndexPath(select->tableView(), NSIndexPath::indexPathForRow_inSection(1, 0));
  select->tableView_willSelectRowAtIndexPath(select->tableView(), NSIndexPath::indexPathForRow_inSection(2, 0));
  ASSERT_EQ(select->getSelectedChapterIds()->count(), 3u) << "the current chapter, 11, and two more";
  select->onBtnBuyClicked(nullptr);
  run();
  EXPECT_FALSE(screen->presentedViewController()) << "the chooser is closed";
  auto confirm = as<VelcoinConformViewController>(screen->modalController());
  ASSERT_TRUE(confirm) << "the confirmation";
  confirm->onConformButtonClick(nullptr);
  run();
  EXPECT_TRUE(isBought(5) && isBought(6) && isBought(11)) << bought();
  EXPECT_FALSE(isBought(4));
  EXPECT_FALSE(screen->purchaseItem());

  // Six chapters or more are not fetched from here; one to five are.
  auto six = NSMutableArray::array();
  for (int c = 14; c <= 19; ++c) six->addObject(chapterID(c));
  screen->gotoBuyFictionWithChapters_totalPrice(six, 6 * 15);
  run();
  confirm = as<VelcoinConformViewController>(screen->modalController());
  ASSERT_TRUE(confirm);
  confirm->onConformButtonClick(nullptr);
  run();
  for (int c = 14; c <= 19; ++c) {
    EXPECT_TRUE(isBought(c)) << c;
    EXPECT_FALSE(onDevice(c)) << c;
  }
  // A buy that turns automatic payment off takes the serial off the list.
  hub->fictionAutoPaySetting()->addFiction_fictionTitle(id_(), "Serial"_ns);
  screen->readingView_buyFictionChapter_chapterPrice_autoPayNextStatus_defaultUserConform(view, 19, 15, 2, true);
  run();
  EXPECT_TRUE(isBought(20));
  EXPECT_TRUE(onDevice(20));
  EXPECT_FALSE(hub->fictionAutoPaySetting()->fictionIsAutoPay(id_()));
}

// The reader's walk: chapter 1 reads, chapter 2 is bought from its page,
// the next ones by themselves, a short wallet and no network on chapter 5's page,
// and the panel's card of the 5 left at chapter 26.
TEST_F(SerialReaderTest, ReadingIntoChaptersToBuy) {
  ASSERT_TRUE(open());
  EXPECT_EQ(chapterShown(), 0);
  EXPECT_FALSE(page()) << "the free chapter reads";
  turnTo(1);
  ASSERT_EQ(chapterShown(), 1);
  auto p = page();
  ASSERT_TRUE(p) << "chapter 2's page";
  EXPECT_EQ(p->chapterIndex(), 1);
  EXPECT_FALSE(p->viewPriceAndBalance()->isHidden());
  EXPECT_EQ(p->balance(), 1000);
  const std::string price = S(p->labelPrice()->text());
  EXPECT_NE(price.find("0.15"), std::string::npos) << price;
  EXPECT_NE(price.find("10.00"), std::string::npos) << price;
  EXPECT_EQ(S(p->contentLable()->text()), "Words of chapter 9001002.") << "the preview from the service";
  // Bought with the box ticked: no confirmation; the chapter's text shows
  // and the serial pays by itself from now on.
  // The reader's tap: the page's button takes it, not the menus.
  ASSERT_TRUE(p->btnAutoPay()->isSelected());
  TestKit::tap(p->btnPayChapter());
  run();
  EXPECT_FALSE(screen->showMenus());
  EXPECT_TRUE(alerts.empty());
  EXPECT_FALSE(screen->modalController());
  EXPECT_TRUE(isBought(2));
  EXPECT_TRUE(onDevice(2));
  EXPECT_TRUE(hub->fictionAutoPaySetting()->fictionIsAutoPay(id_()));
  EXPECT_EQ(chapterShown(), 1);
  EXPECT_FALSE(page()) << "chapter 2's text";
  // Reading on: each next chapter is bought and fetched ahead, unasked.
  turnTo(2);
  ASSERT_EQ(chapterShown(), 2);
  EXPECT_TRUE(isBought(3));
  EXPECT_TRUE(onDevice(3));
  EXPECT_FALSE(page());
  EXPECT_TRUE(isBought(4)) << "the one after it, ahead";
  EXPECT_TRUE(alerts.empty());
  EXPECT_EQ(wallet(), 1000 - 45);
  // A short wallet under automatic payment: no alert; chapter 5's page
  // offers a top-up.
  const long long left = wallet();
  CurrencyRoutes::addToWallet(service->service(), std::string("user:") + kReader, 2, 5 - left);
  turnTo(3);
  turnTo(4);
  ASSERT_EQ(chapterShown(), 4);
  EXPECT_FALSE(isBought(5));
  EXPECT_TRUE(alerts.empty());
  EXPECT_FALSE(screen->modalController());
  EXPECT_FALSE(screen->purchaseItem());
  p = page();
  ASSERT_TRUE(p);
  EXPECT_FALSE(p->btnRecharge()->isHidden());
  EXPECT_EQ(S(p->labelNeedBuy()->text()), L("READING_FICTION_AUTO_PAY_NOMONEY_INFO"));
  // No network: the page says so.
  Reachability::setSimulatedStatus(NotReachable);
  p->updateStatus();
  EXPECT_FALSE(p->labelOther()->isHidden());
  EXPECT_EQ(S(p->labelOther()->text()), L("READING_FICTION_CHECK_NETWORK_INFO"));
  Reachability::setSimulatedStatus(ReachableViaWiFi);
  CurrencyRoutes::addToWallet(service->service(), std::string("user:") + kReader, 2, left - 5);
  // By hand at chapter 26: the page's batch button opens the price panel
  // (a second tap closes it); its card of the 5 left, the batch screen and
  // the confirmation buy them; they are fetched and read.
  hub->fictionAutoPaySetting()->removeFiction(id_());
  turnTo(25);
  ASSERT_EQ(chapterShown(), 25);
  p = page();
  ASSERT_TRUE(p);
  p->onPayBatchClicked(nullptr);
  run();
  auto panelShown = as<ReadingFictionPriceViewController>(panel());
  ASSERT_TRUE(panelShown) << "the price panel";
  EXPECT_EQ(panelShown->cellArray(), (std::vector<int64_t>{5, -1}));
  auto sheet = screen->modalController()->view();
  const CGRect at = sheet->convertRect_toView(sheet->bounds(), screen->view());
  EXPECT_EQ(CGRectGetMaxY(at), CGRectGetMaxY(screen->view()->bounds())) << "a sheet along the phone's bottom edge";
  p->onPayBatchClicked(nullptr);
  run();
  EXPECT_FALSE(screen->modalController()) << "the second tap closes it";
  p->onPayBatchClicked(nullptr);
  run();
  panelShown = as<ReadingFictionPriceViewController>(panel());
  ASSERT_TRUE(panelShown);
  panelShown->collectionView_didSelectItemAtIndexPath(nullptr, NSIndexPath::indexPathForItem_inSection(0, 0));
  run();
  auto batch = as<ReadingFictionBatchViewController>(panel());
  ASSERT_TRUE(batch) << "a run of chapters asks the batch screen";
  batch->onBuySomeClicked(nullptr);
  run();
  auto confirm = as<VelcoinConformViewController>(panel());
  ASSERT_TRUE(confirm) << "paid by hand: confirmed first";
  confirm->onConformButtonClick(nullptr);
  run();
  for (int c = 26; c <= 30; ++c) {
    EXPECT_TRUE(isBought(c)) << c;
    EXPECT_TRUE(onDevice(c)) << c;
  }
  EXPECT_FALSE(screen->purchaseItem());
  EXPECT_EQ(chapterShown(), 25);
  EXPECT_FALSE(page()) << "reloaded with the bought chapter";
}

// On a tablet the panels are centred over the reader, inside a navigation
// wrapper; the price button still toggles its panel, and cancelling the
// chooser clears the reader's panels.
TEST_F(SerialReaderTest, TabletPanels) {
  ASSERT_TRUE(open("ipad"));
  screen->didFictionGotoBuy(5);
  run();
  auto nav = as<QVNavViewController>(screen->modalController());
  ASSERT_TRUE(nav);
  auto price = as<ReadingFictionPriceViewController>(nav->rootViewController());
  ASSERT_TRUE(price);
  const CGRect host = screen->view()->bounds();
  const CGRect at = nav->view()->convertRect_toView(nav->view()->bounds(), screen->view());
  EXPECT_NEAR(CGRectGetMidX(at), CGRectGetMidX(host), 1);
  EXPECT_NEAR(CGRectGetMidY(at), CGRectGetMidY(host), 1);
  screen->didFictionGotoBuy(5);
  run();
  EXPECT_FALSE(screen->modalController()) << "the second tap closes it";
  screen->didFictionGotoBuy(5);
  run();
  price = as<ReadingFictionPriceViewController>(panel());
  ASSERT_TRUE(price);
  price->collectionView_didSelectItemAtIndexPath(
      nullptr, NSIndexPath::indexPathForItem_inSection(static_cast<NSInteger>(price->cellArray().size() - 1), 0));
  run();
  auto select = as<ReadingFictionSelectViewController>(panel());
  ASSERT_TRUE(select) << "the chooser, over the reader";
  EXPECT_EQ(select->view()->bounds().size, CGSizeMake(400, 500));
  select->onBackClick();
  run();
  EXPECT_FALSE(screen->modalController());
}

// The purchase task's states as the screen shows them, on a serial paid by
// hand and on one paid automatically.
TEST_F(SerialReaderTest, TheTasksStates) {
  ASSERT_TRUE(open());
  auto task = FictionPurchaseTask::alloc()->initWithFictionID_chapterIds_entire_price_title_coverURL(
      id_(), NSArray::of({chapterID(2)}), false, 0.15, "Serial"_ns, nullptr);
  auto hudShown = [&] {
    TestKit::advance(0.6);  // past the progress message's grace time
    return UIView_QVExtend::qvIsShowingHUD(screen->view());
  };
  struct Case {
    const char* name;
    int32_t state;
    bool autoPay;
    bool hud;
    std::string alert;  // "": none
  };
  const Case cases[] = {
      {"getting the product", 0, false, true, ""},
      {"the same, paid automatically", 0, true, false, ""},
      {"the App Store product", 1, false, true, ""},
      {"paying", 2, false, true, ""},
      {"paying automatically", 2, true, false, ""},
      {"updating", 3, false, true, ""},
      {"failed", 5, false, false, ""},
      {"restoring", 6, false, true, ""},
      {"restoring automatically", 6, true, false, ""},
      {"restored, none kept", 7, false, false, L("STRING_PURCHASE_STATE_RESTORE_NOMORE")},
      {"restore failed", 8, false, false, L("STRING_PURCHASE_STATE_RESTORE_FAIL")},
      {"restore failed automatically", 8, true, false, ""},
      {"validating, even automatically", 10, true, true, ""},
      {"wrong password", 11, false, false, L("ACCOUNT_ERROR_MSG_WRONG_PWD")},
      {"not confirmed", 13, false, false, "无法验证购买凭据，请到阅豆中心尝试找回。"},
      {"unknown", 42, false, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    alerts.clear();
    UIView_QVExtend::qvHideHUD(screen->view());
    TestKit::advance(1);
    if (c.autoPay)
      hub->fictionAutoPaySetting()->addFiction_fictionTitle(id_(), "Serial"_ns);
    else
      hub->fictionAutoPaySetting()->removeFiction(id_());
    screen->storePurchaseTask_stateChange(task, c.state);
    EXPECT_EQ(hudShown(), c.hud);
    if (c.alert.empty()) {
      EXPECT_TRUE(alerts.empty());
    } else {
      ASSERT_EQ(alerts.size(), 1u);
      EXPECT_EQ(S(alerts[0]->message()), c.alert);
    }
  }
  hub->fictionAutoPaySetting()->removeFiction(id_());
  // The wrong password's alert leads back to the confirmation.
  alerts.clear();
  screen->storePurchaseTask_stateChange(task, StorePurchaseStateWrongPassword);
  ASSERT_EQ(alerts.size(), 1u);
  ASSERT_TRUE(alerts[0]->cancelBlock());
  alerts[0]->cancelBlock()();
  run();
  auto confirm = as<VelcoinConformViewController>(screen->modalController());
  ASSERT_TRUE(confirm);
  EXPECT_EQ(confirm->velcoinPurchaseTask(), task);
  screen->dismissQVModalControllerAnimated(false);
  run();
  // A short wallet by hand: the top-up screen for the same task.
  screen->storePurchaseTask_stateChange(task, StorePurchaseStateBalanceTooLow);
  run();
  EXPECT_TRUE(as<VelcoinRechargeViewController>(screen->modalController()));
  // The title of the not-confirmed alert is the service's own text.
  alerts.clear();
  screen->storePurchaseTask_stateChange(task, StorePurchaseStatePaymentNotConfirmed);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(S(alerts[0]->alertTitle()), "验证购买失败");
}

}  // namespace
