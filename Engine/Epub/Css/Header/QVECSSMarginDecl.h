#pragma once
// The margin group.
#include <cstdint>

#include "Engine/Epub/Css/Header/QVECSSDeclaration.h"
#include "Engine/Epub/Css/Header/QVECSSValues.h"

// kind -1 unset, 0 auto, 1 length, 2 inherit; order left, right, top, bottom.
struct QVECSSMarginValues {
  QVECSSLengthValue left;
  QVECSSLengthValue right;
  QVECSSLengthValue top;
  QVECSSLengthValue bottom;
};

class QVECSSMarginDecl : public QVECSSDeclarationBase {
 public:
  explicit QVECSSMarginDecl(QVECSSImportantList* list)
      : QVECSSDeclarationBase(QVE_CSS_GROUP_MARGIN, list) {}

  const char* Parse(const char* text, int32_t propertyId) override;
  IQVECSSDeclaration* Clone(QVECSSImportantList* list) override;
  QVECSSMarginValues* GetMarginValues() override { return &values_; }
  void Merge(IQVECSSDeclaration* other) override;

 private:
  QVECSSMarginValues values_;
};
