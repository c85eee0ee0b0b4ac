#include "Engine/Epub/Html/Header/QVEHTMLPieceIterators.h"

#include <gtest/gtest.h>

#include <string>

#include "Engine/Epub/Html/QVEHTMLStructureTestUtil.h"

using namespace structure_test;

namespace {

// p0: boundary, "abc"; p1: boundary only; p2: boundary, "de", image, ruby
// (base "fg", annotation "hi"); p3: "j" after a boundary.
class PieceIteratorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frag.AppendPiece(Boundary(), 0);
    frag.AppendPiece(Text(frag, L"abc"), 0);
    frag.AppendPiece(Boundary(), 0);
    // A lone space run goes at the close and leaves the boundary alone.
    frag.AppendPiece(Text(frag, L" "), 0);
    frag.AppendPiece(Boundary(), 0);
    frag.AppendPiece(Text(frag, L"de"), 0);
    frag.AppendPiece(Image(), 0);
    frag.AppendPiece(Text(frag, L"fg"), 1);
    frag.AppendPiece(Text(frag, L"hi"), 2);
    const int values[2] = {0, 0};
    frag.EndRuby(values, PlainStyle());
    frag.AppendPiece(Boundary(), 0);
    frag.AppendPiece(Text(frag, L"j"), 0);
    ASSERT_EQ(frag.GetParagraphCount(), 4u);
    ASSERT_EQ(frag.GetParagraphs()[1].size(), 1u);
  }

  QVEHTMLPieceAtomIterator Atom(uint32_t p, uint32_t a) const {
    return QVEHTMLPieceAtomIterator(&frag.GetParagraphs(), p, a, GetPieceAtomCount);
  }
  HTMLContentPieceIterator Pieces(uint32_t p, uint32_t a) const {
    return HTMLContentPieceIterator(p, a, &frag.GetParagraphs(), GetPieceAtomCount);
  }
  const HTMLContentPiece* At(size_t p, size_t k) const { return &frag.GetParagraphs()[p][k]; }

  QVEHTMLStructureFrag frag;
};

TEST_F(PieceIteratorTest, AtomCounts) {
  const QVEHTMLParagraph& p2 = frag.GetParagraphs()[2];
  EXPECT_EQ(GetPieceAtomCount(p2[0]), 0);
  EXPECT_EQ(GetPieceAtomCount(p2[1]), 2);
  EXPECT_EQ(GetPieceAtomCount(p2[2]), 1);
  EXPECT_EQ(GetPieceAtomCount(p2[3]), 4);
  EXPECT_EQ(GetPieceAtomCount(Break()), 1);
  EXPECT_EQ(GetPieceAtomCount(Piece(QVE_PIECE_INPUT)), 1);
  EXPECT_EQ(GetPieceAtomCount(Piece(QVE_PIECE_TEXT)), 0);
  EXPECT_EQ(GetPieceAtomCount(Piece(QVE_PIECE_RUBY)), 0);
  EXPECT_EQ(GetPieceAtomCount(Piece(7)), 0);
}

TEST_F(PieceIteratorTest, PlacingTheAtomIterator) {
  struct Case {
    uint32_t p, a;
    const HTMLContentPiece* piece;
    int32_t offset, atom;
  };
  const Case cases[] = {
      {0, 0, At(0, 1), 0, 0},  // the text, not the boundary before it
      {0, 2, At(0, 1), 2, 2},
      {0, 7, At(0, 1), 3, 3},  // clamped to the end of the run
      {2, 2, At(2, 2), 0, 2},
      {1, 0, At(1, 0), 0, 0},
  };
  for (const Case& c : cases) {
    QVEHTMLPieceAtomIterator it = Atom(c.p, c.a);
    EXPECT_EQ(it.piece, c.piece) << c.p << "," << c.a;
    EXPECT_EQ(it.offsetInPiece, c.offset) << c.p << "," << c.a;
    EXPECT_EQ(it.atomIndex, c.atom) << c.p << "," << c.a;
    EXPECT_EQ(it.atomIndex, it.pieceStart + it.offsetInPiece);
  }
  QVEHTMLPieceAtomIterator end = Atom(4, 0);
  EXPECT_TRUE(end.AtEnd());
  EXPECT_EQ(end.GetCurrent().first, nullptr);
  EXPECT_EQ(end.GetCurrent().second, -1);
}

