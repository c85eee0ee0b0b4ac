#include "Service/Core/Header/StoreSearchRoutes.h"

#include <gtest/gtest.h>

#include "Platform/Net/Header/HTTPRequest.h"
#include "Service/Core/Header/ServiceFixture.h"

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
  EXPECT_EQ(Get(service.url("/store/v0/ios/search/hot")), "{\"items\":[\"whale\",\"三体\"],\"result\":0}");

  std::vector<std::string> titles;
  for (int i = 0; i < 12; ++i) titles.push_back("Moby " + std::to_string(i));
  titles.push_back("a&b");
  StoreSearchRoutes::setStoreTitles(service.service(), titles);
  struct Case {
    const char* query;
    std::vector<std::string> items;
  } cases[] = {
      {"a%26b", {"a&b"}},
      {"zzz", {}},
      {"", {}},
      {"MOBY%201", {"Moby 1", "Moby 10", "Moby 11"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    std::string want = "{\"items\":[";
    for (size_t i = 0; i < c.items.size(); ++i) want += (i ? ",\"" : "\"") + c.items[i] + "\"";
    want += "],\"result\":0}";
    EXPECT_EQ(Get(service.url(std::string("/store/v0/ios/query/hint?s=") + c.query + "&b=1&f=1")), want);
  }
  EXPECT_EQ(StoreSearchRoutes::hintsFor(service.service(), "moby").size(), StoreSearchRoutes::kMaxHints);
}

}  // namespace
