// Reflowed pages: text between positions, line rectangles, hit tests,
// ranges between points, the iterator, and drawing of text and scanned
// lines in the colour modes.
#include "Engine/Pdf/Header/DLPageEx.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Engine/Kernel/Lang/Header/WordSegment.h"
#include "Engine/Pdf/Graphics/SLPageTestUtil.h"
#include "Engine/Pdf/Header/DLDoc.h"
#include "Engine/Pdf/Header/SLDib.h"

namespace {

// Characters laid out left to right, 10 units each, lines 20 apart; '\n'
// starts a new line; '~' is an inserted hyphen. Positions (1, 0, i) by
// source character; the end marker follows.
void Lay(DLPageEx* page, const std::wstring& text) {
  auto& elements = page->TextElements();
  double x = 0, y = 20;
  int32_t atom = 0;
  for (wchar_t c : text) {
    if (c == L'\n') {
      x = 0;
      y += 20;
      continue;
    }
    QVPTextElement e;
    e.drawable = 1;
    e.inserted = c == L'~' ? 1 : 0;
    e.character = c == L'~' ? L'-' : c;
    e.position = QV_FLOWPOSITION{1, 0, atom};
    if (c != L'~') ++atom;
    e.originX = x;
    e.originY = y;
    e.box = QV_BOX(x, y - 15, x + 10, y + 3);
    elements.push_back(e);
    x += 10;
  }
  QVPTextElement marker;
  marker.position = QV_FLOWPOSITION{1, 0, atom};
  marker.originX = x;
  marker.originY = y;
  marker.box = QV_BOX(x, y - 15, x + 1, y + 3);
  elements.push_back(marker);
  page->SetBeginPosition(&elements.front().position);
  page->SetEndPosition(&marker.position);
}

QV_FLOWPOSITION At(int32_t atom) { return QV_FLOWPOSITION{1, 0, atom}; }

std::wstring Text(DLPageEx* page, QV_FLOWPOSITION a, QV_FLOWPOSITION b) {
  wchar_t* t = page->GetTextBetween(&a, &b);
  std::wstring out = t != nullptr ? t : L"";
  page->FreeText(t);
  return out;
}

TEST(ReflowedPageText, TextBetweenLeavesOutInsertedHyphens) {
  DLPageEx page(nullptr, 1);
  Lay(&page, L"exam~\nple words");
  wchar_t* all = page.GetText();
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(std::wstring(all), L"example words");
  page.FreeText(all);
  struct Case {
    int32_t from, to;
    const wchar_t* text;
  } cases[] = {{0, 7, L"example"}, {2, 5, L"amp"}, {5, 2, L""}, {13, 20, L""}, {8, 8, L""}};
  for (const Case& c : cases) EXPECT_EQ(Text(&page, At(c.from), At(c.to)), c.text) << c.from;
  DLPageEx empty(nullptr, 1);
  EXPECT_EQ(empty.GetText(), nullptr);
  QV_FLOWPOSITION p;
  EXPECT_EQ(empty.GetBeginPosition(&p), 1);
  EXPECT_EQ(empty.GetEndPosition(nullptr), 0);
}

TEST(ReflowedPageText, ThreeLinesGiveThreeRectangles) {
  DLPageEx page(nullptr, 1);
  Lay(&page, L"one two\nthree\nfour five");
  QV_BOX* rects = nullptr;
  int32_t count = 0;
  QV_FLOWPOSITION a = At(4), b = At(16);
  ASSERT_EQ(page.GetTextRects(&a, &b, &rects, &count), 0);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(rects[0].x0, 40);
  EXPECT_EQ(rects[0].x1, 70);
  EXPECT_EQ(rects[1].x1, 50);
  EXPECT_EQ(rects[2].x0, 0);
  EXPECT_EQ(rects[2].x1, 40);  // "four": the space at atom 16 ends the range
  EXPECT_LT(rects[0].y0, rects[1].y0);
  page.FreeTextRects(rects);
  EXPECT_EQ(page.GetTextRects(&b, &a, &rects, &count), 5);
  QV_FLOWPOSITION past = At(40), more = At(41);
  EXPECT_EQ(page.GetTextRects(&past, &more, &rects, &count), 5);
}

TEST(ReflowedPageText, HitTestsTakeWordsAndRuns) {
  DLPageEx page(nullptr, 1);
  // "exam-ple" broken by an inserted hyphen, a comma, CJK text.
  Lay(&page, L"go exam~\nple, \u4e2d\u6587\u5b57\u3002x");
  QV_FLOWPOSITION s, e;
  struct Case {
    double x, y;
    int32_t start, end;
  } cases[] = {
      {35, 15, 3, 10},   // "exam" hits the whole hyphenated word
      {5, 35, 3, 10},    // "ple" too
      {35, 35, 10, 11},  // the comma on its own
      {65, 35, 12, 15},  // the CJK run up to the full stop
  };
  for (const Case& c : cases) {
    QV_POS point{c.x, c.y};
    ASSERT_EQ(page.HitTestText(&point, &s, &e), 0) << c.x;
    EXPECT_EQ(s.atom, c.start) << c.x;
    EXPECT_EQ(e.atom, c.end) << c.x;
  }
  QV_POS nowhere{500, 500};
  EXPECT_EQ(page.HitTestText(&nowhere, &s, &e), 1);
  QV_POS marker{101, 35};
  EXPECT_EQ(page.HitTestText(&marker, &s, &e), 1);
  EXPECT_EQ(page.HitTestText(&marker, nullptr, &e), 5);
}

int32_t TwoCharWords(const char* utf8, int32_t* ends, int32_t capacity, int32_t* count) {
  // Words of two characters each (the CJK test text is three-byte UTF-8).
  const int32_t chars = static_cast<int32_t>(std::strlen(utf8)) / 3;
  *count = 0;
  for (int32_t i = 2; i <= chars + 1 && *count < capacity; i += 2)
    ends[(*count)++] = std::min(i, chars);
  return *count > 0;
}

TEST(ReflowedPageText, SegmenterNarrowsCjkHitsInModeTwo) {
  DLPageEx page(nullptr, 1);
  Lay(&page, L"\u4e2d\u6587\u5b57\u5178");
  SetWordSegmentCallback(&TwoCharWords);
  QV_FLOWPOSITION s, e;
  QV_POS third{25, 15};
  ASSERT_EQ(page.HitTestTextEx(&third, 1, &s, &e), 0);
  EXPECT_EQ(s.atom, 0);
  EXPECT_EQ(e.atom, 4);
  ASSERT_EQ(page.HitTestTextEx(&third, 2, &s, &e), 0);
  EXPECT_EQ(s.atom, 2);
  EXPECT_EQ(e.atom, 4);
  SetWordSegmentCallback(nullptr);
}

int32_t SpaceWords(const char* utf8, int32_t* ends, int32_t capacity, int32_t* count) {
  *count = 0;
  const int32_t n = static_cast<int32_t>(std::strlen(utf8));
  for (int32_t i = 0; i < n && *count < capacity; ++i) {
    if (utf8[i + 1] == ' ' || utf8[i + 1] == 0) ends[(*count)++] = i + 1;
  }
  return *count > 0;
}

TEST(ReflowedPageText, DraggingEitherWaySelectsTheSameRange) {
  DLPageEx page(nullptr, 1);
  Lay(&page, L"alpha beta\ngamma delta");
  QV_FLOWPOSITION s1, e1, s2, e2;
  QV_POS top{22, 12}, bottom{72, 32};
  ASSERT_EQ(page.GetRangeBetweenPoints(&top, &bottom, 1, &s1, &e1), 0);
  ASSERT_EQ(page.GetRangeBetweenPoints(&bottom, &top, 1, &s2, &e2), 0);
  EXPECT_EQ(s1, s2);
  EXPECT_EQ(e1, e2);
  EXPECT_EQ(s1.atom, 2);
  EXPECT_EQ(e1.atom, 17);
  // Same line: ordered by x.
  QV_POS left{12, 12}, right{42, 12};
  ASSERT_EQ(page.GetRangeBetweenPoints(&right, &left, 1, &s1, &e1), 0);
  EXPECT_EQ(s1.atom, 1);
  EXPECT_EQ(e1.atom, 4);
  // Word mode widens to whole words.
  SetWordSegmentCallback(&SpaceWords);
  ASSERT_EQ(page.GetRangeBetweenPoints(&left, &right, 3, &s1, &e1), 0);
  EXPECT_EQ(s1.atom, 0);
  EXPECT_EQ(e1.atom, 5);
  SetWordSegmentCallback(nullptr);
  EXPECT_EQ(page.GetRangeBetweenPoints(&left, &right, 1, nullptr, &e1), 5);
  DLPageEx empty(nullptr, 1);
  EXPECT_EQ(empty.GetRangeBetweenPoints(&left, &right, 1, &s1, &e1), 1);
}

TEST(ReflowedPageText, IteratorMoves) {
  DLPageEx page(nullptr, 1);
  Lay(&page, L"abc\nxyz\nlong line");
  // Two undrawable elements after 'a': the first stays walkable.
  page.TextElements()[1].drawable = 0;
  page.TextElements()[2].drawable = 0;
  IQVPTextIterator* it = page.CreateTextIterator();
  QVE_BOX_INFO info;
  EXPECT_EQ(it->GetCurrentBoxInfo(&info), 1);
  ASSERT_EQ(it->MoveNext(), 1);
  ASSERT_EQ(it->GetCurrentBoxInfo(&info), 0);
  EXPECT_EQ(info.value, L'a');
  ASSERT_EQ(it->MoveNext(), 1);
  EXPECT_EQ(it->GetCurrentBoxInfo(&info), 0);
  EXPECT_EQ(info.value, L'b');
  ASSERT_EQ(it->MoveNext(), 1);
  it->GetCurrentBoxInfo(&info);
  EXPECT_EQ(info.value, L'x');  // 'c' follows an undrawn element
  EXPECT_EQ(it->MovePrev(), 1);
  it->GetCurrentBoxInfo(&info);
  EXPECT_EQ(info.value, L'b');
  EXPECT_EQ(it->MoveNext(), 1);
  // Down from 'x' (x = 0) to 'l'; then from 'z' (x = 20) to 'n'.
  ASSERT_EQ(it->MoveToNextLine(), 1);
  it->GetCurrentBoxInfo(&info);
  EXPECT_EQ(info.value, L'l');
  ASSERT_EQ(it->MoveToPrevLine(), 1);
  it->GetCurrentBoxInfo(&info);
  EXPECT_EQ(info.value, L'x');
  it->MoveNext();
  it->MoveNext();
  ASSERT_EQ(it->MoveToNextLine(), 1);
  it->GetCurrentBoxInfo(&info);
  EXPECT_EQ(info.value, L'n');
  EXPECT_EQ(info.position.atom, 8);
  ASSERT_EQ(it->MoveToPrevLine(), 1);
  it->GetCurrentBoxInfo(&info);
  EXPECT_EQ(info.value, L'z');
  EXPECT_EQ(it->GetCurrentBoxInfo(nullptr), 1);
  page.DestroyTextIterator(it);

  DLPageEx empty(nullptr, 1);
  IQVPTextIterator* none = empty.CreateTextIterator();
  EXPECT_EQ(none->MoveNext(), 0);
  EXPECT_EQ(none->MovePrev(), 0);
  EXPECT_EQ(none->MoveToNextLine(), 0);
  empty.DestroyTextIterator(none);
}

TEST(ReflowedPageText, LightTextBecomesBlack) {
  struct Case {
    int32_t r, g, b, out;
  } cases[] = {{250, 250, 0, 0}, {200, 200, 99, 200}, {167, 166, 166, 167}, {167, 167, 166, 0}};
  for (const Case& c : cases) {
    QVPTextElement e;
    QVPSetTextColor(&e, c.r, c.g, c.b);
    EXPECT_EQ(e.color[0], 255);
    EXPECT_EQ(e.color[1], c.out) << c.r;
  }
}

// A 24-bit scanned line: white paper with a black middle column.
void AddLine(DLPageEx* page, int32_t subKind) {
  const int32_t w = 8, h = 4;
  uint8_t* header = DIBAllocHeader(w, h, 24, 0);
  const int64_t stride = DIBStride(w, 24);
  std::vector<uint8_t> pixels(static_cast<size_t>(stride * h), 0xff);
  for (int32_t y = 0; y < h; ++y) std::memset(&pixels[y * stride + 3 * 3], 0, 6);
  auto image = std::make_unique<QVPImageElement>();
  image->subKind = subKind;
  image->box = QV_BOX(0, 0, 16, 8);
  ASSERT_TRUE(QVPCopyImageBitmap(image.get(), header, pixels.data(), false));
  DIBFree(header, nullptr);
  page->ImageElements().push_back(std::move(image));
}

std::vector<uint32_t> Draw(DLPageEx* page, int32_t mode, uint32_t background) {
  std::vector<uint32_t> pixels(16 * 8, background);
  QV_BITMAP bitmap{16, 8, QV_PIXEL_ARGB32, 64, 96, pixels.data()};
  QVP_REFLOW_RENDER_REQUEST request;
  request.bitmap = &bitmap;
  request.colorMode = mode;
  EXPECT_EQ(page->Render(&request), 0);
  return pixels;
}

TEST(ReflowedPageRender, ScannedLinesKeepWhatLiesBehindTheirPaper) {
  slpage::Doc doc;
  ASSERT_TRUE(doc.OpenBytes(slpage::OnePage("")));
  IQVFontEngine** engine = static_cast<DLDoc*>(doc.Get())->GetFontEngineCell();
  ASSERT_TRUE(engine != nullptr && *engine != nullptr);
  IQVFontEngine* none = nullptr;
  {
    DLPageEx page(&none, 2);
    QVP_REFLOW_RENDER_REQUEST request;
    EXPECT_EQ(page.Render(&request), 1);
  }
  DLPageEx page(engine, 2);
  AddLine(&page, 1);
  const std::vector<uint32_t> normal = Draw(&page, QVP_COLOR_NORMAL, 0xFF3060A0u);
  EXPECT_EQ(normal[2 * 16 + 1], 0xFF3060A0u);    // paper: the background stays
  EXPECT_EQ(normal[2 * 16 + 7] & 0xFFFFFF, 0u);  // ink drawn black
  // Night and deep modes draw through the raster operation: the ink column
  // still differs from the paper.
  for (int32_t mode : {QVP_COLOR_NIGHT, QVP_COLOR_DEEP}) {
    const std::vector<uint32_t> p = Draw(&page, mode, 0xFF000000u);
    EXPECT_NE(p[2 * 16 + 1], p[2 * 16 + 7]) << mode;
  }
  // A block image covers its box.
  DLPageEx block(engine, 1);
  AddLine(&block, 2);
  const std::vector<uint32_t> b = Draw(&block, QVP_COLOR_NORMAL, 0xFF3060A0u);
  EXPECT_EQ(b[2 * 16 + 1] & 0xFFFFFF, 0xFFFFFFu);
  // An empty page draws nothing.
  DLPageEx empty(engine, 1);
  const std::vector<uint32_t> e = Draw(&empty, QVP_COLOR_NORMAL, 0xFF3060A0u);
  for (uint32_t px : e) EXPECT_EQ(px, 0xFF3060A0u);
}

}  // namespace

