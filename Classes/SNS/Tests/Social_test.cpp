// The social client against the service: two passport readers befriend and
// follow each other, post and read each other's notes; the state file, the
// check interval, the batches of voters and ids, and the answers' rules.
#include <gtest/gtest.h>

#include <set>

#include "Classes/Account/Header/AccountSettings.h"
#include "Classes/SNS/Header/SocialManager.h"
#include "Classes/SNS/Header/SorvelFeedHelper.h"
#include "Classes/SNS/Tests/SNSTestSupport.h"
#include "Classes/Server/Header/QvAppURLProtocol.h"
#include "Platform/Foundation/Header/NSPropertyList.h"
#include "Service/Core/Header/MessageRoutes.h"
#include "Service/Core/Header/SocialRoutes.h"

namespace {

using namespace sns_test;

class SocialTest : public SNSTestCase {
 protected:
  void SetUp() override {
    SNSTestCase::SetUp();
    SocialManager::registerWithAccountManager();
    SorvelFeedHelper::registerWithAccountManager();
    // The card cache's stand-in: a card for every id, an avatar for those
    // without "x" in their name; each fetch recorded.
    SocialManager::setCardFetcher([this](const Ref<NSArray>& ids) {
      std::lock_guard lock(cardsMutex_);
      cardFetches_.push_back(ids->count());
      auto cards = NSMutableArray::array();
      for (const id& i : *ids) {
        auto uid = as<NSString>(i);
        cards->addObject(NSDictionary::of({{"userId"_ns, uid},
                                           {"user_id"_ns, uid},
                                           {"nick"_ns, NSString::stringWithFormat("Nick %@", uid)},
                                           {"velchatIcon"_ns, uid->utf8().find('x') == std::string::npos ? "http://i/1.png"_ns : ""_ns}}));
      }
      return cards;
    });
  }
  void TearDown() override {
    SocialManager::setCardFetcher(nullptr);
    SocialManager::setCheckInterval(600);
    SNSTestCase::TearDown();
  }
  Ref<SocialManager> social() { return hub()->socialManager(); }
  // Settles until the manager's first check and summary have come back.
  void settleChecks() {
    for (int i = 0; i < 40; ++i) {
      std::this_thread::yield();
      settle();
    }
  }
  std::vector<size_t> cardFetches() {
    std::lock_guard lock(cardsMutex_);
    return cardFetches_;
  }
  std::mutex cardsMutex_;
  std::vector<size_t> cardFetches_;
};

TEST_F(SocialTest, TwoReadersBefriendFollowAndReadEachOthersNotes) {
  signInPassport("anna");
  auto a = social();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->addFriendWithUserId("boris"_ns), 0);
  EXPECT_TRUE(a->isFriendRequestSent("boris"_ns));
  // A second request refreshes the record instead of adding one.
  EXPECT_EQ(a->addFriendWithUserId("boris"_ns), 0);
  EXPECT_EQ(a->friendData()->count(), 1u);
  EXPECT_EQ(a->addFriendWithUserId("anna"_ns), 1) << "not oneself";

  signInPassport("boris");
  settleChecks();
  auto b = social();
  ASSERT_NE(a, b) << "a login change makes a new manager";
  // The request reached B as a type-11 message: one new, from anna.
  EXPECT_EQ(b->friendRequestMessageCount(), 1);
  EXPECT_EQ(b->newFriendRequestReceivedCount(), 1);
  EXPECT_TRUE(b->isNewFriend("anna"_ns));
  bool accepted = false;
  b->acceptFriendRequestWithUserId_complate_failed("anna"_ns, [&] { accepted = true; }, [](NSInteger) {});
  ASSERT_TRUE(settleUntil([&] { return accepted; }));
  EXPECT_TRUE(b->isMyFriend("anna"_ns));
  EXPECT_EQ(b->addFriendWithUserId("anna"_ns), -2);
  Ref<NSError> error;
  EXPECT_TRUE(b->followFriend_error("anna"_ns, &error));
  EXPECT_EQ(b->getMyFollowingCount(), 0) << "the stored summary is the one fetched at creation";
  bool posted = false;
  hub()->sorvelFeedHelper()->addFeedWithType_data_complete_failed(
      1,
      NSDictionary::of({{"book_id"_ns, "b-walden"_ns},
                        {"book_name"_ns, "Walden"_ns},
                        {"author"_ns, "Thoreau"_ns},
                        {"link_cover"_ns, "http://c/w.png"_ns},
                        {"content"_ns, "Simplify, simplify."_ns},
                        {"page"_ns, box(12)}}),
      [&] { posted = true; }, [](NSInteger) {});
  ASSERT_TRUE(settleUntil([&] { return posted; }));
  bool refused = false;
  hub()->sorvelFeedHelper()->addFeedWithType_data_complete_failed(7, NSDictionary::dictionary(), nullptr,
                                                                  [&](NSInteger code) { refused = code == -1; });
  ASSERT_TRUE(settleUntil([&] { return refused; }));
  SocialRoutes::setFavourites(service->service(), "boris", "[{\"book_id\": \"b-walden\"}]");
  SocialRoutes::setReadStat(service->service(), "boris", "[{\"total_days\": 3}]");

