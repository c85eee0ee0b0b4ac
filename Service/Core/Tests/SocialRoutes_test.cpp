// Who may use the social and microblog stand-ins and what they refuse; the
// app's side is tested with the social client and the microblog client.
#include "Service/Core/Header/SocialRoutes.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Data/Header/SQLiteDatabase.h"
#include "Platform/Net/Header/HTTPRequest.h"
#include "Service/Core/Header/AccountRoutes.h"
#include "Service/Core/Header/MicroblogRoutes.h"
#include "Service/Core/Header/ServiceFixture.h"
#include "Service/Core/Tests/RestartedService.h"
#include "Service/Core/Tests/RouteRequest.h"

namespace {

struct Reply {
  int status = 0;
  std::string body;
  std::string location;
};

// A POST with no fields of its own sends one the routes ignore, since a form
// with none goes as a GET.
Reply Send(ServiceFixture& s, const std::string& method, const std::string& pathAndQuery,
           std::vector<std::pair<std::string, std::string>> fields = {},
           const std::string& cookies = "") {
  if (method == "POST" && fields.empty()) fields = {{"_", ""}};
  auto r = RouteRequest(s, method, pathAndQuery, fields, cookies);
  Reply out;
  r->setRedirectPolicyBlock([](const Ref<NSString>&, const Ref<NSString>&, long) { return true; });
  r->setRedirectRequestPolicyBlock([&](const Ref<NSURLRequest>& next, long) {
    out.location = next->URL()->absoluteString()->utf8();
    return false;
  });
  r->startSynchronous();
  out.status = r->responseStatusCode();
  if (auto d = r->responseData())
    out.body.assign(static_cast<const char*>(d->bytes()), d->length());
  return out;
}

TEST(SocialRoutes, SignedOutAsksGetNothing) {
  ServiceFixture s;
  ASSERT_TRUE(s.running());
  for (const char* path : {"/sns/v0/friends/add", "/sns/v0/friends/summary/get",
                           "/sns/v0/feeds/own", "/sns/v0/feeds/note/add", "/sns/v0/book/feeds/get"})
    EXPECT_EQ(Send(s, "POST", path, {{"friend_id", "x"}}).body, "{\"result\":3}") << path;
  EXPECT_EQ(Send(s, "GET", "/message/v0/box/remind/unread_count?message_type=11").body,
            "{\"result\":3}");
}

// The cookies of a new e-mail account's session.
std::string SignUp(ServiceFixture& s, const std::string& email) {
  auto reg =
      Send(s, "POST", "/account/v0/register", {{"email", email}, {"password", "a long password"}});
  auto json = as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(
      NSData::dataWithBytes_length(reg.body.data(), reg.body.size()), 0, nullptr));
  auto data = json ? json->objectForKeyAs<NSDictionary>("data"_ns) : nullptr;
  auto token = data ? data->objectForKeyAs<NSString>("token"_ns) : nullptr;
  return token ? "user_id=" + email + "; token=" + token->utf8() + "; device_id=D003-x" : "";
}

std::string FeedID(const Reply& r) {
  auto json = as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(
      NSData::dataWithBytes_length(r.body.data(), r.body.size()), 0, nullptr));
  auto id = json ? json->objectForKeyAs<NSString>("feed_id"_ns) : nullptr;
  return id ? id->utf8() : "";
}

