// Who may use the social and microblog stand-ins and what they refuse; the
// app's side is tested with the social client and the microblog client.
#include <gtest/gtest.h>

#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Net/Header/HTTPRequest.h"
#include "Service/Core/Header/MicroblogRoutes.h"
#include "Service/Core/Header/ServiceFixture.h"
#include "Service/Core/Tests/RouteRequest.h"
#include "Service/Core/Header/SocialRoutes.h"

namespace {

struct Reply {
  int status = 0;
  std::string body;
  std::string location;
};

Reply Send(ServiceFixture& s, const std::string& method, const std::string& pathAndQuery,
           const std::vector<std::pair<std::string, std::string>>& fields = {}) {
  auto r = RouteRequest(s, method, pathAndQuery, fields, "");
  Reply out;
  r->setRedirectPolicyBlock([](const Ref<NSString>&, const Ref<NSString>&, long) { return true; });
  r->setRedirectRequestPolicyBlock([&](const Ref<NSURLRequest>& next, long) {
    out.location = next->URL()->absoluteString()->utf8();
    return false;
  });
  r->startSynchronous();
  out.status = r->responseStatusCode();
  if (auto d = r->responseData()) out.body.assign(static_cast<const char*>(d->bytes()), d->length());
  return out;
}

TEST(SocialRoutes, SignedOutAsksGetNothing) {
  ServiceFixture s;
  ASSERT_TRUE(s.running());
  for (const char* path : {"/sns/v0/friends/add", "/sns/v0/friends/summary/get", "/sns/v0/feeds/own",
                           "/sns/v0/feeds/note/add", "/sns/v0/book/feeds/get"})
    EXPECT_EQ(Send(s, "POST", path, {{"friend_id", "x"}}).body, "{\"result\":3}") << path;
  EXPECT_EQ(Send(s, "GET", "/message/v0/box/remind/unread_count?message_type=11").body, "{\"result\":3}");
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
      {"?client_id=123456789&response_type=code&redirect_uri=http%3A%2F%2Fapp.example%2F&state=s", 200},
      {"?client_id=999&response_type=code&redirect_uri=http%3A%2F%2Fapp.example%2F", 400},
      {"?client_id=123456789&response_type=code&redirect_uri=http%3A%2F%2Fevil.example%2F", 400},
      {"?client_id=123456789&response_type=token&redirect_uri=http%3A%2F%2Fapp.example%2F", 400},
  };
  for (const auto& c : cases) EXPECT_EQ(Send(s, "GET", std::string("/microblog/oauth2/authorize") + c.query).status, c.status) << c.query;
  // A state with markup comes back escaped in the form, and encoded in the
  // redirect.
  auto page = Send(s, "GET", "/microblog/oauth2/authorize?client_id=123456789&response_type=code&redirect_uri="
                             "http%3A%2F%2Fapp.example%2F&state=%27%3E%3Cscript%3E");
  EXPECT_EQ(page.body.find("<script>"), std::string::npos);
  auto login = Send(s, "POST", "/microblog/oauth2/authorize",
                    {{"client_id", "123456789"}, {"redirect_uri", "http://app.example/"}, {"state", "a&b"},
                     {"userId", "reader"}, {"passwd", "pass"}});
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