  SocialRoutes::setIntro(service->service(), "anna", "I read at night");
  const int summaries = requests("/sns/v0/friends/summary/get");
  signInPassport("anna");
  settleChecks();
  // The new manager asks for its user's summary, and so does the login.
  EXPECT_EQ(requests("/sns/v0/friends/summary/get"), summaries + 2);
  a = social();
  // One new follower (boris' follow; the answer to the request is type 12).
  EXPECT_EQ(a->newFriendRequestReceivedCount(), 1);
  EXPECT_TRUE(a->isNewFriend("boris"_ns));
  // The summary fetched at creation is stored and its intro is the
  // account's signature.
  EXPECT_EQ(a->getMyFollowerCount(), 1);
  EXPECT_EQ(S(hub()->accountSetting()->signatrue()), "I read at night");
  a->resetNewFriendRequestReceivedCount();
  EXPECT_EQ(a->newFriendRequestReceivedCount(), 0);
  ASSERT_TRUE(settleUntil([&] { return requests("/message/v0/box/remind/unread_count") >= 3; }));
  settle();
  int64_t unread = -1;
  a->checkUnreadMessages_withMessageId_complete(11, nullptr, [&](const Ref<NSString>&, int64_t count) { unread = count; });
  ASSERT_TRUE(settleUntil([&] { return unread >= 0; }));
  EXPECT_EQ(unread, 0) << "marked read";

  // B's feed as A sees it, with B's card.
  auto feed = a->feedsWithFriendId_startId_count_error("boris"_ns, nullptr, 20, &error);
  ASSERT_NE(feed, nullptr);
  auto feeds = as<NSArray>(feed->objectForKey("feeds"_ns));
  ASSERT_EQ(feeds->count(), 1u);
  auto item = as<NSDictionary>(feeds->objectAtIndex(0));
  EXPECT_EQ(S(as<NSString>(item->objectForKey("content"_ns))), "Simplify, simplify.");
  EXPECT_EQ(S(as<NSString>(item->objectForKey("user_id"_ns))), "boris");
  auto icons = as<NSDictionary>(feed->objectForKey("icons"_ns));
  ASSERT_NE(icons->objectForKey("boris"_ns), nullptr);
  EXPECT_EQ(S(as<NSString>(as<NSDictionary>(icons->objectForKey("boris"_ns))->objectForKey("nick"_ns))), "Nick boris");
  // The own feed holds what the followed and the friends posted.
  auto own = a->feedsWithStartId_count_error(nullptr, 20, &error);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(as<NSArray>(own->objectForKey("feeds"_ns))->count(), 1u);

  auto notes = a->getFriendNotes("boris"_ns);
  ASSERT_EQ(notes ? notes->count() : 0, 1u);
  auto record = as<NSDictionary>(notes->objectAtIndex(0));
  EXPECT_EQ(S(as<NSString>(record->objectForKey("book_title"_ns))), "Walden");
  EXPECT_EQ(S(as<NSString>(record->objectForKey("editor"_ns))), "") << "missing: empty";
  EXPECT_EQ(as<NSNumber>(record->objectForKey("comment_count"_ns))->longLongValue(), 1);
  EXPECT_EQ(as<NSNumber>(record->objectForKey("bookmark_count"_ns))->longLongValue(), 0);
  EXPECT_EQ(S(as<NSString>(record->objectForKey("lastupdatetime"_ns))).size(), 19u);
  auto one = a->getFriendNote_bookId("boris"_ns, "b-walden"_ns);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(a->getFriendNote_bookId("boris"_ns, "b-none"_ns), nullptr);
  EXPECT_EQ(a->friendFavourites_withError("boris"_ns, &error)->count(), 1u);
  EXPECT_EQ(a->friendReadStat_withError("boris"_ns, &error)->count(), 1u);
  auto summary = a->friendFeedsSummary_withError("boris"_ns, &error);
  ASSERT_NE(summary, nullptr);
  EXPECT_EQ(as<NSNumber>(summary->objectForKey("note_count"_ns))->longLongValue(), 1);

