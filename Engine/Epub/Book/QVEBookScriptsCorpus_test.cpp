// Real books in Arabic and Japanese, drawn as a host with only a Latin font
// of its own does: every letter leaves ink in its cell, and Arabic lines run
// from the right.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Epub/Book/SerifEngineTest.h"
#include "Engine/Epub/Book/Header/QVEEngine.h"
#include "Engine/Epub/Header/QVEPageIterators.h"

namespace fs = std::filesystem;

namespace {

constexpr int kW = 600, kH = 800;

struct CloseBook {
  void operator()(IQVEBook* b) const { QVE_CloseBook(b); }
};
using BookPtr = std::unique_ptr<IQVEBook, CloseBook>;

class BookScriptsCorpusTest : public SerifEngineTest<> {
 protected:
  // The book, prepared, with the Latin body font; null (test skipped) when
  // the corpus or the installed fonts are absent.
  BookPtr Open(const char* name) {
    const std::string path = std::string(SORVEL_CORPUS) + "/epub/" + name;
    if (!fs::exists(path) || !fs::exists(kSerif) ||
        !fs::exists("/usr/share/fonts/truetype/noto/NotoNaskhArabic-Regular.ttf") ||
        !fs::exists("/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc"))
      return nullptr;
    BookPtr book(QVE_OpenBook(std::wstring(path.begin(), path.end()).c_str(), 1, nullptr));
    if (!book || book->PrepareParseContent(nullptr) != 0) {
      ADD_FAILURE() << "cannot open " << name;
      return nullptr;
    }
    book->SetBodyFontFamily(0, kSerif);
    return book;
  }
};

struct Drawn {
  std::vector<uint32_t> pixels;
  std::vector<QVE_BOX_INFO> cells;  // in the order of the text
};

Drawn Draw(IQVEPage* page) {
  Drawn d;
  d.pixels.assign(static_cast<size_t>(kW) * kH, 0xFFFFFFFFu);
  QV_BITMAP bitmap{kW, kH, QV_PIXEL_ARGB32, kW * 4, 96, d.pixels.data()};
  QVE_RENDER_OPTION render;
  render.bitmap = &bitmap;
  EXPECT_EQ(page->Render(&render, nullptr), 0);
  IQVETextIterator* it = page->CreateTextIterator();
  if (!it) return d;
  while (it->MoveToNext()) {
    QVE_BOX_INFO info;
    if (it->GetCurrentBoxInfo(&info) == 0) d.cells.push_back(info);
  }
  page->ReleaseTextIterator(it);
  return d;
}

int Ink(const Drawn& d, const QV_BOX& box) {
  int ink = 0;
  for (int y = std::max(0, static_cast<int>(box.y0)); y < std::min(kH, static_cast<int>(box.y1) + 1); ++y)
    for (int x = std::max(0, static_cast<int>(box.x0)); x < std::min(kW, static_cast<int>(box.x1) + 1); ++x)
      if (d.pixels[static_cast<size_t>(y) * kW + x] != 0xFFFFFFFFu) ++ink;
  return ink;
}

// Cells of one line overlap in height by most of the smaller (fonts of
// several scripts give boxes of their own heights).
bool SameLine(const QV_BOX& a, const QV_BOX& b) {
  const double overlap = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
  return overlap > 0.5 * std::min(a.y1 - a.y0, b.y1 - b.y0);
}

bool IsArabicLetter(int32_t c) { return c >= 0x0620 && c <= 0x064A; }
bool IsCjk(int32_t c) {
  return (c >= 0x3041 && c <= 0x30FF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xFF01 && c <= 0xFF5E);
}

TEST_F(BookScriptsCorpusTest, ArabicReadsFromTheRightAndEveryLetterDraws) {
  BookPtr book = Open("regime-anticancer-arabic.epub");
  if (!book) GTEST_SKIP() << "no corpus or fonts";
  const int32_t chapter = book->GetChapterCount() - 1;  // the text, after cover and title
  QVE_PARSER_OPTION o;
  o.pageBox = QV_BOX(0, 0, kW, kH);
  o.chapter = chapter;
  ASSERT_EQ(book->ParseChapter(&o), 0);
  ASSERT_GE(book->GetPageCountOfChapter(chapter), 6);
  size_t letters = 0, lines = 0;
  for (int64_t p = 0; p < 6; ++p) {
    SCOPED_TRACE(p);
    IQVEPage* page = book->GetPage(chapter, p);
    ASSERT_NE(page, nullptr);
    const Drawn d = Draw(page);
    for (size_t i = 0; i < d.cells.size(); ++i) {
      const QVE_BOX_INFO& c = d.cells[i];
      if (!IsArabicLetter(c.value)) continue;
      ++letters;
      EXPECT_GT(Ink(d, c.box), 0) << "letter " << i;
      // The next letter of the same word stands to its left.
      if (i + 1 < d.cells.size() && IsArabicLetter(d.cells[i + 1].value) &&
          SameLine(d.cells[i + 1].box, c.box)) {
        EXPECT_LT(d.cells[i + 1].box.x0, c.box.x0) << "letter " << i;
      }
    }
    // A line that begins with an Arabic letter begins at the right and ends
    // at its left.
    for (size_t i = 0; i + 1 < d.cells.size(); ++i) {
      const bool starts = i == 0 || !SameLine(d.cells[i - 1].box, d.cells[i].box);
      if (!starts || !IsArabicLetter(d.cells[i].value)) continue;
      size_t end = i;
      while (end + 1 < d.cells.size() && SameLine(d.cells[end + 1].box, d.cells[i].box)) ++end;
      if (end - i < 10) continue;
      ++lines;
      EXPECT_GT(d.cells[i].box.x1, kW * 0.75) << "line at " << i;
      EXPECT_GT(d.cells[i].box.x0, d.cells[end].box.x0) << "line at " << i;
    }
  }
  EXPECT_GT(letters, 2000u);
  EXPECT_GT(lines, 50u);
}

TEST_F(BookScriptsCorpusTest, JapaneseDrawsEveryKanaAndKanji) {
  BookPtr book = Open("jlreq-in-japanese.epub");
  if (!book) GTEST_SKIP() << "no corpus or fonts";
  size_t characters = 0;
  for (int32_t chapter = 0; chapter < std::min(book->GetChapterCount(), 4); ++chapter) {
    QVE_PARSER_OPTION o;
    o.pageBox = QV_BOX(0, 0, kW, kH);
    o.chapter = chapter;
    ASSERT_LE(book->ParseChapter(&o), 1);
    const int64_t pages = std::min<int64_t>(book->GetPageCountOfChapter(chapter), 3);
    for (int64_t p = 0; p < pages; ++p) {
      SCOPED_TRACE(testing::Message() << "chapter " << chapter << " page " << p);
      IQVEPage* page = book->GetPage(chapter, p);
      ASSERT_NE(page, nullptr);
      const Drawn d = Draw(page);
      for (size_t i = 0; i < d.cells.size(); ++i) {
        if (!IsCjk(d.cells[i].value)) continue;
        ++characters;
        EXPECT_GT(Ink(d, d.cells[i].box), 0) << "character " << i << " U+" << std::hex << d.cells[i].value;
      }
    }
  }
  EXPECT_GT(characters, 1000u);
}

}  // namespace
