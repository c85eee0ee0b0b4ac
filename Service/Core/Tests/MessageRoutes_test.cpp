// The message box's type lists, positions and per-type reads; the app's
// side is tested with the message box and the message centre.
#include "Service/Core/Header/MessageRoutes.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Data/Header/SQLiteDatabase.h"
#include "Platform/Net/Header/HTTPRequest.h"
#include "Service/Core/Header/AccountRoutes.h"
#include "Service/Core/Header/ServiceFixture.h"
#include "Service/Core/Tests/RestartedService.h"
#include "Service/Core/Tests/RouteRequest.h"

namespace {

Ref<NSDictionary> Send(ServiceFixture& s, const std::string& method,
                       const std::string& pathAndQuery,
                       const std::vector<std::pair<std::string, std::string>>& fields,
                       const std::string& cookies) {
  auto r = RouteRequest(s, method, pathAndQuery, fields, cookies);
  r->startSynchronous();
  auto body = r->responseData();
  return body ? as<NSDictionary>(
                    NSJSONSerialization::JSONObjectWithData_options_error(body, 0, nullptr))
              : nullptr;
}

std::string Body(ServiceFixture& s, const std::string& method, const std::string& pathAndQuery,
                 const std::vector<std::pair<std::string, std::string>>& fields,
                 const std::string& cookies, int* status = nullptr) {
  auto r = RouteRequest(s, method, pathAndQuery, fields, cookies);
  r->startSynchronous();
  if (status) *status = r->responseStatusCode();
  auto body = r->responseData();
  return body ? std::string(static_cast<const char*>(body->bytes()), body->length()) : "";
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
  auto reg = Send(s, "POST", "/account/v0/register",
                  {{"email", email}, {"password", "a long password"}}, "");
  auto data = reg ? as<NSDictionary>(reg->objectForKey("data"_ns)) : nullptr;
  auto token = data ? as<NSString>(data->objectForKey("token"_ns)) : nullptr;
  ASSERT_TRUE(token);
  const std::string me = email;
  const std::string cookies = "user_id=" + me + "; token=" + token->utf8() + "; device_id=D003-x";
  for (int i = 0; i < 4; ++i)
    MessageRoutes::post(s.service(), me, 5, NSDictionary::of({{"reply"_ns, "r"_ns}}));
  long long newest5 = 0;
  for (int i = 0; i < 2; ++i)
    newest5 = MessageRoutes::post(s.service(), me, 17, NSDictionary::dictionary());
  const long long system =
      MessageRoutes::post(s.service(), me, 13, NSDictionary::of({{"message"_ns, "hello"_ns}}));

  // Counts over a list, per type.
  auto count = Send(s, "GET", "/message/v0/box/remind/unread_count?message_type=5,10,13,17,18,19",
                    {}, cookies);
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
    EXPECT_EQ(as<NSArray>(a->objectForKey("messages"_ns))->count(),
              static_cast<NSUInteger>(p.count))
        << p.query;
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
  auto read =
      Send(s, "POST", "/message/v0/box/remind/unread_count",
           {{"message_type", "5,10,17,18,19"}, {"deletion_threshold", std::to_string(newest5)}},
           cookies);
  EXPECT_EQ(Int(read, "result"), 0);
  count = Send(s, "GET", "/message/v0/box/remind/unread_count?message_type=5,10,13,17,18,19", {},
               cookies);
  EXPECT_EQ(Int(count, "count"), 1);

  // Bad lists are refused.
  for (const char* bad : {"", "5,,13", "5;13", "a", "5,"})
    EXPECT_EQ(
        Int(Send(s, "GET", std::string("/message/v0/box/remind/unread_count?message_type=") + bad,
                 {}, cookies),
            "result"),
        1)
        << bad;
}

// The cookies of an e-mail account's new session, registered or signed in.
std::string Session(ServiceFixture& s, const std::string& email, const char* how = "register") {
  auto reply = Send(s, "POST", std::string("/account/v0/") + how,
                    {{"email", email}, {"password", "a long password"}}, "");
  auto data = reply ? as<NSDictionary>(reply->objectForKey("data"_ns)) : nullptr;
  auto token = data ? as<NSString>(data->objectForKey("token"_ns)) : nullptr;
  return token ? "user_id=" + email + "; token=" + token->utf8() + "; device_id=D003-x" : "";
}

TEST(MessageRoutes, MessagesAndReadMarksOutliveARestart) {
  RestartedService s("messages");
  ASSERT_TRUE((*s).running());
  const std::string ann = Session(*s, "ann@example.com"), bob = Session(*s, "bob@example.com"),
                    cat = Session(*s, "cat@example.com");
  ASSERT_FALSE(ann.empty() || bob.empty() || cat.empty());
  const std::string ok = "{\"result\":0}";
  // The social area's notices: a request and its acceptance, a follow, a
  // refused request.
  auto social = [&](const char* what, const char* friendID, const std::string& who) {
    EXPECT_EQ(
        Body(*s, "POST", std::string("/sns/v0/friends/") + what, {{"friend_id", friendID}}, who),
        ok)
        << what;
  };
  social("add", "ann@example.com", bob);
  social("accept", "bob@example.com", ann);
  social("follow", "ann@example.com", cat);
  social("add", "ann@example.com", cat);
  social("refuse", "cat@example.com", ann);
  // Posted by other areas: quotes, line breaks, non-Latin text, numbers,
  // truth values and nested values come back as left.
  const long long reply = MessageRoutes::post(
      (*s).service(), "ann@example.com", 5,
      NSDictionary::of(
          {{"reply"_ns, NSString::fromUTF8("\"Call me\"\n\t\xe6\xb5\xb7 \xf0\x9f\x90\x8b")},
           {"count"_ns, box(3)},
           {"ratio"_ns, NSNumber::numberWithDouble(2.5)},
           {"seen"_ns, NSNumber::numberWithBool(true)},
           {"book"_ns, NSDictionary::of({{"id"_ns, "walden"_ns},
                                         {"pages"_ns, NSArray::of({box(1), box(2)})}})}}));
  ASSERT_GT(reply, 0);
  MessageRoutes::post((*s).service(), "ann@example.com", 13,
                      NSDictionary::of({{"message"_ns, "Your voucher is ready."_ns}}));
  MessageRoutes::post((*s).service(), "ann@example.com", 17, nullptr);
  const long long last =
      MessageRoutes::post((*s).service(), "bob@example.com", 5, NSDictionary::dictionary());
  // Ann reads her replies and the first reminder; a lower mark later
  // takes nothing back.
  const std::string read = "/message/v0/box/remind/unread_count";
  EXPECT_EQ(Body(*s, "POST", read,
                 {{"message_type", "5,10"}, {"deletion_threshold", std::to_string(reply)}}, ann),
            ok);
  EXPECT_EQ(Body(*s, "POST", read, {{"message_type", "11"}, {"deletion_threshold", "1001"}}, ann),
            ok);
  EXPECT_EQ(Body(*s, "POST", read, {{"message_type", "5"}, {"deletion_threshold", "1"}}, ann), ok);

  struct Ask {
    std::string query;
    std::string cookies;
  };
  const std::vector<Ask> asks = {
      {"?message_type=11,12&start=1&count=20", ann},
      {"?message_type=11,12&start=2&count=1", ann},
      {"?message_type=5,10,13,17&start=0&count=20", ann},
      {"?message_type=13&start=1&count=15", ann},
      {"?message_type=11,12,5&start=1&count=20", bob},
      {"?message_type=11,12&start=1&count=20", cat},
  };
  const std::vector<Ask> counts = {
      {"?message_type=11,12", ann}, {"?message_type=5,10,13,17,18,19", ann},
      {"?message_type=11,12", bob}, {"?message_type=5", bob},
      {"?message_type=11,12", cat},
  };
  auto answers = [&] {
    std::vector<std::string> out;
    for (const auto& a : asks)
      out.push_back(Body(*s, "GET", "/message/v0/box/remind" + a.query, {}, a.cookies));
    for (const auto& c : counts) out.push_back(Body(*s, "GET", read + c.query, {}, c.cookies));
    return out;
  };
  const auto before = answers();
  EXPECT_NE(before[2].find("\"reply\":\"\\\"Call me\\\"\\n\\t"), std::string::npos) << before[2];
  EXPECT_NE(before[0].find("\"kind\":\"follow\""), std::string::npos) << before[0];
  EXPECT_NE(before[5].find("\"accepted\":0"), std::string::npos) << before[5];
  EXPECT_NE(before[6].find("\"count\":2"), std::string::npos)
      << before[6];  // of ann's three reminders
  EXPECT_NE(before[7].find("\"count\":2"), std::string::npos)
      << before[7];  // the system message and the event

  s.restart();
  ASSERT_TRUE((*s).running());
  const auto after = answers();
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i], before[i]) << i;
  // New ids go on after the kept ones, and marks made now are kept too.
  EXPECT_EQ(MessageRoutes::post((*s).service(), "cat@example.com", 12, NSDictionary::dictionary()),
            last + 1);
  EXPECT_EQ(
      Body(*s, "POST", read,
           {{"message_type", "11,12"}, {"deletion_threshold", std::to_string(last + 1)}}, cat),
      ok);
  s.restart();
  auto unread = Send(*s, "GET", read + "?message_type=11,12", {}, cat);
  EXPECT_EQ(Int(unread, "count"), 0);
  EXPECT_EQ(as<NSString>(unread->objectForKey("deletion_threshold"_ns))->utf8(),
            std::to_string(last + 1));
}