  // The store pages ask the same through the in-app web API.
  QvAppURLProtocol::registerGlobal();
  auto web = [&](const std::string& route) {
    auto req = NSMutableURLRequest::requestWithURL(NSURL::URLWithString(NSString::fromUTF8(service->url("/__sorvel_appapi/" + route))));
    std::string body;
    bool done = false;
    NSURLConnection::load(req, [&](const Ref<NSURLResponse>&, const Ref<NSData>& d, const Ref<NSError>&) {
      if (d) body.assign(static_cast<const char*>(d->bytes()), d->length());
      done = true;
    });
    EXPECT_TRUE(settleUntil([&] { return done; }));
    return body;
  };
  // A's lists start empty with each manager (there is no list to refresh
  // from); the service knows them as friends.
  EXPECT_EQ(web("friend/ismine?friend_id=boris"), "{\"result\":0,\"value\":false}");
  EXPECT_EQ(web("friend/requestreceived?friend_id=boris"), "{\"result\":0,\"value\":false}");
  EXPECT_EQ(web("friend/ismine"), "{\"result\":1}");
  EXPECT_NE(web("friend/notes?friend_id=boris").find("\"book_title\":\"Walden\""), std::string::npos);
  EXPECT_NE(web("friend/booknotes?friend_id=boris&book_id=b-walden").find("\"items\":[{"), std::string::npos);
  EXPECT_EQ(web("friend/add?friend_id=boris"), "{\"result\":2}");
  QvAppURLProtocol::unregisterGlobal();

  // The follower list: boris stays a new follower while he follows.
  auto followers = a->friendFollwer_maxId_count_error("anna"_ns, ""_ns, 20, &error);
  ASSERT_NE(followers, nullptr);
  settle();
  EXPECT_TRUE(a->isNewFriend("boris"_ns));
}

TEST_F(SocialTest, FriendRequestsAgeAndSignedOutRequestsNothing) {
  // Signed out: no list, no check.
  auto out = social();
  int code = 0;
  out->getFriendsWithFriendId_complate_failed("x"_ns, nullptr, [&](NSInteger c) { code = static_cast<int>(c); });
  EXPECT_EQ(code, -2);
  out->checkUnreadMessagesIfNeed();
  EXPECT_EQ(out->requestCount(), 0);
  EXPECT_EQ(out->getMySummary(), nullptr);

  signInPassport("carla");
  auto s = social();
  ASSERT_EQ(s->addFriendWithUserId("dmitri"_ns), 0);
  const double sent = NSDate::date()->timeIntervalSince1970();
  RunLoop::main().setVirtualWallTime(std::floor(sent) + 86399);
  EXPECT_TRUE(s->isFriendRequestSent("dmitri"_ns));
  RunLoop::main().setVirtualWallTime(std::floor(sent) + 86400);
  EXPECT_FALSE(s->isFriendRequestSent("dmitri"_ns));
  EXPECT_FALSE(s->isFriendRequestSent("nobody"_ns));

  // Refusing with nothing received still asks, with an empty id.
  bool done = false;
  const int before = requests("/sns/v0/friends/refuse");
  s->refuseAllFriendRequestWithComplete_failed([&] { done = true; }, nullptr);
  ASSERT_TRUE(settleUntil([&] { return done; }));
  EXPECT_EQ(requests("/sns/v0/friends/refuse"), before + 1);
  // Accepting a request nobody sent fails with the service's code.
  int failed = 0;
  s->acceptFriendRequestWithUserId_complate_failed("dmitri"_ns, nullptr, [&](NSInteger c) { failed = static_cast<int>(c); });
  ASSERT_TRUE(settleUntil([&] { return failed != 0; }));
  EXPECT_EQ(failed, 2);
}

