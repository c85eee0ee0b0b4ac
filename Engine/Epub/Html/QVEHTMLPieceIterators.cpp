#include "Engine/Epub/Html/Header/QVEHTMLPieceIterators.h"

#include <algorithm>

int64_t GetPieceAtomCount(const HTMLContentPiece& piece) {
  switch (piece.kind) {
    case QVE_PIECE_TEXT: {
      if (!piece.text) return 0;
      int64_t n = 0;
      while (piece.text[n]) ++n;
      return n;
    }
    case QVE_PIECE_BREAK:
    case QVE_PIECE_OBJECT:
    case QVE_PIECE_INPUT:
      return 1;
    case QVE_PIECE_RUBY: {
      if (!piece.rubyGroup) return 0;
      int64_t n = 0;
      for (const HTMLContentPiece& p : piece.rubyGroup->basePieces) n += GetPieceAtomCount(p);
      for (const HTMLContentPiece& p : piece.rubyGroup->annotationPieces) n += GetPieceAtomCount(p);
      return n;
    }
    default:
      return 0;
  }
}

namespace {

int32_t CountWith(QVEHTMLPieceAtomCounter count, const HTMLContentPiece& piece) {
  return static_cast<int32_t>(count ? count(piece) : 0);
}

// The inner piece of a ruby group that holds offset (atoms from the group's
// first atom), with the offset inside it.
std::pair<const HTMLContentPiece*, int32_t> FindRubyPiece(const QVEHTMLRubyGroup& group,
                                                          int64_t offset,
                                                          QVEHTMLPieceAtomCounter count) {
  const std::pair<const HTMLContentPiece*, int32_t> none(nullptr, -1);
  if (group.basePieces.empty() || group.annotationPieces.empty()) return none;
  const int64_t base = group.basePieces.front().atomOffset;
  const HTMLContentPiece& lastBase = group.basePieces.back();
  const HTMLContentPiece& firstNote = group.annotationPieces.front();
  const HTMLContentPiece& lastNote = group.annotationPieces.back();
  const int64_t baseEnd = lastBase.atomOffset + CountWith(count, lastBase) - base;
  const int64_t noteStart = firstNote.atomOffset - base;
  const int64_t noteEnd = lastNote.atomOffset + CountWith(count, lastNote) - base;
  const std::vector<HTMLContentPiece>* pieces = nullptr;
  if (offset >= 0 && offset < baseEnd) {
    pieces = &group.basePieces;
  } else if (offset >= noteStart && offset < noteEnd) {
    pieces = &group.annotationPieces;
  } else {
    return none;
  }
  const HTMLContentPiece* found = &pieces->front();
  for (const HTMLContentPiece& p : *pieces) {
    if (p.atomOffset - base > offset) break;
    found = &p;
  }
  return {found, static_cast<int32_t>(offset + base - found->atomOffset)};
}

}  // namespace

// ---------------------------------------------------------------------------
// QVEHTMLPieceAtomIterator

QVEHTMLPieceAtomIterator::QVEHTMLPieceAtomIterator(const QVEHTMLParagraphList* list,
                                                   uint32_t paragraphIndex, uint32_t atom,
                                                   QVEHTMLPieceAtomCounter count)
    : paragraphs(list),
      paragraph(0),
      piece(nullptr),
      pieceAtoms(0),
      offsetInPiece(0),
      atomIndex(0),
      pieceStart(0),
      countAtoms(count) {
  if (!paragraphs) return;
  paragraph = std::min<size_t>(paragraphIndex, paragraphs->size());
  if (AtEnd()) return;
  const QVEHTMLParagraph& para = (*paragraphs)[paragraph];
  if (para.empty()) return;
  // The last piece starting at or before the atom.
  auto it = std::upper_bound(para.begin(), para.end(), static_cast<int64_t>(atom),
                             [](int64_t a, const HTMLContentPiece& p) { return a < p.atomOffset; });
  if (it != para.begin()) --it;
  piece = &*it;
  pieceAtoms = CountWith(countAtoms, *piece);
  pieceStart = static_cast<int32_t>(piece->atomOffset);
  int64_t at = std::max<int64_t>(atom, pieceStart);
  at = std::min<int64_t>(at, static_cast<int64_t>(pieceStart) + pieceAtoms);
  atomIndex = static_cast<int32_t>(at);
  offsetInPiece = atomIndex - pieceStart;
}

