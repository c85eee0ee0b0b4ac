#pragma once
// A run of inline content beside block children: handed whole to a block
// layout, then turned into the run's box, its element and the margin the
// next block sees.
#include "Engine/Epub/Layout/Header/QVEHTMLLayout.h"

class QVEHTMLMixedLayout : public QVEHTMLLayout {
 public:
  QVEHTMLMixedLayout(const QVEHTMLLayoutOptions* options, const QVEHTMLStructureDoc* doc,
                     IHTMLBlockProcessor* processor, void* targetElement);

  int32_t GetLayoutType() const override { return 5; }
  int32_t Layout() override;
  int32_t Measure(double* maxWidth, double* minWidth) override;

  void StoreElementBoxes();
  void CarryMarginToNext();

  void* ownElement = nullptr;
  // The run covers only part of its element.
  bool partOfElement = true;

 private:
  // The node the block layout styles the run by.
  const QVEHTMLStructureNode* RunNode() const;
};
