// Page text lines: line building, overprints, ligatures, reading order,
// the end-of-page merges, positions, extraction and search.
#include "Engine/Pdf/Header/PDFPageText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Engine/Kernel/Lang/Header/WordSegment.h"
#include "Engine/Pdf/Header/SLMatrix.h"

namespace {

// Shows strings of one-character glyphs, `width` apart along (ux, uy).
struct Writer {
  PDFPageText text;
  SLMatrix ctm;
  uint32_t counter = 0;

  void Show(const std::u32string& s, double x, double y, double width = 5, double ux = 1,
            double uy = 0, double height = 10) {
    text.BeginString(height);
    int32_t index = 0;
    for (char32_t c : s) {
      const int32_t ch = static_cast<int32_t>(c);
      text.AddGlyph(&ctm, 0, &ch, 1, PDFMakePosition(1, counter), index++, x, y, width * ux,
                    width * uy);
      x += width * ux;
      y += width * uy;
    }
    text.EndString();
    ++counter;
  }
  std::wstring All(bool breaks = true) {
    std::wstring out;
    text.GetAllText(breaks, &out);
    return out;
  }
  std::vector<std::wstring> Reading() {
    std::vector<std::wstring> out;
    for (PDFTextLine* l = text.FirstInReading(); l != nullptr; l = l->nextInReading) {
      std::wstring s;
      for (int32_t c : l->chars) s.push_back(static_cast<wchar_t>(c));
      out.push_back(s);
    }
    return out;
  }
};

std::vector<uint32_t> Units(const std::wstring& s) { return {s.begin(), s.end()}; }

TEST(PDFPageTextTest, GapsOnOneBaselineJoinWithOrWithoutASpace) {
  struct Case {
    double gap;
    const wchar_t* expected;
  } cases[] = {{1, L"abcd"}, {4, L"ab cd"}, {0, L"abcd"}};
  for (const Case& c : cases) {
    Writer w;
    w.Show(U"ab", 0, 100);
    w.Show(U"cd", 10 + c.gap, 100);
    w.text.MergeReadingOrder();
    w.text.MergeLines();
    EXPECT_EQ(w.All(), c.expected) << c.gap;
    EXPECT_EQ(w.text.LineCount(), 1) << c.gap;
  }
}

TEST(PDFPageTextTest, FakeBoldKeepsTheCharactersOnce) {
  Writer w;
  w.Show(U"bold", 0, 100);
  w.Show(U"bold", 0, 100);
  w.Show(U"bold", 0.3, 100.2);
  w.text.MergeReadingOrder();
  w.text.MergeLines();
  EXPECT_EQ(w.All(), L"bold");
}

TEST(PDFPageTextTest, LigatureHalvesShareTheAdvanceAndThePosition) {
  Writer w;
  w.text.BeginString(10);
  const int32_t fi[2] = {'f', 'i'};
  w.text.AddGlyph(&w.ctm, 0, fi, 2, PDFMakePosition(3, 7), 0, 20, 50, 10, 0);
  w.text.EndString();
  PDFTextLine* line = w.text.FirstLine();
  ASSERT_NE(line, nullptr);
  ASSERT_EQ(line->Count(), 2);
  EXPECT_DOUBLE_EQ(line->boundaries[0], 25);
  EXPECT_DOUBLE_EQ(line->boundaries[1], 30);
  EXPECT_EQ(line->positions[0].position, line->positions[1].position);
  EXPECT_EQ(line->positions[0].index, 0);
  EXPECT_EQ(line->positions[1].index, 0);
}

TEST(PDFPageTextTest, ColumnsOfUpwardAndDownwardText) {
  // Upward: the right column is read first, whatever the order shown.
  Writer up;
  up.Show(U"left", 0, 0, 5, 0, 1);
  up.Show(U"right", 50, 0, 5, 0, 1);
  ASSERT_EQ(up.Reading().size(), 2u);
  EXPECT_EQ(up.Reading()[0], L"right");
  EXPECT_DOUBLE_EQ(up.text.FirstLine()->direction, 0.25);
  // Downward: the left column first.
  Writer down;
  down.Show(U"right", 50, 100, 5, 0, -1);
  down.Show(U"left", 0, 100, 5, 0, -1);
  ASSERT_EQ(down.Reading().size(), 2u);
  EXPECT_EQ(down.Reading()[0], L"left");
  EXPECT_DOUBLE_EQ(down.text.FirstLine()->direction, 0.75);
}

TEST(PDFPageTextTest, ReadingOrderPutsHigherLinesFirst) {
  Writer w;
  w.Show(U"low", 0, 100);
  w.Show(U"high", 0, 200);
  w.Show(U"mid", 0, 150);
  const auto order = w.Reading();
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order[0], L"high");
  EXPECT_EQ(order[1], L"mid");
  EXPECT_EQ(order[2], L"low");
}

