#include "Engine/Epub/Layout/Header/QVEHTMLSectionLayout.h"

#include <algorithm>
#include <cmath>

#include "Engine/Epub/Html/Header/QVEHTMLTags.h"
#include "Engine/Epub/Layout/Header/QVEHTMLFloatLayout.h"
#include "Engine/Epub/Layout/Header/QVEHTMLGalleryLayout.h"
#include "Engine/Epub/Layout/Header/QVEHTMLHangingLayout.h"
#include "Engine/Epub/Layout/Header/QVEHTMLImgSectionLayout.h"
#include "Engine/Epub/Layout/Header/QVEHTMLLayoutContext.h"
#include "Engine/Epub/Layout/Header/QVEHTMLListLayout.h"
#include "Engine/Epub/Layout/Header/QVEHTMLMixedLayout.h"
#include "Engine/Epub/Layout/Header/QVEHTMLMultiCalloutLayout.h"
#include "Engine/Epub/Layout/Header/QVEHTMLParaContext.h"
#include "Engine/Epub/Layout/Header/QVEHTMLParaLayout.h"
#include "Engine/Epub/Layout/Header/QVEHTMLPreSectionLayout.h"
#include "Engine/Epub/Layout/Header/QVEHTMLTableLayout.h"
#include "Engine/Epub/Layout/QVEHTMLFlowUtil.h"
#include "Engine/Epub/PageElements/Header/QVEBlockEle.h"

using namespace QVEFlowUtil;

namespace {

constexpr double kTolerance = 0.0001;

bool HasChildren(const QVEHTMLStructureNode* n) { return n->next != n->partner; }

// True when n lies inside the element that starts at ancestor (or is it).
bool Inside(const QVEHTMLStructureNode* n, const QVEHTMLStructureNode* ancestor) {
  for (const QVEHTMLStructureNode* p = n; p; p = p->parent) {
    if (p == ancestor) return true;
    if (p->parent == p) break;
  }
  return false;
}

QVEBlockEle* AsBlock(void* e) { return static_cast<QVEBlockEle*>(e); }

}  // namespace

QVEHTMLSectionLayout::QVEHTMLSectionLayout(const QVEHTMLLayoutOptions* o,
                                           const QVEHTMLStructureDoc* doc,
                                           IHTMLBlockProcessor* processor, void* target)
    : QVEHTMLLayout(o, doc, processor, target) {}

QVEHTMLSectionLayout::~QVEHTMLSectionLayout() {
  delete layoutContext;
  delete paraContext;
}

int32_t QVEHTMLSectionLayout::MeasureAsSection(const QVEHTMLLayout& layout, double* maxWidth,
                                               double* minWidth, bool decoration) {
  if (!maxWidth && !minWidth) return 3;
  if (maxWidth) *maxWidth = 0;
  if (minWidth) *minWidth = 0;
  const QVEHTMLStructureNode* node = layout.node;
  if (!node || !node->partner) return 3;
  QVEHTMLSectionLayout s(layout.options, layout.structureDoc, layout.blockProcessor, nullptr);
  s.node = node;
  s.endNode = node->partner;
  s.startPosition = node->position;
  s.endPosition = node->partner->position;
  s.decoParam = layout.decoParam;
  s.scale = layout.scale;
  s.pageBox = layout.pageBox;
  s.contentBox = layout.contentBox;
  s.contentArea = layout.contentArea;
  s.contentOriginBox = layout.contentOriginBox;
  s.measureDecoration = decoration;
  return s.Measure(maxWidth, minWidth);
}

void QVEHTMLSectionLayout::Offset(double dx, double dy) {
  if (ownElement) AsBlock(ownElement)->Offset(dx, dy);
}

void* QVEHTMLSectionLayout::CreateSectionElement(int32_t nodeType) {
  if ((elementFlags & 1) && targetElement && node && node->tag != QVE_TAG_BODY) {
    QVEBlockEle* child = AsBlock(targetElement)->AddChildBlock(QVE_ELE_BLOCK, startPosition);
    if (child) {
      child->SetNodeCode(nodeType);
      return child;
    }
  }
  return targetElement;
}

