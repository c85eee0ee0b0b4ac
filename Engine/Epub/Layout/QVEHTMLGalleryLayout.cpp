#include "Engine/Epub/Layout/Header/QVEHTMLGalleryLayout.h"

#include <algorithm>
#include <cmath>

#include "Engine/Epub/Html/Header/QVEHTMLTags.h"
#include "Engine/Epub/Layout/Header/QVEHTMLLayoutContext.h"
#include "Engine/Epub/Layout/Header/QVEHTMLMixedLayout.h"
#include "Engine/Epub/Layout/Header/QVEHTMLParaContext.h"
#include "Engine/Epub/Layout/Header/QVEHTMLParaLayout.h"
#include "Engine/Epub/Layout/QVEHTMLFlowUtil.h"
#include "Engine/Epub/PageElements/Header/QVEBlockEle.h"
#include "Engine/Epub/PageElements/Header/QVEGalleryEle.h"

using namespace QVEFlowUtil;

namespace {

constexpr int32_t kCellNodeType = 6;

void Grow(QV_BOX* band, const QV_BOX& part) {
  if (QVEBoxIsPoint(*band)) {
    *band = part;
  } else {
    band->y1 = std::max(band->y1, part.y1);
  }
}

// What the cells of one row leave behind: every cell starts from the
// gallery's own flow state, the row then ends with the largest spacing,
// gap and margin and the last cell's page-top flags.
struct RowFlow {
  explicit RowFlow(const QVEHTMLLayout& l)
      : firstTop(l.firstPageTop), startsTop(l.startsAtPageTop) {}
  double spacing = 0, gap = 0, margin = 0;
  uint8_t firstTop, startsTop;
};

template <typename Part>
int32_t LayoutCellPart(QVEHTMLLayout* l, RowFlow* row, Part part) {
  const uint8_t keepFirst = l->firstPageTop, keepStarts = l->startsAtPageTop;
  const double keepSpacing = l->paragraphSpacing, keepGap = l->trailingLineGap,
               keepMargin = l->pendingMargin;
  const int32_t result = part();
  row->spacing = std::max(row->spacing, l->paragraphSpacing);
  row->gap = std::max(row->gap, l->trailingLineGap);
  row->margin = std::max(row->margin, l->pendingMargin);
  row->firstTop = l->firstPageTop;
  row->startsTop = l->startsAtPageTop;
  l->firstPageTop = keepFirst;
  l->startsAtPageTop = keepStarts;
  l->paragraphSpacing = keepSpacing;
  l->trailingLineGap = keepGap;
  l->pendingMargin = keepMargin;
  return result;
}

void EndRow(QVEHTMLLayout* l, const RowFlow& row) {
  l->firstPageTop = row.firstTop;
  l->startsAtPageTop = row.startsTop;
  l->paragraphSpacing = std::max(l->paragraphSpacing, row.spacing);
  l->trailingLineGap = std::max(l->trailingLineGap, row.gap);
  l->pendingMargin = std::max(l->pendingMargin, row.margin);
}

}  // namespace

QVEHTMLGalleryLayout::QVEHTMLGalleryLayout(const QVEHTMLLayoutOptions* o,
                                           const QVEHTMLStructureDoc* doc,
                                           IHTMLBlockProcessor* processor, void* target)
    : QVEHTMLLayout(o, doc, processor, target) {}

QVEHTMLGalleryLayout::~QVEHTMLGalleryLayout() {
  delete layoutContext;
  delete paraContext;
}

void QVEHTMLGalleryLayout::OpenBox() {
  ComputeBoxEdges(node, &boxEdges);
  CreateLayoutContext(savedContentArea, savedOuterArea, boxEdges, true);
  layoutContext->Open();
  savedContentArea = layoutContext->area;
  savedOuterArea = layoutContext->outerArea;
  contentOriginBox = layoutContext->originBox;
}

