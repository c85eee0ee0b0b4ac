#include "Engine/Epub/Layout/Header/QVEHTMLMixedLayout.h"

#include <algorithm>
#include <cmath>

#include "Engine/Epub/Html/Header/QVEHTMLTags.h"
#include "Engine/Epub/Layout/Header/QVEHTMLBlockLayout.h"
#include "Engine/Epub/PageElements/Header/QVEBlockEle.h"

namespace {

bool Degenerate(const QV_BOX& b) { return b.x0 == b.x1 && b.y0 == b.y1; }

// Layouts above a run from which on its widths are kept for the page: a
// run this deep can sit inside a table inside another table's cell, whose
// measures repeat; a shallower run is measured about once.
constexpr size_t kKeptMeasureDepth = 8;

}  // namespace

QVEHTMLMixedLayout::QVEHTMLMixedLayout(const QVEHTMLLayoutOptions* o,
                                       const QVEHTMLStructureDoc* doc,
                                       IHTMLBlockProcessor* processor, void* target)
    : QVEHTMLLayout(o, doc, processor, target) {}

const QVEHTMLStructureNode* QVEHTMLMixedLayout::RunNode() const {
  if (node && node->phase == 2 && node->parent && structureDoc &&
      node->parent != structureDoc->GetNodeHead())
    return node->parent;
  return node;
}

int32_t QVEHTMLMixedLayout::Layout() {
  stopNode = node;
  if (!IsReady()) return 3;
  contentOrigin[0] = contentArea.box.x0;
  contentOrigin[1] = contentArea.box.y0;
  if (!(startPosition < endPosition)) {
    nextPosition = startPosition;
    return 1;
  }
  const QV_BOX& a = contentArea.box;
  if (a.x0 >= a.x1 || a.y0 >= a.y1) {
    nextPosition = startPosition;
    return 2;
  }

  ownElement = nullptr;
  if (targetElement) {
    ownElement = targetElement;
    const bool hasChildren = node->phase == 1 && node->next != node->partner;
    if (options->layoutMode == 1 && (hasChildren || node->phase != 1) && (elementFlags & 1) &&
        node->tag != QVE_TAG_BODY) {
      auto* child =
          static_cast<QVEBlockEle*>(targetElement)->AddChildBlock(QVE_ELE_BLOCK, startPosition);
      if (child) {
        child->SetNodeCode(0);
        ownElement = child;
      }
    }
  }

  int32_t result;
  {
    QVEHTMLBlockLayout block(options, structureDoc, blockProcessor, ownElement);
    block.node = RunNode();
    block.endNode = block.node ? block.node->partner : nullptr;
    block.startPosition = startPosition;
    block.endPosition = endPosition;
    block.pageBox = pageBox;
    block.contentBox = contentBox;
    block.firstPageTop = firstPageTop;
    block.contentArea = contentArea;
    block.outerArea = outerArea;
    block.decoParam = decoParam;
    block.writingMode[0] = writingMode[0];
    block.writingMode[1] = writingMode[1];
    block.scale = scale;
    block.elementFlags = elementFlags;
    block.layoutMode = layoutMode;
    block.contentOriginBox = contentOriginBox;
    if (resumePath.size() > 1) block.resumePath.assign(resumePath.begin(), resumePath.end() - 1);
    result = block.Layout();
    stopNode = node;
    nextPosition = block.nextPosition;
    // A finished run resumes right after its range, also where the core
    // counts atoms otherwise than the pieces do (ruby annotations).
    if (result == 1) nextPosition = endPosition;
    contentOrigin[0] = block.contentOrigin[0];
    contentOrigin[1] = block.contentOrigin[1];
    contentWidth = block.contentWidth;
    contentHeight = block.contentHeight;
    lineCount = block.lineCount;
    firstBaseline = block.firstBaseline;
    lastBaseline = block.lastBaseline;
    lastLineBox = block.lastLineBox;
    trailingLineGap = block.trailingLineGap;
    paragraphSpacing = block.paragraphSpacing;
    empty = contentHeight <= 0 ? 1 : 0;
    if (startPosition < nextPosition) {
      firstPageTop = 0;
      empty = 0;
    }
    if ((result == 1 || result == 2) && ownElement) block.CreateElements();
  }

  // The run's box: from the first line's top down by what the lines took.
  QVEBoundary& area = contentArea;
  const double bottom = area.box.y0 + contentHeight;
  area.box.y0 = std::max(area.box.y0, contentOrigin[1]);
  area.box.y1 = bottom;
  QVECutAreaEdges(&area);
  contentHeight = std::fabs(area.box.y1 - area.box.y0);
  if (!Degenerate(outerArea.box)) {
    outerArea.box.y1 = area.box.y1;
    QVECutAreaEdges(&outerArea);
  }

  if (ownElement && ownElement != targetElement &&
      static_cast<QVEBlockEle*>(ownElement)->IsEmpty()) {
    static_cast<QVEBlockEle*>(targetElement)->RemoveChild(static_cast<QVEBlockEle*>(ownElement));
    ownElement = nullptr;
  } else {
    StoreElementBoxes();
  }

  if (result == 1 && startPosition < nextPosition) {
    const QVEHTMLStructureNode* runNode = RunNode();
    const bool blockRun = runNode && runNode->style && runNode->style->display == 1 && endNode &&
                          endNode->style && endNode->style->display == 1;
    if ((!options->productBook || options->bookKind == 3) && blockRun && partOfElement)
      contentArea.box.y1 += trailingLineGap;
    CarryMarginToNext();
    startsAtPageTop = 0;
  }
  DropFloatsAbove(contentArea.box.y1);
  return result == 6 ? 1 : result;
}