namespace {

TEST(ReflowedPageRender, LightTextIsDrawnBlackAndModesTurnItsColour) {
  // A page in Helvetica, drawn once so that the document's glyph engine
  // holds the standard font's program; the element draws from it as an
  // embedded glyph.
  slpage::Doc doc;
  ASSERT_TRUE(doc.OpenBytes(
      slpage::OnePage("BT /F1 24 Tf 10 100 Td (H) Tj ET", "<< /Font << /F1 5 0 R >> >>",
                      {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"})));
  doc.Render(1);
  auto* dl = static_cast<DLDoc*>(doc.Get());
  IQVFontEngine** cell = dl->GetFontEngineCell();
  ASSERT_TRUE(cell != nullptr && *cell != nullptr);
  DLPageEx page(cell, 1);
  QVPTextElement e;
  e.drawable = 1;
  e.embedded = 1;
  e.fontName = L"Helvetica";
  e.fontHandle = dl->GetParser();
  e.fontKey = -1;
  e.glyph.code = 'H';
  e.glyph.glyphName = "H";
  e.character = 'H';
  e.charset = 0;
  e.fontSize = 24;
  e.originX = 6;
  e.originY = 30;
  e.box = QV_BOX(6, 8, 24, 32);
  QVPSetTextColor(&e, 250, 250, 250);
  page.TextElements().push_back(e);
  struct Case {
    int32_t mode;
    uint32_t background;
    bool inkDark;
  } cases[] = {{QVP_COLOR_NORMAL, 0xFFFFFFFFu, true}, {QVP_COLOR_DEEP, 0xFF000000u, false}};
  for (const Case& c : cases) {
    std::vector<uint32_t> pixels(40 * 40, c.background);
    QV_BITMAP bitmap{40, 40, QV_PIXEL_ARGB32, 160, 96, pixels.data()};
    QVP_REFLOW_RENDER_REQUEST request;
    request.bitmap = &bitmap;
    request.colorMode = c.mode;
    ASSERT_EQ(page.Render(&request), 0);
    int64_t ink = 0;
    for (uint32_t px : pixels) {
      const int lum = (((px >> 16) & 255) + ((px >> 8) & 255) + (px & 255)) / 3;
      ink += c.inkDark ? lum < 96 : lum > 160;
    }
    EXPECT_GT(ink, 20) << c.mode;
  }
}

}  // namespace
