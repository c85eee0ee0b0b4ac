#pragma once
// The visual, table and transform groups.
#include <cstdint>
#include <vector>

#include "Engine/Epub/Css/Header/QVECSSDeclaration.h"
#include "Engine/Epub/Css/Header/QVECSSValues.h"

// Keyword codes are -1 when unset, bleed 0.
struct QVECSSVisualValues {
  int32_t floatValue = -1;
  int32_t clear = -1;
  int32_t display = -1;
  int32_t overflow = -1;
  int32_t tableLayout = -1;
  QVECSSClipValue clip;  // kind -1 unset
  // A vertical-align code, or 9 with the length; -1 unset.
  int32_t verticalAlign = -1;
  QVECSSLength verticalAlignLength;
  int32_t zIndexKind = -1;  // 0 auto, 1 a number, 2 inherit
  int32_t zIndex = 0;
  int32_t dropCapsStyle = -1;
  int32_t bleed = 0;
  int32_t hangingStyle = -1;
};

// The vertical-align code of a length.
constexpr int32_t kQVECSSVerticalAlignLength = 9;

struct QVECSSTableValues {
  bool operator==(const QVECSSTableValues&) const = default;
  QVECSSLength borderSpacingH;
  QVECSSLength borderSpacingV;
  int32_t borderCollapse = -1;
  int32_t captionSide = -1;  // 0 top, 1 bottom
  int32_t emptyCells = -1;
};

// One function of a transform list: its code and its parameters in the
// order written (unused ones unset).
struct QVECSSTransformFunction {
  bool operator==(const QVECSSTransformFunction&) const = default;
  int32_t code = 0;
  QVECSSLength parameters[6];
};

struct QVECSSTransformValues {
  bool operator==(const QVECSSTransformValues&) const = default;
  std::vector<QVECSSTransformFunction> transforms;  // empty when unset
  int32_t transformStyle = 0;                       // 0 unset, 1 flat, 2 preserve-3d
  QVECSSLengthValue transformOriginX;               // kind 1 when given
  QVECSSLengthValue transformOriginY;
  QVECSSLength perspective;
  QVECSSLengthValue perspectiveOriginX;
  QVECSSLengthValue perspectiveOriginY;
  int32_t backfaceVisibility = 0;  // 0 unset, 1 visible, 2 hidden
};

class QVECSSVisualDecl : public QVECSSDeclarationBase {
 public:
  explicit QVECSSVisualDecl(QVECSSImportantList* list)
      : QVECSSDeclarationBase(QVE_CSS_GROUP_VISUAL, list) {}

  const char* Parse(const char* text, int32_t propertyId) override;
  IQVECSSDeclaration* Clone(QVECSSImportantList* list) override;
  QVECSSVisualValues* GetVisualValues() override { return &values_; }
  void Merge(IQVECSSDeclaration* other) override;

 private:
  QVECSSVisualValues values_;
};

class QVECSSTableDecl : public QVECSSDeclarationBase {
 public:
  explicit QVECSSTableDecl(QVECSSImportantList* list)
      : QVECSSDeclarationBase(QVE_CSS_GROUP_TABLE, list) {}

  const char* Parse(const char* text, int32_t propertyId) override;
  IQVECSSDeclaration* Clone(QVECSSImportantList* list) override;
  QVECSSTableValues* GetTableValues() override { return &values_; }
  void Merge(IQVECSSDeclaration* other) override;

 private:
  QVECSSTableValues values_;
};

class QVECSSTransformDecl : public QVECSSDeclarationBase {
 public:
  explicit QVECSSTransformDecl(QVECSSImportantList* list)
      : QVECSSDeclarationBase(QVE_CSS_GROUP_TRANSFORM, list) {}

  const char* Parse(const char* text, int32_t propertyId) override;
  IQVECSSDeclaration* Clone(QVECSSImportantList* list) override;
  QVECSSTransformValues* GetTransformValues() override { return &values_; }
  void Merge(IQVECSSDeclaration* other) override;

 private:
  const char* ParseTransform(const char* text);
  QVECSSTransformValues values_;
};
