#include "Engine/Epub/Layout/Header/QVEHTMLImgSectionLayout.h"

#include <algorithm>
#include <cmath>

#include "Engine/Epub/Html/Header/QVEHTMLTags.h"
#include "Engine/Epub/Layout/Header/QVEHTMLLayoutContext.h"
#include "Engine/Epub/Layout/Header/QVEHTMLMixedLayout.h"
#include "Engine/Epub/Layout/Header/QVEHTMLParaContext.h"
#include "Engine/Epub/Layout/Header/QVEHTMLParaLayout.h"
#include "Engine/Epub/Layout/Header/QVEHTMLSectionLayout.h"
#include "Engine/Epub/Layout/QVEHTMLFlowUtil.h"
#include "Engine/Epub/PageElements/Header/QVEBlockEle.h"
#include "Engine/Epub/PageElements/Header/QVEImgBlockEle.h"

using namespace QVEFlowUtil;

QVEHTMLImgSectionLayout::QVEHTMLImgSectionLayout(const QVEHTMLLayoutOptions* o,
                                                 const QVEHTMLStructureDoc* doc,
                                                 IHTMLBlockProcessor* processor, void* target)
    : QVEHTMLLayout(o, doc, processor, target) {}

QVEHTMLImgSectionLayout::~QVEHTMLImgSectionLayout() {
  delete layoutContext;
  delete paraContext;
}

int32_t QVEHTMLImgSectionLayout::BlockTypeFor(int32_t nodeType) {
  switch (nodeType) {
    case 1: case 10: return QVE_IMGBLOCK_STATIC;
    case 2: return QVE_IMGBLOCK_SINGLE;
    case 3: return QVE_IMGBLOCK_MULTIFRAME;
    case 4: return QVE_IMGBLOCK_CROSSPAGE;
    default: return 0;
  }
}

const QVEHTMLStructureNode* QVEHTMLImgSectionLayout::ChildElement(int32_t index) const {
  const QVEHTMLStructureNode* c = node->next;
  for (int32_t i = 0; i < index && IsElementStart(c); ++i) c = c->partner->next;
  return IsElementStart(c) && c != endNode ? c : nullptr;
}

bool QVEHTMLImgSectionLayout::AnalyseStructure() {
  const QVEHTMLStructureNode* e = endNode;
  if (!(node->position < e->position) || !(startPosition < endPosition)) {
    nextPosition = Earlier(e->position, endPosition);
    return false;
  }
  const QVEHTMLStructureNode* c1 = node->next;
  if (!c1) return false;
  if (c1 == e && node->position == e->position) return false;
  const auto hasObject = [&](const QVEHTMLStructureNode* n) {
    return structureDoc->ParagraphHasObject(n->position.paragraph);
  };
  if (node->position < c1->position && hasObject(node)) imagePosition = 0;
  titleCount = 0;
  if (c1 == e || !IsElementStart(c1)) return true;
  if (c1->tag == QVE_TAG_P) ++titleCount;
  const QVEHTMLStructureNode* s1 = c1->partner;
  const QVEHTMLStructureNode* c2 = s1->next;
  if (c2 && s1->position < c2->position && imagePosition < 0 && hasObject(s1)) imagePosition = 1;
  if (!c2 || c2 == e || !IsElementStart(c2)) return true;
  if (c2->tag == QVE_TAG_P) ++titleCount;
  const QVEHTMLStructureNode* s2 = c2->partner;
  if (s2->next && s2->position < s2->next->position && imagePosition < 0 && hasObject(s2))
    imagePosition = 2;
  return true;
}

void QVEHTMLImgSectionLayout::MergePart(const QVEHTMLLayout& part) {
  MergeStackedPart(part, &originTaken, &firstBaselineTaken);
  trailingLineGap = part.trailingLineGap;
  paragraphSpacing = part.paragraphSpacing;
  pendingMargin = part.pendingMargin;
  firstPageTop = part.firstPageTop;
  startsAtPageTop = part.startsAtPageTop;
}

