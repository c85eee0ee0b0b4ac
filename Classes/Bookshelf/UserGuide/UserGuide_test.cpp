// The first-run preference file and the first-run guide screen.
#include "Classes/Bookshelf/ShelfScreenSupport_test.h"
#include "Classes/Bookshelf/UserGuide/Header/UserGuideBooksViewController.h"
#include "Classes/Purchase/Header/StorePurchaseTask.h"
#include "Platform/Foundation/Header/NSPropertyList.h"

using namespace shelf_screen_test;
namespace fs = std::filesystem;

namespace {

class UserGuideTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    UserGuide::registerWithAccountManager();
    lib = nullptr;
    AccountManager::resetSharedManager();
    hub = AccountManager::sharedManager();
    hub->postInit();
    wireLibrary();
    fs::create_directories(S(AccountManager::globalUserDataDir()));
    token = NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
        kUserGuideHasRecommendedBooksNotification, nullptr, nullptr, [this](const Ref<NSNotification>&) { ++hints; });
  }
  void TearDown() override {
    NSNotificationCenter::defaultCenter()->removeObserver(token);
    if (screen && screen->isViewLoaded()) screen->view()->removeFromSuperview();
    screen = nullptr;
    ScreenTest::TearDown();
  }
  id stored() {
    return NSPropertyListSerialization::propertyListWithContentsOfFile(AccountManager::userGuideConfigFile(), nullptr);
  }
  void writeCache(const id& plist) {
    ASSERT_TRUE(NSPropertyListSerialization::writePropertyList_toFile(plist, AccountManager::userGuideCacheDataDir(), nullptr));
  }
  static Ref<NSDictionary> book(const std::string& id, double price, const char* kernel = "2.0") {
    return NSDictionary::of({{"show_title"_ns, NSString::fromUTF8("Title " + id)},
                             {"book_info"_ns, NSDictionary::of({{"book_id"_ns, NSString::fromUTF8(id)},
                                                                {"price"_ns, NSNumber::numberWithDouble(price)},
                                                                {"revision"_ns, "3"_ns},
                                                                {"title"_ns, NSString::fromUTF8("Book " + id)},
                                                                {"cover"_ns, "http://127.0.0.1/c.jpg"_ns},
                                                                {"epub"_ns, NSString::fromUTF8("http://127.0.0.1/" + id + ".epub")},
                                                                {"trial"_ns, NSString::fromUTF8("http://127.0.0.1/" + id + "-trial.epub")},
                                                                {"kernel"_ns, NSString::fromUTF8(kernel)},
                                                                {"district"_ns, "CN"_ns}})}});
  }
  static Ref<NSDictionary> serial(const std::string& id) {
    return NSDictionary::of({{"show_title"_ns, NSString::fromUTF8("Serial " + id)},
                             {"fiction_id"_ns, NSString::fromUTF8(id)},
                             {"title"_ns, NSString::fromUTF8("Serial " + id)},
                             {"authors"_ns, "Someone"_ns},
                             {"cover"_ns, "http://127.0.0.1/s.jpg"_ns}});
  }
  void openScreen() {
    screen = UserGuideBooksViewController::new_();
    screen->view()->setFrame(window->bounds());
    window->addSubview(screen->view());
    screen->view()->layoutIfNeeded();
  }
  Ref<UserGuideCell> card(NSUInteger i) { return screen->arrCells()->objectAtIndexAs<UserGuideCell>(i); }

  id token;
  int hints = 0;
  Ref<UserGuideBooksViewController> screen;
};

