#include "Engine/LayoutForge/Complex/Header/HTMLBlockProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Engine/LayoutForge/TestSupport/ExactMetricsFont.h"
#include "Engine/LayoutForge/Complex/Header/ComplexProcessor.h"
#include "Engine/LayoutForge/Complex/Header/FoldLineBoundary.h"
#include "Engine/LayoutForge/Simple/Header/LigareKit.h"

namespace {

LG_FONTLIST TestFonts(double size) {
  LG_FONTLIST list;
  list.size = size;
  list.count = 1;
  list.entries[0].family = L"cjk";
  return list;
}

LG_CONTENTPIECE Start(double size = 10) {
  LG_CONTENTPIECE p;
  p.kind = LG_PIECE_PARAGRAPH;
  p.fontList = TestFonts(size);
  return p;
}

LG_CONTENTPIECE Text(int64_t position, const wchar_t* text, double size = 10) {
  LG_CONTENTPIECE p;
  p.kind = LG_PIECE_TEXT;
  p.position = position;
  p.text = text;
  p.fontList = TestFonts(size);
  return p;
}

LG_CONTENTPIECE Object(int64_t position, double w, double h, int32_t placement = 1,
                       int32_t alignment = 0) {
  LG_CONTENTPIECE p;
  p.kind = LG_PIECE_OBJECT;
  p.position = position;
  p.objectBox[2] = w;
  p.objectBox[3] = h;
  p.placementMode = placement;
  p.alignment = alignment;
  p.fontList = TestFonts(10);
  return p;
}

void SetMargin(LG_CONTENTPIECE* p, int side, double value) {
  p->marginFlags[side] = 1;
  p->margins[side] = value;
}

struct Provider {
  std::vector<LG_CONTENTPIECE> pieces;
  size_t next = 0;
  static bool Read(void* context, LG_CONTENTPIECE& piece) {
    auto* self = static_cast<Provider*>(context);
    if (self->next >= self->pieces.size()) return false;
    piece = self->pieces[self->next++];
    return true;
  }
};

class HTMLBlockProcessorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { LG_Initialize(SORVEL_RESOURCE_ROOT); }
  static void TearDownTestSuite() { LG_Uninitialize(); }

  // A 100 x 200 box.
  void Make(double width = 100, double height = 200) {
    const LG_BOX box(0, 0, width, height);
    proc.reset(static_cast<CHTMLBlockProcessor*>(
        LG_CreateHTMLBlockProcessor(&box, 0, 96, &provider, &Provider::Read, &font)));
    ASSERT_NE(proc, nullptr);
  }
  int32_t Lay(std::vector<LG_CONTENTPIECE> pieces) {
    provider.pieces = std::move(pieces);
    provider.next = 0;
    return proc->LayoutBlockDefault();
  }
  CHTMLBlockLayoutEnumerator& Result() { return *proc->GetHTMLEnumerator(); }

  ExactMetricsFont font;
  Provider provider;
  std::unique_ptr<CHTMLBlockProcessor> proc;
};