bool QVEHTMLSectionLayout::HandlesChild(const QVEHTMLStructureNode*) { return false; }
int32_t QVEHTMLSectionLayout::LayoutHandledChild(const QVEHTMLStructureNode*) { return 1; }

void QVEHTMLSectionLayout::PrepareContentArea() {
  if (!prepareArea || !node || node->phase != 1) return;
  ComputeBoxEdges(node, &boxEdges);
  CreateLayoutContext(savedContentArea, savedOuterArea, boxEdges, StartsAtNode());
  layoutContext->Open();
  savedContentArea = layoutContext->area;
  savedOuterArea = layoutContext->outerArea;
  if (node->tag != QVE_TAG_IMG) contentOriginBox = layoutContext->originBox;
}

QVEPageXElement* QVEHTMLSectionLayout::OwnBlock() const {
  // The target is the page's (or the parent's) block: its boxes are not ours.
  if (!ownElement || (ownElement == targetElement && !ownsTarget)) return nullptr;
  return static_cast<QVEBlockEle*>(ownElement);
}

double QVEHTMLSectionLayout::FinishContentArea(bool done, bool overfull) {
  contentHeight = contentArea.box.y0 - savedContentArea.box.y0;
  if (useParaContext && node && node->style) {
    CreateParaContext(savedContentArea, savedOuterArea, boxEdges, OwnBlock(), StartsAtNode(), done);
    paraContext->Close();
    savedContentArea = paraContext->area;
    savedOuterArea = paraContext->outerArea;
    TakeParaContextResults();
  } else {
    savedContentArea.box.y1 = contentArea.box.y0;
    if (!QVEBoxIsPoint(savedOuterArea.box)) savedOuterArea.box.y1 = contentArea.box.y0;
  }
  if (overfull) {
    savedContentArea.box.y1 = savedContentArea.box.y0;
    savedOuterArea.box.y1 = savedOuterArea.box.y0;
    contentHeight = 0;
  }
  if (std::fabs(contentHeight) < kTolerance) pendingMargin = 0;
  QVECutAreaEdges(&savedContentArea);
  contentArea = savedContentArea;
  outerArea = savedOuterArea;
  DropFloatsAbove(contentArea.box.y1);
  return contentArea.box.y1;
}

void QVEHTMLSectionLayout::ApplyNodeDecoRules() {
  if (node && node->phase == 1) {
    if (QVEIsNoIndentNodeType(node->nodeType) || node->tag == QVE_TAG_DD ||
        node->tag == QVE_TAG_DT || node->tag == QVE_TAG_LI || node->tag == QVE_TAG_TABLE)
      decoParam.firstLineIndent = 0;
    if (QVEIsSpacedNodeType(node->nodeType))
      decoParam.paragraphSpacing = decoParam.lineGap >= 1 ? decoParam.lineGap - 1 : 0;
  }
  decoParam.box = contentOriginBox;
}

std::vector<const QVEHTMLStructureNode*> QVEHTMLSectionLayout::ResumePathFor(
    const QVEHTMLStructureNode* child) {
  std::vector<const QVEHTMLStructureNode*> out;
  auto it = std::find(resumePath.begin(), resumePath.end(), child);
  if (it != resumePath.end()) out.assign(resumePath.begin(), it);
  // Only the first child of the page resumes.
  resumePath.clear();
  return out;
}