std::pair<const HTMLContentPiece*, int32_t> QVEHTMLPieceAtomIterator::GetCurrent() const {
  const std::pair<const HTMLContentPiece*, int32_t> none(nullptr, -1);
  if (AtEnd() || !piece) return none;
  const QVEHTMLParagraph& para = (*paragraphs)[paragraph];
  if (piece < para.data() || piece >= para.data() + para.size()) return none;
  if (piece->kind != QVE_PIECE_RUBY) return {piece, offsetInPiece};
  if (!piece->rubyGroup) return none;
  return FindRubyPiece(*piece->rubyGroup, offsetInPiece, countAtoms);
}

QVEHTMLPieceAtomIterator& QVEHTMLPieceAtomIterator::Move(int32_t n) {
  if (!paragraphs) return *this;
  const size_t size = paragraphs->size();
  if (n >= 0) {
    if (AtEnd()) {
      // Already past the last atom: stay, counting the atoms left over.
      offsetInPiece = static_cast<int32_t>(static_cast<int64_t>(offsetInPiece) + n);
      atomIndex = offsetInPiece;
      return *this;
    }
    int64_t rest = static_cast<int64_t>(offsetInPiece) + n;
    int64_t start = pieceStart;
    while (rest >= pieceAtoms) {
      rest -= pieceAtoms;
      const QVEHTMLParagraph& para = (*paragraphs)[paragraph];
      if (piece && piece + 1 < para.data() + para.size()) {
        start += pieceAtoms;
        ++piece;
      } else {
        do {
          ++paragraph;
        } while (paragraph < size && (*paragraphs)[paragraph].empty());
        if (paragraph >= size) {
          paragraph = size;
          piece = nullptr;
          pieceAtoms = 0;
          offsetInPiece = atomIndex = static_cast<int32_t>(rest);
          return *this;
        }
        piece = (*paragraphs)[paragraph].data();
        start = 0;
      }
      pieceAtoms = CountWith(countAtoms, *piece);
    }
    pieceStart = static_cast<int32_t>(start);
    offsetInPiece = static_cast<int32_t>(rest);
    atomIndex = static_cast<int32_t>(start + rest);
    return *this;
  }

  int64_t rest = static_cast<int64_t>(offsetInPiece) + n;
  int64_t start = pieceStart;
  while (rest < 0) {
    const bool inside = !AtEnd() && piece && piece > (*paragraphs)[paragraph].data();
    if (inside) {
      --piece;
      pieceAtoms = CountWith(countAtoms, *piece);
      start -= pieceAtoms;
    } else {
      size_t p = AtEnd() ? size : paragraph;
      while (p > 0 && (*paragraphs)[p - 1].empty()) --p;
      if (p == 0) {
        // Nothing before the first atom: stop on it.
        rest = 0;
        break;
      }
      paragraph = p - 1;
      const QVEHTMLParagraph& para = (*paragraphs)[paragraph];
      int64_t sum = 0;
      for (const HTMLContentPiece& each : para) sum += CountWith(countAtoms, each);
      piece = &para.back();
      pieceAtoms = CountWith(countAtoms, *piece);
      start = sum - pieceAtoms;
    }
    rest += pieceAtoms;
  }
  if (AtEnd()) {
    offsetInPiece = atomIndex = static_cast<int32_t>(rest);
    return *this;
  }
  pieceStart = static_cast<int32_t>(start);
  offsetInPiece = static_cast<int32_t>(rest);
  atomIndex = static_cast<int32_t>(start + rest);
  return *this;
}

bool QVEHTMLPieceAtomIterator::operator==(const QVEHTMLPieceAtomIterator& other) const {
  return this == &other || (paragraph == other.paragraph && atomIndex == other.atomIndex);
}

bool QVEHTMLPieceAtomIterator::operator<(const QVEHTMLPieceAtomIterator& other) const {
  if (paragraph != other.paragraph)
    return static_cast<uint32_t>(paragraph) < static_cast<uint32_t>(other.paragraph);
  return static_cast<uint32_t>(atomIndex) < static_cast<uint32_t>(other.atomIndex);
}

// ---------------------------------------------------------------------------
// HTMLContentPieceIterator

