#include "Classes/Store/Header/WebStoreHelper.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "Classes/Store/Header/BookStoreTabView.h"
#include "Classes/Store/Header/QVViewController_NavigateToNewWebPage.h"
#include "Classes/Store/Tests/StorePageFixture.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Service/Core/Header/StoreTabRoutes.h"

namespace {

std::string Json(const id& object) {
  auto d = object ? NSJSONSerialization::dataWithJSONObject_options_error(object, NSJSONWritingSortedKeys, nullptr)
                  : nullptr;
  return d ? std::string(static_cast<const char*>(d->bytes()), d->length()) : "(none)";
}

class StoreTabTest : public StorePageTest {
 protected:
  void SetUp() override {
    StorePageTest::SetUp();
    WebStoreHelper::resetDefaultHelper();
  }
  void TearDown() override {
    WebStoreHelper::resetDefaultHelper();
    StorePageTest::TearDown();
  }
  // A new process: the helper made again from the file.
  Ref<WebStoreHelper> relaunch() {
    WebStoreHelper::resetDefaultHelper();
    return WebStoreHelper::defaultHelper();
  }
  Ref<WebStoreHelper> refreshed() {
    auto helper = relaunch();
    helper->refreshWebStoreTab();
    settle();
    return helper;
  }
  std::string onDisk() { return Json(NSDictionary::dictionaryWithContentsOfFile(AccountManager::webStoreTabPath())); }
  std::string tabsPath() const { return pad ? "/hs/v0/velpad/tabs" : "/hs/v0/ios/tabs"; }
  bool pad = false;
};

// First launch on each device: the bundle's default, then the service's
// tabs.
TEST_F(StoreTabTest, FirstLaunchTakesTheDefaultThenTheServicesTabs) {
  for (const char* profile : {"iphone6", "ipad"}) {
    SCOPED_TRACE(profile);
    TestKit::useProfile(profile);
    pad = std::string(profile) == "ipad";
    std::filesystem::remove(S(AccountManager::webStoreTabPath()));
    auto helper = relaunch();
    ASSERT_TRUE(helper->webStoreTab());
    const std::string layout = pad ? "/hd/" : "/hs/";
    const std::string held = Json(helper->webStoreTab());
    EXPECT_NE(held.find("https://www.sorvel.example" + layout + "market"), std::string::npos) << held;
    EXPECT_EQ(onDisk(), held) << "the default copied unchanged";
    EXPECT_TRUE(WebStoreHelper::isWellFormedConfiguration(helper->webStoreTab()));

    const int before = requestsTo(tabsPath());
    helper->refreshWebStoreTab();
    settle();
    EXPECT_EQ(requestsTo(tabsPath()), before + 1);
    const std::string fresh = Json(helper->webStoreTab());
    EXPECT_NE(fresh.find(service->baseURL() + layout + "market"), std::string::npos) << fresh;
    EXPECT_EQ(onDisk(), fresh);
    EXPECT_EQ(Json(relaunch()->webStoreTab()), fresh) << "the next launch starts from the file";
  }
}

// The service's answers: the well-formed ones replace the held copy in
// memory and on disk, every other leaves both as they were.
TEST_F(StoreTabTest, AnswersReplaceOnlyWhenWellFormed) {
  const std::string tab = R"({"title":"Whales","url":"https://store.example/hs/whales"})";
  struct Case {
    const char* what;
    std::string body;
    bool taken;
  };
  const Case cases[] = {
      {"result 0", R"({"result":0,"tabs":[)" + tab + "]}", true},
      {"no result", R"({"tabs":[)" + tab + R"(],"extra":{"k":[1,2.5,true]}})", true},
      {"result text 0", R"({"result":"0","tabs":[)" + tab + "]}", true},
      {"result 0.0", R"({"result":0.0,"tabs":[)" + tab + "]}", true},
      {"result 3", R"({"result":3,"tabs":[)" + tab + "]}", false},
      {"result text 3", R"({"result":"3","tabs":[)" + tab + "]}", false},
      {"result text 0x", R"({"result":"0x","tabs":[)" + tab + "]}", false},
      {"result null", R"({"result":null,"tabs":[)" + tab + "]}", false},
      {"result list", R"({"result":[0],"tabs":[)" + tab + "]}", false},
      {"a null member", R"({"result":0,"note":null,"tabs":[)" + tab + "]}", false},
      {"a null url", R"({"result":0,"tabs":[{"title":"A","url":null}]})", false},
      {"no tabs", R"({"result":0})", false},
      {"empty tabs", R"({"result":0,"tabs":[]})", false},
      {"tabs not a list", R"({"result":0,"tabs":{"title":"A"}})", false},
      {"tab not an object", R"({"result":0,"tabs":["A"]})", false},
      {"no title", R"({"result":0,"tabs":[{"url":"http://a.example/"}]})", false},
      {"empty title", R"({"result":0,"tabs":[{"title":"","url":"http://a.example/"}]})", false},
      {"script url", R"j({"result":0,"tabs":[{"title":"A","url":"javascript:alert(1)"}]})j", false},
      {"file url", R"({"result":0,"tabs":[{"title":"A","url":"file:///etc/passwd"}]})", false},
      {"relative url", R"({"result":0,"tabs":[{"title":"A","url":"hs/market"}]})", false},
      {"not json", "<html>busy</html>", false},
      {"a list", "[1,2,3]", false},
      {"empty body", "", false},
      {"deep", R"({"result":0,"tabs":[)" + tab + R"(],"x":)" + std::string(40, '[') + std::string(40, ']') + "}",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Held before: the bundle's default, on disk and in memory.
    std::filesystem::remove(S(AccountManager::webStoreTabPath()));
    const std::string before = Json(relaunch()->webStoreTab());
    StoreTabRoutes::setAnswer(service->service(), false, c.body);
    auto helper = refreshed();
    const std::string held = Json(helper->webStoreTab());
    if (c.taken) {
      EXPECT_NE(held, before);
      EXPECT_NE(held.find("Whales"), std::string::npos) << held;
    } else {
      EXPECT_EQ(held, before);
    }
    EXPECT_EQ(onDisk(), held) << "memory and disk agree";
  }
}

// "eagle" in an answer is stored, and no launch after asks again; the same
// for a default that holds it.
TEST_F(StoreTabTest, EagleStopsTheRefresh) {
  StoreTabRoutes::setAnswer(service->service(), false,
                            R"({"result":0,"eagle":true,"tabs":[{"title":"A","url":"http://a.example/"}]})");
  const int first = requestsTo(tabsPath());
  auto helper = refreshed();
  EXPECT_TRUE(helper->webStoreTab()->objectForKey("eagle"_ns));
  EXPECT_EQ(requestsTo(tabsPath()), first + 1);
  for (int launch = 0; launch < 2; ++launch) refreshed();
  EXPECT_EQ(requestsTo(tabsPath()), first + 1) << "never asked again";

  NSDictionary::of({{"eagle"_ns, NSNumber::numberWithInt(1)}})->writeToFile_atomically(AccountManager::webStoreTabPath(), true);
  refreshed();
  EXPECT_EQ(requestsTo(tabsPath()), first + 1);
}

// No bundle default and no file: nothing held, the refresh still runs and
// its answer makes the file. A refused connection logs and changes nothing.
TEST_F(StoreTabTest, MissingDefaultAndFailedRequests) {
  const auto empty = root_ / "empty-bundle";
  std::filesystem::create_directories(empty);
  NSBundle::setMainBundlePath(NSString::fromUTF8(empty.string()));
  std::filesystem::remove(S(AccountManager::webStoreTabPath()));
  auto helper = relaunch();
  EXPECT_FALSE(helper->webStoreTab());
  EXPECT_FALSE(std::filesystem::exists(S(AccountManager::webStoreTabPath())));
  helper->refreshWebStoreTab();
  settle();
  ASSERT_TRUE(helper->webStoreTab());
  EXPECT_EQ(onDisk(), Json(helper->webStoreTab()));
  NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));

  const std::string held = Json(helper->webStoreTab());
  std::vector<std::string> lines;
  auto old = NSLogSink::set([&](std::string_view line) { lines.emplace_back(line); });
  service.reset();  // the port now refuses
  helper = refreshed();
  NSLogSink::set(old);
  EXPECT_EQ(Json(helper->webStoreTab()), held);
  EXPECT_EQ(onDisk(), held);
  bool logged = false;
  for (const auto& l : lines) logged = logged || l.find("refreshWebStoreTab failed: ") != std::string::npos;
  EXPECT_TRUE(logged);
  // The fixture's tear-down wants a service.
  service = std::make_unique<ServiceFixture>();
}

// From the launch's init queue too, one helper is made.
TEST_F(StoreTabTest, OneHelperForEveryThread) {
  Ref<WebStoreHelper> seen[4];
  std::vector<std::thread> threads;
  for (auto& s : seen) threads.emplace_back([&s] { s = WebStoreHelper::defaultHelper(); });
  for (auto& t : threads) t.join();
  for (auto& s : seen) EXPECT_EQ(s, WebStoreHelper::defaultHelper());
  // Asked off the main thread, the refresh still runs there.
  const int before = requestsTo(tabsPath());
  std::thread([] { WebStoreHelper::defaultHelper()->refreshWebStoreTab(); }).join();
  settle();
  EXPECT_EQ(requestsTo(tabsPath()), before + 1);
}

TEST_F(StoreTabTest, TabViewIsAPlainView) {
  auto v = BookStoreTabView::alloc()->initWithFrame(CGRectMake(1, 2, 30, 40));
  EXPECT_TRUE(CGRectEqualToRect(v->frame(), CGRectMake(1, 2, 30, 40)));
  EXPECT_EQ(v->subviews()->count(), 0u);
}

// Any screen pushes a page on its own navigation; the text is the URL as
// it stands; a screen without a navigation shows nothing.
TEST_F(StoreTabTest, NavigateToNewWebPage) {
  struct Case {
    const char* url;
    const char* kept;
    bool isPop;
  };
  const std::string bookPage = root() + "hs/book/0?source=1&source_id=b1";
  const Case cases[] = {
      {bookPage.c_str(), bookPage.c_str(), false},
      {"hs/market", "hs/market", true},
      {"http://exa mple.org/", nullptr, false},
      {nullptr, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url ? c.url : "(nil)");
    const NSUInteger depth = nav->viewControllers()->count();
    auto page = c.isPop ? QVViewController_NavigateToNewWebPage::navigateToNewWebPage_withTitle_isPop(
                              navigator, c.url ? NSString::fromUTF8(c.url) : nullptr, "Moby"_ns, true)
                        : QVViewController_NavigateToNewWebPage::navigateToNewWebPage_withTitle(
                              navigator, c.url ? NSString::fromUTF8(c.url) : nullptr, "Moby"_ns);
    settle();
    ASSERT_TRUE(page);
    EXPECT_EQ(nav->viewControllers()->count(), depth + 1);
    EXPECT_EQ(top(), page);
    EXPECT_EQ(page->isPop(), c.isPop);
    EXPECT_EQ(S(page->title()), "Moby");
    EXPECT_EQ(S(page->url()), c.kept ? c.kept : "(nil)");
    EXPECT_EQ(page->delegate(), navigator);
    nav->popToRootViewControllerAnimated(false);
    settle();
  }
  auto loose = QVViewController::alloc()->init();
  QVViewController_NavigateToNewWebPage::navigateToNewWebPage_withTitle(loose, "hs/market"_ns, "Moby"_ns);
  settle();
  EXPECT_EQ(nav->viewControllers()->count(), 1u);
  EXPECT_FALSE(QVViewController_NavigateToNewWebPage::navigateToNewWebPage_withTitle(nullptr, "hs/market"_ns, nullptr));
}

}  // namespace
