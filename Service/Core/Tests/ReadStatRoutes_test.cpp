// The reading statistics' ranking as readers join: a lone reader, readers
// level with each other, the least of several, and one who has read nothing.
#include "Service/Core/Header/ReadStatRoutes.h"

#include <gtest/gtest.h>

#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Service/Core/Header/AccountRoutes.h"
#include "Service/Core/Header/ServiceFixture.h"
#include "Service/Core/Tests/RouteRequest.h"

namespace {

constexpr long long kStart = 1'700'000'000;

std::string SignUp(ServiceFixture& s, const std::string& email) {
  auto r = RouteRequest(s, "POST", "/account/v0/register",
                        {{"email", email}, {"password", "a long password"}});
  r->startSynchronous();
  auto json = as<NSDictionary>(
      NSJSONSerialization::JSONObjectWithData_options_error(r->responseData(), 0, nullptr));
  auto data = json ? json->objectForKeyAs<NSDictionary>("data"_ns) : nullptr;
  auto token = data ? as<NSString>(data->objectForKey("token"_ns)) : nullptr;
  return "user_id=" + email + "; token=" + (token ? token->utf8() : "") + "; device_id=D003-x";
}

// The account's "total_rate", or -1 when the answer is not a success.
long long Rate(ServiceFixture& s, const std::string& cookies) {
  auto r = RouteRequest(s, "POST", "/sync/readstat/get", {{"_t", "100"}, {"_c", "7"}}, cookies);
  r->startSynchronous();
  auto json = as<NSDictionary>(
      NSJSONSerialization::JSONObjectWithData_options_error(r->responseData(), 0, nullptr));
  auto result = json ? as<NSNumber>(json->objectForKey("result"_ns)) : nullptr;
  auto data = json ? json->objectForKeyAs<NSDictionary>("data"_ns) : nullptr;
  auto rate = data ? as<NSNumber>(data->objectForKey("total_rate"_ns)) : nullptr;
  return result && result->intValue() == 0 && rate ? rate->longLongValue() : -1;
}

TEST(ReadStatRanking, EveryReaderWhoReadHasAPlaceAndNoneIsZero) {
  ServiceFixture s;
  ASSERT_TRUE(s.running());
  s.service().setSetting(AccountRoutes::kIterationsSetting, "1000");
  const std::string ann = SignUp(s, "ann@example.com"), bob = SignUp(s, "bob@example.com"),
                    cat = SignUp(s, "cat@example.com"), dan = SignUp(s, "dan@example.com");
  const long long hour = kStart / 3600;
  auto read = [&](const char* user, double seconds) {
    ReadStatRoutes::addUserTime(s.service(), user, kStart, hour, seconds);
  };

  // Nobody has read yet.
  EXPECT_EQ(Rate(s, ann), 0);
  // Alone on the service: the middle of a field of one, not "nothing read".
  read("ann@example.com", 1800);
  EXPECT_EQ(Rate(s, ann), 5000);
  EXPECT_EQ(Rate(s, dan), 0) << "no statistics yet";

  // Level readers share one place; the same seconds in other hours count alike.
  ReadStatRoutes::addUserTime(s.service(), "bob@example.com", kStart, hour + 1, 900);
  ReadStatRoutes::addUserTime(s.service(), "bob@example.com", kStart, hour + 2, 900);
  EXPECT_EQ(Rate(s, ann), 5000);
  EXPECT_EQ(Rate(s, bob), 5000);

  // Three apart: the least of them still ranks above nothing.
  read("cat@example.com", 60);
  read("bob@example.com", 1800);
  struct {
    const char* who;
    const std::string& cookies;
    long long rate;
  } cases[] = {{"the least", cat, 1666},
               {"the middle", ann, 5000},
               {"the most", bob, 8333},
               {"none read", dan, 0}};
  for (const auto& c : cases) EXPECT_EQ(Rate(s, c.cookies), c.rate) << c.who;

  // An account with statistics but no seconds is below everyone and ranks 0.
  read("dan@example.com", 0);
  EXPECT_EQ(Rate(s, dan), 0);
  EXPECT_EQ(Rate(s, cat), 3750) << "(1 + 1/2) of 4";
}

}  // namespace

namespace {

// However many uploads name one hour, and however they add up, the hour
// holds at most an hour of reading; other hours keep their own.
TEST(ReadStatUpload, AnHourHoldsAtMostAnHour) {
  ServiceFixture s;
  ASSERT_TRUE(s.running());
  s.service().setSetting(AccountRoutes::kIterationsSetting, "1000");
  const std::string ann = SignUp(s, "ann@example.com");
  auto upload = [&](const std::string& distribution) {
    auto r = RouteRequest(s, "POST", "/sync/readstat/upload",
                          {{"_t", "100"},
                           {"_c", "7"},
                           {"ts", std::to_string(kStart)},
                           {"distribution", distribution}},
                          ann);
    r->startSynchronous();
    return r->responseString() ? r->responseString()->utf8() : "";
  };
  for (int i = 0; i < 5; ++i) EXPECT_EQ(upload(R"({"36":"3600"})"), "{\"result\":0}");
  EXPECT_EQ(ReadStatRoutes::hourSeconds(s.service(), "ann@example.com", 1), 3600);
  EXPECT_EQ(upload(R"({"72":"2000"})"), "{\"result\":0}");
  EXPECT_EQ(upload(R"({"72":"2000"})"), "{\"result\":0}");
  EXPECT_EQ(ReadStatRoutes::hourSeconds(s.service(), "ann@example.com", 2), 3600);
  EXPECT_EQ(upload(R"({"108":"7200"})"), "{\"result\":0}")
      << "one upload above an hour is taken, and capped";
  EXPECT_EQ(ReadStatRoutes::hourSeconds(s.service(), "ann@example.com", 3), 3600);
  EXPECT_EQ(upload(R"({"144":"900"})"), "{\"result\":0}");
  EXPECT_EQ(ReadStatRoutes::hourSeconds(s.service(), "ann@example.com", 4), 900);
}

}  // namespace