std::unique_ptr<QVEHTMLLayout> QVEHTMLSectionLayout::MakeChildLayout(
    const QVEHTMLStructureNode* child) {
  // pre and table go by their tag whatever their class.
  if (child->tag != QVE_TAG_PRE && child->tag != QVE_TAG_TABLE && HasChildren(child)) {
    if (child->nodeType == 11)
      return std::make_unique<QVEHTMLFixedPolyRegLayout>(options, structureDoc, blockProcessor,
                                                         ownElement);
    if (child->nodeType >= 18 && child->nodeType <= 21)
      return std::make_unique<QVEHTMLExerciseLayout>(options, structureDoc, blockProcessor,
                                                     ownElement);
  }
  if (child->tag == QVE_TAG_TABLE)
    return std::make_unique<QVEHTMLTableLayout>(options, structureDoc, blockProcessor, ownElement);
  if (child->tag == QVE_TAG_LI || child->tag == QVE_TAG_DD || child->tag == QVE_TAG_DT)
    return std::make_unique<QVEHTMLListLayout>(options, structureDoc, blockProcessor, ownElement,
                                               static_cast<int32_t>(listItemCount));
  if (child->tag == QVE_TAG_PRE)
    return std::make_unique<QVEHTMLPreSectionLayout>(options, structureDoc, blockProcessor,
                                                     ownElement);
  if (child->nodeType >= 1 && child->nodeType <= 3)
    return std::make_unique<QVEHTMLImgSectionLayout>(options, structureDoc, blockProcessor,
                                                     ownElement);
  if (child->nodeType == 5)
    return std::make_unique<QVEHTMLGalleryLayout>(options, structureDoc, blockProcessor,
                                                  ownElement);
  if (child->nodeType == 7)
    return std::make_unique<QVEHTMLMultiCalloutLayout>(options, structureDoc, blockProcessor,
                                                       ownElement);
  if (child->nodeType == 15)
    return std::make_unique<QVEHTMLHangingLayout>(options, structureDoc, blockProcessor,
                                                  ownElement);
  if (!HasChildren(child))
    return std::make_unique<QVEHTMLParaLayout>(options, structureDoc, blockProcessor, ownElement);
  return std::make_unique<QVEHTMLSectionLayout>(options, structureDoc, blockProcessor, ownElement);
}

void QVEHTMLSectionLayout::MergeChildResult(const QVEHTMLLayout& child, int32_t result) {
  if (result != 1 && result != 2 && result != 7) return;
  lastChildWasList = child.GetLayoutType() == 4;
  // A child that finished its range resumes at the range's end, and none
  // resumes past it, whatever the core counted (ruby annotations, cuts).
  const bool ranged = child.startPosition < child.endPosition;
  nextPosition = ranged && (result == 1 || child.endPosition < child.nextPosition)
                     ? child.endPosition
                     : child.nextPosition;
  stopNode = child.stopNode;
  if (!originStarted) {
    contentOrigin[0] = child.contentOrigin[0];
    contentOrigin[1] = child.contentOrigin[1];
    originStarted = true;
  } else {
    contentOrigin[0] = std::min(contentOrigin[0], child.contentOrigin[0]);
    contentOrigin[1] = std::min(contentOrigin[1], child.contentOrigin[1]);
  }
  contentWidth = std::max(contentWidth, child.contentWidth);
  lineCount += child.lineCount;
  if (!summaryStarted && child.lineCount > 0) {
    firstBaseline = child.firstBaseline;
    summaryStarted = true;
  }
  if (child.lineCount > 0) {
    lastBaseline = child.lastBaseline;
    lastLineBox = child.lastLineBox;
  }
  trailingLineGap = child.trailingLineGap;
  paragraphSpacing = child.paragraphSpacing;
  pendingMargin = child.pendingMargin;
  carriesMargin = child.carriesMargin;
  firstPageTop = child.firstPageTop;
  startsAtPageTop = child.startsAtPageTop;
  MergeKeepPoint(child);
  deferred.insert(deferred.end(), child.deferred.begin(), child.deferred.end());
  MergeEmptyFlag(child);

  contentArea.box.y0 = child.contentArea.box.y1;
  leftFloats = child.leftFloats;
  rightFloats = child.rightFloats;
  floatFloor = child.floatFloor;
  const bool floats = !leftFloats.empty() || !rightFloats.empty();
  const bool hasEdges = !contentArea.left.empty() && !contentArea.right.empty();
  if (result == 7 || (result == 1 && !hasEdges)) {
    // Rebuilt from the floats; without floats the sides are the box's.
    if (!floats && GetLayoutType() != 8) {
      contentArea.left.clear();
      contentArea.right.clear();
    } else if (floats && GetLayoutType() != 8) {
      RebuildEdges({}, {});
    } else {
      QVECutAreaEdges(&contentArea);
    }
  } else if (hasEdges) {
    const bool childEdges = !child.contentArea.left.empty() && !child.contentArea.right.empty();
    if (GetLayoutType() != 8 && (!childEdges || !floats)) {
      contentArea.left.clear();
      contentArea.right.clear();
    } else {
      QVECutAreaEdges(&contentArea);
    }
  }
  if (!QVEBoxIsPoint(outerArea.box)) {
    outerArea.box.y0 = child.contentArea.box.y1;
    if (!outerArea.left.empty() && !outerArea.right.empty()) QVECutAreaEdges(&outerArea);
  }
}

