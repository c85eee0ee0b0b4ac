// Books in the world's scripts, made here, laid out and drawn as a host
// does with only a Latin font of its own: every character takes an
// installed face of its script and leaves ink in its cell, right-to-left
// text stands in visual order, and selection, hit tests and search answer
// by character.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Epub/Base/Header/QVESettings.h"
#include "Engine/Epub/Book/SerifEngineTest.h"
#include "Engine/Epub/Book/BookTestUtil.h"
#include "Engine/Epub/Book/Header/QVEBook.h"
#include "Engine/Epub/Book/Header/QVEEngine.h"
#include "Engine/Epub/Header/QVEPageIterators.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"

namespace fs = std::filesystem;

namespace {

using qve_book_test::FolderBook;


bool HaveScriptFonts() {
  return fs::exists(kSerif) && fs::exists("/usr/share/fonts/truetype/noto/NotoNaskhArabic-Regular.ttf") &&
         fs::exists("/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc");
}

std::wstring Wide(const std::string& utf8) {
  UnicodeString u;
  u.SetUtf8(utf8.c_str());
  return std::wstring(u.GetBuffer(), u.GetLength());
}

bool IsBlank(wchar_t c) { return c == L' ' || c == 0x3000 || c == L'\n' || c == L'\t'; }

struct Script {
  const char* name;
  const char* dir;   // the paragraph's dir attribute, or ""
  const char* text;  // one paragraph
  const char* word;  // a word of it to search for
};

const Script kScripts[] = {
    {"Arabic", "rtl", "مرحبا بالعالم، هذا كتاب عربي.", "بالعالم"},
    {"Hebrew", "rtl", "שָׁלוֹם עוֹלָם, זֶה סֵפֶר.", "עוֹלָם"},
    {"Devanagari", "", "नमस्ते दुनिया, क्षत्रिय और हिन्दी।", "दुनिया"},
    {"Bengali", "", "বাংলা ভাষা আমার মাতৃভাষা।", "ভাষা"},
    {"Tamil", "", "தமிழ் மொழி அழகானது.", "மொழி"},
    {"Thai", "", "ภาษาไทย สวัสดีครับ", "สวัสดี"},
    {"Khmer", "", "ភាសាខ្មែរ សួស្តី", "សួស្តី"},
    {"Myanmar", "", "မြန်မာဘာသာ မင်္ဂလာပါ", "မင်္ဂလာပါ"},
    {"CJK in an English book", "", "Tokyo 東京 ひらがな カタカナ 한국어 中文", "ひらがな"},
    {"Latin, Arabic and numbers", "", "The word سلام is 2024 years old (قديم جدا).", "سلام"},
};

class BookScriptsTest : public SerifEngineTest<::testing::TestWithParam<Script>> {
 protected:
  void SetUp() override {
    if (!HaveScriptFonts()) GTEST_SKIP() << "no DejaVu Serif or Noto fonts";
  }
};

// The cells of one page's characters in the order of the text (the
// paragraph's end, a line feed, left out).
std::vector<QVE_BOX_INFO> Cells(IQVEPage* page) {
  std::vector<QVE_BOX_INFO> out;
  IQVETextIterator* it = page->CreateTextIterator();
  if (!it) return out;
  while (it->MoveToNext()) {
    QVE_BOX_INFO info;
    if (it->GetCurrentBoxInfo(&info) == 0 && info.value != L'\n') out.push_back(info);
  }
  page->ReleaseTextIterator(it);
  return out;
}

int Ink(const std::vector<uint32_t>& pixels, int width, int height, const QV_BOX& box) {
  int ink = 0;
  for (int y = std::max(0, static_cast<int>(box.y0)); y < std::min(height, static_cast<int>(box.y1) + 1); ++y)
    for (int x = std::max(0, static_cast<int>(box.x0)); x < std::min(width, static_cast<int>(box.x1) + 1); ++x)
      if (pixels[static_cast<size_t>(y) * width + x] != 0xFFFFFFFFu) ++ink;
  return ink;
}

TEST_P(BookScriptsTest, EveryCharacterDrawsAndSelectsAndIsFound) {
  const Script& s = GetParam();
  const std::string attr = *s.dir ? std::string(" dir=\"") + s.dir + "\"" : "";
  FolderBook folder({{"a.xhtml", ""}}, {"<p" + attr + ">" + s.text + "</p>"});
  auto book = std::make_unique<QVEBook>(nullptr);
  ASSERT_EQ(book->Open(folder.Path().c_str(), 0), 0);
  ASSERT_EQ(book->PrepareParseContent(nullptr), 0);
  book->SetBodyFontFamily(0, kSerif);
  QVE_PARSER_OPTION o;
  constexpr int kW = 600, kH = 400;
  o.pageBox = QV_BOX(0, 0, kW, kH);
  o.chapter = 0;
  ASSERT_EQ(book->ParseChapter(&o), 0);
  IQVEPage* page = book->GetPage(0, 0);
  ASSERT_NE(page, nullptr);
  std::vector<uint32_t> pixels(static_cast<size_t>(kW) * kH, 0xFFFFFFFFu);
  QV_BITMAP bitmap{kW, kH, QV_PIXEL_ARGB32, kW * 4, 96, pixels.data()};
  QVE_RENDER_OPTION render;
  render.bitmap = &bitmap;
  ASSERT_EQ(page->Render(&render, nullptr), 0);

  const std::wstring text = Wide(s.text);
  const std::vector<QVE_BOX_INFO> cells = Cells(page);
  ASSERT_EQ(cells.size(), text.size());
  for (size_t i = 0; i < cells.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cells[i].value, static_cast<int32_t>(text[i]));
    // No character draws nothing: each one that is not a blank leaves ink
    // in its cell (a mark's cell is part of its letter's).
    if (!IsBlank(text[i])) {
      EXPECT_GT(Ink(pixels, kW, kH, cells[i].box), 0);
    }
  }

