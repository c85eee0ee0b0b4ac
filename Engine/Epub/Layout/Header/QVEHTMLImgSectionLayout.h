#pragma once
// An image block: one picture and up to two titles, kept together on one
// page as a single image block element with a group per part.
#include <cstdint>

#include "Engine/Epub/Layout/Header/QVEHTMLLayout.h"

class QVEImgBlockEle;

class QVEHTMLImgSectionLayout : public QVEHTMLLayout {
 public:
  QVEHTMLImgSectionLayout(const QVEHTMLLayoutOptions* options, const QVEHTMLStructureDoc* doc,
                          IHTMLBlockProcessor* processor, void* targetElement);
  ~QVEHTMLImgSectionLayout() override;

  int32_t GetLayoutType() const override { return 11; }
  int32_t Layout() override;
  int32_t Measure(double* maxWidth, double* minWidth) override;

  // The element's block type for a node type (0: none).
  static int32_t BlockTypeFor(int32_t nodeType);

  QVEImgBlockEle* ownElement = nullptr;
  QVEBoxEdges boxEdges;
  QVEBoundary savedContentArea;
  QVEBoundary savedOuterArea;
  bool firstBaselineTaken = false;
  bool originTaken = false;
  // Cleared when the caller hands its own element in (multi-callout blocks).
  bool createOwnElement = true;
  int32_t imagePosition = -1;
  uint32_t titleCount = 0;
  // Reserve a band one font size high below the picture.
  bool navigationBand = false;
  QV_BOX navigationBox;

 private:
  // False for an empty block.
  bool AnalyseStructure();
  int32_t LayoutImage();
  int32_t LayoutTitle(int32_t which);
  void MergePart(const QVEHTMLLayout& part);
  void FinishBox(int32_t result, bool overfull);
  const QVEHTMLStructureNode* ChildElement(int32_t index) const;
};