TEST_F(SocialTest, TheStateFileRoundTripsAndOddFilesReadAsEmpty) {
  signInPassport("erin");
  auto s = social();
  settleChecks();
  s->addFriend(NSDictionary::of({{"user_id"_ns, box(9007199254740993LL)}, {"type"_ns, box(0)}}));
  EXPECT_TRUE(s->isMyFriend("9007199254740993"_ns)) << "a number id matches its text";
  s->updateMySummary(NSDictionary::of({{"follower_count"_ns, box(4)}, {"intro"_ns, "hi"_ns}}));
  auto path = hub()->userFriendsFile();
  auto file = as<NSDictionary>(NSPropertyListSerialization::propertyListWithContentsOfFile(path, nullptr));
  ASSERT_NE(file, nullptr);
  std::set<std::string> keys;
  for (auto all = file->allKeys(); const id& k : *all) keys.insert(S(as<NSString>(k)));
  EXPECT_EQ(keys, (std::set<std::string>{"friendRequestMessageCount", "latestFriendRequestMessageID", "timestamp",
                                         "newFriends", "mySummary", "lastUpdatTime"}));
  const double written = as<NSNumber>(file->objectForKey("lastUpdatTime"_ns))->doubleValue();

  auto again = SocialManager::alloc()->initWithAccountManager(hub());
  EXPECT_EQ(again->getMyFollowerCount(), 4);
  EXPECT_TRUE(again->isNewFriend("9007199254740993"_ns));
  EXPECT_EQ(again->lastUpdated()->timeIntervalSince1970(), std::floor(written));
  EXPECT_EQ(again->friendsCount(), 0) << "the lists are not kept";

  // Rebuilding the lists: friends newest first; with no stored time stamp
  // nobody counts as new.
  s->addFriend(NSDictionary::of({{"user_id"_ns, "old"_ns}, {"type"_ns, box(0)}, {"time_stamp"_ns, box(100.7)}}));
  s->addFriend(NSDictionary::of({{"user_id"_ns, "new"_ns}, {"type"_ns, box(0)}, {"time_stamp"_ns, box(200)}}));
  s->addFriend(NSDictionary::of({{"user_id"_ns, "odd"_ns}, {"type"_ns, box(5)}}));
  s->processFriendsData();
  ASSERT_EQ(s->friendsCount(), 3);
  EXPECT_EQ(S(as<NSString>(s->getFriendByIndex(0)->objectForKey("user_id"_ns))), "new");
  EXPECT_EQ(s->newFriendCount(), 0);
  EXPECT_FALSE(s->isMyFriend("odd"_ns)) << "a record of another type is skipped";

  // Wrong types and a broken file: empty state, no crash.
  for (const char* body : {"not a plist at all",
                           "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>timestamp</key><string>x</string>"
                           "<key>newFriends</key><array/><key>mySummary</key><integer>3</integer>"
                           "<key>lastUpdatTime</key><string>soon</string></dict></plist>"}) {
    FILE* f = fopen(path->utf8().c_str(), "w");
    fputs(body, f);
    fclose(f);
    auto odd = SocialManager::alloc()->initWithAccountManager(hub());
    EXPECT_EQ(odd->timestamp(), 0);
    EXPECT_EQ(odd->newFriendCount(), 0);
    EXPECT_EQ(odd->mySummary()->count(), 0u);
    EXPECT_EQ(S(odd->latestFriendRequestMessageID()), "");
  }
}

TEST_F(SocialTest, TheServiceMayLengthenTheCheckPastAMinute) {
  signInPassport("fay");
  settleChecks();
  struct Case {
    const char* interval;
    double expected;
  } cases[] = {{"60", 600}, {"61", 61}, {"0", 61}};
  for (const auto& c : cases) {
    service->service().setSetting(MessageRoutes::kIntervalSetting, c.interval);
    bool answered = false;
    social()->checkUnreadMessages_withMessageId_complete(11, "1001"_ns, [&](const Ref<NSString>&, int64_t) { answered = true; });
    ASSERT_TRUE(settleUntil([&] { return answered; }));
    settle();
    EXPECT_EQ(SocialManager::checkInterval(), c.expected) << c.interval;
  }
  // The next check waits one interval.
  auto s = social();
  const int before = s->requestCount();
  s->checkUnreadMessagesIfNeed();
  EXPECT_EQ(s->requestCount(), before);
  TestKit::advance(62);
  s->checkUnreadMessagesIfNeed();
  EXPECT_EQ(s->requestCount(), before + 1);
}

