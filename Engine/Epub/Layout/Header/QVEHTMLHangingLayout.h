#pragma once
// A hanging block: a base and a content part. Short content is set on the
// base's last line, at its right, with an optional dotted leader between;
// anything else goes below the base.
#include <cstdint>

#include "Engine/Epub/Layout/Header/QVEHTMLLayout.h"

class QVEBlockEle;

class QVEHTMLHangingLayout : public QVEHTMLLayout {
 public:
  QVEHTMLHangingLayout(const QVEHTMLLayoutOptions* options, const QVEHTMLStructureDoc* doc,
                       IHTMLBlockProcessor* processor, void* targetElement);
  ~QVEHTMLHangingLayout() override;

  int32_t GetLayoutType() const override { return 13; }
  int32_t Layout() override;
  int32_t Measure(double* maxWidth, double* minWidth) override;

  bool CheckStructure();
  int32_t LayoutBase();
  int32_t LayoutContent();
  bool FitsBesideBase(double rightLimit, double outerRight);
  void DrawLeader(double left, double top, double right, double bottom, double baseline);

  QVEPageXElement* ownElement = nullptr;
  QVEPageXElement* baseElement = nullptr;
  QVEPageXElement* contentElement = nullptr;
  const QVEHTMLStructureNode* baseNode = nullptr;
  const QVEHTMLStructureNode* contentNode = nullptr;
  QVEBoundary savedContentArea;
  QVEBoundary savedOuterArea;
  QVEBoxEdges boxEdges;
  bool firstLineTaken = false;
  double baseBottom = 0;
  // Cleared inside a float: the parts go straight into the float's element.
  bool createElement = true;
  // Set when the content went beside the base (for tests).
  bool placedBeside = false;

 private:
  QVEPageXElement* PartElement(const QVEHTMLStructureNode* part, const QV_FLOWPOSITION& start);
  void TakePartResults(const QVEHTMLLayout& part);
  void DropOrStamp(QVEPageXElement** element);
};