TEST_F(PieceIteratorTest, RubyOffsetsResolveToTheInnerPiece) {
  const QVEHTMLRubyGroup& group = *At(2, 3)->rubyGroup;
  struct Case {
    uint32_t atom;
    const HTMLContentPiece* piece;
    int32_t offset;
  };
  const Case cases[] = {
      {3, &group.basePieces[0], 0},
      {4, &group.basePieces[0], 1},
      {5, &group.annotationPieces[0], 0},
      {6, &group.annotationPieces[0], 1},
  };
  for (const Case& c : cases) {
    auto current = Atom(2, c.atom).GetCurrent();
    EXPECT_EQ(current.first, c.piece) << c.atom;
    EXPECT_EQ(current.second, c.offset) << c.atom;
  }
  // A group without annotation pieces resolves nothing.
  QVEHTMLRubyGroup lonely;
  lonely.basePieces.push_back(group.basePieces[0]);
  HTMLContentPiece piece = *At(2, 3);
  piece.rubyGroup = &lonely;
  QVEHTMLParagraphList list(1);
  list[0].push_back(piece);
  QVEHTMLPieceAtomIterator it(&list, 0, 0, GetPieceAtomCount);
  EXPECT_EQ(it.GetCurrent().first, nullptr);
  EXPECT_EQ(it.GetCurrent().second, -1);
}

