#pragma once
// The list group: list markers, with the product's marker image size,
// marker character and start number.
#include <cstdint>

#include "Engine/Epub/Css/Header/QVECSSDeclaration.h"
#include "Engine/Epub/Css/Header/QVECSSValues.h"

struct QVECSSListValues {
  bool operator==(const QVECSSListValues&) const = default;
  int32_t type = -1;        // -1 unset or inherit, else a list-style-type code
  int32_t markerChar = 0;   // code point, 0 unset
  int32_t start = -1;       // -1 unset, else at least 1
  int32_t position = -1;    // -1 unset or inherit, 0 inside, 1 outside
  QVECSSUrlValue image;     // kind -1 none or unset, 0 url, 1 inherit
  QVECSSLength imageWidth;  // set when the unit is not 0
  QVECSSLength imageHeight;
};

class QVECSSListDecl : public QVECSSDeclarationBase {
 public:
  explicit QVECSSListDecl(QVECSSImportantList* list)
      : QVECSSDeclarationBase(QVE_CSS_GROUP_LIST, list) {}

  const char* Parse(const char* text, int32_t propertyId) override;
  IQVECSSDeclaration* Clone(QVECSSImportantList* list) override;
  QVECSSListValues* GetListValues() override { return &values_; }
  void Merge(IQVECSSDeclaration* other) override;

 private:
  const char* ParseShorthand(const char* text);
  QVECSSListValues values_;
};
