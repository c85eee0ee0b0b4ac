#include "Engine/Pdf/Header/DLPageText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// A selected piece as the page text gives it.
struct FakePiece {
  double x0 = 0, bottom = 0, x1 = 0, top = 0;
  double direction = 0;
  int32_t resumeLine = 0, resumeChar = 0;
  int32_t snippetStart = 0, snippetEnd = 0;
  uint32_t start[3] = {};
  uint32_t end[3] = {};
  std::wstring text;
};
using FakeSelection = std::vector<FakePiece>;

FakePiece Piece(double left, double bottom, double right, double top, const wchar_t* text,
                double direction = 0) {
  FakePiece p;
  p.x0 = left;
  p.bottom = bottom;
  p.x1 = right;
  p.top = top;
  p.text = text;
  p.direction = direction;
  return p;
}

// Page text of whole pieces, one per line.
struct FakePageText {
  std::vector<std::wstring> pieces;
  uint32_t page = 1;
  double rect[4] = {};

  void GetAllText(bool breaks, std::wstring* out) const {
    for (size_t i = 0; i < pieces.size(); ++i) {
      if (breaks && i > 0) out->push_back(L'\n');
      *out += pieces[i];
    }
  }
  void GetTextInRect(std::wstring* out, double left, double bottom, double right, double top) {
    rect[0] = left;
    rect[1] = bottom;
    rect[2] = right;
    rect[3] = top;
    *out = L"in rect";
  }
  int32_t GetFirstPosition(uint32_t out[3]) {
    if (pieces.empty()) return 0;
    out[0] = page;
    out[1] = 0;
    out[2] = 0;
    return 1;
  }
  int32_t GetLastPosition(uint32_t out[3]) {
    if (pieces.empty()) return 0;
    out[0] = page;
    out[1] = static_cast<uint32_t>(pieces.size() - 1);
    out[2] = static_cast<uint32_t>(pieces.back().size());
    return 1;
  }
};

struct FindCall {
  std::vector<uint32_t> pattern;
  bool matchCase, wholeWords, anyWord;
  int32_t piece, character, context;
};

// A distiller whose search answers what the test scripts.
struct FakeDistiller {
  FakePageText text;
  std::function<const FakeSelection*(const FindCall&)> answer;
  std::vector<FindCall> calls;

  FakePageText* GetPageText() { return &text; }
  const FakeSelection* FindText(const uint32_t* pattern, int32_t length, bool matchCase,
                                bool wholeWords, bool anyWord, int32_t piece, int32_t character,
                                int32_t context) {
    calls.push_back({std::vector<uint32_t>(pattern, pattern + length), matchCase, wholeWords,
                     anyWord, piece, character, context});
    return answer(calls.back());
  }
};

// Searches the fake page text piece by piece, one-piece hits.
void SearchPieces(FakeDistiller* d) {
  static FakeSelection found;
  d->answer = [d](const FindCall& call) -> const FakeSelection* {
    if (call.pattern.empty()) return nullptr;
    found.clear();
    const std::wstring pattern(call.pattern.begin(), call.pattern.end());
    for (size_t i = static_cast<size_t>(call.piece); i < d->text.pieces.size(); ++i) {
      const size_t from = i == static_cast<size_t>(call.piece) ? call.character : 0;
      const size_t at = d->text.pieces[i].find(pattern, from);
      if (at == std::wstring::npos) continue;
      FakePiece p =
          Piece(at, 700 - 20.0 * i, at + pattern.size(), 712 - 20.0 * i, d->text.pieces[i].c_str());
      p.resumeLine = static_cast<int32_t>(i);
      p.resumeChar = static_cast<int32_t>(at + 1);
      p.snippetStart = static_cast<int32_t>(at);
      p.snippetEnd = static_cast<int32_t>(at + pattern.size());
      p.start[0] = p.end[0] = 1;
      p.start[1] = p.end[1] = static_cast<uint32_t>(i);
      p.start[2] = static_cast<uint32_t>(at);
      p.end[2] = static_cast<uint32_t>(at + pattern.size());
      found.push_back(p);
      return &found;
    }
    return &found;
  };
}

QVP_FIND_OPTION Option(const wchar_t* pattern) {
  QVP_FIND_OPTION o;
  o.pattern = pattern;
  o.context = 20;
  return o;
}

