#pragma once
// Sizing and alignment steps the media, 3D-model and form-input handlers
// share with the image handler: the element's font size, the alignment code
// of a computed vertical-align and the aspect-ratio rule for object boxes.
#include <cstdint>

#include "Engine/Epub/Css/Header/QVECSSValues.h"
#include "Engine/Epub/Html/Header/QVEHTMLElementStyle.h"
#include "Engine/Epub/Html/QVEHTMLSaxParserLengths.h"

namespace qve_media {

// Vertical-align keyword codes of the computed style.
constexpr int32_t kMediaAlignTop = 3;
constexpr int32_t kMediaAlignMiddle = 5;
constexpr int32_t kMediaAlignBottom = 6;
constexpr int32_t kMediaAlignMiddleLine = 8;
constexpr int32_t kMediaAlignLength = 9;

inline bool MediaAbsoluteToPx(const QVECSSLength& l, double* px) {
  switch (l.unit) {
    case QVE_CSS_UNIT_IN:
    case QVE_CSS_UNIT_CM:
    case QVE_CSS_UNIT_MM:
    case QVE_CSS_UNIT_PT:
    case QVE_CSS_UNIT_PC:
    case QVE_CSS_UNIT_PX:
      *px = qve_sax::LengthToPx(l, 0);
      return true;
    default:
      return false;
  }
}

// The element's font size in px from absolute units, else 0.
inline double MediaFontSizePx(const QVEHTMLElementStyle* e) {
  double px = 0;
  return e && MediaAbsoluteToPx(e->font.fontSize, &px) ? px : 0;
}

// Absolute units at 96 px per inch, ex at half the font size, font-relative
// units at the font size (0 without one); a percentage is no length here.
inline double MediaToPx(const QVECSSLength& l, double fontSizePx) {
  double px = 0;
  if (MediaAbsoluteToPx(l, &px)) return px;
  if (l.unit == QVE_CSS_UNIT_PERCENT) return 0;
  return qve_sax::LengthToPx(l, fontSizePx);
}

// 0 top, 1 middle, 2 bottom, 3 baseline with *offset.
inline int32_t MediaConvertVerticalAlign(const QVECSSLengthValue& va, QVECSSLength* offset,
                                         double fontSizePx) {
  switch (va.kind) {
    case kMediaAlignTop:
      return 0;
    case kMediaAlignMiddle:
    case kMediaAlignMiddleLine:
      return 1;
    case kMediaAlignBottom:
      return 2;
    case kMediaAlignLength:
      if (offset) {
        if (va.length.unit == QVE_CSS_UNIT_PERCENT) {
          *offset = va.length;
        } else {
          offset->value = MediaToPx(va.length, fontSizePx);
          offset->unit = QVE_CSS_UNIT_PX;
        }
      }
      return 3;
    default:
      if (offset) {
        offset->value = 0;
        offset->unit = QVE_CSS_UNIT_PX;
      }
      return 3;
  }
}

// One given length (not a percentage) takes the box's ratio; none given
// takes the box itself. A box without extent has no ratio to keep.
inline void MediaKeepAspectRatio(QVECSSLength& width, QVECSSLength& height, double boxWidth,
                                 double boxHeight, double fontSizePx) {
  const bool widthSet = width.unit != QVE_CSS_UNIT_UNSET;
  const bool heightSet = height.unit != QVE_CSS_UNIT_UNSET;
  if (widthSet && !heightSet && width.unit != QVE_CSS_UNIT_PERCENT) {
    width.value = MediaToPx(width, fontSizePx);
    width.unit = QVE_CSS_UNIT_PX;
    height.value = boxWidth != 0 ? width.value * boxHeight / boxWidth : 0;
    height.unit = QVE_CSS_UNIT_PX;
  } else if (!widthSet && heightSet && height.unit != QVE_CSS_UNIT_PERCENT) {
    height.value = MediaToPx(height, fontSizePx);
    height.unit = QVE_CSS_UNIT_PX;
    width.value = boxHeight != 0 ? height.value * boxWidth / boxHeight : 0;
    width.unit = QVE_CSS_UNIT_PX;
  } else if (!widthSet && !heightSet) {
    width.value = boxWidth;
    width.unit = QVE_CSS_UNIT_PX;
    height.value = boxHeight;
    height.unit = QVE_CSS_UNIT_PX;
  }
}

}  // namespace qve_media
