// The message box's type lists, positions and per-type reads; the app's
// side is tested with the message box and the message centre.
#include "Service/Core/Header/MessageRoutes.h"

#include <gtest/gtest.h>

#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Net/Header/HTTPRequest.h"
#include "Service/Core/Header/AccountRoutes.h"
#include "Service/Core/Header/ServiceFixture.h"
#include "Service/Core/Tests/RouteRequest.h"

namespace {

Ref<NSDictionary> Send(ServiceFixture& s, const std::string& method, const std::string& pathAndQuery,
                       const std::vector<std::pair<std::string, std::string>>& fields, const std::string& cookies) {
  auto r = RouteRequest(s, method, pathAndQuery, fields, cookies);
  r->startSynchronous();
  auto body = r->responseData();
  return body ? as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(body, 0, nullptr)) : nullptr;
}

long long Int(const Ref<NSDictionary>& d, const char* key) {
  auto n = d ? as<NSNumber>(d->objectForKey(NSString::fromUTF8(key))) : nullptr;
  return n ? n->longLongValue() : -1;
}

TEST(MessageRoutes, TypeListsPositionsAndReadsPerType) {
  ServiceFixture s;
  ASSERT_TRUE(s.running());
  s.service().setSetting(AccountRoutes::kIterationsSetting, "1000");
  const std::string email = "ann@example.com";
  auto reg = Send(s, "POST", "/account/v0/register", {{"email", email}, {"password", "a long password"}}, "");
  auto data = reg ? as<NSDictionary>(reg->objectForKey("data"_ns)) : nullptr;
  auto token = data ? as<NSString>(data->objectForKey("token"_ns)) : nullptr;
  ASSERT_TRUE(token);
  const std::string me = email;
  const std::string cookies = "user_id=" + me + "; token=" + token->utf8() + "; device_id=D003-x";
  for (int i = 0; i < 4; ++i) MessageRoutes::post(s.service(), me, 5, NSDictionary::of({{"reply"_ns, "r"_ns}}));
  long long newest5 = 0;
  for (int i = 0; i < 2; ++i) newest5 = MessageRoutes::post(s.service(), me, 17, NSDictionary::dictionary());
  const long long system = MessageRoutes::post(s.service(), me, 13, NSDictionary::of({{"message"_ns, "hello"_ns}}));

  // Counts over a list, per type.
  auto count = Send(s, "GET", "/message/v0/box/remind/unread_count?message_type=5,10,13,17,18,19", {}, cookies);
  ASSERT_TRUE(count);
  EXPECT_EQ(Int(count, "count"), 7);
  auto detailed = as<NSDictionary>(count->objectForKey("detailed_count"_ns));
  EXPECT_EQ(Int(detailed, "5"), 4);
  EXPECT_EQ(Int(detailed, "13"), 1);
  EXPECT_EQ(Int(detailed, "10"), 0);

  // Pages from position 1 (0 is the first too), with count and more.
  struct Page {
    const char* query;
    long long count;
    bool more;
  } pages[] = {{"message_type=5,17&start=1&count=4", 4, true},
               {"message_type=5,17&start=0&count=4", 4, true},
               {"message_type=5,17&start=5&count=4", 2, false},
               {"message_type=5,17&start=9&count=4", 0, false}};
  for (const auto& p : pages) {
    auto a = Send(s, "GET", std::string("/message/v0/box/remind?") + p.query, {}, cookies);
    EXPECT_EQ(Int(a, "count"), p.count) << p.query;
    EXPECT_EQ(as<NSArray>(a->objectForKey("messages"_ns))->count(), static_cast<NSUInteger>(p.count)) << p.query;
    EXPECT_EQ(as<NSNumber>(a->objectForKey("more"_ns))->boolValue(), p.more) << p.query;
  }
  // A system record carries its text and time at the top level.
  auto sys = Send(s, "GET", "/message/v0/box/remind?message_type=13&start=1&count=15", {}, cookies);
  auto first = as<NSDictionary>(as<NSArray>(sys->objectForKey("messages"_ns))->objectAtIndex(0));
  EXPECT_EQ(as<NSString>(first->objectForKey("message"_ns))->utf8(), "hello");
  EXPECT_TRUE(first->objectForKey("create_time"_ns));
  EXPECT_FALSE(first->objectForKey("action_params"_ns));
  EXPECT_EQ(as<NSString>(first->objectForKey("message_id"_ns))->utf8(), std::to_string(system));

  // Reading a list reads each of its types up to the threshold.
  auto read = Send(s, "POST", "/message/v0/box/remind/unread_count",
                   {{"message_type", "5,10,17,18,19"}, {"deletion_threshold", std::to_string(newest5)}}, cookies);
  EXPECT_EQ(Int(read, "result"), 0);
  count = Send(s, "GET", "/message/v0/box/remind/unread_count?message_type=5,10,13,17,18,19", {}, cookies);
  EXPECT_EQ(Int(count, "count"), 1);

  // Bad lists are refused.
  for (const char* bad : {"", "5,,13", "5;13", "a", "5,"})
    EXPECT_EQ(Int(Send(s, "GET", std::string("/message/v0/box/remind/unread_count?message_type=") + bad, {}, cookies),
                  "result"),
              1)
        << bad;
}

}  // namespace
