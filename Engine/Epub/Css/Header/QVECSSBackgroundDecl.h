#pragma once
// The background group: background and its six longhands.
#include <cstdint>

#include "Engine/Epub/Css/Header/QVECSSDeclaration.h"
#include "Engine/Epub/Css/Header/QVECSSValues.h"

struct QVECSSBackgroundValues {
  QVECSSColorValue color;       // kind -1 unset, 0 colour, 1 inherit
  QVECSSUrlValue image;         // kind -1 none or unset, 0 url, 1 inherit
  QVECSSLengthValue positionX;  // kind -1 unset, 1 length, 2 inherit
  QVECSSLengthValue positionY;
  int32_t repeat = -1;          // 0 no-repeat, 1 repeat-x, 2 repeat-y, 3 repeat, 4 inherit
  int32_t attachment = -1;      // 0 scroll, 1 fixed, 2 inherit
  int32_t sizeMode = -1;        // 0 the two lengths, 1 contain, 2 cover
  QVECSSLengthValue sizeWidth;  // kind -1 unset, 0 auto, 1 length, 2 inherit
  QVECSSLengthValue sizeHeight;
};

class QVECSSBackgroundDecl : public QVECSSDeclarationBase {
 public:
  explicit QVECSSBackgroundDecl(QVECSSImportantList* list)
      : QVECSSDeclarationBase(QVE_CSS_GROUP_BACKGROUND, list) {}

  const char* Parse(const char* text, int32_t propertyId) override;
  IQVECSSDeclaration* Clone(QVECSSImportantList* list) override;
  QVECSSBackgroundValues* GetBackgroundValues() override { return &values_; }
  void Merge(IQVECSSDeclaration* other) override;

 private:
  const char* ParseShorthand(const char* text);
  QVECSSBackgroundValues values_;
};
