#include "Engine/Kernel/Lang/Header/WordSegment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Engine/Kernel/Text/Header/UnicodeString.h"

namespace {

using Ends = std::vector<uint32_t>;

// 我们|今天|去|北京|大学|abc
const wchar_t kSentence[] = L"我们今天去北京大学abc";
const Ends kSentenceEnds = {2, 4, 5, 7, 9, 12};

// What the fake host tokenizer saw and what it answers.
struct HostCall {
  std::string text;
  int32_t capacity = 0;
  bool allMinusOne = true;
  std::vector<int32_t> answer;
  int32_t count = 0;
  int32_t result = 1;
};
HostCall g_host;

int32_t FakeHost(const char* utf8, int32_t* ends, int32_t capacity, int32_t* count) {
  g_host.text = utf8;
  g_host.capacity = capacity;
  for (int32_t i = 0; i < capacity; ++i) g_host.allMinusOne &= ends[i] == -1;
  for (size_t i = 0; i < g_host.answer.size() && i < static_cast<size_t>(capacity); ++i) {
    ends[i] = g_host.answer[i];
  }
  *count = g_host.count;
  return g_host.result;
}

class WordSegmentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_host = HostCall();
    SetWordSegmentCallback(nullptr);
  }
  void TearDown() override {
    SetWordSegmentCallback(nullptr);
    FreeWordSegmentDict(&slot_);
  }
  void LoadDict() {
    LoadWordSegmentDict(UnicodeString(root_.c_str()), &slot_);
    ASSERT_NE(slot_, nullptr);
  }

  std::wstring root_ = std::filesystem::path(SORVEL_SOURCE_DIR).wstring();
  WordSegHandle slot_ = nullptr;
};

TEST_F(WordSegmentTest, HostCallbackPath) {
  EXPECT_TRUE(SetWordSegmentCallback(FakeHost));
  g_host.answer.assign(kSentenceEnds.begin(), kSentenceEnds.end());
  g_host.count = static_cast<int32_t>(kSentenceEnds.size());
  Ends out = {99};
  EXPECT_TRUE(SegmentWords(UnicodeString(kSentence), out, nullptr));
  EXPECT_EQ(out, kSentenceEnds);
  EXPECT_EQ(g_host.text, "我们今天去北京大学abc");
  EXPECT_EQ(g_host.capacity, 256);
  EXPECT_TRUE(g_host.allMinusOne);
}

TEST_F(WordSegmentTest, HostAnswersAreCutAtZeroCountOrCapacity) {
  SetWordSegmentCallback(FakeHost);
  struct Case {
    const char* what;
    std::vector<int32_t> answer;
    int32_t count;
    Ends expected;
  } cases[] = {
      {"stops at an entry below 1", {2, 5, 0, 7}, 4, {2, 5}},
      {"stops at the count", {2, 5, 7}, 2, {2, 5}},
      {"negative count", {2, 5}, -3, {}},
      {"count beyond the array", {}, 1 << 30, {}},  // the array's -1 entries end it
  };
  for (const Case& c : cases) {
    g_host.answer = c.answer;
    g_host.count = c.count;
    Ends out;
    EXPECT_EQ(SegmentWords(UnicodeString(L"abcdefgh"), out, nullptr), !c.expected.empty())
        << c.what;
    EXPECT_EQ(out, c.expected) << c.what;
  }
  // A full array with a count beyond it yields exactly the array.
  g_host.answer.assign(256, 1);
  g_host.count = 1000;
  Ends out;
  EXPECT_TRUE(SegmentWords(UnicodeString(L"a"), out, nullptr));
  EXPECT_EQ(out.size(), 256u);
}

TEST_F(WordSegmentTest, CallbackCapacityFollowsLongTexts) {
  SetWordSegmentCallback(FakeHost);
  Ends out;
  SegmentWords(UnicodeString(std::wstring(300, L'x').c_str()), out, nullptr);
  EXPECT_EQ(g_host.capacity, 300);
  SegmentWords(UnicodeString(std::wstring(10, L'x').c_str()), out, nullptr);
  EXPECT_EQ(g_host.capacity, 256);
}

TEST_F(WordSegmentTest, FailingCallbackWinsOverTheDictionary) {
  LoadDict();
  SetWordSegmentCallback(FakeHost);
  g_host.result = 0;
  g_host.answer = {2};
  g_host.count = 1;
  Ends out = {99};
  EXPECT_FALSE(SegmentWords(UnicodeString(kSentence), out, &slot_));
  EXPECT_TRUE(out.empty());
}

TEST_F(WordSegmentTest, DictionaryPath) {
  LoadDict();
  Ends out;
  EXPECT_TRUE(SegmentWords(UnicodeString(kSentence), out, &slot_));
  EXPECT_EQ(out, kSentenceEnds);

  // The mark is no word, and positions count from the character after it.
  EXPECT_TRUE(SegmentWords(UnicodeString(L"\xFEFF中文abc"), out, &slot_));
  EXPECT_EQ(out, (Ends{2, 5}));

  Ends bytes;
  EXPECT_EQ(SegmentWordsWithDict(&slot_, "中文abc", bytes), 0);
  EXPECT_EQ(bytes, (Ends{6, 9}));
}

TEST_F(WordSegmentTest, NoSegmenter) {
  Ends out = {99};
  EXPECT_FALSE(SegmentWords(UnicodeString(L""), out, &slot_));
  EXPECT_EQ(out, Ends{99});  // an empty text leaves the output alone
  EXPECT_FALSE(SegmentWords(UnicodeString(kSentence), out, nullptr));
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(SegmentWords(UnicodeString(kSentence), out, &slot_));
  EXPECT_EQ(SegmentWordsWithDict(&slot_, "abc", out), -1);
  EXPECT_EQ(SegmentWordsWithDict(nullptr, "abc", out), -1);
}

TEST_F(WordSegmentTest, LoadingAndFreeing) {
  LoadWordSegmentDict(UnicodeString(L"/nonexistent"), &slot_);
  EXPECT_EQ(slot_, nullptr);
  LoadWordSegmentDict(UnicodeString(root_.c_str()), nullptr);

  LoadDict();
  WordSegHandle first = slot_;
  LoadWordSegmentDict(UnicodeString(root_.c_str()), &slot_);
  EXPECT_EQ(slot_, first);  // the first segmenter stays

  FreeWordSegmentDict(&slot_);
  EXPECT_EQ(slot_, nullptr);
  FreeWordSegmentDict(&slot_);
  FreeWordSegmentDict(nullptr);
}

}  // namespace