int32_t QVEHTMLSectionLayout::LayoutRun(const QVEHTMLStructureNode* from,
                                        const QVEHTMLStructureNode* following, bool wholeElement) {
  const QV_FLOWPOSITION s = Later(from->position, startPosition);
  const QVEHTMLStructureNode* to = wholeElement ? from->partner : following;
  const QV_FLOWPOSITION e = Earlier(to ? to->position : endPosition, endPosition);
  if (!(s < e)) return 1;
  QVEHTMLMixedLayout run(options, structureDoc, blockProcessor, ownElement);
  InheritState(&run, from, to, s, e);
  run.partOfElement = !(from->phase == 1 && to == from->partner);
  ResumePathFor(nullptr);
  const int32_t r = run.Layout();
  MergeChildResult(run, r);
  runEnded_ = r == 1 && run.lineCount > 0 && !QVEBoxIsPoint(run.lastLineBox);
  runEnd_ = e;
  runLastLine_ = run.lastLineBox;
  return r;
}

bool QVEHTMLSectionLayout::FitsBesideLastLine(const QVEHTMLStructureNode* child,
                                              const QV_FLOWPOSITION& s, const QV_FLOWPOSITION& e,
                                              QVEFloatRecord* placed) {
  constexpr double kTol = 0.0001;
  const QV_BOX line = runLastLine_;
  // Only right after a run's last line, with nothing else beside it.
  if (!runEnded_ || !(runEnd_ == s) || !leftFloats.empty() || !rightFloats.empty() ||
      !contentArea.left.empty() || !contentArea.right.empty() || writingMode[0] == 1 ||
      line.y1 > contentArea.box.y0 + 1 || line.y0 < contentArea.box.y0 - 4 * (line.y1 - line.y0))
    return false;
  // A trial without elements tells the float's size at the line's top.
  QVEHTMLFloatLayout trial(options, structureDoc, blockProcessor, nullptr);
  InheritState(&trial, child, child->partner, s, e);
  trial.elementFlags = 0;
  trial.contentArea.box.y0 = line.y0;
  trial.floatFloor = line.y0;
  trial.listItemBase = static_cast<int32_t>(listItemCount);
  if (trial.Layout() != 1 || !trial.registerFloat) return false;
  const int32_t side = child->style->floatValue == 2 ? 2 : 1;
  const std::vector<QVEFloatRecord>& list = side == 2 ? trial.rightFloats : trial.leftFloats;
  if (list.empty() || list.back().node != child) return false;
  const QVEFloatRecord& r = list.back();
  if (std::fabs(r.top - line.y0) > kTol) return false;
  const double width = r.right - r.left;
  const double area = contentArea.box.x1 - contentArea.box.x0;
  // The line and the float side by side within the area.
  if ((line.x1 - line.x0) + width > area + kTol) return false;
  if (side == 2 ? line.x1 > r.left + kTol : line.x0 < contentArea.box.x0 - kTol) return false;
  *placed = r;
  return true;
}

namespace {

// Moves the glyphs and pictures of one line (its middle inside the band) by dx.
void ShiftLine(QVEPageElement* e, const QVEPageElement* skip, double top, double bottom,
               double dx) {
  if (!e || e == skip) return;
  if (e->IsContainer()) {
    if (auto* block = dynamic_cast<QVEBlockEle*>(e)) {
      for (QVEPageElement* child : block->GetOrderedChildren())
        ShiftLine(child, skip, top, bottom, dx);
    }
    return;
  }
  if (auto* atom = dynamic_cast<QVEPageAtomElement*>(e)) {
    const QV_BOX& b = atom->GetBox();
    const double mid = (b.y0 + b.y1) / 2;
    if (mid > top && mid < bottom) atom->Offset(dx, 0);
  }
}

}  // namespace

