#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "Engine/Epub/Html/Header/QVEHTMLPieceIterators.h"
#include "Engine/Epub/Html/Header/QVEHTMLStructureFrag.h"
#include "Engine/Epub/Html/QVEHTMLStructureTestUtil.h"

using namespace structure_test;

namespace {

constexpr int kChapter = 4;

void Paragraph(QVEHTMLStructureFrag& frag, const wchar_t* text, uint64_t source = 0) {
  frag.AppendPiece(Boundary(), 0);
  if (text) frag.AppendPiece(Text(frag, text, source), 0);
}

void Ruby(QVEHTMLStructureFrag& frag, const wchar_t* base, uint64_t baseSource, const wchar_t* note,
          uint64_t noteSource) {
  frag.AppendPiece(Text(frag, base, baseSource), 1);
  frag.AppendPiece(Text(frag, note, noteSource), 2);
  const int values[2] = {-1, -1};
  frag.EndRuby(values, PlainStyle());
}

// p0: "abc" [10,13), "de" [20,22); p1: ruby 漢字 [30,32) / かんじ [40,43)
// (atoms 0-1, 2-4), "x" [60,61).
void BuildSources(QVEHTMLStructureFrag& frag) {
  Paragraph(frag, L"abc", 10);
  frag.AppendPiece(Text(frag, L"de", 20), 0);
  Paragraph(frag, nullptr);
  Ruby(frag, L"漢字", 30, L"かんじ", 40);
  frag.AppendPiece(Text(frag, L"x", 60), 0);
}

TEST(QVEHTMLServicesTest, SnapTextOffsetInGapsAndRubies) {
  QVEHTMLStructureDoc doc(kChapter);
  BuildSources(doc);
  ASSERT_EQ(doc.GetParagraphs()[1][1].kind, QVE_PIECE_RUBY);
  struct Case {
    int64_t offset;
    bool forward;
    int32_t code;
    int64_t snapped;
  };
  const Case cases[] = {
      {5, true, 0, 10},   {11, true, 0, 11},  {15, true, 0, 20},  {25, true, 0, 30},
      {31, true, 0, 31},  {35, true, 0, 40},  {41, true, 0, 41},  {50, true, 0, 60},
      {61, true, 5, -1},  {5, false, 5, -1},  {15, false, 0, 12}, {25, false, 0, 21},
      {35, false, 0, 31}, {42, false, 0, 42}, {50, false, 0, 42}, {70, false, 0, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.offset << (c.forward ? " forward" : " backward"));
    int64_t snapped = -1;
    EXPECT_EQ(doc.SnapTextOffset(c.offset, c.forward, &snapped), c.code);
    EXPECT_EQ(snapped, c.snapped);
  }
  EXPECT_EQ(doc.SnapTextOffset(11, true, nullptr), 6);
  uint64_t first = 0, end = 0;
  EXPECT_EQ(doc.GetTextOffsetRange(&first, &end), 0);
  EXPECT_EQ(first, 10u);
  EXPECT_EQ(end, 61u);
  EXPECT_EQ(doc.GetTextOffsetRange(nullptr, &end), 6);

  QVEHTMLStructureFrag bare;
  Paragraph(bare, nullptr);
  bare.AppendPiece(Break(), 0);
  int64_t snapped = 0;
  EXPECT_EQ(bare.SnapTextOffset(0, true, &snapped), 1);
  first = end = 7;
  EXPECT_EQ(bare.GetTextOffsetRange(&first, &end), 1);
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(end, 0u);
}

TEST(QVEHTMLServicesTest, PositionByTextOffset) {
  QVEHTMLStructureDoc doc(kChapter);
  BuildSources(doc);
  struct Case {
    int64_t offset;
    int32_t code;
    QV_FLOWPOSITION at;
  };
  const QV_FLOWPOSITION none = Pos(-9, -9, -9);
  const Case cases[] = {
      {5, 5, none},
      {10, 0, Pos(kChapter, 0, 0)},
      {12, 0, Pos(kChapter, 0, 0)},
      {15, 5, none},
      {21, 0, Pos(kChapter, 0, 3)},
      {25, 5, none},
      {31, 0, Pos(kChapter, 1, 0)},
      {35, 1, none},
      {41, 0, Pos(kChapter, 1, 2)},
      {50, 5, none},
      {60, 0, Pos(kChapter, 1, 5)},
      {61, 5, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    QV_FLOWPOSITION at = none;
    EXPECT_EQ(doc.GetPositionByTextOffset(c.offset, &at), c.code);
    EXPECT_EQ(at, c.at);
  }
  EXPECT_EQ(doc.GetPositionByTextOffset(11, nullptr), 6);
  QVEHTMLStructureFrag empty;
  QV_FLOWPOSITION at;
  EXPECT_EQ(empty.GetPositionByTextOffset(0, &at), 4);
}

TEST(QVEHTMLServicesTest, StepPositionFindsTheNearestTextBearingPiece) {
  // p0: "ab"; p1: br (0), image (1); p2: br (0).
  QVEHTMLStructureDoc doc(kChapter);
  Paragraph(doc, L"ab");
  Paragraph(doc, nullptr);
  doc.AppendPiece(Break(), 0);
  doc.AppendPiece(Image(), 0);
  Paragraph(doc, nullptr);
  doc.AppendPiece(Break(), 0);
  ASSERT_EQ(doc.GetEndPosition(), Pos(kChapter, 2, 1));

  const QV_FLOWPOSITION none = Pos(-9, -9, -9);
  struct Case {
    QV_FLOWPOSITION from;
    bool forward;
    int32_t code;
    QV_FLOWPOSITION at;
  };
  const Case cases[] = {
      {Pos(kChapter, 0, 0), true, 0, Pos(kChapter, 0, 0)},
      {Pos(kChapter, 0, 1), true, 0, Pos(kChapter, 0, 1)},
      {Pos(kChapter, 0, 2), true, 0, Pos(kChapter, 1, 1)},  // paragraph end, then a break
      {Pos(kChapter, 1, 0), true, 0, Pos(kChapter, 1, 1)},
      {Pos(kChapter, 1, 0), false, 0, Pos(kChapter, 0, 1)},
      {Pos(kChapter, 2, 0), true, 1, none},
      {Pos(kChapter, 2, 0), false, 0, Pos(kChapter, 1, 1)},
      {Pos(kChapter, 2, 1), true, 5, none},
      {Pos(kChapter, 2, 1), false, 0, Pos(kChapter, 1, 1)},
      {Pos(kChapter + 1, 0, 0), false, 0, Pos(kChapter, 1, 1)},
      {Pos(kChapter - 1, 7, 7), true, 0, Pos(kChapter, 0, 0)},
      {Pos(kChapter - 1, 7, 7), false, 5, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << ::testing::PrintToString(c.from) << (c.forward ? " forward" : " backward"));
    QV_FLOWPOSITION at = none;
    EXPECT_EQ(doc.StepPosition(c.from, c.forward, &at), c.code);
    EXPECT_EQ(at, c.at);
  }
  EXPECT_EQ(doc.StepPosition(Pos(kChapter, 0, 0), true, nullptr), 6);

  QVEHTMLStructureDoc empty(kChapter);
  QV_FLOWPOSITION at;
  EXPECT_EQ(empty.StepPosition(Pos(kChapter, 0, 0), true, &at), 2230);
  Paragraph(empty, nullptr);
  EXPECT_EQ(empty.StepPosition(Pos(kChapter, 0, 0), true, &at), 2230);
}

TEST(QVEHTMLServicesTest, SimpleLookups) {
  QVEHTMLStructureDoc doc(kChapter);
  EXPECT_EQ(doc.GetEndPosition(), Pos(kChapter, 0, 0));
  Paragraph(doc, L"text");
  doc.AddAnchor(UnicodeString(L"a1"));
  Paragraph(doc, nullptr);
  doc.CreateTable();
  doc.AppendPiece(Image(), 0);
  doc.EndAnchor(UnicodeString(L"a1"));
  Paragraph(doc, L"t");
  doc.AppendPiece(Image(), 0);
  QVEHTMLStructureFrag* note = doc.CreateFootnoteFragment(UnicodeString(L"n1"));
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(doc.GetEndPosition(), Pos(kChapter, 2, 2));

  EXPECT_EQ(doc.FindFootnoteFragment(UnicodeString(L"n1")), note);
  EXPECT_EQ(doc.FindFootnoteFragment(UnicodeString(L"")), nullptr);
  EXPECT_EQ(doc.FindFootnoteFragment(UnicodeString(L"n2")), nullptr);
  ASSERT_NE(doc.FindAnchor(UnicodeString(L"a1")), nullptr);
  EXPECT_EQ(*doc.FindAnchor(UnicodeString(L"a1")), Pos(kChapter, 0, 4));
  EXPECT_EQ(doc.FindAnchor(UnicodeString(L"")), nullptr);
  EXPECT_EQ(doc.FindAnchor(UnicodeString(L"A1")), nullptr);
  EXPECT_NE(doc.FindTable(Pos(kChapter, 1, 0)), nullptr);
  EXPECT_EQ(doc.FindTable(Pos(kChapter, 0, 4)), nullptr);

  struct Case {
    int index;
    bool objectOnly, hasObject;
  };
  const Case cases[] = {
      {-1, false, false}, {0, false, false}, {1, true, true}, {2, false, true}, {3, false, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(doc.IsObjectOnlyParagraph(c.index), c.objectOnly) << c.index;
    EXPECT_EQ(doc.ParagraphHasObject(c.index), c.hasObject) << c.index;
  }

  EXPECT_TRUE(doc.GetPieceIterator(Pos(kChapter + 1, 0, 0)).AtEnd());
  EXPECT_TRUE(doc.GetPieceIterator(Pos(kChapter, 3, 2)).AtEnd());
  HTMLContentPieceIterator it = doc.GetPieceIterator(Pos(kChapter, 2, 1));
  ASSERT_FALSE(it.AtEnd());
  EXPECT_EQ(it.piece->kind, QVE_PIECE_OBJECT);
  EXPECT_EQ(doc.GetAtomIterator(2, 0).GetCurrent().first->kind, QVE_PIECE_TEXT);
  EXPECT_TRUE(doc.GetAtomIterator(9, 0).AtEnd());
}

// Page breaking over a node list built like the parser does.
class PageBreakTest : public ::testing::Test {
 protected:
  static QVEHTMLNodeStyle Style(int display, int avoid) {
    QVEHTMLNodeStyle s;
    s.display = display;
    s.pageBreakAfter = avoid ? 1 : -1;
    return s;
  }
  const QVEHTMLStructureNode* Open(int tag, int display, bool avoid, int nodeType = 0) {
    frag_->OpenNode(Node(tag, 1, nodeType), Style(display, avoid));
    return frag_->GetCurrentNode();
  }
  const QVEHTMLStructureNode* Close(int tag) {
    frag_->OpenNode(Node(tag, 2), QVEHTMLNodeStyle());
    return frag_->GetCurrentNode();
  }
  const QVEHTMLStructureNode* Block(int tag, bool avoid, const wchar_t* text) {
    Open(tag, 1, avoid);
    Paragraph(*frag_, text);
    return Close(tag);
  }
  // An inline element after the last block: the page end lies past it.
  const QVEHTMLStructureNode* InlineTail() {
    Open(40, 2, false);
    frag_->AppendPiece(Text(*frag_, L"tail"), 0);
    return Close(40);
  }

  void Reset() { frag_ = std::make_unique<QVEHTMLStructureFrag>(); }
  std::unique_ptr<QVEHTMLStructureFrag> frag_ = std::make_unique<QVEHTMLStructureFrag>();
};

TEST_F(PageBreakTest, AvoidElementAtThePageStartKeepsItsEnd) {
  Open(14, 1, false);
  const QVEHTMLStructureNode* head = Block(60, true, L"Head");
  const QVEHTMLStructureNode* end = InlineTail();
  ASSERT_EQ(head->position, Pos(0, 0, 4));
  ASSERT_EQ(end->position, Pos(0, 0, 8));
  EXPECT_EQ(frag_->FindPageBreakPosition(end->position, end, Pos(0, 0, 0)), Pos(0, 0, 4));
}

TEST_F(PageBreakTest, AvoidElementMovesToTheNextPage) {
  Open(14, 1, false);
  Block(27, false, L"Intro");
  const QVEHTMLStructureNode* head = Block(60, true, L"Head");
  const QVEHTMLStructureNode* end = InlineTail();
  // The page ends before the heading, which goes on with what follows it.
  EXPECT_EQ(frag_->FindPageBreakPosition(end->position, end, Pos(0, 0, 0)),
            head->partner->position);
  // Without an avoiding element before it the last block leaves the page.
  EXPECT_EQ(frag_->FindPageBreakPosition(head->position, head, Pos(0, 0, 0)),
            head->partner->position);
}

TEST_F(PageBreakTest, TablesAndImageBlocksAreSteppedOverWhole) {
  struct Case {
    int tag, nodeType;
  };
  for (const Case c : {Case{92, 0}, Case{27, 1}, Case{27, 11}}) {
    SCOPED_TRACE(testing::Message() << c.tag << "/" << c.nodeType);
    Reset();
    Open(14, 1, false);
    Block(27, false, L"Intro");
    // The outer element avoids a break after it; an inner block does not
    // and would stop the walk if it were visited.
    const QVEHTMLStructureNode* outer = Open(c.tag, 1, true, c.nodeType);
    Block(30, false, L"cell");
    Paragraph(*frag_, L"more");
    Close(c.tag);
    const QVEHTMLStructureNode* end = InlineTail();
    EXPECT_EQ(frag_->FindPageBreakPosition(end->position, end, Pos(0, 0, 0)), outer->position);
  }
}

}  // namespace
