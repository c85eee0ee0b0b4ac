#include "Engine/LayoutForge/Simple/Header/HyphenPatterns.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Engine/LayoutForge/Simple/Header/LigareKit.h"

namespace {

namespace fs = std::filesystem;

void StopKit() {
  while (LG_Uninitialize() != 0) {
  }
}

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// A resource directory made by the test, with the files it is given.
class KitDir {
 public:
  explicit KitDir(const std::string& name)
      : root_(fs::temp_directory_path() / ("sorvel_hyphen_" + name + "_" + std::to_string(getpid()))) {
    fs::remove_all(root_);
    fs::create_directories(root_ / "Resource/Hyphen");
  }
  ~KitDir() { fs::remove_all(root_); }
  void Write(const std::string& file, const std::string& body, bool bom = true) {
    std::ofstream out(root_ / "Resource/Hyphen" / file, std::ios::binary);
    if (bom) out << "\xEF\xBB\xBF";
    out << body;
  }
  std::string Path() const { return root_.string(); }

 private:
  fs::path root_;
};

// The points of a word as the word with '-' at each.
std::string Marked(const CHyphenPatterns& p, const std::u32string& word) {
  const std::vector<uint8_t> points = p.Hyphenate(word);
  std::string out;
  for (size_t k = 0; k < word.size(); ++k) {
    if (points[k]) out += '-';
    out += static_cast<char>(word[k] < 0x80 ? word[k] : '?');
  }
  return out;
}

class HyphenKitTest : public ::testing::Test {
 protected:
  void SetUp() override { StopKit(); }
  void TearDown() override { StopKit(); }
};

TEST_F(HyphenKitTest, DirectoryAndCounting) {
  KitDir dir("dirs");
  // Without a final '/' one is added.
  ASSERT_EQ(LG_Initialize(Wide(dir.Path()).c_str()), 1);
  EXPECT_EQ(std::wstring(LG_GetResourceDirectory()), Wide(dir.Path() + "/"));
  // A second start counts and keeps the first directory.
  EXPECT_EQ(LG_Initialize(L"/elsewhere/"), 1);
  EXPECT_EQ(std::wstring(LG_GetResourceDirectory()), Wide(dir.Path() + "/"));
  EXPECT_EQ(LG_Uninitialize(), 1);
  EXPECT_NE(LG_GetResourceDirectory(), nullptr);
  EXPECT_EQ(LG_Uninitialize(), 1);
  EXPECT_EQ(LG_GetResourceDirectory(), nullptr);
  EXPECT_EQ(LG_GetHyphenPatterns(LG_HYPHEN_ENGLISH), nullptr);
  EXPECT_EQ(LG_Uninitialize(), 0);
  EXPECT_EQ(LG_Uninitialize(), 0);

  // With a final '/' it is stored as given.
  ASSERT_EQ(LG_Initialize(Wide(dir.Path() + "/").c_str()), 1);
  EXPECT_EQ(std::wstring(LG_GetResourceDirectory()), Wide(dir.Path() + "/"));
  StopKit();

  // Empty or null: the current directory.
  const std::wstring cwd = Wide(fs::current_path().string());
  for (const wchar_t* given : {L"", static_cast<const wchar_t*>(nullptr)}) {
    ASSERT_EQ(LG_Initialize(given), 1);
    std::wstring expected = cwd;
    if (expected.back() != L'/') expected += L'/';
    EXPECT_EQ(std::wstring(LG_GetResourceDirectory()), expected);
    StopKit();
  }
}

TEST_F(HyphenKitTest, MissingFilesLeaveLanguagesUnhyphenated) {
  KitDir dir("missing");
  dir.Write("de.pattern", "1ba\n");
  ASSERT_EQ(LG_Initialize(Wide(dir.Path()).c_str()), 1);
  EXPECT_FALSE(LG_IsHyphenationLoaded(LG_HYPHEN_ENGLISH));
  EXPECT_TRUE(LG_IsHyphenationLoaded(LG_HYPHEN_GERMAN));
  EXPECT_FALSE(LG_IsHyphenationLoaded(LG_HYPHEN_GERMAN_TRADITIONAL));
  ASSERT_NE(LG_GetHyphenPatterns(LG_HYPHEN_ENGLISH), nullptr);
  EXPECT_EQ(LG_GetHyphenPatterns(LG_HYPHEN_ENGLISH)->GetPatternCount(), 0u);
  StopKit();
  // The flags outlive the stop.
  EXPECT_TRUE(LG_IsHyphenationLoaded(LG_HYPHEN_GERMAN));
}

// Sets are read when first asked for, once per start.
TEST_F(HyphenKitTest, SetsAreReadOnFirstUse) {
  KitDir dir("lazy");
  ASSERT_EQ(LG_Initialize(Wide(dir.Path()).c_str()), 1);
  // Written after the start: the start itself read nothing.
  dir.Write("en.pattern", "1ba\n");
  ASSERT_TRUE(LG_IsHyphenationLoaded(LG_HYPHEN_ENGLISH));
  CHyphenPatterns* en = LG_GetHyphenPatterns(LG_HYPHEN_ENGLISH);
  ASSERT_NE(en, nullptr);
  EXPECT_EQ(en->GetPatternCount(), 1u);
  // Read once: a changed file is not seen until the next start.
  dir.Write("en.pattern", "1ba\nn1s\n");
  EXPECT_EQ(LG_GetHyphenPatterns(LG_HYPHEN_ENGLISH), en);
  EXPECT_EQ(en->GetPatternCount(), 1u);
  StopKit();
  ASSERT_EQ(LG_Initialize(Wide(dir.Path()).c_str()), 1);
  EXPECT_EQ(LG_GetHyphenPatterns(LG_HYPHEN_ENGLISH)->GetPatternCount(), 2u);
}

TEST_F(HyphenKitTest, StopAnswersForSetsNeverAskedFor) {
  KitDir dir("neverasked");
  dir.Write("en.pattern", "1ba\n");
  ASSERT_EQ(LG_Initialize(Wide(dir.Path()).c_str()), 1);
  StopKit();
  // As if read at that start; the patterns themselves are gone with it.
  EXPECT_TRUE(LG_IsHyphenationLoaded(LG_HYPHEN_ENGLISH));
  EXPECT_FALSE(LG_IsHyphenationLoaded(LG_HYPHEN_GERMAN));
  EXPECT_EQ(LG_GetHyphenPatterns(LG_HYPHEN_ENGLISH), nullptr);
  // A start elsewhere answers for its own directory.
  KitDir other("neverasked_other");
  other.Write("de.pattern", "1ba\n");
  ASSERT_EQ(LG_Initialize(Wide(other.Path()).c_str()), 1);
  EXPECT_FALSE(LG_IsHyphenationLoaded(LG_HYPHEN_ENGLISH));
  EXPECT_TRUE(LG_IsHyphenationLoaded(LG_HYPHEN_GERMAN));
}

TEST_F(HyphenKitTest, LayoutsAskingAtOnceShareOneRead) {
  KitDir dir("threads");
  dir.Write("de.pattern", "1ba\nn1s\n");
  ASSERT_EQ(LG_Initialize(Wide(dir.Path()).c_str()), 1);
  constexpr int kThreads = 8;
  CHyphenPatterns* seen[kThreads] = {};
  bool loaded[kThreads] = {};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      loaded[i] = LG_IsHyphenationLoaded(LG_HYPHEN_GERMAN);
      seen[i] = LG_GetHyphenPatterns(LG_HYPHEN_GERMAN);
    });
  }
  for (std::thread& t : threads) t.join();
  ASSERT_NE(seen[0], nullptr);
  EXPECT_EQ(seen[0]->GetPatternCount(), 2u);
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_TRUE(loaded[i]);
    EXPECT_EQ(seen[i], seen[0]);
  }
}