TEST(PDFPageTextTest, WideGapInsideAStringBreaksTheLine) {
  Writer w;
  w.text.BeginString(10);
  const int32_t a = 'a';
  w.text.AddGlyph(&w.ctm, 0, &a, 1, PDFMakePosition(1, 0), 0, 0, 100, 5, 0);
  w.text.AddGlyph(&w.ctm, 0, &a, 1, PDFMakePosition(1, 0), 1, 300, 100, 5, 0);
  w.text.EndString();
  EXPECT_EQ(w.text.LineCount(), 2);
}

TEST(PDFPageTextTest, PositionsOfAnEmptyAndAFilledPage) {
  Writer w;
  uint32_t pos[3] = {};
  EXPECT_EQ(w.text.GetFirstPosition(pos), 0);
  EXPECT_EQ(w.text.GetLastPosition(pos), 0);
  w.Show(U"ab", 0, 100);
  w.Show(U"cde", 0, 50);
  EXPECT_EQ(w.text.GetFirstPosition(nullptr), 0);
  ASSERT_EQ(w.text.GetFirstPosition(pos), 1);
  EXPECT_EQ(pos[0], 1u);
  EXPECT_EQ(pos[1], 0u);
  EXPECT_EQ(pos[2], 0u);
  ASSERT_EQ(w.text.GetLastPosition(pos), 1);
  EXPECT_EQ(pos[0], 1u);
  EXPECT_EQ(pos[1], 1u);
  EXPECT_EQ(pos[2], 3u);
}

TEST(PDFPageTextTest, AllTextBreaks) {
  Writer w;
  w.Show(U"first", 0, 100);
  w.Show(U"second", 0, 86);  // the next line of one paragraph
  w.Show(U"far", 0, 20);
  EXPECT_EQ(w.All(true), L"firstsecond\nfar");
  EXPECT_EQ(w.All(false), L"firstsecondfar");
}

TEST(PDFPageTextTest, TextInRect) {
  Writer w;
  w.Show(U"top", 0, 300);
  w.Show(U"cell", 0, 100);
  w.Show(U"next", 100, 100);
  std::wstring out;
  // The walk ends at the first line above the rectangle.
  w.text.GetTextInRect(&out, -10, 50, 500, 200);
  EXPECT_EQ(out, L"");
  w.text.GetTextInRect(&out, -10, 50, 500, 400);
  EXPECT_EQ(out, L"top\ncell    next\n");
  w.text.GetTextInRect(&out, 90, 50, 500, 400);
  EXPECT_EQ(out, L"next");
}

TEST(PDFPageTextTest, TextInRectTakesColumnsWhole) {
  // Two downward columns of five characters 5 apart from y 100: the
  // characters are taken along y, one column a line.
  Writer w;
  w.Show(U"abcde", 50, 100, 5, 0, -1);
  w.Show(U"fghij", 20, 100, 5, 0, -1);
  std::wstring out;
  w.text.GetTextInRect(&out, 0, 0, 200, 200);
  EXPECT_EQ(out, L"fghij\nabcde\n");
  // A rectangle over one column only.
  w.text.GetTextInRect(&out, 40, 0, 200, 200);
  EXPECT_EQ(out, L"abcde");
}