TEST_F(SocialTest, VotersComeInBatchesOfTwentyAndIdsAreVerifiedTwentyAtATime) {
  signInPassport("gus");
  settleChecks();
  auto s = social();
  auto ids = [](int n, const char* prefix) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(prefix + std::to_string(i));
    return out;
  };
  struct Case {
    int voters;
    std::vector<size_t> fetches;
    size_t listed;
  } cases[] = {{40, {20, 20}, 40}, {41, {20, 20, 1}, 41}, {520, std::vector<size_t>(25, 20), 500}};
  for (const auto& c : cases) {
    SocialRoutes::setVoters(service->service(), "77", ids(c.voters, "v"), {"v3"});
    {
      std::lock_guard lock(cardsMutex_);
      cardFetches_.clear();
    }
    Ref<NSError> error;
    auto voters = s->feedVoterWithFeedId_hasIcon_error("77"_ns, true, &error);
    ASSERT_NE(voters, nullptr);
    EXPECT_EQ(cardFetches(), c.fetches) << c.voters;
    EXPECT_EQ(voters->count(), c.listed) << c.voters;
    EXPECT_TRUE(as<NSNumber>(as<NSDictionary>(voters->objectAtIndex(3))->objectForKey("is_vip"_ns))->boolValue());
    EXPECT_FALSE(as<NSNumber>(as<NSDictionary>(voters->objectAtIndex(4))->objectForKey("is_vip"_ns))->boolValue());
  }
  // With icons asked, voters without an avatar are left out; without, all
  // are listed.
  SocialRoutes::setVoters(service->service(), "78", {"ann", "xena", "bo"}, {});
  EXPECT_EQ(s->feedVoterWithFeedId_hasIcon_error("78"_ns, true, nullptr)->count(), 2u);
  EXPECT_EQ(s->feedVoterWithFeedId_hasIcon_error("78"_ns, false, nullptr)->count(), 3u);

  SocialRoutes::addVip(service->service(), "p3");
  SocialRoutes::addVip(service->service(), "p25");
  auto many = NSMutableArray::array();
  for (int i = 0; i < 45; ++i) many->addObject(NSString::stringWithFormat("p%d", i));
  const int before = requests("/sns/v0/friends/verify");
  Ref<NSError> error;
  auto confirmed = s->verifyVkIds_error(many, &error);
  ASSERT_NE(confirmed, nullptr);
  EXPECT_EQ(requests("/sns/v0/friends/verify"), before + 3);
  EXPECT_EQ(confirmed->count(), 2u);
  // A status failure returns what was confirmed before it (here nothing).
  service->injectFailure("/sns/v0/friends/verify", 500);
  EXPECT_EQ(s->verifyVkIds_error(many, &error)->count(), 0u);
  service->service().clearInjections();
}

TEST_F(SocialTest, PrivacyAndPublishingNeedAPassportAccount) {
  signIn("mail@example.com");
  settleChecks();
  auto s = social();
  Ref<NSError> error;
  EXPECT_EQ(s->updatePrivilege_publishPrivilege_error(2, 1, &error), nullptr);
  EXPECT_EQ(error, nullptr);
  EXPECT_EQ(s->feedsWithStartId_count_error(nullptr, 10, &error), nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), 1);

  signInPassport("hana");
  settleChecks();
  s = social();
  EXPECT_EQ(s->updatePrivilege_publishPrivilege_error(4, 1, &error), nullptr);
  auto answer = s->updatePrivilege_publishPrivilege_error(2, 1, &error);
  ASSERT_NE(answer, nullptr);
  settle();
  EXPECT_EQ(as<NSNumber>(s->mySummary()->objectForKey("favourite_privilege"_ns))->longLongValue(), 1);
  bool published = false;
  s->publishDigest_complete_failed(true, [&](const Ref<NSDictionary>&) { published = true; }, nullptr);
  ASSERT_TRUE(settleUntil([&] { return published; }));
  EXPECT_TRUE(s->digestsPublished());
  bool read = false;
  s->updatePublishSettingWithComplete_failed([&](const Ref<NSDictionary>&) { read = true; }, nullptr);
  ASSERT_TRUE(settleUntil([&] { return read; }));
  EXPECT_TRUE(s->digestsPublished());
  EXPECT_FALSE(s->favouritePublished());
  // A follow of three whose first fails and last succeeds completes.
  bool followed = false;
  s->asyncFollowFriends_complete_failed(NSArray::of({"hana"_ns, "ivan"_ns, "jon"_ns}), [&] { followed = true; }, nullptr);
  ASSERT_TRUE(settleUntil([&] { return followed; }));
}

}  // namespace
