// The message centre against the local service: the records' accessors and
// pages, the two tabs paging their lists and marking them read, a failed
// load that marks nothing, and pictures of the filled, empty and failed
// centre on both profiles.
#include "Classes/Personal/Messages/Header/QVUserMessagesViewController.h"

#include <gtest/gtest.h>

#include "Classes/Library/Header/BookManager.h"
#include "Classes/Personal/Header/UserMessageBox.h"
#include "Classes/Personal/Messages/Header/NSDictionary_MessageItem.h"
#include "Classes/Store/Header/WebPageViewController.h"
#include "Classes/TestSupport/Personal/Header/PersonalServiceTestCase.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Net/Header/Reachability.h"
#include "Platform/UIKit/Header/UIWindow.h"
#include "Service/Core/Header/MessageRoutes.h"
#include "Service/Core/Header/UserCardRoutes.h"

namespace {

using namespace personal_test;
namespace Item = NSDictionary_MessageItem;

Ref<NSDictionary> Record(const id& type, const Ref<NSDictionary>& params) {
  auto r = NSMutableDictionary::dictionary();
  r->setObject_forKey("1"_ns, "message_id"_ns);
  if (type) r->setObject_forKey(type, "message_type"_ns);
  if (params) r->setObject_forKey(params, "action_params"_ns);
  return r;
}
Ref<NSNumber> N(long long v) { return NSNumber::numberWithLongLong(v); }

TEST(MessageItems, FieldsAndPagesByType) {
  struct Case {
    id type;
    Ref<NSDictionary> params;
    const char *user, *content, *ref, *phone, *pad;
    NSInteger sub;
  } cases[] = {
      {N(5), NSDictionary::of({{"reply_user_id"_ns, N(42)}, {"reply"_ns, "r"_ns}, {"comment"_ns, "c"_ns}, {"book_id"_ns, N(7)}}),
       "42", "r", "c", "hs/comment/book/S%2F1", "hd/comment/book/S%2F1", 5},
      {N(10), NSDictionary::of({{"re_reply_user_id"_ns, "9"_ns}, {"re_reply"_ns, "rr"_ns}, {"reply"_ns, "r"_ns}}), "9", "rr",
       "r", "hs/comment/book/S%2F1", "hd/comment/book/S%2F1", 5},
      {N(17), NSDictionary::of({{"comment_user"_ns, "3"_ns}, {"type"_ns, N(3)}, {"object_id"_ns, "a/../b"_ns}}), "3", "(nil)",
       "(nil)", "hs/comment/feed/a%2F..%2Fb", "hd/comment/feed/a%2F..%2Fb", 3},
      {N(17), NSDictionary::of({{"comment_user"_ns, "3"_ns}, {"type"_ns, N(2)}, {"object_id"_ns, N(8)}}), "3", "(nil)",
       "(nil)", "hs/comment/detail/8", "hd/comment/detail/8", 2},
      {N(17), NSDictionary::of({{"type"_ns, N(7)}, {"object_id"_ns, "8"_ns}}), "(nil)", "(nil)", "(nil)",
       "hs/comment/detail/8", "hd/comment/detail/8", 5},
      {N(18), NSDictionary::of({{"user_id"_ns, "4"_ns}, {"type"_ns, N(1)}, {"object_id"_ns, "8"_ns}, {"ref"_ns, "q"_ns}}),
       "4", "(nil)", "q", "hs/comment/detail/8", "hd/comment/detail/8", 1},
      {N(19), NSDictionary::of({{"content"_ns, "post"_ns}, {"title"_ns, "t"_ns}, {"object_id"_ns, "x?y"_ns}}), "800383",
       "post", "t", "hs/feed/x%3Fy", "hd/feed/x%3Fy", 5},
      {N(17), NSDictionary::of({{"type"_ns, N(1)}}), "(nil)", "(nil)", "(nil)", "(nil)", "(nil)", 1},
      {N(11), NSDictionary::of({{"user_id"_ns, "4"_ns}}), "(nil)", "(nil)", "(nil)", "(nil)", "(nil)", 5},
      {"5"_ns, NSDictionary::of({{"reply_user_id"_ns, "4"_ns}}), "(nil)", "(nil)", "(nil)", "(nil)", "(nil)", 5},
      {N(5), nullptr, "(nil)", "(nil)", "(nil)", "hs/comment/book/S%2F1", "hd/comment/book/S%2F1", 5},
      // Ids that name no record: a number past 64 bits, and dot segments,
      // which escaping keeps and which would open the page above.
      {N(18), NSDictionary::of({{"user_id"_ns, NSNumber::numberWithDouble(1e300)}, {"type"_ns, N(-1)},
                                {"object_id"_ns, NSNumber::numberWithDouble(1.5)}}),
       "(nil)", "(nil)", "(nil)", "(nil)", "(nil)", 5},
      {N(19), NSDictionary::of({{"object_id"_ns, ".."_ns}}), "800383", "(nil)", "(nil)", "(nil)", "(nil)", 5},
      {N(17), NSDictionary::of({{"type"_ns, N(1)}, {"object_id"_ns, "."_ns}}), "(nil)", "(nil)", "(nil)", "(nil)",
       "(nil)", 1},
  };
  for (const auto& c : cases) {
    auto m = Record(c.type, c.params);
    SCOPED_TRACE(S(m->description()));
    EXPECT_EQ(S(Item::messageUserId(m)), c.user);
    EXPECT_EQ(S(Item::messageContent(m)), c.content);
    EXPECT_EQ(S(Item::messageRef(m)), c.ref);
    EXPECT_EQ(Item::messageDiscoverySubType(m), c.sub);
    EXPECT_EQ(S(Item::messagePagePath(m, "S/1"_ns, false)), c.phone);
    EXPECT_EQ(S(Item::messagePagePath(m, "S/1"_ns, true)), c.pad);
  }
  // A comment reply without an exchanged id opens nothing.
  EXPECT_FALSE(Item::messagePagePath(Record(N(5), NSDictionary::dictionary()), nullptr, false));
  EXPECT_FALSE(Item::messagePagePath(Record(N(5), NSDictionary::dictionary()), ""_ns, false));
  for (const char* dots : {".", ".."})
    EXPECT_FALSE(Item::messagePagePath(Record(N(5), NSDictionary::of({{"book_id"_ns, NSString::fromUTF8(dots)}})),
                                       NSString::fromUTF8(dots), false))
        << dots;

  // System messages keep text and time at the top level.
  auto system = NSMutableDictionary::dictionaryWithDictionary(Record(N(13), nullptr));
  system->setObject_forKey("hello"_ns, "message"_ns);
  system->setObject_forKey(N(1780272000), "create_time"_ns);
  EXPECT_EQ(S(Item::messageContent(system)), "hello");
  EXPECT_EQ(Item::messageTime(system), 1780272000);
  EXPECT_FALSE(Item::actionParams(system));
  EXPECT_FALSE(Item::messagePagePath(system, "S"_ns, false));
  system->setObject_forKey("-3"_ns, "create_time"_ns);
  EXPECT_FALSE(Item::messageTimeString(system));

  // The name: the card's nick, the reply alias, the card's id.
  auto m = NSMutableDictionary::dictionaryWithDictionary(
      Record(N(5), NSDictionary::of({{"reply_user_id"_ns, "42"_ns}, {"reply_alias"_ns, "alias"_ns}})));
  EXPECT_EQ(S(Item::messageUserNickOrID(m)), "alias");
  NSMutableDictionary_MessageItem::setUserCard(
      m, NSDictionary::of({{"userId"_ns, N(42)}, {"velchatNick"_ns, "Nick"_ns}, {"velchatIcon"_ns, "http://h/a.png"_ns}}));
  EXPECT_EQ(S(Item::messageUserNickOrID(m)), "Nick");
  EXPECT_EQ(S(Item::messageUserIcon(m)), "http://h/a_120.png");
  NSMutableDictionary_MessageItem::setUserCard(m, NSDictionary::of({{"userId"_ns, N(42)}}));
  m->setObject_forKey(NSDictionary::of({{"reply_user_id"_ns, "42"_ns}}), "action_params"_ns);
  EXPECT_EQ(S(Item::messageUserNickOrID(m)), "42");

  // Distinct, non-empty senders.
  auto ids = QVMessageViewController::getUserIds(
      NSArray::of({Record(N(5), NSDictionary::of({{"reply_user_id"_ns, "1"_ns}})),
                   Record(N(10), NSDictionary::of({{"re_reply_user_id"_ns, "1"_ns}})), Record(N(13), nullptr),
                   Record(N(19), NSDictionary::dictionary())}));
  ASSERT_TRUE(ids);
  EXPECT_EQ(ids->count(), 2u);
  EXPECT_FALSE(QVMessageViewController::getUserIds(NSArray::array()));
}

TEST(MessageItems, RowHeights) {
  TestKit::useProfile("iphone6plus");
  auto bare = Record(N(5), NSDictionary::of({{"reply_user_id"_ns, "1"_ns}}));
  EXPECT_EQ(UserMessageCell::messageHeight_collectionViewWidth(bare, 414), 60) << "no content, no quote";
  std::string longText;
  for (int i = 0; i < 60; ++i) longText += "a long quoted text ";
  auto quoted = Record(N(5), NSDictionary::of({{"comment"_ns, NSString::fromUTF8(longText)}}));
  EXPECT_EQ(UserMessageCell::messageRefHeight_fitWidth(quoted, 300), 36) << "at most three font sizes";
  EXPECT_EQ(UserMessageCell::messageHeight_collectionViewWidth(quoted, 414), 15 + 14 + 36 + 30 + 15);
  auto both = Record(N(5), NSDictionary::of({{"reply"_ns, "hi"_ns}, {"comment"_ns, "c"_ns}}));
  const CGFloat c = UserMessageCell::messageContentHeight_fitWidth(both, 414 - 75);
  const CGFloat r = UserMessageCell::messageRefHeight_fitWidth(both, 414 - 95);
  EXPECT_GT(c, 0);
  EXPECT_EQ(UserMessageCell::messageHeight_collectionViewWidth(both, 414), std::max<CGFloat>(60, 15 + 14 + c + 10 + r + 30 + 15));
}

class MessageCentreTest : public PersonalServiceTestCase {
 protected:
  void SetUp() override {
    PersonalServiceTestCase::SetUp();
    UserMessageBox::registerWithAccountManager();
    BookManager::registerWithAccountManager();
    Reachability::setSimulatedStatus(ReachableViaWiFi);
  }
  void TearDown() override {
    window = nullptr;
    screen = nullptr;
    PersonalServiceTestCase::TearDown();
  }
  // 20 comment replies and 3 discovery events, 4 system messages.
  void seed(const std::string& user) {
    UserCardRoutes::addCard(service->service(), "42", "Ann Reader", "");
    for (int i = 0; i < 20; ++i)
      MessageRoutes::post(service->service(), user, 5,
                          NSDictionary::of({{"reply_user_id"_ns, "42"_ns},
                                            {"reply_time"_ns, N(static_cast<long long>(kStart - 3600 * (i + 1)))},
                                            {"reply"_ns, NSString::fromUTF8("Thanks, I liked that chapter too. #" + std::to_string(i))},
                                            {"comment"_ns, "The storm scene is the best part of the book."_ns},
                                            {"book_id"_ns, "B1"_ns}}));
    for (int i = 0; i < 3; ++i)
      MessageRoutes::post(service->service(), user, 17,
                          NSDictionary::of({{"comment_user"_ns, "42"_ns},
                                            {"type"_ns, N(i)},
                                            {"time"_ns, N(static_cast<long long>(kStart - 60))},
                                            {"content"_ns, "Agreed!"_ns},
                                            {"object_id"_ns, "F9"_ns}}));
    for (int i = 0; i < 4; ++i)
      MessageRoutes::post(service->service(), user, 13,
                          NSDictionary::of({{"message"_ns, NSString::fromUTF8("Your gift voucher #" + std::to_string(i) +
                                                                              " is ready in the bill centre.")}}));
  }
  void show(const std::string& profile) {
    TestKit::useProfile(profile);
    auto box = hub()->messageBox();
    box->resetMessageBox();
    advance(0.01);
    box->checkNewMessageIfNeeded();
    settle();
    window = TestKit::makeKeyWindow();
    screen = QVUserMessagesViewController::alloc()->init();
    auto nav = UINavigationController::alloc()->initWithRootViewController(screen);
    nav->setNavigationBarHidden(true);
    window->setRootViewController(nav);
    wait();
  }
  void wait() {
    for (int i = 0; i < 8; ++i) {
      settle();
      advance(0.3);
    }
    window->layoutIfNeeded();
  }
  // Unread of a type list on the service.
  long long serviceUnread(const char* types) {
    auto r = HTTPRequest::requestWithURL(NSURL::URLWithString(NSString::fromUTF8(
        service->url(std::string("/message/v0/box/remind/unread_count?message_type=") + types))));
    HTTPRequest_QVExtend::appendUserInfo(r);
    r->startSynchronous();
    auto a = as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(r->responseData(), 0, nullptr));
    return a ? as<NSNumber>(a->objectForKey("count"_ns))->longLongValue() : -1;
  }
  Ref<UIWindow> window;
  Ref<QVUserMessagesViewController> screen;
};

