#pragma once
// Block containers: walk a node's children in document order, hand each to
// the layout of its kind, stack them in the content area and stop when a
// child fills the page. The polygon region takes its side edges from its
// style; the exercise block records its comment node.
#include <memory>

#include "Engine/Epub/Layout/Header/QVEHTMLLayout.h"

class QVEBlockEle;

class QVEHTMLSectionLayout : public QVEHTMLLayout {
 public:
  QVEHTMLSectionLayout(const QVEHTMLLayoutOptions* options, const QVEHTMLStructureDoc* doc,
                       IHTMLBlockProcessor* processor, void* targetElement);
  ~QVEHTMLSectionLayout() override;

  int32_t GetLayoutType() const override { return 7; }
  int32_t Layout() override;
  int32_t Measure(double* maxWidth, double* minWidth) override;
  void Offset(double dx, double dy) override;
  // Measures the whole of another layout's element as a plain section with
  // that layout's geometry and scale.
  static int32_t MeasureAsSection(const QVEHTMLLayout& layout, double* maxWidth, double* minWidth,
                                  bool decoration = true);

  virtual void* CreateSectionElement(int32_t nodeType);
  virtual double FinishContentArea(bool done, bool overfull);
  virtual void PrepareContentArea();
  virtual bool HandlesChild(const QVEHTMLStructureNode* child);
  virtual int32_t LayoutHandledChild(const QVEHTMLStructureNode* child);

  void MergeChildResult(const QVEHTMLLayout& child, int32_t result);
  int32_t LayoutFloatChild(const QVEHTMLStructureNode* child);
  int32_t LayoutPositionedChild(const QVEHTMLStructureNode* child);
  // The content area's edge polylines from the float lists; an outline
  // (a polygon float's inner side) stands for the last float of its side.
  void RebuildEdges(const std::vector<QVEBoundaryPoint>& leftOutline,
                    const std::vector<QVEBoundaryPoint>& rightOutline);

  void* ownElement = nullptr;
  QVEBoxEdges boxEdges;
  QVEBoundary savedContentArea;
  QVEBoundary savedOuterArea;
  uint32_t listItemCount = 0;
  bool summaryStarted = false;
  bool originStarted = false;
  bool createElement = true;
  // The target element was made for this node (a float's block): its
  // backgrounds and borders are the section's own.
  bool ownsTarget = false;
  bool prepareArea = true;
  bool useParaContext = true;
  bool measureDecoration = true;
  bool lastChildWasList = false;

 protected:
  int32_t Walk();
  // The layout for an element child by its tag and block class; kinds
  // whose layouts are not built yet get a nested section.
  std::unique_ptr<QVEHTMLLayout> MakeChildLayout(const QVEHTMLStructureNode* child);
  int32_t LayoutElementChild(const QVEHTMLStructureNode* child);
  // Inline content from a node to the following one (or, flat, a whole
  // element's range).
  int32_t LayoutRun(const QVEHTMLStructureNode* from, const QVEHTMLStructureNode* following,
                    bool wholeElement);
  bool TooDeep() const { return ancestors.size() >= QVEHTMLPaginator::kMaxLayoutDepth; }
  // What a child resumes with: the entries below it, innermost first.
  std::vector<const QVEHTMLStructureNode*> ResumePathFor(const QVEHTMLStructureNode* child);
  void ApplyNodeDecoRules();
  // The section's own element when it is not the target, for the contexts.
  QVEPageXElement* OwnBlock() const;

  QV_BOX preparedBox_;
  bool leftForAncestor_ = false;
  // The last line of the inline run laid just before, and where that run
  // ended: a float that starts there goes on that line when it fits.
  bool runEnded_ = false;
  QV_FLOWPOSITION runEnd_;
  QV_BOX runLastLine_;
  // Where a float that begins at the run's end stands on the run's last
  // line (its top, the float's record), or false when it does not fit.
  bool FitsBesideLastLine(const QVEHTMLStructureNode* child, const QV_FLOWPOSITION& s,
                          const QV_FLOWPOSITION& e, QVEFloatRecord* placed);
};

class QVEHTMLFixedPolyRegLayout : public QVEHTMLSectionLayout {
 public:
  using QVEHTMLSectionLayout::QVEHTMLSectionLayout;
  int32_t GetLayoutType() const override { return 8; }
  void PrepareContentArea() override;
};

class QVEHTMLExerciseLayout : public QVEHTMLSectionLayout {
 public:
  using QVEHTMLSectionLayout::QVEHTMLSectionLayout;
  int32_t GetLayoutType() const override { return 12; }
  void* CreateSectionElement(int32_t nodeType) override;
  double FinishContentArea(bool done, bool overfull) override;
  bool HandlesChild(const QVEHTMLStructureNode* child) override;
  int32_t LayoutHandledChild(const QVEHTMLStructureNode* child) override;

 private:
  void RecordComment(const QVEHTMLStructureNode* comment);
};