bool QVEHTMLGalleryLayout::CollectCells() {
  cells.clear();
  if (!(node->position < node->partner->position) || !(startPosition < endPosition)) {
    nextPosition = Earlier(node->partner->position, endPosition);
    return false;
  }
  for (const QVEHTMLStructureNode* n = node->next; n && n != node->partner;) {
    if (IsElementStart(n) && n->nodeType == kCellNodeType) {
      cells.push_back(n);
      n = n->partner->next;  // cells inside cells are not looked for
    } else {
      n = n->next;
    }
  }
  const auto hasObject = [&](const QVEHTMLStructureNode* n) {
    return structureDoc->ParagraphHasObject(n->position.paragraph);
  };
  std::vector<const QVEHTMLStructureNode*> kept;
  for (const QVEHTMLStructureNode* cell : cells) {
    const QVEHTMLStructureNode* end = cell->partner;
    const QVEHTMLStructureNode* e = cell->next;
    if (!e || (e == end && cell->position == end->position)) continue;
    kept.push_back(cell);
    if (cell->position < e->position && arrangement < 0 && hasObject(cell)) arrangement = 0;
    if (e == end || !IsElementStart(e)) continue;
    if (e->tag == QVE_TAG_P) titleCount = std::max(titleCount, 1);
    const QVEHTMLStructureNode* h = e->partner->next;
    if (h && e->partner->position != h->position && arrangement < 0 && hasObject(e->partner))
      arrangement = 1;
    if (!h || h == end || !IsElementStart(h)) continue;
    if (h->tag == QVE_TAG_P) titleCount = 2;
    const QVEHTMLStructureNode* after = h->partner->next;
    if (after && h->partner->position != after->position && arrangement < 0 &&
        hasObject(h->partner))
      arrangement = 2;
  }
  cells.swap(kept);
  return !cells.empty();
}

bool QVEHTMLGalleryLayout::ImageRun(const QVEHTMLStructureNode* cell,
                                    const QVEHTMLStructureNode** start,
                                    const QVEHTMLStructureNode** following) const {
  // A cell with fewer children than the arrangement asks for has no run:
  // nothing outside the cell is taken for its picture.
  const QVEHTMLStructureNode* r = cell;
  for (int32_t i = 0; i < arrangement; ++i) {
    const QVEHTMLStructureNode* c = r->next;
    if (c == cell->partner || !IsElementStart(c)) return false;
    r = c->partner;
  }
  if (!r->next) return false;
  *start = r;
  *following = r->next;
  return true;
}

const QVEHTMLStructureNode* QVEHTMLGalleryLayout::TitleNode(const QVEHTMLStructureNode* cell,
                                                            int32_t which) const {
  const QVEHTMLStructureNode* t = cell->next;
  if (which == 2 && IsElementStart(t) && t != cell->partner) t = t->partner->next;
  if (!t || t == cell->partner || !IsElementStart(t)) return nullptr;
  return t;
}

void QVEHTMLGalleryLayout::MergePart(const QVEHTMLLayout& part) {
  MergeStackedPart(part, &originTaken, &firstBaselineTaken);
}

