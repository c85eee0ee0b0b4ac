#include "Classes/EngineBridge/Header/DocUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Classes/EngineBridge/BridgeTestUtil.h"
#include "Engine/Epub/Base/Header/QVESettings.h"
#include "Engine/Output/Header/QvOutputTypes.h"
#include "Platform/Graphics/Header/UIColor.h"
#include "Platform/Graphics/Header/UIImage.h"

using bridge_test::ns;
using bridge_test::TempDir;

namespace {

std::u32string engineChars(const Ref<NSString>& s) {
  auto holder = DocUtil::convertNSStringToWideCharArray(s);
  std::u32string out;
  for (const wchar_t* p = holder->str(); p && *p; ++p) out.push_back(static_cast<char32_t>(*p));
  return out;
}

Ref<NSString> fromEngine(std::u32string chars) {
  return DocUtil::convertWideCharArrayToNSString(reinterpret_cast<const wchar_t*>(chars.c_str()));
}

}  // namespace

TEST(DocUtilStrings, ToEngine) {
  struct Case {
    const char* what;
    std::u16string app;
    std::u32string engine;
  };
  const Case cases[] = {
      {"plain text", u"Moby", U"Moby"},
      {"an emoji is one character", u"a\U0001F600b", U"a\U0001F600b"},
      {"U+20000 is one character", u"\U00020000", U"\U00020000"},
      {"a lone high surrogate", std::u16string{u'a', char16_t(0xD83D), u'b'}, U"a\uFFFDb"},
      {"a lone low surrogate", std::u16string{char16_t(0xDE00), u'x'}, U"\uFFFDx"},
      {"a high surrogate at the end", std::u16string{u'x', char16_t(0xD800)}, U"x\uFFFD"},
      {"two highs then a low: one lone, one pair",
       std::u16string{char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00)}, U"\uFFFD\U0001F600"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(engineChars(NSString::fromUTF16(c.app)), c.engine) << c.what;
  }
  // nil and empty cross as no string at all.
  EXPECT_EQ(DocUtil::convertNSStringToWideCharArray(nullptr)->str(), nullptr);
  EXPECT_EQ(DocUtil::convertNSStringToWideCharArray(ns(""))->str(), nullptr);
}

TEST(DocUtilStrings, FromEngine) {
  struct Case {
    const char* what;
    std::u32string engine;
    std::u16string app;
  };
  const Case cases[] = {
      {"plain text", U"Ishmael", u"Ishmael"},
      {"U+20000 comes back as a pair", U"x\U00020000", u"x\U00020000"},
      {"U+10FFFF is the last character", U"\U0010FFFF", u"\U0010FFFF"},
      {"a surrogate value is no character", std::u32string{0xD800, U'a'}, u"\uFFFDa"},
      {"beyond U+10FFFF", std::u32string{0x110000, U'b'}, u"\uFFFDb"},
      {"a negative value", std::u32string{0xFFFFFFFFu}, u"\uFFFD"},
      {"empty", U"", u""},
  };
  for (const Case& c : cases) {
    auto s = fromEngine(c.engine);
    ASSERT_TRUE(s) << c.what;
    EXPECT_EQ(s->utf16(), c.app) << c.what;
  }
  EXPECT_EQ(DocUtil::convertWideCharArrayToNSString(nullptr), nullptr);
  // Both ways: a text with pairs comes back unchanged.
  auto text = NSString::fromUTF16(u"\u4E2D\U0001F600 \U00020000!");
  EXPECT_TRUE(fromEngine(engineChars(text))->isEqualToString(text));
}

