// Books in scripts the app's own text is not in, on the reading screen at
// both devices: a right-to-left package's title and chapter names run
// right to left in the running header, and words of four scripts typed
// into the in-book search field through taps and keys show in the field
// and are found.
#include "Classes/TestSupport/EngineBridge/Header/EpubMaker.h"
#include "Classes/Reader/ReadingScreen/Tests/ReaderScreenTestCase.h"
#include "Classes/Reader/Bars/Header/ReadingViewTopView.h"
#include "Platform/Graphics/Header/CoreText.h"
#include "Platform/UIKit/Header/UIRender.h"

namespace {

using reading_screen_test::ReaderScreenTestCase;
namespace fs = std::filesystem;

class ReaderScriptsTest : public ReaderScreenTestCase {
 protected:
  ReaderScriptsTest() : ReaderScreenTestCase("reader-scripts") {}
  // The book written to the device's folder, opened on the screen.
  bool open(const std::vector<epub_test::Chapter>& chapters, const epub_test::BookExtras& extras) {
    const fs::path file = root_ / "made.epub";
    std::ofstream(file, std::ios::binary) << epub_test::makeEpub(chapters, extras);
    return static_cast<bool>(showFile(file.string()));
  }
  // The page holding the words, shown.
  void turnTo(const std::string& words) {
    ReadingIndex i = pageWith(words);
    ASSERT_NE(i.type, 0);
    screen->jumpToPage(i);
    TestKit::runUntilIdle();
  }
};

// Paragraphs of Arabic, the mark (a word to find the page by) in the one
// at the middle.
std::string arabicParagraphs(int n, const std::string& mark = "") {
  std::string out;
  for (int i = 0; i < n; ++i)
    out += "<p>هذه فقرة من كتاب عربي عن الأوراق والأنماط، تكتب من اليمين إلى اليسار كما يقرأ القارئ كل "
           "سطر فيها" + (i == n / 2 ? " " + mark : std::string()) + ".</p>";
  return out;
}

// The place of the text's first character against its last on the
// label's line: right of it when the line runs right to left.
bool runsRightToLeft(const Ref<UILabel>& label) {
  auto text = label->attributedText();
  if (!text || text->length() < 2) return false;
  auto line = CTLineCreateWithAttributedString(text);
  return CTLineGetOffsetForStringIndex(line, 0, nullptr) >
         CTLineGetOffsetForStringIndex(line, static_cast<CFIndex>(text->length()) - 1, nullptr);
}

TEST_F(ReaderScriptsTest, RightToLeftTitleAndChapterRunRightToLeftInTheHeader) {
  epub_test::BookExtras extras;
  extras.title = "CSS: مغامرة جديدة!";
  extras.packageAttributes = "dir=\"rtl\"";
  extras.css = "body { direction: rtl }";
  const std::vector<epub_test::Chapter> chapters = {{arabicParagraphs(30, "Ishmael"), "", "", "CSS 1: البداية"},
                                                    {arabicParagraphs(30), "", "", "CSS 2: النهاية"}};
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    TestKit::useProfile(profile);
    ASSERT_TRUE(open(chapters, extras));
    turnTo("Ishmael");
    auto panel = screen->readingView()->curPanel();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(panel->chapterNameLabel());
    // The phone shows the chapter's name, the tablet the book's title.
    const bool pad = std::string(profile) == "ipad";
    std::vector<std::tuple<Ref<UILabel>, std::string, std::string>> shown = {
        {panel->chapterNameLabel(), "CSS 1: البداية", "reader_header_rtl_chapter"}};
    if (pad) shown = {{panel->bookNameLabel(), extras.title, "reader_header_rtl_title"}};
    for (const auto& [label, text, snapshot] : shown) {
      SCOPED_TRACE(text);
      ASSERT_TRUE(label->text());
      EXPECT_EQ(label->text()->utf8(), text);
      // Latin first, yet "CSS" stands at the right and the last word at the left.
      EXPECT_TRUE(runsRightToLeft(label));
      EXPECT_SNAPSHOT(label, snapshot);
    }
    close();
  }
  // A package that names no direction leaves a title to its first strong letter.
  extras.packageAttributes.clear();
  TestKit::useProfile("ipad");
  ASSERT_TRUE(open(chapters, extras));
  turnTo("Ishmael");
  EXPECT_FALSE(runsRightToLeft(screen->readingView()->curPanel()->bookNameLabel()));
}

TEST_F(ReaderScriptsTest, WordsOfFourScriptsTypedIntoTheSearchFieldShowAndAreFound) {
  struct Script {
    const char* name;
    const char* word;
  } scripts[] = {{"devanagari", "पर्व"}, {"thai", "มาตรฐาน"}, {"hebrew", "שלום"}, {"latin", "Shelf"}};
  std::string body;
  for (int i = 0; i < 6; ++i)
    body += "<p>पर्व आदि पर्व है। มาตรฐาน ภาษาไทย. שלום עולם. The Shelf of books.</p>";
  epub_test::BookExtras extras;
  extras.title = "Scripts";
  // Ink in the field's rect that is neither the blue caret nor the grey
  // border and clear button (points at the image's scale).
  auto ink = [](const Ref<UIImage>& img, CGRect r, double scale) {
    int n = 0;
    for (int y = static_cast<int>(r.origin.y * scale); y < static_cast<int>(CGRectGetMaxY(r) * scale); ++y)
      for (int x = static_cast<int>(r.origin.x * scale); x < static_cast<int>(CGRectGetMaxX(r) * scale); ++x)
        if (const TestKit::Pixel p = TestKit::pixelAt(img, x, y); p.a > 128 && p.r < 100 && p.b < 100) ++n;
    return n;
  };
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    TestKit::useProfile(profile);
    ASSERT_TRUE(open({{body}}, extras));
    const CGSize size = window->bounds().size;
    // The menus, then the top bar's search button, then the field.
    TestKit::tap(CGPointMake(size.width / 2, size.height / 2));
    TestKit::advance(1);
    ASSERT_TRUE(screen->showMenus());
    ASSERT_TRUE(screen->topReadingToolBar()->searchButton());
    TestKit::tap(TestKit::centerOf(screen->topReadingToolBar()->searchButton()));
    TestKit::advance(1);
    auto panel = screen->searchController();
    ASSERT_TRUE(panel);
    auto field = panel->textField();
    ASSERT_TRUE(field);
    ASSERT_TRUE(field->window());
    for (const Script& s : scripts) {
      SCOPED_TRACE(s.name);
      if (!field->isFirstResponder()) {
        TestKit::tap(TestKit::centerOf(field));
        TestKit::advance(0.5);
      }
      ASSERT_TRUE(field->isFirstResponder());
      field->setText(""_ns);
      TestKit::typeText(s.word);
      TestKit::runUntilIdle();
      EXPECT_EQ(field->text()->utf8(), s.word);
      const double scale = UIScreen::mainScreen()->scale();
      const CGRect text = field->textRectForBounds(field->bounds());
      EXPECT_GT(ink(renderView(field, scale), CGRectInset(text, 2, 3), scale), 30) << "the word shows";
      EXPECT_SNAPSHOT(field, std::string("reader_search_field_") + s.name);
      // Return searches; the word is in the book.
      TestKit::typeText("\n");
      for (int i = 0; i < 3; ++i) {
        panel->searchModel()->waitUntilStepsFinished();
        TestKit::runUntilIdle();
      }
      EXPECT_GT(panel->resultCount(), 0u);
    }
    close();
  }
}

}  // namespace
