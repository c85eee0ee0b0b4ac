#pragma once
// A gallery: every cell's picture in one image area and its titles in one
// band each, so the reader can show any cell in the same place. Never split.
#include <cstdint>
#include <vector>

#include "Engine/Epub/Layout/Header/QVEHTMLLayout.h"

class QVEGalleryEle;
class QVEBlockEle;

class QVEHTMLGalleryLayout : public QVEHTMLLayout {
 public:
  QVEHTMLGalleryLayout(const QVEHTMLLayoutOptions* options, const QVEHTMLStructureDoc* doc,
                       IHTMLBlockProcessor* processor, void* targetElement);
  ~QVEHTMLGalleryLayout() override;

  int32_t GetLayoutType() const override { return 2; }
  int32_t Layout() override;
  int32_t Measure(double* maxWidth, double* minWidth) override;

  QVEGalleryEle* galleryElement = nullptr;
  std::vector<const QVEHTMLStructureNode*> cells;
  QVEBoxEdges boxEdges;
  QVEBoundary savedContentArea;
  QVEBoundary savedOuterArea;
  bool firstBaselineTaken = false;
  bool originTaken = false;
  QV_BOX firstTitleBand;
  QV_BOX secondTitleBand;
  QV_BOX imageArea;
  QV_BOX imageBounds;
  bool imageBoundsTaken = false;
  int32_t arrangement = -1;
  int32_t titleCount = 0;

 private:
  void OpenBox();
  bool CollectCells();
  // The image run of a cell: [start, following); false when the cell has
  // no run for the arrangement.
  bool ImageRun(const QVEHTMLStructureNode* cell, const QVEHTMLStructureNode** start,
                const QVEHTMLStructureNode** following) const;
  const QVEHTMLStructureNode* TitleNode(const QVEHTMLStructureNode* cell, int32_t which) const;
  int32_t LayoutImages();
  int32_t LayoutTitles(int32_t which);
  int32_t LayoutCellImage(const QVEHTMLStructureNode* start, const QVEHTMLStructureNode* following,
                          QVEBlockEle* target);
  int32_t LayoutTitle(int32_t which, const QVEHTMLStructureNode* title, QVEBlockEle* target);
  void MergePart(const QVEHTMLLayout& part);
  void AfterParts(double top);
  void CloseBox(bool done, bool overfull);
  int32_t MeasureImages(double* maxWidth, double* minWidth);
  int32_t MeasureTitles(double* maxWidth, double* minWidth);
  int32_t MeasureTitle(const QVEHTMLStructureNode* title, double* maxWidth, double* minWidth);
};
