#pragma once
// The box-shadow group: one shadow.
#include <cstdint>

#include "Engine/Epub/Css/Header/QVECSSDeclaration.h"
#include "Engine/Epub/Css/Header/QVECSSValues.h"

struct QVECSSBoxShadowValues {
  int32_t inset = 0;
  // kind -1 unset, 1 length, 2 inherit
  QVECSSLengthValue offsetX;
  QVECSSLengthValue offsetY;
  QVECSSLengthValue blur;
  QVECSSLengthValue spread;
  QVECSSColorValue color;  // kind -1 unset, 0 colour, 1 inherit
};

class QVECSSBoxShadowDecl : public QVECSSDeclarationBase {
 public:
  explicit QVECSSBoxShadowDecl(QVECSSImportantList* list)
      : QVECSSDeclarationBase(QVE_CSS_GROUP_BOX_SHADOW, list) {}

  const char* Parse(const char* text, int32_t propertyId) override;
  IQVECSSDeclaration* Clone(QVECSSImportantList* list) override;
  QVECSSBoxShadowValues* GetBoxShadowValues() override { return &values_; }
  void Merge(IQVECSSDeclaration* other) override;

 private:
  const char* ParseShadow(const char* text);
  QVECSSBoxShadowValues values_;
};
