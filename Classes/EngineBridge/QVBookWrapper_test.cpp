#include "Classes/EngineBridge/Header/QVBookWrapper.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Classes/EngineBridge/BridgeTestUtil.h"
#include "Classes/EngineBridge/Header/QVEBookWrapper.h"
#include "Classes/BaseModule/Resources/Header/QVReadingSettingsHooks.h"
#include "Engine/Epub/Base/Header/QVESettings.h"
#include "Engine/Epub/Html/Header/QVEHTMLTextContent.h"

using bridge_test::ns;
using bridge_test::TempDir;
using bridge_test::TestBookWrapper;

namespace {

Ref<TestBookWrapper> wrapperOf(QVBookEngine engine) {
  // A handle the test never closes: only the kind matters here.
  static int fake;
  return TestBookWrapper::alloc()->initWithEngine(engine, &fake);
}

QVReadingSettingsAnswers settingsWithStyle(int32_t style) {
  QVReadingSettingsAnswers s;
  s.readingStyle = [style] { return style; };
  s.readingStyleValue = [] { return QVReadingStyleValue{1.6, 0.5, 2.0}; };
  s.bodyChFont = [] { return "Noto Serif CJK"_ns; };
  s.defaultChFont = [] { return "FZSS_GBK"_ns; };
  return s;
}

}  // namespace

TEST(QVBookWrapper, OnlyFormatsCanBeMade) {
  int handle = 0;
  EXPECT_EQ(QVBookWrapper::alloc()->initWithHandle(&handle), nullptr);
  EXPECT_EQ(QVBookWrapper::alloc()->initWithHandle_andPassword(&handle, ns("pw")), nullptr);
}

TEST(QVBookWrapper, FileTitleAndLocalId) {
  TempDir dir;
  auto book = wrapperOf(QVBookEngine::kText);
  // A file that is not there yet: size 0, no id, and asked again later.
  book->setFilePathAndUpdateSize(ns(dir.file("Moby Dick.txt")));
  EXPECT_EQ(book->bookFileSize(), 0u);
  EXPECT_EQ(book->getLocalBookID(), nullptr);
  dir.write("Moby Dick.txt", "Call me Ishmael. Some years ago...");
  book->setFilePathAndUpdateSize(ns(dir.file("Moby Dick.txt")));
  EXPECT_EQ(book->bookFileSize(), 34u);
  auto id = book->getLocalBookID();
  ASSERT_TRUE(id);
  EXPECT_EQ(id->length(), 32u);
  book->setLocalBookID(ns("f00d"));
  EXPECT_EQ(book->getLocalBookID()->utf8(), "f00d");

  EXPECT_EQ(book->normalizedBookTitle(ns("  Moby-Dick \n"))->utf8(), "Moby-Dick");
  EXPECT_EQ(book->normalizedBookTitle(ns(" \t\n"))->utf8(), "Moby Dick");
  EXPECT_EQ(book->normalizedBookTitle(nullptr)->utf8(), "Moby Dick");
  // A serial's title falls back to its folder's name.
  dir.write("serial-42/c1.xhtml", "<p/>");
  book->setFilePathAndUpdateSize(ns(dir.file("serial-42")));
  EXPECT_EQ(book->normalizedBookTitle(ns(""))->utf8(), "serial-42");
}

TEST(QVBookWrapper, NeutralAnswers) {
  auto book = wrapperOf(QVBookEngine::kEpub);
  EXPECT_TRUE(QVFlowPositionIsNone(book->getFlowPositionByChapterOffset(QVChapterOffset::new_())));
  EXPECT_TRUE(QVFlowPositionIsNone(book->getPositionByPageNumber_ofChapter(1, 1)));
  auto offset = book->getChapterOffsetByFlowPosition(QVFlowPositionMake(1, 2, 3));
  ASSERT_TRUE(offset);
  EXPECT_EQ(offset->chapterID(), nullptr);
  EXPECT_EQ(offset->offset(), 0);
  EXPECT_EQ(book->getChapterIndexById(ns("c1")), -1);
  EXPECT_EQ(book->getChapterTypeByIndex(0), 1);
  EXPECT_TRUE(book->setBodyFontFamily_charset(ns("x"), 134));  // the base's answer
  EXPECT_TRUE(book->getBookInfo());
  EXPECT_EQ(book->getBookInfo()->title(), nullptr);
  bool deleted = true, missing = true;
  EXPECT_FALSE(book->updateOffsetWithSrcRevision_destRevision_chapterOffset_deleted_missingPatch(
      ns("1"), ns("2"), offset, &deleted, &missing));
  EXPECT_TRUE(deleted && missing);  // untouched
  int called = 0;
  EXPECT_EQ(book->findTextInChapter_fromPosition_withMaxResultCount_nextPosition_successBlock_errorBlock(
                ns("whale"), QVFlowPositionMake(0, 0, 0), 10, nullptr,
                [&](const Ref<NSArray>&) { ++called; }, [&](int32_t) { ++called; }),
            0);
  EXPECT_EQ(called, 0);
  // The base's page count after a parse it cannot do.
  EXPECT_EQ(book->breakBookIntoPages(0), 0);
}

TEST(QVBookWrapper, CachedPageIndex) {
  auto book = wrapperOf(QVBookEngine::kEpub);
  ReadingIndex index;
  index.type = 2;
  index.chapterIndex = 4;
  index.pageNum = 7;
  book->setCachedPageIndex(index);
  EXPECT_EQ(book->cachedPageIndex().chapterIndex, 4);
  EXPECT_EQ(book->cachedPageIndex().pageNum, 7);
}

