#pragma once
// Walking a fragment's paragraphs atom by atom and piece by piece. Both
// iterators borrow the paragraph list, which must outlive them unchanged.
#include <cstddef>
#include <cstdint>
#include <utility>

#include "Engine/Epub/Html/Header/QVEHTMLStructureFrag.h"

// Atoms of a piece: a text run's characters, one for a break, an object or
// an input, a ruby group's base and annotation atoms, none for a boundary.
int64_t GetPieceAtomCount(const HTMLContentPiece& piece);

typedef int64_t (*QVEHTMLPieceAtomCounter)(const HTMLContentPiece& piece);

class QVEHTMLPieceAtomIterator {
 public:
  // Callers clamp: a paragraph at or past the count comes as (count, 0).
  QVEHTMLPieceAtomIterator(const QVEHTMLParagraphList* paragraphs, uint32_t paragraphIndex,
                           uint32_t atomIndex, QVEHTMLPieceAtomCounter countAtoms);
  virtual ~QVEHTMLPieceAtomIterator() = default;

  // The piece under the position and the offset inside it; inside a ruby
  // group the base or annotation piece. (null, -1) where there is none.
  std::pair<const HTMLContentPiece*, int32_t> GetCurrent() const;
  // Moves by n atoms, forward or back, across pieces and paragraphs.
  QVEHTMLPieceAtomIterator& Move(int32_t n);
  uint32_t GetParagraphIndex() const { return static_cast<uint32_t>(paragraph); }
  bool AtEnd() const { return !paragraphs || paragraph >= paragraphs->size(); }

  bool operator==(const QVEHTMLPieceAtomIterator& other) const;
  bool operator<(const QVEHTMLPieceAtomIterator& other) const;

  const QVEHTMLParagraphList* paragraphs;
  size_t paragraph;
  const HTMLContentPiece* piece;
  int32_t pieceAtoms;
  int32_t offsetInPiece;
  int32_t atomIndex;
  int32_t pieceStart;
  QVEHTMLPieceAtomCounter countAtoms;
};

class HTMLContentPieceIterator {
 public:
  // Stands on the first piece that holds the atom, so a boundary at a
  // position is read before the text after it.
  HTMLContentPieceIterator(uint32_t paragraphIndex, uint32_t atomIndex,
                           const QVEHTMLParagraphList* paragraphs,
                           QVEHTMLPieceAtomCounter countAtoms);

  // A copy of the current piece, its text and atom offset advanced past the
  // atoms already consumed.
  const HTMLContentPiece* LoadCurrent();
  bool MoveNext();
  void MovePrev();
  uint32_t GetParagraphIndex() const { return static_cast<uint32_t>(paragraph); }
  bool AtEnd() const { return !paragraphs || paragraph >= paragraphs->size(); }

  bool operator==(const HTMLContentPieceIterator& other) const;
  bool operator!=(const HTMLContentPieceIterator& other) const { return !(*this == other); }
  bool operator<(const HTMLContentPieceIterator& other) const;
  bool SamePiece(const HTMLContentPieceIterator& other) const;

  const QVEHTMLParagraphList* paragraphs;
  size_t paragraph;
  const HTMLContentPiece* piece;
  int32_t pieceAtoms;
  int32_t innerOffset;
  HTMLContentPiece current;
  QVEHTMLPieceAtomCounter countAtoms;

 private:
  int32_t Count(const HTMLContentPiece& p) const {
    return countAtoms ? static_cast<int32_t>(countAtoms(p)) : 0;
  }
};