  // A right-to-left paragraph starts at the right: its first letter stands
  // right of its second, and the line ends at the page's right side.
  if (std::string(s.dir) == "rtl") {
    EXPECT_GT(cells[0].box.x0, cells[1].box.x0);
    EXPECT_GT(cells[0].box.x1, kW - 40);
  }

  // Selecting from inside the first character to inside the last takes the
  // whole text; a hit test finds each character where it is drawn.
  const QV_BOX& first = cells.front().box;
  const QV_BOX& last = cells.back().box;
  QV_FLOWPOSITION from, to;
  ASSERT_EQ(page->GetSelectionByPoints((first.x0 + first.x1) / 2, (first.y0 + first.y1) / 2,
                                       (last.x0 + last.x1) / 2, (last.y0 + last.y1) / 2, 2, &from,
                                       &to),
            0);
  wchar_t* selected = page->GetTextBetween(&from, &to);
  ASSERT_NE(selected, nullptr);
  EXPECT_EQ(std::wstring(selected), text);
  page->FreeString(selected);
  for (size_t i = 0; i < cells.size(); ++i) {
    const QV_BOX& b = cells[i].box;
    if (IsBlank(text[i]) || b.x1 - b.x0 < 4) continue;
    const double mid = (b.x0 + b.x1) / 2, y = (b.y0 + b.y1) / 2;
    QV_FLOWPOSITION a, z;
    ASSERT_EQ(page->GetSelectionByPoints(mid - 1, y, mid + 1, y, 2, &a, &z), 0) << i;
    EXPECT_EQ(a, cells[i].position) << i;
  }

  // Search finds the word at its characters.
  const std::wstring word = Wide(s.word);
  QV_FLOWPOSITION* found = nullptr;
  int32_t count = 0;
  const QV_FLOWPOSITION start = page->GetBeginPosition();
  ASSERT_EQ(book->FindTextInChapter(&start, word.c_str(), -1, &found, &count), 0);
  ASSERT_GE(count, 1);
  wchar_t* hit = page->GetTextBetween(&found[0], &found[1]);
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(std::wstring(hit), word);
  page->FreeString(hit);
  book->FreeFindResults(found);
}

INSTANTIATE_TEST_SUITE_P(Scripts, BookScriptsTest, ::testing::ValuesIn(kScripts),
                         [](const ::testing::TestParamInfo<Script>& info) {
                           std::string n;
                           for (const char* p = info.param.name; *p; ++p)
                             if (std::isalnum(static_cast<unsigned char>(*p))) n.push_back(*p);
                           return n;
                         });


// Right-to-left paragraphs that take their direction from the body or the
// root, as a browser sets them: lines that ask for right, start or nothing
// start at the right margin, and a justified paragraph's last line too;
// lines that ask for left sit at the left one.
struct RtlAlign {
  const char* name;
  const char* htmlAttrs;
  const char* bodyAttrs;
  const char* sheet;
  bool atLeft = false;
};

