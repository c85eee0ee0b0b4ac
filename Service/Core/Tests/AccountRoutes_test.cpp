#include "Service/Core/Header/AccountRoutes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Net/Header/HTTPRequest.h"
#include "Service/Core/Header/ServiceFixture.h"

namespace {

struct Answer {
  int http = 0;
  int code = -1;
  Ref<NSDictionary> data;
};

Answer send(ServiceFixture& s, const std::string& method, const std::string& path,
            const std::vector<std::pair<std::string, std::string>>& fields,
            const std::string& cookieLine = "") {
  auto url = NSURL::URLWithString(NSString::fromUTF8(s.url(path)));
  Ref<HTTPRequest> r;
  if (method == "POST") {
    auto f = HTTPFormRequest::requestWithURL(url);
    for (const auto& [k, v] : fields)
      f->addPostValue_forKey(NSString::fromUTF8(v), NSString::fromUTF8(k));
    f->setRequestMethod("POST"_ns);
    r = f;
  } else {
    r = HTTPRequest::requestWithURL(url);
  }
  r->setUseCookiePersistence(false);
  if (!cookieLine.empty()) r->addRequestHeader_value("Cookie"_ns, NSString::fromUTF8(cookieLine));
  r->startSynchronous();
  Answer a;
  a.http = r->responseStatusCode();
  auto json = as<NSDictionary>(
      NSJSONSerialization::JSONObjectWithData_options_error(r->responseData(), 0, nullptr));
  if (auto status = json ? json->objectForKeyAs<NSDictionary>("status"_ns) : nullptr)
    a.code = static_cast<int>(as<NSNumber>(status->objectForKey("code"_ns))->integerValue());
  if (json) a.data = json->objectForKeyAs<NSDictionary>("data"_ns);
  return a;
}

std::string text(const Ref<NSDictionary>& d, const char* key) {
  auto s = d ? as<NSString>(d->objectForKey(NSString::fromUTF8(key))) : nullptr;
  return s ? s->utf8() : "";
}

std::string storeBytes(ServiceFixture& s) {
  std::ifstream in(s.dataDir() / "service.db", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class AccountRoutesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Cheap hashing keeps the tests quick; the cost is the same code path.
    s.service().setSetting(AccountRoutes::kIterationsSetting, "1000");
    s.service().setSetting(AccountRoutes::kDeviceKeySetting, "test-device-key");
  }
  ServiceFixture s;
};

TEST_F(AccountRoutesTest, RegisterLoginCheckAndLogout) {
  const std::string email = "reader@example.com", password = "correct horse";
  auto reg = send(s, "POST", "/account/v0/register", {{"email", email}, {"password", password}},
                  "device_id=D003-1");
  ASSERT_EQ(reg.code, 0);
  EXPECT_EQ(text(reg.data, "user_id"), email);
  std::string t1 = text(reg.data, "token");
  EXPECT_EQ(t1.size(), 64u);

  // The same address again, in another case, is taken.
  EXPECT_EQ(send(s, "POST", "/account/v0/register",
                 {{"email", "Reader@Example.com"}, {"password", password}})
                .code,
            AccountRoutes::kAccountExists);

  auto in = send(s, "POST", "/account/v0/login", {{"email", email}, {"password", password}});
  ASSERT_EQ(in.code, 0);
  std::string t2 = text(in.data, "token");
  EXPECT_NE(t1, t2);

  std::string session = "user_id=" + email + "; token=" + t2;
  auto check = send(s, "GET", "/account/v0/token", {}, session);
  EXPECT_EQ(check.code, 0);
  EXPECT_EQ(text(check.data, "user_id"), email);
  // A token is bound to its user.
  EXPECT_EQ(send(s, "GET", "/account/v0/token", {}, "user_id=other@example.com; token=" + t2).code,
            AccountRoutes::kTokenExpired);

  EXPECT_EQ(send(s, "POST", "/account/v0/logout", {}, session).code, 0);
  EXPECT_EQ(send(s, "GET", "/account/v0/token", {}, session).code, AccountRoutes::kTokenExpired);
  // The first session is still good.
  EXPECT_EQ(send(s, "GET", "/account/v0/token", {}, "user_id=" + email + "; token=" + t1).code, 0);

  // Neither the password nor a token is in the store.
  std::string bytes = storeBytes(s);
  EXPECT_EQ(bytes.find(password), std::string::npos);
  EXPECT_EQ(bytes.find(t1), std::string::npos);
  EXPECT_EQ(bytes.find(t2), std::string::npos);
}

// The profile is a passport account's: an e-mail account and a session
// that does not hold are refused; a seeded profile replaces the empty one.
TEST_F(AccountRoutesTest, PassportProfileIsThePassportUsersOnly) {
  ASSERT_TRUE(AccountRoutes::addPassportUser(s.service(), "reader42", "a long password"));
  auto in = send(s, "POST", "/account/v0/passport/login",
                 {{"username", "reader42"}, {"password", "a long password"}});
  ASSERT_EQ(in.code, 0);
  const std::string session = "user_id=reader42; token=" + text(in.data, "token");
  auto empty = send(s, "GET", "/account/v0/passport/profile", {}, session);
  EXPECT_EQ(empty.code, 0);
  EXPECT_EQ(text(empty.data, "userName"), "");
  AccountRoutes::setPassportProfile(s.service(), "reader42", "Ann Reader", "http://h/a.png");
  auto seeded = send(s, "GET", "/account/v0/passport/profile", {}, session);
  EXPECT_EQ(text(seeded.data, "userName"), "Ann Reader");
  EXPECT_EQ(text(seeded.data, "icon"), "http://h/a.png");

  auto reg = send(s, "POST", "/account/v0/register",
                  {{"email", "e@example.com"}, {"password", "a long password"}});
  ASSERT_EQ(reg.code, 0);
  EXPECT_EQ(send(s, "GET", "/account/v0/passport/profile", {},
                 "user_id=e@example.com; token=" + text(reg.data, "token"))
                .code,
            AccountRoutes::kBadRequest);
  EXPECT_EQ(send(s, "GET", "/account/v0/passport/profile", {}, "user_id=reader42; token=0000").code,
            AccountRoutes::kTokenExpired);
  EXPECT_EQ(send(s, "GET", "/account/v0/passport/profile", {}).code, AccountRoutes::kTokenExpired);
}

TEST_F(AccountRoutesTest, RefusedRequests) {
  ASSERT_EQ(
      send(s, "POST", "/account/v0/register",
           {{"email", "a');DROP/**/TABLE/**/account_users;--@x.org"}, {"password", "secret1"}})
          .code,
      0);
  struct Case {
    const char* what;
    const char* path;
    std::vector<std::pair<std::string, std::string>> fields;
    int code;
  } cases[] = {
      {"no @",
       "/account/v0/register",
       {{"email", "nobody"}, {"password", "secret1"}},
       AccountRoutes::kBadRequest},
      {"space in address",
       "/account/v0/register",
       {{"email", "a b@x.org"}, {"password", "secret1"}},
       AccountRoutes::kBadRequest},
      {"short password",
       "/account/v0/register",
       {{"email", "b@x.org"}, {"password", "12345"}},
       AccountRoutes::kBadRequest},
      {"huge password",
       "/account/v0/register",
       {{"email", "c@x.org"}, {"password", std::string(2000, 'p')}},
       AccountRoutes::kBadRequest},
      {"wrong password",
       "/account/v0/login",
       {{"email", "a');DROP/**/TABLE/**/account_users;--@x.org"}, {"password", "secret2"}},
       AccountRoutes::kWrongPassword},
      {"unknown address",
       "/account/v0/login",
       {{"email", "who@x.org"}, {"password", "secret1"}},
       AccountRoutes::kWrongPassword},
      {"no fields", "/account/v0/login", {}, AccountRoutes::kWrongPassword},
  };
  for (const auto& c : cases) EXPECT_EQ(send(s, "POST", c.path, c.fields).code, c.code) << c.what;
  // The quoted address is an address like any other.
  EXPECT_EQ(
      send(s, "POST", "/account/v0/login",
           {{"email", "a');DROP/**/TABLE/**/account_users;--@x.org"}, {"password", "secret1"}})
          .code,
      0);
  EXPECT_EQ(send(s, "GET", "/account/v0/token", {}, "user_id=a@x.org").code,
            AccountRoutes::kTokenExpired);
  EXPECT_EQ(send(s, "GET", "/account/v0/token", {}, "").code, AccountRoutes::kDeviceRefused);
}

TEST_F(AccountRoutesTest, ExpiredTokensAreRefused) {
  auto reg =
      send(s, "POST", "/account/v0/register", {{"email", "e@x.org"}, {"password", "secret1"}});
  ASSERT_EQ(reg.code, 0);
  s.service().store()->inDatabase([](const Ref<SQLiteDatabase>& db) {
    db->executeUpdate("UPDATE account_tokens SET expires = 0"_ns);
  });
  std::string session = "user_id=e@x.org; token=" + text(reg.data, "token");
  EXPECT_EQ(send(s, "GET", "/account/v0/token", {}, session).code, AccountRoutes::kTokenExpired);
  EXPECT_EQ(send(s, "POST", "/account/v0/logout", {}, session).code, AccountRoutes::kTokenExpired);
}

TEST_F(AccountRoutesTest, AnonymousDevicePair) {
  using namespace std::chrono;
  long now =
      static_cast<long>(duration_cast<seconds>(system_clock::now().time_since_epoch()).count());
  auto pair = [](const std::string& key, const std::string& device, long ts) {
    std::string t = std::to_string(ts);
    return "device_id=" + device + "; en_ts=" + t +
           "; en_device_id=" + AccountRoutes::deviceSignature(key, device, t);
  };
  auto ok = send(s, "POST", "/account/v0/anonymous", {}, pair("test-device-key", "D003-AB", now));
  ASSERT_EQ(ok.code, 0);
  EXPECT_EQ(text(ok.data, "token").size(), 64u);
  EXPECT_EQ(send(s, "GET", "/account/v0/token", {}, pair("test-device-key", "D003-AB", now)).code,
            0);

  struct Case {
    const char* what;
    std::string cookies;
  } refused[] = {
      {"other key", pair("another-key", "D003-AB", now)},
      {"stale time", pair("test-device-key", "D003-AB", now - 2 * 3600)},
      {"pair of another device",
       "device_id=D003-XY; en_ts=" + std::to_string(now) + "; en_device_id=" +
           AccountRoutes::deviceSignature("test-device-key", "D003-AB", std::to_string(now))},
      {"no pair", "device_id=D003-AB"},
      {"time not a number", "device_id=D003-AB; en_ts=12ab; en_device_id=00"},
  };
  for (const auto& c : refused)
    EXPECT_EQ(send(s, "POST", "/account/v0/anonymous", {}, c.cookies).code,
              AccountRoutes::kDeviceRefused)
        << c.what;

  // Without a key set up nobody signs in anonymously.
  s.service().setSetting(AccountRoutes::kDeviceKeySetting, "");
  EXPECT_EQ(send(s, "POST", "/account/v0/anonymous", {}, pair("", "D003-AB", now)).code,
            AccountRoutes::kDeviceRefused);
}

TEST(AccountRoutes, DeviceSignatureIsHmacSha256) {
  // As `openssl dgst -sha256 -hmac Jefe` of "D003-1&1700000000".
  EXPECT_EQ(AccountRoutes::deviceSignature("Jefe", "D003-1", "1700000000"),
            "2178c13a92c3e8ef80830361bdacd5e584d1e2216c842e5998df0cf193ebbf1f");
}

}  // namespace