TEST_F(MessageCentreTest, BothTabsPageTheirListsAndMarkThemRead) {
  const std::string user = signIn();
  seed(user);
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    if (std::string(profile) == "ipad") {
      // Unread again for the second look.
      AccountManager::resetSharedManager();
      service.reset();
      service = std::make_unique<ServiceFixture>();
      service->service().setSetting(AccountRoutes::kIterationsSetting, "1000");
      service->service().setSetting(SyncRoutes::kCsrfMultiplierSetting, kMultiplier);
      NSUserDefaults::standardUserDefaults()->setObject_forKey(NSString::fromUTF8(service->baseURL()), kServerCustomURLKey);
      QVServerURL::resetSharedInstance();
      QVServerURL::sharedInstance()->setActiveConfig(QVServerURL::kCustom);
      seed(signIn());
    }
    // Before the centre comes, the badges show what the service counts.
    TestKit::useProfile(profile);
    auto box = hub()->messageBox();
    box->resetMessageBox();
    advance(0.01);
    box->checkNewMessageIfNeeded();
    settle();
    ASSERT_EQ(box->unreadOtherCount(), 23);
    ASSERT_EQ(box->unreadSystemCount(), 4);
    window = TestKit::makeKeyWindow();
    screen = QVUserMessagesViewController::alloc()->init();
    auto nav = UINavigationController::alloc()->initWithRootViewController(screen);
    nav->setNavigationBarHidden(true);
    // Badges as the screen first shows them, before any answer.
    screen->view();
    EXPECT_EQ(S(screen->badgeLeft()->badgeValue()), "23");
    EXPECT_EQ(S(screen->badgeRight()->badgeValue()), "4");
    window->setRootViewController(nav);
    wait();

    auto left = screen->leftController();
    ASSERT_EQ(left->messages()->count(), 15u);
    EXPECT_TRUE(left->hasMoreData());
    EXPECT_EQ(S(Item::messageUserNickOrID(left->messages()->objectAtIndexAs<NSDictionary>(0))), "Ann Reader")
        << "the sender's card came with the page";
    // The first page marked the comments read, on the service too.
    EXPECT_EQ(box->unreadOtherCount(), 0);
    EXPECT_TRUE(screen->badgeLeft()->isHidden());
    EXPECT_EQ(serviceUnread("5,10,17,18,19"), 0);
    EXPECT_EQ(serviceUnread("13"), 4);
    EXPECT_EQ(S(screen->badgeRight()->badgeValue()), "4");
    EXPECT_EQ(screen->rightController()->fetchStatus(), 0) << "the system list waits until shown";
    auto cv = left->collectionView();
    for (NSInteger row : {NSInteger(0), NSInteger(14)}) {
      auto cell = as<UserMessageCell>(left->collectionView_cellForItemAtIndexPath(cv, NSIndexPath::indexPathForItem_inSection(row, 0)));
      EXPECT_EQ(cell->underLineShown(), row != 14) << "the last row has no line";
    }
    EXPECT_SNAPSHOT(window, "personal_messages_comments");

    left->loadMore();
    wait();
    EXPECT_EQ(left->messages()->count(), 23u);
    EXPECT_FALSE(left->hasMoreData());

    TestKit::tap(screen->btnRight());
    wait();
    auto right = screen->rightController();
    EXPECT_TRUE(screen->btnRight()->isSelected());
    EXPECT_EQ(right->messages()->count(), 4u);
    EXPECT_EQ(box->unreadSystemCount(), 0);
    EXPECT_TRUE(screen->badgeRight()->isHidden());
    EXPECT_EQ(serviceUnread("13"), 0);
    EXPECT_EQ(box->unreadMessageCount(), 0);
    EXPECT_SNAPSHOT(window, "personal_messages_system");

    // A feed event opens its detail page; a reply the book's comment page
    // under the exchanged id.
    const std::string site = std::string(profile) == "ipad" ? "hd" : "hs";
    struct {
      NSUInteger row;
      std::string page;
    } taps[] = {{0, site + "/comment/detail/F9"}, {3, site + "/comment/book/"}};
    for (const auto& t : taps) {
      screen->messageViewController_didSelectedMessage(left, left->messages()->objectAtIndexAs<NSDictionary>(t.row));
      wait();
      auto top = as<WebPageViewController>(nav->topViewController());
      ASSERT_TRUE(top) << t.page;
      const std::string url = S(top->url());
      EXPECT_NE(url.find(t.page), std::string::npos) << url;
      EXPECT_NE(url.back(), '/') << url;
      nav->popViewControllerAnimated(false);
      wait();
    }
    // No network: the alert, nothing opens.
    Reachability::setSimulatedStatus(NotReachable);
    screen->messageViewController_didSelectedMessage(left, left->messages()->objectAtIndexAs<NSDictionary>(20));
    wait();
    EXPECT_EQ(nav->topViewController(), screen);
    Reachability::setSimulatedStatus(ReachableViaWiFi);
    window = nullptr;
    screen = nullptr;
  }
}