TEST_F(HTMLBlockProcessorTest, FactoryAndReadiness) {
  const LG_BOX box(50, 80, 10, 20);
  EXPECT_EQ(LG_CreateHTMLBlockProcessor(&box, 0, 96, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(LG_CreateHTMLBlockProcessor(nullptr, 0, 96, nullptr, nullptr, &font), nullptr);
  EXPECT_EQ(LG_DestroyHTMLBlockProcessor(nullptr), 0);
  IHTMLBlockProcessor* p = LG_CreateHTMLBlockProcessor(&box, 0, 96, nullptr, nullptr, &font);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetEnumerator(), nullptr);
  // The box becomes (0, 0, 40, 60).
  const ILayoutBoundary* b = static_cast<CHTMLBlockProcessor*>(p)->GetWorkingBoundary();
  EXPECT_EQ(b->GetTop(), 0);
  EXPECT_EQ(b->GetBottom(), 60);
  EXPECT_EQ(b->GetWidth(), 40);
  EXPECT_EQ(p->LayoutBlockDefault(), LG_BLOCK_NOT_READY);
  p->SetContentProvider(&provider, nullptr);
  EXPECT_EQ(p->LayoutBlockDefault(), LG_BLOCK_NOT_READY);
  double w = -1, e = -1;
  p->SetContentProvider(nullptr, &Provider::Read);
  EXPECT_EQ(p->MeasureBlock(nullptr, 0, &w, &e), LG_BLOCK_NOT_READY);
  EXPECT_EQ(LG_DestroyHTMLBlockProcessor(p), 1);
}

TEST_F(HTMLBlockProcessorTest, NothingToLayOut) {
  Make();
  EXPECT_EQ(Lay({}), LG_BLOCK_NOTHING);
  ASSERT_NE(proc->GetEnumerator(), nullptr);
  EXPECT_EQ(Result().GetItemCount(), 0);
  EXPECT_EQ(Result().GetLineCount(), 0);
  // Kinds that are not laid out are passed over.
  LG_CONTENTPIECE odd = Text(0, L"ab");
  odd.kind = 3;
  LG_CONTENTPIECE odder = odd;
  odder.kind = 42;
  EXPECT_EQ(Lay({odd, odder}), LG_BLOCK_NOTHING);
  EXPECT_EQ(Lay({odd, Text(0, L"ab"), odder}), LG_BLOCK_DONE);
  EXPECT_EQ(Result().GetCount(), 2);
  // A paragraph without text lays nothing out and does not end the call.
  EXPECT_EQ(Lay({Start(), Text(0, L""), Start(), Text(0, L"cd")}), LG_BLOCK_DONE);
  EXPECT_EQ(Result().GetCount(), 2);
}

TEST_F(HTMLBlockProcessorTest, ItemsCarryFlowPositions) {
  Make();
  LG_CONTENTPIECE second = Text(14, L"xyz");
  ASSERT_EQ(Lay({Start(), Text(10, L"abcd"), second}), LG_BLOCK_DONE);
  const CHTMLBlockLayoutEnumerator& e = Result();
  ASSERT_EQ(e.GetItemCount(), 7);
  ASSERT_EQ(e.GetCount(), 7);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(e.GetItems()[i].position, 10 + i);
  ASSERT_EQ(e.GetLineCount(), 1);
  EXPECT_EQ(e.GetLines()[0].position, 10);
  EXPECT_EQ(e.GetLines()[0].atomCount, 7);
  EXPECT_EQ(e.GetLines()[0].itemCount, 7);
  EXPECT_EQ(e.GetItems()[4].character, 'x');
  EXPECT_EQ(e.GetItems()[4].fontSize, 10);
  EXPECT_LT(e.GetLines()[0].top, e.GetLines()[0].baseline);
  EXPECT_GT(e.GetLines()[0].bottom, e.GetLines()[0].baseline);
  EXPECT_GT(proc->GetUsedHeight(), 0);
  EXPECT_EQ(proc->GetLastFontSize(), 10);

  // With placeholders: one empty item per atom, no line.
  provider.next = 0;
  const uint8_t options[3] = {0, 1, 1};
  ASSERT_EQ(proc->LayoutBlock(options, 1), LG_BLOCK_DONE);
  ASSERT_EQ(e.GetItemCount(), 7);
  EXPECT_EQ(e.GetLineCount(), 0);
  EXPECT_EQ(e.GetItems()[3].position, 13);
  EXPECT_EQ(e.GetItems()[3].character, 0);
}

// A layout that reads only lines keeps no text items, yet its lines, counts,
// extent and heights are those of the full layout: text that wraps and fills
// the box, a line that starts with zero-width characters, an object between
// paragraphs.
TEST_F(HTMLBlockProcessorTest, LinesOnlyMatchesTheFullLayout) {
  LG_CONTENTPIECE big = Object(30, 40, 30);
  const struct {
    const char* name;
    std::vector<LG_CONTENTPIECE> pieces;
    double height;
  } kCases[] = {
      {"wrapping", {Start(), Text(0, L"ab cd ef gh ij kl mn op qr st uv wx yz ab cd ef gh")}, 200},
      {"full box", {Start(), Text(0, L"ab cd ef gh ij kl mn op qr st uv wx yz ab cd ef gh")}, 25},
      {"zero widths", {Start(), Text(0, L"\x200B\x200Bab cd"), Start(), Text(6, L"ef\x200Bgh")}, 200},
      {"object", {Start(), Text(0, L"ab cd"), big, Start(), Text(31, L"ef gh")}, 200},
  };
  const uint8_t options[3] = {0, 1, 1};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    struct Laid {
      int32_t code, items, atoms;
      std::vector<LG_HTMLLINE> lines;
      double extent[4], used;
    } laid[2];
    for (int linesOnly = 0; linesOnly < 2; ++linesOnly) {
      Make(100, c.height);
      provider.pieces = c.pieces;
      provider.next = 0;
      Laid& l = laid[linesOnly];
      l.code = proc->LayoutBlock(options, linesOnly ? LG_BLOCK_LINES_ONLY : 0);
      const CHTMLBlockLayoutEnumerator& e = Result();
      l.items = e.GetItemCount();
      l.atoms = e.GetCount();
      l.lines = e.GetLines();
      e.GetExtent(l.extent);
      l.used = proc->GetUsedHeight();
      if (linesOnly) {
        // Only the object's item is kept.
        EXPECT_EQ(e.GetItems().size(), std::string(c.name) == "object" ? 1u : 0u);
      }
    }
    EXPECT_EQ(laid[1].code, laid[0].code);
    EXPECT_GT(laid[0].items, 0);
    EXPECT_EQ(laid[1].items, laid[0].items);
    EXPECT_EQ(laid[1].atoms, laid[0].atoms);
    ASSERT_EQ(laid[1].lines.size(), laid[0].lines.size());
    for (size_t i = 0; i < laid[0].lines.size(); ++i) {
      const LG_HTMLLINE &a = laid[0].lines[i], &b = laid[1].lines[i];
      EXPECT_TRUE(a.position == b.position && a.atomCount == b.atomCount &&
                  a.itemCount == b.itemCount && a.left == b.left && a.right == b.right &&
                  a.baseline == b.baseline && a.top == b.top && a.bottom == b.bottom)
          << "line " << i;
    }
    for (int k = 0; k < 4; ++k) EXPECT_EQ(laid[1].extent[k], laid[0].extent[k]) << k;
    EXPECT_EQ(laid[1].used, laid[0].used);
  }
}

