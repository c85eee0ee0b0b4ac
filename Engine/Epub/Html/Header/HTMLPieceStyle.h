#pragma once
// The style of a content piece. A fragment keeps each distinct style once in
// its style set and pieces point at the set's element, so two pieces have the
// same style exactly when their pointers are equal.
#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

#include "Engine/Epub/Css/Header/QVECSSValues.h"
#include "Engine/Epub/Html/Header/QVEHTMLResolvedFont.h"
#include "Engine/Output/Header/QvOutputTypes.h"

// text-emphasis-style as a piece keeps it: kind, fill, shape, character.
struct HTMLPieceEmphasisStyle {
  int32_t kind = -1;
  int32_t fill = -1;
  int32_t shape = -1;
  int32_t character = 0;
};

struct HTMLPieceStyle {
  // Every member at its reset value; the three engine settings are read now.
  HTMLPieceStyle();
  // Back to the reset values (the settings read again).
  void Reset();

  // Margins of an object piece, in px.
  QVECSSLength marginLeft;
  QVECSSLength marginRight;
  QVECSSLength marginTop;
  QVECSSLength marginBottom;
  // 0 left, 1 right, 2 center, 3 justify; a floated object's side (0, 1).
  int32_t textAlign = 0;
  double textIndent = 0;         // em
  double sorvelTextIndent = 0;   // em
  double lineHeightGiven = 0;    // multiple of the font size when set, else 0
  double lineHeight = 1.15;      // multiple of the font size
  double letterSpacing = 0;      // em
  double reserved1 = 0;
  int32_t headingLevel = -1;     // 1-6 inside h1-h6
  QVARGB color = {255, 0, 0, 0};
  QVARGB shadowColor = {255, 0, 0, 0};
  int32_t textDecoration = 0;
  double decorationWidth = 1.0;  // px
  QVARGB decorationColor = {255, 0, 0, 0};
  double shadowOffsetX = 0;      // px
  double shadowOffsetY = 0;
  double shadowBlur = 0;
  HTMLPieceEmphasisStyle emphasisStyle;
  QVARGB emphasisColor = {255, 0, 0, 0};
  std::vector<QVEHTMLResolvedFont> fonts;
  double fontSize = 16.0;        // px; the surrounding text's for sub/sup
  double scriptFontSize = 0;     // px, superscript and subscript pieces
  int32_t fontStyle = 0;
  int32_t fontWeight = 400;
  int32_t charset = 0;           // 134 or 0
  QVECSSLength objectWidth;
  QVECSSLength objectHeight;
  double boxWidth = 0;           // intrinsic size of an object
  double boxHeight = 0;
  int32_t placement = 1;         // 0 floated, 1 normal, 2 inline
  int32_t verticalAlign = 3;     // 0 top, 1 middle, 2 bottom, 3 baseline
  int32_t reserved2 = 0;
  QVECSSLength verticalOffset;   // for alignment 3
  uint8_t inLink = 0;
  int32_t direction = -1;        // -1 not given, 0 left to right, 1 right to left

  // A strict weak order over every member; styles that neither precedes are
  // the same style.
  bool operator<(const HTMLPieceStyle& other) const;
};

// A fragment's interned styles. Elements never move, so the pointers handed
// out stay valid while the set lives.
class HTMLPieceStyleSet {
 public:
  // The element equal to style, inserted as a copy when there is none; null
  // only when memory runs out.
  const HTMLPieceStyle* Intern(const HTMLPieceStyle& style);
  size_t Size() const { return styles_.size(); }
  void Clear() { styles_.clear(); }

 private:
  std::set<HTMLPieceStyle> styles_;
};
