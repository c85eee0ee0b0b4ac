#include "Engine/Epub/Layout/Header/QVEHTMLMultiCalloutLayout.h"

#include <algorithm>

#include "Engine/Epub/Layout/Header/QVEHTMLImgSectionLayout.h"
#include "Engine/Epub/Layout/Header/QVEHTMLLayoutContext.h"
#include "Engine/Epub/Layout/Header/QVEHTMLParaContext.h"
#include "Engine/Epub/Layout/QVEHTMLFlowUtil.h"
#include "Engine/Epub/PageElements/Header/QVEBlockEle.h"
#include "Engine/Epub/PageElements/Header/QVEImgBlockEle.h"

using namespace QVEFlowUtil;

namespace {

constexpr int32_t kBaseNodeType = 8;
constexpr int32_t kCalloutNodeType = 9;
constexpr int32_t kCalloutTitleNodeType = 29;
constexpr int32_t kCalloutCaptionNodeType = 30;

}  // namespace

QVEHTMLMultiCalloutLayout::QVEHTMLMultiCalloutLayout(const QVEHTMLLayoutOptions* o,
                                                     const QVEHTMLStructureDoc* doc,
                                                     IHTMLBlockProcessor* processor, void* target)
    : QVEHTMLLayout(o, doc, processor, target) {}

QVEHTMLMultiCalloutLayout::~QVEHTMLMultiCalloutLayout() {
  delete layoutContext;
  delete paraContext;
}

const QVEHTMLStructureNode* QVEHTMLMultiCalloutLayout::FindBaseImage() const {
  for (const QVEHTMLStructureNode* n = node->next; n && n != node->partner;) {
    if (IsElementStart(n)) {
      if (n->nodeType == kBaseNodeType) return n;
      n = n->partner->next;
    } else {
      n = n->next;
    }
  }
  return node->partner;
}

void QVEHTMLMultiCalloutLayout::CollectCallouts() {
  if (!calloutElement) return;
  const QVEHTMLStructureNode* none = structureDoc->GetNodeHead();
  for (const QVEHTMLStructureNode* n = node->next; n && n != node->partner;) {
    if (!IsElementStart(n)) {
      n = n->next;
      continue;
    }
    if (n->nodeType == kCalloutNodeType) {
      const QVEHTMLStructureNode* title = nullptr;
      const QVEHTMLStructureNode* caption = nullptr;
      const QVEHTMLStructureNode* first = n->next;
      const QVEHTMLStructureNode* second =
          first != n->partner && IsElementStart(first) ? first->partner->next : nullptr;
      for (const QVEHTMLStructureNode* c : {first, second}) {
        if (!c || c == n->partner || !IsElementStart(c)) continue;
        if (c->nodeType == kCalloutCaptionNodeType) caption = c;
        if (c->nodeType == kCalloutTitleNodeType) title = c;
      }
      // A callout without a title has nothing to show.
      if (title) calloutElement->AddCallout(n->position, title, caption ? caption : none);
    }
    n = n->partner->next;
  }
}

void QVEHTMLMultiCalloutLayout::CloseBox(bool done) {
  CreateParaContext(contentArea, outerArea, boxEdges, calloutElement, StartsAtNode(), done);
  paraContext->Close();
  contentArea = paraContext->area;
  outerArea = paraContext->outerArea;
  TakeParaContextResults();
  if (calloutElement && (elementFlags & 1) && done) {
    QV_BOX b = calloutElement->GetBoundary().box;
    b.y1 = std::max(b.y1, calloutElement->GetContentBoundary().box.y1);
    calloutElement->AddLineRecord(startPosition, nextPosition, b);
  }
  DropFloatsAbove(contentArea.box.y1);
  ApplyPositioning();
}