TEST(SocialRoutes, WhatReadersPostedAndWhomTheyBefriendedOutliveARestart) {
  RestartedService s("social");
  ASSERT_TRUE((*s).running());
  const std::string ann = SignUp(*s, "ann@example.com"), bob = SignUp(*s, "bob@example.com"),
                    cat = SignUp(*s, "cat@example.com");
  ASSERT_FALSE(ann.empty() || bob.empty() || cat.empty());
  std::vector<std::string> ids;
  auto post = [&](const char* kind, const std::string& who,
                  std::vector<std::pair<std::string, std::string>> fields) {
    auto r = Send(*s, "POST", std::string("/sns/v0/feeds/") + kind + "/add", fields, who);
    ids.push_back(FeedID(r));
    EXPECT_FALSE(ids.back().empty()) << r.body;
  };
  // Quotes, line breaks, tabs and non-Latin text come back as sent.
  post("note", ann,
       {{"book_id", "moby-dick"},
        {"book_name", "Moby-Dick"},
        {"reftext", "Call me \"Ishmael\".\n\tSome years ago"},
        {"notes", "\xe6\xb5\xb7 \xf0\x9f\x90\x8b"},
        {"data", "{\"reftext\":\"x\"}"}});
  post("book", ann, {{"book_id", "walden"}, {"book_name", "Walden"}});
  post("note", bob, {{"book_id", "moby-dick"}, {"notes", ""}, {"feed_id", "1"}, {"time", "7"}});
  post("note", ann, {{"book_id", "walden"}, {"notes", "woods"}});
  const auto ok = "{\"result\":0}";
  EXPECT_EQ(Send(*s, "POST", "/sns/v0/friends/add", {{"friend_id", "ann@example.com"}}, bob).body,
            ok);
  EXPECT_EQ(
      Send(*s, "POST", "/sns/v0/friends/accept", {{"friend_id", "bob@example.com"}}, ann).body, ok);
  EXPECT_EQ(
      Send(*s, "POST", "/sns/v0/friends/follow", {{"friend_id", "ann@example.com"}}, cat).body, ok);
  EXPECT_EQ(Send(*s, "POST", "/sns/v0/friends/add", {{"friend_id", "ann@example.com"}}, cat).body,
            ok);
  EXPECT_EQ(Send(*s, "POST", "/sns/v0/friends/note/publish", {{"type", "2"}}, ann).body, ok);
  EXPECT_EQ(Send(*s, "POST", "/sns/v0/friends/favourite/publish", {{"published", "1"}}, ann).body,
            ok);

  struct Ask {
    const char* method;
    std::string path;
    std::vector<std::pair<std::string, std::string>> fields;
    std::string cookies;
  };
  const std::vector<Ask> asks = {
      {"POST", "/sns/v0/feeds/own", {}, ann},
      {"POST", "/sns/v0/feeds/own", {}, bob},
      {"POST", "/sns/v0/feeds/own", {{"count", "2"}}, cat},
      {"POST", "/sns/v0/feeds/get", {{"friend_id", "ann@example.com"}, {"feed_id", ids[3]}}, bob},
      {"POST", "/sns/v0/feeds/top_comments/get", {}, cat},
      {"POST", "/sns/v0/book/feeds/get", {{"book_id", "moby-dick"}}, cat},
      {"GET", "/sns/v0/feeds/summary/get?friend_id=ann@example.com", {}, bob},
      {"POST", "/sns/v0/friends/note/list", {{"friend_id", "ann@example.com"}}, bob},
      {"POST", "/sns/v0/friends/summary/get", {{"friend_id", "ann@example.com"}}, bob},
      {"POST", "/sns/v0/friends/authority/get", {}, ann},
      {"POST", "/sns/v0/friends/follower/get", {{"friend_id", "ann@example.com"}}, bob},
      {"POST",
       "/sns/v0/friends/verify",
       {{"friend_id", "ann@example.com,cat@example.com,nobody"}},
       bob},
  };
  std::vector<std::string> before;
  for (const auto& a : asks) before.push_back(Send(*s, a.method, a.path, a.fields, a.cookies).body);
  EXPECT_NE(before[0].find("Ishmael"), std::string::npos) << before[0];
  EXPECT_NE(before[7].find("\"book_id\":\"walden\",\"count\":1"), std::string::npos) << before[7];
  for (const auto& b : before) EXPECT_EQ(b.find("\"result\":0"), b.size() - 11) << b;

  s.restart();
  ASSERT_TRUE((*s).running());
  for (size_t i = 0; i < asks.size(); ++i)
    EXPECT_EQ(Send(*s, asks[i].method, asks[i].path, asks[i].fields, asks[i].cookies).body,
              before[i])
        << asks[i].path;
  // The pending request can still be answered, and new feeds go on after
  // the kept ones.
  EXPECT_EQ(
      Send(*s, "POST", "/sns/v0/friends/accept", {{"friend_id", "cat@example.com"}}, ann).body, ok);
  post("note", cat, {{"book_id", "walden"}});
  EXPECT_EQ(ids.back(), std::to_string(std::stoll(ids[3]) + 1));

  // Taken back: an unfollow, a removed friend and a refused request stay
  // undone too.
  EXPECT_EQ(
      Send(*s, "POST", "/sns/v0/friends/unfollow", {{"friend_id", "ann@example.com"}}, cat).body,
      ok);
  EXPECT_EQ(
      Send(*s, "POST", "/sns/v0/friends/remove", {{"friend_id", "bob@example.com"}}, ann).body, ok);
  EXPECT_EQ(Send(*s, "POST", "/sns/v0/friends/add", {{"friend_id", "cat@example.com"}}, bob).body,
            ok);
  EXPECT_EQ(
      Send(*s, "POST", "/sns/v0/friends/refuse", {{"friend_id", "bob@example.com"}}, cat).body, ok);
  const std::string relations =
      Send(*s, "POST", "/sns/v0/friends/verify",
           {{"friend_id", "ann@example.com,bob@example.com,cat@example.com"}}, cat)
          .body;
  s.restart();
  EXPECT_EQ(Send(*s, "POST", "/sns/v0/friends/verify",
                 {{"friend_id", "ann@example.com,bob@example.com,cat@example.com"}}, cat)
                .body,
            relations);
  EXPECT_EQ(
      Send(*s, "POST", "/sns/v0/friends/accept", {{"friend_id", "bob@example.com"}}, cat).body,
      "{\"result\":2}");
  EXPECT_EQ(
      Send(*s, "POST", "/sns/v0/friends/remove", {{"friend_id", "ann@example.com"}}, bob).body,
      "{\"result\":2}");
  EXPECT_EQ(
      Send(*s, "POST", "/sns/v0/friends/unfollow", {{"friend_id", "ann@example.com"}}, cat).body,
      "{\"result\":2}");
}