int32_t QVEHTMLImgSectionLayout::LayoutImage() {
  const QVEHTMLStructureNode* r = node;
  for (int32_t i = 0; i < imagePosition; ++i) {
    const QVEHTMLStructureNode* c = r->next;
    if (!IsElementStart(c)) return 1;
    r = c->partner;
  }
  const QVEHTMLStructureNode* following = r->next;
  if (!following) return 1;
  QVEBlockEle* part = nullptr;
  if (ownElement && (elementFlags & 2)) {
    part = ownElement->GetImageGroup();
    if (!part) part = ownElement->CreateImageGroup(node->nodeType);
  }
  const QV_FLOWPOSITION s = Later(r->position, startPosition);
  const QV_FLOWPOSITION e = Earlier(following->position, endPosition);
  QVEHTMLMixedLayout mixed(options, structureDoc, blockProcessor, part);
  InheritState(&mixed, r, following, s, e);
  mixed.partOfElement = false;
  const int32_t result = mixed.Layout();
  MergePart(mixed);
  if (part) {
    part->SetBegin(r->position);
    part->SetEnd(following->position);
    QVEBoundary b;
    b.box = ToElementBox(mixed.contentArea.box);
    part->SetBoundary(b);
    part->SetContentBoundary(b);
    part->SetOuterBox(ToElementBox(mixed.contentOriginBox));
    if (!QVEBoxIsPoint(outerArea.box)) {
      QVEBoundary clip;
      clip.box = ToElementBox(mixed.outerArea.box);
      part->SetClipRequest(clip);
    }
  }
  double bottom = mixed.contentArea.box.y1;
  if (navigationBand) {
    const QV_BOX& m = mixed.contentArea.box;
    // Piece styles carry no spacing-suppression flag here, so the band
    // always keeps one paragraph spacing from the picture.
    const double t = m.y1 + paragraphSpacing;
    const double h = GetScaledFontSize();
    navigationBox = ToElementBox(QV_BOX(m.x0, t, m.x1, t + h));
    bottom = t + h;
  }
  MoveTop(&contentArea, bottom);
  if (!QVEBoxIsPoint(outerArea.box)) MoveTop(&outerArea, bottom);
  return result;
}

int32_t QVEHTMLImgSectionLayout::LayoutTitle(int32_t which) {
  const QVEHTMLStructureNode* child = ChildElement(which - 1);
  if (!child) return 1;
  QVEBlockEle* part = nullptr;
  if (ownElement && (elementFlags & 2)) {
    part = which == 1 ? ownElement->GetFirstTitleGroup() : ownElement->GetSecondTitleGroup();
    if (!part)
      part = which == 1 ? ownElement->CreateFirstTitleGroup(child->nodeType)
                        : ownElement->CreateSecondTitleGroup(child->nodeType);
  }
  const QV_FLOWPOSITION s = Later(child->position, startPosition);
  const QV_FLOWPOSITION e = Earlier(child->partner->position, endPosition);
  if (!(s < e)) return 1;
  QVEHTMLParaLayout para(options, structureDoc, blockProcessor, part);
  InheritState(&para, child, child->partner, s, e);
  para.makeOwnElement = 0;
  const int32_t result = para.Layout();
  MergePart(para);
  if (part) part->SetBegin(child->position);
  MoveTop(&contentArea, para.contentArea.box.y1);
  if (!QVEBoxIsPoint(outerArea.box)) MoveTop(&outerArea, para.contentArea.box.y1);
  return result;
}

