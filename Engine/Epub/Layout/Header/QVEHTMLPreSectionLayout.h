#pragma once
// A pre element. With the code-block switch on, an interactive code block
// wider than the text area is laid out unwrapped at its natural width (kept
// per book in the width cache) and marked as a sideways-scrolling block.
#include <cstdint>

#include "Engine/Epub/Layout/Header/QVEHTMLLayout.h"

class QVEBlockEle;
class QVEPreBlockWidthCache;

class QVEHTMLPreSectionLayout : public QVEHTMLLayout {
 public:
  QVEHTMLPreSectionLayout(const QVEHTMLLayoutOptions* options, const QVEHTMLStructureDoc* doc,
                          IHTMLBlockProcessor* processor, void* targetElement);
  ~QVEHTMLPreSectionLayout() override;

  int32_t GetLayoutType() const override { return 10; }
  int32_t Layout() override;
  int32_t Measure(double* maxWidth, double* minWidth) override;
  // decoration: add the node's side margins, borders and paddings.
  int32_t MeasureRange(double* maxWidth, double* minWidth, bool decoration);
  // The code-block decision: the code class, the element kind and, for a
  // block wider than the area, the widened outer area.
  void DecideCodeBlock();
  // The book's width cache through the options' slot; null without one.
  QVEPreBlockWidthCache* WidthCache() const;

  QVEBlockEle* ownElement = nullptr;
  QVEBoxEdges boxEdges;
  uint32_t codeClass = 0;
  uint32_t elementKind = 11;
  uint8_t prepareArea = 1;
  uint8_t useParaContext = 1;
  uint8_t createOwnElement = 1;
};