TEST(SocialRoutes, ADataFolderFromBeforeTheSocialTablesMigratesAndKeepsItsAccounts) {
  std::ifstream in(std::string(SORVEL_TESTDATA) + "/service/store-before-social.sql");
  ASSERT_TRUE(in) << "no store fixture";
  const std::string dump((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  RestartedService s("social");
  s.stop();
  std::filesystem::remove(s.db());
  {
    auto db = SQLiteDatabase::databaseWithPath(NSString::fromUTF8(s.db()));
    ASSERT_TRUE(db->open());
    ASSERT_TRUE(db->executeStatements(NSString::fromUTF8(dump))) << db->lastErrorMessage()->utf8();
    db->close();
  }
  s.start();
  ASSERT_TRUE((*s).running());
  // The old account signs in and the area stores again, over a restart.
  auto login = Send(*s, "POST", "/account/v0/login",
                    {{"email", "ann@example.com"}, {"password", "a long password"}});
  auto json = as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(
      NSData::dataWithBytes_length(login.body.data(), login.body.size()), 0, nullptr));
  auto data = json ? json->objectForKeyAs<NSDictionary>("data"_ns) : nullptr;
  auto token = data ? data->objectForKeyAs<NSString>("token"_ns) : nullptr;
  ASSERT_TRUE(token) << login.body;
  const std::string ann = "user_id=ann@example.com; token=" + token->utf8() + "; device_id=D003-x";
  auto posted =
      Send(*s, "POST", "/sns/v0/feeds/note/add", {{"book_id", "walden"}, {"notes", "woods"}}, ann);
  EXPECT_EQ(FeedID(posted), "5001") << posted.body;
  s.restart();
  auto own = Send(*s, "POST", "/sns/v0/feeds/own", {}, ann);
  EXPECT_NE(own.body.find("\"feed_id\":\"5001\",\"feed_type\":1,\"notes\":\"woods\""),
            std::string::npos)
      << own.body;
}

TEST(SocialRoutes, AChangeTheStoreRefusesIsAnErrorAndIsNotShown) {
  RestartedService s("social");
  const std::string ann = SignUp(*s, "ann@example.com");
  ASSERT_FALSE(ann.empty());
  EXPECT_EQ(Send(*s, "POST", "/sns/v0/feeds/own", {}, ann).body, "{\"feeds\":[],\"result\":0}");
  {
    auto db = SQLiteDatabase::databaseWithPath(NSString::fromUTF8(s.db()));
    ASSERT_TRUE(db->open());
    ASSERT_TRUE(
        db->executeStatements("DROP TABLE social_feed_fields; DROP TABLE social_follows"_ns));
    db->close();
  }
  EXPECT_EQ(
      Send(*s, "POST", "/sns/v0/feeds/note/add", {{"book_id", "walden"}, {"notes", "woods"}}, ann)
          .status,
      500);
  EXPECT_EQ(
      Send(*s, "POST", "/sns/v0/friends/follow", {{"friend_id", "bob@example.com"}}, ann).status,
      500);
  EXPECT_EQ(Send(*s, "POST", "/sns/v0/feeds/own", {}, ann).body, "{\"feeds\":[],\"result\":0}");
  EXPECT_EQ(
      Send(*s, "POST", "/sns/v0/friends/following/get", {{"friend_id", "ann@example.com"}}, ann)
          .body,
      "{\"following\":[],\"result\":0}");
}

TEST(MicroblogRoutes, TheLoginPageServesOnlyTheRegisteredAppAndRedirect) {
  ServiceFixture s;
  auto& core = s.service();
  core.setSetting(MicroblogRoutes::kAppKeySetting, "123456789");
  core.setSetting(MicroblogRoutes::kAppSecretSetting, "secret");
  core.setSetting(MicroblogRoutes::kRedirectSetting, "http://app.example/");
  MicroblogRoutes::addUser(core, "reader", "pass", 42, "R");
  struct Case {
    const char* query;
    int status;
  } cases[] = {
      {"?client_id=123456789&response_type=code&redirect_uri=http%3A%2F%2Fapp.example%2F&state=s",
       200},
      {"?client_id=999&response_type=code&redirect_uri=http%3A%2F%2Fapp.example%2F", 400},
      {"?client_id=123456789&response_type=code&redirect_uri=http%3A%2F%2Fevil.example%2F", 400},
      {"?client_id=123456789&response_type=token&redirect_uri=http%3A%2F%2Fapp.example%2F", 400},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Send(s, "GET", std::string("/microblog/oauth2/authorize") + c.query).status, c.status)
        << c.query;
  // A state with markup comes back escaped in the form, and encoded in the
  // redirect.
  auto page =
      Send(s, "GET",
           "/microblog/oauth2/authorize?client_id=123456789&response_type=code&redirect_uri="
           "http%3A%2F%2Fapp.example%2F&state=%27%3E%3Cscript%3E");
  EXPECT_EQ(page.body.find("<script>"), std::string::npos);
  auto login = Send(s, "POST", "/microblog/oauth2/authorize",
                    {{"client_id", "123456789"},
                     {"redirect_uri", "http://app.example/"},
                     {"state", "a&b"},
                     {"userId", "reader"},
                     {"passwd", "pass"}});
  EXPECT_EQ(login.location.rfind("http://app.example/?code=", 0), 0u) << login.location;
  EXPECT_NE(login.location.find("&state=a%26b"), std::string::npos) << login.location;
  // Without a token the API answers the token error.
  auto show = Send(s, "GET", "/microblog/2/users/show.json?uid=42");
  EXPECT_EQ(show.status, 401);
  EXPECT_NE(show.body.find("21301"), std::string::npos);
  auto forged = Send(s, "GET", "/microblog/2/users/show.json?uid=42&access_token=forged");
  EXPECT_NE(forged.body.find("21332"), std::string::npos);
}

}  // namespace

