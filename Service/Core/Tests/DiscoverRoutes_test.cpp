// The discovery, book query and review routes: who may use them and what
// they answer; the app's side is tested with the personal centre and the
// composer.
#include "Service/Core/Header/DiscoverRoutes.h"

#include <gtest/gtest.h>

#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Net/Header/HTTPRequest.h"
#include "Service/Core/Header/AccountRoutes.h"
#include "Service/Core/Header/SerialRoutes.h"
#include "Service/Core/Header/ServiceFixture.h"
#include "Service/Core/Tests/RouteRequest.h"

namespace {

struct Answer {
  int status = 0;
  Ref<NSDictionary> json;
  long long result() const {
    auto n = json ? as<NSNumber>(json->objectForKey("result"_ns)) : nullptr;
    return n ? n->longLongValue() : -1;
  }
};

Answer Send(ServiceFixture& s, const std::string& method, const std::string& pathAndQuery,
            const std::vector<std::pair<std::string, std::string>>& fields,
            const std::string& cookies) {
  auto r = RouteRequest(s, method, pathAndQuery, fields, cookies);
  r->startSynchronous();
  Answer a;
  a.status = r->responseStatusCode();
  if (auto body = r->responseData())
    a.json =
        as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(body, 0, nullptr));
  return a;
}

struct Session {
  std::string cookies, token;
};

Session SignUp(ServiceFixture& s, const std::string& email) {
  auto a = Send(s, "POST", "/account/v0/register",
                {{"email", email}, {"password", "a long password"}}, "");
  auto data = a.json ? a.json->objectForKeyAs<NSDictionary>("data"_ns) : nullptr;
  auto token = data ? as<NSString>(data->objectForKey("token"_ns)) : nullptr;
  Session out;
  out.token = token ? token->utf8() : "";
  out.cookies = "user_id=" + email + "; token=" + out.token + "; device_id=D003-x";
  return out;
}

std::string Q(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      char b[4];
      snprintf(b, sizeof b, "%%%02X", c);
      out += b;
    }
  }
  return out;
}

class DiscoverRoutesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(s.running());
    s.service().setSetting(AccountRoutes::kIterationsSetting, "1000");
    ann = SignUp(s, "ann@example.com");
    bob = SignUp(s, "bob@example.com");
  }
  ServiceFixture s;
  Session ann, bob;
};

TEST_F(DiscoverRoutesTest, CountsAndReadBooksAreTheSignedInUsersWithAPair) {
  DiscoverRoutes::setCount(s.service(), "ann@example.com", "fav0", 9);
  DiscoverRoutes::setCount(s.service(), "bob@example.com", "fav0", 1);
  const std::vector<std::pair<std::string, std::string>> pair = {{"_t", "100"}, {"_c", "7"}};
  auto withPair = [&](std::vector<std::pair<std::string, std::string>> f) {
    f.insert(f.end(), pair.begin(), pair.end());
    return f;
  };
  struct Case {
    const char* what;
    Answer got;
    long long result, total;
  } cases[] = {
      {"ann's wish list",
       Send(s, "POST", "/discover/user/fav/list_favs", withPair({{"type", "0"}}), ann.cookies), 0,
       9},
      {"bob's",
       Send(s, "POST", "/discover/user/fav/list_favs", withPair({{"type", "0"}}), bob.cookies), 0,
       1},
      {"unseeded favourites",
       Send(s, "POST", "/discover/user/fav/list_favs", withPair({{"type", "1"}}), ann.cookies), 0,
       0},
      {"an unknown type",
       Send(s, "POST", "/discover/user/fav/list_favs", withPair({{"type", "2"}}), ann.cookies), 1,
       -1},
      {"no pair", Send(s, "POST", "/discover/user/fav/list_favs", {{"type", "0"}}, ann.cookies), 1,
       -1},
      {"a user id without its token",
       Send(s, "POST", "/discover/user/fav/list_favs", withPair({{"type", "0"}}),
            "user_id=ann@example.com; token=" + bob.token),
       3, -1},
      {"signed out", Send(s, "POST", "/discover/user/feed/list", pair, ""), 3, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.got.result(), c.result);
    auto total = c.got.json ? as<NSNumber>(c.got.json->objectForKey("total"_ns)) : nullptr;
    EXPECT_EQ(total ? total->longLongValue() : -1, c.total);
  }
  DiscoverRoutes::addReadBook(s.service(), "ann@example.com", "b1", "One", 50);
  DiscoverRoutes::addReadBook(s.service(), "ann@example.com", "b2", "Two", 60);
  auto page = Send(s, "POST", "/sync/readstat/books", withPair({{"timestamp", "60"}}), ann.cookies);
  auto data = page.json ? as<NSArray>(page.json->objectForKey("data"_ns)) : nullptr;
  ASSERT_TRUE(data);
  ASSERT_EQ(data->count(), 1u) << "older than the stamp only";
  // A read serial shows its cover and authors, as a catalog book does.
  SerialRoutes::makeGeneratedSerial(s.service(), 5, 2);
  SerialRoutes::setAuthorsAndCover(s.service(), 5, "A. Writer, B. Writer", "picture", "image/png");
  DiscoverRoutes::addReadBook(s.service(), "ann@example.com", "5", "Serial 5", 70);
  auto newest =
      Send(s, "POST", "/sync/readstat/books", withPair({{"timestamp", "0"}}), ann.cookies);
  auto first =
      newest.json
          ? as<NSDictionary>(as<NSArray>(newest.json->objectForKey("data"_ns))->objectAtIndex(0))
          : nullptr;
  ASSERT_TRUE(first);
  EXPECT_EQ(as<NSString>(first->objectForKey("cover"_ns))->utf8(),
            s.url("/store/v0/fiction/cover/5!m"));
  auto roles = as<NSArray>(first->objectForKey("role"_ns));
  ASSERT_TRUE(roles && roles->count() == 2);
  EXPECT_EQ(as<NSString>(as<NSArray>(roles->objectAtIndex(1))->objectAtIndex(1))->utf8(),
            "B. Writer");
  EXPECT_EQ(
      Send(s, "POST", "/sync/readstat/remove_book", withPair({{"book_id", "b1"}}), bob.cookies)
          .result(),
      0);
  EXPECT_EQ(DiscoverRoutes::readBookCount(s.service(), "ann@example.com"), 3)
      << "bob removes only his own";
}

