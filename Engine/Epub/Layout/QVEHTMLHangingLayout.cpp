#include "Engine/Epub/Layout/Header/QVEHTMLHangingLayout.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Engine/Epub/Html/Header/HTMLPieceStyle.h"
#include "Engine/Epub/Layout/Header/QVEHTMLBlockLayout.h"
#include "Engine/Epub/Layout/Header/QVEHTMLLayoutContext.h"
#include "Engine/Epub/Layout/Header/QVEHTMLParaContext.h"
#include "Engine/Epub/Layout/Header/QVEHTMLSectionLayout.h"
#include "Engine/Epub/Layout/QVEHTMLFlowUtil.h"
#include "Engine/Epub/PageElements/Header/QVEBlockEle.h"

using namespace QVEFlowUtil;

namespace {

constexpr int32_t kHangingNodeType = 15;
constexpr int32_t kBaseNodeType = 16;
constexpr int32_t kContentNodeType = 17;
constexpr int32_t kLeaderDotted = 1;
constexpr double kTolerance = 0.0001;
constexpr wchar_t kLeaderDot[] = {0x00B7, 0};

}  // namespace

QVEHTMLHangingLayout::QVEHTMLHangingLayout(const QVEHTMLLayoutOptions* o,
                                           const QVEHTMLStructureDoc* doc,
                                           IHTMLBlockProcessor* processor, void* target)
    : QVEHTMLLayout(o, doc, processor, target) {}

QVEHTMLHangingLayout::~QVEHTMLHangingLayout() {
  delete layoutContext;
  delete paraContext;
}

bool QVEHTMLHangingLayout::CheckStructure() {
  if (!node || !endNode || !(node->position < endNode->position) ||
      node->nodeType != kHangingNodeType)
    return false;
  const QVEHTMLStructureNode* base = node->next;
  if (!IsElementStart(base) || base->nodeType != kBaseNodeType ||
      !(base->position < base->partner->position) || node->position < base->position)
    return false;
  const QVEHTMLStructureNode* content = base->partner->next;
  if (!IsElementStart(content) || base->partner->position < content->position ||
      content->nodeType != kContentNodeType || !(content->position < content->partner->position))
    return false;
  const QVEHTMLStructureNode* after = content->partner->next;
  if (!after || content->partner->position < after->position) return false;
  baseNode = base;
  contentNode = content;
  return true;
}

void QVEHTMLHangingLayout::TakePartResults(const QVEHTMLLayout& part) {
  nextPosition = part.nextPosition;
  stopNode = part.stopNode;
  if (!firstLineTaken && part.lineCount > 0) {
    firstBaseline = part.firstBaseline;
    firstLineTaken = true;
  }
  lastBaseline = part.lastBaseline;
  lastLineBox = part.lastLineBox;
  pendingMargin = part.pendingMargin;
  trailingLineGap = part.trailingLineGap;
  paragraphSpacing = part.paragraphSpacing;
  firstPageTop = part.firstPageTop;
  startsAtPageTop = part.startsAtPageTop;
  leftFloats = part.leftFloats;
  rightFloats = part.rightFloats;
  floatFloor = part.floatFloor;
  MergeEmptyFlag(part);
}

QVEPageXElement* QVEHTMLHangingLayout::PartElement(const QVEHTMLStructureNode* part,
                                                   const QV_FLOWPOSITION& start) {
  if (!ownElement) return nullptr;
  if (!(elementFlags & 1)) return ownElement;
  QVEBlockEle* child = static_cast<QVEBlockEle*>(ownElement)->AddChildBlock(QVE_ELE_BLOCK, start);
  if (!child) return ownElement;
  child->SetNodeCode(part->nodeType);
  child->SetNode(part);
  return child;
}

void QVEHTMLHangingLayout::DropOrStamp(QVEPageXElement** element) {
  if (!*element || *element == ownElement) return;
  if ((*element)->IsEmpty()) {
    static_cast<QVEBlockEle*>(ownElement)->RemoveChild(*element);
    *element = nullptr;
  } else {
    (*element)->SetEnd(nextPosition);
    (*element)->SetLayoutEnd(nextPosition);
  }
}

