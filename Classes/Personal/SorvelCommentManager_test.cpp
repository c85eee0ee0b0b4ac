// The ratings and comments client and the end page's rating flow against
// the local service, on the virtual clock.
#include "Classes/Personal/Header/SorvelCommentManager.h"

#include <gtest/gtest.h>

#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/Library/Header/BookInfo.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Personal/Header/ReadingCommentPage.h"
#include "Classes/TestSupport/Personal/Header/PersonalServiceTestCase.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Service/Core/Header/AccountRoutes.h"
#include "Service/Core/Header/CommentRoutes.h"
#include "Service/Core/Header/StoreBookRoutes.h"
#include "Service/Core/Header/UserCardRoutes.h"

namespace {

using namespace personal_test;

class CommentTest : public PersonalServiceTestCase {
 protected:
  void SetUp() override {
    PersonalServiceTestCase::SetUp();
    BookManager::registerWithAccountManager();
    SorvelCommentManager::registerWithAccountManager();
    ReadingCommentPage::Navigator nav;
    nav.currentBookId = [this] { return NSString::fromUTF8(openBook); };
    nav.requestViewChangeByTag = [this](NSInteger tag) { viewChanges.push_back(tag); };
    nav.showBuyBookView = [this](const Ref<NSString>& id, NSInteger index, bool fiction) {
      storePages.push_back(S(id) + "#" + std::to_string(index) + (fiction ? "f" : ""));
    };
    nav.showBuyBookViewFromBookToBook = [this](const Ref<NSString>&, const Ref<NSString>& to, bool, bool fiction) {
      storePages.push_back(S(to) + (fiction ? "f" : ""));
    };
    ReadingCommentPage::setNavigator(nav);
  }
  void TearDown() override {
    ReadingCommentPage::setNavigator({});
    PersonalServiceTestCase::TearDown();
  }
  Ref<SorvelCommentManager> comments() { return hub()->commentManager(); }
  // Waits (on the virtual clock) until the condition holds.
  template <class F>
  bool until(F done, double seconds = 3) {
    for (double t = 0; t < seconds && !done(); t += 0.05) {
      NetEngine::shared().waitUntilIdle();
      TestKit::advance(0.05);
    }
    return done();
  }
  // A store book in the library, bought when asked.
  void addBook(const std::string& id, bool bought) {
    auto book = BookInfo::alloc()->init();
    book->setBookID(NSString::fromUTF8(id));
    book->setTitle("A Bought Book"_ns);
    auto lib = hub()->bookManager();
    lib->addStoreBookInfo(book);
    if (bought) lib->addPurchasedBookToList_sendNotification(lib->getBookInfoByBookID(NSString::fromUTF8(id)), false);
  }
  Ref<ReadingCommentPage> page() {
    auto p = ReadingCommentPage::commentPageFromInterfaceFile();
    p->setFrame(CGRectMake(0, 0, 414, 736));
    p->setup();
    return p;
  }
  long long stored(const std::string& user) {
    return CommentRoutes::scoreOf(service->service(), user, CommentRoutes::exchangeIdFor(openBook));
  }
  int creates() { return requests("/discover/user/comment/book/create"); }

