// The read-books list against the local service: months and the bucket of
// older reads, pages, the iPad's even grid, removal, the store page of a
// tap, and pictures of the list, of an empty one and of a failed fetch.
#include "Classes/Personal/Header/UserReadedBooksViewController.h"

#include <gtest/gtest.h>

#include "Classes/Account/Header/UserSettings.h"
#include "Classes/Personal/Header/UserReadingStatViewController.h"
#include "Classes/Personal/Header/UserReadingStats.h"
#include "Classes/TestSupport/Personal/Header/PersonalServiceTestCase.h"
#include "Platform/UIKit/Header/UIApplication.h"
#include "Platform/UIKit/Header/UIRender.h"
#include "Platform/UIKit/Header/UIScreen.h"
#include "Platform/UIKit/Header/UIWindow.h"
#include "Service/Core/Header/CommentRoutes.h"
#include "Service/Core/Header/DiscoverRoutes.h"
#include "Service/Core/Header/ReadStatRoutes.h"

namespace {

using namespace personal_test;

Ref<NSDictionary> Item(double readTime) {
  return NSDictionary::of({{"id"_ns, "b"_ns}, {"read_time"_ns, NSNumber::numberWithDouble(readTime)}});
}

TEST(ReadedBooksRecords, MonthKeysRolesAndStorePages) {
  NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneForSecondsFromGMT(8 * 3600));
  struct {
    double t;
    const char* key;
  } keys[] = {{1438358400, "2015-08"},  // 1 August 2015, 00:00 local
              {1438358400 - 1, "2015-07"},
              {1420070400, "2015-07"},
              {0, "2015-07"},
              {1780272000, "2026-06"}};
  for (const auto& c : keys) EXPECT_EQ(S(UserReadedBooksViewController::timeKey(Item(c.t))), c.key) << c.t;
  EXPECT_EQ(S(UserReadedBooksViewController::timeKey(NSDictionary::of({{"read_time"_ns, "x"_ns}}))), "2015-07");

  auto roles = NSDictionary::of({{"role"_ns, NSArray::of({NSArray::of({"Author"_ns, "Ann"_ns}), NSArray::of({"x"_ns}),
                                                         NSArray::of({"a"_ns, "b"_ns, "c"_ns}),
                                                         NSArray::of({"Editor"_ns, "Bo"_ns})})}});
  EXPECT_EQ(S(UserReadedBooksCell::rolesText(roles)), "Ann Bo ");
  EXPECT_EQ(S(UserReadedBooksCell::rolesText(NSDictionary::dictionary())), "");

  QVServerURL::resetSharedInstance();
  NSUserDefaults::standardUserDefaults()->setObject_forKey("http://127.0.0.1:1/"_ns, kServerCustomURLKey);
  QVServerURL::sharedInstance()->setActiveConfig(QVServerURL::kCustom);
  // The answer's values cannot add query fields or change the path.
  auto url = UserReadedBooksViewController::storePageURL(
      NSDictionary::of({{"source"_ns, "1&x=2"_ns}, {"id"_ns, "a/../b c"_ns}}), false);
  EXPECT_EQ(S(url), "http://127.0.0.1:1/hs/book/0?source=1%26x%3D2&source_id=a%2F..%2Fb%20c");
  EXPECT_EQ(S(UserReadedBooksViewController::storePageURL(NSDictionary::of({{"source"_ns, "1"_ns}, {"id"_ns, "7"_ns}}), true)),
            "http://127.0.0.1:1/hd/book/0?source=1&source_id=7");
  EXPECT_FALSE(UserReadedBooksViewController::storePageURL(NSDictionary::of({{"source"_ns, "1"_ns}}), false));
  NSUserDefaults::standardUserDefaults()->removeObjectForKey(kServerCustomURLKey);
  QVServerURL::resetSharedInstance();
  NSTimeZone::setDefaultTimeZone(nullptr);
}