HTMLContentPieceIterator::HTMLContentPieceIterator(uint32_t paragraphIndex, uint32_t atom,
                                                   const QVEHTMLParagraphList* list,
                                                   QVEHTMLPieceAtomCounter count)
    : paragraphs(list),
      paragraph(0),
      piece(nullptr),
      pieceAtoms(0),
      innerOffset(0),
      countAtoms(count) {
  current.atomOffset = -1;
  if (!paragraphs) return;
  paragraph = std::min<size_t>(paragraphIndex, paragraphs->size());
  if (AtEnd()) return;
  const QVEHTMLParagraph& para = (*paragraphs)[paragraph];
  if (para.empty()) return;
  size_t index = 0;
  if (atom != 0 && para.size() > 1) {
    // The last piece starting before the atom, or the next one when that
    // starts exactly there.
    auto it = std::lower_bound(
        para.begin(), para.end(), static_cast<int64_t>(atom),
        [](const HTMLContentPiece& p, int64_t a) { return p.atomOffset < a; });
    index = it == para.begin() ? 0 : static_cast<size_t>(it - para.begin()) - 1;
    if (index + 1 < para.size() && para[index + 1].atomOffset == static_cast<int64_t>(atom))
      ++index;
  }
  piece = &para[index];
  pieceAtoms = Count(*piece);
  const uint32_t inside = static_cast<uint32_t>(static_cast<int64_t>(atom) - piece->atomOffset);
  if (piece->kind != QVE_PIECE_RUBY) {
    innerOffset = inside > static_cast<uint32_t>(pieceAtoms) ? pieceAtoms
                                                              : static_cast<int32_t>(inside);
  } else if (pieceAtoms > 0 && inside >= static_cast<uint32_t>(pieceAtoms) &&
             static_cast<int64_t>(atom) > piece->atomOffset) {
    // A group is not entered part-way, but a position at its end is after
    // it: a range ending with the paragraph's last ruby holds that ruby.
    innerOffset = pieceAtoms;
  }
}

const HTMLContentPiece* HTMLContentPieceIterator::LoadCurrent() {
  if (!piece) return &current;
  current = *piece;
  if (current.text) {
    // Never past the terminator, whatever the piece's kind.
    int32_t step = 0;
    while (step < innerOffset && current.text[step]) ++step;
    current.text += step;
  }
  current.atomOffset += innerOffset;
  return &current;
}

bool HTMLContentPieceIterator::MoveNext() {
  if (AtEnd()) return false;
  innerOffset = 0;
  const size_t size = paragraphs->size();
  const QVEHTMLParagraph& para = (*paragraphs)[paragraph];
  if (piece && piece + 1 < para.data() + para.size()) {
    ++piece;
  } else {
    do {
      ++paragraph;
    } while (paragraph < size && (*paragraphs)[paragraph].empty());
    if (paragraph >= size) {
      paragraph = size;
      piece = nullptr;
      pieceAtoms = 0;
      return false;
    }
    piece = (*paragraphs)[paragraph].data();
  }
  if (countAtoms) pieceAtoms = Count(*piece);
  return true;
}

void HTMLContentPieceIterator::MovePrev() {
  if (!paragraphs) return;
  if (!AtEnd() && piece && piece > (*paragraphs)[paragraph].data()) {
    --piece;
  } else {
    size_t p = AtEnd() ? paragraphs->size() : paragraph;
    while (p > 0 && (*paragraphs)[p - 1].empty()) --p;
    if (p == 0) return;
    paragraph = p - 1;
    piece = &(*paragraphs)[paragraph].back();
  }
  innerOffset = 0;
  if (countAtoms) pieceAtoms = Count(*piece);
}

bool HTMLContentPieceIterator::SamePiece(const HTMLContentPieceIterator& other) const {
  if (this == &other) return true;
  if (AtEnd() || other.AtEnd()) return AtEnd() && other.AtEnd();
  return paragraph == other.paragraph && piece == other.piece;
}

bool HTMLContentPieceIterator::operator==(const HTMLContentPieceIterator& other) const {
  if (this == &other) return true;
  if (AtEnd() || other.AtEnd()) return AtEnd() && other.AtEnd();
  return paragraph == other.paragraph && piece == other.piece && innerOffset == other.innerOffset;
}

bool HTMLContentPieceIterator::operator<(const HTMLContentPieceIterator& other) const {
  if (AtEnd()) return false;
  if (other.AtEnd()) return true;
  if (paragraph != other.paragraph) return paragraph < other.paragraph;
  if (piece != other.piece) return piece < other.piece;
  return static_cast<uint32_t>(innerOffset) < static_cast<uint32_t>(other.innerOffset);
}
