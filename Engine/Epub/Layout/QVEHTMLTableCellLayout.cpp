#include "Engine/Epub/Layout/Header/QVEHTMLTableCellLayout.h"

#include <algorithm>
#include <cmath>

#include "Engine/Epub/Base/Header/QVESettings.h"
#include "Engine/Epub/Html/Header/QVEHTMLTags.h"
#include "Engine/Epub/Layout/Header/QVEHTMLBlockLayout.h"
#include "Engine/Epub/Layout/Header/QVEHTMLLayoutContext.h"
#include "Engine/Epub/Layout/Header/QVEHTMLParaContext.h"
#include "Engine/Epub/Layout/Header/QVEHTMLParaLayout.h"
#include "Engine/Epub/Layout/Header/QVEHTMLSectionLayout.h"
#include "Engine/Epub/PageElements/Header/QVEBlockEle.h"

namespace {

constexpr int32_t kDivideCellType = 36;
constexpr int32_t kSubcellParagraphType = 31;
constexpr int32_t kAlignBaseline = 0;
constexpr int32_t kAlignMiddle = 5;
constexpr int32_t kAlignBottom = 6;

double Finite(double v) { return std::isfinite(v) ? v : 0; }

}  // namespace

bool QVEStyleHasBackground(const QVEHTMLNodeStyle& s) {
  return s.backgroundColor.kind == 0 || s.backgroundImageKind == 0;
}

bool QVEStyleHasBorder(const QVEHTMLNodeStyle& s) {
  const QVECSSBorderValues& b = s.borders;
  return b.top.style != -1 || b.bottom.style != -1 || b.left.style != -1 || b.right.style != -1;
}

void QVEResolveTableBoxBorder(const QVEHTMLNodeStyle& st, double f, double w, double h, double sc,
                              QVETableBoxBorder* out) {
  *out = QVETableBoxBorder{};
  QVEResolveBorderRadii(st, f, w, sc, out->radii);
  QVEResolveBorders(st, f, w, sc, out->sides);
  QVEResolveBorderLengths(st, f, w, h, sc, out->lengths.v);
  QVEBoxShadowRecord shadow;
  QVEResolveBoxShadow(st, f, w, sc, &shadow);
  out->shadow.inset = shadow.inset;
  out->shadow.offsetX = Finite(shadow.offsetX);
  out->shadow.offsetY = Finite(shadow.offsetY);
  out->shadow.blur = Finite(shadow.blur);
  out->shadow.spread = Finite(shadow.spread);
  out->shadow.color = shadow.color;
}

uint32_t QVEClampColumnSpan(int32_t span) {
  return span >= 1 && static_cast<uint32_t>(span) <= kQVEMaxColumnSpan
             ? static_cast<uint32_t>(span)
             : 1;
}

uint32_t QVEClampRowSpan(int32_t span) {
  return span >= 1 && static_cast<uint32_t>(span) <= kQVEMaxRowSpan ? static_cast<uint32_t>(span)
                                                                     : 1;
}

bool QVEIsLegacyTableMode(const QVEHTMLLayoutOptions* o) {
  return o && o->productBook && o->formatVersion <= 0x205FF;
}

QVEHTMLTableCellLayout::QVEHTMLTableCellLayout(const QVEHTMLLayoutOptions* o,
                                               const QVEHTMLStructureDoc* doc,
                                               IHTMLBlockProcessor* processor, void* target)
    : QVEHTMLLayout(o, doc, processor, target) {}

QVEHTMLTableCellLayout::~QVEHTMLTableCellLayout() {
  delete layoutContext;
  delete paraContext;
}

bool QVEHTMLTableCellLayout::HasEmptyRange() const {
  return !cell || !cell->openingNode || !cell->closingNode ||
         !(cell->openingNode->position < cell->closingNode->position);
}

bool QVEHTMLTableCellLayout::IsDivideCell() const {
  if (!cell || !node || node->nodeType != kDivideCellType || !node->style) return false;
  const QVEHTMLNodeStyle& s = *node->style;
  return s.divideType != -1 && s.divideType != 1 && s.divideStyle != -1 &&
         s.divideLine.style != -1 && s.divideRatio > 0;
}

