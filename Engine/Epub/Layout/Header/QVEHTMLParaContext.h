#pragma once
// After a block's content: grows the laid-out content back into the
// padding, border and margin boxes, adds the box's decorations and
// transform, decides the spacing towards the next block and writes the
// boxes into the block's element.
#include <cstdint>

#include "Engine/Epub/Layout/Header/QVEHTMLLayout.h"

class QVEHTMLParaContext {
 public:
  QVEHTMLParaContext(const QVEHTMLLayoutOptions* options, const QVEHTMLStructureDoc* fragment,
                     const QVEHTMLStructureNode* node, const QVEBoundary& area,
                     QVEPageXElement* ownElement);

  // Finishes the box; does nothing without options, fragment or a styled
  // node.
  void Close();

  const QVEHTMLLayoutOptions* options = nullptr;
  const QVEHTMLStructureDoc* fragment = nullptr;
  const QVEHTMLStructureNode* node = nullptr;
  QV_BOX originBox;
  QVEBoundary area;
  QVEBoundary outerArea;
  QV_BOX pageBox;
  QV_BOX contentBox;
  int32_t layoutMode = 0;
  QVEPageXElement* ownElement = nullptr;  // not owned
  QVEBoxEdges edges;
  QV_BOX savedPaddingBox;
  uint8_t secondPageTop = 0;
  uint8_t atNodeStart = 0;
  uint8_t done = 0;
  uint8_t applyMargins = 1;
  uint8_t applyBorders = 1;
  uint8_t applyPadding = 1;
  uint8_t floatRule = 1;
  uint8_t heightRule = 1;
  double paragraphSpacing = 0;
  double trailingLineGap = 0;
  double contentOrigin[2] = {0, 0};
  double contentWidth = 0;
  double contentHeight = 0;
  int32_t writingMode[2] = {0, 0};
  double extendedBottom = 0;
  double pendingMargin = 0;
  // The bottom margin of the last child, carried up to collapse with ours.
  double carriedMargin = 0;
  bool carriesMargin = false;  // pendingMargin goes up to the parent
  double scale = 1.0;
  uint8_t elementFlags = 0;
  // The reader's paragraph-spacing and line-gap factors, for blocks whose
  // spacing is worked out here rather than by the block layout.
  double spacingFactor = 0;
  double lineGapFactor = 1.0;

  // Results of the last Close, for tests and callers that draw the box.
  QVEBoundary innerBox;
  QVEBoundary borderBox;
  QVEBoundary outerBox;

 private:
  void ApplySpacing();
  void AddDecorations();
  void ApplyTransform();
  void StoreBoxes();
  void Grow(double by);
  double RecomputeSpacing() const;
  double ListItemValue(const QVEHTMLStructureNode* end, const QVEHTMLStructureNode* next) const;
  bool CollapseMargins(const QVEHTMLStructureNode* next, double* out) const;
  bool Floats(const QVEHTMLStructureNode* n) const;
  QV_BOX ToElementBox(const QV_BOX& box) const;
};

// The affine matrix of a node's transform list: functions applied in list
// order, percentages of the box width, lengths scaled by scale.
QV_MATRIX QVEComposeTransform(const QVECSSTransformValues& transform, double boxWidth,
                              double fontSize, double scale);
