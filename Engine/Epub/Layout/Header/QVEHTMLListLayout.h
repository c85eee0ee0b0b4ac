#pragma once
// One list item (li, dd, dt): the content through a section layout, and for
// a li that starts on this page a marker laid out to the left of its border
// box with its first line on the content's first line.
#include <cstdint>
#include <memory>

#include "Engine/Epub/Layout/Header/QVEHTMLLayout.h"

class QVEBlockEle;
struct HTMLPieceStyle;

// The four marker characters for list-style-type code type and shown
// number n; false for the types that draw no marker. Numbers out of a
// type's range leave four spaces.
bool QVEBuildListMarkerText(int32_t type, int64_t n, int32_t markerChar, char32_t out[4]);

// The displayed size of an image marker from its own size and the
// specified width and height (0 when not given): the missing side keeps
// the image's aspect.
void QVEListImageMarkerSize(double imageWidth, double imageHeight, double givenWidth,
                            double givenHeight, double* w, double* h);

class QVEHTMLListLayout : public QVEHTMLLayout {
 public:
  QVEHTMLListLayout(const QVEHTMLLayoutOptions* options, const QVEHTMLStructureDoc* doc,
                    IHTMLBlockProcessor* processor, void* targetElement, int32_t itemNumberBase);
  ~QVEHTMLListLayout() override;

  int32_t GetLayoutType() const override { return 4; }
  int32_t Layout() override;
  int32_t Measure(double* maxWidth, double* minWidth) override;

  bool BuildMarkerText();
  // Fills fragment with the marker: start node, piece, end node.
  bool BuildMarker(QVEHTMLStructureDoc* fragment, bool* textMarker);
  QVEBoundary ComputeMarkerBox(bool textMarker) const;
  int32_t LayoutMarker();
  int32_t LayoutContent();

  QVEBlockEle* ownElement = nullptr;
  QVEBlockEle* markerElement = nullptr;
  QVEBoundary savedContentArea;
  QVEBoxEdges boxEdges;
  int32_t itemNumberBase = 0;
  double markerFirstLine = 0;
  char32_t markerText[4] = {U' ', U' ', U' ', U' '};

 private:
  void PrepareContentArea();
  void FinishContentArea(bool done);
  void RemoveElement(QVEBlockEle** e);

  std::unique_ptr<HTMLPieceStyle> markerStyle_;
  bool rightToLeft_ = false;  // the item's text runs right to left: its marker stands on the right
};
