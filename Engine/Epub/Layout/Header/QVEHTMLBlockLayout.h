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

  // Text elements, placeholders and line records of the last Layout under
  // the target block element (a QVEBlockEle).
  void CreateElements();

  // Cut flags handed to the processor: starts after break, starts
  // paragraph, ends paragraph.
  void ComputeCutFlags();
  uint8_t cutFlags[3] = {0, 0, 1};
  IHTMLBlockLayoutEnumerator* enumerator = nullptr;
  uint32_t laidOutAtoms = 0;
  QV_FLOWPOSITION laidOutEnd;
  // What the piece decoration creates lives as long as this layout.
  std::vector<std::unique_ptr<LG_RUBY>> parkedRuby;
  std::vector<std::unique_ptr<LG_INLINEBOX[]>> parkedInlineBoxes;

 private:
  int32_t RunCore(int32_t mode, bool measure, double* widest, double* endExtent);
  void CollectLineMetrics();
  void ComputeSpacing(int32_t code);
  double ParagraphSpacing() const;
};