TEST_F(HTMLBlockProcessorTest, HeadingGapGrowsWithLevel) {
  struct Case {
    int32_t level;
    double factor;
  } cases[] = {{1, 3.5}, {2, 3}, {6, 1}, {0, 1}, {-1, 1}};
  for (const Case& c : cases) {
    Make();
    LG_CONTENTPIECE heading = Text(0, L"ab");
    heading.style.headingLevel = c.level;
    heading.style.gapRatio = 0.4;
    ASSERT_EQ(Lay({Start(10), heading, Start(10), Text(2, L"cd")}), LG_BLOCK_DONE);
    const auto& lines = Result().GetLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NEAR(lines[1].top - lines[0].bottom, 10 * 0.4 * c.factor, 0.01) << c.level;
  }
}

TEST_F(HTMLBlockProcessorTest, MarginsAddUp) {
  Make();
  LG_CONTENTPIECE first = Text(0, L"ab");
  SetMargin(&first, 3, 10);
  LG_CONTENTPIECE start = Start();
  SetMargin(&start, 2, 6);
  ASSERT_EQ(Lay({Start(), first, start, Text(2, L"cd")}), LG_BLOCK_DONE);
  const auto& lines = Result().GetLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NEAR(lines[1].top - lines[0].bottom, 16, 0.01);
}

