// The words answers, the query encoding and the history that the store
// search and the shelf search share.
#include "Classes/Account/Header/SearchWords.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>

namespace {

std::string S(const Ref<NSString>& s) { return s ? s->utf8() : std::string("(nil)"); }

TEST(SearchWords, AWordsAnswerCountsOnlyWithASuccessStatus) {
  const char* ok = R"({"result":0,"items":["whale",7,"sea"]})";
  auto body = NSData::dataWithBytes_length(ok, strlen(ok));
  // The shelf's copy read the body whatever the status; an error page that
  // happens to hold a list is still no list of words.
  const struct {
    int status;
    bool words;
  } cases[] = {{200, true}, {204, true}, {304, true}, {0, false}, {-1, false}, {400, false}, {404, false},
               {500, false}, {503, false}};
  for (const auto& c : cases) {
    auto words = SearchWords::fromAnswer(c.status, body);
    EXPECT_EQ(static_cast<bool>(words), c.words) << c.status;
    if (words) EXPECT_EQ(words->count(), 2u) << c.status;
  }
  EXPECT_FALSE(SearchWords::fromAnswer(200, nullptr));
  std::string big = R"({"result":0,"items":[")" + std::string(SearchWords::kMaxAnswerBytes, 'a') + "\"]}";
  EXPECT_FALSE(SearchWords::fromAnswer(200, NSData::dataWithBytes_length(big.data(), big.size())));
}

TEST(SearchWords, QueriesEncodeAllButUnreservedAsciiInAnyLocale) {
  // The shelf's copy asked the C library which bytes are letters, which a
  // locale can change; the store's named them.
  const char* saved = std::setlocale(LC_CTYPE, nullptr);
  const std::string before = saved ? saved : "C";
  for (const char* locale : {"C", "C.UTF-8", "en_US.ISO-8859-1", ""}) {
    std::setlocale(LC_CTYPE, locale);
    EXPECT_EQ(S(SearchWords::percentEncoded("aZ09-._~"_ns)), "aZ09-._~");
    EXPECT_EQ(S(SearchWords::percentEncoded("a&s=x#y/?+ 漱é"_ns)), "a%26s%3Dx%23y%2F%3F%2B%20%E6%BC%B1%C3%A9");
  }
  std::setlocale(LC_CTYPE, before.c_str());
  EXPECT_EQ(S(SearchWords::percentEncoded(nullptr)), "");
}

TEST(SearchWords, HistoryIsNeverNil) {
  auto h = SearchWords::history(nullptr);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->count(), 0u);
}

}  // namespace