TEST(QVPRect, RoundsHalfAwayFromZero) {
  const QVP_RECT r = QVPRectFromBox(10.5, -7.5, 20.5, -3.5);
  EXPECT_EQ(r.left, 11);
  EXPECT_EQ(r.top, -4);
  EXPECT_EQ(r.right, 21);
  EXPECT_EQ(r.bottom, -8);
  const struct {
    double in;
    int32_t out;
  } cases[] = {{0.49, 0},
               {-0.49, 0},
               {-0.5, -1},
               {2.5, 3},
               {-2.4999, -2},
               {std::nan(""), 0},
               {1e300, std::numeric_limits<int32_t>::max()},
               {-1e300, std::numeric_limits<int32_t>::min()},
               {std::numeric_limits<double>::infinity(), std::numeric_limits<int32_t>::max()}};
  for (const auto& c : cases) EXPECT_EQ(QVPRoundCoordinate(c.in), c.out) << c.in;
}

TEST(DLPageSelection, LineBreaksBetweenPieces) {
  // Lines 14 units high; the second starts `gap` below the first.
  const struct {
    const char* name;
    double gap;
    int32_t flags;
    double direction;
    const wchar_t* want;
  } cases[] = {
      {"gap 4", 4, 1, 0, L"onetwo"},
      {"gap 11", 11, 1, 0, L"one\ntwo"},
      {"gap 11, bit 0 clear", 11, 0, 0, L"onetwo"},
      {"gap 11, other bits only", 11, 2, 0, L"onetwo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DLPage page(nullptr, nullptr, nullptr, 4, nullptr, nullptr);
    FakeSelection sel = {Piece(10, 100, 60, 114, L"one"),
                         Piece(10, 100 - c.gap - 14, 40, 100 - c.gap, L"two")};
    wchar_t* text = nullptr;
    int32_t length = -1;
    QVP_RECT* rects = nullptr;
    int32_t count = 0;
    ASSERT_EQ(
        page.BuildSelectionResult(&sel, c.flags, &rects, &count, &text, &length, nullptr, nullptr),
        1);
    EXPECT_EQ(std::wstring(text, length), c.want);
    EXPECT_EQ(text[length], L'\0');
    ASSERT_EQ(count, 2);
    EXPECT_EQ(rects[1].top, static_cast<int32_t>(std::lround(100 - c.gap)));
  }
}

TEST(DLPageSelection, TurnedTextBreaksOnItsRightEdge) {
  // Columns 10 wide: a shift of the right edge by 12 is a new line, by 5 not.
  DLPage page(nullptr, nullptr, nullptr, 0, nullptr, nullptr);
  FakeSelection sel = {Piece(100, 0, 110, 50, L"a", 0.25), Piece(95, 0, 105, 50, L"b", 0.25),
                       Piece(83, 0, 93, 50, L"c", 0.25)};
  wchar_t* text = nullptr;
  int32_t length = 0;
  ASSERT_EQ(page.BuildSelectionResult(&sel, 1, nullptr, nullptr, &text, &length, nullptr, nullptr),
            1);
  EXPECT_EQ(std::wstring(text, length), L"ab\nc");
}

TEST(DLPageSelection, RectanglesPositionsAndEmptySelections) {
  DLPage page(nullptr, nullptr, nullptr, 6, nullptr, nullptr);
  FakeSelection sel = {Piece(10.5, -7.5, 20.5, -3.5, L"x"), Piece(30, 0, 40, 10, L"y")};
  sel[0].start[0] = 99;  // the page number is the page's own
  sel[0].start[1] = 3;
  sel[0].start[2] = 2;
  sel[1].end[1] = 4;
  sel[1].end[2] = 1;
  QVP_RECT* rects = nullptr;
  int32_t count = 0;
  wchar_t* text = nullptr;
  int32_t length = 0;
  QV_FLOWPOSITION start, end;
  ASSERT_EQ(page.BuildSelectionResult(&sel, 0, &rects, &count, &text, &length, &start, &end), 1);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(rects[0].left, 11);
  EXPECT_EQ(rects[0].top, -4);
  EXPECT_EQ(rects[0].right, 21);
  EXPECT_EQ(rects[0].bottom, -8);
  EXPECT_EQ(start, (QV_FLOWPOSITION{7, 3, 2}));
  EXPECT_EQ(end, (QV_FLOWPOSITION{7, 4, 1}));

  // An empty or missing selection answers 0 and keeps the page's buffers.
  FakeSelection none;
  QVP_RECT* rects2 = rects;
  wchar_t* text2 = text;
  EXPECT_EQ(page.BuildSelectionResult(&none, 1, &rects2, &count, &text2, &length, &start, &end), 0);
  EXPECT_EQ(page.BuildSelectionResult(static_cast<FakeSelection*>(nullptr), 1, &rects2, &count,
                                      &text2, &length, nullptr, nullptr),
            0);
  EXPECT_EQ(rects2, rects);
  EXPECT_EQ(rects[0].left, 11);
  EXPECT_EQ(std::wstring(text, length), L"xy");

  // Text only when both text outputs are given.
  wchar_t* untouched = nullptr;
  ASSERT_EQ(
      page.BuildSelectionResult(&sel, 1, nullptr, nullptr, &untouched, nullptr, nullptr, nullptr),
      1);
  EXPECT_EQ(untouched, nullptr);
}

TEST(DLPageFind, CapsHitsAt1001) {
  DLPage page(nullptr, nullptr, nullptr, 0, nullptr, nullptr);
  FakeDistiller d;
  std::wstring line;
  for (int i = 0; i < 1500; ++i) line += L"ab ";
  d.text.pieces = {line};
  SearchPieces(&d);
  const QVP_FIND_OPTION option = Option(L"ab");
  QVP_FIND_RESULT* results = nullptr;
  int32_t count = 0;
  ASSERT_EQ(page.FindTextWith(&d, &option, &results, &count), 1);
  EXPECT_EQ(count, 1001);
  EXPECT_EQ(d.calls.size(), 1001u);
  // Each search resumes where the previous hit said.
  EXPECT_EQ(d.calls[0].piece, 0);
  EXPECT_EQ(d.calls[0].character, 0);
  EXPECT_EQ(d.calls[1].character, 1);
  EXPECT_EQ(d.calls[2].character, 4);
  EXPECT_EQ(results[1000].start, (QV_FLOWPOSITION{1, 0, 3000}));
  EXPECT_EQ(results[1000].end, (QV_FLOWPOSITION{1, 0, 3002}));
}

TEST(DLPageFind, ResultRecords) {
  DLPage page(nullptr, nullptr, nullptr, 2, nullptr, nullptr);
  FakeDistiller d;
  // One hit over two lines: "foo" ending one line and "bar" starting the next.
  FakeSelection hit = {Piece(50, 700, 80, 712, L"... foo"), Piece(10, 680, 30, 692, L"bar ...")};
  hit[0].snippetStart = 4;
  hit[0].snippetEnd = 7;
  hit[1].snippetStart = 7;
  hit[1].snippetEnd = 10;
  for (FakePiece& p : hit) {
    p.resumeLine = 1;
    p.resumeChar = 3;
    p.start[0] = 3;
    p.start[1] = 8;
    p.start[2] = 4;
    p.end[0] = 3;
    p.end[1] = 9;
    p.end[2] = 3;
  }
  FakeSelection empty;
  d.answer = [&](const FindCall& call) { return call.piece == 0 ? &hit : &empty; };
  QVP_FIND_OPTION option = Option(L"foobar");
  option.matchCase = 1;
  option.anyWord = 1;
  option.context = 7;
  QVP_FIND_RESULT* results = nullptr;
  int32_t count = 0;
  ASSERT_EQ(page.FindTextWith(&d, &option, &results, &count), 1);
  ASSERT_EQ(count, 1);
  ASSERT_EQ(d.calls.size(), 2u);
  EXPECT_TRUE(d.calls[0].matchCase);
  EXPECT_FALSE(d.calls[0].wholeWords);
  EXPECT_TRUE(d.calls[0].anyWord);
  EXPECT_EQ(d.calls[0].context, 7);
  EXPECT_EQ(d.calls[0].pattern, (std::vector<uint32_t>{'f', 'o', 'o', 'b', 'a', 'r'}));
  EXPECT_EQ(d.calls[1].piece, 1);
  EXPECT_EQ(d.calls[1].character, 3);

  const QVP_FIND_RESULT& r = results[0];
  ASSERT_EQ(r.count, 2);
  EXPECT_EQ(r.rectangles[0].x0, 50);
  EXPECT_EQ(r.rectangles[0].y0, 700);
  EXPECT_EQ(r.rectangles[0].x1, 80);
  EXPECT_EQ(r.rectangles[0].y1, 712);
  EXPECT_EQ(r.rectangles[1].x0, 10);
  EXPECT_EQ(std::wstring(r.text), L"... foobar ...");
  EXPECT_EQ(std::wstring(r.text + r.offset, r.length), L"foobar");
  // Positions come as the search gave them.
  EXPECT_EQ(r.start, (QV_FLOWPOSITION{3, 8, 4}));
  EXPECT_EQ(r.end, (QV_FLOWPOSITION{3, 9, 3}));
}

TEST(DLPageFind, NoHitFailuresAndNoText) {
  DLPage page(nullptr, nullptr, nullptr, 0, nullptr, nullptr);
  FakeDistiller d;
  d.text.pieces = {L"alpha beta", L"gamma"};
  SearchPieces(&d);
  QVP_FIND_RESULT* results = nullptr;
  int32_t count = 0;
  const QVP_FIND_OPTION beta = Option(L"beta");
  ASSERT_EQ(page.FindTextWith(&d, &beta, &results, &count), 1);
  ASSERT_EQ(count, 1);
  QVP_FIND_RESULT* const kept = results;

  // No hit: 2 and an empty array.
  const QVP_FIND_OPTION delta = Option(L"delta");
  EXPECT_EQ(page.FindTextWith(&d, &delta, &results, &count), 2);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(results, nullptr);

  // An empty pattern gets no answer from the search: 0, outputs untouched.
  results = kept;
  count = 42;
  const QVP_FIND_OPTION blank = Option(L"");
  EXPECT_EQ(page.FindTextWith(&d, &blank, &results, &count), 0);
  EXPECT_EQ(results, kept);
  EXPECT_EQ(count, 42);

  // A search that fails after some hits drops them all.
  FakeSelection one = {Piece(0, 0, 1, 1, L"x")};
  one[0].resumeChar = 1;
  d.answer = [&](const FindCall&) { return d.calls.size() <= 2 ? &one : nullptr; };
  const QVP_FIND_OPTION x = Option(L"x");
  EXPECT_EQ(page.FindTextWith(&d, &x, &results, &count), 0);
  EXPECT_EQ(count, 42);
  EXPECT_EQ(page.GetFindResults().Count(), 0);

  // Without a distiller: 2, outputs untouched, the last results freed.
  SearchPieces(&d);
  ASSERT_EQ(page.FindTextWith(&d, &beta, &results, &count), 1);
  results = nullptr;
  count = 42;
  EXPECT_EQ(page.FindTextWith(static_cast<FakeDistiller*>(nullptr), &beta, &results, &count), 2);
  EXPECT_EQ(results, nullptr);
  EXPECT_EQ(count, 42);
  EXPECT_EQ(page.GetFindResults().Count(), 0);

  // A page that has no text pass yet.
  ASSERT_EQ(page.FindTextWith(&d, &beta, &results, &count), 1);
  EXPECT_EQ(page.FindText(&beta, &results, &count), 2);
  EXPECT_EQ(page.GetFindResults().Count(), 0);
}

TEST(DLPageText, TextByKind) {
  DLPage page(nullptr, nullptr, nullptr, 0, nullptr, nullptr);
  ASSERT_EQ(page.LoadPageInfo(), 1);
  FakeDistiller d;
  d.text.pieces = {L"first line", L"second"};
  const struct {
    int32_t flag, kind;
    const wchar_t* want;
  } cases[] = {{1, 1, L"first line\nsecond"},
               {0, 1, L"first linesecond"},
               {1, 2, L"in rect"},
               {1, 3, L""},
               {1, 0, L""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    wchar_t* text = nullptr;
    int32_t length = -1;
    ASSERT_EQ(page.GetTextWith(&d, &text, &length, c.flag, c.kind), 1);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::wstring(text, length), c.want);
    EXPECT_EQ(text[length], L'\0');
  }
  // Kind 2 reads the page box: 612 x 792 by default.
  EXPECT_EQ(d.text.rect[0], 0);
  EXPECT_EQ(d.text.rect[1], 0);
  EXPECT_EQ(d.text.rect[2], 612);
  EXPECT_EQ(d.text.rect[3], 792);

  wchar_t* text = nullptr;
  int32_t length = 0;
  EXPECT_EQ(page.GetTextWith(static_cast<FakeDistiller*>(nullptr), &text, &length, 1, 1), 0);
}

TEST(DLPageText, BeginAndEndPositions) {
  DLPage page(nullptr, nullptr, nullptr, 9, nullptr, nullptr);
  FakeDistiller d;
  d.text.pieces = {L"abc", L"de", L"fghij"};
  QV_FLOWPOSITION pos;
  ASSERT_EQ(page.GetPositionWith(&d, true, &pos), 1);
  EXPECT_EQ(pos, (QV_FLOWPOSITION{10, 0, 0}));
  ASSERT_EQ(page.GetPositionWith(&d, false, &pos), 1);
  // Just after the last piece's fifth character.
  EXPECT_EQ(pos, (QV_FLOWPOSITION{10, 2, 5}));

  EXPECT_EQ(page.GetPositionWith(&d, false, nullptr), 0);
  EXPECT_EQ(page.GetPositionWith(static_cast<FakeDistiller*>(nullptr), false, &pos), 0);
  d.text.pieces.clear();
  EXPECT_EQ(page.GetPositionWith(&d, true, &pos), 0);
}

}  // namespace
