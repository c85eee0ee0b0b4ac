#include "Engine/Epub/Layout/Header/QVEHTMLPreSectionLayout.h"

#include <algorithm>
#include <cmath>

#include "Engine/Epub/Base/Header/QVESettings.h"
#include "Engine/Epub/Html/Header/QVEHTMLTags.h"
#include "Engine/Epub/Layout/Header/QVEHTMLLayoutContext.h"
#include "Engine/Epub/Layout/Header/QVEHTMLParaContext.h"
#include "Engine/Epub/Layout/Header/QVEHTMLSectionLayout.h"
#include "Engine/Epub/Layout/Header/QVEPreBlockWidthCache.h"
#include "Engine/Epub/PageElements/Header/QVEBlockEle.h"

QVEHTMLPreSectionLayout::QVEHTMLPreSectionLayout(const QVEHTMLLayoutOptions* o,
                                                 const QVEHTMLStructureDoc* doc,
                                                 IHTMLBlockProcessor* processor, void* target)
    : QVEHTMLLayout(o, doc, processor, target) {}

QVEHTMLPreSectionLayout::~QVEHTMLPreSectionLayout() {
  delete layoutContext;
  delete paraContext;
}

QVEPreBlockWidthCache* QVEHTMLPreSectionLayout::WidthCache() const {
  if (!options || !options->preBlockCacheSlot) return nullptr;
  return *static_cast<QVEPreBlockWidthCache* const*>(options->preBlockCacheSlot);
}

int32_t QVEHTMLPreSectionLayout::MeasureRange(double* maxWidth, double* minWidth,
                                              bool decoration) {
  return QVEHTMLSectionLayout::MeasureAsSection(*this, maxWidth, minWidth, decoration);
}

int32_t QVEHTMLPreSectionLayout::Measure(double* maxWidth, double* minWidth) {
  return MeasureRange(maxWidth, minWidth, true);
}

void QVEHTMLPreSectionLayout::DecideCodeBlock() {
  elementKind = QVE_ELE_BLOCK;
  if (!QVE_GetPreBlockSwitch() || (!contentArea.left.empty() && !contentArea.right.empty())) {
    codeClass = 0;  // floats beside it, or switched off: an ordinary block
    return;
  }
  if (codeClass != 33) {
    codeClass = 32;
    return;
  }
  QVEPreBlockWidthCache* cache = WidthCache();
  double width = cache ? cache->GetWidth(node->position) : -1;
  if (width == -1) {
    double mx = 0;
    if (MeasureRange(&mx, nullptr, false) != 1) return;
    width = mx;
    if (cache) cache->SetWidth(node->position, width);
  }
  if (width <= 0 || width <= std::fabs(contentOriginBox.x1 - contentOriginBox.x0)) return;
  outerArea = contentArea;
  outerArea.box.x1 = outerArea.box.x0 + width;
  elementKind = QVE_ELE_PREBLOCK;
}

int32_t QVEHTMLPreSectionLayout::Layout() {
  stopNode = node;
  // A block with no room left on the page resumes where it starts: the
  // page before it ends there (an unset position would end it at the
  // chapter's start, and the pages after would skip what came before).
  nextPosition = startPosition;
  if (!IsReady()) return 3;
  if (ApplyClearance()) return 7;
  int32_t result = 1;
  if (CheckPageBreakBefore(&result)) return result;

  ComputeBoxEdges(node, &boxEdges);
  if (prepareArea) {
    CreateLayoutContext(contentArea, outerArea, boxEdges, StartsAtNode());
    layoutContext->Open();
    contentArea = layoutContext->area;
    outerArea = layoutContext->outerArea;
    contentOriginBox = layoutContext->originBox;
  }
  contentOrigin[0] = contentArea.box.x0;
  contentOrigin[1] = contentArea.box.y0;
  auto* target = static_cast<QVEBlockEle*>(targetElement);

  if (CheckRange(&result)) {
    decoParam.box = contentOriginBox;
    codeClass = static_cast<uint32_t>(std::max(0, node->nodeType));
    DecideCodeBlock();
    if (target && (elementFlags & 1)) {
      if (createOwnElement && node->tag != QVE_TAG_BODY) {
        ownElement = target->AddChildBlock(static_cast<int32_t>(elementKind), startPosition);
        if (ownElement) ownElement->SetNodeCode(static_cast<int32_t>(codeClass));
      } else {
        ownElement = target;
      }
      if (ownElement) ownElement->SetKind(static_cast<int32_t>(elementKind));
    }
    QVEHTMLSectionLayout s(options, structureDoc, blockProcessor, ownElement);
    InheritState(&s, node, endNode, startPosition, endPosition);
    if (elementKind == QVE_ELE_PREBLOCK) {
      // Unwrapped: the lines run the whole natural width.
      s.contentArea = outerArea;
      s.contentOriginBox = outerArea.box;
      s.contentOriginBox.y1 = s.contentOriginBox.y0;
      s.decoParam.box = s.contentOriginBox;
    }
    s.pendingMargin = 0;
    s.useParaContext = false;
    s.createElement = false;
    s.prepareArea = false;
    s.resumePath.swap(resumePath);
    result = s.Layout();
    stopNode = s.stopNode;
    nextPosition = s.nextPosition;
    contentOrigin[0] = s.contentOrigin[0];
    contentOrigin[1] = s.contentOrigin[1];
    contentWidth = s.contentWidth;
    contentHeight = s.contentHeight;
    trailingLineGap = s.trailingLineGap;
    paragraphSpacing = s.paragraphSpacing;
    lineCount = s.lineCount;
    firstBaseline = s.firstBaseline;
    lastBaseline = s.lastBaseline;
    lastLineBox = s.lastLineBox;
    firstPageTop = s.firstPageTop;
    startsAtPageTop = s.startsAtPageTop;
    leftFloats = s.leftFloats;
    rightFloats = s.rightFloats;
    floatFloor = s.floatFloor;
    MergeEmptyFlag(s);
    MergeKeepPoint(s);
  }

  if (useParaContext) {
    CreateParaContext(contentArea, outerArea, boxEdges, ownElement, StartsAtNode(), result == 1);
    paraContext->Close();
    contentArea = paraContext->area;
    outerArea = paraContext->outerArea;
    TakeParaContextResults();
  }
  const bool emptyNode = !(node->position < node->partner->position);
  if (ownElement && !emptyNode && result == 1 && (elementFlags & 1) &&
      elementKind == QVE_ELE_PREBLOCK) {
    if (elementFlags == 9) ownElement->ClearLayout();
    QV_BOX b = ownElement->GetBoundary().box;
    b.y1 = std::max(b.y1, ownElement->GetContentBoundary().box.y1);
    ownElement->AddLineRecord(startPosition, nextPosition, b);
  }
  ApplyPositioning();

  if (ownElement && ownElement != target && ownElement->IsEmpty()) {
    target->RemoveChild(ownElement);
    ownElement = nullptr;
  }
  if (ownElement) {
    ownElement->SetNode(node);
    ownElement->SetEnd(nextPosition);
    ownElement->SetLayoutEnd(nextPosition);
    if (!useParaContext) {
      QVEBoundary b;
      b.box = ToElementBox(contentArea.box);
      ownElement->SetBoundary(b);
      ownElement->SetContentBoundary(b);
      QVEBoundary clip;
      clip.box = ToElementBox(outerArea.box);
      ownElement->SetClipRequest(clip);
    }
  }
  // The parent never sees the widened box.
  if (!(outerArea.box.x0 == outerArea.box.x1 && outerArea.box.y0 == outerArea.box.y1))
    outerArea = QVEBoundary{};
  return result;
}
