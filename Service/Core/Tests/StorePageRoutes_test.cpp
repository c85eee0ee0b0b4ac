#include "Service/Core/Header/StorePageRoutes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Net/Header/HTTPRequest.h"
#include "Service/Core/Header/DiscoverRoutes.h"
#include "Service/Core/Header/PurchaseRoutes.h"
#include "Service/Core/Header/SerialRoutes.h"
#include "Service/Core/Header/ServiceFixture.h"
#include "Service/Core/Header/StoreBookRoutes.h"
#include "Service/Core/Header/UserListRoutes.h"
#include "Service/Core/Tests/RouteRequest.h"

namespace {

struct Answer {
  int status = 0;
  std::string body;
};

Answer Get(const std::string& url, const std::string& cookie = "") {
  auto r = HTTPRequest::requestWithURL(NSURL::URLWithString(NSString::fromUTF8(url)));
  r->setUseCookiePersistence(false);
  if (!cookie.empty()) r->addRequestHeader_value("Cookie"_ns, NSString::fromUTF8(cookie));
  r->startSynchronous();
  auto d = r->responseData();
  return {r->responseStatusCode(),
          d ? std::string(static_cast<const char*>(d->bytes()), d->length()) : ""};
}

bool Has(const std::string& body, const std::string& part) {
  return body.find(part) != std::string::npos;
}

TEST(StorePageRoutes, PagesFollowTheReadersCookies) {
  ServiceFixture service;
  ASSERT_TRUE(service.running());
  struct Case {
    const char* path;
    const char* cookie;
    std::vector<std::string> present, absent;
  } cases[] = {
      {"/hs/market",
       "",
       {"欢迎来到书城", "Notes on Rain",
        "\xC2\xA5"
        "1.20"},
       {"id=\"personal\"", "class=\"pad\""}},
      {"/hd/market", "", {"class=\"pad\"", "Notes on Rain"}, {}},
      {"/hs/market", "is_western=true", {"Welcome to the store", "Free"}, {"欢迎来到书城"}},
      // The name comes encoded twice, as the app sets it; markup in it stays text.
      {"/hs/market", "user_name=%253Cb%253ELin%2526Co", {"你好，&lt;b&gt;Lin&amp;Co"}, {"<b>Lin"}},
      {"/hs/market", "token=t0", {"id=\"personal\""}, {}},
      {"/hs/market", "token=", {}, {"id=\"personal\""}},
      {"/hs/feed", "", {"Notes on Rain"}, {}},
      {"/hs/channel/free", "", {"The Lighthouse Keeper"}, {"Notes on Rain"}},
      {"/hs/book/0?source=1&source_id=sorvel-t2",
       "",
       {"Notes on Rain", "var bookID = \"sorvel-t2\""},
       {}},
      {"/hs/book/0?source=1&source_id=nope", "", {"没有这本书"}, {"var bookID"}},
      // An id the catalog lacks is not echoed into the page.
      {"/hs/book/0?source=1&source_id=%3C%2Fscript%3E",
       "",
       {"没有这本书"},
       {"var bookID", "</script></script>"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.cookie);
    auto a = Get(service.url(c.path), c.cookie);
    EXPECT_EQ(a.status, 200);
    for (const auto& p : c.present) EXPECT_TRUE(Has(a.body, p)) << p;
    for (const auto& p : c.absent) EXPECT_FALSE(Has(a.body, p)) << p;
  }
  // Channel names are plain words; anything else is no page.
  EXPECT_EQ(Get(service.url("/hs/channel/a.b")).status, 404);
  EXPECT_EQ(Get(service.url("/hx/market")).status, 404);
}

// The market lists the serials on sale, each row opening one; none, no section.
TEST(StorePageRoutes, TheMarketListsSerials) {
  ServiceFixture service;
  ASSERT_TRUE(service.running());
  EXPECT_FALSE(Has(Get(service.url("/hs/market")).body, "id=\"serials\""));
  SerialRoutes::makeSerial(service.service(), 77, "Tide <Notes>",
                           {{"One", "<html><body><p>a</p></body></html>"},
                            {"Two", "<html><body><p>b</p></body></html>"}});
  auto a = Get(service.url("/hs/market"));
  EXPECT_TRUE(Has(a.body, "id=\"serials\"")) << a.body;
  EXPECT_TRUE(Has(a.body, "data-serial=\"77\""));
  EXPECT_TRUE(Has(a.body, "Tide &lt;Notes&gt;"));
  EXPECT_TRUE(Has(a.body, "共 2 章，第一章免费"));
  EXPECT_TRUE(
      Has(Get(service.url("/hs/market"), "is_western=true").body, "2 chapters, the first free"));
}

// A reader signed up at the service, and the cookies the store pages' web
// view sends for them: the user id encoded twice, as the app sets it.
struct Reader {
  std::string email, token, pageCookies;
};

Reader SignUp(ServiceFixture& s, const std::string& email) {
  auto r = RouteRequest(s, "POST", "/account/v0/register",
                        {{"email", email}, {"password", "a long password"}});
  r->startSynchronous();
  auto json = as<NSDictionary>(
      NSJSONSerialization::JSONObjectWithData_options_error(r->responseData(), 0, nullptr));
  auto data = json ? json->objectForKeyAs<NSDictionary>("data"_ns) : nullptr;
  auto token = data ? as<NSString>(data->objectForKey("token"_ns)) : nullptr;
  Reader out{email, token ? token->utf8() : ""};
  std::string twice;
  for (char c : email) twice += c == '@' ? std::string("%2540") : std::string(1, c);
  out.pageCookies = "device_id=D-1; user_id=" + twice + "; token=" + out.token;
  return out;
}

Ref<NSDictionary> JsonOf(const Answer& a) {
  return as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(
      NSData::dataWithBytes_length(a.body.data(), a.body.size()), 0, nullptr));
}

std::string Msg(const Answer& a) {
  auto j = JsonOf(a);
  auto m = j ? as<NSString>(j->objectForKey("msg"_ns)) : nullptr;
  return m ? m->utf8() : "(none)";
}

// The text between a page's "var <name> = \"" and the next quote.
std::string ScriptText(const std::string& body, const std::string& name) {
  const std::string lead = "var " + name + " = \"";
  auto at = body.find(lead);
  if (at == std::string::npos) return "(absent)";
  at += lead.size();
  return body.substr(at, body.find('"', at) - at);
}

// The book page carries the key its review composer's answer is posted
// with; the review is stored, listed and shown on the page, and a review
// the service refuses says why.
TEST(StorePageRoutes, AReviewIsPostedWithThePagesKeyAndShownThere) {
  ServiceFixture service;
  ASSERT_TRUE(service.running());
  const Reader ann = SignUp(service, "ann@example.com");
  ASSERT_FALSE(ann.token.empty());
  const std::string page = "/hs/book/0?source=1&source_id=sorvel-t2";
  auto before = Get(service.url(page), ann.pageCookies);
  EXPECT_TRUE(Has(before.body, "还没有书评")) << before.body;
  const std::string key = ScriptText(before.body, "reviewKey");
  EXPECT_EQ(key, DiscoverRoutes::reviewFormKey(service.service(), ann.token));
  EXPECT_EQ(ScriptText(Get(service.url(page)).body, "reviewKey"), "") << "signed out: no key";

  // Posted as the page posts it: a form, so a long text fits.
  auto post = [&](const std::string& score, const std::string& title, const std::string& content,
                  const std::string& cookies) {
    auto r = RouteRequest(service, "POST", "/store/v0/review/add",
                          {{"book_id", "sorvel-t2"},
                           {"score", score},
                           {"title", title},
                           {"content", content},
                           {"key", key}},
                          cookies);
    r->startSynchronous();
    auto d = r->responseData();
    return Answer{r->responseStatusCode(),
                  d ? std::string(static_cast<const char*>(d->bytes()), d->length()) : ""};
  };
  struct Refusal {
    const char* what;
    std::string score, content, cookies, msg;
  } refusals[] = {
      {"no rating", "0", "Fine", ann.pageCookies, "请先评分"},
      {"blank text", "4", " \n ", ann.pageCookies, "请写下书评内容"},
      {"too long", "4", std::string(DiscoverRoutes::kMaxReviewBytes + 1, 'a'), ann.pageCookies,
       "书评太长了，请删减一些"},
      {"in English", "4", "", ann.pageCookies + "; is_western=true", "Please write your review"},
  };
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.what);
    auto a = post(c.score, "", c.content, c.cookies);
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(Msg(a), c.msg);
  }
  EXPECT_EQ(DiscoverRoutes::reviewCount(service.service(), "sorvel-t2"), 0);

  auto stored = post("4", "Rain <all> day", "Quiet & kind.", ann.pageCookies);
  ASSERT_EQ(stored.status, 200);
  EXPECT_TRUE(Has(stored.body, "\"result\":0")) << stored.body;
  auto list = Get(service.url("/store/v0/review/list?book_id=sorvel-t2"));
  EXPECT_TRUE(Has(list.body, "Quiet \\u0026 kind.")) << list.body;  // JSON writes & escaped
  auto after = Get(service.url(page), ann.pageCookies);
  EXPECT_FALSE(Has(after.body, "还没有书评"));
  EXPECT_TRUE(Has(after.body, "\xE2\x98\x85\xE2\x98\x85\xE2\x98\x85\xE2\x98\x85\xE2\x98\x86"))
      << "four stars of five";
  EXPECT_TRUE(Has(after.body, "Rain &lt;all&gt; day"));
  EXPECT_TRUE(Has(after.body, "Quiet &amp; kind."));
}

