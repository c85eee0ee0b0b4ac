#include "Platform/WordSeg/Header/WordSegKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using Tokens = std::vector<std::pair<int32_t, int32_t>>;

Tokens Segment(scws_t s, const std::string& text) {
  scws_send_text(s, text.data(), static_cast<int>(text.size()));
  Tokens out;
  while (scws_res_t batch = scws_get_result(s)) {
    for (scws_res_t r = batch; r != nullptr; r = r->next) out.emplace_back(r->off, r->len);
    scws_free_result(batch);
  }
  return out;
}

std::string Dict() { return std::string(SORVEL_SOURCE_DIR) + "/Resource/WordSeg/dict.utf8.xdb"; }
std::string Rules() { return std::string(SORVEL_SOURCE_DIR) + "/Resource/WordSeg/rules.utf8.ini"; }

class WordSegKitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s_ = scws_new();
    ASSERT_NE(s_, nullptr);
    scws_set_charset(s_, "utf8");
  }
  void TearDown() override { scws_free(s_); }
  scws_t s_ = nullptr;
};

TEST_F(WordSegKitTest, ResourceFilesLoad) {
  EXPECT_EQ(scws_set_dict(s_, Dict().c_str(), SCWS_XDICT_XDB), 0);
  scws_set_rule(s_, Rules().c_str());
  EXPECT_EQ(scws_set_dict(s_, "/nonexistent/dict.xdb", SCWS_XDICT_XDB), -1);
  EXPECT_EQ(scws_set_dict(s_, nullptr, SCWS_XDICT_XDB), -1);
}

TEST_F(WordSegKitTest, ChineseWordsAndLatinRun) {
  // 我们 今天 去 北京 大学 abc: ICU's dictionary may keep 北京大学 whole, but
  // every boundary it reports must fall between whole words.
  Tokens t = Segment(s_, "我们今天去北京大学abc");
  ASSERT_FALSE(t.empty());
  std::vector<int32_t> ends;
  int32_t expectOff = 0;
  for (auto [off, len] : t) {
    EXPECT_EQ(off, expectOff);
    expectOff = off + len;
    ends.push_back(off + len);
  }
  EXPECT_EQ(ends.back(), 30);
  for (int32_t e : {6, 12, 15, 27}) {
    EXPECT_NE(std::find(ends.begin(), ends.end(), e), ends.end()) << e;
  }
  for (int32_t inside : {3, 9, 18, 24, 28, 29}) {
    EXPECT_EQ(std::find(ends.begin(), ends.end(), inside), ends.end()) << inside;
  }
}

TEST_F(WordSegKitTest, SpacesAreNoTokensAndBomIsOne) {
  EXPECT_EQ(Segment(s_, "ab  cd"), (Tokens{{0, 2}, {4, 2}}));
  EXPECT_EQ(Segment(s_,
                    "\xEF\xBB\xBF"
                    "ab"),
            (Tokens{{0, 3}, {3, 2}}));
  EXPECT_TRUE(Segment(s_, "").empty());
  EXPECT_TRUE(Segment(s_, "   ").empty());
}

TEST_F(WordSegKitTest, LongTextComesInSeveralBatches) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "word ";
  scws_send_text(s_, text.data(), static_cast<int>(text.size()));
  int batches = 0;
  size_t tokens = 0;
  while (scws_res_t batch = scws_get_result(s_)) {
    ++batches;
    for (scws_res_t r = batch; r != nullptr; r = r->next) ++tokens;
    scws_free_result(batch);
  }
  EXPECT_GT(batches, 1);
  EXPECT_EQ(tokens, 200u);
}

TEST_F(WordSegKitTest, OtherCharsetGivesNothing) {
  scws_set_charset(s_, "gbk");
  EXPECT_TRUE(Segment(s_, "abc").empty());
}

TEST_F(WordSegKitTest, InvalidUtf8DoesNotBreakOffsets) {
  Tokens t = Segment(s_, std::string("a\xFF\xFE"
                                     "b c",
                                     6));
  ASSERT_FALSE(t.empty());
  EXPECT_EQ(t.back().first + t.back().second, 6);
}

}  // namespace