TEST(PDFPageTextTest, FindTextCases) {
  Writer w;
  w.Show(U"Find the Word here", 0, 300);
  w.Show(U"xxaa", 0, 200);
  w.Show(U"abyy", 0, 100);
  w.Show(U"sword words", 0, 20);
  struct Case {
    const wchar_t* pattern;
    bool matchCase, wholeWord, anyWord;
    int32_t line, ch, pieces;
  } cases[] = {
      {L"word", false, false, false, 0, 9, 1},    {L"word", true, false, false, 3, 1, 1},
      {L"WORD", false, true, false, 0, 9, 1},     {L"ord", false, true, false, -1, 0, 0},
      {L"aab", true, false, false, 1, 3, 2},  // over the line end, after a failed start
      {L"yy s", true, false, false, -1, 0, 0},    {L"  zz  here ", true, false, true, 0, 14, 1},
      {L"\u00c9", false, false, false, -1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::string(c.pattern, c.pattern + wcslen(c.pattern)));
    const auto units = Units(c.pattern);
    PDFSelTextArray* hits = w.text.FindText(units.data(), static_cast<int32_t>(units.size()),
                                            c.matchCase, c.wholeWord, c.anyWord, 0, 0, 3);
    ASSERT_NE(hits, nullptr);
    ASSERT_EQ(static_cast<int32_t>(hits->size()), c.pieces);
    if (c.pieces == 0) continue;
    const PDFSelectedText& first = hits->front();
    EXPECT_EQ(first.start[1], static_cast<uint32_t>(c.line));
    EXPECT_EQ(first.start[2], static_cast<uint32_t>(c.ch));
    EXPECT_LT(first.x0, first.x1);
    EXPECT_GT(first.top, first.bottom);
  }
  EXPECT_EQ(w.text.FindText(nullptr, 0, false, false, false, 0, 0, 0), nullptr);
}

TEST(PDFPageTextTest, FindTextResumesAfterEachHitAndSnippetsHoldTheMatch) {
  Writer w;
  w.Show(U"aaa", 0, 100);
  const auto units = Units(L"aa");
  int32_t line = 0, ch = 0, hits = 0;
  for (;;) {
    PDFSelTextArray* found = w.text.FindText(units.data(), 2, true, false, false, line, ch, 5);
    ASSERT_NE(found, nullptr);
    if (found->empty()) break;
    const PDFSelectedText& last = found->back();
    EXPECT_EQ(last.text.substr(last.snippetStart, last.snippetEnd - last.snippetStart), L"aa");
    line = last.resumeLine;
    ch = last.resumeChar;
    ASSERT_LT(++hits, 10);
  }
  EXPECT_EQ(hits, 2);
}

TEST(PDFPageTextTest, SelectInRectTakesTheCharactersInside) {
  Writer w;
  w.Show(U"alpha beta", 0, 300);
  w.Show(U"gamma", 0, 200);
  struct Case {
    double x1, y1, x2, y2;
    std::vector<std::wstring> pieces;
  } cases[] = {
      {-5, 320, 100, 190, {L"alpha beta", L"gamma"}},
      {100, 190, -5, 320, {L"alpha beta", L"gamma"}},  // the other corners
      {31, 305, 100, 295, {L"beta"}},
      {-5, 250, 100, 240, {}},
  };
  for (const Case& c : cases) {
    PDFSelTextArray* sel = w.text.SelectInRect(c.x1, c.y1, c.x2, c.y2);
    if (c.pieces.empty()) {
      EXPECT_EQ(sel, nullptr);
      continue;
    }
    ASSERT_NE(sel, nullptr);
    ASSERT_EQ(sel->size(), c.pieces.size());
    for (size_t i = 0; i < c.pieces.size(); ++i) EXPECT_EQ((*sel)[i].text, c.pieces[i]);
  }
}

