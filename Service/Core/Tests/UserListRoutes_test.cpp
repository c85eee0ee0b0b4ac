// The favourites and cart routes: who may use them, what they keep and
// what they refuse.
#include "Service/Core/Header/UserListRoutes.h"

#include <gtest/gtest.h>

#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Net/Header/HTTPRequest.h"
#include "Service/Core/Header/AccountRoutes.h"
#include "Service/Core/Header/ServiceFixture.h"

namespace {

std::string S(const Ref<NSString>& s) { return s ? s->utf8() : "(nil)"; }

struct Answer {
  Ref<NSDictionary> json;
  long long result() const {
    auto n = json ? as<NSNumber>(json->objectForKey("result"_ns)) : nullptr;
    return n ? n->longLongValue() : -1;
  }
  std::vector<std::string> ids() const {
    std::vector<std::string> out;
    auto items = json ? as<NSArray>(json->objectForKey("items"_ns)) : nullptr;
    if (items)
      for (const id& o : *items)
        out.push_back(as<NSString>(as<NSDictionary>(o)->objectForKey("book_id"_ns))->utf8());
    return out;
  }
};

Answer Post(ServiceFixture& s, const std::string& path, const std::vector<std::string>& items,
            const std::string& cookies) {
  auto r = HTTPFormRequest::requestWithURL(NSURL::URLWithString(NSString::fromUTF8(s.url(path))));
  r->setRequestMethod("POST"_ns);
  for (const auto& v : items) r->addPostValue_forKey(NSString::fromUTF8(v), "item"_ns);
  r->setUseCookiePersistence(false);
  if (!cookies.empty()) r->addRequestHeader_value("Cookie"_ns, NSString::fromUTF8(cookies));
  r->startSynchronous();
  Answer a;
  if (auto body = r->responseData())
    a.json =
        as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(body, 0, nullptr));
  return a;
}

std::string SignUp(ServiceFixture& s, const std::string& email) {
  auto r = HTTPFormRequest::requestWithURL(
      NSURL::URLWithString(NSString::fromUTF8(s.url("/account/v0/register"))));
  r->addPostValue_forKey(NSString::fromUTF8(email), "email"_ns);
  r->addPostValue_forKey("a long password"_ns, "password"_ns);
  r->setUseCookiePersistence(false);
  r->startSynchronous();
  auto json = as<NSDictionary>(
      NSJSONSerialization::JSONObjectWithData_options_error(r->responseData(), 0, nullptr));
  auto data = json ? json->objectForKeyAs<NSDictionary>("data"_ns) : nullptr;
  auto token = data ? as<NSString>(data->objectForKey("token"_ns)) : nullptr;
  return "user_id=" + email + "; token=" + (token ? token->utf8() : "") + "; device_id=D003-x";
}

TEST(UserListRoutes, ListsKeepTheOrderOfAdditionsPerUserAndKind) {
  ServiceFixture s;
  s.service().setSetting(AccountRoutes::kIterationsSetting, "1000");
  const auto ann = SignUp(s, "ann@example.com"), bob = SignUp(s, "bob@example.com");
  EXPECT_EQ(Post(s, "/store/v0/user/favourite/add", {"sorvel-t2"}, ann).result(), 0);
  EXPECT_EQ(Post(s, "/store/v0/user/favourite/add", {"sorvel-t1"}, ann).result(), 0);
  EXPECT_EQ(Post(s, "/store/v0/user/favourite/add", {"sorvel-t2"}, ann).result(), 0);  // once only
  auto cart = Post(s, "/store/v0/user/cart/add", {"sorvel-t3", "unknown-1"}, ann);
  EXPECT_EQ(cart.result(), 0);
  EXPECT_EQ(S(as<NSString>(cart.json->objectForKey("msg"_ns))), "ok");

  auto favs = Post(s, "/store/v0/user/favourite", {}, ann);
  EXPECT_EQ(favs.result(), 0);
  EXPECT_EQ(favs.ids(), (std::vector<std::string>{"sorvel-t2", "sorvel-t1"}));
  // Catalog books come whole; others as their id alone.
  auto items = as<NSArray>(Post(s, "/store/v0/user/cart", {}, ann).json->objectForKey("items"_ns));
  ASSERT_EQ(items->count(), 2u);
  EXPECT_NE(as<NSDictionary>(items->objectAtIndex(0))->objectForKey("title"_ns), nullptr);
  EXPECT_EQ(as<NSDictionary>(items->objectAtIndex(1))->count(), 1u);
  EXPECT_TRUE(Post(s, "/store/v0/user/favourite", {}, bob).ids().empty());

  EXPECT_EQ(Post(s, "/store/v0/user/cart/remove", {"unknown-1", "sorvel-t9"}, ann).result(), 0);
  EXPECT_EQ(UserListRoutes::items(s.service(), "ann@example.com", "cart"),
            (std::vector<std::string>{"sorvel-t3"}));
}

TEST(UserListRoutes, RefusesStrangersAndBadItems) {
  ServiceFixture s;
  s.service().setSetting(AccountRoutes::kIterationsSetting, "1000");
  const auto ann = SignUp(s, "ann@example.com");
  struct Case {
    const char* path;
    std::vector<std::string> items;
    std::string cookies;
    long long result;
  } cases[] = {
      {"/store/v0/user/favourite", {}, "", 3},
      {"/store/v0/user/cart/add", {"sorvel-t1"}, "user_id=ann@example.com; token=forged", 3},
      {"/store/v0/user/cart/add", {"../etc"}, ann, 1},
      {"/store/v0/user/favourite/add", {"sorvel-t1", "a b"}, ann, 1},
      {"/store/v0/user/favourite/add", {}, ann, 1},
      {"/store/v0/user/cart/add", {std::string(129, 'x')}, ann, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Post(s, c.path, c.items, c.cookies).result(), c.result) << c.path;
  EXPECT_TRUE(UserListRoutes::items(s.service(), "ann@example.com", "favourite").empty());

  std::vector<std::string> full;
  for (size_t i = 0; i < UserListRoutes::kMaxItems; ++i) full.push_back("b" + std::to_string(i));
  UserListRoutes::setItems(s.service(), "ann@example.com", "cart", full);
  EXPECT_EQ(Post(s, "/store/v0/user/cart/add", {"one-more"}, ann).result(), 1);
  EXPECT_EQ(UserListRoutes::items(s.service(), "ann@example.com", "cart").size(),
            UserListRoutes::kMaxItems);
}

}  // namespace