TEST_F(DiscoverRoutesTest, TheBookQueryMatchesTitlesAndAuthorsLoosely) {
  struct Case {
    std::string keyword;
    size_t items;
  } cases[] = {
      {"lighthouse", 1},      // the service's own "The Lighthouse Keeper"
      {"LIGHT house", 1},     // case and spaces
      {"notes-on", 1},        // punctuation
      {"sorvel service", 3},  // the author of all three
      {"nothing like it", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keyword);
    auto a = Send(s, "GET", "/store/v0/lib/query?s=" + Q(c.keyword) + "&start=0&count=50", {}, "");
    ASSERT_EQ(a.result(), 0);
    auto items = as<NSArray>(a.json->objectForKey("items"_ns));
    ASSERT_TRUE(items);
    EXPECT_EQ(items->count(), c.items);
    if (!items->count()) continue;
    auto first = as<NSDictionary>(items->objectAtIndex(0));
    auto role = as<NSArray>(first->objectForKey("role"_ns));
    ASSERT_TRUE(role && role->count() == 1);
    EXPECT_EQ(as<NSArray>(role->objectAtIndex(0))->count(), 2u);
  }
  auto one = Send(s, "GET", "/store/v0/lib/query?s=sorvel&count=2", {}, "");
  EXPECT_EQ(as<NSArray>(one.json->objectForKey("items"_ns))->count(), 2u);
}

TEST_F(DiscoverRoutesTest, AReviewNeedsTheFormKeyOfItsOwnSession) {
  const std::string key = DiscoverRoutes::reviewFormKey(s.service(), ann.token);
  ASSERT_EQ(key.size(), 64u);
  EXPECT_NE(key, DiscoverRoutes::reviewFormKey(s.service(), bob.token));
  const std::string review =
      "/store/v0/review/add?book_id=moby-dick&score=4&title=&content=" + Q("Call me & ?");
  struct Case {
    const char* what;
    std::string query, cookies;
    int status;
    long long result;
  } cases[] = {
      {"no key (an image on another page)", review, ann.cookies, 403, 1},
      {"bob's key with ann's cookies",
       review + "&key=" + DiscoverRoutes::reviewFormKey(s.service(), bob.token), ann.cookies, 403,
       1},
      {"a key but no session", review + "&key=" + key, "", 403, 3},
      {"a score outside 1 to 5", "/store/v0/review/add?book_id=moby-dick&score=6&key=" + key,
       ann.cookies, 200, 1},
      {"ann's own key", review + "&key=" + key, ann.cookies, 200, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto a = Send(s, "GET", c.query, {}, c.cookies);
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a.result(), c.result);
  }
  EXPECT_EQ(DiscoverRoutes::reviewCount(s.service(), "moby-dick"), 1);
  auto list = Send(s, "GET", "/store/v0/review/list?book_id=moby-dick", {}, "");
  auto items = as<NSArray>(list.json->objectForKey("items"_ns));
  ASSERT_TRUE(items && items->count() == 1);
  auto item = as<NSDictionary>(items->objectAtIndex(0));
  EXPECT_EQ(as<NSString>(item->objectForKey("content"_ns))->utf8(), "Call me & ?");
  EXPECT_EQ(as<NSNumber>(item->objectForKey("score"_ns))->longLongValue(), 4);
}

}  // namespace
