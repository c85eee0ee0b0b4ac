#include "Engine/Epub/Html/Header/QVEHTMLStructureFrag.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Engine/Epub/Html/Header/QVEHTMLPieceIterators.h"
#include "Engine/Epub/Html/Header/QVEHTMLStructureCheck.h"
#include "Engine/Epub/Html/QVEHTMLStructureTestUtil.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"

using namespace structure_test;

namespace {

void ExpectValid(const QVEHTMLStructureFrag& frag) {
  std::string problem;
  EXPECT_TRUE(ValidateStructure(frag, &problem)) << problem;
}

const QVEHTMLNodeStyle kNoStyle;

TEST(QVEHTMLFlowPositionTest, OrderComparesEachComponentUnsigned) {
  struct Case {
    QV_FLOWPOSITION a, b;
  };
  const Case less[] = {
      {Pos(0, 1, 0), Pos(0, 1, 5)},  {Pos(0, 1, 5), Pos(0, 2, 0)},
      {Pos(0, 7, 0), Pos(0, -1, 0)}, {Pos(0, 7, 9), Pos(1, 0, 0)},
      {Pos(3, 2, 1), Pos(-1, 0, 0)}, {Pos(0, 0, 2147483647), Pos(0, 0, -1)},
  };
  for (const Case& c : less) {
    EXPECT_TRUE(c.a < c.b) << ::testing::PrintToString(c.a);
    EXPECT_FALSE(c.b < c.a) << ::testing::PrintToString(c.a);
    EXPECT_NE(c.a, c.b);
  }
  EXPECT_FALSE(Pos(0, 1, 1) < Pos(0, 1, 1));
}

TEST(QVEHTMLTextArenaTest, ShortTextsShareBlocksLongOnesGetABuffer) {
  QVEHTMLStructureFrag frag;
  std::wstring shortText(4095, L'a'), longText(4096, L'b');
  shortText[4094] = L'z';
  const wchar_t* s = frag.StoreText(shortText.c_str(), 4095);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(frag.GetTextArena().BlockCount(), 1u);
  EXPECT_EQ(frag.GetTextArena().BufferCount(), 0u);
  const wchar_t* l = frag.StoreText(longText.c_str(), 4096);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(frag.GetTextArena().BlockCount(), 1u);
  EXPECT_EQ(frag.GetTextArena().BufferCount(), 1u);
  EXPECT_EQ(std::wstring(s), shortText);
  EXPECT_EQ(std::wstring(l), longText);
  // The first block holds 4096 characters with terminators: 4095 + NUL.
  frag.StoreText(L"x", 1);
  EXPECT_EQ(frag.GetTextArena().BlockCount(), 2u);
  EXPECT_EQ(frag.StoreText(nullptr, 3), nullptr);
  const wchar_t* empty = frag.StoreText(L"", 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty[0], 0);
}

TEST(QVEHTMLStructureFragTest, EmptyFragmentStandsAtItsStart) {
  QVEHTMLStructureDoc doc(4);
  EXPECT_EQ(doc.GetCurrentPosition(), Pos(4, 0, 0));
  EXPECT_EQ(doc.GetLastCharacter(), 0);
  EXPECT_FALSE(doc.LastParagraphIsBoundaryOnly());
  doc.TrimTrailingBreak();
  doc.CloseOpenNodes();
  EXPECT_EQ(doc.GetParagraphCount(), 0u);
  for (int kind : {0, -1, 7}) {
    EXPECT_EQ(doc.AppendPiece(Piece(kind), 0), 0);
    EXPECT_EQ(doc.GetParagraphCount(), 0u);
  }
  ExpectValid(doc);
}

TEST(QVEHTMLStructureFragTest, SecondBoundaryReplacesABoundaryOnlyParagraph) {
  QVEHTMLStructureFrag frag;
  frag.AppendPiece(Boundary(), 0);
  frag.AppendPiece(Text(frag, L"abc"), 0);
  frag.AppendPiece(Boundary(), 0);
  HTMLPieceStyle other;
  other.fontSize = 30;
  frag.AppendPiece(Piece(QVE_PIECE_BOUNDARY, 0, &other), 0);
  ASSERT_EQ(frag.GetParagraphCount(), 2u);
  ASSERT_EQ(frag.GetParagraphs()[1].size(), 1u);
  EXPECT_EQ(frag.GetParagraphs()[1][0].style->fontSize, 30);
  EXPECT_EQ(frag.GetParagraphs()[1][0].atomOffset, 0);
  EXPECT_TRUE(frag.LastParagraphIsBoundaryOnly());
  EXPECT_EQ(frag.GetCurrentPosition(), Pos(0, 1, 0));
  ExpectValid(frag);
}

TEST(QVEHTMLStructureFragTest, ASourceRangeBeforeThePlacedOnesIsDropped) {
  // Guessed offsets of repaired markup can go back: such a piece keeps no
  // range, the ones after it are measured against the last kept range.
  QVEHTMLStructureFrag frag;
  frag.AppendPiece(Boundary(), 0);
  HTMLContentPiece a = Text(frag, L"abc");
  a.sourceOffset = 100;
  a.sourceLength = 3;
  frag.AppendPiece(a, 0);
  HTMLContentPiece b = Text(frag, L"de");
  b.sourceOffset = 40;
  b.sourceLength = 2;
  frag.AppendPiece(b, 0);
  HTMLContentPiece c = Text(frag, L"f");
  c.sourceOffset = 120;
  c.sourceLength = 1;
  frag.AppendPiece(c, 0);
  const auto& para = frag.GetParagraphs()[0];
  ASSERT_EQ(para.size(), 4u);
  EXPECT_EQ(para[1].sourceOffset, 100u);
  EXPECT_EQ(para[2].sourceLength, 0u);
  EXPECT_EQ(para[3].sourceOffset, 120u);
  ExpectValid(frag);
}

TEST(QVEHTMLStructureFragTest, ParagraphCloseTrimsTheTrailingSpaceAndMovesNodes) {
  QVEHTMLStructureDoc doc(2);
  doc.AppendPiece(Boundary(), 0);
  doc.OpenNode(Node(69, 1), kNoStyle);
  doc.AppendPiece(Text(doc, L"hello ", 100), 0);
  EXPECT_EQ(doc.GetLastCharacter(), L' ');
  doc.OpenNode(Node(69, 2), kNoStyle);
  doc.OpenNode(Node(69, 1), kNoStyle);
  ASSERT_EQ(doc.GetCurrentNode()->position, Pos(2, 0, 6));
  doc.AppendPiece(Boundary(), 0);

  const HTMLContentPiece& run = doc.GetParagraphs()[0][1];
  EXPECT_EQ(std::wstring(run.text), L"hello");
  EXPECT_EQ(run.sourceLength, 5u);
  EXPECT_EQ(doc.GetAtomCounts()[0], 5u);
  const QVEHTMLStructureNode* first = doc.GetFirstNode();
  EXPECT_EQ(first->position, Pos(2, 0, 0));
  EXPECT_EQ(first->next->position, Pos(2, 1, 0));
  EXPECT_EQ(first->next->next->position, Pos(2, 1, 0));
  ExpectValid(doc);
}

TEST(QVEHTMLStructureFragTest, LoneSpaceRunGoesUnlessItIsAllTheParagraphHolds) {
  // After a boundary the run goes and the boundary stays.
  QVEHTMLStructureFrag a;
  a.AppendPiece(Boundary(), 0);
  a.AppendPiece(Text(a, L" "), 0);
  a.AppendPiece(Boundary(), 0);
  ASSERT_EQ(a.GetParagraphs()[0].size(), 1u);
  EXPECT_EQ(a.GetParagraphs()[0][0].kind, QVE_PIECE_BOUNDARY);
  EXPECT_EQ(a.GetAtomCounts()[0], 0u);
  ExpectValid(a);

  // A first paragraph without a boundary keeps it: it would be left empty.
  QVEHTMLStructureFrag b;
  b.AppendPiece(Text(b, L"\n"), 0);
  b.AppendPiece(Boundary(), 0);
  ASSERT_EQ(b.GetParagraphs()[0].size(), 1u);
  EXPECT_EQ(b.GetAtomCounts()[0], 1u);
  ExpectValid(b);
}

TEST(QVEHTMLStructureFragTest, AnObjectAloneInItsParagraphIsPlaced) {
  HTMLPieceStyle inlineStyle;
  inlineStyle.placement = 2;
  struct Case {
    const char* name;
    std::vector<int> kinds;  // after the boundary; 4 image, 3 text
    int expected;
  };
  const Case cases[] = {
      {"boundary and image", {4}, 1},
      {"boundary, image and text", {4, 3}, 2},
      {"boundary, text and image", {3, 4}, 2},
  };
  for (const Case& c : cases) {
    QVEHTMLStructureFrag frag;
    frag.AppendPiece(Boundary(), 0);
    for (int kind : c.kinds) {
      frag.AppendPiece(kind == 4 ? Piece(QVE_PIECE_OBJECT, 4, &inlineStyle) : Text(frag, L"ab"), 0);
    }
    frag.AppendPiece(Boundary(), 0);
    for (const HTMLContentPiece& p : frag.GetParagraphs()[0]) {
      if (p.kind == QVE_PIECE_OBJECT) {
        EXPECT_EQ(p.style->placement, c.expected) << c.name;
      }
    }
    ExpectValid(frag);
  }
  // Without a boundary, an image that is the first paragraph's only piece.
  QVEHTMLStructureFrag lone;
  lone.AppendPiece(Piece(QVE_PIECE_OBJECT, 4, &inlineStyle), 0);
  lone.AppendPiece(Boundary(), 0);
  EXPECT_EQ(lone.GetParagraphs()[0][0].style->placement, 1);
}

TEST(QVEHTMLStructureFragTest, EqualStylesAreInternedOnce) {
  QVEHTMLStructureFrag frag;
  HTMLPieceStyle a, b, c;
  c.fontSize = 20;
  frag.AppendPiece(Piece(QVE_PIECE_BOUNDARY, 0, &a), 0);
  frag.AppendPiece(Text(frag, L"x", 0, &b), 0);
  frag.AppendPiece(Text(frag, L"y", 0, &c), 0);
  frag.AppendPiece(Text(frag, L"z", 0, &a), 0);
  const QVEHTMLParagraph& para = frag.GetParagraphs()[0];
  EXPECT_EQ(frag.GetStyleCount(), 2u);
  EXPECT_EQ(para[0].style, para[1].style);
  EXPECT_EQ(para[0].style, para[3].style);
  EXPECT_NE(para[1].style, para[2].style);
  EXPECT_NE(para[0].style, &a);
  // Object pieces without a text get an empty one.
  frag.AppendPiece(Image(), 0);
  ASSERT_NE(frag.GetParagraphs()[0].back().text, nullptr);
  EXPECT_EQ(frag.GetParagraphs()[0].back().text[0], 0);
}

// Styles that differ in any one member are two styles; the fragment's
// quick equality must see each member the order sees.
TEST(QVEHTMLStructureFragTest, InterningTellsStylesApartByEveryMember) {
  const std::vector<std::function<void(HTMLPieceStyle&)>> changes = {
      [](HTMLPieceStyle& s) { s.marginLeft = {1, 10}; },
      [](HTMLPieceStyle& s) { s.marginRight = {1, 10}; },
      [](HTMLPieceStyle& s) { s.marginTop = {1, 10}; },
      [](HTMLPieceStyle& s) { s.marginBottom.unit = 6; },
      [](HTMLPieceStyle& s) { s.textAlign = 2; },
      [](HTMLPieceStyle& s) { s.textIndent = 1; },
      [](HTMLPieceStyle& s) { s.sorvelTextIndent = 5; },
      [](HTMLPieceStyle& s) { s.lineHeightGiven = 2; },
      [](HTMLPieceStyle& s) { s.lineHeight = 2; },
      [](HTMLPieceStyle& s) { s.letterSpacing = 0.1; },
      [](HTMLPieceStyle& s) { s.reserved1 = 1; },
      [](HTMLPieceStyle& s) { s.headingLevel = 2; },
      [](HTMLPieceStyle& s) { s.color.green = 9; },
      [](HTMLPieceStyle& s) { s.shadowColor.alpha = 9; },
      [](HTMLPieceStyle& s) { s.textDecoration = 1; },
      [](HTMLPieceStyle& s) { s.decorationWidth = 2; },
      [](HTMLPieceStyle& s) { s.decorationColor.blue = 9; },
      [](HTMLPieceStyle& s) { s.shadowOffsetX = 1; },
      [](HTMLPieceStyle& s) { s.shadowOffsetY = 1; },
      [](HTMLPieceStyle& s) { s.shadowBlur = 1; },
      [](HTMLPieceStyle& s) { s.emphasisStyle.kind = 1; },
      [](HTMLPieceStyle& s) { s.emphasisStyle.fill = 1; },
      [](HTMLPieceStyle& s) { s.emphasisStyle.shape = 1; },
      [](HTMLPieceStyle& s) { s.emphasisStyle.character = 'x'; },
      [](HTMLPieceStyle& s) { s.emphasisColor.red = 9; },
      [](HTMLPieceStyle& s) { s.fonts.push_back({3, 42}); },
      [](HTMLPieceStyle& s) { s.fontSize = 17; },
      [](HTMLPieceStyle& s) { s.scriptFontSize = 9; },
      [](HTMLPieceStyle& s) { s.fontStyle = 1; },
      [](HTMLPieceStyle& s) { s.fontWeight = 700; },
      [](HTMLPieceStyle& s) { s.charset = 134; },
      [](HTMLPieceStyle& s) { s.direction = 1; },
      [](HTMLPieceStyle& s) { s.objectWidth = {5, 10}; },
      [](HTMLPieceStyle& s) { s.objectHeight = {5, 10}; },
      [](HTMLPieceStyle& s) { s.boxWidth = 3; },
      [](HTMLPieceStyle& s) { s.boxHeight = 3; },
      [](HTMLPieceStyle& s) { s.placement = 0; },
      [](HTMLPieceStyle& s) { s.verticalAlign = 1; },
      [](HTMLPieceStyle& s) { s.reserved2 = 1; },
      [](HTMLPieceStyle& s) { s.verticalOffset = {2, 10}; },
      [](HTMLPieceStyle& s) { s.inLink = 1; },
  };
  QVEHTMLStructureFrag frag;
  frag.AppendPiece(Boundary(), 0);
  HTMLPieceStyle changed0;
  changes[0](changed0);
  for (size_t i = 0; i < changes.size(); ++i) {
    HTMLPieceStyle changed;
    changes[i](changed);
    frag.AppendPiece(Text(frag, L"a", 0, &changed), 0);
    frag.AppendPiece(Text(frag, L"b"), 0);
    const QVEHTMLParagraph& para = frag.GetParagraphs()[0];
    EXPECT_NE(para[para.size() - 2].style, para.back().style) << "change " << i;
    // Met again, the changed style is the one interned before.
    frag.AppendPiece(Text(frag, L"c", 0, &changed), 0);
    EXPECT_EQ(frag.GetParagraphs()[0].back().style, para[para.size() - 3].style) << i;
  }
  EXPECT_EQ(frag.GetStyleCount(), changes.size() + 1);

  // A NaN member: the set's order has the last word, here the plain style.
  HTMLPieceStyle odd;
  odd.letterSpacing = std::nan("");
  for (int i = 0; i < 3; ++i) {
    frag.AppendPiece(Text(frag, L"n", 0, &odd), 0);
    EXPECT_EQ(frag.GetParagraphs()[0].back().style, frag.GetParagraphs()[0][0].style);
    frag.AppendPiece(Text(frag, L"b", 0, &changed0), 0);
  }
  EXPECT_EQ(frag.GetStyleCount(), changes.size() + 1);
}

TEST(QVEHTMLStructureFragTest, RubyOfTwoAndTwoCharactersIsOnePieceOfFourAtoms) {
  QVEHTMLStructureFrag frag;
  frag.AppendPiece(Boundary(), 0);
  frag.AppendPiece(Text(frag, L"漢字", 10), 1);
  frag.AppendPiece(Text(frag, L"かん", 20), 2);
  EXPECT_EQ(frag.GetParagraphs()[0].size(), 1u);
  const int values[2] = {2, 2};
  frag.EndRuby(values, PlainStyle());
  ASSERT_EQ(frag.GetParagraphs()[0].size(), 2u);
  const HTMLContentPiece& ruby = frag.GetParagraphs()[0][1];
  EXPECT_EQ(ruby.kind, QVE_PIECE_RUBY);
  EXPECT_EQ(ruby.subKind, 5);
  EXPECT_EQ(ruby.atomOffset, 0);
  EXPECT_EQ(ruby.text, nullptr);
  EXPECT_EQ(GetPieceAtomCount(ruby), 4);
  EXPECT_EQ(ruby.sourceOffset, 10u);
  EXPECT_EQ(ruby.sourceLength, 12u);
  ASSERT_NE(ruby.rubyGroup, nullptr);
  EXPECT_EQ(ruby.rubyGroup->basePieces[0].atomOffset, 0);
  EXPECT_EQ(ruby.rubyGroup->annotationPieces[0].atomOffset, 2);
  EXPECT_EQ(ruby.rubyGroup->alignCode, 2);
  EXPECT_EQ(ruby.rubyGroup->afterFlag, 1);
  EXPECT_EQ(frag.GetAtomCounts()[0], 4u);
  EXPECT_EQ(frag.GetLastCharacter(), L'字');
  EXPECT_TRUE(frag.GetPendingRubyBase().empty());
  ExpectValid(frag);
}

TEST(QVEHTMLStructureFragTest, RubyAlignmentCodes) {
  const int expected[][2] = {{-1, 4}, {0, 4}, {1, 0}, {2, 2}, {3, 1}, {4, 3}, {5, 4}, {6, 4}};
  for (const auto& e : expected) {
    QVEHTMLStructureFrag frag;
    frag.AppendPiece(Boundary(), 0);
    frag.AppendPiece(Text(frag, L"a"), 1);
    frag.AppendPiece(Text(frag, L"b"), 2);
    const int values[2] = {e[0], 0};
    frag.EndRuby(values, PlainStyle());
    EXPECT_EQ(frag.GetRubyGroups().back().alignCode, e[1]) << e[0];
    EXPECT_EQ(frag.GetRubyGroups().back().afterFlag, 0);
  }
}

TEST(QVEHTMLStructureFragTest, RubyWithOneSideOnlyGivesPlainPieces) {
  for (int target : {1, 2}) {
    QVEHTMLStructureFrag frag;
    frag.AppendPiece(Boundary(), 0);
    frag.AppendPiece(Text(frag, L"rt"), target);
    const int values[2] = {0, 0};
    frag.EndRuby(values, PlainStyle());
    ASSERT_EQ(frag.GetParagraphs()[0].size(), 2u) << target;
    EXPECT_EQ(frag.GetParagraphs()[0][1].kind, QVE_PIECE_TEXT);
    EXPECT_TRUE(frag.GetRubyGroups().empty());
    ExpectValid(frag);
  }
}

TEST(QVEHTMLStructureFragTest, RubyPiecesNeverLeaveAnEmptyParagraph) {
  // Collected before any paragraph: the piece opens one.
  QVEHTMLStructureFrag first;
  first.AppendPiece(Text(first, L"ab"), 1);
  ASSERT_EQ(first.GetParagraphCount(), 1u);
  EXPECT_EQ(first.GetCurrentPosition(), Pos(0, 0, 2));
  first.AppendPiece(Text(first, L"x"), 2);
  const int values[2] = {0, 0};
  first.EndRuby(values, PlainStyle());
  EXPECT_EQ(first.GetParagraphs()[0].size(), 1u);
  ExpectValid(first);

  // A boundary while the group is still open puts the pieces in place.
  QVEHTMLStructureFrag open;
  open.AppendPiece(Text(open, L"ab"), 1);
  open.AppendPiece(Text(open, L"c"), 2);
  open.AppendPiece(Boundary(), 0);
  open.AppendPiece(Text(open, L"d"), 0);
  ASSERT_EQ(open.GetParagraphCount(), 2u);
  EXPECT_EQ(open.GetParagraphs()[0].size(), 2u);
  ExpectValid(open);

  // A fragment that ends with the group open keeps its pieces.
  QVEHTMLStructureFrag unfinished;
  unfinished.AppendPiece(Boundary(), 0);
  unfinished.AppendPiece(Text(unfinished, L"ab"), 1);
  unfinished.TrimTrailingBreak();
  ASSERT_EQ(unfinished.GetParagraphs()[0].size(), 2u);
  ExpectValid(unfinished);
}

TEST(QVEHTMLStructureFragTest, RubyPiecesOutOfOrderGoInAsTheyAre) {
  // An annotation collected before the base makes no group: a group reads
  // its base first.
  QVEHTMLStructureFrag frag;
  frag.AppendPiece(Boundary(), 0);
  frag.AppendPiece(Text(frag, L"rt", 10), 2);
  frag.AppendPiece(Text(frag, L"base", 20), 1);
  const int values[2] = {0, 0};
  frag.EndRuby(values, PlainStyle());
  ASSERT_EQ(frag.GetParagraphs()[0].size(), 3u);
  EXPECT_TRUE(frag.GetRubyGroups().empty());
  EXPECT_EQ(frag.GetParagraphs()[0][1].sourceOffset, 10u);
  EXPECT_EQ(frag.GetParagraphs()[0][2].atomOffset, 2);
  ExpectValid(frag);

  // Pieces without atoms keep their document order among the others.
  QVEHTMLStructureFrag empty;
  empty.AppendPiece(Boundary(), 0);
  empty.AppendPiece(Text(empty, L"a", 10), 1);
  empty.AppendPiece(Text(empty, L"", 14), 2);
  empty.AppendPiece(Text(empty, L"bc", 18), 1);
  empty.AppendPiece(Text(empty, L"d", 22), 0);
  ASSERT_EQ(empty.GetParagraphs()[0].size(), 5u);
  EXPECT_EQ(empty.GetParagraphs()[0][2].sourceOffset, 14u);
  ExpectValid(empty);

  // A boundary is never ruby content.
  QVEHTMLStructureFrag boundary;
  boundary.AppendPiece(Boundary(), 0);
  boundary.AppendPiece(Text(boundary, L"a"), 0);
  boundary.AppendPiece(Boundary(), 1);
  EXPECT_EQ(boundary.GetParagraphCount(), 2u);
  EXPECT_TRUE(boundary.GetPendingRubyBase().empty());
  EXPECT_TRUE(boundary.LastParagraphIsBoundaryOnly());
}

TEST(QVEHTMLStructureFragTest, TrimTrailingBreakKeepsCountsTrue) {
  struct Case {
    const char* name;
    std::function<void(QVEHTMLStructureFrag&)> build;
    QV_FLOWPOSITION end;
    size_t paragraphs;
  };
  const Case cases[] = {
      {"trailing break",
       [](QVEHTMLStructureFrag& f) {
         f.AppendPiece(Boundary(), 0);
         f.AppendPiece(Text(f, L"abc"), 0);
         f.AppendPiece(Break(), 0);
       },
       Pos(0, 0, 3), 1},
      {"trailing boundary paragraph",
       [](QVEHTMLStructureFrag& f) {
         f.AppendPiece(Boundary(), 0);
         f.AppendPiece(Text(f, L"abcd"), 0);
         f.AppendPiece(Boundary(), 0);
       },
       Pos(0, 0, 4), 1},
      {"paragraph of a lone break",
       [](QVEHTMLStructureFrag& f) {
         f.AppendPiece(Boundary(), 0);
         f.AppendPiece(Text(f, L"ab"), 0);
         f.AppendPiece(Boundary(), 0);
         f.AppendPiece(Break(), 0);
       },
       Pos(0, 1, 0), 2},
      {"text last", [](QVEHTMLStructureFrag& f) { f.AppendPiece(Text(f, L"ab"), 0); },
       Pos(0, 0, 2), 1},
      {"only a boundary", [](QVEHTMLStructureFrag& f) { f.AppendPiece(Boundary(), 0); },
       Pos(0, 0, 0), 0},
  };
  for (const Case& c : cases) {
    QVEHTMLStructureFrag frag;
    c.build(frag);
    frag.OpenNode(Node(69, 1), kNoStyle);
    frag.CloseOpenNodes();
    frag.TrimTrailingBreak();
    EXPECT_EQ(frag.GetParagraphCount(), c.paragraphs) << c.name;
    EXPECT_EQ(frag.GetCurrentPosition(), c.end) << c.name;
    EXPECT_EQ(frag.GetAtomCounts().size(), c.paragraphs) << c.name;
    // Nodes made at the removed atoms come back to the end.
    EXPECT_FALSE(c.end < frag.GetCurrentNode()->position) << c.name;
    std::string problem;
    EXPECT_TRUE(ValidateStructure(frag, &problem)) << c.name << ": " << problem;
  }
}

TEST(QVEHTMLStructureFragTest, LastPieceEdits) {
  QVEHTMLStructureFrag frag;
  frag.ResizeLastPiece(QVECSSLength{5, 10}, QVECSSLength{6, 10}, 1, 2);
  frag.ExtendLastPieceSource(50);
  frag.AppendPiece(Boundary(), 0);
  frag.AppendPiece(Image(40), 0);
  QVECSSLength w{320, 10}, h{180, 10};
  frag.ResizeLastPiece(w, h, 640, 360);
  const HTMLContentPiece& image = frag.GetParagraphs()[0][1];
  EXPECT_EQ(image.style->objectWidth.value, 320);
  EXPECT_EQ(image.style->objectHeight.unit, 10);
  EXPECT_EQ(image.style->boxWidth, 640);
  EXPECT_EQ(image.style->boxHeight, 360);
  EXPECT_EQ(frag.GetStyleCount(), 2u);

  frag.ExtendLastPieceSource(90);
  EXPECT_EQ(image.sourceLength, 50u);
  frag.ExtendLastPieceSource(-1);
  EXPECT_EQ(image.sourceLength, 50u);
  // An end before the piece's start would wrap the length: ignored.
  frag.ExtendLastPieceSource(39);
  EXPECT_EQ(image.sourceLength, 50u);
  frag.ExtendLastPieceSource(40);
  EXPECT_EQ(image.sourceLength, 0u);
}

TEST(QVEHTMLStructureFragTest, LastCharacterAsWhiteSpaceHandlingSeesIt) {
  QVEHTMLStructureFrag frag;
  frag.AppendPiece(Boundary(), 0);
  EXPECT_EQ(frag.GetLastCharacter(), 0);
  frag.AppendPiece(Text(frag, L"ab"), 0);
  EXPECT_EQ(frag.GetLastCharacter(), L'b');
  frag.AppendPiece(Image(), 0);
  EXPECT_EQ(frag.GetLastCharacter(), 35);
  frag.AppendPiece(Piece(QVE_PIECE_INPUT), 0);
  EXPECT_EQ(frag.GetLastCharacter(), 35);
  frag.AppendPiece(Break(), 0);
  EXPECT_EQ(frag.GetLastCharacter(), 0);
  HTMLContentPiece nullText = Piece(QVE_PIECE_TEXT, 3);
  frag.AppendPiece(nullText, 0);
  EXPECT_EQ(frag.GetLastCharacter(), 0);
}

// Runs of elements of one computed style keep one copy of it; a style
// differing in any member, nested ones too, is a style of its own.
TEST(QVEHTMLStructureFragTest, NodesOfEqualStylesShareOneCopy) {
  const std::vector<std::function<void(QVEHTMLNodeStyle&)>> changes = {
      [](QVEHTMLNodeStyle& s) { s.fontFamilies.push_back(UnicodeString(L"serif")); },
      [](QVEHTMLNodeStyle& s) { s.resolvedFonts.push_back({2, 7}); },
      [](QVEHTMLNodeStyle& s) { s.fontSize = {1.5, 6}; },
      [](QVEHTMLNodeStyle& s) { s.color.color.green = 9; },
      [](QVEHTMLNodeStyle& s) { s.backgroundImage = UnicodeString(L"a.png"); },
      [](QVEHTMLNodeStyle& s) { s.borders.top.color.kind = 0; },
      [](QVEHTMLNodeStyle& s) { s.borderImage.slices[2].value = 3; },
      [](QVEHTMLNodeStyle& s) { s.list.image.url = UnicodeString(L"m.png"); },
      [](QVEHTMLNodeStyle& s) { s.polygonLeft.push_back({1, 10}); },
      [](QVEHTMLNodeStyle& s) { s.transform.transforms.push_back({}); },
      [](QVEHTMLNodeStyle& s) { s.clip.left.length.value = 4; },
      [](QVEHTMLNodeStyle& s) { s.lineGap = 1.2; },
      [](QVEHTMLNodeStyle& s) { s.isBody = 1; },
  };
  QVEHTMLStructureFrag frag;
  QVEHTMLNodeStyle bodyStyle;
  frag.OpenNode(Node(14, 1), bodyStyle);
  frag.AppendPiece(Boundary(), 0);
  std::vector<const QVEHTMLStructureNode*> plain;
  for (size_t i = 0; i < changes.size(); ++i) {
    QVEHTMLNodeStyle changed;
    changes[i](changed);
    frag.OpenNode(Node(69, 1), kNoStyle);
    plain.push_back(frag.GetCurrentNode());
    frag.OpenNode(Node(69, 2), kNoStyle);
    frag.OpenNode(Node(69, 1), changed);
    const QVEHTMLStructureNode* own = frag.GetCurrentNode();
    frag.OpenNode(Node(69, 2), kNoStyle);
    EXPECT_NE(own->style, plain.back()->style) << "change " << i;
    EXPECT_TRUE(*own->style == changed) << i;
    EXPECT_EQ(plain.back()->style, plain.front()->style) << i;
  }
  // The body's style is its own, a block whatever it was given.
  EXPECT_EQ(frag.GetFirstNode()->style->display, 1);
  EXPECT_EQ(plain.front()->style->display, -1);
  ExpectValid(frag);
}

TEST(QVEHTMLStructureFragTest, NodesPairAndNest) {
  QVEHTMLStructureFrag frag;
  EXPECT_EQ(frag.OpenNode(Node(14, 0), kNoStyle), 0);
  QVEHTMLNodeStyle bodyStyle;
  bodyStyle.display = 1;
  EXPECT_EQ(frag.OpenNode(Node(14, 1), bodyStyle), 1);
  frag.AppendPiece(Boundary(), 0);
  EXPECT_EQ(frag.OpenNode(Node(69, 1), kNoStyle), 2);
  frag.AppendPiece(Text(frag, L"abc"), 0);
  // An end node closes the innermost open node whatever its tag.
  EXPECT_EQ(frag.OpenNode(Node(27, 2), kNoStyle), 3);
  EXPECT_EQ(frag.OpenNode(Node(14, 2), kNoStyle), 4);
  // A stray end node has no partner and no parent.
  EXPECT_EQ(frag.OpenNode(Node(69, 2), kNoStyle), 5);

  const QVEHTMLStructureNode* body = frag.GetFirstNode();
  const QVEHTMLStructureNode* p = body->next;
  const QVEHTMLStructureNode* pEnd = p->next;
  const QVEHTMLStructureNode* bodyEnd = pEnd->next;
  const QVEHTMLStructureNode* stray = bodyEnd->next;
  EXPECT_EQ(body->parent, frag.GetNodeHead());
  EXPECT_EQ(body->style->display, 1);
  // The footnote item recorded as the root of its fragment is a block too.
  QVEHTMLNodeStyle listItem;
  listItem.display = 2;
  QVEHTMLStructureFrag note;
  note.OpenNode(Node(14, 1), listItem);
  EXPECT_EQ(note.GetFirstNode()->style->display, 1);
  EXPECT_EQ(p->parent, body);
  EXPECT_EQ(p->partner, pEnd);
  EXPECT_EQ(pEnd->partner, p);
  EXPECT_EQ(pEnd->parent, body);
  EXPECT_EQ(pEnd->style, p->style);
  EXPECT_EQ(pEnd->position, Pos(0, 0, 3));
  EXPECT_EQ(bodyEnd->partner, body);
  EXPECT_EQ(bodyEnd->parent, frag.GetNodeHead());
  EXPECT_EQ(stray->partner, nullptr);
  EXPECT_EQ(stray->parent, nullptr);
  EXPECT_EQ(stray->next, nullptr);
  EXPECT_EQ(frag.GetNodeCount(), 5);
  ExpectValid(frag);
}

TEST(QVEHTMLStructureFragTest, CloseOpenNodesEndsEveryOpenNodeInnermostFirst) {
  QVEHTMLStructureFrag frag;
  frag.OpenNode(Node(14, 1, 0, 77), kNoStyle);
  frag.AppendPiece(Boundary(), 0);
  frag.CreateTable();
  frag.OpenNode(Node(92, 1), kNoStyle);
  frag.OnTableNode();
  frag.OpenNode(Node(17, 1), kNoStyle);
  frag.OnCaptionNode();
  frag.AppendPiece(Text(frag, L"cap"), 0);
  frag.AddTableRow(0);
  frag.OpenNode(Node(100, 1), kNoStyle);
  frag.OnRowNode();
  frag.AddTableCell(1);
  frag.OpenNode(Node(97, 1), kNoStyle);
  frag.OnCellNode();
  frag.CloseOpenNodes();

  EXPECT_EQ(frag.GetOpenNodeCount(), 0u);
  EXPECT_EQ(frag.GetNodeCount(), 10);
  const QVEHTMLTableInfo* table = frag.GetTables().begin()->second;
  ASSERT_NE(table->closingNode, nullptr);
  EXPECT_EQ(table->closingNode->partner, table->openingNode);
  // th and caption get their closing nodes too.
  ASSERT_NE(table->GetLastCell()->closingNode, nullptr);
  EXPECT_EQ(table->GetLastCell()->closingNode->tag, 97);
  EXPECT_NE(table->GetLastRow()->closingNode, nullptr);
  EXPECT_EQ(table->hasCaption, 1);
  ASSERT_NE(table->captionEnd, nullptr);
  EXPECT_EQ(table->captionEnd->partner, table->captionBegin);
  EXPECT_EQ(frag.GetOpenTableCount(), 0u);
  const QVEHTMLStructureNode* last = frag.GetCurrentNode();
  EXPECT_EQ(last->tag, 14);
  EXPECT_EQ(last->idHash, 77u);
  EXPECT_EQ(last->position, Pos(0, 0, 3));
  ExpectValid(frag);
}

TEST(QVEHTMLStructureFragTest, ProductNodesKeepGalleriesAndComments) {
  QVEHTMLStructureFrag frag;
  frag.AppendPiece(Boundary(), 0);
  frag.OpenNode(Node(27, 1, 5), kNoStyle);
  frag.AppendPiece(Image(), 0);
  frag.OpenNode(Node(27, 2, 5), kNoStyle);
  frag.OpenNode(Node(27, 1, 24, 9), kNoStyle);
  const QVEHTMLStructureNode* firstComment = frag.GetCurrentNode();
  frag.OpenNode(Node(27, 2, 24, 9), kNoStyle);
  frag.OpenNode(Node(27, 1, 24, 9), kNoStyle);
  frag.OpenNode(Node(27, 2, 24, 9), kNoStyle);
  // Questions need a form.
  frag.OpenNode(Node(27, 1, 18), kNoStyle);
  frag.OpenNode(Node(27, 2, 18), kNoStyle);
  // A gallery end without a gallery changes nothing.
  QVEHTMLStructureFrag other;
  other.OpenNode(Node(27, 2, 5), kNoStyle);
  EXPECT_TRUE(other.GetGalleries().empty());

  ASSERT_EQ(frag.GetGalleries().size(), 1u);
  EXPECT_EQ(frag.GetGalleries()[0].start, Pos(0, 0, 0));
  EXPECT_EQ(frag.GetGalleries()[0].end, Pos(0, 0, 1));
  ASSERT_EQ(frag.GetCommentNodes().size(), 1u);
  EXPECT_EQ(frag.GetCommentNodes().at(9), firstComment);
  EXPECT_TRUE(frag.GetExerciseForms().empty());
}

TEST(QVEHTMLStructureFragTest, ExerciseFormCollectsQuestionsAndAnswers) {
  QVEHTMLStructureFrag frag;
  frag.AppendPiece(Boundary(), 0);
  frag.OpenNode(Node(33, 1, 26), kNoStyle);
  auto input = [&](int kind, int type) {
    frag.AppendPiece(Piece(QVE_PIECE_INPUT), 0);
    QVEHTMLInputItem item;
    item.exerciseKind = kind;
    item.inputType = type;
    return frag.AddInputItem(item);
  };
  for (int q = 0; q < 2; ++q) {
    frag.OpenNode(Node(27, 1, 18), kNoStyle);
    input(1, 2);
    input(1, 2);
    frag.OpenNode(Node(27, 2, 18), kNoStyle);
  }
  input(0, 5);
  EXPECT_EQ(input(0, 3), 6);
  frag.OpenNode(Node(33, 2, 26), kNoStyle);

  ASSERT_EQ(frag.GetExerciseForms().size(), 1u);
  const QVEHTMLExerciseForm& form = frag.GetExerciseForms()[0];
  EXPECT_EQ(form.start, Pos(0, 0, 0));
  EXPECT_EQ(form.end, Pos(0, 0, 6));
  EXPECT_EQ(form.submit, Pos(0, 0, 4));
  EXPECT_EQ(form.reset, Pos(0, 0, 5));
  ASSERT_EQ(form.questions.size(), 2u);
  EXPECT_EQ(form.answers.size(), 4u);
  for (size_t q = 0; q < 2; ++q) {
    const QVEHTMLExerciseQuestion& question = form.questions[q];
    EXPECT_EQ(question.kind, 1);
    EXPECT_EQ(question.start, Pos(0, 0, static_cast<int>(2 * q)));
    EXPECT_EQ(question.end, Pos(0, 0, static_cast<int>(2 * q + 2)));
    ASSERT_EQ(question.answers.size(), 2u);
    EXPECT_EQ(question.answers[1], Pos(0, 0, static_cast<int>(2 * q + 1)));
  }
  EXPECT_TRUE(frag.GetInputItems().count(Pos(0, 0, 3)));
}

TEST(QVEHTMLStructureFragTest, InlineBoxesCloseOrGo) {
  QVEHTMLInlineBox box;
  box.fontSizePx = 16;
  QVEHTMLStructureFrag frag;
  frag.OpenInlineBox(box);  // no paragraph: nothing
  frag.CloseInlineBox();
  frag.AppendPiece(Boundary(), 0);
  frag.AppendPiece(Text(frag, L"ab"), 0);
  frag.OpenInlineBox(box);  // closes after two atoms
  frag.AppendPiece(Text(frag, L"cd"), 0);
  frag.OpenInlineBox(box);  // closes before any atom
  frag.CloseInlineBox();
  frag.CloseInlineBox();
  frag.OpenInlineBox(box);  // still open at the close
  frag.AppendPiece(Text(frag, L"e"), 0);
  const QVEHTMLInlineBoxList* boxes = frag.GetParagraphs()[0][0].inlineBoxes;
  ASSERT_NE(boxes, nullptr);
  ASSERT_EQ(boxes->size(), 2u);
  EXPECT_EQ(boxes->front().startAtom, 2);
  EXPECT_EQ(boxes->front().endAtom, 4);
  EXPECT_EQ(boxes->back().endAtom, -1);
  frag.AppendPiece(Boundary(), 0);
  boxes = frag.GetParagraphs()[0][0].inlineBoxes;
  ASSERT_NE(boxes, nullptr);
  ASSERT_EQ(boxes->size(), 1u);
  EXPECT_EQ(boxes->front().fontSizePx, 16);
  // The box left open in the closed paragraph cannot be closed later.
  frag.CloseInlineBox();
  EXPECT_EQ(frag.GetParagraphs()[1][0].inlineBoxes, nullptr);

  // A paragraph whose only box was open at its close loses its list.
  QVEHTMLStructureFrag open;
  open.AppendPiece(Boundary(), 0);
  open.OpenInlineBox(box);
  open.AppendPiece(Text(open, L"ab"), 0);
  open.AppendPiece(Boundary(), 0);
  EXPECT_EQ(open.GetParagraphs()[0][0].inlineBoxes, nullptr);
  // The new paragraph starts a list of its own.
  open.OpenInlineBox(box);
  open.AppendPiece(Text(open, L"x"), 0);
  open.CloseInlineBox();
  ASSERT_NE(open.GetParagraphs()[1][0].inlineBoxes, nullptr);
  EXPECT_EQ(open.GetParagraphs()[1][0].inlineBoxes->front().endAtom, 1);
  ExpectValid(open);
}

TEST(QVEHTMLStructureFragTest, TablesTakeRowsCellsAndColumns) {
  QVEHTMLStructureFrag frag;
  EXPECT_FALSE(frag.AddTableRow(0));
  EXPECT_FALSE(frag.AddTableCell(0));
  frag.SetLastCellSpans(2, 2);
  frag.AddTableColumn(10, 10);
  frag.OnTableNode();
  frag.AppendPiece(Boundary(), 0);
  EXPECT_EQ(frag.CreateTable(), 1);
  frag.OpenNode(Node(92, 1), kNoStyle);
  frag.OnTableNode();
  EXPECT_FALSE(frag.AddTableCell(0));  // a td before any tr
  EXPECT_TRUE(frag.AddTableRow(1));
  frag.OpenNode(Node(100, 1), kNoStyle);
  frag.OnRowNode();
  frag.OnCellNode();  // the node made last is no cell
  EXPECT_TRUE(frag.AddTableCell(0));
  frag.SetLastCellSpans(3, 2);
  frag.AddTableColumn(20, 10);
  const QVEHTMLTableInfo* table = frag.GetTables().at(Pos(0, 0, 0));
  ASSERT_EQ(table->rows.size(), 1u);
  EXPECT_EQ(table->rows[0]->rowGroup, 1);
  EXPECT_EQ(table->rows[0]->openingNode, frag.GetCurrentNode());
  EXPECT_EQ(table->GetLastCell()->columnSpan, 3);
  EXPECT_EQ(table->GetLastCell()->rowSpan, 2);
  EXPECT_EQ(table->GetLastCell()->openingNode, nullptr);
  ASSERT_EQ(table->columns.size(), 1u);
  EXPECT_EQ(table->columns[0].widthValue, 20);
  EXPECT_EQ(table->openingNode->tag, 92);
}

TEST(QVEHTMLStructureFragTest, NestedTableAtTheSamePositionKeepsBothRecords) {
  QVEHTMLStructureFrag frag;
  frag.AppendPiece(Boundary(), 0);
  frag.CreateTable();
  frag.OpenNode(Node(92, 1), kNoStyle);
  frag.OnTableNode();
  frag.AddTableRow(0);
  frag.AddTableCell(0);
  // The inner table starts with no atom in between.
  frag.CreateTable();
  frag.OpenNode(Node(92, 1), kNoStyle);
  frag.OnTableNode();
  frag.AddTableRow(0);
  frag.AddTableCell(0);
  frag.AddTableCell(0);
  frag.AppendPiece(Text(frag, L"x"), 0);
  frag.OpenNode(Node(92, 2), kNoStyle);
  frag.OnTableNode();
  // Back in the outer table.
  EXPECT_TRUE(frag.AddTableRow(2));
  EXPECT_TRUE(frag.AddTableCell(1));
  frag.OpenNode(Node(92, 2), kNoStyle);
  frag.OnTableNode();
  EXPECT_EQ(frag.GetOpenTableCount(), 0u);

  ASSERT_EQ(frag.GetTables().size(), 1u);
  const QVEHTMLTableInfo* inner = frag.GetTables().begin()->second;
  ASSERT_EQ(inner->rows.size(), 1u);
  EXPECT_EQ(inner->rows[0]->cells.size(), 2u);
  EXPECT_EQ(inner->closingNode->position, Pos(0, 0, 1));
  EXPECT_FALSE(frag.AddTableRow(0));
}

TEST(QVEHTMLStructureFragTest, LinksAndAnchors) {
  UnicodeString path(L"a.html"), none;
  QVEHTMLStructureFrag frag;
  frag.AppendPiece(Boundary(), 0);
  frag.EndLink();  // no link: nothing
  EXPECT_EQ(frag.AddLinkItem(QVEHTMLLinkItem(1, path, none, none, 0)), 1);
  frag.AppendPiece(Text(frag, L"ab"), 0);
  frag.EndLink();
  // Empty, and without a target: removed.
  EXPECT_EQ(frag.AddLinkItem(QVEHTMLLinkItem(1, path, none, none, 0)), 2);
  frag.EndLink();
  EXPECT_EQ(frag.AddLinkItem(QVEHTMLLinkItem(1, none, none, none, 0)), 2);
  frag.AppendPiece(Text(frag, L"cd"), 0);
  frag.EndLink();
  // A file position needs no path.
  frag.AddLinkItem(QVEHTMLLinkItem(2, none, none, none, 40));
  frag.AppendPiece(Text(frag, L"e"), 0);
  frag.EndLink();
  // The end of an element that made no link leaves the links alone.
  frag.AppendPiece(Text(frag, L"fgh"), 0);
  frag.EndLink();

  ASSERT_EQ(frag.GetLinks().size(), 2u);
  EXPECT_EQ(frag.GetLinks()[0].range.start, Pos(0, 0, 0));
  EXPECT_EQ(frag.GetLinks()[0].range.end, Pos(0, 0, 2));
  EXPECT_EQ(frag.GetLinks()[1].linkType, 2);
  EXPECT_EQ(frag.GetLinks()[1].range.start, Pos(0, 0, 4));
  EXPECT_EQ(frag.GetLinks()[1].range.end, Pos(0, 0, 5));

  // Nested links end innermost first.
  QVEHTMLStructureFrag nested;
  nested.AppendPiece(Boundary(), 0);
  nested.AddLinkItem(QVEHTMLLinkItem(1, path, none, none, 0));
  nested.AppendPiece(Text(nested, L"a"), 0);
  nested.AddLinkItem(QVEHTMLLinkItem(1, path, none, none, 0));
  nested.AppendPiece(Text(nested, L"b"), 0);
  nested.EndLink();
  nested.AppendPiece(Text(nested, L"c"), 0);
  nested.EndLink();
  ASSERT_EQ(nested.GetLinks().size(), 2u);
  EXPECT_EQ(nested.GetLinks()[0].range.end, Pos(0, 0, 3));
  EXPECT_EQ(nested.GetLinks()[1].range.end, Pos(0, 0, 2));

  EXPECT_EQ(frag.AddAnchor(UnicodeString()), 0);
  EXPECT_EQ(frag.AddAnchor(UnicodeString(L"n1")), 1);
  frag.AppendPiece(Text(frag, L"i"), 0);
  frag.EndAnchor(UnicodeString(L"missing"));
  EXPECT_TRUE(frag.GetLastAnchorId() == UnicodeString(L"n1"));
  frag.EndAnchor(UnicodeString(L"n1"));
  EXPECT_EQ(frag.GetAnchors().at(UnicodeString(L"n1")).start, Pos(0, 0, 8));
  EXPECT_EQ(frag.GetAnchors().at(UnicodeString(L"n1")).end, Pos(0, 0, 9));
}

TEST(QVEHTMLStructureFragTest, ImageMapsAndImages) {
  QVEHTMLStructureFrag frag;
  QVEHTMLImageMapArea area;
  area.shape = 2;
  frag.AddMapArea(area);  // before any map
  QVEHTMLImageMap map;
  EXPECT_EQ(frag.AddImageMap(map), 0);  // no name
  map.name = L"m";
  EXPECT_EQ(frag.AddImageMap(map), 1);
  frag.AddMapArea(area);
  area.shape = 0;
  frag.AddMapArea(area);
  ASSERT_EQ(frag.GetImageMaps()[0].areas.size(), 1u);

  frag.AppendPiece(Boundary(), 0);
  frag.AppendPiece(Text(frag, L"ab"), 0);
  QVEHTMLImageItem image;
  EXPECT_EQ(image.valid, 1);
  EXPECT_EQ(image.verticalAlign, 3);
  EXPECT_EQ(image.cssWidth.value, -1.0);
  image.formulaText = L"x^2";
  image.kind = 8;
  QVEHTMLImageItem* stored = frag.AddImageItem(image);
  ASSERT_NE(stored, nullptr);
  HTMLContentPiece formula = Piece(QVE_PIECE_OBJECT, 11);
  formula.text = stored->formulaText.GetBuffer();
  frag.AppendPiece(formula, 0);
  EXPECT_EQ(frag.GetImageItems().begin()->first, Pos(0, 0, 2));
  EXPECT_EQ(GetPieceAtomCount(frag.GetParagraphs()[0][2]), 1);
  EXPECT_EQ(std::wstring(frag.GetParagraphs()[0][2].text), L"x^2");

  TextPieceList titles(false);
  frag.SetImageTitle(Pos(0, 0, 2), titles, 0, 3);  // empty list
  titles.Append(TextPiece{L"Title"});
  frag.SetImageTitle(Pos(0, 0, 2), titles, 0, 2);  // kind 2 takes none
  frag.SetImageTitle(Pos(0, 0, 9), titles, 0, 3);  // no image there
  EXPECT_TRUE(stored->mainTitle.IsEmpty());
  frag.SetImageTitle(Pos(0, 0, 2), titles, 1, 3);
  EXPECT_EQ(std::wstring(stored->subTitle.GetText()), L"Title");
  EXPECT_TRUE(stored->mainTitle.IsEmpty());
  // The copy owns its titles.
  QVEHTMLImageItem copy(*stored);
  titles.Clear();
  EXPECT_EQ(std::wstring(copy.subTitle.GetText()), L"Title");
}

TEST(QVEHTMLStructureFragTest, CalloutsInputsAndDataLists) {
  QVEHTMLStructureFrag frag;
  frag.AddInputOption(UnicodeString(L"a"), 1);  // no input yet
  frag.AppendPiece(Boundary(), 0);
  QVE_CALLOUT_INFO callout;
  EXPECT_EQ(callout.imageScale, 1.0);
  callout.width = 7;
  EXPECT_EQ(frag.AddCalloutItem(callout), 1);
  EXPECT_EQ(frag.AddCalloutItem(callout), 1);
  EXPECT_EQ(frag.GetCallouts().at(Pos(0, 0, 0)).width, 7);

  frag.AppendPiece(Piece(QVE_PIECE_INPUT), 0);
  QVEHTMLInputItem input;
  EXPECT_EQ(input.verticalAlign, 3);
  input.inputType = 4;
  EXPECT_EQ(frag.AddInputItem(input), 1);
  frag.AddInputOption(UnicodeString(L"yes"), 2.5);
  frag.AddInputOption(UnicodeString(), 1);
  ASSERT_EQ(frag.GetInputItems().at(Pos(0, 0, 0)).options.size(), 1u);
  EXPECT_EQ(frag.GetInputItems().at(Pos(0, 0, 0)).options[0].value, 2.5);

  QVEHTMLDataList list;
  EXPECT_EQ(frag.AddDataList(5, list), 0);
  list.commentRef = L"c1";
  EXPECT_EQ(frag.AddDataList(5, list), 1);
  frag.AddDataListOption(5, UnicodeString(L"o"), 1);
  frag.AddDataListOption(6, UnicodeString(L"o"), 1);
  frag.AddDataListOption(5, UnicodeString(), 1);
  EXPECT_EQ(frag.GetDataLists().at(5).options.size(), 1u);
}

TEST(QVEHTMLStructureFragTest, MediaAndModelsCompleteTheLastRecord) {
  QVEHTMLStructureFrag frag;
  // Nothing stored yet: the setters change nothing.
  frag.AddMediaSource(QVEHTMLMediaSource());
  frag.SetLastMediaPoster(UnicodeString(L"p"), 1, 1);
  frag.AddLast3dModelTexture(UnicodeString(L"t"));
  frag.AppendPiece(Boundary(), 0);
  frag.AppendPiece(Text(frag, L"ab"), 0);
  frag.AppendPiece(Piece(QVE_PIECE_OBJECT, 12), 0);
  EXPECT_EQ(frag.AddMediaItem(QVEHTMLMediaItem()), 1);
  QVEHTMLMediaSource source;
  source.mediaType = 18;
  frag.AddMediaSource(source);
  frag.AddMediaTrack(QVEHTMLMediaTrack());
  frag.SetLastMediaControls(true);
  frag.SetLastMediaTitle(UnicodeString(L"T"));
  frag.SetLastMediaActiveState(UnicodeString(L"a.png"));
  frag.SetLastMediaSmil(UnicodeString(L"s.smil"));
  frag.SetLastMediaPoster(UnicodeString(L"p.jpg"), 0, 10);
  const QVEHTMLMediaItem& media = frag.GetMediaItems().at(Pos(0, 0, 2));
  EXPECT_EQ(media.sources.size(), 1u);
  EXPECT_EQ(media.sources[0].mediaType, 18);
  EXPECT_EQ(media.tracks.size(), 1u);
  EXPECT_EQ(media.controls, 1);
  EXPECT_EQ(media.hasTitle, 1);
  EXPECT_EQ(media.valid, 0);
  EXPECT_EQ(media.posterHeight, 10u);

  frag.AppendPiece(Piece(QVE_PIECE_OBJECT, 14), 0);
  EXPECT_EQ(frag.Add3dModelItem(QVEHTML3dModelItem()), 1);
  frag.SetLast3dModelPoster(UnicodeString(L"m.png"), 4, 3);
  frag.AddLast3dModelTexture(UnicodeString(L"t1.png"));
  frag.AddLast3dModelTexture(UnicodeString(L"t2.png"));
  const QVEHTML3dModelItem& model = frag.Get3dModelItems().at(Pos(0, 0, 3));
  EXPECT_EQ(model.valid, 1);
  ASSERT_EQ(model.texturePaths.size(), 2u);
  EXPECT_TRUE(model.texturePaths[1] == UnicodeString(L"t2.png"));
}

TEST(QVEHTMLStructureDocTest, FootnoteFragmentsOnePerId) {
  QVEHTMLStructureDoc doc(3);
  EXPECT_EQ(doc.GetChapterIndex().chapter, 3);
  EXPECT_EQ(doc.productBook, 0);
  EXPECT_EQ(doc.CreateFootnoteFragment(UnicodeString()), nullptr);
  QVEHTMLStructureFrag* note = doc.CreateFootnoteFragment(UnicodeString(L"n1"));
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->GetChapterIndex(), 0);
  EXPECT_EQ(doc.CreateFootnoteFragment(UnicodeString(L"n1")), nullptr);
  EXPECT_NE(doc.CreateFootnoteFragment(UnicodeString(L"n2")), nullptr);
  EXPECT_EQ(doc.GetFootnoteFragments().size(), 2u);
}