int32_t QVEHTMLHangingLayout::LayoutBase() {
  if (!(startPosition < baseNode->partner->position)) return 1;  // finished on an earlier page
  const QV_FLOWPOSITION s = Later(baseNode->position, startPosition);
  const QV_FLOWPOSITION e = Earlier(baseNode->partner->position, endPosition);
  baseElement = PartElement(baseNode, s);
  QVEHTMLSectionLayout section(options, structureDoc, blockProcessor, baseElement);
  section.createElement = false;
  InheritState(&section, baseNode, baseNode->partner, s, e);
  section.resumePath = resumePath;
  const int32_t result = section.Layout();
  TakePartResults(section);
  lineCount = section.lineCount;
  contentOrigin[0] = section.contentOrigin[0];
  contentOrigin[1] = section.contentOrigin[1];
  contentWidth = section.contentWidth;
  baseBottom = section.contentArea.box.y1;
  const double top = result == 1 && !QVEBoxIsPoint(lastLineBox) ? lastLineBox.y0 : baseBottom;
  MoveTop(&contentArea, top);
  if (!QVEBoxIsPoint(outerArea.box)) MoveTop(&outerArea, top);
  DropOrStamp(&baseElement);
  return result;
}

bool QVEHTMLHangingLayout::FitsBesideBase(double rightLimit, double outerRight) {
  const double f = GetScaledFontSize();
  QVEHTMLSectionLayout trial(options, structureDoc, blockProcessor, nullptr);
  trial.node = contentNode;
  trial.endNode = contentNode->partner;
  trial.startPosition = contentNode->position;
  trial.endPosition = contentNode->partner->position;
  trial.pageBox = pageBox;
  trial.contentBox = contentBox;
  trial.layoutMode = layoutMode;
  trial.referenceStart = referenceStart;
  const QV_BOX box(lastLineBox.x1, lastLineBox.y0, rightLimit, contentArea.box.y1);
  trial.contentArea = QVEBoundary{};
  trial.contentArea.box = box;
  trial.contentOriginBox = box;
  if (!QVEBoxIsPoint(outerArea.box)) {
    trial.outerArea = QVEBoundary{};
    trial.outerArea.box = QV_BOX(lastLineBox.x1, lastLineBox.y0, outerRight, contentArea.box.y1);
  }
  trial.firstPageTop = 0;
  trial.startsAtPageTop = 0;
  trial.writingMode[0] = writingMode[0];
  trial.writingMode[1] = writingMode[1];
  trial.decoParam = decoParam;
  trial.trailingLineGap = trailingLineGap;
  trial.paragraphSpacing = paragraphSpacing;
  trial.scale = scale;
  trial.elementFlags = 0;
  trial.ancestors = ancestors;
  trial.ancestors.push_back(this);
  if (trial.Layout() != 1 || trial.lineCount > 1) return false;
  if (trial.contentArea.box.y1 > lastLineBox.y1 + kTolerance) return false;
  return std::fabs(rightLimit - lastLineBox.x1) - trial.contentWidth >= 2 * f;
}

