// The book-list pages: the two store pages side by side, the tabs, the
// swipe, the recommend page's right button and the back gesture, on the
// iPhone 6 Plus and the iPad.
#include "Classes/Personal/BookList/Header/QVUserBookListViewController.h"

#include "Classes/Account/Header/AccountSettings.h"
#include "Classes/TestSupport/Personal/Header/PersonalServiceTestCase.h"
#include "Platform/UIKit/Header/UIViewController.h"
#include "Service/Core/Header/ServiceCore.h"
#include "Service/Core/Header/UserListRoutes.h"

namespace personal_test {
namespace {

class BookListPagesTest : public PersonalServiceTestCase {
 protected:
  // The service's own pages: a book list the reader collected, and the
  // recommendations, theirs and another reader's.
  void seedLists(const std::string& email) {
    auto token = hub()->accountSetting() ? hub()->accountSetting()->token() : nullptr;
    ASSERT_TRUE(token);
    std::vector<std::string> ids;
    for (const auto& [book, words] : std::vector<std::pair<std::string, std::string>>{
             {"sorvel-t1", "For a slow winter evening"}, {"sorvel-t2", "Short, quiet and kind"}}) {
      auto r = HTTPFormRequest::requestWithURL(NSURL::URLWithString(NSString::fromUTF8(service->url("/sns/v0/feeds/book/add"))));
      r->setRequestMethod("POST"_ns);
      r->setUseCookiePersistence(false);
      r->addRequestHeader_value("Cookie"_ns, NSString::fromUTF8("user_id=" + email + "; token=" + token->utf8()));
      r->addPostValue_forKey(NSString::fromUTF8(book), "book_id"_ns);
      r->addPostValue_forKey(NSString::fromUTF8(words), "content"_ns);
      r->startSynchronous();
      // {"feed_id": "N", ...}
      const std::string answer = S(r->responseString());
      const auto at = answer.find("\"feed_id\":\"");
      ASSERT_NE(at, std::string::npos) << answer;
      const auto from = at + 11;
      ids.push_back(answer.substr(from, answer.find('"', from) - from));
    }
    UserListRoutes::setItems(service->service(), email, "feed", {ids[1]});
  }
  void show(const std::string& profile) {
    TestKit::useProfile(profile);
    hub();
    window = TestKit::makeKeyWindow();
    auto below = UIViewController::alloc()->init();
    nav = UINavigationController::alloc()->initWithRootViewController(below);
    nav->setNavigationBarHidden(true);
    window->setRootViewController(nav);
    screen = QVUserBookListViewController::alloc()->init();
    nav->pushViewController_animated(screen, false);
    for (int i = 0; i < 10; ++i) {
      settle();
      TestKit::advance(0.1);
    }
    window->layoutIfNeeded();
  }
  void button(const char* json) {
    auto page = screen->recommendController();
    page->javaScriptApi_button(page->jsApi(), NSString::fromUTF8(json));
  }
  bool rightShown() { return !screen->recommendController()->rightButton()->isHidden(); }
  Ref<UIWindow> window;
  Ref<UINavigationController> nav;
  Ref<QVUserBookListViewController> screen;
};

TEST_F(BookListPagesTest, TabsAndSwipesChangeThePageAndTheRightButtonFollows) {
  signIn();
  seedLists("reader@example.com");
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    show(profile);
    const bool pad = std::string(profile) == "ipad";
    const std::string root = S(QVServerURL::sharedInstance()->apiRoot());
    EXPECT_EQ(S(screen->favoriteController()->url()), root + (pad ? "hd" : "hs") + "/user/feed_collect");
    EXPECT_EQ(S(screen->recommendController()->url()), root + (pad ? "hd" : "hs") + "/user/feed");
    const CGFloat W = screen->view()->bounds().size.width;
    EXPECT_EQ(screen->viewNavBar()->frame().size.height, 20 + (pad ? 58 : 56));
    EXPECT_EQ(screen->viewSegment()->frame().size.width, pad ? 200 : 160);
    EXPECT_EQ(screen->scrollView()->contentSize().width, 2 * W);
    EXPECT_EQ(screen->recommendController()->view()->frame().origin.x, W);
    // Opens on the collected lists, the right button hidden whatever the
    // recommend page asks.
    button("{\"add\": true, \"text\": \"Edit\"}");
    EXPECT_TRUE(screen->btnFavorite()->isSelected());
    EXPECT_FALSE(rightShown());
    EXPECT_SNAPSHOT(window, "personal_booklist_favorite");

    TestKit::tap(screen->btnRecommend());
    TestKit::advance(0.3);
    EXPECT_TRUE(screen->btnRecommend()->isSelected());
    EXPECT_FALSE(screen->btnFavorite()->isSelected());
    EXPECT_EQ(screen->scrollView()->contentOffset().x, W);
    EXPECT_TRUE(rightShown());
    window->layoutIfNeeded();
    EXPECT_SNAPSHOT(window, "personal_booklist_recommend");
    // The indicator sits under the chosen tab.
    const CGFloat segW = screen->viewSegment()->bounds().size.width;
    const CGFloat iw = screen->viewIndicator()->frame().size.width;
    EXPECT_EQ(screen->viewIndicator()->frame().origin.x, std::round(segW / 2 + (segW / 2 - iw) / 2));

    struct Case {
      const char* json;
      bool shown;
    } cases[] = {
        {"{\"add\": true, \"text\": \"Edit\"}", true},
        {"{\"add\": true, \"text\": \"\"}", false},
        {"{\"text\": \"Edit\"}", false},
        {"{\"add\": false, \"text\": \"Edit\"}", false},
        {"{\"add\": \"yes\", \"text\": \"Edit\"}", false},
    };
    for (const auto& c : cases) {
      button(c.json);
      EXPECT_EQ(rightShown(), c.shown) << c.json;
    }
    button("{\"add\": true, \"text\": \"Edit\"}");
    // A tap on the chosen tab changes nothing.
    TestKit::tap(screen->btnRecommend());
    TestKit::advance(0.3);
    EXPECT_TRUE(screen->btnRecommend()->isSelected());

    // A swipe back to the first page: the tabs follow, the button goes.
    screen->scrollView()->setContentOffset(CGPointMake(0, 0));
    screen->scrollViewDidEndDecelerating(screen->scrollView());
    TestKit::advance(0.3);
    EXPECT_TRUE(screen->btnFavorite()->isSelected());
    EXPECT_FALSE(rightShown());
    // One that ends on the page already chosen changes nothing.
    screen->scrollViewDidEndDecelerating(screen->scrollView());
    EXPECT_TRUE(screen->btnFavorite()->isSelected());
    // Half way the indicator is half way.
    screen->scrollView()->setContentOffset(CGPointMake(W / 2, 0));
    EXPECT_EQ(screen->viewIndicator()->frame().origin.x, std::round(segW / 4 + (segW / 2 - iw) / 2));
    screen->scrollView()->setContentOffset(CGPointMake(0, 0));

    // The screen stands in for the pop gesture's delegate while shown.
    auto pop = nav->interactivePopGestureRecognizer();
    ASSERT_TRUE(pop);
    EXPECT_EQ(pop->delegate().lock().get(), static_cast<UIGestureRecognizerDelegate*>(screen.get()));
    EXPECT_TRUE(screen->gestureRecognizer_shouldBeRequiredToFailByGestureRecognizer(
        pop, screen->scrollView()->panGestureRecognizer()));
    TestKit::tap(screen->btnBack());
    for (int i = 0; i < 5; ++i) TestKit::advance(0.2);
    EXPECT_EQ(nav->viewControllers()->count(), 1u);
    EXPECT_NE(pop->delegate().lock().get(), static_cast<UIGestureRecognizerDelegate*>(screen.get()));
    screen.reset();
    window.reset();
    settle();
  }
}

TEST_F(BookListPagesTest, OnlyTheIPadRelaysOutOnRotation) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    show(profile);
    const CGFloat before = screen->scrollView()->contentSize().width;
    TestKit::tap(screen->btnRecommend());
    TestKit::advance(0.3);
    TestKit::rotate(UIDeviceOrientationLandscapeLeft);
    TestKit::advance(0.5);
    window->layoutIfNeeded();
    const CGFloat W = screen->view()->bounds().size.width;
    if (std::string(profile) == "ipad") {
      EXPECT_EQ(screen->scrollView()->contentSize().width, 2 * W);
      EXPECT_EQ(screen->scrollView()->contentOffset().x, W);
      EXPECT_EQ(screen->recommendController()->view()->frame().origin.x, W);
    } else {
      EXPECT_EQ(screen->scrollView()->contentSize().width, before);
    }
    TestKit::rotate(UIDeviceOrientationPortrait);
    TestKit::advance(0.5);
    screen.reset();
    window.reset();
    settle();
  }
}

}  // namespace
}  // namespace personal_test