TEST(PDFPageTextTest, BuildSelectionOrdersTheEndsAndEndsPastTheLine) {
  Writer w;
  w.Show(U"first line", 0, 300);
  w.Show(U"second", 0, 200);
  PDFTextLine* one = w.text.FirstLine();
  PDFTextLine* two = one->nextLine;
  std::vector<std::wstring> forward, backward;
  for (const auto& p : *w.text.BuildSelection(one, 6, two, 2)) forward.push_back(p.text);
  PDFSelTextArray* back = w.text.BuildSelection(two, 2, one, 6);
  for (const auto& p : *back) backward.push_back(p.text);
  EXPECT_EQ(forward, (std::vector<std::wstring>{L"line", L"sec"}));
  EXPECT_EQ(forward, backward);
  // The first piece runs to its line's end: the counter after its last.
  EXPECT_EQ((*back)[0].end[1], 1u);
  EXPECT_EQ((*back)[0].end[2], 0u);
  EXPECT_EQ((*back)[1].end[1], 1u);
  EXPECT_EQ((*back)[1].end[2], 3u);
  // Reversed within one line.
  PDFSelTextArray* in = w.text.BuildSelection(one, 4, one, 0);
  ASSERT_EQ(in->size(), 1u);
  EXPECT_EQ((*in)[0].text, L"first");
}

TEST(PDFPageTextTest, HitTestFindsTheWord) {
  Writer w;
  w.Show(U"two words, here", 0, 300);
  struct Case {
    double x;
    const wchar_t* word;
  } cases[] = {{2, L"two"}, {27, L"words"}, {47, L"words"}, {62, L"here"}};
  for (const Case& c : cases) {
    PDFSelTextArray* hit = w.text.HitTest(1, c.x, 302);
    ASSERT_NE(hit, nullptr) << c.x;
    ASSERT_EQ(hit->size(), 1u);
    EXPECT_EQ((*hit)[0].text, c.word) << c.x;
  }
  EXPECT_EQ(w.text.HitTest(1, 500, 302), nullptr);
}