// Run under ASan/LSan: everything the document owns goes exactly once.
TEST(QVEHTMLStructureDocTest, DestroyingADocumentFreesAllItOwns) {
  auto* doc = new QVEHTMLStructureDoc(1);
  doc->OpenNode(Node(14, 1), kNoStyle);
  doc->AppendPiece(Boundary(), 0);
  doc->AppendPiece(Text(*doc, std::wstring(5000, L'q').c_str()), 0);
  doc->CreateTable();
  doc->OpenNode(Node(92, 1), kNoStyle);
  doc->OnTableNode();
  doc->AddTableRow(0);
  doc->AddTableCell(0);
  doc->CreateTable();  // nested at the same position
  doc->AddTableRow(0);
  IQvStream* stream = CreateAutoMemStream();
  ASSERT_NE(stream, nullptr);
  doc->AddDataStream(stream);
  doc->AddDataStream(nullptr);
  EXPECT_EQ(doc->GetDataStreamCount(), 1u);
  QVEHTMLImageItem image;
  image.dataStream = stream;
  doc->AddImageItem(image);
  doc->AppendPiece(Image(), 0);
  QVEHTMLStructureFrag* note = doc->CreateFootnoteFragment(UnicodeString(L"fn"));
  note->OpenNode(Node(14, 1), kNoStyle);
  note->AppendPiece(Boundary(), 0);
  note->AppendPiece(Text(*note, L"note"), 0);
  note->CreateTable();
  note->AddDataStream(CreateAutoMemStream());
  note->CloseOpenNodes();
  note->TrimTrailingBreak();
  const int values[2] = {0, 0};
  doc->AppendPiece(Text(*doc, L"r"), 1);
  doc->AppendPiece(Text(*doc, L"t"), 2);
  doc->EndRuby(values, PlainStyle());
  QVEHTMLInlineBox box;
  doc->OpenInlineBox(box);
  doc->TrimTrailingBreak();
  doc->CloseOpenNodes();
  ExpectValid(*doc);
  ExpectValid(*note);
  QVEHTMLStructureFrag* asFrag = doc;
  delete asFrag;
}

}  // namespace