int32_t QVEHTMLSectionLayout::LayoutElementChild(const QVEHTMLStructureNode* child) {
  const QV_FLOWPOSITION s = Later(child->position, startPosition);
  const QV_FLOWPOSITION e = Earlier(child->partner->position, endPosition);
  const bool emptyElement = child->position == child->partner->position;
  runEnded_ = false;
  if (!(s < e) && !(emptyElement && s == e)) return 1;
  if (HandlesChild(child)) {
    ResumePathFor(child);
    return LayoutHandledChild(child);
  }
  std::unique_ptr<QVEHTMLLayout> layout = MakeChildLayout(child);
  InheritState(layout.get(), child, child->partner, s, e);
  layout->resumePath = ResumePathFor(child);
  if (auto* section = dynamic_cast<QVEHTMLSectionLayout*>(layout.get()))
    section->listItemCount = listItemCount;
  const int32_t r = layout->Layout();
  MergeChildResult(*layout, r);
  return r;
}

int32_t QVEHTMLSectionLayout::LayoutFloatChild(const QVEHTMLStructureNode* child) {
  const QV_FLOWPOSITION s = Later(child->position, startPosition);
  const QV_FLOWPOSITION e = Earlier(child->partner->position, endPosition);
  if (!(s < e) && !(child->position == child->partner->position && s == e)) return 1;
  // A float that ends a line stands on that line when the two fit side by
  // side, as a browser places it; a left one moves the line over.
  QVEFloatRecord beside;
  const bool onLine = child->style && FitsBesideLastLine(child, s, e, &beside);
  runEnded_ = false;
  QVEHTMLFloatLayout f(options, structureDoc, blockProcessor, ownElement);
  InheritState(&f, child, child->partner, s, e);
  f.resumePath = ResumePathFor(child);
  f.listItemBase = static_cast<int32_t>(listItemCount);
  if (onLine && f.resumePath.empty()) {
    f.contentArea.box.y0 = runLastLine_.y0;
    f.floatFloor = runLastLine_.y0;
  }
  const int32_t r = f.Layout();
  if (onLine && f.resumePath.empty() && r == 1 && beside.node == child &&
      child->style->floatValue == 1 && ownElement) {
    ShiftLine(static_cast<QVEPageElement*>(static_cast<QVEBlockEle*>(ownElement)), f.floatElement,
              runLastLine_.y0, runLastLine_.y1, beside.right - beside.left);
  }
  if (!f.registerFloat) {
    MergeChildResult(f, r);
    return r;
  }
  if (r != 1 && r != 2) return r;
  nextPosition = f.nextPosition;
  stopNode = f.stopNode;
  firstPageTop = f.firstPageTop;
  startsAtPageTop = f.startsAtPageTop;
  if (!originStarted) {
    contentOrigin[0] = f.contentOrigin[0];
    contentOrigin[1] = f.contentOrigin[1];
    originStarted = true;
  } else {
    contentOrigin[0] = std::min(contentOrigin[0], f.contentOrigin[0]);
    contentOrigin[1] = std::min(contentOrigin[1], f.contentOrigin[1]);
  }
  deferred.insert(deferred.end(), f.deferred.begin(), f.deferred.end());
  if (!f.movedDown) pendingMargin = 0;
  leftFloats = f.leftFloats;
  rightFloats = f.rightFloats;
  floatFloor = f.floatFloor;
  std::vector<QVEBoundaryPoint> leftOutline, rightOutline;
  f.GetPolygonOutline(&leftOutline, &rightOutline);
  RebuildEdges(leftOutline, rightOutline);
  return r;
}

int32_t QVEHTMLSectionLayout::LayoutPositionedChild(const QVEHTMLStructureNode* child) {
  if (!child || !child->style || child->style->position != 1) return 1;
  if (child->phase != 1 || !child->partner) return 3;
  std::unique_ptr<QVEHTMLLayout> layout = MakeChildLayout(child);
  InheritState(layout.get(), child, child->partner, child->position, child->partner->position);
  QV_BOX box = positionedBox;
  if (QVEBoxIsPoint(box)) box = preparedBox_;  // the section's own area until contexts size it
  layout->contentArea = QVEBoundary{};
  layout->contentArea.box = box;
  layout->contentOriginBox = box;
  layout->containingBox = box;
  layout->firstPageTop = 1;
  layout->pendingMargin = 0;
  // The box grows with its own content: a section holding nothing in flow
  // has no height, which would leave no room for it at all.
  layout->contentArea.box.y1 = std::max(box.y1, contentBox.y1);
  if (empty && IsAbsolutelyPositioned()) layout->inheritedFlags[3] = 1;
  return layout->Layout();
}