TEST(QVBookWrapperReadingStyle, AppliesTheUserStyle) {
  const struct {
    const char* what;
    int32_t style;
    QVBookEngine engine;
    std::vector<std::string> calls;
    bool bookStyle;
  } rows[] = {
      {"first preset on a text book: single line gap", 0, QVBookEngine::kText,
       {"lineGap 1.000000", "paraSpacing 0.500000", "firstLineIndent 2.000000"}, true},
      {"first preset on an EPUB book", 0, QVBookEngine::kEpub,
       {"lineGap 1.600000", "paraSpacing 0.500000", "firstLineIndent 2.000000"}, true},
      {"the user's own values", 4, QVBookEngine::kText,
       {"lineGap 1.600000", "paraSpacing 0.500000", "firstLineIndent 2.000000"}, false},
  };
  // The engine switch outlives the test: later layouts get it back.
  const bool bookStyleBefore = QVE_GetUseBookStyle();
  for (const auto& r : rows) {
    QVReadingSettingsHooks::install(settingsWithStyle(r.style));
    QVE_SetUseBookStyle(!r.bookStyle);
    auto book = wrapperOf(r.engine);
    QVBookWrapper_ReadingStyle::setReadingStyle(book);
    EXPECT_EQ(book->calls, r.calls) << r.what;
    EXPECT_EQ(QVE_GetUseBookStyle(), r.bookStyle) << r.what;
  }
  // The book's own spacing: nothing is set and the switch keeps its value.
  for (bool before : {false, true}) {
    QVReadingSettingsHooks::install(settingsWithStyle(5));
    QVE_SetUseBookStyle(before);
    auto book = wrapperOf(QVBookEngine::kText);
    QVBookWrapper_ReadingStyle::setReadingStyle(book);
    EXPECT_TRUE(book->calls.empty());
    EXPECT_EQ(QVE_GetUseBookStyle(), before);
  }
  // Without settings nothing changes either.
  QVReadingSettingsHooks::reset();
  auto book = wrapperOf(QVBookEngine::kEpub);
  QVBookWrapper_ReadingStyle::setReadingStyle(book);
  EXPECT_TRUE(book->calls.empty());
  QVE_SetUseBookStyle(bookStyleBefore);
}

TEST(QVBookWrapperReadingStyle, BodyFont) {
  QVReadingSettingsHooks::install(settingsWithStyle(1));
  auto book = wrapperOf(QVBookEngine::kEpub);
  EXPECT_TRUE(QVBookWrapper_ReadingStyle::resetBodyFontFamily(book, true));
  EXPECT_TRUE(QVBookWrapper_ReadingStyle::resetBodyFontFamily(book, false));
  EXPECT_EQ(book->calls, (std::vector<std::string>{"bodyFont Noto Serif CJK 134", "bodyFont FZSS_GBK 134"}));
  QVReadingSettingsHooks::reset();
}

TEST(QVEBookWrapperMerge, InlineImages) {
  TempDir bundle;
  bundle.write("en.lproj/Localizable.strings", "\"STRING_INLINE_IMAGE_ALTTEXT\" = \"[img]\";\n");
  NSBundle::setMainBundlePath(ns(bundle.path()));

  struct Entry {
    int32_t kind;
    int32_t at;
    const wchar_t* alt;
  };
  const struct {
    const char* what;
    const wchar_t* text;
    std::vector<Entry> entries;
    std::u16string merged;
  } rows[] = {
      {"no entries", L"plain", {}, u"plain"},
      {"alternative texts where the images stand", L"ab cd",
       {{1, 2, L"(fig)"}, {1, 5, L"!"}}, u"ab(fig) cd!"},
      {"an image without a text gets the stand-in", L"ab", {{1, 1, nullptr}}, u"a[img]b"},
      {"other kinds are left out", L"ab", {{2, 1, L"note"}}, u"ab"},
      {"offsets count engine characters", L"\U00020000x", {{1, 1, L"*"}}, u"\U00020000*x"},
      {"past the end: at the end", L"ab", {{1, 99, L"*"}, {1, 2147483647, L"#"}}, u"ab*#"},
      {"negative: at the start", L"ab", {{1, -5, L"*"}, {1, -2147483647 - 1, L"#"}}, u"#*ab"},
      {"no text", nullptr, {{1, 3, L"*"}}, u"*"},
  };
  for (const auto& r : rows) {
    std::vector<QVETextContentEntry> entries;
    for (const Entry& e : r.entries)
      entries.push_back({e.kind, e.at, const_cast<wchar_t*>(e.alt)});
    QVETextContentInfo info{const_cast<wchar_t*>(r.text), entries.empty() ? nullptr : entries.data(),
                            static_cast<uint32_t>(entries.size())};
    auto merged = QVEBookWrapper::mergeTextWithQVETextContentInfo(&info);
    ASSERT_TRUE(merged) << r.what;
    EXPECT_EQ(merged->utf16(), r.merged) << r.what;
  }
  EXPECT_EQ(QVEBookWrapper::mergeTextWithQVETextContentInfo(nullptr), nullptr);

  // Without the key in the strings table the stand-in is empty.
  TempDir empty;
  NSBundle::setMainBundlePath(ns(empty.path()));
  QVETextContentEntry e{1, 1, nullptr};
  QVETextContentInfo info{const_cast<wchar_t*>(L"ab"), &e, 1};
  EXPECT_EQ(QVEBookWrapper::mergeTextWithQVETextContentInfo(&info)->utf8(), "ab");
  NSBundle::setMainBundlePath(ns(SORVEL_BINARY_DIR));
}