TEST(HyphenPatternTest, ParsesLines) {
  struct Case {
    std::u32string line;
    bool ok;
    std::u32string letters;
    std::vector<uint8_t> weights;
  };
  const Case cases[] = {
      {U"1ba", true, U"ba", {1, 0, 0}},
      {U".ab1c", true, U".abc", {0, 0, 0, 1, 0}},
      {U"2ß1ü3", true, U"ßü", {2, 1, 3}},
      {U"a'1b", true, U"a'b", {0, 0, 1, 0}},
      {U"123", false, U"", {0}},
      {U"", false, U"", {0}},
  };
  for (const Case& c : cases) {
    HyphenPattern p;
    EXPECT_EQ(p.Parse(c.line), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(p.letters, c.letters);
    EXPECT_EQ(p.weights, c.weights);
  }
  HyphenPattern longOne;
  EXPECT_FALSE(longOne.Parse(std::u32string(CHyphenPatterns::kMaxPatternLength + 1, U'a')));
}

TEST_F(HyphenKitTest, PatternFilesAndWords) {
  KitDir dir("words");
  // Comment lines, CR LF endings and an empty line; every kind of pattern.
  dir.Write("de.pattern", "; a comment 1a\r\n\r\nb1a\r\nn1s\nzz1z\n");
  ASSERT_EQ(LG_Initialize(Wide(dir.Path()).c_str()), 1);
  CHyphenPatterns* de = LG_GetHyphenPatterns(LG_HYPHEN_GERMAN);
  ASSERT_NE(de, nullptr);
  EXPECT_EQ(de->GetPatternCount(), 3u);
  struct Case {
    std::u32string word;
    const char* marked;
  };
  const Case cases[] = {
      {U"ababab", "ab-ab-ab"},
      {U"ABABAB", "AB-AB-AB"},       // capitals fold
      {U"abab", "ab-ab"},            // two letters on each side at least
      {U"aba", "aba"},
      {U"bab", "bab"},
      {U"ab1bab", "ab1bab"},         // no point beside a digit
      {U"ab.ab", "ab.ab"},
      {U"xx-abab", "xx--ab-ab"},     // a break is allowed after a hyphen
      {U"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Marked(*de, c.word), c.marked);

  // Only the first 100 characters take part.
  std::u32string longWord;
  for (int i = 0; i < 70; ++i) longWord += U"ab";
  const std::vector<uint8_t> points = de->Hyphenate(longWord);
  ASSERT_EQ(points.size(), longWord.size() + 1);
  size_t last = 0;
  for (size_t k = 0; k < points.size(); ++k) {
    if (points[k]) last = k;
  }
  EXPECT_EQ(last, 98u);
}

TEST_F(HyphenKitTest, ExceptionsWinOverPatterns) {
  KitDir dir("exceptions");
  dir.Write("en.pattern", "tab1le\n");
  dir.Write("en.exception", "as-so-ciate\nTa-ble\n");
  ASSERT_EQ(LG_Initialize(Wide(dir.Path()).c_str()), 1);
  CHyphenPatterns* en = LG_GetHyphenPatterns(LG_HYPHEN_ENGLISH);
  ASSERT_NE(en, nullptr);
  EXPECT_EQ(en->GetExceptionCount(), 2u);
  EXPECT_EQ(Marked(*en, U"table"), "ta-ble");
  EXPECT_EQ(Marked(*en, U"TaBle"), "Ta-Ble");
  EXPECT_EQ(Marked(*en, U"associate"), "as-so-ciate");
  EXPECT_EQ(Marked(*en, U"tables"), "tab-les");  // not an exception: patterns
  std::vector<uint8_t> found;
  EXPECT_EQ(en->FindException(U"tabl", &found), 0);
  EXPECT_EQ(en->FindException(U"tablet", &found), 0);
  EXPECT_EQ(en->FindException(U"t\u00E4ble", &found), 0);
  // German sets have no exceptions.
  EXPECT_EQ(LG_GetHyphenPatterns(LG_HYPHEN_GERMAN)->FindException(U"table", &found), 0);
}

TEST_F(HyphenKitTest, ExceptionsWithoutPatterns) {
  KitDir dir("onlyexceptions");
  dir.Write("en.exception", "ta-ble\n");
  ASSERT_EQ(LG_Initialize(Wide(dir.Path()).c_str()), 1);
  CHyphenPatterns* en = LG_GetHyphenPatterns(LG_HYPHEN_ENGLISH);
  EXPECT_FALSE(LG_IsHyphenationLoaded(LG_HYPHEN_ENGLISH));
  EXPECT_EQ(Marked(*en, U"table"), "ta-ble");
  EXPECT_EQ(Marked(*en, U"stable"), "stable");
}

TEST_F(HyphenKitTest, FileFormRules) {
  KitDir dir("forms");
  // Without a byte-order mark nothing is skipped.
  dir.Write("en.pattern", "1ba\n", false);
  // Three bytes or less hold nothing.
  dir.Write("de.pattern", "", true);
  // Not UTF-8.
  dir.Write("de-traditional.pattern", "\xFF\xFE\x31\x00", false);
  ASSERT_EQ(LG_Initialize(Wide(dir.Path()).c_str()), 1);
  EXPECT_TRUE(LG_IsHyphenationLoaded(LG_HYPHEN_ENGLISH));
  EXPECT_EQ(LG_GetHyphenPatterns(LG_HYPHEN_ENGLISH)->GetPatternCount(), 1u);
  EXPECT_FALSE(LG_IsHyphenationLoaded(LG_HYPHEN_GERMAN));
  EXPECT_FALSE(LG_IsHyphenationLoaded(LG_HYPHEN_GERMAN_TRADITIONAL));
}

TEST_F(HyphenKitTest, LongPathsAreRefusedNotCut) {
  // A directory whose path with the file name reaches 260 characters.
  const std::string base = (fs::temp_directory_path() / "sorvel_hyphen_long_").string();
  const std::string deep = base + std::string(260 - base.size() - 20, 'd');
  fs::create_directories(deep + "/Resource/Hyphen");
  { std::ofstream(deep + "/Resource/Hyphen/en.pattern") << "\xEF\xBB\xBF" << "1ba\n"; }
  // The file is there: only the length of its path keeps it from loading.
  ASSERT_EQ(LG_Initialize(Wide(deep).c_str()), 1);
  EXPECT_FALSE(LG_IsHyphenationLoaded(LG_HYPHEN_ENGLISH));
  StopKit();
  fs::remove_all(deep);
}

TEST_F(HyphenKitTest, LoadSwitchesBetweenLists) {
  KitDir dir("switch");
  dir.Write("en.pattern", "1ba\n");
  dir.Write("de.pattern", "1ba\nn1s\n");
  ASSERT_EQ(LG_Initialize(Wide(dir.Path()).c_str()), 1);
  CHyphenPatterns* p = LG_GetHyphenPatterns(LG_HYPHEN_ENGLISH);
  EXPECT_EQ(Marked(*p, U"tansbaba"), "tans-ba-ba");
  EXPECT_EQ(p->Load(LG_HYPHEN_GERMAN), 1);
  EXPECT_EQ(p->GetPatternCount(), 2u);
  // A word asked before is answered by the list now active.
  EXPECT_EQ(Marked(*p, U"tansbaba"), "tan-s-ba-ba");
  EXPECT_EQ(p->Load(LG_HYPHEN_ENGLISH), 1);  // kept from the first load
  EXPECT_EQ(p->GetPatternCount(), 1u);
  EXPECT_EQ(Marked(*p, U"tansbaba"), "tans-ba-ba");
  EXPECT_EQ(p->Load(LG_HYPHEN_NONE), 0);
  EXPECT_EQ(p->Load(7), 0);
}

// The files the build writes from the system's pattern packages.
TEST_F(HyphenKitTest, GeneratedPatterns) {
  const fs::path hyphen = fs::path(SORVEL_BINARY_DIR) / "Resource/Hyphen";
  for (const char* f : {"en.pattern", "de.pattern", "de-traditional.pattern"}) {
    if (!fs::exists(hyphen / f)) GTEST_SKIP() << (hyphen / f) << " not generated";
  }
  ASSERT_EQ(LG_Initialize(Wide(SORVEL_BINARY_DIR).c_str()), 1);
  ASSERT_TRUE(LG_IsHyphenationLoaded(LG_HYPHEN_ENGLISH));
  ASSERT_TRUE(LG_IsHyphenationLoaded(LG_HYPHEN_GERMAN));
  ASSERT_TRUE(LG_IsHyphenationLoaded(LG_HYPHEN_GERMAN_TRADITIONAL));
  const CHyphenPatterns& en = *LG_GetHyphenPatterns(LG_HYPHEN_ENGLISH);
  const CHyphenPatterns& de = *LG_GetHyphenPatterns(LG_HYPHEN_GERMAN);
  const CHyphenPatterns& old = *LG_GetHyphenPatterns(LG_HYPHEN_GERMAN_TRADITIONAL);
  EXPECT_EQ(en.GetExceptionCount(), 14u);
  EXPECT_EQ(Marked(en, U"hyphenation"), "hy-phen-ation");
  EXPECT_EQ(Marked(en, U"table"), "ta-ble");
  EXPECT_EQ(Marked(en, U"presents"), "presents");
  EXPECT_EQ(Marked(de, U"Fenster"), "Fens-ter");
  EXPECT_EQ(Marked(old, U"Fenster"), "Fen-ster");
}

}  // namespace
