#pragma once
// A multi-callout image: the base picture is laid out, the callouts are
// only recorded on the element for the reader to pop up.
#include <cstdint>

#include "Engine/Epub/Layout/Header/QVEHTMLLayout.h"

class QVEMultiCalloutEle;

class QVEHTMLMultiCalloutLayout : public QVEHTMLLayout {
 public:
  QVEHTMLMultiCalloutLayout(const QVEHTMLLayoutOptions* options, const QVEHTMLStructureDoc* doc,
                            IHTMLBlockProcessor* processor, void* targetElement);
  ~QVEHTMLMultiCalloutLayout() override;

  int32_t GetLayoutType() const override { return 3; }
  int32_t Layout() override;
  int32_t Measure(double* maxWidth, double* minWidth) override;

  QVEMultiCalloutEle* calloutElement = nullptr;
  QVEBoxEdges boxEdges;

 private:
  // The first "sorvel-image-base" child, or the block's end node.
  const QVEHTMLStructureNode* FindBaseImage() const;
  void CollectCallouts();
  void CloseBox(bool done);
};
