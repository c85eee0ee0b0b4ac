#pragma once
// The worker that turns one run of content into lines: hands the run's
// pieces to the block processor, reports where the next page continues and
// the metrics of the lines it placed.
#include <cstdint>
#include <memory>
#include <vector>

#include "Engine/Epub/Layout/Header/QVEHTMLLayout.h"

class QVEHTMLBlockLayout : public QVEHTMLLayout {
 public:
  QVEHTMLBlockLayout(const QVEHTMLLayoutOptions* options, const QVEHTMLStructureDoc* doc,
                     IHTMLBlockProcessor* processor, void* targetElement);
  ~QVEHTMLBlockLayout() override;

  int32_t GetLayoutType() const override { return 0; }
  int32_t Layout() override;
  int32_t Measure(double* maxWidth, double* minWidth) override;
  // Set by a caller whose block lives only for the measure: the widths may
  // then come from the page's run cache.
  bool measureCacheable = false;

  // Text elements, placeholders and line records of the last Layout under
  // the target block element (a QVEBlockEle).
  void CreateElements();
  // The laid-out text and images into the target's content-pass lists
  // (flag bit 3): list markers.
  void EmitContentPass();
  // One text piece laid out without a provider, repeated across the
  // content area, into the content-pass lists; 1 or 0.
  int32_t LayoutSinglePiece(const HTMLContentPiece& piece);
  // The baseline of the last LayoutSinglePiece line.
  double singlePieceBaseline = 0;

  // Cut flags handed to the processor: starts after break, starts
  // paragraph, ends paragraph.
  void ComputeCutFlags();
  uint8_t cutFlags[3] = {0, 0, 1};
  IHTMLBlockLayoutEnumerator* enumerator = nullptr;
  uint32_t laidOutAtoms = 0;
  QV_FLOWPOSITION laidOutEnd;
  // What the piece decoration creates lives as long as this layout.
  QVEParkedRubyList parkedRuby;
  QVEParkedInlineBoxList parkedInlineBoxes;

 private:
  int32_t MeasurePasses(double* maxWidth, double* minWidth);
  int32_t RunCore(int32_t mode, bool measure, double* widest, double* endExtent);
  void CollectLineMetrics();
  void ComputeSpacing(int32_t code);
  double ParagraphSpacing() const;
};
