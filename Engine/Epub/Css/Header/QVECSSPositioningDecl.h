#pragma once
// The positioning, page-break and ruby groups.
#include <cstdint>

#include "Engine/Epub/Css/Header/QVECSSDeclaration.h"
#include "Engine/Epub/Css/Header/QVECSSValues.h"

struct QVECSSPositioningValues {
  int32_t position = -1;  // a position code, -1 unset
  QVECSSLengthValue top;  // kind -1 unset, 0 auto, 1 length, 2 inherit
  QVECSSLengthValue bottom;
  QVECSSLengthValue left;
  QVECSSLengthValue right;
  // The product's text-wrap polygons, empty when unset.
  QVECSSPointList polygonLeft;
  QVECSSPointList polygonRight;
};

// Codes of the page-break table, -1 unset.
struct QVECSSPageBreakValues {
  int32_t before = -1;
  int32_t inside = -1;
  int32_t after = -1;
};

struct QVECSSRubyValues {
  int32_t align = -1;    // a ruby-align code, -1 unset
  int32_t position = 0;  // a ruby-position code (1-4), 0 unset
};

class QVECSSPositioningDecl : public QVECSSDeclarationBase {
 public:
  explicit QVECSSPositioningDecl(QVECSSImportantList* list)
      : QVECSSDeclarationBase(QVE_CSS_GROUP_POSITIONING, list) {}

  const char* Parse(const char* text, int32_t propertyId) override;
  IQVECSSDeclaration* Clone(QVECSSImportantList* list) override;
  QVECSSPositioningValues* GetPositioningValues() override { return &values_; }
  void Merge(IQVECSSDeclaration* other) override;

 private:
  QVECSSPositioningValues values_;
};

class QVECSSPageBreakDecl : public QVECSSDeclarationBase {
 public:
  explicit QVECSSPageBreakDecl(QVECSSImportantList* list)
      : QVECSSDeclarationBase(QVE_CSS_GROUP_PAGE_BREAK, list) {}

  const char* Parse(const char* text, int32_t propertyId) override;
  IQVECSSDeclaration* Clone(QVECSSImportantList* list) override;
  QVECSSPageBreakValues* GetPageBreakValues() override { return &values_; }
  void Merge(IQVECSSDeclaration* other) override;

 private:
  QVECSSPageBreakValues values_;
};

class QVECSSRubyDecl : public QVECSSDeclarationBase {
 public:
  explicit QVECSSRubyDecl(QVECSSImportantList* list)
      : QVECSSDeclarationBase(QVE_CSS_GROUP_RUBY, list) {}

  const char* Parse(const char* text, int32_t propertyId) override;
  IQVECSSDeclaration* Clone(QVECSSImportantList* list) override;
  QVECSSRubyValues* GetRubyValues() override { return &values_; }
  void Merge(IQVECSSDeclaration* other) override;

 private:
  QVECSSRubyValues values_;
};
