#pragma once
// What the layout keeps of an element's computed style after parsing: one
// record per start node, owned by the fragment. Every group starts not set
// (lengths -1.0 with unit 0, keyword codes -1, colours of kind -1).
#include <cstdint>
#include <vector>

#include "Engine/Epub/Css/Header/QVECSSBorderDecl.h"
#include "Engine/Epub/Css/Header/QVECSSListDecl.h"
#include "Engine/Epub/Css/Header/QVECSSValues.h"
#include "Engine/Epub/Css/Header/QVECSSVisualDecl.h"
#include "Engine/Epub/Html/Header/QVEHTMLResolvedFont.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"

struct QVEHTMLNodeStyle {
  bool operator==(const QVEHTMLNodeStyle&) const = default;
  // --- Font group ---
  std::vector<UnicodeString> fontFamilies;
  std::vector<QVEHTMLResolvedFont> resolvedFonts;
  int32_t fontStyle = -1;
  int32_t fontVariant = -1;
  int32_t writingMode = -1;  // the CSS writing-mode, -1 when none applies
  int32_t fontWeight = -1;
  QVECSSLength fontSize;
  QVECSSLength lineHeight;
  // --- Text colour, list and table groups ---
  QVECSSColorValue color;
  QVECSSListValues list;
  QVECSSTableValues table;

  // --- Background group ---
  QVECSSColorValue backgroundColor;
  int32_t backgroundImageKind = -1;
  UnicodeString backgroundImage;
  QVECSSLengthValue backgroundPositionX;
  QVECSSLengthValue backgroundPositionY;
  int32_t backgroundRepeat = -1;
  int32_t backgroundAttachment = -1;
  int32_t backgroundSizeKind = -1;
  QVECSSLengthValue backgroundSizeWidth;
  QVECSSLengthValue backgroundSizeHeight;

  // --- Borders: radii, image, the product's lengths, shadow, sides ---
  QVECSSBorderRadiusValues radii;
  QVECSSBorderImageValues borderImage;
  QVECSSBorderLengthValues borderLengths;
  uint8_t boxShadowInset = 0;
  QVECSSLengthValue boxShadowH;
  QVECSSLengthValue boxShadowV;
  QVECSSLengthValue boxShadowBlur;
  QVECSSLengthValue boxShadowSpread;
  QVECSSColorValue boxShadowColor;
  QVECSSBorderValues borders;  // left, right, top, bottom

  // --- Divide group ---
  int32_t divideType = -1;
  int32_t divideStyle = -1;
  QVECSSBorderSide divideLine;
  double divideRatio = 0;

  // --- Paddings and margins ---
  QVECSSLengthValue paddingLeft;
  QVECSSLengthValue paddingRight;
  QVECSSLengthValue paddingTop;
  QVECSSLengthValue paddingBottom;
  QVECSSLengthValue marginLeft;
  QVECSSLengthValue marginRight;
  QVECSSLengthValue marginTop;
  QVECSSLengthValue marginBottom;

  // --- Visual group ---
  int32_t floatValue = -1;
  int32_t clear = -1;
  int32_t display = -1;  // 1 block, 2 inline
  int32_t overflow = -1;
  int32_t tableLayout = -1;
  QVECSSClipValue clip;
  QVECSSLengthValue verticalAlign;
  int32_t zIndexKind = -1;
  int32_t zIndex = 0;
  int32_t dropCapsStyle = -1;
  int32_t bleed = 0;
  int32_t hangingStyle = -1;

  // --- Size group ---
  QVECSSLengthValue width;
  QVECSSLengthValue height;
  QVECSSLengthValue maxWidth;
  QVECSSLengthValue maxHeight;
  QVECSSLengthValue minWidth;
  QVECSSLengthValue minHeight;

  // --- Positioning group ---
  int32_t position = -1;
  QVECSSLengthValue top;
  QVECSSLengthValue bottom;
  QVECSSLengthValue left;
  QVECSSLengthValue right;
  QVECSSPointList polygonLeft;
  QVECSSPointList polygonRight;

  // --- Transform group ---
  QVECSSTransformValues transform;

  // --- Page-break group ---
  int32_t pageBreakBefore = -1;
  int32_t pageBreakInside = -1;
  int32_t pageBreakAfter = -1;  // 1 avoid

  // --- Spacing the reader set when the node was made ---
  double paragraphSpacing = -1.0;
  double lineGap = -1.0;
  uint8_t isBody = 0;
};
