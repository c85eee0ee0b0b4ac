#pragma once
// The padding and box-size groups.
#include <cstdint>

#include "Engine/Epub/Css/Header/QVECSSDeclaration.h"
#include "Engine/Epub/Css/Header/QVECSSValues.h"

// kind -1 unset, 0 auto (only through the shorthand), 1 length, 2 inherit;
// order left, right, top, bottom.
struct QVECSSPaddingValues {
  QVECSSLengthValue left;
  QVECSSLengthValue right;
  QVECSSLengthValue top;
  QVECSSLengthValue bottom;
};

// kind -1 unset or "none", 0 auto, 1 length, 2 inherit.
struct QVECSSRectSizeValues {
  QVECSSLengthValue width;
  QVECSSLengthValue height;
  QVECSSLengthValue maxWidth;
  QVECSSLengthValue maxHeight;
  QVECSSLengthValue minWidth;
  QVECSSLengthValue minHeight;
};

class QVECSSPaddingDecl : public QVECSSDeclarationBase {
 public:
  explicit QVECSSPaddingDecl(QVECSSImportantList* list)
      : QVECSSDeclarationBase(QVE_CSS_GROUP_PADDING, list) {}

  const char* Parse(const char* text, int32_t propertyId) override;
  IQVECSSDeclaration* Clone(QVECSSImportantList* list) override;
  QVECSSPaddingValues* GetPaddingValues() override { return &values_; }
  void Merge(IQVECSSDeclaration* other) override;

 private:
  QVECSSPaddingValues values_;
};

class QVECSSRectSizeDecl : public QVECSSDeclarationBase {
 public:
  explicit QVECSSRectSizeDecl(QVECSSImportantList* list)
      : QVECSSDeclarationBase(QVE_CSS_GROUP_RECT_SIZE, list) {}

  const char* Parse(const char* text, int32_t propertyId) override;
  IQVECSSDeclaration* Clone(QVECSSImportantList* list) override;
  QVECSSRectSizeValues* GetRectSizeValues() override { return &values_; }
  void Merge(IQVECSSDeclaration* other) override;

 private:
  QVECSSRectSizeValues values_;
};