TEST_F(PieceIteratorTest, MovingAcrossParagraphs) {
  struct Case {
    uint32_t p, a;
    int32_t n;
    uint32_t toP;
    int32_t toAtom;
  };
  const Case cases[] = {
      {0, 0, 1, 0, 1},
      {0, 2, 1, 2, 0},   // over the boundary-only paragraph, no atom spent
      {2, 0, -1, 0, 2},  // back to the last atom of the paragraph before
      {0, 1, 5, 2, 3},
      {2, 6, 1, 3, 0},
      {3, 0, -4, 2, 3},
      {2, 3, 0, 2, 3},
      {0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    QVEHTMLPieceAtomIterator it = Atom(c.p, c.a);
    it.Move(c.n);
    EXPECT_EQ(it.GetParagraphIndex(), c.toP) << c.p << "," << c.a << " by " << c.n;
    EXPECT_EQ(it.atomIndex, c.toAtom) << c.p << "," << c.a << " by " << c.n;
    EXPECT_EQ(it.atomIndex, it.pieceStart + it.offsetInPiece);
  }
  // Forward then back returns to the start.
  QVEHTMLPieceAtomIterator walk = Atom(0, 0);
  walk.Move(8).Move(-8);
  EXPECT_TRUE(walk == Atom(0, 0));
}

TEST_F(PieceIteratorTest, MovingPastTheEndAndBeforeTheStart) {
  QVEHTMLPieceAtomIterator it = Atom(3, 0);
  it.Move(4);
  EXPECT_TRUE(it.AtEnd());
  EXPECT_EQ(it.atomIndex, 3);  // the atoms left over
  EXPECT_EQ(it.GetCurrent().first, nullptr);
  it.Move(2);
  EXPECT_TRUE(it.AtEnd());
  // Back from the end at the very last atom.
  QVEHTMLPieceAtomIterator exact = Atom(3, 0);
  exact.Move(1);
  ASSERT_TRUE(exact.AtEnd());
  exact.Move(-1);
  EXPECT_EQ(exact.GetParagraphIndex(), 3u);
  EXPECT_EQ(exact.atomIndex, 0);
  // Before the first atom the iterator stops on it.
  QVEHTMLPieceAtomIterator first = Atom(0, 1);
  first.Move(-5);
  EXPECT_EQ(first.GetParagraphIndex(), 0u);
  EXPECT_EQ(first.atomIndex, 0);
}

TEST_F(PieceIteratorTest, AtomIteratorOrder) {
  EXPECT_TRUE(Atom(0, 2) < Atom(2, 0));
  EXPECT_TRUE(Atom(2, 1) < Atom(2, 3));
  EXPECT_FALSE(Atom(2, 3) < Atom(2, 3));
  EXPECT_TRUE(Atom(0, 9) == Atom(0, 3));  // both clamped to 3
  QVEHTMLPieceAtomIterator it = Atom(0, 0);
  EXPECT_TRUE(it == it);
}

TEST_F(PieceIteratorTest, PlacingThePieceIterator) {
  struct Case {
    uint32_t p, a;
    const HTMLContentPiece* piece;
    int32_t inner;
  };
  const Case cases[] = {
      {0, 0, At(0, 0), 0},  // the boundary is read before the text
      {0, 1, At(0, 1), 1},
      {0, 3, At(0, 1), 3},
      {0, 9, At(0, 1), 3},
      {2, 2, At(2, 2), 0},  // the image starts exactly there
      {2, 5, At(2, 3), 0},  // inside a ruby group: no inner offset
      {2, 7, At(2, 3), 4},  // the end of the paragraph's last group is after it
      {3, 1, At(3, 1), 1},
  };
  for (const Case& c : cases) {
    HTMLContentPieceIterator it = Pieces(c.p, c.a);
    EXPECT_EQ(it.piece, c.piece) << c.p << "," << c.a;
    EXPECT_EQ(it.innerOffset, c.inner) << c.p << "," << c.a;
  }
  // So a range up to the paragraph's end holds that group.
  EXPECT_TRUE(Pieces(2, 3) < Pieces(2, 7));
  HTMLContentPieceIterator end = Pieces(9, 0);
  EXPECT_TRUE(end.AtEnd());
  EXPECT_EQ(end.LoadCurrent()->atomOffset, -1);
}

TEST_F(PieceIteratorTest, LoadCurrentGivesTheRestOfARun) {
  QVEHTMLStructureFrag five;
  five.AppendPiece(Boundary(), 0);
  five.AppendPiece(Text(five, L"abcde"), 0);
  HTMLContentPieceIterator it(0, 2, &five.GetParagraphs(), GetPieceAtomCount);
  const HTMLContentPiece* copy = it.LoadCurrent();
  EXPECT_EQ(std::wstring(copy->text), L"cde");
  EXPECT_EQ(copy->atomOffset, 2);
  EXPECT_EQ(std::wstring(five.GetParagraphs()[0][1].text), L"abcde");
  // An object's empty text is never stepped past its terminator.
  five.AppendPiece(Image(), 0);
  HTMLContentPieceIterator image(0, 6, &five.GetParagraphs(), GetPieceAtomCount);
  ASSERT_EQ(image.piece, &five.GetParagraphs()[0][2]);
  ASSERT_EQ(image.innerOffset, 1);
  EXPECT_EQ(image.LoadCurrent()->text, five.GetParagraphs()[0][2].text);
}

TEST_F(PieceIteratorTest, SteppingPieceByPiece) {
  HTMLContentPieceIterator it = Pieces(0, 0);
  std::vector<const HTMLContentPiece*> seen{it.piece};
  while (it.MoveNext()) seen.push_back(it.piece);
  ASSERT_EQ(seen.size(), 9u);
  EXPECT_EQ(seen[2], At(1, 0));
  EXPECT_EQ(seen[8], At(3, 1));
  EXPECT_TRUE(it.AtEnd());
  EXPECT_FALSE(it.MoveNext());

  // And back from the end.
  for (size_t i = seen.size(); i-- > 0;) {
    it.MovePrev();
    EXPECT_EQ(it.piece, seen[i]) << i;
    EXPECT_EQ(it.pieceAtoms, GetPieceAtomCount(*seen[i]));
  }
  it.MovePrev();  // before the first piece: stays
  EXPECT_EQ(it.piece, seen[0]);
}

TEST_F(PieceIteratorTest, PieceIteratorComparisons) {
  HTMLContentPieceIterator endA = Pieces(4, 0), endB = Pieces(7, 3);
  EXPECT_TRUE(endA == endB);
  EXPECT_FALSE(endA < endB);
  EXPECT_FALSE(endB < endA);
  EXPECT_TRUE(Pieces(3, 1) < endA);
  EXPECT_FALSE(endA < Pieces(3, 1));

  HTMLContentPieceIterator a = Pieces(0, 1), b = Pieces(0, 2);
  EXPECT_FALSE(a == b);
  EXPECT_TRUE(a.SamePiece(b));
  EXPECT_TRUE(a < b);
  EXPECT_FALSE(b < a);
  EXPECT_TRUE(Pieces(0, 3) < Pieces(2, 0));
  EXPECT_TRUE(Pieces(2, 0) < Pieces(2, 1));
  EXPECT_TRUE(a == Pieces(0, 1));
  EXPECT_FALSE(a.SamePiece(endA));
}

}  // namespace
