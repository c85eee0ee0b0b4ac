#pragma once
// The divide group: the product's properties that split a box into a half
// or a third by a slanted line.
#include <cstdint>

#include "Engine/Epub/Css/Header/QVECSSDeclaration.h"
#include "Engine/Epub/Css/Header/QVECSSValues.h"

struct QVECSSDivideValues {
  int32_t type = -1;       // 0 half, 1 third
  int32_t style = -1;      // 0 back-slash, 1 slash
  int32_t lineStyle = -1;  // a border-style code
  QVECSSColorValue lineColor;
  QVECSSBorderWidthValue lineWidth;
  double ratio = 0;  // 0 unset
};

class QVECSSDivideDecl : public QVECSSDeclarationBase {
 public:
  explicit QVECSSDivideDecl(QVECSSImportantList* list)
      : QVECSSDeclarationBase(QVE_CSS_GROUP_DIVIDE, list) {}

  const char* Parse(const char* text, int32_t propertyId) override;
  IQVECSSDeclaration* Clone(QVECSSImportantList* list) override;
  QVECSSDivideValues* GetDivideValues() override { return &values_; }
  void Merge(IQVECSSDeclaration* other) override;

 private:
  const char* ParseLine(const char* text);
  QVECSSDivideValues values_;
};