int32_t QVEHTMLTableCellLayout::MeasureContent() {
  if (!cell || !node || !endNode) return 3;
  double mx = 0, mn = 0;
  int32_t r;
  if (QVEIsLegacyTableMode(options)) {
    QVEHTMLBlockLayout b(options, structureDoc, blockProcessor, nullptr);
    b.node = node;
    b.endNode = endNode;
    b.startPosition = node->position;
    b.endPosition = endNode->position;
    b.decoParam = decoParam;
    b.scale = scale;
    b.pageBox = pageBox;
    b.contentBox = contentBox;
    r = b.Measure(&mx, &mn);
  } else {
    QVEHTMLSectionLayout s(options, structureDoc, blockProcessor, nullptr);
    InheritState(&s, node, endNode, node->position, endNode->position);
    s.measureDecoration = false;
    r = s.Measure(&mx, &mn);
  }
  ComputeBoxEdges(node, &boxEdges);
  const QVEBoxEdges& e = boxEdges;
  const double sides = e.border[3] + e.padding[3] + e.border[1] + e.padding[1];
  maxContentWidth = Finite(mx + sides);
  minContentWidth = Finite(mn + sides);
  if (IsDivideCell()) {
    maxContentWidth *= 2;
    minContentWidth *= 2;
  }
  return r;
}

int32_t QVEHTMLTableCellLayout::Measure(double* maxWidth, double* minWidth) {
  if (!maxWidth && !minWidth) return 3;
  if (maxWidth) *maxWidth = 0;
  if (minWidth) *minWidth = 0;
  const int32_t r = MeasureContent();
  if (maxWidth) *maxWidth = maxContentWidth;
  if (minWidth) *minWidth = minContentWidth;
  return r;
}

int32_t QVEHTMLTableCellLayout::Layout() {
  if (!cell || !node || !endNode) return 3;
  // An empty cell after the row's end still gets its box.
  if (endPosition < startPosition) endPosition = startPosition;
  savedArea = contentArea;
  scale = cellScale;
  ComputeBoxEdges(node, &boxEdges);
  const QVEBoxEdges& e = boxEdges;
  QV_BOX cb = contentArea.box;
  cb.x0 += e.border[3] + e.padding[3];
  cb.x1 -= e.border[1] + e.padding[1];
  cb.y0 += e.border[0] + e.padding[0];
  cb.y1 -= e.border[2] + e.padding[2];
  contentBox_ = cb;
  contentOriginBox = cb;
  if (inheritedFlags[1] && e.height > 0)
    contentOriginBox.y1 = std::min(cb.y0 + e.height, contentBox.y1);
  QVEBlockEle* element = CellElement();
  if (element) {
    element->SetBegin(startPosition);
    element->SetNode(node);
  }
  contentArea.box = cb;
  nextPosition = startPosition;
  int32_t r;
  if (QVEIsLegacyTableMode(options)) {
    QVEHTMLBlockLayout b(options, structureDoc, blockProcessor, element);
    InheritState(&b, node, endNode, startPosition, endPosition);
    b.scale = cellScale;
    r = b.Layout();
    nextPosition = b.nextPosition;
    firstBaseline = b.firstBaseline;
    contentHeight = b.contentHeight;
    if ((r == 1 || r == 2) && element) {
      b.CreateElements();
      element->SetEnd(nextPosition);
    }
    if (r == 6) r = 1;
  } else {
    QVEHTMLSectionLayout s(options, structureDoc, blockProcessor, element);
    s.createElement = false;
    s.prepareArea = false;
    s.useParaContext = false;
    InheritState(&s, node, endNode, startPosition, endPosition);
    s.scale = cellScale;
    s.pendingMargin = 0;
    r = s.Layout();
    nextPosition = s.nextPosition;
    firstBaseline = s.firstBaseline;
    contentHeight = s.contentHeight;
    if (r == 6) r = 1;
  }
  CloseCellBox(true);
  return r;
}

void QVEHTMLTableCellLayout::CloseCellBox(bool withPaddings) {
  const QVEBoxEdges& e = boxEdges;
  QV_BOX content = contentBox_;
  content.y1 = content.y0 + std::max(0.0, contentHeight);
  QV_BOX b = content;
  if (withPaddings) {
    b.x0 -= e.padding[3];
    b.x1 += e.padding[1];
    b.y0 -= e.padding[0];
    b.y1 += e.padding[2];
  }
  b.x0 -= e.border[3];
  b.x1 += e.border[1];
  b.y0 -= e.border[0];
  b.y1 += e.border[2];
  contentHeight = height = b.y1 - b.y0;
  savedArea.box = b;
  if (QVEBlockEle* element = CellElement()) {
    element->SetEnd(nextPosition);
    QVEBoundary first = savedArea;
    element->SetBoundary(first);
    QVEBoundary second;
    second.box = content;
    element->SetContentBoundary(second);
    element->SetOuterBox(contentOriginBox);
  }
}