TEST_F(HTMLBlockProcessorTest, WideObjectOnEmptyPageIsHalved) {
  for (int32_t alignment : {0, 1, 2, 3}) {
    Make();
    // Twice the room that its start margin of 5 leaves.
    LG_CONTENTPIECE object = Object(0, 190, 40, 1, alignment);
    SetMargin(&object, 0, 5);
    ASSERT_EQ(Lay({object}), LG_BLOCK_DONE) << alignment;
    const CHTMLBlockLayoutEnumerator& e = Result();
    ASSERT_EQ(e.GetItemCount(), 1);
    const LG_HTMLITEM& item = e.GetItems()[0];
    // Halved, at the left edge plus 5.
    EXPECT_DOUBLE_EQ(item.box[0], 5) << alignment;
    EXPECT_DOUBLE_EQ(item.box[1], 0);
    EXPECT_DOUBLE_EQ(item.box[2] - item.box[0], 95);
    EXPECT_DOUBLE_EQ(item.box[3] - item.box[1], 20);
    EXPECT_EQ(item.visible, 1);
    EXPECT_EQ(item.kind, LG_PIECE_OBJECT);
    EXPECT_EQ(item.background.alpha, 255);
    ASSERT_EQ(e.GetLineCount(), 1);
    EXPECT_DOUBLE_EQ(e.GetLines()[0].left, 0);
    EXPECT_DOUBLE_EQ(e.GetLines()[0].baseline, item.box[3]);
    EXPECT_EQ(e.GetCount(), 1);
  }
}

TEST_F(HTMLBlockProcessorTest, ObjectsBelowTextScaleByWidthButWaitForHeight) {
  Make();
  proc->SetForceFirstItem(0);
  // Too wide: scaled to the width and placed.
  ASSERT_EQ(Lay({Start(), Text(0, L"ab"), Object(2, 200, 20)}), LG_BLOCK_DONE);
  const CHTMLBlockLayoutEnumerator& e = Result();
  ASSERT_EQ(e.GetItemCount(), 3);
  const LG_HTMLITEM& wide = e.GetItems()[2];
  EXPECT_DOUBLE_EQ(wide.box[2] - wide.box[0], 100);
  EXPECT_DOUBLE_EQ(wide.box[3] - wide.box[1], 10);
  EXPECT_GE(wide.box[1], e.GetLines()[0].bottom);
  // Too tall: the box is full.
  EXPECT_EQ(Lay({Start(), Text(0, L"ab"), Object(2, 50, 400)}), LG_BLOCK_FULL);
  EXPECT_EQ(Result().GetItemCount(), 2);
  // A fold-line boundary never scales a second item.
  CFoldLineBoundary fold({{0, 0}, {0, 200}}, {{100, 0}, {100, 200}}, 0, 200);
  proc->SetBoundary(&fold);
  EXPECT_EQ(Lay({Start(), Text(0, L"ab"), Object(2, 200, 20)}), LG_BLOCK_FULL);
  // Not placeable at all.
  Make();
  LG_CONTENTPIECE crowded = Object(0, 50, 20);
  SetMargin(&crowded, 0, 60);
  SetMargin(&crowded, 1, 60);
  EXPECT_EQ(Lay({crowded}), LG_BLOCK_UNPLACEABLE);
}

TEST_F(HTMLBlockProcessorTest, InFlowObjectStopsTheCall) {
  Make();
  LG_CONTENTPIECE object = Object(0, 30, 20, 0, 1);
  SetMargin(&object, 1, 4);
  ASSERT_EQ(Lay({object, Start(), Text(1, L"ab")}), LG_BLOCK_STOPPED);
  const CHTMLBlockLayoutEnumerator& e = Result();
  ASSERT_EQ(e.GetItemCount(), 1);
  EXPECT_DOUBLE_EQ(e.GetItems()[0].box[0], 66);
  EXPECT_DOUBLE_EQ(e.GetItems()[0].box[2], 96);
  EXPECT_DOUBLE_EQ(e.GetLines()[0].right, 100);
  // Out of the flow, the text goes on right below it.
  LG_CONTENTPIECE floating = Object(0, 30, 20, 1, 1);
  ASSERT_EQ(Lay({floating, Start(), Text(1, L"ab")}), LG_BLOCK_DONE);
  ASSERT_EQ(e.GetItemCount(), 3);
  EXPECT_EQ(e.GetItems()[1].position, 1);
  EXPECT_GE(e.GetLines()[1].top, 20 - 0.001);
}