void QVEHTMLImgSectionLayout::FinishBox(int32_t result, bool overfull) {
  contentHeight = contentArea.box.y0 - savedContentArea.box.y0;
  empty = contentHeight <= 0 ? 1 : 0;
  CreateParaContext(savedContentArea, savedOuterArea, boxEdges, ownElement, true, result == 1);
  paraContext->Close();
  savedContentArea = paraContext->area;
  savedOuterArea = paraContext->outerArea;
  TakeParaContextResults();
  if (overfull) {
    savedContentArea.box.y1 = savedContentArea.box.y0;
    savedOuterArea.box.y1 = savedOuterArea.box.y0;
    contentHeight = 0;
  }
  contentArea = savedContentArea;
  outerArea = savedOuterArea;
  DropFloatsAbove(contentArea.box.y1);
  if (ownElement && (elementFlags & 1) && result == 1 && createOwnElement) {
    QV_BOX b = ownElement->GetBoundary().box;
    b.y1 = std::max(b.y1, ownElement->GetContentBoundary().box.y1);
    ownElement->AddLineRecord(startPosition, nextPosition, b);
  }
  ApplyPositioning();
}

int32_t QVEHTMLImgSectionLayout::Layout() {
  stopNode = node;
  // A block that cannot be judged ends the page rather than failing it.
  if (!IsReady() || !endNode || !node->partner) return 2;
  if (ApplyClearance()) return 7;
  int32_t result = 1;
  if (CheckPageBreakBefore(&result)) return result;
  contentWidth = 0;
  contentHeight = 0;
  savedContentArea = contentArea;
  savedOuterArea = outerArea;

  ComputeBoxEdges(node, &boxEdges);
  CreateLayoutContext(savedContentArea, savedOuterArea, boxEdges, true);
  layoutContext->Open();
  savedContentArea = layoutContext->area;
  savedOuterArea = layoutContext->outerArea;
  contentOriginBox = layoutContext->originBox;

  trailingLineGap = 0;
  paragraphSpacing = 0;
  pendingMargin = 0;
  contentArea = savedContentArea;
  outerArea = savedOuterArea;
  contentOrigin[0] = contentArea.box.x0;
  contentOrigin[1] = contentArea.box.y0;
  nextPosition = startPosition;

  bool overfull = false;
  auto* target = static_cast<QVEBlockEle*>(targetElement);
  if (AnalyseStructure()) {
    if (CheckRange(&result)) {
      decoParam.box = contentOriginBox;
      if (createOwnElement) {
        const int32_t type = BlockTypeFor(node->nodeType);
        if (target && (elementFlags & 1) && type != 0) {
          ownElement = static_cast<QVEImgBlockEle*>(target->AddImageBlock(type, startPosition));
          if (ownElement) ownElement->SetArrangement(imagePosition);
        }
      } else if (ownElement) {
        ownElement->SetArrangement(imagePosition);
      }
      const auto run = [&](int32_t part) { return part == 0 ? LayoutImage() : LayoutTitle(part); };
      int32_t order[3] = {-1, -1, -1};
      switch (imagePosition) {
        case 2: order[0] = 1; order[1] = 2; order[2] = 0; break;
        case 1:
          order[0] = 1;
          order[1] = 0;
          if (titleCount == 2) order[2] = 2;
          break;
        case 0:
          order[0] = 0;
          if (titleCount >= 1) order[1] = 1;
          if (titleCount == 2) order[2] = 2;
          break;
        default: break;
      }
      for (int32_t part : order) {
        if (part < 0) continue;
        result = run(part);
        if (result == 2) break;
      }
    } else {
      overfull = contentArea.box.y0 > contentArea.box.y1;
    }
  }
  FinishBox(result, overfull);

  if (result != 1) {
    if (startPosition == referenceStart) {
      // At the page top the block stays, overflowing: it can go nowhere else.
      result = 1;
    } else {
      nextPosition = startPosition;
      if (createOwnElement && ownElement && target) {
        target->RemoveChild(ownElement);
        ownElement = nullptr;
      }
    }
  }
  // A borrowed element stays even when empty: its owner decides.
  DropEmptyOrStamp(createOwnElement ? target : nullptr, &ownElement, node, nextPosition);
  CheckPageBreakAfter(&result);
  return result;
}

int32_t QVEHTMLImgSectionLayout::Measure(double* maxWidth, double* minWidth) {
  return QVEHTMLSectionLayout::MeasureAsSection(*this, maxWidth, minWidth);
}