// The wish list, the cart and both book-list pages: a signed-out reader is
// asked to sign in, an empty list says so in words of its own, and a
// list's books open their pages.
TEST(StorePageRoutes, TheReadersListPagesShowTheirBooksOrSayTheyAreEmpty) {
  ServiceFixture service;
  ASSERT_TRUE(service.running());
  const Reader ann = SignUp(service, "ann@example.com");
  struct Case {
    const char* path;
    std::string empty;
  } pages[] = {
      {"/hs/user/wish", "还没有想读的书"},
      {"/hs/user/cart", "购物车是空的"},
      {"/hs/user/feed_collect", "还没有收藏的书单"},
      {"/hd/user/feed", "还没有人推荐书单"},
  };
  for (const auto& c : pages) {
    SCOPED_TRACE(c.path);
    auto a = Get(service.url(c.path), ann.pageCookies);
    EXPECT_EQ(a.status, 200);
    EXPECT_TRUE(Has(a.body, c.empty)) << a.body;
    EXPECT_FALSE(Has(a.body, "data-book=")) << "no books";
    if (std::string(c.path) != "/hd/user/feed")
      EXPECT_TRUE(Has(Get(service.url(c.path)).body, "登录后就能看到这里的书")) << "signed out";
  }
  EXPECT_TRUE(Has(Get(service.url("/hd/user/feed")).body, "class=\"pad\""));

  // The lists filled: the books marked, the cart's two with their total, a
  // recommendation the reader made and one they collected.
  UserListRoutes::setItems(service.service(), ann.email, "favourite", {"sorvel-t2"});
  UserListRoutes::setItems(service.service(), ann.email, "cart", {"sorvel-t2", "sorvel-t3"});
  auto feed = RouteRequest(service, "POST", "/sns/v0/feeds/book/add",
                           {{"book_id", "sorvel-t1"}, {"content", "For a slow <evening>"}},
                           "user_id=ann@example.com; token=" + ann.token);
  feed->startSynchronous();
  auto answer = as<NSDictionary>(
      NSJSONSerialization::JSONObjectWithData_options_error(feed->responseData(), 0, nullptr));
  auto feedID = answer ? as<NSString>(answer->objectForKey("feed_id"_ns)) : nullptr;
  ASSERT_TRUE(feedID) << "the feed is stored";
  UserListRoutes::setItems(service.service(), ann.email, "feed", {feedID->utf8(), "99999"});
  struct Full {
    const char* path;
    std::vector<std::string> present;
  } full[] = {
      {"/hs/user/wish", {"data-book=\"sorvel-t2\"", "Notes on Rain"}},
      {"/hs/user/cart", {"data-book=\"sorvel-t2\"", "data-book=\"sorvel-t3\"", "id=\"total\""}},
      {"/hs/user/feed_collect", {"data-book=\"sorvel-t1\"", "For a slow &lt;evening&gt;"}},
      {"/hs/user/feed", {"data-book=\"sorvel-t1\"", "For a slow &lt;evening&gt;"}},
  };
  for (const auto& c : full) {
    SCOPED_TRACE(c.path);
    auto a = Get(service.url(c.path), ann.pageCookies);
    EXPECT_FALSE(Has(a.body, "id=\"empty\"")) << a.body;
    for (const auto& p : c.present) EXPECT_TRUE(Has(a.body, p)) << p;
  }
  EXPECT_EQ(Get(service.url("/hs/user/other")).status, 404);

  // The bought shelf holds what the reader bought, not the whole catalog.
  const std::string bought = service.url("/hs/channel/purchased");
  EXPECT_TRUE(Has(Get(bought).body, "登录后就能看到这里的书")) << "signed out";
  auto none = Get(bought, ann.pageCookies).body;
  EXPECT_TRUE(Has(none, "还没有买过书")) << none;
  EXPECT_FALSE(Has(none, "data-book="));
  ASSERT_TRUE(PurchaseRoutes::addPurchase(service.service(), ann.email, PurchaseRoutes::Kind::book,
                                          "{\"book_id\":\"sorvel-t2\",\"time\":1}"));
  auto one = Get(bought, ann.pageCookies).body;
  EXPECT_TRUE(Has(one, "data-book=\"sorvel-t2\"")) << one;
  EXPECT_FALSE(Has(one, "data-book=\"sorvel-t1\""));
  EXPECT_FALSE(Has(one, "data-book=\"sorvel-t3\""));
}