TEST_F(HTMLBlockProcessorTest, NonFiniteLengthsCountAsZero) {
  Make();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  LG_CONTENTPIECE object = Object(0, 0, 0);
  object.objectBox[0] = nan;
  object.objectBox[2] = 30;
  object.objectBox[3] = inf;
  SetMargin(&object, 0, nan);
  SetMargin(&object, 2, -inf);
  LG_CONTENTPIECE text = Text(1, L"ab");
  text.style.gapRatio = nan;
  text.style.lineHeightRatio = inf;
  text.letterSpacing = nan;
  ASSERT_EQ(Lay({object, Start(), text}), LG_BLOCK_DONE);
  const CHTMLBlockLayoutEnumerator& e = Result();
  ASSERT_EQ(e.GetItemCount(), 3);
  EXPECT_DOUBLE_EQ(e.GetItems()[0].box[0], 0);
  EXPECT_DOUBLE_EQ(e.GetItems()[0].box[2], 30);
  EXPECT_DOUBLE_EQ(e.GetItems()[0].box[3], 0);
  for (const LG_HTMLLINE& line : e.GetLines()) {
    EXPECT_TRUE(std::isfinite(line.top) && std::isfinite(line.bottom));
  }
}

TEST_F(HTMLBlockProcessorTest, VerticalWritingTransform) {
  Make(200, 100);
  proc->SetWritingMode(1);
  ASSERT_EQ(Lay({Start(), Text(0, L"縦書き")}), LG_BLOCK_DONE);
  double m[6];
  Result().GetTransform(m);
  const double expected[6] = {0, 1, -1, 0, 100, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(m[i], expected[i]) << i;
  EXPECT_EQ(Result().GetRotation(), 90);
  proc->SetWritingMode(0);
  ASSERT_EQ(Lay({Start(), Text(0, L"ab")}), LG_BLOCK_DONE);
  Result().GetTransform(m);
  EXPECT_EQ(m[0], 1);
  EXPECT_EQ(m[4], 0);
}

TEST_F(HTMLBlockProcessorTest, FullBoxAdvancesTheCurrentTextNoFurtherThanItsEnd) {
  Make(40, 25);
  const wchar_t* tail = L"z";
  // Two lines of 10 fit (0.8 + 0.2 em each); the rest waits.
  ASSERT_EQ(Lay({Start(), Text(0, L"aaaaaaaa bbbbbbbb cccccccc dddddddd"), Text(35, tail)}),
            LG_BLOCK_FULL);
  const CHTMLBlockLayoutEnumerator& e = Result();
  ASSERT_GE(e.GetLineCount(), 1);
  EXPECT_GT(e.GetCount(), 1);
  EXPECT_LT(e.GetCount(), 36);
  EXPECT_EQ(proc->GetCurrentPiece().text, tail + 1);
  for (const LG_HTMLLINE& line : e.GetLines()) EXPECT_LE(line.bottom, 25 + 0.001);
}

TEST_F(HTMLBlockProcessorTest, ForceFirstPlacesALineThatDoesNotFit) {
  Make(100, 5);
  ASSERT_EQ(Lay({Start(), Text(0, L"ab")}), LG_BLOCK_DONE);
  EXPECT_EQ(Result().GetLineCount(), 1);
  proc->SetForceFirstItem(0);
  EXPECT_EQ(Lay({Start(), Text(0, L"ab")}), LG_BLOCK_FULL);
  EXPECT_EQ(Result().GetItemCount(), 0);
}

TEST_F(HTMLBlockProcessorTest, MeasureBlockReportsTheWidestParagraph) {
  Make(1000, 200);
  provider.pieces = {Start(), Text(0, L"aaaa"), Start(), Text(4, L"aaaaaaaa aa"),
                     Start(), Text(15, L"aa")};
  double widest = -1, end = -1;
  ASSERT_EQ(proc->MeasureBlock(nullptr, 0, &widest, &end), LG_BLOCK_DONE);
  // The widest run without a break: eight letters of 5 and the space (at
  // most 2.5) before the break, and half an em.
  EXPECT_GE(widest, 8 * 5 + 5 - 1e-6);
  EXPECT_LE(widest, 8 * 5 + 2.5 + 5 + 1e-6);
  // The widest unwrapped line: all eleven characters (the space as wide as
  // it may stretch) and half an em.
  EXPECT_NEAR(end, 8 * 5 + 2.5 + 2 * 5 + 5, 1);
  EXPECT_GT(end, widest + 2 * 5 - 1e-6);
  EXPECT_EQ(Result().GetItemCount(), 0);
  // The measure is switched off again.
  provider.next = 0;
  EXPECT_EQ(proc->LayoutBlockDefault(), LG_BLOCK_DONE);
  EXPECT_EQ(Result().GetCount(), 17);
}

TEST_F(HTMLBlockProcessorTest, LayoutRepeatedSpreadsCopiesEvenly) {
  Make();
  double baseline = 0;
  int32_t count = -1;
  LG_HTMLITEM* items = nullptr;
  // Six half-em letters of 10: a 30-wide line, three copies in 100.
  ASSERT_EQ(
      proc->LayoutRepeated(LG_BOX(0, 20, 100, 40), Text(0, L"aaaaaa"), &baseline, &count, &items),
      1);
  ASSERT_NE(items, nullptr);
  ASSERT_EQ(count, 18);
  EXPECT_GT(baseline, 20);
  const double e = 10.0 / 6;
  const double offsets[3] = {e, 30 + 3 * e, 60 + 5 * e};
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(items[k * 6].box[0], offsets[k], 1e-9) << k;
    EXPECT_NEAR(items[k * 6 + 5].box[2], offsets[k] + 30, 1e-9) << k;
  }
  EXPECT_NEAR(items[17].box[2], 100 - e, 1e-9);
  std::free(items);
  EXPECT_EQ(Result().GetItemCount(), 0);

  // A box wider than the record cap allows: nothing, and no allocation.
  items = nullptr;
  EXPECT_EQ(
      proc->LayoutRepeated(LG_BOX(0, 0, 1e12, 40), Text(0, L"aaaaaa"), &baseline, &count, &items),
      0);
  EXPECT_EQ(items, nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(proc->LayoutRepeated(LG_BOX(0, 0, 100, 40), Text(0, L""), &baseline, &count, &items),
            0);
  EXPECT_EQ(proc->LayoutRepeated(LG_BOX(0, 0, 100, 40), Text(0, L"a"), nullptr, &count, &items), 0);
}

TEST_F(HTMLBlockProcessorTest, FoldLineNotchShortensOnlyTheLinesBesideIt) {
  Make(100, 200);
  // A float on the right from y 20 to 60 leaves 60 of width there.
  CFoldLineBoundary fold({{0, 0}, {0, 200}},
                         {{100, 0}, {100, 20}, {60, 20}, {60, 60}, {100, 60}, {100, 200}}, 0, 200);
  proc->SetBoundary(&fold);
  std::wstring text;
  for (int i = 0; i < 60; ++i) text += L"aaa ";
  ASSERT_EQ(Lay({Start(), Text(0, text.c_str())}), LG_BLOCK_DONE);
  int beside = 0, clear = 0;
  const auto& lines = Result().GetLines();
  ASSERT_GT(lines.size(), 8u);
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    const LG_HTMLLINE& line = lines[i];
    const bool overlaps = line.bottom > 20 && line.top < 60;
    if (overlaps) {
      ++beside;
      EXPECT_LE(line.right, 60 + 0.001) << line.top;
    } else {
      ++clear;
      EXPECT_GT(line.right, 80) << line.top;
    }
  }
  EXPECT_GE(beside, 3);
  EXPECT_GE(clear, 3);
}

}  // namespace

namespace {

TEST_F(HTMLBlockProcessorTest, OnlyTheCallsFirstParagraphCanBeAContinuation) {
  Make();
  LG_CONTENTPIECE start = Start();
  start.style.firstLineIndent = 2;
  provider.pieces = {start, Text(0, L"ab"), start, Text(2, L"cd")};
  const uint8_t continuing[3] = {0, 0, 1};
  ASSERT_EQ(proc->LayoutBlock(continuing, 0), LG_BLOCK_DONE);
  ASSERT_EQ(Result().GetItemCount(), 4);
  EXPECT_DOUBLE_EQ(Result().GetItems()[0].originX, 0);
  EXPECT_DOUBLE_EQ(Result().GetItems()[2].originX, 20);
  provider.next = 0;
  ASSERT_EQ(proc->LayoutBlockDefault(), LG_BLOCK_DONE);
  EXPECT_DOUBLE_EQ(Result().GetItems()[0].originX, 20);
}

}  // namespace