TEST_F(UserGuideTest, ThePreferenceFile) {
  auto guide = hub->userGuide();
  ASSERT_TRUE(guide);
  EXPECT_EQ(guide->accountManager().lock(), hub);
  EXPECT_EQ(guide->classifyType(), 0);
  EXPECT_EQ(guide->fictionType(), 0);
  EXPECT_TRUE(guide->existConfigInfo());
  // A sub-type without a reader type keeps nothing.
  guide->setFictionType(1);
  guide->saveUserGuideConfig();
  EXPECT_FALSE(fs::exists(S(AccountManager::userGuideConfigFile())));
  guide->setClassifyType(2);
  guide->setFictionType(1);
  guide->saveUserGuideConfig();
  auto file = as<NSDictionary>(stored());
  ASSERT_TRUE(file);
  EXPECT_EQ(file->count(), 3u);
  EXPECT_EQ(file->objectForKeyAs<NSNumber>("classify"_ns)->integerValue(), 2);
  EXPECT_TRUE(file->objectForKeyAs<NSNumber>("complete"_ns)->boolValue());
  EXPECT_EQ(file->objectForKeyAs<NSNumber>("fiction_type"_ns)->integerValue(), 1);
  // Shared by the device: a fresh guide reads it.
  EXPECT_EQ(UserGuide::new_()->fictionType(), 1);
  struct Case {
    const char* body;
    int32_t classify, fiction;
  } cases[] = {
      {"<plist><dict><key>classify</key><integer>1</integer></dict></plist>", 1, 0},
      {"<plist><dict><key>classify</key><string>2</string><key>fiction_type</key><true/></dict></plist>", 0, 1},
      {"<plist><array><integer>1</integer></array></plist>", 0, 0},
      {"not a plist", 0, 0},
      {"", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    NSData::dataWithBytes_length(c.body, strlen(c.body))->writeToFile_atomically(AccountManager::userGuideConfigFile(), true);
    auto g = UserGuide::new_();
    EXPECT_EQ(g->classifyType(), c.classify);
    EXPECT_EQ(g->fictionType(), c.fiction);
  }
}

TEST_F(UserGuideTest, TheRecommendedBooksAreAnnouncedOncePerGuide) {
  auto guide = hub->userGuide();
  for (int i = 0; i < 3; ++i) guide->postNewBooksNotification();
  TestKit::advance(0.9);
  EXPECT_EQ(hints, 0);
  TestKit::advance(0.2);
  EXPECT_EQ(hints, 1);
  guide->postNewBooksNotification();
  TestKit::advance(2);
  EXPECT_EQ(hints, 1);
  // A login change makes a new guide, which may announce again.
  logIn();
  ASSERT_NE(hub->userGuide(), guide);
  hub->userGuide()->postNewBooksNotification();
  TestKit::advance(1.1);
  EXPECT_EQ(hints, 2);
}

TEST_F(UserGuideTest, ConfirmingBeforeChoosingBlinksAndStoresNothing) {
  openScreen();
  EXPECT_FALSE(screen->categorys());
  ASSERT_EQ(screen->arrCells()->count(), 2u);
  EXPECT_TRUE(card(0)->titleLabels().empty()) << "no cache: title band and picture only";
  std::vector<bool> seen;
  screen->onBtnOKClicked(nullptr);
  seen.push_back(card(0)->selected());
  TestKit::advance(0.05);
  for (int i = 0; i < 3; ++i) {
    TestKit::advance(0.1);
    seen.push_back(card(0)->selected() && card(1)->selected());
  }
  EXPECT_EQ(seen, (std::vector<bool>{true, false, true, false}));
  EXPECT_FALSE(fs::exists(S(AccountManager::userGuideConfigFile())));
  EXPECT_TRUE(screen->btnOK()->isEnabled());
}

TEST_F(UserGuideTest, PublicationsGoOnTheShelfFromTheirEpubOrTrialAddress) {
  auto entries = NSMutableDictionary::dictionary();
  entries->setObject_forKey(book("free", 0), "1"_ns);
  entries->setObject_forKey(book("paid", 12.5), "2"_ns);
  entries->setObject_forKey(book("newer", 9, "9.9"), "3"_ns);
  entries->setObject_forKey(book("../escape", 0), "4"_ns);
  entries->setObject_forKey(book("owned", 0), "5"_ns);
  entries->setObject_forKey(book("six", 0), "6"_ns);
  entries->setObject_forKey(book("seven", 3), "7"_ns);
  entries->setObject_forKey("not an entry"_ns, "8"_ns);
  writeCache(NSDictionary::of({{"publish"_ns, entries}, {"fiction"_ns, NSDictionary::of({{"1"_ns, serial("s1")}})}}));
  auto owned = addBook("owned copy");
  owned->setBookID("owned"_ns);
  lib->updateBookInfo(owned);
  lib->initBooks();
  openScreen();
  ASSERT_TRUE(screen->categorys());
  // The publications card lists entries 1 to 5.
  auto publish = card(0);
  EXPECT_EQ(publish->tag(), 1);
  ASSERT_EQ(publish->titleLabels().size(), 5u);
  EXPECT_EQ(S(publish->titleLabels()[0]->text()), "Title free");
  EXPECT_EQ(S(publish->titleLabels()[4]->text()), "Title owned");
  EXPECT_GT(publish->frame().origin.x, card(1)->frame().origin.x) << "publications on the right";
  screen->userGuideCellDidClicked(publish);
  EXPECT_TRUE(publish->selected());
  EXPECT_FALSE(card(1)->selected());
  screen->onBtnOKClicked(nullptr);
  EXPECT_FALSE(screen->btnOK()->isEnabled());
  EXPECT_EQ(hub->userGuide()->classifyType(), 1);
  std::vector<std::string> queued;
  for (const auto& b : store->added) queued.push_back(S(b->bookID()) + " " + S(b->bookURL()));
  EXPECT_EQ(queued, (std::vector<std::string>{"free http://127.0.0.1/free.epub", "paid http://127.0.0.1/paid-trial.epub",
                                              "../escape http://127.0.0.1/../escape.epub", "six http://127.0.0.1/six.epub",
                                              "seven http://127.0.0.1/seven-trial.epub"}));
  EXPECT_TRUE(lib->getBookInfoByBookID("paid"_ns));
  // An odd id still names a folder inside the book data.
  const fs::path data = fs::path(S(AccountManager::bookDataDir("../escape"_ns))).lexically_normal();
  const fs::path root = fs::path(S(AccountManager::bookDataDir("free"_ns))).parent_path().lexically_normal();
  EXPECT_EQ(data.parent_path(), root);
  EXPECT_FALSE(lib->getBookInfoByBookID("s1"_ns)) << "no serials";
  ASSERT_TRUE(screen->purchaseItem());
  EXPECT_EQ(S(screen->purchaseItem()->channel()), "review_timeline");
  EXPECT_EQ(S(screen->purchaseItem()->currency()), "CNY");
  TestKit::advance(1.1);
  EXPECT_EQ(hints, 1) << "five books, one hint";
}

TEST_F(UserGuideTest, ChangingToSerialsAddsOnlyTheSerials) {
  writeCache(NSDictionary::of({{"publish"_ns, NSDictionary::of({{"1"_ns, book("p1", 0)}})},
                               {"fiction"_ns, NSDictionary::of({{"1"_ns, serial("s1")}, {"2"_ns, serial("s2")}})}}));
  openScreen();
  screen->userGuideCellDidClicked(card(0));
  screen->userGuideCellDidClicked(card(1));
  EXPECT_EQ(screen->selectedType(), 2);
  int completes = 0;
  auto t = NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
      kUserGuideCompleteNotification, nullptr, nullptr, [&](const Ref<NSNotification>&) { ++completes; });
  screen->onBtnOKClicked(nullptr);
  TestKit::runUntilIdle();
  NSNotificationCenter::defaultCenter()->removeObserver(t);
  EXPECT_EQ(completes, 1);
  EXPECT_EQ(as<NSDictionary>(stored())->objectForKeyAs<NSNumber>("classify"_ns)->integerValue(), 2);
  EXPECT_TRUE(store->added.empty());
  auto s1 = lib->getBookInfoByBookID("s1"_ns);
  ASSERT_TRUE(s1);
  EXPECT_EQ(s1->bookType(), kBookTypeFiction);
  EXPECT_TRUE(lib->getBookInfoByBookID("s2"_ns));
  EXPECT_FALSE(lib->getBookInfoByBookID("p1"_ns));
  TestKit::advance(1.1);
  EXPECT_EQ(hints, 1);
}

}  // namespace

#include "Classes/App/Header/CoordinatingMediator.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"

namespace {
TEST_F(UserGuideTest, TheCoordinatorShowsTheRecommendedBooksHintOnce) {
  CoordinatingMediator::resetSharedInstance();
  auto m = CoordinatingMediator::sharedInstance();
  window->setRootViewController(m->appRootViewController());
  TestKit::runUntilIdle();
  auto active = m->activeViewController();
  ASSERT_TRUE(active);
  hub->userGuide()->postNewBooksNotification();
  hub->userGuide()->postNewBooksNotification();
  TestKit::advance(1.1);
  EXPECT_EQ(hints, 1);
  EXPECT_TRUE(UIView_QVExtend::qvIsShowingHUD(active->view()));
  auto hud = QVProgressHUD::HUDForView(active->view());
  ASSERT_TRUE(hud);
  EXPECT_EQ(S(hud->labelText()), L("USER_GUIDE_BOOKSHELF_INFO"));
  TestKit::advance(3);
  EXPECT_FALSE(UIView_QVExtend::qvIsShowingHUD(active->view()));
  window->setRootViewController(nullptr);
  m = nullptr;
  CoordinatingMediator::resetSharedInstance();
}
}  // namespace