  std::string openBook = "S100";
  std::vector<NSInteger> viewChanges;
  std::vector<std::string> storePages;
};

TEST_F(CommentTest, TheScoreQueryAnswersZeroForEveryFailure) {
  EXPECT_EQ(comments()->getScoreByBookId("c_00"_ns), 0);
  EXPECT_EQ(requests("/discover/user/comment/get_book"), 0) << "signed out: no request";
  const std::string user = signIn();
  bool done = false;
  std::string text;
  comments()->addBookScore_forBookId_completion_failed(4, "c_31"_ns, [&](const Ref<NSString>& t) { text = S(t), done = true; },
                                                       nullptr);
  ASSERT_TRUE(until([&] { return done; }));
  EXPECT_NE(text.find("\"result\":0"), std::string::npos) << text;
  EXPECT_EQ(comments()->getScoreByBookId("c_31"_ns), 4);
  // The same score again is refused with 40001, handed on as text.
  done = false;
  comments()->addBookScore_forBookId_completion_failed(4, "c_31"_ns, [&](const Ref<NSString>& t) { text = S(t), done = true; },
                                                       nullptr);
  ASSERT_TRUE(until([&] { return done; }));
  EXPECT_NE(text.find("40001"), std::string::npos) << text;
  service->injectFailure("/discover/user/comment/get_book", 500);
  EXPECT_EQ(comments()->getScoreByBookId("c_31"_ns), 0);
  EXPECT_EQ(comments()->getScoreByBookId("c_32"_ns), 0) << "not rated";
}

TEST_F(CommentTest, ListsCarryTheAuthorsCardsAndErrorsCarryTheResult) {
  const std::string user = signIn();
  const long long me = CommentRoutes::publicUserId(service->service(), user);
  ASSERT_GT(me, 0);
  UserCardRoutes::addCard(service->service(), std::to_string(me), "Reader", "http://icons.example/r.png");
  UserCardManager::sharedManager()->removeCacheByUserId(NSString::stringWithFormat("%lld", me));
  for (const char* content : {"A fine book.", "Read it twice."}) {
    bool done = false;
    comments()->addCommentContent_title_andScore_forBookId_completion_failed(
        NSString::fromUTF8(content), "Title"_ns, 5, "c_31"_ns, [&](const Ref<NSString>&) { done = true; }, nullptr);
    ASSERT_TRUE(until([&] { return done; }));
  }
  Ref<NSError> error;
  auto list = comments()->getUsefulCommentsWithStart_count_error(0, 10, &error);
  ASSERT_TRUE(list) << (error ? error->code() : 0);
  EXPECT_EQ(as<NSArray>(list->objectForKey("comments"_ns))->count(), 2u);
  auto icons = as<NSDictionary>(list->objectForKey("icons"_ns));
  ASSERT_TRUE(icons);
  auto card = as<NSDictionary>(icons->objectForKey(NSString::stringWithFormat("%lld", me)));
  ASSERT_TRUE(card);
  EXPECT_EQ(S(as<NSString>(card->objectForKey("nick"_ns))), "Reader");
  EXPECT_EQ(requests("/passport/v0/user/cards"), 1) << "two comments by one user: one card fetch";

  // A reply without a reply id sends no "reply_to"; the replies list too has icons.
  auto first = as<NSDictionary>(as<NSArray>(list->objectForKey("comments"_ns))->objectAtIndex(0));
  auto commentID = as<NSString>(first->objectForKey("comment_id"_ns));
  EXPECT_TRUE(comments()->replyCommentWithCommentId_bookId_content_replyId_error(commentID, "c_31"_ns, "Agreed"_ns, ""_ns, nullptr));
  auto replies = comments()->getReplisCommentId_bookId_startIndex_count_error(commentID, "c_31"_ns, 0, 10, nullptr);
  ASSERT_TRUE(replies);
  auto reply = as<NSDictionary>(as<NSArray>(replies->objectForKey("reply"_ns))->objectAtIndex(0));
  EXPECT_EQ(S(as<NSString>(reply->objectForKey("reply_to"_ns))), "");
  EXPECT_TRUE(as<NSDictionary>(replies->objectForKey("icons"_ns))->objectForKey(NSString::stringWithFormat("%lld", me)));

  // A vote for no comment fails with its result code in "ErrorDomain".
  error = nullptr;
  EXPECT_FALSE(comments()->voteCommentWithCommentId_bookId_error("999"_ns, "c_31"_ns, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(S(error->domain()), "ErrorDomain");
  EXPECT_EQ(error->code(), CommentRoutes::kNoSuchComment);

  // A 404 ends in the twin's failure handler, never its completion.
  service->injectFailure("/comment/v0/get_useful_comments", 404);
  bool completed = false, failed = false;
  comments()->asyncGetUsefulCommentsWithStart_count_complete_failed(
      0, 10, [&](const Ref<NSDictionary>&) { completed = true; }, [&](const Ref<NSError>&) { failed = true; });
  ASSERT_TRUE(until([&] { return failed || completed; }));
  EXPECT_TRUE(failed);
  EXPECT_FALSE(completed);
}

TEST_F(CommentTest, FourStarsThenThreeWithinTwoSecondsPostThreeOnce) {
  const std::string user = signIn();
  addBook(openBook, true);
  auto p = page();
  settle();
  ASSERT_TRUE(until([&] { return requests("/discover/user/comment/get_book") == 1; }));
  auto stars = p->qvScore()->stars();
  ASSERT_EQ(stars.size(), 5u);
  auto on = [&](int i) { p->qvScore()->touchAt(stars[i]->center()); };
  on(3);
  EXPECT_EQ(p->qvScore()->score(), 4);
  EXPECT_EQ(S(p->labelHint()->text()), S(ReadingCommentPage::getHintByScore(3)));
  advance(1.5);
  on(2);
  advance(1.9);
  EXPECT_EQ(creates(), 0) << "2 s after the last change, not the first";
  ASSERT_TRUE(until([&] { return creates() == 1 && UIView_QVExtend::qvIsShowingHUD(p); }));
  EXPECT_EQ(stored(user), 3);
  // The text stays 1.5 s.
  advance(1.4);
  EXPECT_TRUE(UIView_QVExtend::qvIsShowingHUD(p));
  advance(1.0);
  EXPECT_EQ(creates(), 1);

  // Reopened, the page shows the earlier score and its hint, posting nothing.
  auto again = page();
  ASSERT_TRUE(until([&] { return again->qvScore()->score() == 3; }));
  EXPECT_EQ(S(again->labelHint()->text()), S(ReadingCommentPage::getHintByScore(2)));
  advance(3);
  EXPECT_EQ(creates(), 1);
}

// A token the service no longer takes (1003): the post goes to the
// account's sign-in prompt, which alone decides on a retry. Nothing is shown
// or posted again meanwhile, and the stars keep the choice; signed in again,
// the next change posts.
TEST_F(CommentTest, AnExpiredTokenHandsThePostToTheAccount) {
  static std::vector<std::string> prompts;
  prompts.clear();
  SorvelAccount::setSignInPrompter([](const Ref<NSString>& key) { prompts.push_back(S(key)); });
  const std::string user = signIn();
  addBook(openBook, true);
  auto p = page();
  settle();
  ASSERT_TRUE(until([&] { return requests("/discover/user/comment/get_book") == 1; }));
  AccountRoutes::revokeSessions(service->service());
  auto stars = p->qvScore()->stars();
  p->qvScore()->touchAt(stars[3]->center());
  advance(2.0);
  ASSERT_TRUE(until([&] { return !prompts.empty(); }));
  EXPECT_EQ(prompts, std::vector<std::string>{"TOKEN_EXPIRED_VKACCOUNT_ALERT"});
  EXPECT_FALSE(UIView_QVExtend::qvIsShowingHUD(p)) << "no failure text over the prompt";
  EXPECT_EQ(p->qvScore()->score(), 4);
  advance(5);
  settle();
  EXPECT_EQ(creates(), 1);
  EXPECT_EQ(stored(user), 0);
  EXPECT_EQ(prompts.size(), 1u);

  signIn();
  p->qvScore()->touchAt(stars[2]->center());
  advance(2.0);
  ASSERT_TRUE(until([&] { return creates() == 2 && UIView_QVExtend::qvIsShowingHUD(p); }));
  EXPECT_EQ(stored(user), 3);
  EXPECT_EQ(prompts.size(), 1u);
  SorvelAccount::setSignInPrompter(nullptr);
}

TEST_F(CommentTest, OnlyASignedInBuyerMayRate) {
  addBook(openBook, false);
  struct {
    const char* name;
    bool signedIn;
    size_t signInRequests;
  } cases[] = {{"signed out", false, 1}, {"not bought", true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.signedIn) signIn();
    viewChanges.clear();
    auto p = page();
    settle();
    p->qvScore()->touchAt(p->qvScore()->stars()[4]->center());
    EXPECT_EQ(p->qvScore()->score(), 0) << "the stars return to 0";
    EXPECT_EQ(viewChanges.size(), c.signInRequests);
    advance(3);
    EXPECT_EQ(creates(), 0);
    EXPECT_FALSE(p->timer());
  }
}

TEST_F(CommentTest, TheStripFollowsTheFormAndItsTapsOpenTheBooks) {
  signIn();
  addBook(openBook, true);
  StoreBookRoutes::setBookAnswer(service->service(), openBook,
                                 "{\"result\": 0, \"book\": {\"id\": \"S100\"}, \"related\": ["
                                 "{\"title\": \"One\", \"book_id\": \"S1\"}, {\"title\": \"Two\", \"fiction_id\": \"F2\"}]}");
  auto p = page();
  auto window = TestKit::makeKeyWindow();
  window->addSubview(p);
  ASSERT_TRUE(until([&] { return p->relatedBooks() && p->relatedBooks()->count() == 2; }));
  EXPECT_EQ(p->relatedBooksView()->frame().size.height, 175);
  EXPECT_EQ(p->relatedBooksContainer()->contentSize().width, 16 + 84 * 2);
  // A tap at x in the container: index floor((x - 8) / 84).
  struct {
    double x;
    const char* opens;
  } taps[] = {{4, nullptr}, {20, "S1"}, {100, "F2f"}, {180, nullptr}};
  for (const auto& t : taps) {
    storePages.clear();
    p->tapGestureRecognizer()->simulate(UIGestureRecognizerStateEnded,
                                        TestKit::pointIn(p->relatedBooksContainer(), CGPointMake(t.x, 40)));
    if (t.opens) {
      ASSERT_EQ(storePages.size(), 1u) << t.x;
      EXPECT_EQ(storePages[0], t.opens);
    } else {
      EXPECT_TRUE(storePages.empty()) << t.x;
    }
  }
  p->onPostTap(nullptr);
  EXPECT_EQ(storePages.back(), "S100#2");
}

TEST_F(CommentTest, EndPagePictures) {
  const std::string user = signIn();
  addBook(openBook, true);
  StoreBookRoutes::setBookAnswer(service->service(), openBook,
                                 "{\"result\": 0, \"book\": {\"id\": \"S100\"}, \"related\": ["
                                 "{\"title\": \"Moby-Dick; or, The Whale\", \"book_id\": \"S1\"},"
                                 "{\"title\": \"Walden\", \"book_id\": \"S2\"},"
                                 "{\"title\": \"A Serial in Many Parts\", \"fiction_id\": \"F3\"}]}");
  struct {
    const char* profile;
    bool single;
    CGRect frame;
    const char* name;
  } cases[] = {{"iphone6plus", false, CGRectMake(0, 0, 414, 736), "personal_end_page"},
               {"ipad", true, CGRectMake(84, 132, 600, 760), "personal_end_page_portrait"},
               {"ipad", false, CGRectMake(312, 50, 400, 600), "personal_end_page_landscape"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestKit::useProfile(c.profile);
    hub();
    auto window = TestKit::makeKeyWindow();
    auto p = ReadingCommentPage::commentPageFromInterfaceFile();
    p->setSinglePageInIPad(c.single);
    p->setFrame(c.frame);
    p->setup();
    window->addSubview(p);
    ASSERT_TRUE(until([&] { return p->relatedBooks() && p->qvScore()->score() == 0 && requests("/discover/user/comment/get_book") > 0; }));
    advance(0.5);
    EXPECT_EQ(p->relatedBooksView()->frame().size.height, p->stripLayout().height);
    EXPECT_EQ(p->relatedBooksView()->alpha(), 1);
    EXPECT_SNAPSHOT(window, c.name);
  }
  // Signed out: the same page, the stars at 0 and nothing to read.
  hub()->account()->logoutWithBlock(nullptr);
  settle();
  TestKit::useProfile("iphone6plus");
  auto window = TestKit::makeKeyWindow();
  auto p = page();
  window->addSubview(p);
  // The related books come from the store whoever reads.
  ASSERT_TRUE(until([&] { return p->relatedBooks() != nullptr; }));
  advance(1);
  settle();
  EXPECT_EQ(p->qvScore()->score(), 0);
  EXPECT_SNAPSHOT(window, "personal_end_page_signed_out");
  (void)user;
}

}  // namespace