int32_t QVEHTMLGalleryLayout::LayoutCellImage(const QVEHTMLStructureNode* start,
                                              const QVEHTMLStructureNode* following,
                                              QVEBlockEle* target) {
  QVEHTMLMixedLayout mixed(options, structureDoc, blockProcessor, target);
  InheritState(&mixed, start, following, Later(start->position, startPosition),
               Earlier(following->position, endPosition));
  mixed.partOfElement = false;
  const int32_t result = mixed.Layout();
  MergePart(mixed);
  if (target && result == 1) {
    target->SetBegin(start->position);
    target->SetEnd(mixed.nextPosition);
    QVEBoundary b;
    b.box = ToElementBox(mixed.contentArea.box);
    target->SetBoundary(b);
    target->SetContentBoundary(b);
    target->SetOuterBox(ToElementBox(mixed.contentOriginBox));
    if (!QVEBoxIsPoint(outerArea.box)) {
      QVEBoundary clip;
      clip.box = ToElementBox(mixed.outerArea.box);
      target->SetClipRequest(clip);
    }
    QV_BOX box;
    if (!target->IsEmpty()) {
      IQVEImageIterator* it = target->CreateImageIterator();
      while (it && it->MoveToNext()) box = it->GetCurrentBoundary();
      QVEBlockEle::DestroyImageIterator(it);
    }
    // A cell whose run placed no picture does not widen the bounds to the
    // page origin.
    if (QVEBoxIsPoint(box) && box.x0 == 0 && box.y0 == 0) {
    } else if (!imageBoundsTaken) {
      imageBounds = box;
      imageBoundsTaken = true;
    } else {
      imageBounds.x0 = std::min(imageBounds.x0, box.x0);
      imageBounds.y0 = std::min(imageBounds.y0, box.y0);
      imageBounds.x1 = std::max(imageBounds.x1, box.x1);
      imageBounds.y1 = std::max(imageBounds.y1, box.y1);
    }
  }
  Grow(&imageArea, mixed.contentArea.box);
  return result;
}

int32_t QVEHTMLGalleryLayout::LayoutTitle(int32_t which, const QVEHTMLStructureNode* title,
                                          QVEBlockEle* target) {
  QVEHTMLParaLayout para(options, structureDoc, blockProcessor, target);
  InheritState(&para, title, title->partner, Later(title->position, startPosition),
               Earlier(title->partner->position, endPosition));
  para.makeOwnElement = 0;
  const int32_t result = para.Layout();
  MergePart(para);
  if (target) target->SetBegin(title->position);
  Grow(which == 1 ? &firstTitleBand : &secondTitleBand, para.contentArea.box);
  return result;
}

void QVEHTMLGalleryLayout::AfterParts(double top) {
  contentArea.box.y0 = top;
  QVECutAreaEdges(&contentArea);
  if (!QVEBoxIsPoint(outerArea.box)) {
    outerArea.box.y0 = top;
    QVECutAreaEdges(&outerArea);
  }
}

// Each cell starts from the gallery's own state, so that every cell lands
// at the same top; what the cells leave is gathered and applied once.
int32_t QVEHTMLGalleryLayout::LayoutImages() {
  int32_t result = 1;
  RowFlow row(*this);
  for (size_t i = 0; i < cells.size(); ++i) {
    const QVEHTMLStructureNode *s = nullptr, *f = nullptr;
    if (!ImageRun(cells[i], &s, &f)) continue;
    QVEBlockEle* group = nullptr;
    if (galleryElement && (elementFlags & 2))
      group = galleryElement->CreateImageGroup(static_cast<int32_t>(i));
    result = LayoutCellPart(this, &row, [&] { return LayoutCellImage(s, f, group); });
    if (result != 1) break;
  }
  if (!QVEBoxIsPoint(imageArea)) AfterParts(imageArea.y1);
  EndRow(this, row);
  // The pictures' boxes are the elements', already on the page.
  if (galleryElement) galleryElement->SetImageArea(imageBounds);
  return result;
}

int32_t QVEHTMLGalleryLayout::LayoutTitles(int32_t which) {
  int32_t result = 1;
  RowFlow row(*this);
  for (size_t i = 0; i < cells.size(); ++i) {
    const QVEHTMLStructureNode* title = TitleNode(cells[i], which);
    if (!title) continue;
    QVEBlockEle* group = nullptr;
    if (galleryElement && (elementFlags & 2)) {
      const int32_t cell = static_cast<int32_t>(i);
      group = which == 1 ? galleryElement->CreateFirstTitleGroup(cell, title->nodeType)
                         : galleryElement->CreateSecondTitleGroup(cell, title->nodeType);
    }
    result = LayoutCellPart(this, &row, [&] { return LayoutTitle(which, title, group); });
    if (result != 1) break;
  }
  const QV_BOX& band = which == 1 ? firstTitleBand : secondTitleBand;
  if (!QVEBoxIsPoint(band)) AfterParts(band.y1);
  EndRow(this, row);
  if (galleryElement) {
    if (which == 1) galleryElement->SetFirstTitleArea(ToElementBox(band));
    else galleryElement->SetSecondTitleArea(ToElementBox(band));
  }
  return result;
}