TEST(PDFPageTextTest, SelectFromPointToPoint) {
  Writer w;
  w.Show(U"first line", 0, 300);
  w.Show(U"second", 0, 200);
  w.Show(U"two words", 0, 100);
  struct Case {
    const char* name;
    int32_t snap;
    double x1, y1, x2, y2;
    std::vector<std::wstring> pieces;
  } cases[] = {
      {"characters under the points", 2, 2, 302, 12, 202, {L"first line", L"sec"}},
      {"reversed drag", 2, 12, 202, 2, 302, {L"first line", L"sec"}},
      {"carets between characters", 1, 3, 302, 12, 202, {L"irst line", L"se"}},
      {"margin start", 2, -3, 302, 12, 202, {L"first line", L"sec"}},
      {"snap 3 widens to words", 3, 2, 102, 32, 102, {L"two words"}},
      {"snap 3 reversed", 3, 32, 102, 2, 102, {L"two words"}},
      {"snap 3 inside one word", 3, 27, 102, 32, 102, {L"words"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PDFSelTextArray* sel = w.text.Select(1, c.snap, c.x1, c.y1, c.x2, c.y2);
    ASSERT_NE(sel, nullptr);
    std::vector<std::wstring> got;
    for (const auto& p : *sel) got.push_back(p.text);
    EXPECT_EQ(got, c.pieces);
  }
  // Any other mode is the rectangle between the points.
  PDFSelTextArray* rect = w.text.Select(0, 2, 31, 305, 100, 295);
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ((*rect)[0].text, L"line");
}

TEST(PDFPageTextTest, SelectBetweenPositionsAndTextNear) {
  Writer w;
  w.Show(U"first line", 0, 300);
  w.Show(U"second", 0, 200);
  const uint32_t start[3] = {1, 0, 6}, end[3] = {1, 1, 3};
  PDFSelTextArray* sel = w.text.SelectBetween(start, end, 1);
  ASSERT_NE(sel, nullptr);
  std::vector<std::wstring> got;
  for (const auto& p : *sel) got.push_back(p.text);
  EXPECT_EQ(got, (std::vector<std::wstring>{L"line", L"sec"}));
  const uint32_t anyPage[3] = {0, 0, 6};
  EXPECT_NE(w.text.SelectBetween(anyPage, end, 1), nullptr);
  const uint32_t missing[3] = {1, 9, 0};
  EXPECT_EQ(w.text.SelectBetween(missing, end, 1), nullptr);
  EXPECT_EQ(w.text.IsTextNear(2, 302, 12, 202), 1);
  EXPECT_EQ(w.text.IsTextNear(-3, 302, 12, 202), 1);  // in the margin, a character's width off
  EXPECT_EQ(w.text.IsTextNear(-300, 700, 12, 202), 0);
}

// A host tokenizer that cuts text into words of two characters.
int32_t PairWords(const char* utf8, int32_t* ends, int32_t capacity, int32_t* count) {
  int32_t chars = 0;
  for (const char* p = utf8; *p != 0; ++p) chars += (static_cast<unsigned char>(*p) & 0xC0) != 0x80;
  *count = 0;
  for (int32_t e = 2; e < chars + 2 && *count < capacity; e += 2)
    ends[(*count)++] = std::min(e, chars);
  return 1;
}

TEST(PDFPageTextTest, WordAtKind2DividesACJKRun) {
  Writer w;
  w.Show(U"ab \u4e2d\u6587\u5206\u8bcd\u5de5", 0, 300);
  const PDFTextLine* line = w.text.FirstLine();
  struct Case {
    int32_t kind, index, first, last;
  } cases[] = {
      {1, 4, 3, 7},  // without segmenting: the whole run
      {2, 3, 3, 4}, {2, 4, 3, 4}, {2, 5, 5, 6},
      {2, 7, 7, 7}, {2, 0, 0, 1},  // letters are never segmented
  };
  SetWordSegmentCallback(PairWords);
  for (const Case& c : cases) {
    int32_t first = -1, last = -1;
    PDFPageText::WordAt(line, c.index, c.kind, &first, &last);
    EXPECT_EQ(first, c.first) << c.kind << " " << c.index;
    EXPECT_EQ(last, c.last) << c.kind << " " << c.index;
  }
  PDFSelTextArray* hit = w.text.HitTest(2, 27, 302);
  SetWordSegmentCallback(nullptr);
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ((*hit)[0].text, L"\u5206\u8bcd");
  // No segmenter: the run stays whole.
  int32_t first = -1, last = -1;
  PDFPageText::WordAt(line, 4, 2, &first, &last);
  EXPECT_EQ(first, 3);
  EXPECT_EQ(last, 7);
}

}  // namespace

namespace {

TEST(PDFTextArrayTest, CopiesAndMovesKeepEveryElementInPlaceOrOnTheHeap) {
  using Array = PDFTextArray<PDFTextPos, 16>;
  auto filled = [](size_t n, uint64_t base) {
    Array a;
    for (size_t i = 0; i < n; ++i) a.push_back(PDFTextPos{base + i, static_cast<int32_t>(i)});
    return a;
  };
  auto holds = [](const Array& a, size_t n, uint64_t base) {
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
      if (a[i].position != base + i || a[i].index != static_cast<int32_t>(i)) return false;
    return true;
  };
  for (size_t n : {0u, 1u, 16u, 17u, 100u}) {
    SCOPED_TRACE(n);
    Array a = filled(n, 1000);
    ASSERT_TRUE(holds(a, n, 1000));
    Array copy(a);
    EXPECT_TRUE(holds(copy, n, 1000));
    Array over = filled(40, 5);
    over = a;
    EXPECT_TRUE(holds(over, n, 1000));
    Array under = filled(3, 5);
    under = a;
    EXPECT_TRUE(holds(under, n, 1000));
    Array moved(std::move(copy));
    EXPECT_TRUE(holds(moved, n, 1000));
    EXPECT_TRUE(copy.empty());
    Array target = filled(20, 7);
    target = std::move(moved);
    EXPECT_TRUE(holds(target, n, 1000));
    // The source stays usable.
    moved.push_back(PDFTextPos{1, 0});
    EXPECT_EQ(moved.size(), 1u);
    EXPECT_TRUE(holds(a, n, 1000));
    target.clear();
    target.shrink_to_fit();
    EXPECT_TRUE(target.empty());
    EXPECT_EQ(target.capacity(), 16u);
  }
}

}  // namespace