void QVEHTMLTableCellLayout::AlignAndDecorate(const QVEHTMLNodeStyle* rowStyle,
                                              const QV_BOX& given, double rowFirstBaseline) {
  QVEBlockEle* element = CellElement();
  if ((given.x0 == given.x1 && given.y0 == given.y1) || !rowStyle || !element ||
      !(elementFlags & 2) || !node || !node->style)
    return;
  const QVEHTMLNodeStyle& st = *node->style;
  QV_BOX box = given;
  if (!IsDivideCell()) {
    const int32_t align = st.verticalAlign.kind;
    double move = 0;
    if (RowSpan() != 1) {
      // The logical row settles a spanning cell's height.
      box = savedArea.box;
      if (align == kAlignBaseline) move = rowFirstBaseline - firstBaseline;
    } else if (align == kAlignBaseline) {
      move = rowFirstBaseline - firstBaseline;
    } else if (align == kAlignBottom) {
      move = (box.y1 - box.y0) - height;
    } else if (align == kAlignMiddle) {
      move = ((box.y1 - box.y0) - height) * 0.5;
    }
    move = Finite(move);
    if (move != 0) element->OffsetContent(0, move);
  }
  QVEBoundary first;
  first.box = box;
  element->SetBoundary(first);
  element->SetOuterBox(box);

  // Rows have no element: a cell without its own background or border
  // draws the row's.
  const double f = GetNodeFontSize(), sc = GetLengthScale();
  const double w = box.x1 - box.x0, h = box.y1 - box.y0;
  QVETableBoxBorder own, row;
  QVEResolveTableBoxBorder(st, f, w, h, sc, &own);
  QVEResolveTableBoxBorder(*rowStyle, f, w, h, sc, &row);
  const QVEHTMLNodeStyle* bgStyle = QVEStyleHasBackground(st)          ? &st
                                    : QVEStyleHasBackground(*rowStyle) ? rowStyle
                                                                       : nullptr;
  if (bgStyle)
    element->AddBackground(box, bgStyle, bgStyle == &st ? own.sides : row.sides, own.radii, f, sc);
  const QVEHTMLNodeStyle* borderStyle = QVEStyleHasBorder(st)          ? &st
                                        : QVEStyleHasBorder(*rowStyle) ? rowStyle
                                                                       : nullptr;
  if (borderStyle) {
    const QVETableBoxBorder& b = borderStyle == &st ? own : row;
    element->AddBorder(box, b.sides, own.radii, &borderStyle->borderImage, &b.lengths, &b.shadow);
  }
}

void QVEHTMLTableCellLayout::MeasureDivideCell() {
  if (!IsDivideCell()) return;
  scale = cellScale;
  ComputeBoxEdges(node, &boxEdges);
  const QVEBoxEdges& e = boxEdges;
  const double f = GetNodeFontSize(), s = GetLengthScale();
  const double v = e.border[0] + e.border[2] + e.padding[0] + e.padding[2];
  const double ratio = node->style->divideRatio;
  height = node->style->divideType == 0 ? std::max(2 * f * s + v, v + width / ratio) : 0;
  height = Finite(height);
}

int32_t QVEHTMLTableCellLayout::LayoutDivideCell(double h) {
  if (!cell || !node || !endNode) return 3;
  nextPosition = startPosition;
  savedArea = contentArea;
  const QV_BOX a = contentArea.box;
  if (a.y0 + h > a.y1) return 2;
  const QVEBoxEdges& e = boxEdges;
  QV_BOX cb(a.x0 + e.border[3], a.y0 + e.border[0], a.x1 - e.border[1], a.y0 + h - e.border[2]);
  contentBox_ = cb;
  contentOriginBox = cb;
  if (inheritedFlags[1] && e.height > 0)
    contentOriginBox.y1 = std::min(cb.y0 + e.height, contentBox.y1);
  QVEBlockEle* element = CellElement();
  if (element) {
    element->SetBegin(startPosition);
    element->SetNode(node);
  }
  contentArea = QVEBoundary{};
  contentArea.box = cb;
  const QVEHTMLNodeStyle& st = *node->style;
  if (st.divideType == 0) {
    const int32_t r = LayoutSubcells(st.divideStyle);
    if (r != 1 && !startsAtPageTop && h < height) {
      contentHeight = cb.y1 - cb.y0;
      CloseCellBox(false);
      return r;
    }
  }
  if (element && st.divideType == 0) {
    const QVEStrokeRecord line =
        QVEResolveBorderSide(st.divideLine, GetNodeFontSize(), cb.x1 - cb.x0, GetLengthScale());
    if (st.divideStyle == 1) {
      element->AddRule({cb.x0, cb.y1}, {cb.x1, cb.y0}, line);
    } else {
      element->AddRule({cb.x0, cb.y0}, {cb.x1, cb.y1}, line);
    }
  }
  nextPosition = endPosition;
  contentHeight = cb.y1 - cb.y0;
  CloseCellBox(false);
  return 1;
}