// A book not bought offers its free sample, whose address its shelf record
// carries (never the whole book's); without a sample the page offers only
// buying and shelving; a free book is read whole.
TEST(StorePageRoutes, ABookNotBoughtOffersItsSampleOrOnlyBuyingAndShelving) {
  ServiceFixture service;
  ASSERT_TRUE(service.running());
  const auto dir = service.dataDir() / "catalog";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "whole.epub") << "the whole book";
  std::ofstream(dir / "sample.epub") << "the first chapter";
  std::ofstream(dir / "catalog.json")
      << "[{\"id\":\"S1\",\"title\":\"With a "
         "sample\",\"file\":\"whole.epub\",\"trial\":\"sample.epub\",\"price\":6},"
         "{\"id\":\"S2\",\"title\":\"Without one\",\"file\":\"whole.epub\",\"price\":6},"
         "{\"id\":\"S3\",\"title\":\"Free\",\"file\":\"whole.epub\",\"price\":0},"
         "{\"id\":\"S4\",\"title\":\"Outside\",\"file\":\"whole.epub\",\"trial\":\"../"
         "x.epub\",\"price\":6},"
         "{\"id\":\"S5\",\"title\":\"Elsewhere\",\"file\":\"whole.epub\",\"trial\":\""
      << (dir / "sample.epub").string() << "\",\"price\":6}]";
  StoreBookRoutes::setCatalogFile(service.service(), (dir / "catalog.json").string());
  const std::string sample = service.url("/store/v0/trial/S1");
  auto s1 = Get(service.url("/hs/book/0?source=1&source_id=S1"));
  EXPECT_TRUE(Has(s1.body, "id=\"read\"")) << s1.body;
  EXPECT_TRUE(Has(s1.body, "试读"));
  EXPECT_TRUE(Has(s1.body, "\"trial\":\"" + sample + "\""));
  EXPECT_FALSE(Has(s1.body, "\"trial\":\"" + service.url("/store/v0/file/S1")));
  EXPECT_EQ(Get(sample).body, "the first chapter");
  EXPECT_TRUE(Has(Get(service.url("/store/v0/ios/book/S1")).body, "/store/v0/trial/S1"))
      << "the store record names it";

  auto s2 = Get(service.url("/hs/book/0?source=1&source_id=S2"));
  EXPECT_FALSE(Has(s2.body, "id=\"read\"")) << "nothing to read before buying";
  EXPECT_TRUE(Has(s2.body, "购买 "));
  EXPECT_TRUE(Has(s2.body, "加入书架"));
  EXPECT_TRUE(Has(s2.body, "\"trial\":\"\""));
  EXPECT_EQ(Get(service.url("/store/v0/trial/S2")).status, 404);

  auto s3 = Get(service.url("/hs/book/0?source=1&source_id=S3"));
  EXPECT_TRUE(Has(s3.body, "id=\"read\""));
  EXPECT_TRUE(Has(s3.body, "\"trial\":\"" + service.url("/store/v0/file/S3") + "\""))
      << "a free book's copy is whole";
  for (const char* outside : {"S4", "S5"})
    EXPECT_EQ(Get(service.url(std::string("/store/v0/trial/") + outside)).status, 404)
        << outside << ": a sample is named relative to the catalog file, inside its folder";
}

