#pragma once
// The font group: font, font-family, font-size, font-style, font-variant,
// font-weight and line-height.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Engine/Epub/Css/Header/QVECSSDeclaration.h"
#include "Engine/Epub/Css/Header/QVECSSValues.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"

// A font found for the family list by whoever resolves it (the parser
// leaves the list empty): how the font is selected (0 by family name, 1 by
// file path, 2 by registered data) and the name or path.
struct QVECSSResolvedFont {
  int32_t kind = 0;
  UnicodeString reference;
};

struct QVECSSFontValues {
  std::vector<UnicodeString> families;            // in the order written
  std::vector<QVECSSResolvedFont> resolvedFonts;  // goes with the families
  int32_t style = -1;                             // 0 normal, 1 italic, 2 oblique
  int32_t variant = -1;                           // 0 normal, 1 small-caps
  int32_t weight = -1;      // 0 lighter, 400 normal, 401 bolder, 700 bold, or 100-900
  QVECSSLength size;        // keywords become px or percent
  QVECSSLength lineHeight;  // a plain number has unit 1
};

class QVECSSFontDecl : public QVECSSDeclarationBase {
 public:
  // One family list holds at most this many names, of at most this many
  // characters together; a longer list fails its declaration.
  static constexpr size_t kMaxFamilies = 64;
  static constexpr uint64_t kMaxFamilyChars = 16 * 1024;

  explicit QVECSSFontDecl(QVECSSImportantList* list)
      : QVECSSDeclarationBase(QVE_CSS_GROUP_FONT, list) {}

  const char* Parse(const char* text, int32_t propertyId) override;
  IQVECSSDeclaration* Clone(QVECSSImportantList* list) override;
  QVECSSFontValues* GetFontValues() override { return &values_; }
  void Merge(IQVECSSDeclaration* other) override;

 private:
  const char* ParseFontStyle(const char* text);
  const char* ParseFontVariant(const char* text);
  const char* ParseFontWeight(const char* text);
  const char* ParseFontSize(const char* text);
  const char* ParseLineHeight(const char* text);
  const char* ParseFontFamily(const char* text);
  const char* ParseFontShorthand(const char* text);

  QVECSSFontValues values_;
};