int32_t QVEHTMLHangingLayout::LayoutContent() {
  const QV_FLOWPOSITION s = Later(contentNode->position, startPosition);
  const QV_FLOWPOSITION e = Earlier(contentNode->partner->position, endPosition);
  double rightLimit = contentArea.box.x1;
  if (!savedContentArea.left.empty() && !savedContentArea.right.empty() &&
      !contentArea.right.empty())
    rightLimit = contentArea.right.front().x;
  const double outerRight = QVEBoxIsPoint(outerArea.box) ? 0 : outerArea.box.x1;
  const bool whole = s == contentNode->position && e == contentNode->partner->position;
  const bool shortRange = e.paragraph - s.paragraph <= 1;
  placedBeside = whole && shortRange && !QVEBoxIsPoint(lastLineBox) &&
                 FitsBesideBase(rightLimit, outerRight);
  const QV_BOX line = lastLineBox;
  const double baseBaseline = lastBaseline;

  contentElement = PartElement(contentNode, s);
  QVEHTMLSectionLayout section(options, structureDoc, blockProcessor, contentElement);
  section.createElement = false;
  if (!placedBeside) {
    MoveTop(&contentArea, baseBottom);
    if (!QVEBoxIsPoint(outerArea.box)) MoveTop(&outerArea, baseBottom);
  }
  InheritState(&section, contentNode, contentNode->partner, s, e);
  if (placedBeside) {
    // The trial showed one line ending on the base's; the area keeps the
    // page's bottom so that rounding in the line height cannot push it out.
    const QV_BOX beside(line.x1, line.y0, rightLimit, std::max(line.y1, contentArea.box.y1));
    section.contentArea = QVEBoundary{};
    section.contentArea.box = beside;
    section.contentOriginBox = QV_BOX(line.x1, line.y0, rightLimit, line.y1);
    section.pendingMargin = 0;
    if (!QVEBoxIsPoint(outerArea.box)) {
      section.outerArea = QVEBoundary{};
      section.outerArea.box = QV_BOX(line.x1, line.y0, outerRight, line.y1);
    }
  }
  section.resumePath = resumePath;
  const int32_t result = section.Layout();
  TakePartResults(section);
  if (placedBeside) {
    MoveTop(&contentArea, baseBottom);
    if (!QVEBoxIsPoint(outerArea.box)) MoveTop(&outerArea, baseBottom);
  } else {
    lineCount += section.lineCount;
    contentOrigin[0] = std::min(contentOrigin[0], section.contentOrigin[0]);
    contentOrigin[1] = std::min(contentOrigin[1], section.contentOrigin[1]);
    contentWidth = std::max(contentWidth, section.contentWidth);
    MoveTop(&contentArea, section.contentArea.box.y1);
    if (!QVEBoxIsPoint(outerArea.box)) MoveTop(&outerArea, section.contentArea.box.y1);
  }
  DropOrStamp(&contentElement);
  if (placedBeside && contentElement) {
    const double dy = baseBaseline - section.firstBaseline;
    if (dy != 0 && contentElement != ownElement) contentElement->Offset(0, dy);
    // The leader runs up to the content's first glyph (right-aligned
    // content starts well right of its box).
    double contentLeft = section.contentOrigin[0];
    std::vector<QVEPageElement*> leaves;
    contentElement->CollectElements(&leaves);
    bool found = false;
    for (QVEPageElement* e : leaves) {
      if (e->GetKind() != QVE_ELE_TEXT) continue;
      const double x = static_cast<QVEPageAtomElement*>(e)->GetBox().x0;
      contentLeft = found ? std::min(contentLeft, x) : x;
      found = true;
    }
    DrawLeader(line.x1, line.y0, contentLeft, line.y1, baseBaseline);
  }
  // The summary keeps the base's last line: the content sits on it.
  if (placedBeside) {
    lastBaseline = baseBaseline;
    lastLineBox = line;
  }
  return result;
}

void QVEHTMLHangingLayout::DrawLeader(double left, double top, double right, double bottom,
                                      double baseline) {
  const double g = GetScaledFontSize();
  if (!ownElement || !node->style || node->style->hangingStyle != kLeaderDotted) return;
  if (left == right && top == bottom) return;
  if (std::fabs(right - left) < 2 * g) return;
  // The dots take the base's last text style, in the block's size.
  HTMLPieceStyle style;
  const HTMLContentPiece* first =
      structureDoc
          ->GetAtomIterator(static_cast<uint32_t>(baseNode->position.paragraph),
                            static_cast<uint32_t>(baseNode->position.atom))
          .GetCurrent()
          .first;
  if (first && first->kind == 3 && first->style) style = *first->style;
  if (node->style->color.kind >= 0) style.color = node->style->color.color;
  style.fontSize = GetNodeFontSize();
  style.textDecoration = 0;
  HTMLContentPiece dot;
  dot.kind = 3;
  dot.text = kLeaderDot;
  dot.style = &style;
  auto* own = static_cast<QVEBlockEle*>(ownElement);
  const size_t before = own->GetContentPass().size();
  QVEHTMLBlockLayout leader(options, structureDoc, blockProcessor, own);
  leader.node = node;
  leader.endNode = node->partner;
  leader.startPosition = startPosition;
  leader.endPosition = startPosition;
  leader.contentArea = QVEBoundary{};
  // One font size of room below the line: the dots' own line may be a
  // little taller than the base's; they are set on its baseline after.
  leader.contentArea.box = QV_BOX(left + g / 4, top, right - g / 4, bottom + g);
  leader.contentOriginBox = leader.contentArea.box;
  leader.pageBox = pageBox;
  leader.contentBox = contentBox;
  leader.decoParam = decoParam;
  leader.scale = scale;
  leader.writingMode[0] = writingMode[0];
  leader.writingMode[1] = writingMode[1];
  leader.elementFlags = static_cast<uint8_t>(elementFlags | 8);
  if (leader.LayoutSinglePiece(dot) != 1) return;
  const double dy = baseline - leader.singlePieceBaseline;
  if (dy == 0) return;
  const std::vector<QVEPageElement*>& pass = own->GetContentPass();
  for (size_t i = before; i < pass.size(); ++i) pass[i]->Offset(0, dy);
}