namespace {

// A reader's note is markup to whoever shows it: every feed answer writes
// its "<", ">" and "&" escaped in the JSON strings, the same text to a
// JSON reader.
TEST(SocialRoutes, FeedTextComesBackWithItsMarkupEscaped) {
  ServiceFixture s;
  ASSERT_TRUE(s.running());
  s.service().setSetting(AccountRoutes::kIterationsSetting, "1000");
  const std::string ann = SignUp(s, "ann@example.com"), bob = SignUp(s, "bob@example.com");
  ASSERT_FALSE(ann.empty() || bob.empty());
  const std::string note = "<p>a & b</p><script>alert(1)</script>";
  const auto added = Send(
      s, "POST", "/sns/v0/feeds/note/add",
      {{"book_id", "moby-dick"}, {"book_name", "M"}, {"notes", note}, {"reftext", "<b>"}}, ann);
  ASSERT_FALSE(FeedID(added).empty()) << added.body;
  const std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> asks =
      {
          {"/sns/v0/feeds/get", {{"friend_id", "ann@example.com"}}},
          {"/sns/v0/feeds/top_comments/get", {}},
          {"/sns/v0/book/feeds/get", {{"book_id", "moby-dick"}}},
          {"/sns/v0/feeds/own", {}},
      };
  for (const auto& [path, fields] : asks) {
    SCOPED_TRACE(path);
    const auto r = Send(s, "POST", path, fields, path == "/sns/v0/feeds/own" ? ann : bob);
    EXPECT_EQ(r.body.find_first_of("<>&"), std::string::npos) << r.body;
    EXPECT_NE(r.body.find("\\u003cp\\u003ea \\u0026 b\\u003c/p\\u003e\\u003cscript\\u003e"),
              std::string::npos)
        << r.body;
    auto json = as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(
        NSData::dataWithBytes_length(r.body.data(), r.body.size()), 0, nullptr));
    EXPECT_TRUE(json) << "still JSON";
  }
}

}  // namespace