int32_t QVEHTMLSectionLayout::Walk() {
  const QVEHTMLStructureNode* n = node;
  if (!resumePath.empty() && resumePath.back() != node && Inside(resumePath.back(), node))
    n = resumePath.back();
  int32_t result = 1;
  const QVEHTMLStructureNode* retried = nullptr;
  size_t retriedFloats = 0;
  while (n && n != endNode) {
    if (endPosition < n->position || endPosition < nextPosition) break;
    const QVEHTMLStructureNode* following = n->next;
    // Elements the tag table does not know are laid out when they are
    // blocks (section, header and the like), as a div is.
    const bool known = !QVEIsSkippedTag(n->tag) ||
                       (n->tag == QVE_TAG_UNKNOWN && n->style && n->style->display == 1);
    const bool element = n != node && n->phase == 1 && n->partner && known;
    if (!element) {
      // The own node, end nodes and nodes of tags that are not laid out
      // themselves open a run of the inline content after them.
      if (n != node && following && !(startPosition < following->position)) {
        n = following;
        continue;
      }
      result = LayoutRun(n, following ? following : endNode, false);
      n = following;
      if (result == 2) break;
      continue;
    }
    if (n->tag == QVE_TAG_LI) ++listItemCount;
    const QVEHTMLStructureNode* end = n->partner;
    if (!(startPosition < end->position) && !(n->position == end->position && startsAtPageTop)) {
      n = end;
      continue;
    }
    if (n->style && n->style->position == 1) {
      deferred.push_back(n);
      if (nextPosition < end->position) nextPosition = end->position;
      n = end->next;
      continue;
    }
    const bool pageWasEmpty = firstPageTop != 0;
    const QV_FLOWPOSITION before = nextPosition;
    int32_t r;
    bool floated = false;
    if (TooDeep()) {
      // Hostile nesting: the whole element as one run of text.
      r = LayoutRun(n, end, true);
    } else if (n->style && (n->style->floatValue == 1 || n->style->floatValue == 2)) {
      r = LayoutFloatChild(n);
      floated = true;
    } else {
      r = LayoutElementChild(n);
    }
    if (r == 7) {
      const size_t floats = leftFloats.size() + rightFloats.size();
      if (retried != n || floats > retriedFloats) {
        retried = n;
        retriedFloats = floats;
        result = r;
        continue;
      }
      r = 1;  // cleared once already with nothing new to clear: go on
    }
    result = r;
    // The inline content after a child (text lying loose in the section
    // after a block) runs from the child's end node; a float that did not
    // finish has nothing after it on this page.
    n = r == 1 || !floated ? end : end->next;
    if (r == 2) break;
    // A child that could never fit was skipped and its margins used up the
    // empty page: what follows goes on the next page, not skipped as well.
    if (r == 1 && pageWasEmpty && firstPageTop && before < nextPosition &&
        !(contentArea.box.y0 < contentArea.box.y1) && end->next && end->next != endNode) {
      stopNode = node;
      result = 2;
      break;
    }
  }
  return result;
}

