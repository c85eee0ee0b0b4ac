#pragma once
// Value records that the CSS readers fill and the declarations keep.
#include <cstdint>
#include <vector>

#include "Engine/Kernel/Text/Header/UnicodeString.h"
#include "Engine/Output/Header/QvOutputTypes.h"

// Unit codes of QVECSSLength.
enum QVECSSUnit : int32_t {
  QVE_CSS_UNIT_UNSET = 0,
  QVE_CSS_UNIT_NUMBER = 1,
  QVE_CSS_UNIT_PERCENT = 2,
  QVE_CSS_UNIT_IN = 3,
  QVE_CSS_UNIT_CM = 4,
  QVE_CSS_UNIT_MM = 5,
  QVE_CSS_UNIT_EM = 6,
  QVE_CSS_UNIT_EX = 7,
  QVE_CSS_UNIT_PT = 8,
  QVE_CSS_UNIT_PC = 9,
  QVE_CSS_UNIT_PX = 10,
  QVE_CSS_UNIT_REM = 11,
  QVE_CSS_UNIT_DEG = 12,
};

// A length as read; unset is -1.0 with unit 0.
struct QVECSSLength {
  bool operator==(const QVECSSLength&) const = default;
  double value = -1.0;
  int32_t unit = QVE_CSS_UNIT_UNSET;

  void Reset() {
    value = -1.0;
    unit = QVE_CSS_UNIT_UNSET;
  }
};

// kind: -1 none or unset, 0 auto, 1 length, 2 inherit.
struct QVECSSLengthValue {
  bool operator==(const QVECSSLengthValue&) const = default;
  int32_t kind = -1;
  QVECSSLength length;

  void Reset() {
    kind = -1;
    length.Reset();
  }
};

// kind: -1 unset, 0 colour, 1 inherit.
struct QVECSSColorValue {
  bool operator==(const QVECSSColorValue& o) const {
    return kind == o.kind && color.alpha == o.color.alpha && color.red == o.color.red &&
           color.green == o.color.green && color.blue == o.color.blue;
  }
  int32_t kind = -1;
  QVARGB color = {255, 0, 0, 0};
};

// kind: -1 none, 0 url, 1 inherit.
struct QVECSSUrlValue {
  bool operator==(const QVECSSUrlValue&) const = default;
  int32_t kind = -1;
  UnicodeString url;
};

// kind: 0 auto, 1 rect, 2 inherit; the edges in the order written inside
// rect(): top, right, bottom, left.
struct QVECSSClipValue {
  bool operator==(const QVECSSClipValue&) const = default;
  int32_t kind = -1;
  QVECSSLengthValue top;
  QVECSSLengthValue right;
  QVECSSLengthValue bottom;
  QVECSSLengthValue left;

  void ResetEdges() {
    top.Reset();
    right.Reset();
    bottom.Reset();
    left.Reset();
  }
};

// kind: -1 unset, 0 thin, 1 medium, 2 thick, 3 length, 4 inherit.
struct QVECSSBorderWidthValue {
  bool operator==(const QVECSSBorderWidthValue&) const = default;
  int32_t kind = -1;
  QVECSSLength length;

  void Reset() {
    kind = -1;
    length.Reset();
  }
};

// Two entries per point: x, then y.
typedef std::vector<QVECSSLength> QVECSSPointList;