TEST(DocUtilStrings, OffsetsBetweenCharactersAndUnits) {
  // "a", U+20000, "b", emoji, "c": characters 0..5, units 0..7.
  const std::u32string chars = U"a\U00020000b\U0001F600c";
  const auto* w = reinterpret_cast<const wchar_t*>(chars.c_str());
  auto s = fromEngine(chars);
  const struct {
    int64_t character;
    NSUInteger unit;
  } rows[] = {{0, 0}, {1, 1}, {2, 3}, {3, 4}, {4, 6}, {5, 7}};
  for (const auto& r : rows) {
    EXPECT_EQ(DocUtil::utf16OffsetOfCharacterOffset(w, r.character), r.unit) << r.character;
    EXPECT_EQ(DocUtil::characterOffsetOfUTF16Offset(s, r.unit), r.character) << r.unit;
  }
  EXPECT_EQ(DocUtil::utf16OffsetOfCharacterOffset(w, -4), 0u);
  EXPECT_EQ(DocUtil::utf16OffsetOfCharacterOffset(w, 99), 7u);
  // Inside a pair: the pair counts.
  EXPECT_EQ(DocUtil::characterOffsetOfUTF16Offset(s, 2), 2);
  EXPECT_EQ(DocUtil::characterOffsetOfUTF16Offset(s, 99), 5);
}

TEST(DocUtilChinese, ConvertsIdeographsOnly) {
  bool converted = true;
  auto latin = ns("Call me Ishmael.");
  EXPECT_EQ(DocUtil::convertCHStoCHT_converted(latin, &converted), latin);
  EXPECT_FALSE(converted);
  // 国 (U+56FD) and 这 (U+8FD9) have traditional forms, 中 has none.
  auto simplified = ns("中国这");
  auto traditional = DocUtil::convertCHStoCHT_converted(simplified, &converted);
  EXPECT_TRUE(converted);
  EXPECT_EQ(traditional->utf8(), "中國這");
  EXPECT_EQ(DocUtil::convertCHTtoCHS_converted(traditional, &converted)->utf8(), "中国这");
  EXPECT_TRUE(converted);
  // Empty and nil are answered as given, the flag untouched.
  converted = true;
  EXPECT_EQ(DocUtil::convertCHStoCHT_converted(nullptr, &converted), nullptr);
  EXPECT_TRUE(converted);
  // A pair beside a converted character survives.
  EXPECT_EQ(DocUtil::convertCHStoCHT(ns("国\U0001F600"))->utf8(), "國\U0001F600");
}

TEST(DocUtilChinese, AutoFollowsTheEngineSwitch) {
  QVE_SetGBToBig5(false);
  EXPECT_EQ(DocUtil::autoCHTString(ns("国"))->utf8(), "国");
  QVE_SetGBToBig5(true);
  EXPECT_EQ(DocUtil::autoCHTString(ns("国"))->utf8(), "國");
  QVE_SetGBToBig5(false);
}

TEST(DocUtilColours, ToEngineRecord) {
  struct Case {
    const char* what;
    Ref<UIColor> color;
    QVARGB want;
  };
  const Case cases[] = {
      {"rgb", UIColor::colorWithRed_green_blue_alpha(1, 0.5, 0.25, 0.8), {204, 255, 127, 63}},
      {"grey", UIColor::colorWithWhite_alpha(0.4, 1), {255, 102, 102, 102}},
      {"black stays black", UIColor::blackColor(), {255, 0, 0, 0}},
      {"clear stays clear", UIColor::clearColor(), {0, 0, 0, 0}},
      {"white", UIColor::whiteColor(), {255, 255, 255, 255}},
      {"nil", nullptr, {255, 255, 255, 255}},
  };
  for (const Case& c : cases) {
    QVARGB got{-1, -1, -1, -1};
    DocUtil::convertUIColor_toQVARGB(c.color, &got);
    EXPECT_EQ(got.alpha, c.want.alpha) << c.what;
    EXPECT_EQ(got.red, c.want.red) << c.what;
    EXPECT_EQ(got.green, c.want.green) << c.what;
    EXPECT_EQ(got.blue, c.want.blue) << c.what;
  }
  DocUtil::convertUIColor_toQVARGB(UIColor::redColor(), nullptr);  // nothing to fill

  const QVARGB teal{128, 0, 128, 255};
  auto back = DocUtil::qvUIColorFromQVARGB(&teal);
  CGFloat r, g, b, a;
  ASSERT_TRUE(back->getRed_green_blue_alpha(&r, &g, &b, &a));
  EXPECT_DOUBLE_EQ(g, 128 / 255.0);
  EXPECT_DOUBLE_EQ(a, 128 / 255.0);
  EXPECT_EQ(DocUtil::qvUIColorFromQVARGB(nullptr), nullptr);
}

