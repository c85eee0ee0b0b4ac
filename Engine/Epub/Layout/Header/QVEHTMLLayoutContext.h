#pragma once
// Before a block's content: turns the area the block may use into the area
// for its content (top margin against the spacing left above, side margins,
// borders, padding, explicit sizes, auto-margin placement, shrink-to-fit,
// right floats, bleed to the page edge).
#include <cstdint>
#include <vector>

#include "Engine/Epub/Layout/Header/QVEHTMLLayout.h"

class QVEHTMLLayoutContext {
 public:
  QVEHTMLLayoutContext(const QVEHTMLLayoutOptions* options, const QVEHTMLStructureDoc* fragment,
                       const QVEHTMLStructureNode* node, const QVEBoundary& area);

  // Computes the content area; does nothing without options, fragment or
  // an opening node.
  void Open();

  const QVEHTMLLayoutOptions* options = nullptr;
  const QVEHTMLStructureDoc* fragment = nullptr;
  const QVEHTMLStructureNode* node = nullptr;
  QV_BOX pageBox;
  QV_BOX contentBox;
  QVEBoundary area;
  QVEBoundary outerArea;
  QV_BOX originBox;
  QVEBoxEdges edges;
  std::vector<QVEFloatRecord> leftFloats;
  std::vector<QVEFloatRecord> rightFloats;
  double floatFloor = 0;
  double measuredMin = 0;
  double measuredMax = 0;
  uint8_t secondPageTop = 0;
  uint8_t atNodeStart = 0;
  uint8_t useMeasured = 0;
  uint8_t applyMargins = 1;
  uint8_t applyPadding = 1;
  uint8_t applyBorders = 1;
  uint8_t widthRule = 1;
  uint8_t heightRule = 1;
  uint8_t floatRule = 1;
  double pendingMargin = 0;
  double lengthScale = 1;  // the layout's scale for lengths
  double paragraphSpacing = 0;
  double trailingLineGap = 0;

 private:
  void ResolveTopMargin();
  void CollapseWithParents();
  void ApplySize();
  bool IsAbsolute() const;
};

// The spacing exceptions of books with the product's identifier apply only
// to them (and never to book kind 3).
bool QVEGapRuleHolds(const QVEHTMLLayoutOptions* options);