void QVEHTMLMixedLayout::StoreElementBoxes() {
  if (!ownElement || ownElement == targetElement) return;
  auto* e = static_cast<QVEBlockEle*>(ownElement);
  e->SetNode(RunNode());
  e->SetEnd(nextPosition);
  QVEBoundary origin;
  origin.box = ToElementBox(contentOriginBox);
  e->SetOuterBox(origin.box);
  QVEBoundary content = contentArea;
  content.box = ToElementBox(content.box);
  e->SetBoundary(content);
  e->SetContentBoundary(content);
}

void QVEHTMLMixedLayout::CarryMarginToNext() {
  if (!startsAtPageTop || !node) return;
  const QVEHTMLStructureNode* n = node->phase == 1 ? node : node->next;
  if (!n || n->phase != 1 || !n->style) return;
  const QVEHTMLNodeStyle& st = *n->style;
  const bool floats = st.floatValue == 1 || st.floatValue == 2;
  if (!floats && !QVEIsMarginAuto(st, 0)) {
    pendingMargin =
        QVEResolveMargin(st, 0, QVEAbsoluteFontSize(&st),
                         std::fabs(contentOriginBox.x1 - contentOriginBox.x0), GetLengthScale());
    return;
  }
  pendingMargin = st.display == 1 ? paragraphSpacing : trailingLineGap;
}

int32_t QVEHTMLMixedLayout::Measure(double* maxWidth, double* minWidth) {
  if (!maxWidth && !minWidth) return 3;
  if (maxWidth) *maxWidth = 0;
  if (minWidth) *minWidth = 0;
  QVEHTMLBlockLayout block(options, structureDoc, blockProcessor, nullptr);
  block.node = RunNode();
  block.endNode = block.node ? block.node->partner : nullptr;
  block.startPosition = startPosition;
  block.endPosition = endPosition;
  block.decoParam = decoParam;
  block.scale = scale;
  block.pageBox = pageBox;
  block.contentBox = contentBox;
  block.measureCacheable = ancestors.size() >= kKeptMeasureDepth;
  return block.Measure(maxWidth, minWidth);
}
