#pragma once
// The four border groups: sides (style, colour, width), corner radii, the
// border image and the product's eight border lengths.
#include <cstdint>

#include "Engine/Epub/Css/Header/QVECSSDeclaration.h"
#include "Engine/Epub/Css/Header/QVECSSValues.h"

struct QVECSSBorderSide {
  bool operator==(const QVECSSBorderSide&) const = default;
  // -1 unset; none 0, hidden 1, dotted 2, dashed 3, solid 4, double 5,
  // groove 6, ridge 7, inset 8, outset 9, inherit 10.
  int32_t style = -1;
  QVECSSColorValue color;
  QVECSSBorderWidthValue width;
};

// Sides in the order left, right, top, bottom.
struct QVECSSBorderValues {
  bool operator==(const QVECSSBorderValues&) const = default;
  QVECSSBorderSide left;
  QVECSSBorderSide right;
  QVECSSBorderSide top;
  QVECSSBorderSide bottom;
};

struct QVECSSBorderCorner {
  bool operator==(const QVECSSBorderCorner&) const = default;
  QVECSSLengthValue horizontal;  // kind -1 unset, 1 length, 2 inherit
  QVECSSLengthValue vertical;
};

struct QVECSSBorderRadiusValues {
  bool operator==(const QVECSSBorderRadiusValues&) const = default;
  QVECSSBorderCorner topLeft;
  QVECSSBorderCorner topRight;
  QVECSSBorderCorner bottomRight;
  QVECSSBorderCorner bottomLeft;
};

struct QVECSSBorderImageSlice {
  bool operator==(const QVECSSBorderImageSlice&) const = default;
  int32_t kind = -1;  // 0 number, 1 percent, 2 inherit
  int32_t value = -1;
};

struct QVECSSBorderImageValues {
  bool operator==(const QVECSSBorderImageValues&) const = default;
  QVECSSUrlValue source;  // kind -1 none or unset, 0 url, 1 inherit
  // top, right, bottom, left
  QVECSSBorderImageSlice slices[4];
  // -1 unset, stretch 0, repeat 1, round 2, space 3, 4 inherit
  int32_t repeatX = -1;
  int32_t repeatY = -1;
};

// Side first, then the end of that side; set when the unit is not 0.
struct QVECSSBorderLengthValues {
  bool operator==(const QVECSSBorderLengthValues&) const = default;
  QVECSSLength topLeft;
  QVECSSLength topRight;
  QVECSSLength bottomLeft;
  QVECSSLength bottomRight;
  QVECSSLength leftTop;
  QVECSSLength leftBottom;
  QVECSSLength rightTop;
  QVECSSLength rightBottom;
};

class QVECSSBorderDecl : public QVECSSDeclarationBase {
 public:
  explicit QVECSSBorderDecl(QVECSSImportantList* list)
      : QVECSSDeclarationBase(QVE_CSS_GROUP_BORDER, list) {}

  const char* Parse(const char* text, int32_t propertyId) override;
  IQVECSSDeclaration* Clone(QVECSSImportantList* list) override;
  QVECSSBorderValues* GetBorderValues() override { return &values_; }
  void Merge(IQVECSSDeclaration* other) override;

 private:
  QVECSSBorderValues values_;
};

class QVECSSBorderRadiusDecl : public QVECSSDeclarationBase {
 public:
  explicit QVECSSBorderRadiusDecl(QVECSSImportantList* list)
      : QVECSSDeclarationBase(QVE_CSS_GROUP_BORDER_RADIUS, list) {}

  const char* Parse(const char* text, int32_t propertyId) override;
  IQVECSSDeclaration* Clone(QVECSSImportantList* list) override;
  QVECSSBorderRadiusValues* GetBorderRadiusValues() override { return &values_; }
  void Merge(IQVECSSDeclaration* other) override;

 private:
  QVECSSBorderRadiusValues values_;
};

class QVECSSBorderImageDecl : public QVECSSDeclarationBase {
 public:
  explicit QVECSSBorderImageDecl(QVECSSImportantList* list)
      : QVECSSDeclarationBase(QVE_CSS_GROUP_BORDER_IMAGE, list) {}

  const char* Parse(const char* text, int32_t propertyId) override;
  IQVECSSDeclaration* Clone(QVECSSImportantList* list) override;
  QVECSSBorderImageValues* GetBorderImageValues() override { return &values_; }
  void Merge(IQVECSSDeclaration* other) override;

 private:
  QVECSSBorderImageValues values_;
};

class QVECSSBorderLengthDecl : public QVECSSDeclarationBase {
 public:
  explicit QVECSSBorderLengthDecl(QVECSSImportantList* list)
      : QVECSSDeclarationBase(QVE_CSS_GROUP_BORDER_LENGTH, list) {}

  const char* Parse(const char* text, int32_t propertyId) override;
  IQVECSSDeclaration* Clone(QVECSSImportantList* list) override;
  QVECSSBorderLengthValues* GetBorderLengthValues() override { return &values_; }
  void Merge(IQVECSSDeclaration* other) override;

 private:
  QVECSSBorderLengthValues values_;
};
