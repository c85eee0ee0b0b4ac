#pragma once
// A floating element: placed in the first band beside the page's floats
// wide enough for it, laid out there by the layout of its own kind, and
// entered in the left or right float list so later content wraps around.
#include <cstdint>
#include <memory>
#include <vector>

#include "Engine/Epub/Layout/Header/QVEHTMLLayout.h"

class QVEBlockEle;

class QVEHTMLFloatLayout : public QVEHTMLLayout {
 public:
  QVEHTMLFloatLayout(const QVEHTMLLayoutOptions* options, const QVEHTMLStructureDoc* doc,
                     IHTMLBlockProcessor* processor, void* targetElement);
  ~QVEHTMLFloatLayout() override;

  int32_t GetLayoutType() const override { return 1; }
  int32_t Layout() override;
  // A float adds nothing to its parent's measured size.
  int32_t Measure(double*, double*) override { return 1; }

  std::unique_ptr<QVEHTMLLayout> CreateInnerLayout(const QVEHTMLStructureNode* n,
                                                   QVEBlockEle* parent);
  // The band the float goes into: (band left, y, band right, area bottom);
  // moves the float floor to y.
  QV_BOX ComputePlacementBox(double neededWidth, double styleWidth);
  // The height of a drop cap spanning its line count, measured by the
  // block processor; letterSize (unscaled) is the size the letter is set at
  // so that it spans them, 0 when the processor cannot measure, in which
  // case the height is estimated from the enclosing font size.
  double ComputeDropCapHeight(double* letterSize = nullptr) const;
  void GetPolygonOutline(std::vector<QVEBoundaryPoint>* left,
                         std::vector<QVEBoundaryPoint>* right) const;

  bool movedDown = true;
  int32_t listItemBase = 0;
  bool registerFloat = true;
  QVEBlockEle* floatElement = nullptr;
};