int32_t QVEHTMLMultiCalloutLayout::Layout() {
  stopNode = node;
  if (!IsReady() || !node->partner) return 3;
  if (ApplyClearance()) return 7;
  int32_t result = 1;
  if (CheckPageBreakBefore(&result)) return result;
  ComputeBoxEdges(node, &boxEdges);
  CreateLayoutContext(contentArea, outerArea, boxEdges, StartsAtNode());
  layoutContext->Open();
  contentArea = layoutContext->area;
  outerArea = layoutContext->outerArea;
  contentOriginBox = layoutContext->originBox;
  contentOrigin[0] = contentArea.box.x0;
  contentOrigin[1] = contentArea.box.y0;

  auto* target = static_cast<QVEBlockEle*>(targetElement);
  // No room left on the page: the block resumes on the next one from its start.
  nextPosition = startPosition;
  if (CheckRange(&result)) {
    decoParam.box = contentOriginBox;
    if (target && (elementFlags & 1))
      calloutElement = static_cast<QVEMultiCalloutEle*>(target->AddMultiCallout(startPosition));
    const QVEHTMLStructureNode* base = FindBaseImage();
    // Without a base child the image section gets the empty range at the
    // block's end: it places nothing, the callouts are still recorded.
    const QVEHTMLStructureNode* baseEnd = base == node->partner ? base : base->partner;
    QVEHTMLImgSectionLayout image(options, structureDoc, blockProcessor, targetElement);
    InheritState(&image, base, baseEnd, Later(base->position, startPosition),
                 Earlier(baseEnd->position, endPosition));
    image.pendingMargin = 0;
    image.createOwnElement = false;
    image.ownElement = calloutElement;
    image.navigationBand = true;
    if (base == node->partner) {
      image.nextPosition = image.startPosition;
      result = 1;
    } else {
      result = image.Layout();
    }
    nextPosition = image.nextPosition;
    if (base != node->partner) {
      contentOrigin[0] = image.contentOrigin[0];
      contentOrigin[1] = image.contentOrigin[1];
      contentWidth = image.contentWidth;
      // The block's box runs from its own top down to the base's bottom.
      contentHeight = std::max(0.0, image.contentArea.box.y1 - contentArea.box.y0);
      paragraphSpacing = image.paragraphSpacing;
      trailingLineGap = image.trailingLineGap;
      lineCount = image.lineCount;
      firstBaseline = image.firstBaseline;
      lastBaseline = image.lastBaseline;
      lastLineBox = image.lastLineBox;
      firstPageTop = image.firstPageTop;
      startsAtPageTop = image.startsAtPageTop;
      leftFloats = image.leftFloats;
      rightFloats = image.rightFloats;
      floatFloor = image.floatFloor;
      MergeEmptyFlag(image);
      MergeKeepPoint(image);
    }
    if (result == 1) {
      // The callouts are never laid out: the flow resumes after the block.
      nextPosition = Later(nextPosition, node->partner->position);
      if (calloutElement) {
        calloutElement->SetNavigationRect(image.navigationBox);
        calloutElement->SetBegin(startPosition);
        calloutElement->SetEnd(nextPosition);
        CollectCallouts();
      }
    } else if (calloutElement && target) {
      target->RemoveChild(calloutElement);
      calloutElement = nullptr;
    }
  }
  CloseBox(result == 1);
  DropEmptyOrStamp(target, &calloutElement, node, nextPosition);
  CheckPageBreakAfter(&result);
  return result;
}

int32_t QVEHTMLMultiCalloutLayout::Measure(double* maxWidth, double* minWidth) {
  if (!maxWidth && !minWidth) return 3;
  if (maxWidth) *maxWidth = 0;
  if (minWidth) *minWidth = 0;
  if (!node || !node->partner || !structureDoc) return 3;
  const QVEHTMLStructureNode* base = FindBaseImage();
  int32_t result = 1;
  if (base != node->partner) {
    QVEHTMLImgSectionLayout image(options, structureDoc, blockProcessor, nullptr);
    image.node = base;
    image.endNode = base->partner;
    image.startPosition = base->position;
    image.endPosition = base->partner->position;
    image.decoParam = decoParam;
    image.scale = scale;
    image.pageBox = pageBox;
    image.contentBox = contentBox;
    image.contentArea = contentArea;
    image.contentOriginBox = contentOriginBox;
    result = image.Measure(maxWidth, minWidth);
  }
  ComputeBoxEdges(node, &boxEdges);
  const double sides = boxEdges.margin[1] + boxEdges.border[1] + boxEdges.padding[1] +
                       boxEdges.margin[3] + boxEdges.border[3] + boxEdges.padding[3];
  if (maxWidth) *maxWidth += sides;
  if (minWidth) *minWidth += sides;
  return result;
}