int32_t QVEHTMLHangingLayout::Layout() {
  stopNode = node;
  // A block that cannot be judged ends the page rather than failing it.
  if (!IsReady() || !node->partner) return 2;
  if (ApplyClearance()) return 7;
  if (!CheckStructure()) {
    QVEHTMLSectionLayout section(options, structureDoc, blockProcessor, targetElement);
    InheritState(&section, node, endNode, startPosition, endPosition);
    section.resumePath = resumePath;
    const int32_t r = section.Layout();
    TakePartResults(section);
    lineCount = section.lineCount;
    contentOrigin[0] = section.contentOrigin[0];
    contentOrigin[1] = section.contentOrigin[1];
    contentWidth = section.contentWidth;
    contentHeight = section.contentHeight;
    contentArea = section.contentArea;
    return r;
  }
  int32_t result = 1;
  if (CheckPageBreakBefore(&result)) return result;
  contentHeight = 0;
  contentWidth = 0;
  savedContentArea = contentArea;
  savedOuterArea = outerArea;
  ComputeBoxEdges(node, &boxEdges);
  CreateLayoutContext(savedContentArea, savedOuterArea, boxEdges, StartsAtNode());
  layoutContext->Open();
  savedContentArea = layoutContext->area;
  savedOuterArea = layoutContext->outerArea;
  contentOriginBox = layoutContext->originBox;
  contentArea = savedContentArea;
  outerArea = savedOuterArea;
  contentOrigin[0] = contentArea.box.x0;
  contentOrigin[1] = contentArea.box.y0;

  bool overfull = false;
  // No room left on the page: the block resumes on the next one from its start.
  nextPosition = startPosition;
  if (CheckRange(&result)) {
    decoParam.box = contentOriginBox;
    ownElement = createElement ? CreateBlockElement(kHangingNodeType)
                               : static_cast<QVEPageXElement*>(targetElement);
    result = LayoutBase();
    if (result == 1) result = LayoutContent();
  } else {
    overfull = contentArea.box.y0 > contentArea.box.y1;
  }

  contentHeight = contentArea.box.y0 - savedContentArea.box.y0;
  empty = contentHeight <= 0 ? 1 : 0;
  QVEPageXElement* boxOwner = ownElement != targetElement ? ownElement : nullptr;
  CreateParaContext(savedContentArea, savedOuterArea, boxEdges, boxOwner, StartsAtNode(),
                    result == 1);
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
  ApplyPositioning();

  if (ownElement && ownElement != targetElement) {
    if (ownElement->IsEmpty()) {
      static_cast<QVEBlockEle*>(targetElement)->RemoveChild(ownElement);
      ownElement = nullptr;
    } else {
      ownElement->SetNode(node);
      ownElement->SetEnd(nextPosition);
      ownElement->SetLayoutEnd(nextPosition);
    }
  }
  if (CheckPageBreakInside(&result)) {
    // Moved whole to the next page, elements and all.
    if (ownElement && ownElement != targetElement) {
      RemoveElement(ownElement);
      ownElement = nullptr;
    }
  } else {
    CheckPageBreakAfter(&result);
  }
  return result;
}

int32_t QVEHTMLHangingLayout::Measure(double* maxWidth, double* minWidth) {
  return QVEHTMLSectionLayout::MeasureAsSection(*this, maxWidth, minWidth);
}