int32_t QVEHTMLSectionLayout::Layout() {
  stopNode = node;
  if (!IsReady()) return 3;
  if (ApplyClearance()) return 7;
  int32_t result = 1;
  if (CheckPageBreakBefore(&result)) return result;
  contentHeight = 0;
  contentWidth = 0;
  savedContentArea = contentArea;
  savedOuterArea = outerArea;
  PrepareContentArea();
  contentArea = savedContentArea;
  outerArea = savedOuterArea;
  contentOrigin[0] = contentArea.box.x0;
  contentOrigin[1] = contentArea.box.y0;
  preparedBox_ = contentArea.box;
  nextPosition = startPosition;  // no progress until a child places something
  bool overfull = false;
  if (!CheckRange(&result)) {
    overfull = contentArea.box.y0 > contentArea.box.y1;
  } else {
    ApplyNodeDecoRules();
    int32_t type = node->nodeType;
    if (node->phase == 2 && node->tag != QVE_TAG_BODY && node->parent)
      type = node->parent->nodeType;
    ownElement = createElement ? CreateSectionElement(type) : targetElement;
    nextPosition = startPosition;
    result = Walk();
  }
  FinishContentArea(result == 1, overfull);

  if (!deferred.empty()) {
    if (empty) nextPosition = endPosition;
    const bool positionedSelf =
        node->style && (node->style->position == 1 || node->style->position == 3);
    if (!ancestors.empty() && positionedSelf) {
      leftForAncestor_ = true;
    } else {
      std::vector<const QVEHTMLStructureNode*> nodes;
      nodes.swap(deferred);
      for (const QVEHTMLStructureNode* d : nodes) {
        if (LayoutPositionedChild(d) != 1) {
          result = 3;
          break;
        }
      }
    }
  }

  // Without the paragraph context the element's box is the area used,
  // set before positioning moves it.
  if (ownElement && ownElement != targetElement && !useParaContext) {
    QVEBoundary b;
    b.box =
        ToElementBox(QV_BOX(preparedBox_.x0, preparedBox_.y0, preparedBox_.x1, contentArea.box.y1));
    AsBlock(ownElement)->SetBoundary(b);
    AsBlock(ownElement)->SetContentBoundary(b);
    AsBlock(ownElement)->SetOuterBox(b.box);
  }
  ApplyPositioning();
  if (result == 2 && node->phase == 1 && node->nodeType == 11 && startPosition < nextPosition)
    result = 1;  // a region that placed content never continues
  if (result == 2 && nextPosition == node->position &&
      (!leftFloats.empty() || !rightFloats.empty()) && createElement && ownElement &&
      ownElement != targetElement) {
    AsBlock(targetElement)->RemoveChild(AsBlock(ownElement));
    ownElement = nullptr;
  }
  if (ownElement && ownElement != targetElement) {
    QVEBlockEle* own = AsBlock(ownElement);
    if (own->IsEmpty()) {
      AsBlock(targetElement)->RemoveChild(own);
      ownElement = nullptr;
    } else {
      own->SetEnd(nextPosition);
      own->SetLayoutEnd(nextPosition);
      if (node->phase == 1) own->SetNode(node);
    }
  }
  if (lastChildWasList || leftForAncestor_) stopNode = node;
  if (CheckPageBreakInside(&result)) {
    // The whole block goes to the next page: its elements go too, or the
    // page would hold text that the next one draws.
    if (ownElement && ownElement != targetElement) {
      RemoveElement(AsBlock(ownElement));
      ownElement = nullptr;
    }
  } else {
    CheckPageBreakAfter(&result);
  }
  return result;
}

int32_t QVEHTMLSectionLayout::Measure(double* maxWidth, double* minWidth) {
  if (!maxWidth && !minWidth) return 3;
  if (maxWidth) *maxWidth = 0;
  if (minWidth) *minWidth = 0;
  if (!node || !endNode) return 1;
  int32_t result = 1;
  double widest = 0, narrowest = 0;
  for (const QVEHTMLStructureNode* n = node; n && n != endNode;) {
    const QVEHTMLStructureNode* following = n->next;
    const bool element = n != node && n->phase == 1 && n->partner && !QVEIsSkippedTag(n->tag);
    double mx = 0, mn = 0;
    if (!element) {
      const QVEHTMLStructureNode* to = following ? following : endNode;
      if (!to || endPosition < to->position) break;
      QVEHTMLMixedLayout run(options, structureDoc, blockProcessor, nullptr);
      InheritState(&run, n, to, Later(n->position, startPosition), to->position);
      result = run.Measure(&mx, &mn);
      n = following;
    } else {
      if (endPosition < n->partner->position) break;
      if (!(n->style && n->style->position == 1)) {
        if (TooDeep()) {
          QVEHTMLMixedLayout run(options, structureDoc, blockProcessor, nullptr);
          InheritState(&run, n, n->partner, n->position, n->partner->position);
          result = run.Measure(&mx, &mn);
        } else {
          std::unique_ptr<QVEHTMLLayout> layout = MakeChildLayout(n);
          InheritState(layout.get(), n, n->partner, n->position, n->partner->position);
          result = layout->Measure(&mx, &mn);
        }
      }
      n = n->partner->next;
    }
    widest = std::max(widest, mx);
    narrowest = std::max(narrowest, mn);
  }
  if (measureDecoration && node->phase == 1) {
    QVEBoxEdges edges;
    ComputeBoxEdges(node, &edges);
    const double sides = edges.margin[1] + edges.border[1] + edges.padding[1] + edges.margin[3] +
                         edges.border[3] + edges.padding[3];
    widest += sides;
    narrowest += sides;
  }
  if (maxWidth) *maxWidth = widest;
  if (minWidth) *minWidth = narrowest;
  return result;
}

