#pragma once
// The text and text-emphasis groups.
#include <cstdint>

#include "Engine/Epub/Css/Header/QVECSSDeclaration.h"
#include "Engine/Epub/Css/Header/QVECSSValues.h"

// One shadow; set when an offset has a unit.
struct QVECSSTextShadowValue {
  QVECSSColorValue color;
  QVECSSLength offsetX;
  QVECSSLength offsetY;
  QVECSSLength blur;

  bool IsSet() const {
    return offsetX.unit != QVE_CSS_UNIT_UNSET || offsetY.unit != QVE_CSS_UNIT_UNSET;
  }
};

// Colours are set when their kind is not -1, lengths when their unit is not
// 0, keyword codes when not -1 ("inherit" reads as unset, so the parent's
// value stays in force).
struct QVECSSTextValues {
  QVECSSColorValue color;
  QVECSSLength textIndent;
  QVECSSLength sorvelTextIndent;
  QVECSSLength wordSpacing;
  QVECSSLength letterSpacing;
  int32_t textAlign = -1;
  int32_t textTransform = -1;
  int32_t writingMode = -1;  // 0 horizontal-tb, 1 vertical-rl, 2 vertical-lr
  int32_t textDecoration = -1;
  QVECSSLength sorvelTextDecorationWidth;
  QVECSSColorValue sorvelTextDecorationColor;
  int32_t whiteSpace = -1;
  int32_t direction = -1;
  int32_t visibility = -1;
  QVECSSTextShadowValue textShadow;

  // Every field that other sets replaces this one's; null changes nothing.
  void Merge(const QVECSSTextValues* other);
};

// kind -1 unset, 0 none, 1 keywords (fill and shape, -1 where not given),
// 2 a custom character (a code point).
struct QVECSSTextEmphasisStyle {
  int32_t kind = -1;
  int32_t fill = -1;   // 0 filled, 1 open
  int32_t shape = -1;  // 0 dot, 1 circle, 2 double-circle, 3 triangle
  int32_t character = 0;
};

// -1 unset in both; vertical 0 above, 1 below; horizontal 2 right, 3 left.
struct QVECSSTextEmphasisPosition {
  int32_t vertical = -1;
  int32_t horizontal = -1;
};

struct QVECSSTextEmphasisValues {
  QVECSSTextEmphasisStyle textEmphasisStyle;
  QVECSSColorValue textEmphasisColor;
  QVECSSTextEmphasisPosition textEmphasisPosition;
};

class QVECSSTextDecl : public QVECSSDeclarationBase {
 public:
  explicit QVECSSTextDecl(QVECSSImportantList* list)
      : QVECSSDeclarationBase(QVE_CSS_GROUP_TEXT, list) {}

  const char* Parse(const char* text, int32_t propertyId) override;
  IQVECSSDeclaration* Clone(QVECSSImportantList* list) override;
  QVECSSTextValues* GetTextValues() override { return &values_; }
  void Merge(IQVECSSDeclaration* other) override;

 private:
  const char* ParseShadow(const char* text);
  QVECSSTextValues values_;
};

class QVECSSTextEmphasisDecl : public QVECSSDeclarationBase {
 public:
  explicit QVECSSTextEmphasisDecl(QVECSSImportantList* list)
      : QVECSSDeclarationBase(QVE_CSS_GROUP_TEXT_EMPHASIS, list) {}

  const char* Parse(const char* text, int32_t propertyId) override;
  IQVECSSDeclaration* Clone(QVECSSImportantList* list) override;
  QVECSSTextEmphasisValues* GetTextEmphasisValues() override { return &values_; }
  void Merge(IQVECSSDeclaration* other) override;

 private:
  const char* ParseShorthand(const char* text);
  QVECSSTextEmphasisValues values_;
};
