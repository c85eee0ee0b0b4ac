#include "Service/Core/Header/StoreSearchRoutes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Net/Header/HTTPRequest.h"
#include "Service/Core/Header/ServiceFixture.h"
#include "Service/Core/Header/StoreBookRoutes.h"

namespace {

std::string Get(const std::string& url) {
  auto r = HTTPRequest::requestWithURL(NSURL::URLWithString(NSString::fromUTF8(url)));
  r->startSynchronous();
  auto d = r->responseData();
  return d ? std::string(static_cast<const char*>(d->bytes()), d->length()) : "";
}

TEST(StoreSearchRoutes, HotWordsAndHintsFromTheSetLists) {
  ServiceFixture service;
  ASSERT_TRUE(service.running());
  EXPECT_EQ(Get(service.url("/store/v0/ios/search/hot")), "{\"items\":[],\"result\":0}");
  StoreSearchRoutes::setHotWords(service.service(), {"whale", "三体"});
  EXPECT_EQ(Get(service.url("/store/v0/ios/search/hot")),
            "{\"items\":[\"whale\",\"三体\"],\"result\":0}");

  std::vector<std::string> titles;
  for (int i = 0; i < 25; ++i) titles.push_back("Moby " + std::to_string(i));
  titles.push_back("a&b");
  StoreSearchRoutes::setStoreTitles(service.service(), titles);
  struct Case {
    const char* query;
    std::vector<std::string> items;
  } cases[] = {
      {"a%26b", {"a\\u0026b"}},  // as every JSON answer writes "&"
      {"zzz", {}},
      {"", {}},
      {"MOBY%2021", {"Moby 21"}},
      {"mo-by%202",
       {"Moby 2", "Moby 20", "Moby 21", "Moby 22", "Moby 23",
        "Moby 24"}},   // case, spaces, punctuation
      {"%20%2C", {}},  // nothing left to look for
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    std::string want = "{\"items\":[";
    for (size_t i = 0; i < c.items.size(); ++i) want += (i ? ",\"" : "\"") + c.items[i] + "\"";
    want += "],\"result\":0}";
    EXPECT_EQ(Get(service.url(std::string("/store/v0/ios/query/hint?s=") + c.query + "&b=1&f=1")),
              want);
  }
  EXPECT_EQ(StoreSearchRoutes::hintsFor(service.service(), "moby").size(),
            StoreSearchRoutes::kMaxHints);
}

std::string Items(const std::string& body) {
  auto answer = as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(
      NSData::dataWithBytes_length(body.data(), body.size()), 0, nullptr));
  auto items = answer ? as<NSArray>(answer->objectForKey("items"_ns)) : nullptr;
  std::string out;
  if (items)
    for (const id& o : *items) {
      auto d = as<NSDictionary>(o);
      auto t = d ? as<NSString>(d->objectForKey("title"_ns)) : as<NSString>(o);
      out += (out.empty() ? "" : "|") + (t ? t->utf8() : std::string("?"));
    }
  return out;
}