void QVEHTMLGalleryLayout::CloseBox(bool done, bool overfull) {
  contentHeight = contentArea.box.y0 - savedContentArea.box.y0;
  empty = contentHeight <= 0 ? 1 : 0;
  CreateParaContext(savedContentArea, savedOuterArea, boxEdges, galleryElement, true, done);
  paraContext->Close();
  savedContentArea = paraContext->area;
  savedOuterArea = paraContext->outerArea;
  TakeParaContextResults();
  if (overfull) {
    savedContentArea.box.y1 = savedContentArea.box.y0;
    savedOuterArea.box.y1 = savedContentArea.box.y0;
    contentHeight = 0;
  }
  contentArea = savedContentArea;
  outerArea = savedOuterArea;
  DropFloatsAbove(contentArea.box.y1);
  if (galleryElement && (elementFlags & 1) && done) {
    QV_BOX b = galleryElement->GetBoundary().box;
    b.y1 = std::max(b.y1, galleryElement->GetImageArea().y1);
    galleryElement->AddLineRecord(startPosition, nextPosition, b);
  }
  ApplyPositioning();
}

int32_t QVEHTMLGalleryLayout::Layout() {
  stopNode = node;
  if (!IsReady() || !node->partner) return 2;
  if (ApplyClearance()) return 7;
  int32_t result = 1;
  if (CheckPageBreakBefore(&result)) return result;
  contentHeight = 0;
  contentWidth = 0;
  savedContentArea = contentArea;
  savedOuterArea = outerArea;
  OpenBox();
  paragraphSpacing = 0;
  trailingLineGap = 0;
  pendingMargin = 0;
  contentArea = savedContentArea;
  outerArea = savedOuterArea;
  contentOrigin[0] = contentArea.box.x0;
  contentOrigin[1] = contentArea.box.y0;

  bool overfull = false;
  auto* target = static_cast<QVEBlockEle*>(targetElement);
  if (CollectCells()) {
    if (!CheckRange(&result)) {
      overfull = contentArea.box.y0 > contentArea.box.y1;
    } else {
      decoParam.box = contentOriginBox;
      if (target && (elementFlags & 1)) {
        galleryElement = static_cast<QVEGalleryEle*>(target->AddGallery(startPosition));
        galleryElement->SetArrangement(arrangement);
        galleryElement->SetTitleCount(titleCount);
      }
      nextPosition = startPosition;
      int32_t order[3] = {-1, -1, -1};  // 0 images, 1 and 2 the titles
      switch (arrangement) {
        case 0: order[0] = 0; order[1] = titleCount >= 1 ? 1 : -1; order[2] = titleCount == 2 ? 2 : -1; break;
        case 1: order[0] = 1; order[1] = 0; order[2] = titleCount == 2 ? 2 : -1; break;
        case 2: order[0] = 1; order[1] = 2; order[2] = 0; break;
        default: break;
      }
      int32_t last = -1;
      for (int32_t i = 0; i < 3; ++i)
        if (order[i] >= 0) last = i;
      bool stopped = false;
      for (int32_t i = 0; i <= last; ++i) {
        if (order[i] < 0) continue;
        result = order[i] == 0 ? LayoutImages() : LayoutTitles(order[i]);
        if (i != last && result != 1) {
          stopped = true;
          break;
        }
      }
      if (!stopped) {
        // The gallery keeps one font size of room below it.
        AfterParts(contentArea.box.y0 + trailingLineGap + GetScaledFontSize());
        if (contentArea.box.y0 > contentArea.box.y1) result = 2;
      }
    }
  }
  CloseBox(result == 1, overfull);

  if (result != 1) {
    if (startPosition == referenceStart) {
      result = 1;  // at the page top it stays, overflowing
    } else {
      nextPosition = startPosition;
      if (galleryElement && target) {
        target->RemoveChild(galleryElement);
        galleryElement = nullptr;
      }
    }
  }
  DropEmptyOrStamp(target, &galleryElement, node, nextPosition);
  CheckPageBreakAfter(&result);
  return result;
}

