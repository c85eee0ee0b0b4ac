// The words answers, the query encoding and the history that the store
// search and the shelf search share.
#include "Classes/Account/Header/SearchWords.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>
#include <vector>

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

TEST(SearchWords, WordTablesListTheHistoryAboveTheHotWords) {
  using Kind = SearchWords::WordTables::Kind;
  auto history = NSArray::of({"k2"_ns, "k1"_ns});
  auto hot = NSArray::of({"whale"_ns, "sea"_ns, "ship"_ns});
  auto path = [](NSInteger section, NSInteger row) {
    return NSIndexPath::indexPathForRow_inSection(row, section);
  };
  const struct {
    Kind kind;
    bool withHistory;
    NSInteger sections;
    std::vector<NSInteger> rows;  // per section
    NSInteger section, row;
    const char* word;  // at (section, row); nullptr: none
  } cases[] = {
      {Kind::kHotAndHistory, true, 2, {2, 3}, 0, 1, "k1"},
      {Kind::kHotAndHistory, true, 2, {2, 3}, 1, 2, "ship"},
      {Kind::kHotAndHistory, true, 2, {2, 3}, 1, 3, nullptr},
      {Kind::kHotAndHistory, false, 1, {3}, 0, 0, "whale"},
      {Kind::kHistory, true, 1, {2}, 0, 0, "k2"},
      {Kind::kHistory, false, 1, {0}, 0, 0, nullptr},
      {Kind::kHotWords, true, 1, {3}, 0, 1, "sea"},
      {Kind::kHotWords, true, 1, {3}, 0, -1, nullptr},
  };
  for (const auto& c : cases) {
    SearchWords::WordTables t(c.kind, c.withHistory ? history : nullptr, hot);
    const std::string at = std::to_string(static_cast<int>(c.kind)) + (c.withHistory ? " with history, " : ", ") +
                           std::to_string(c.section) + "/" + std::to_string(c.row);
    EXPECT_EQ(t.sections(), c.sections) << at;
    for (size_t i = 0; i < c.rows.size(); ++i) EXPECT_EQ(t.rows(static_cast<NSInteger>(i)), c.rows[i]) << at;
    EXPECT_EQ(t.isHistory(0), c.kind == Kind::kHistory || (c.kind == Kind::kHotAndHistory && c.withHistory)) << at;
    EXPECT_FALSE(t.isHistory(1) && c.kind != Kind::kHistory) << at;
    auto w = t.word(path(c.section, c.row));
    if (c.word) EXPECT_EQ(S(w), c.word) << at;
    else EXPECT_FALSE(w) << at;
  }
  // No hot words yet, no index path, no table: empty lists, no word.
  SearchWords::WordTables none(Kind::kHotAndHistory, nullptr, nullptr);
  EXPECT_EQ(none.sections(), 1);
  EXPECT_EQ(none.rows(0), 0);
  EXPECT_FALSE(none.word(nullptr));
  EXPECT_FALSE(none.shown(nullptr, path(0, 0)));
}

TEST(SearchWords, AChosenRowIsTrimmedAndWhatARemovalRemovesIsNot) {
  using Kind = SearchWords::WordTables::Kind;
  SearchWords::WordTables t(Kind::kHotWords, nullptr, NSArray::of({"  whale \n"_ns, "   "_ns}));
  auto first = NSIndexPath::indexPathForRow_inSection(0, 0);
  EXPECT_EQ(S(t.shown(nullptr, first)), "  whale \n");
  EXPECT_EQ(S(t.chosen(nullptr, first)), "whale");
  EXPECT_EQ(S(t.chosen(nullptr, NSIndexPath::indexPathForRow_inSection(1, 0))), "");
  EXPECT_FALSE(t.chosen(nullptr, NSIndexPath::indexPathForRow_inSection(2, 0)));
}

}  // namespace
