// The user-card cache against the local service's card route.
#include "Classes/BaseModule/UserCard/Header/UserCardManager.h"

#include <gtest/gtest.h>

#include "Classes/TestSupport/Service/Header/ServiceTestCase.h"
#include "Service/Core/Header/UserCardRoutes.h"

namespace {

using namespace service_test;

class UserCardTest : public ServiceTestCase {
 protected:
  void SetUp() override {
    ServiceTestCase::SetUp();
    UserCardManager::registerWithAccountManager();
    cards = UserCardManager::sharedManager();
    for (const char* user : {"7", "8", "9", "a&b"}) cards->removeCacheByUserId(NSString::fromUTF8(user));
  }
  int fetches() { return requests("/passport/v0/user/cards"); }
  Ref<UserCardManager> cards;
};

TEST_F(UserCardTest, CardsAreFetchedOnceAndKeptForAnHour) {
  UserCardRoutes::addCard(service->service(), "7", "Seven", "http://icons.example/7.png");
  UserCardRoutes::addCard(service->service(), "a&b", "Amp", "");
  Ref<NSError> error;
  auto got = cards->fetchUserCards_error(NSArray::of({"7"_ns, NSNumber::numberWithInt(7), "a&b"_ns, "9"_ns}), &error);
  EXPECT_FALSE(error) << "an unknown id is no failure";
  ASSERT_EQ(got->count(), 2u);
  auto seven = as<NSDictionary>(got->objectAtIndex(0));
  EXPECT_EQ(S(as<NSString>(seven->objectForKey("user_id"_ns))), "7");
  EXPECT_EQ(S(as<NSString>(seven->objectForKey("nick"_ns))), "Seven");
  EXPECT_EQ(S(as<NSString>(seven->objectForKey("icon"_ns))), "http://icons.example/7.png");
  EXPECT_EQ(S(as<NSString>(seven->objectForKey("nickName"_ns))), "Seven") << "the service's own keys stay";
  EXPECT_EQ(fetches(), 1) << "one request for the three distinct ids";
  // An id with "&" stays one value of the query.
  EXPECT_EQ(S(as<NSString>(as<NSDictionary>(got->objectAtIndex(1))->objectForKey("nick"_ns))), "Amp");

  EXPECT_TRUE(cards->getUserCardByUserId("7"_ns));
  cards->fetchUserCards_error(NSArray::of({"7"_ns}), nullptr);
  EXPECT_EQ(fetches(), 1) << "cached";
  advance(UserCardManager::kCardLifetime + 1);
  cards->fetchUserCards_error(NSArray::of({"7"_ns}), nullptr);
  EXPECT_EQ(fetches(), 2) << "overdue cards are fetched again";
  cards->removeCacheByUserId("7"_ns);
  EXPECT_FALSE(cards->getUserCardByUserId("7"_ns));
  EXPECT_EQ(cards->fetchUserCards_error(NSArray::array(), nullptr)->count(), 0u);
  EXPECT_EQ(fetches(), 2) << "an empty list sends nothing";
}

TEST_F(UserCardTest, ManyIdsGoInBatchesAndAFailedBatchKeepsWhatCame) {
  auto ids = NSMutableArray::array();
  for (int i = 100; i < 145; ++i) {
    UserCardRoutes::addCard(service->service(), std::to_string(i), "u" + std::to_string(i), "");
    ids->addObject(NSString::stringWithFormat("%d", i));
  }
  auto got = cards->fetchUserCards_error(ids, nullptr);
  EXPECT_EQ(got->count(), 45u);
  EXPECT_EQ(fetches(), 3);
  for (int i = 100; i < 145; ++i) cards->removeCacheByUserId(NSString::stringWithFormat("%d", i));

  service->injectFailure("/passport/v0/user/cards", 503);
  Ref<NSError> error;
  got = cards->fetchUserCards_error(ids, &error);
  EXPECT_TRUE(error);
  EXPECT_EQ(got->count(), 0u);

  // The async twin answers on the main queue, the failure with the error.
  bool failed = false, completed = false;
  cards->fetchUserCards_complete_failed(ids, [&](const Ref<NSArray>&) { completed = true; },
                                        [&](const Ref<NSError>& e) { failed = e != nullptr; });
  for (int i = 0; i < 50 && !failed && !completed; ++i) {
    NetEngine::shared().waitUntilIdle();
    TestKit::advance(0.01);
  }
  EXPECT_TRUE(failed);
  EXPECT_FALSE(completed);
}

TEST_F(UserCardTest, AnswersOtherThanOkHaveNoCards) {
  struct {
    int status;
    const char* body;
    long cards;  // -1: no success
  } cases[] = {
      {200, "{\"result\": \"ok\", \"data\": {\"list\": [{\"userId\": 5, \"nickName\": 3}, {\"nick\": \"x\"}, 4]}}", 1},
      {200, "{\"result\": 0, \"data\": {\"list\": []}}", -1},
      {200, "{\"result\": \"ok\"}", 0},
      {404, "{\"result\": \"ok\", \"data\": {\"list\": []}}", -1},
      {200, "[]", -1},
  };
  for (const auto& c : cases) {
    auto got = UserCardManager::cardsFromAnswer(c.status, NSData::dataWithBytes_length(c.body, strlen(c.body)));
    if (c.cards < 0) {
      EXPECT_FALSE(got) << c.body;
      continue;
    }
    ASSERT_TRUE(got) << c.body;
    EXPECT_EQ(static_cast<long>(got->count()), c.cards) << c.body;
  }
  auto one = UserCardManager::cardsFromAnswer(200, NSData::dataWithBytes_length(cases[0].body, strlen(cases[0].body)));
  auto card = as<NSDictionary>(one->objectAtIndex(0));
  EXPECT_EQ(S(as<NSString>(card->objectForKey("user_id"_ns))), "5");
  EXPECT_EQ(S(as<NSString>(card->objectForKey("nick"_ns))), "") << "a nick of the wrong type reads as none";
}

}  // namespace