// The bill page lists the bills of the reader the page's session names (its
// user id comes encoded twice), a top-up as its amount in the page's
// language.
TEST(StorePageRoutes, TheBillPageListsTheSignedInReadersTopUps) {
  ServiceFixture service;
  ASSERT_TRUE(service.running());
  auto& core = service.service();
  const Reader ann = SignUp(service, "ann@example.com");
  core.setSetting(PurchaseRoutes::kTiersSetting,
                  "{\"com.sorvel.velcoin.1\":{\"price\":600,\"value\":600}}");
  EXPECT_TRUE(Has(Get(service.url("/hs/user/bill"), ann.pageCookies).body, "还没有账单"))
      << "none yet";
  core.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    db->executeUpdate(
        "INSERT INTO purchase_receipts (transaction_id, account, order_id, book_id) VALUES ('t1', ?, '', ?)"_ns,
        NSString::fromUTF8("user:" + ann.email), "tier:com.sorvel.velcoin.1"_ns);
  });
  auto zh = Get(service.url("/hs/user/bill"), ann.pageCookies);
  EXPECT_TRUE(Has(zh.body, "<td>充值</td><td>+6.00</td>")) << zh.body;
  EXPECT_FALSE(Has(zh.body, "com.sorvel"));
  auto en = Get(service.url("/hs/user/bill"), ann.pageCookies + "; is_western=true");
  EXPECT_TRUE(Has(en.body, "<td>Top-up</td><td>+6.00</td>")) << en.body;
  // Another reader's token with ann's id is no session of hers.
  const Reader bob = SignUp(service, "bob@example.com");
  EXPECT_FALSE(
      Has(Get(service.url("/hs/user/bill"), "user_id=ann%2540example.com; token=" + bob.token).body,
          "+6.00"));
}

}  // namespace