// A catalog of two records: hints take titles and authors, result pages
// and the search answer take the books.
TEST(StoreSearchRoutes, CatalogHintsResultsAndPages) {
  ServiceFixture service;
  ASSERT_TRUE(service.running());
  const auto dir = service.dataDir() / "catalog";
  std::filesystem::create_directories(dir);
  {
    std::ofstream f(dir / "catalog.json");
    f << R"([{"id":"w1","title":"Moby-Dick","author_name":["Herman Melville"]},)"
         R"({"id":"w2","title":"A&B <i>","author_name":["Mo Yan"]}])";
  }
  StoreBookRoutes::setCatalogFile(service.service(), (dir / "catalog.json").string());
  EXPECT_EQ(StoreSearchRoutes::hintsFor(service.service(), "mo"),
            (std::vector<std::string>{"Moby-Dick", "Mo Yan"}));
  EXPECT_EQ(StoreSearchRoutes::hintsFor(service.service(), "MELVILLE"),
            (std::vector<std::string>{"Herman Melville"}));
  EXPECT_EQ(Items(Get(service.url("/store/v0/ios/search?s=herman"))), "Moby-Dick");
  EXPECT_EQ(Items(Get(service.url("/store/v0/ios/search?s=%20"))), "");

  // Titles and keywords are text on the page, never markup or script.
  const std::string page = Get(service.url("/hs/store/search/a%26b%20%3Ci%3E"));
  EXPECT_NE(page.find("<div class=\"title\">A&amp;B &lt;i&gt;</div>"), std::string::npos);
  EXPECT_NE(page.find("window.shownKeyword = [\"a\\u0026b \\u003ci\\u003e\"][0]"),
            std::string::npos);
  EXPECT_EQ(page.find("<i>"), std::string::npos);
  EXPECT_NE(page.find("<title>a&amp;b &lt;i&gt;</title>"), std::string::npos);
  // A book found opens its detail page, on the pad's pages for the pad.
  EXPECT_NE(page.find("<div class=\"book\" data-id=\"w2\" data-title=\"A&amp;B &lt;i&gt;\">"),
            std::string::npos);
  EXPECT_NE(page.find("url: '/hs/book/0?source=1&source_id=' + e.getAttribute('data-id')"),
            std::string::npos);
  EXPECT_NE(Get(service.url("/hd/search/a")).find("url: '/hd/book/0?source=1&source_id='"),
            std::string::npos);
  // One segment: "/" and "?" escaped stay in the keyword.
  EXPECT_NE(Get(service.url("/hd/search/a%2Fb%3Fc")).find("<title>a/b?c</title>"),
            std::string::npos);
  auto r = HTTPRequest::requestWithURL(
      NSURL::URLWithString(NSString::fromUTF8(service.url("/hs/store/search/"))));
  r->startSynchronous();
  EXPECT_EQ(r->responseStatusCode(), 404);
}

// A search that finds nothing says so for its word, in the page's
// language, and offers the hints' words to search instead.
TEST(StoreSearchRoutes, APageWithoutResultsSaysSoAndOffersTheHints) {
  ServiceFixture service;
  ASSERT_TRUE(service.running());
  StoreSearchRoutes::setStoreTitles(service.service(), {"Whale Songs <live>"});
  auto page = [&](const std::string& path, const std::string& cookie) {
    auto r =
        HTTPRequest::requestWithURL(NSURL::URLWithString(NSString::fromUTF8(service.url(path))));
    r->setUseCookiePersistence(false);
    if (!cookie.empty()) r->addRequestHeader_value("Cookie"_ns, NSString::fromUTF8(cookie));
    r->startSynchronous();
    auto d = r->responseData();
    return d ? std::string(static_cast<const char*>(d->bytes()), d->length()) : "";
  };
  struct Case {
    const char* path;
    const char* cookie;
    std::vector<std::string> present, absent;
  } cases[] = {
      {"/hs/search/whale",
       "",
       {"没有找到与\u201cwhale\u201d相关的书。", "试试：",
        "data-word=\"Whale Songs &lt;live&gt;\""},
       {"\u2205"}},
      {"/hs/search/whale",
       "is_western=true",
       {"Nothing found for \u201cwhale\u201d.", "Try: "},
       {"没有找到"}},
      {"/hd/search/zzz",
       "",
       {"没有找到与\u201czzz\u201d相关的书。"},
       {"id=\"hints\">试试", "\u2205"}},
      {"/hs/search/rain", "", {"data-id=\"sorvel-t2\""}, {"id=\"none\">没有"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.cookie);
    const std::string body = page(c.path, c.cookie);
    for (const auto& p : c.present) EXPECT_NE(body.find(p), std::string::npos) << p << "\n" << body;
    for (const auto& p : c.absent) EXPECT_EQ(body.find(p), std::string::npos) << p;
  }
}

}  // namespace