TEST(DocUtilPositions, CrossTheBoundary) {
  // The no-position value arrives as chapter -1 and an engine -1 stays -1.
  const QV_FLOWPOSITION in = DocUtil::engineFlowPosition(QVFlowPositionNone());
  EXPECT_EQ(in.chapter, -1);
  EXPECT_EQ(in.paragraph, 0);
  const QVFlowPosition out = DocUtil::appFlowPosition(QV_FLOWPOSITION{-1, -1, 7});
  EXPECT_EQ(out.chapterIndex, -1);
  EXPECT_EQ(out.paraIndex, -1);
  EXPECT_EQ(out.atomIndex, 7);
  EXPECT_TRUE(QVFlowPositionIsNone(out));
  // Fields are cut to their low 32 bits on the way in.
  EXPECT_EQ(DocUtil::engineFlowPosition(QVFlowPositionMake(0x100000003LL, 0, 0)).chapter, 3);

  // The app orders positions as the engine does.
  const QV_FLOWPOSITION e[] = {{2, 5, 9}, {2, -1, -1}, {3, 0, 0}, {-1, 0, 0}};
  for (size_t i = 0; i + 1 < std::size(e); ++i) {
    ASSERT_TRUE(e[i] < e[i + 1]);
    EXPECT_TRUE(DocUtil::appFlowPosition(e[i]) < DocUtil::appFlowPosition(e[i + 1])) << i;
    EXPECT_FALSE(DocUtil::appFlowPosition(e[i + 1]) < DocUtil::appFlowPosition(e[i])) << i;
  }
}

TEST(DocUtilBookIds, Kinds) {
  const struct {
    const char* id;
    bool local, temp;
  } rows[] = {
      {"", true, false},          {"g0", true, false},       {"z9ab", true, false},
      {"f0c1", false, false},     {"0a1b", false, false},    {"[tmp]", false, true},
      {"G123", false, false},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(DocUtil::isLocalBookID(ns(r.id)), r.local) << r.id;
    EXPECT_EQ(DocUtil::isTempBookID(ns(r.id)), r.temp) << r.id;
  }
}

TEST(DocUtilBookIds, LocalIdOfAFile) {
  TempDir dir;
  const std::string book = dir.write("a book.txt", std::string(5000, 'x') + "end");
  auto id = DocUtil::calcLocalBookID(ns(book));
  ASSERT_TRUE(id);
  EXPECT_EQ(id->length(), 32u);
  EXPECT_TRUE(DocUtil::isLocalBookID(id));
  std::filesystem::create_symlink(book, dir.file("link.txt"));
  EXPECT_TRUE(DocUtil::calcLocalBookID(ns(dir.file("link.txt")))->isEqualToString(id));
  EXPECT_EQ(DocUtil::calcLocalBookID(ns(dir.file("missing.txt"))), nullptr);
  EXPECT_EQ(DocUtil::calcLocalBookID(ns(dir.write("empty.txt", ""))), nullptr);
  EXPECT_EQ(DocUtil::calcLocalBookID(nullptr), nullptr);
}

TEST(DocUtilBookIds, CorpusBooks) {
  const std::filesystem::path corpus(SORVEL_CORPUS);
  if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no corpus";
  TempDir dir;
  int books = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
    if (!entry.is_regular_file() || books >= 40) continue;
    auto id = DocUtil::calcLocalBookID(ns(entry.path().string()));
    ASSERT_TRUE(id) << entry.path();
    ASSERT_EQ(id->length(), 32u);
    const char first = id->utf8()[0];
    EXPECT_TRUE(first >= 'g' && first <= 'z') << entry.path() << " " << id->utf8();
    const std::string link = dir.file("link" + std::to_string(books));
    std::filesystem::create_symlink(entry.path(), link);
    EXPECT_TRUE(DocUtil::calcLocalBookID(ns(link))->isEqualToString(id)) << entry.path();
    ++books;
  }
  EXPECT_GT(books, 0);
}
