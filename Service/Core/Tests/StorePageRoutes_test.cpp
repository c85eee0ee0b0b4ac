#include "Service/Core/Header/StorePageRoutes.h"

#include <gtest/gtest.h>

#include "Platform/Net/Header/HTTPRequest.h"
#include "Service/Core/Header/SerialRoutes.h"
#include "Service/Core/Header/ServiceFixture.h"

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
  return {r->responseStatusCode(), d ? std::string(static_cast<const char*>(d->bytes()), d->length()) : ""};
}

bool Has(const std::string& body, const std::string& part) { return body.find(part) != std::string::npos; }

TEST(StorePageRoutes, PagesFollowTheReadersCookies) {
  ServiceFixture service;
  ASSERT_TRUE(service.running());
  struct Case {
    const char* path;
    const char* cookie;
    std::vector<std::string> present, absent;
  } cases[] = {
      {"/hs/market", "", {"欢迎来到书城", "Notes on Rain", "\xC2\xA5" "1.20"}, {"id=\"personal\"", "class=\"pad\""}},
      {"/hd/market", "", {"class=\"pad\"", "Notes on Rain"}, {}},
      {"/hs/market", "is_western=true", {"Welcome to the store", "Free"}, {"欢迎来到书城"}},
      // The name comes encoded twice, as the app sets it; markup in it stays text.
      {"/hs/market", "user_name=%253Cb%253ELin%2526Co", {"你好，&lt;b&gt;Lin&amp;Co"}, {"<b>Lin"}},
      {"/hs/market", "token=t0", {"id=\"personal\""}, {}},
      {"/hs/market", "token=", {}, {"id=\"personal\""}},
      {"/hs/feed", "", {"Notes on Rain"}, {}},
      {"/hs/channel/free", "", {"The Lighthouse Keeper"}, {"Notes on Rain"}},
      {"/hs/book/0?source=1&source_id=sorvel-t2", "", {"Notes on Rain", "var bookID = \"sorvel-t2\""}, {}},
      {"/hs/book/0?source=1&source_id=nope", "", {"没有这本书"}, {"var bookID"}},
      // An id the catalog lacks is not echoed into the page.
      {"/hs/book/0?source=1&source_id=%3C%2Fscript%3E", "", {"没有这本书"}, {"var bookID", "</script></script>"}},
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
                           {{"One", "<html><body><p>a</p></body></html>"}, {"Two", "<html><body><p>b</p></body></html>"}});
  auto a = Get(service.url("/hs/market"));
  EXPECT_TRUE(Has(a.body, "id=\"serials\"")) << a.body;
  EXPECT_TRUE(Has(a.body, "data-serial=\"77\""));
  EXPECT_TRUE(Has(a.body, "Tide &lt;Notes&gt;"));
  EXPECT_TRUE(Has(a.body, "共 2 章，第一章免费"));
  EXPECT_TRUE(Has(Get(service.url("/hs/market"), "is_western=true").body, "2 chapters, the first free"));
}

}  // namespace