void QVEHTMLFixedPolyRegLayout::PrepareContentArea() {
  if (!node || node->phase != 1) return;
  ComputeBoxEdges(node, &boxEdges);
  if (!layoutContext) {
    CreateLayoutContext(savedContentArea, QVEBoundary{}, boxEdges, StartsAtNode());
    inheritedFlags[1] = 1;
    layoutContext->heightRule = 1;
  }
  layoutContext->area = savedContentArea;
  layoutContext->Open();
  savedContentArea = layoutContext->area;
  if (node->nodeType != 11 || !node->style) return;
  const QVECSSPointList& l = node->style->polygonLeft;
  const QVECSSPointList& r = node->style->polygonRight;
  if (l.empty() || r.empty()) return;
  QVEBoundary& a = savedContentArea;
  const double w = std::fabs(a.box.x1 - a.box.x0), h = std::fabs(a.box.y1 - a.box.y0);
  const double f = GetNodeFontSize();
  const auto px = [&](const QVECSSLength& v, double base) {
    return v.unit >= 1 && v.unit <= 11 ? QVEResolveLength(v.value, v.unit, f, base, 1.0) : 0.0;
  };
  a.left.clear();
  a.right.clear();
  for (size_t i = 0; i + 1 < l.size(); i += 2)
    a.left.push_back({a.box.x0 + px(l[i], w), a.box.y0 + px(l[i + 1], h)});
  for (size_t i = 0; i + 1 < r.size(); i += 2)
    a.right.push_back({a.box.x1 - px(r[i], w), a.box.y0 + px(r[i + 1], h)});
}

void* QVEHTMLExerciseLayout::CreateSectionElement(int32_t nodeType) {
  if (targetElement && node && node->tag != QVE_TAG_BODY) {
    QVEBlockEle* child = AsBlock(targetElement)->AddChildBlock(QVE_ELE_EXERCISE, startPosition);
    if (child) {
      child->SetNodeCode(nodeType);
      return child;
    }
  }
  return targetElement;
}

void QVEHTMLExerciseLayout::RecordComment(const QVEHTMLStructureNode* comment) {
  if (!ownElement || ownElement == targetElement || !structureDoc) return;
  QVEBlockEle* e = AsBlock(ownElement);
  const int32_t type = e->GetNodeCode();
  if (type < 18 || type > 20) return;  // a cloze exercise keeps none
  if (e->GetExerciseNode() && e->GetExerciseNode() != structureDoc->GetNodeHead()) return;
  e->SetExerciseNode(comment);
}

double QVEHTMLExerciseLayout::FinishContentArea(bool done, bool overfull) {
  for (const QVEHTMLStructureNode* n = node; n && n != endNode; n = n->next) {
    if (n->phase == 1 && n->nodeType == 24) {
      RecordComment(n);
      break;
    }
  }
  return QVEHTMLSectionLayout::FinishContentArea(done, overfull);
}

bool QVEHTMLExerciseLayout::HandlesChild(const QVEHTMLStructureNode* child) {
  return child && child->nodeType == 24;
}

int32_t QVEHTMLExerciseLayout::LayoutHandledChild(const QVEHTMLStructureNode* child) {
  if (child && child->nodeType == 24) RecordComment(child);
  return 1;  // a comment is never drawn in the flow
}
