#pragma once
// One leaf block (a "p", a heading): its CSS box through the layout and
// paragraph contexts, its lines through a block layout worker.
#include <cstdint>

#include "Engine/Epub/Layout/Header/QVEHTMLLayout.h"

class QVEBlockEle;

class QVEHTMLParaLayout : public QVEHTMLLayout {
 public:
  QVEHTMLParaLayout(const QVEHTMLLayoutOptions* options, const QVEHTMLStructureDoc* doc,
                    IHTMLBlockProcessor* processor, void* targetElement);
  ~QVEHTMLParaLayout() override;

  int32_t GetLayoutType() const override { return 6; }
  int32_t Layout() override;
  int32_t Measure(double* maxWidth, double* minWidth) override;
  void Offset(double dx, double dy) override;

  // Owned by the element tree once added to the target.
  QVEBlockEle* ownElement = nullptr;
  uint8_t makeOwnElement = 1;
  QVEBoxEdges boxEdges;

 private:
  int32_t LayOutLines();
};
