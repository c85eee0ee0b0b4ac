#include "Engine/Epub/Layout/Header/QVEHTMLParaLayout.h"

#include "Engine/Epub/Html/Header/QVEHTMLTags.h"
#include "Engine/Epub/Layout/Header/QVEHTMLBlockLayout.h"
#include "Engine/Epub/Layout/Header/QVEHTMLLayoutContext.h"
#include "Engine/Epub/Layout/Header/QVEHTMLParaContext.h"
#include "Engine/Epub/PageElements/Header/QVEBlockEle.h"

QVEHTMLParaLayout::QVEHTMLParaLayout(const QVEHTMLLayoutOptions* o,
                                     const QVEHTMLStructureDoc* doc,
                                     IHTMLBlockProcessor* processor, void* target)
    : QVEHTMLLayout(o, doc, processor, target) {}

QVEHTMLParaLayout::~QVEHTMLParaLayout() {
  delete layoutContext;
  delete paraContext;
}

void QVEHTMLParaLayout::Offset(double dx, double dy) {
  if (ownElement) ownElement->Offset(dx, dy);
}

int32_t QVEHTMLParaLayout::LayOutLines() {
  decoParam.box = contentOriginBox;
  ownElement = makeOwnElement ? static_cast<QVEBlockEle*>(CreateBlockElement(0)) : static_cast<QVEBlockEle*>(targetElement);
  QVEHTMLBlockLayout w(options, structureDoc, blockProcessor, ownElement);
  w.firstPageTop = firstPageTop;
  w.startsAtPageTop = startsAtPageTop;
  w.startPosition = startPosition;
  w.endPosition = endPosition;
  w.referenceStart = referenceStart;
  w.node = node;
  w.endNode = endNode;
  w.pageBox = pageBox;
  w.contentBox = contentBox;
  w.contentArea = contentArea;
  w.outerArea = outerArea;
  w.contentOriginBox = contentOriginBox;
  w.decoParam = decoParam;
  w.writingMode[0] = writingMode[0];
  w.writingMode[1] = writingMode[1];
  w.scale = scale;
  w.elementFlags = elementFlags;
  w.layoutMode = layoutMode;
  // A worker that places nothing leaves the origin where the box put it.
  w.contentOrigin[0] = contentOrigin[0];
  w.contentOrigin[1] = contentOrigin[1];
  PassResumePath(&w);
  const int32_t code = w.Layout();
  stopNode = w.stopNode;
  nextPosition = w.nextPosition;
  contentOrigin[0] = w.contentOrigin[0];
  contentOrigin[1] = w.contentOrigin[1];
  contentWidth = w.contentWidth;
  contentHeight = w.contentHeight;
  lineCount = w.lineCount;
  firstBaseline = w.firstBaseline;
  lastBaseline = w.lastBaseline;
  lastLineBox = w.lastLineBox;
  paragraphSpacing = w.paragraphSpacing;
  trailingLineGap = w.trailingLineGap;
  empty = contentHeight <= 0 ? 1 : 0;
  if (startPosition < nextPosition) {
    empty = 0;
    firstPageTop = 0;
  }
  if (ownElement && (code == 1 || code == 2)) w.CreateElements();
  return code;
}

int32_t QVEHTMLParaLayout::Layout() {
  stopNode = node;
  if (!IsReady()) return 3;
  nextPosition = startPosition;  // no progress until lines are placed
  if (ApplyClearance()) return 7;
  int32_t result = 1;
  if (CheckPageBreakBefore(&result)) return result;

  const double givenTop = contentArea.box.y0, givenOuterTop = outerArea.box.y0;
  ComputeBoxEdges(node, &boxEdges);
  CreateLayoutContext(contentArea, outerArea, boxEdges, StartsAtNode());
  layoutContext->Open();
  contentArea = layoutContext->area;
  outerArea = layoutContext->outerArea;
  if (node->tag != QVE_TAG_IMG) contentOriginBox = layoutContext->originBox;
  contentOrigin[0] = contentArea.box.x0;
  contentOrigin[1] = contentArea.box.y0;

  const bool reversed = endPosition < startPosition;
  bool skipped = false;
  if (CheckRange(&result)) {
    result = LayOutLines();
  } else {
    skipped = result == 1 && startPosition < endPosition && nextPosition == endPosition;
  }

  const bool done = result == 1 || result == 6;
  CreateParaContext(contentArea, outerArea, boxEdges, ownElement, StartsAtNode(), done);
  paraContext->Close();
  contentArea = paraContext->area;
  outerArea = paraContext->outerArea;
  TakeParaContextResults();
  const bool emptyNode = node->partner && !(node->position < node->partner->position);
  if (!reversed && !emptyNode && nextPosition == startPosition) {
    // Nothing placed: no element, no height.
    if (makeOwnElement && ownElement != targetElement) {
      RemoveElement(ownElement);
      ownElement = nullptr;
    }
    contentArea.box.y1 = contentArea.box.y0;
    outerArea.box.y1 = outerArea.box.y0;
    contentHeight = 0;
  }
  if (skipped) {
    // A block that can never fit is passed over without taking room, so
    // what follows it still goes on this page.
    contentArea.box.y0 = contentArea.box.y1 = givenTop;
    outerArea.box.y0 = outerArea.box.y1 = givenOuterTop;
    contentHeight = 0;
    pendingMargin = 0;
  }
  DropFloatsAbove(contentArea.box.y1);
  ApplyPositioning();
  if (done) startsAtPageTop = 0;

  if (ownElement && ownElement != targetElement && ownElement->IsEmpty()) {
    RemoveElement(ownElement);
    ownElement = nullptr;
  }
  if (ownElement) {
    ownElement->SetNode(node);
    ownElement->SetEnd(nextPosition);
  }
  if (CheckPageBreakInside(&result)) {
    // The whole paragraph goes to the next page: its elements go too.
    if (ownElement && ownElement != targetElement) {
      RemoveElement(ownElement);
      ownElement = nullptr;
    }
    return result;
  }
  if (CheckPageBreakAfter(&result)) return result;
  return result == 6 ? 1 : result;
}

int32_t QVEHTMLParaLayout::Measure(double* maxWidth, double* minWidth) {
  if (!maxWidth && !minWidth) return 3;
  if (maxWidth) *maxWidth = 0;
  if (minWidth) *minWidth = 0;
  decoParam.box = contentOriginBox;
  QVEHTMLBlockLayout w(options, structureDoc, blockProcessor, nullptr);
  w.startPosition = startPosition;
  w.endPosition = endPosition;
  w.node = node;
  w.endNode = endNode;
  w.decoParam = decoParam;
  w.scale = scale;
  w.pageBox = pageBox;
  w.contentBox = contentBox;
  const int32_t code = w.Measure(maxWidth, minWidth);
  ComputeBoxEdges(node, &boxEdges);
  const QVEBoxEdges& e = boxEdges;
  const double sides = (e.margin[1] + e.border[1] + e.padding[1]) +
                       (e.margin[3] + e.border[3] + e.padding[3]);
  if (maxWidth) *maxWidth += sides;
  if (minWidth) *minWidth += sides;
  return code;
}