class ReadedBooksTest : public PersonalServiceTestCase {
 protected:
  void SetUp() override {
    PersonalServiceTestCase::SetUp();
    UserReadedBooksViewController::setPageOpener(
        [this](const Ref<UIViewController>&, const Ref<NSString>& url, const Ref<NSString>&) { pages.push_back(S(url)); });
  }
  void TearDown() override {
    UserReadedBooksViewController::setPageOpener(nullptr);
    PersonalServiceTestCase::TearDown();
  }
  // Six books: three in June 2026, one in May, two older reads.
  void seed(const std::string& user) {
    const double june = 1780272000 + 10 * 86400;
    DiscoverRoutes::addReadBook(service->service(), user, "B1", "The Whale", static_cast<long long>(june + 3 * 86400));
    DiscoverRoutes::addReadBook(service->service(), user, "B2", "A Tale of Two Cities", static_cast<long long>(june + 86400));
    DiscoverRoutes::addReadBook(service->service(), user, "B3", "Walden", static_cast<long long>(june));
    DiscoverRoutes::addReadBook(service->service(), user, "B4", "Persuasion", static_cast<long long>(june - 30 * 86400));
    DiscoverRoutes::addReadBook(service->service(), user, "B5", "Middlemarch", 1425168000);
    DiscoverRoutes::addReadBook(service->service(), user, "B6", "Emma", 1417392000);
    CommentRoutes::setScore(service->service(), user, CommentRoutes::exchangeIdFor("B1"), 3);
  }
  void show(const std::string& profile) {
    TestKit::useProfile(profile);
    hub();
    window = TestKit::makeKeyWindow();
    screen = UserReadedBooksViewController::alloc()->init();
    auto nav = UINavigationController::alloc()->initWithRootViewController(screen);
    nav->setNavigationBarHidden(true);
    window->setRootViewController(nav);
    waitAnswers(1);
  }
  void waitAnswers(int n) {
    for (int i = 0; i < 60 && screen->answers() < n; ++i) {
      settle();
      TestKit::advance(0.05);
    }
    settle();
    TestKit::advance(0.5);
    window->layoutIfNeeded();
  }
  std::vector<std::string> months() const {
    std::vector<std::string> out;
    for (const id& k : *screen->times()) out.push_back(S(as<NSString>(k)));
    return out;
  }
  Ref<UIWindow> window;
  Ref<UserReadedBooksViewController> screen;
  std::vector<std::string> pages;
};

TEST_F(ReadedBooksTest, MonthsNewestFirstWithTheOlderReadsLast) {
  const std::string user = signIn();
  seed(user);
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    hub()->userSetting()->setAutoSyncCloudShelf(false);
    show(profile);
    EXPECT_EQ(months(), (std::vector<std::string>{"2026-06", "2026-05", "2015-07"}));
    EXPECT_FALSE(screen->hasMoreData());
    auto cv = screen->collectionView();
    const bool pad = std::string(profile) == "ipad";
    EXPECT_EQ(screen->collectionView_numberOfItemsInSection(cv, 1), pad ? 4 : 3) << "an even grid on the iPad";
    EXPECT_EQ(screen->userStateViewHeight(), std::round(cv->bounds().size.width / 2) + 44);
    {
      // The summary's text is not under its rocket.
      std::function<Ref<UserReadedStatCell>(const Ref<UIView>&)> find = [&](const Ref<UIView>& v) -> Ref<UserReadedStatCell> {
        if (auto c = as<UserReadedStatCell>(v)) return c;
        auto subviews = v->subviews();
        for (const id& o : *subviews)
          if (auto c = find(as<UIView>(o))) return c;
        return nullptr;
      };
      auto stat = find(cv);
      ASSERT_TRUE(stat);
      stat->layoutIfNeeded();
      EXPECT_GE(stat->labelPercent()->frame().origin.x, CGRectGetMaxX(stat->rocket()->frame()));
    }
    EXPECT_SNAPSHOT(window, "personal_readed_books");
    if (pad) {
      // The blank fourth cell is not tappable.
      screen->collectionView_didSelectItemAtIndexPath(cv, NSIndexPath::indexPathForItem_inSection(3, 1));
      settle();
      EXPECT_TRUE(pages.empty());
    }
    AccountManager::resetSharedManager();
  }
}

// The status bar's marks stand out from what is drawn under them.
bool StatusBarReadable(const Ref<UIWindow>& window) {
  const CGFloat scale = UIScreen::mainScreen()->scale();
  auto image = render(window, scale);
  const CGRect bar = UIApplication::sharedApplication()->statusBarFrame();
  int lo = 255, hi = 0;
  for (int y = static_cast<int>(bar.origin.y * scale); y < static_cast<int>(CGRectGetMaxY(bar) * scale); ++y)
    for (int x = static_cast<int>(bar.origin.x * scale); x < static_cast<int>(CGRectGetMaxX(bar) * scale); ++x) {
      const auto p = TestKit::pixelAt(image, x, y);
      const int l = (p.r * 299 + p.g * 587 + p.b * 114) / 1000;
      lo = std::min(lo, l);
      hi = std::max(hi, l);
    }
  return hi - lo > 100;
}