TEST_F(MessageCentreTest, ARecordWhoseIdIsADotSegmentOpensNothing) {
  const std::string user = signIn();
  MessageRoutes::post(service->service(), user, 19,
                      NSDictionary::of({{"time"_ns, N(static_cast<long long>(kStart - 60))}, {"content"_ns, "Read on"_ns},
                                        {"object_id"_ns, ".."_ns}}));
  MessageRoutes::post(service->service(), user, 17,
                      NSDictionary::of({{"comment_user"_ns, "42"_ns}, {"type"_ns, N(2)},
                                        {"time"_ns, N(static_cast<long long>(kStart - 120))}, {"object_id"_ns, "."_ns}}));
  show("iphone6plus");
  auto left = screen->leftController();
  ASSERT_EQ(left->messages()->count(), 2u);
  auto nav = screen->navigationController();
  for (NSUInteger row : {0u, 1u}) {
    screen->messageViewController_didSelectedMessage(left, left->messages()->objectAtIndexAs<NSDictionary>(row));
    wait();
    EXPECT_EQ(nav->topViewController(), screen) << "row " << row;
  }
  window = nullptr;
  screen = nullptr;
}

TEST_F(MessageCentreTest, EmptyAndFailedListsMarkNothingRead) {
  std::string user = signIn();
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    service->service().setSetting(MessageRoutes::kPageAnswerSetting, "");
    show(profile);
    EXPECT_EQ(screen->leftController()->fetchStatus(), 2);
    EXPECT_SNAPSHOT(window, "personal_messages_empty");

    // Messages arrive, but their page fails: nothing is marked read.
    seed(user);
    AccountManager::resetSharedManager();
    service->service().setSetting(MessageRoutes::kPageAnswerSetting, "500|{}");
    show(profile);
    auto box = hub()->messageBox();
    EXPECT_EQ(screen->leftController()->fetchStatus(), 3);
    EXPECT_EQ(box->unreadOtherCount(), 23);
    EXPECT_EQ(S(screen->badgeLeft()->badgeValue()), "23");
    EXPECT_SNAPSHOT(window, "personal_messages_failed");
    TestKit::tap(screen->btnRight());
    wait();
    EXPECT_EQ(screen->rightController()->fetchStatus(), 3);
    EXPECT_EQ(box->unreadSystemCount(), 4);
    EXPECT_EQ(serviceUnread("5,10,13,17,18,19"), 27) << "nothing reported read";
    // Clean for the next profile.
    service->service().setSetting(MessageRoutes::kPageAnswerSetting, "");
    AccountManager::resetSharedManager();
    service.reset();
    service = std::make_unique<ServiceFixture>();
    service->service().setSetting(AccountRoutes::kIterationsSetting, "1000");
    service->service().setSetting(SyncRoutes::kCsrfMultiplierSetting, kMultiplier);
    NSUserDefaults::standardUserDefaults()->setObject_forKey(NSString::fromUTF8(service->baseURL()), kServerCustomURLKey);
    QVServerURL::resetSharedInstance();
    QVServerURL::sharedInstance()->setActiveConfig(QVServerURL::kCustom);
    window = nullptr;
    screen = nullptr;
    if (std::string(profile) == "iphone6plus") user = signIn();
  }
}

}  // namespace