const RtlAlign kRtlAligns[] = {
    {"RightOnBodyAndSheet", "", " style=\"text-align:right\" dir=\"rtl\"", "p{text-align:right}"},
    {"RightFromTheSheet", "", " dir=\"rtl\"", "p{text-align:right}"},
    {"RightUnderAnRtlRoot", " dir=\"rtl\"", "", "p{text-align:right}"},
    {"DirectionFromTheBodysStyle", "", " style=\"direction:rtl\"", "p{text-align:right}"},
    {"Start", "", " dir=\"rtl\"", "p{text-align:start}"},
    {"NoAlignment", "", " dir=\"rtl\"", ""},
    {"Justify", "", " dir=\"rtl\"", "p{text-align:justify}"},
    // No direction given: right to left by its letters, set at the right.
    {"RightWithNoDirection", "", "", "p{text-align:right}"},
    {"LeftFromTheSheet", "", " dir=\"rtl\"", "p{text-align:left}", true},
    {"LeftFromTheBody", "", " style=\"text-align:left\" dir=\"rtl\"", "", true},
};

class RtlAlignTest : public SerifEngineTest<::testing::TestWithParam<RtlAlign>> {
 protected:
  void SetUp() override {
    if (!fs::exists(kSerif) || !fs::exists("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"))
      GTEST_SKIP() << "no DejaVu fonts";
    QVE_SetUseBookStyle(true);
  }
  void TearDown() override { QVE_SetUseBookStyle(false); }
};

TEST_P(RtlAlignTest, LinesStartAtTheRightMargin) {
  const RtlAlign& c = GetParam();
  const std::string doc =
      std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"") +
      c.htmlAttrs + "><head><style type=\"text/css\">" + c.sheet + "</style></head><body" + c.bodyAttrs +
      "><p>הספרנית פתחה את החלון והרוח הקרה נכנסה אל החדר. על השולחן חיכו ספרים רבים, וכל אחד מהם "
      "סיפר על עיר רחוקה.</p><p>שורה קצרה.</p></body></html>";
  qve_book_test::FolderBookExtras extras;
  extras.files = {{"a.xhtml", doc}};
  FolderBook folder({{"a.xhtml", ""}}, {}, extras);
  auto book = std::make_unique<QVEBook>(nullptr);
  ASSERT_EQ(book->Open(folder.Path().c_str(), 0), 0);
  ASSERT_EQ(book->PrepareParseContent(nullptr), 0);
  book->SetBodyFontFamily(0, kSerif);
  QVE_PARSER_OPTION o;
  constexpr int kW = 414, kH = 736, kMargin = 24;
  o.pageBox = QV_BOX(kMargin, kMargin, kW - kMargin, kH - kMargin);
  o.chapter = 0;
  ASSERT_EQ(book->ParseChapter(&o), 0);
  IQVEPage* page = book->GetPage(0, 0);
  ASSERT_NE(page, nullptr);
  std::vector<uint32_t> pixels(static_cast<size_t>(kW) * kH, 0xFFFFFFFFu);
  QV_BITMAP bitmap{kW, kH, QV_PIXEL_ARGB32, kW * 4, 96, pixels.data()};
  QVE_RENDER_OPTION render;
  render.bitmap = &bitmap;
  ASSERT_EQ(page->Render(&render, nullptr), 0);

  // Each line's cells: its rightmost reaches the right margin, and a short
  // line stays clear of the left one.
  struct Line {
    double left = 1e9, right = -1e9, y = 0;
  };
  std::vector<Line> lines;
  for (const QVE_BOX_INFO& cell : Cells(page)) {
    if (IsBlank(static_cast<wchar_t>(cell.value))) continue;
    const double mid = (cell.box.y0 + cell.box.y1) / 2;
    if (lines.empty() || std::abs(mid - lines.back().y) > 4) lines.push_back(Line{1e9, -1e9, mid});
    lines.back().left = std::min(lines.back().left, static_cast<double>(cell.box.x0));
    lines.back().right = std::max(lines.back().right, static_cast<double>(cell.box.x1));
  }
  ASSERT_GE(lines.size(), 3u);
  if (c.atLeft) {
    for (size_t i = 0; i < lines.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_LT(lines[i].left, kMargin + 12);
    }
    EXPECT_LT(lines.back().right, kW / 2);
    return;
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_GT(lines[i].right, kW - kMargin - 12);  // the body's own margin within
  }
  // The paragraphs' last lines (the short ones) sit at the right.
  EXPECT_GT(lines[lines.size() - 2].left, kW / 3);
  EXPECT_GT(lines.back().left, kW / 2);
  if (std::string(c.name) == "Justify") EXPECT_LT(lines.front().left, kMargin + 12);
}

INSTANTIATE_TEST_SUITE_P(Cases, RtlAlignTest, ::testing::ValuesIn(kRtlAligns),
                         [](const ::testing::TestParamInfo<RtlAlign>& info) { return info.param.name; });

}  // namespace