// The read books and the statistics its summary opens keep the light status
// bar readable over their top bars.
TEST_F(ReadedBooksTest, TheStatusBarIsReadableOverTheReadBooksAndTheStatistics) {
  const std::string user = signIn();
  seed(user);
  const long long h0 = UserReadingStats::hourNumber(kStart);
  ReadStatRoutes::addUserTime(service->service(), user, static_cast<long long>(kStart), h0 + 12, 1800);
  ReadStatRoutes::addUserTime(service->service(), "other1", static_cast<long long>(kStart), h0, 60);
  setClock(kStart + 86400);
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    hub()->userSetting()->setAutoSyncCloudShelf(false);
    show(profile);
    auto cell = as<UserReadedStatCell>(
        screen->collectionView()->cellForItemAtIndexPath(NSIndexPath::indexPathForItem_inSection(0, 0)));
    ASSERT_TRUE(cell);
    EXPECT_TRUE(StatusBarReadable(window)) << "read books";
    TestKit::tap(TestKit::centerOf(cell->statButton()));
    TestKit::advance(0.6);
    auto nav = screen->navigationController();
    ASSERT_TRUE(as<UserReadingStatViewController>(nav->topViewController()));
    for (int i = 0; i < 20; ++i) {
      settle();
      TestKit::advance(0.1);
    }
    EXPECT_TRUE(StatusBarReadable(window)) << "statistics";
    AccountManager::resetSharedManager();
  }
}

TEST_F(ReadedBooksTest, PagesTapsAndRemoval) {
  const std::string user = signIn();
  for (int i = 0; i < 25; ++i)
    DiscoverRoutes::addReadBook(service->service(), user, "P" + std::to_string(i), "Book " + std::to_string(i),
                                1780272000 + i * 3600);
  show("iphone6plus");
  EXPECT_TRUE(screen->hasMoreData());
  // The next page starts a second before the last item of this one.
  EXPECT_EQ(screen->timeInterval(), 1780272000 + 5 * 3600 - 1);
  screen->asyncReadedBooks();
  waitAnswers(2);
  EXPECT_FALSE(screen->hasMoreData());
  auto june = as<NSArray>(screen->dictBooks()->objectForKey("2026-06"_ns));
  ASSERT_TRUE(june);
  EXPECT_EQ(june->count(), 25u);

  // A tap opens the store page of the book's lookup.
  auto cv = screen->collectionView();
  screen->collectionView_didSelectItemAtIndexPath(cv, NSIndexPath::indexPathForItem_inSection(0, 1));
  for (int i = 0; i < 20 && pages.empty(); ++i) {
    settle();
    TestKit::advance(0.05);
  }
  // P24 is in no catalog: the lookup answers nothing and nothing opens.
  EXPECT_TRUE(pages.empty());
  service->service().setSetting(std::string(DiscoverRoutes::kAnswerSettingPrefix) + "lookup",
                                "200|{\"result\": 0, \"source\": \"1\", \"id\": \"P24\"}");
  screen->collectionView_didSelectItemAtIndexPath(cv, NSIndexPath::indexPathForItem_inSection(0, 1));
  for (int i = 0; i < 20 && pages.empty(); ++i) {
    settle();
    TestKit::advance(0.05);
  }
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_NE(pages[0].find("hs/book/0?source=1&source_id=P24"), std::string::npos) << pages[0];

  // Removing the only book of a month takes its header away too.
  DiscoverRoutes::addReadBook(service->service(), user, "OLD", "Old", 1425168000);
  screen->refreshReadedBooks();
  waitAnswers(3);
  screen->asyncReadedBooks();
  waitAnswers(4);
  ASSERT_EQ(months().back(), "2015-07");
  screen->removeItem(as<NSDictionary>(as<NSArray>(screen->dictBooks()->objectForKey("2015-07"_ns))->objectAtIndex(0)));
  for (int i = 0; i < 20 && months().back() == "2015-07"; ++i) {
    settle();
    TestKit::advance(0.05);
  }
  EXPECT_EQ(months(), (std::vector<std::string>{"2026-06"}));
  EXPECT_EQ(DiscoverRoutes::readBookCount(service->service(), user), 25);
}

TEST_F(ReadedBooksTest, EmptyAndFailed) {
  signIn();
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    hub()->userSetting()->setAutoSyncCloudShelf(true);
    show(profile);
    EXPECT_TRUE(months().empty());
    EXPECT_EQ(screen->userStateViewHeight(), std::round(screen->collectionView()->bounds().size.width / 2));
    EXPECT_SNAPSHOT(window, "personal_readed_books_empty");
    service->injectFailure("/sync/readstat/books", 500);
    screen->refreshReadedBooks();
    waitAnswers(2);
    EXPECT_SNAPSHOT(window, "personal_readed_books_failed");
    service->clearInjections();
    AccountManager::resetSharedManager();
  }
}

}  // namespace
