#include "Engine/Epub/Html/Header/HTMLPieceStyle.h"

#include <new>

#include "Engine/Epub/Base/Header/QVESettings.h"

namespace {

// -1 less, 1 greater, 0 go on with the next member.
template <typename T>
int Order(T a, T b) {
  // Doubles that are unordered (NaN) count as equal here, as equal ones do.
  if (a < b) return -1;
  if (b < a) return 1;
  return 0;
}

int Order(const QVECSSLength& a, const QVECSSLength& b) {
  if (int c = Order(a.unit, b.unit)) return c;
  return Order(a.value, b.value);
}

int Order(const QVARGB& a, const QVARGB& b) {
  if (int c = Order(a.red, b.red)) return c;
  if (int c = Order(a.green, b.green)) return c;
  if (int c = Order(a.blue, b.blue)) return c;
  return Order(a.alpha, b.alpha);
}

int Order(const HTMLPieceEmphasisStyle& a, const HTMLPieceEmphasisStyle& b) {
  if (int c = Order(a.kind, b.kind)) return c;
  if (int c = Order(a.fill, b.fill)) return c;
  if (int c = Order(a.shape, b.shape)) return c;
  return Order(a.character, b.character);
}

int Order(const std::vector<QVEHTMLResolvedFont>& a, const std::vector<QVEHTMLResolvedFont>& b) {
  if (int c = Order(a.size(), b.size())) return c;
  for (size_t i = 0; i < a.size(); ++i) {
    if (int c = Order(a[i].kind, b[i].kind)) return c;
    if (int c = Order(a[i].value, b[i].value)) return c;
  }
  return 0;
}

int Compare(const HTMLPieceStyle& a, const HTMLPieceStyle& b) {
#define QVE_ORDER(member) \
  if (int c = Order(a.member, b.member)) return c
  QVE_ORDER(marginLeft);
  QVE_ORDER(marginRight);
  QVE_ORDER(marginTop);
  QVE_ORDER(marginBottom);
  QVE_ORDER(textAlign);
  QVE_ORDER(textIndent);
  QVE_ORDER(sorvelTextIndent);
  QVE_ORDER(lineHeightGiven);
  QVE_ORDER(lineHeight);
  QVE_ORDER(letterSpacing);
  QVE_ORDER(reserved1);
  QVE_ORDER(headingLevel);
  QVE_ORDER(color);
  QVE_ORDER(shadowColor);
  QVE_ORDER(textDecoration);
  QVE_ORDER(decorationWidth);
  QVE_ORDER(decorationColor);
  QVE_ORDER(shadowOffsetX);
  QVE_ORDER(shadowOffsetY);
  QVE_ORDER(shadowBlur);
  QVE_ORDER(emphasisStyle);
  QVE_ORDER(emphasisColor);
  QVE_ORDER(fonts);
  QVE_ORDER(fontSize);
  QVE_ORDER(scriptFontSize);
  QVE_ORDER(fontStyle);
  QVE_ORDER(fontWeight);
  QVE_ORDER(charset);
  QVE_ORDER(direction);
  QVE_ORDER(objectWidth);
  QVE_ORDER(objectHeight);
  QVE_ORDER(boxWidth);
  QVE_ORDER(boxHeight);
  QVE_ORDER(placement);
  QVE_ORDER(verticalAlign);
  QVE_ORDER(reserved2);
  QVE_ORDER(verticalOffset);
  QVE_ORDER(inLink);
#undef QVE_ORDER
  return 0;
}

}  // namespace

HTMLPieceStyle::HTMLPieceStyle() {
  textIndent = QVE_GetDefaultFirstLineIndent();
  sorvelTextIndent = QVE_GetDefaultIndentEm();
  fontSize = QVE_GetDefaultFontSize();
}

void HTMLPieceStyle::Reset() {
  // The font list keeps its storage: the parser resets the template often.
  std::vector<QVEHTMLResolvedFont> keep;
  keep.swap(fonts);
  *this = HTMLPieceStyle();
  keep.clear();
  fonts.swap(keep);
}

bool HTMLPieceStyle::operator<(const HTMLPieceStyle& other) const {
  return Compare(*this, other) < 0;
}

const HTMLPieceStyle* HTMLPieceStyleSet::Intern(const HTMLPieceStyle& style) {
  try {
    return &*styles_.insert(style).first;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