TEST(MessageRoutes, ADataFolderFromBeforeTheMessageTablesMigrates) {
  std::ifstream in(std::string(SORVEL_TESTDATA) + "/service/store-before-messages.sql");
  ASSERT_TRUE(in) << "no store fixture";
  const std::string dump((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  RestartedService s("messages");
  s.stop();
  std::filesystem::remove(s.db());
  ASSERT_TRUE(s.alter(dump.c_str()));
  s.start();
  ASSERT_TRUE((*s).running());
  // The old accounts sign in; bob's kept request is answered, and the
  // notice and its read mark are kept over a restart.
  const std::string ann = Session(*s, "ann@example.com", "login"),
                    bob = Session(*s, "bob@example.com", "login");
  ASSERT_FALSE(ann.empty() || bob.empty());
  EXPECT_EQ(Body(*s, "POST", "/sns/v0/friends/accept", {{"friend_id", "bob@example.com"}}, ann),
            "{\"result\":0}");
  const std::string page = "/message/v0/box/remind?message_type=11,12&start=1&count=20";
  const std::string box = Body(*s, "GET", page, {}, bob);
  EXPECT_NE(box.find("\"action_params\":{\"accepted\":1,\"friend_id\":\"ann@example.com\"},"
                     "\"message_id\":\"1001\""),
            std::string::npos)
      << box;
  EXPECT_EQ(Body(*s, "POST", "/message/v0/box/remind/unread_count",
                 {{"message_type", "12"}, {"deletion_threshold", "1001"}}, bob),
            "{\"result\":0}");
  s.restart();
  EXPECT_EQ(Body(*s, "GET", page, {}, bob), box);
  EXPECT_EQ(Int(Send(*s, "GET", "/message/v0/box/remind/unread_count?message_type=11,12", {}, bob),
                "count"),
            0);
}

TEST(MessageRoutes, WhatTheStoreRefusesIsAnErrorAndChangesNothing) {
  RestartedService s("messages");
  const std::string ann = Session(*s, "ann@example.com");
  ASSERT_FALSE(ann.empty());
  const long long first =
      MessageRoutes::post((*s).service(), "ann@example.com", 5, NSDictionary::dictionary());
  ASSERT_GT(first, 0);
  // Params with no JSON form are refused before anything is kept.
  EXPECT_EQ(
      MessageRoutes::post((*s).service(), "ann@example.com", 5,
                          NSDictionary::of({{"data"_ns, NSData::dataWithBytes_length("x", 1)}})),
      0);
  const std::string page = "/message/v0/box/remind?message_type=5&start=1&count=20",
                    count = "/message/v0/box/remind/unread_count?message_type=5";
  const std::string shown = Body(*s, "GET", page, {}, ann),
                    unread = Body(*s, "GET", count, {}, ann);
  EXPECT_NE(unread.find("\"count\":1,"), std::string::npos) << unread;

  ASSERT_TRUE(s.alter("DROP TABLE message_reads"));
  int status = 0;
  EXPECT_EQ(
      Body(*s, "POST", "/message/v0/box/remind/unread_count",
           {{"message_type", "5"}, {"deletion_threshold", std::to_string(first)}}, ann, &status),
      "{\"result\":1}");
  EXPECT_EQ(status, 500);
  EXPECT_EQ(Body(*s, "GET", count, {}, ann), unread);
  ASSERT_TRUE(s.alter("DROP TABLE message_box"));
  EXPECT_EQ(MessageRoutes::post((*s).service(), "ann@example.com", 5, NSDictionary::dictionary()),
            0);
  EXPECT_EQ(Body(*s, "GET", page, {}, ann), shown);
  // A box the store cannot read is an error, not an empty box.
  s.restart();
  EXPECT_EQ(Body(*s, "GET", page, {}, ann, &status), "{\"result\":1}");
  EXPECT_EQ(status, 500);
  EXPECT_EQ(Body(*s, "GET", count, {}, ann, &status), "{\"result\":1}");
  EXPECT_EQ(status, 500);
}

}  // namespace