int32_t QVEHTMLGalleryLayout::MeasureImages(double* maxWidth, double* minWidth) {
  int32_t result = 1;
  for (const QVEHTMLStructureNode* cell : cells) {
    const QVEHTMLStructureNode *s = nullptr, *f = nullptr;
    if (!ImageRun(cell, &s, &f)) continue;
    QVEHTMLMixedLayout mixed(options, structureDoc, blockProcessor, nullptr);
    InheritState(&mixed, s, f, s->position, f->position);
    mixed.partOfElement = false;
    double mx = 0, mn = 0;
    result = mixed.Measure(&mx, &mn);
    if (maxWidth) *maxWidth = std::max(*maxWidth, mx);
    if (minWidth) *minWidth = std::max(*minWidth, mn);
  }
  return result;
}

int32_t QVEHTMLGalleryLayout::MeasureTitle(const QVEHTMLStructureNode* title, double* maxWidth,
                                           double* minWidth) {
  QVEHTMLParaLayout para(options, structureDoc, blockProcessor, nullptr);
  para.node = title;
  para.endNode = title->partner;
  para.startPosition = title->position;
  para.endPosition = title->partner->position;
  para.scale = scale;
  para.pageBox = pageBox;
  para.contentBox = contentBox;
  para.decoParam = decoParam;
  return para.Measure(maxWidth, minWidth);
}

int32_t QVEHTMLGalleryLayout::MeasureTitles(double* maxWidth, double* minWidth) {
  int32_t result = 1;
  if (titleCount == 0) return result;
  for (const QVEHTMLStructureNode* cell : cells) {
    for (int32_t which = 1; which <= titleCount; ++which) {
      const QVEHTMLStructureNode* title = TitleNode(cell, which);
      if (!title) continue;
      double mx = 0, mn = 0;
      result = MeasureTitle(title, &mx, &mn);
      if (maxWidth) *maxWidth = std::max(*maxWidth, mx);
      if (minWidth) *minWidth = std::max(*minWidth, mn);
    }
  }
  return result;
}

int32_t QVEHTMLGalleryLayout::Measure(double* maxWidth, double* minWidth) {
  if (!maxWidth && !minWidth) return 3;
  if (maxWidth) *maxWidth = 0;
  if (minWidth) *minWidth = 0;
  if (!node || !node->partner || !structureDoc) return 3;
  int32_t result = 1;
  const QV_FLOWPOSITION s = startPosition, e = endPosition;
  startPosition = node->position;
  endPosition = node->partner->position;
  if (CollectCells()) {
    decoParam.box = contentOriginBox;
    result = MeasureImages(maxWidth, minWidth);
    if (result == 1) result = MeasureTitles(maxWidth, minWidth);
  }
  startPosition = s;
  endPosition = e;
  if (result != 1) return result;
  ComputeBoxEdges(node, &boxEdges);
  const double sides = boxEdges.margin[1] + boxEdges.border[1] + boxEdges.padding[1] +
                       boxEdges.margin[3] + boxEdges.border[3] + boxEdges.padding[3];
  if (maxWidth) *maxWidth += sides;
  if (minWidth) *minWidth += sides;
  return result;
}