int32_t QVEHTMLTableCellLayout::LayoutSubcells(int32_t divideStyle) {
  const QVEHTMLStructureNode* firstPara = node->next;
  const QVEHTMLStructureNode* secondPara =
      firstPara && firstPara->phase == 1 && firstPara->partner ? firstPara->partner->next
                                                               : nullptr;
  if (!firstPara || firstPara->nodeType != kSubcellParagraphType || !secondPara ||
      secondPara->nodeType != kSubcellParagraphType || secondPara->phase != 1 ||
      !secondPara->partner) {
    nextPosition = endPosition;
    return 1;
  }
  const QV_BOX c = contentBox_;
  const double xm = (c.x0 + c.x1) * 0.5, ym = (c.y0 + c.y1) * 0.5;
  const QVEBoxEdges& e = boxEdges;
  QVEBoundary one, two;
  one.box = QV_BOX(c.x0, c.y0, c.x1, ym);
  two.box = QV_BOX(c.x0, ym, c.x1, c.y1);
  if (divideStyle == 1) {
    one.left = {{c.x0, c.y0}, {c.x0, ym}};
    one.right = {{c.x1, c.y0}, {xm, ym}};
    one.box.x0 += e.padding[3];
    for (auto& p : one.left) p.x += e.padding[3];
    one.box.y0 += e.padding[0];
    two.left = {{xm, ym}, {c.x0, c.y1}};
    two.right = {{c.x1, ym}, {c.x1, c.y1}};
    two.box.x1 -= e.padding[1];
    for (auto& p : two.right) p.x -= e.padding[1];
    two.box.y1 -= e.padding[2];
  } else {
    one.left = {{c.x0, c.y0}, {xm, ym}};
    one.right = {{c.x1, c.y0}, {c.x1, ym}};
    one.box.x1 -= e.padding[1];
    for (auto& p : one.right) p.x -= e.padding[1];
    one.box.y0 += e.padding[0];
    two.left = {{c.x0, ym}, {c.x0, c.y1}};
    two.right = {{xm, ym}, {c.x1, c.y1}};
    two.box.x0 += e.padding[3];
    for (auto& p : two.left) p.x += e.padding[3];
    two.box.y1 -= e.padding[2];
  }
  QVECutAreaEdges(&one);
  QVECutAreaEdges(&two);
  QVEBlockEle* cellEle = CellElement();
  const auto elementFor = [&](const QVEHTMLStructureNode* p) -> QVEBlockEle* {
    if (!cellEle) return nullptr;
    if (elementFlags & 1) return cellEle->AddChildBlock(QVE_ELE_BLOCK, p->position);
    return cellEle;
  };
  int32_t r1 = 1, r2 = 1;
  if (firstPara->position < firstPara->partner->position)
    r1 = LayoutSubcellParagraph(elementFor(firstPara), one, firstPara);
  if (secondPara->position < secondPara->partner->position)
    r2 = LayoutSubcellParagraph(elementFor(secondPara), two, secondPara);
  nextPosition = endPosition;
  return r2 != 1 ? r2 : r1;
}

int32_t QVEHTMLTableCellLayout::LayoutSubcellParagraph(QVEBlockEle* element,
                                                       const QVEBoundary& region,
                                                       const QVEHTMLStructureNode* p) {
  QVEHTMLParaLayout para(options, structureDoc, blockProcessor, element);
  para.makeOwnElement = false;
  InheritState(&para, p, p->partner, p->position, p->partner->position);
  para.contentArea = region;
  para.scale = cellScale;
  para.pendingMargin = 0;
  const int32_t r = para.Layout();
  if (element && p->style) {
    const double room = (region.box.y1 - region.box.y0) - para.contentHeight;
    const int32_t align = p->style->verticalAlign.kind;
    double move = 0;
    if (align == kAlignBottom) move = room;
    else if (align == kAlignMiddle) move = room * 0.5;
    move = Finite(move);
    if (move != 0) element->Offset(0, move);
  }
  return r;
}
