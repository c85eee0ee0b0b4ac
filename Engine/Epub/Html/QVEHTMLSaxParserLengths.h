#pragma once
// Length conversions the parser shares between piece styles, ruby styles
// and node styles.
#include "Engine/Epub/Css/Header/QVECSSValues.h"

namespace qve_sax {

// A length in px at font size f; font-relative units are 0 when f is not
// above 0. Percent counts against the font size.
inline double LengthToPx(const QVECSSLength& l, double f) {
  const double rel = f > 0 ? f : 0;
  switch (l.unit) {
    case QVE_CSS_UNIT_NUMBER:
    case QVE_CSS_UNIT_EM:
    case QVE_CSS_UNIT_REM:
      return l.value * rel;
    case QVE_CSS_UNIT_EX:
      return l.value * rel * 0.5;
    case QVE_CSS_UNIT_PERCENT:
      return l.value * rel / 100.0;
    case QVE_CSS_UNIT_IN:
      return l.value * 96.0;
    case QVE_CSS_UNIT_CM:
      return l.value * 96.0 / 2.54;
    case QVE_CSS_UNIT_MM:
      return l.value * 96.0 / 25.4;
    case QVE_CSS_UNIT_PT:
      return l.value * 96.0 / 72.0;
    case QVE_CSS_UNIT_PC:
      return l.value * 16.0;
    case QVE_CSS_UNIT_PX:
      return l.value;
    default:
      return 0;
  }
}

// A length as a multiple of the font size f; em stays as written.
inline double LengthToEm(const QVECSSLength& l, double f) {
  if (l.unit == QVE_CSS_UNIT_EM) return l.value;
  if (f <= 0) return 0;
  return LengthToPx(l, f) / f;
}

// Absolute units at 96 px per inch; false for the font-relative ones.
inline bool AbsoluteToPx(const QVECSSLength& l, double* px) {
  switch (l.unit) {
    case QVE_CSS_UNIT_IN:
    case QVE_CSS_UNIT_CM:
    case QVE_CSS_UNIT_MM:
    case QVE_CSS_UNIT_PT:
    case QVE_CSS_UNIT_PC:
    case QVE_CSS_UNIT_PX:
      *px = LengthToPx(l, 0);
      return true;
    default:
      return false;
  }
}

// Absolute units as above, ex at half the font size and the font-relative
// units at the font size (0 without one); percent is not a length here.
inline double ObjectLengthToPx(const QVECSSLength& l, double fontSizePx) {
  double px = 0;
  if (AbsoluteToPx(l, &px)) return px;
  if (l.unit == QVE_CSS_UNIT_PERCENT) return 0;
  return LengthToPx(l, fontSizePx);
}

}  // namespace qve_sax
