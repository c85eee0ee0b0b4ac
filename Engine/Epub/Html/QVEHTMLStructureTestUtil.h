#pragma once
// Hand-built pieces for the structure tests.
#include <cwchar>
#include <ostream>

#include "Engine/Epub/Html/Header/HTMLPieceStyle.h"
#include "Engine/Epub/Html/Header/QVEHTMLStructureFrag.h"

inline void PrintTo(const QV_FLOWPOSITION& p, std::ostream* os) {
  *os << "(" << p.chapter << ", " << p.paragraph << ", " << p.atom << ")";
}

namespace structure_test {

inline const HTMLPieceStyle& PlainStyle() {
  static const HTMLPieceStyle style;
  return style;
}

inline HTMLContentPiece Piece(int kind, int subKind = 0, const HTMLPieceStyle* style = nullptr) {
  HTMLContentPiece p;
  p.kind = kind;
  p.subKind = subKind;
  p.style = style ? style : &PlainStyle();
  return p;
}

inline HTMLContentPiece Boundary() { return Piece(QVE_PIECE_BOUNDARY); }
inline HTMLContentPiece Break() { return Piece(QVE_PIECE_BREAK, 16); }
inline HTMLContentPiece Image(uint64_t source = 0) {
  HTMLContentPiece p = Piece(QVE_PIECE_OBJECT, 4);
  p.sourceOffset = source;
  p.sourceLength = source ? 5 : 0;
  return p;
}

// A text run stored in the fragment's arena, with a source range as long as
// its text.
inline HTMLContentPiece Text(QVEHTMLStructureFrag& frag, const wchar_t* text, uint64_t source = 0,
                             const HTMLPieceStyle* style = nullptr) {
  HTMLContentPiece p = Piece(QVE_PIECE_TEXT, 3, style);
  const size_t n = std::wcslen(text);
  p.text = frag.StoreText(text, static_cast<unsigned>(n));
  p.sourceOffset = source;
  p.sourceLength = n;
  return p;
}

inline QVEHTMLStructureNode Node(int tag, int phase, int nodeType = 0, uint64_t idHash = 0) {
  QVEHTMLStructureNode n;
  n.tag = tag;
  n.phase = phase;
  n.nodeType = nodeType;
  n.idHash = idHash;
  return n;
}

inline QV_FLOWPOSITION Pos(int c, int p, int a) {
  QV_FLOWPOSITION pos;
  pos.chapter = c;
  pos.paragraph = p;
  pos.atom = a;
  return pos;
}

}  // namespace structure_test
