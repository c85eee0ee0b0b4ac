#include "Engine/Epub/Layout/Header/QVEHTMLTableRowLayout.h"

#include <algorithm>

#include "Engine/Epub/Html/Header/QVEHTMLStructureFrag.h"
#include "Engine/Epub/Layout/QVEHTMLFlowUtil.h"
#include "Engine/Epub/PageElements/Header/QVEBlockEle.h"
#include "Engine/Epub/PageElements/Header/QVETableEle.h"

using namespace QVEFlowUtil;

QVEHTMLTableRowLayout::QVEHTMLTableRowLayout(const QVEHTMLLayoutOptions* o,
                                             const QVEHTMLStructureDoc* doc,
                                             IHTMLBlockProcessor* processor, void* target)
    : QVEHTMLLayout(o, doc, processor, target) {}

QVEHTMLTableRowLayout::~QVEHTMLTableRowLayout() = default;

void QVEHTMLTableRowLayout::CreateCellLayouts(bool measure) {
  if (!row) return;
  for (unsigned i = 0; i < row->cells.size(); ++i) {
    const QVEHTMLTableCell* record = row->GetCell(i);
    if (!record || !record->openingNode || !record->closingNode) continue;
    auto c = std::make_unique<QVEHTMLTableCellLayout>(options, structureDoc, blockProcessor,
                                                      nullptr);
    InheritState(c.get(), record->openingNode, record->closingNode,
                 Later(record->openingNode->position, startPosition),
                 Earlier(record->closingNode->position, endPosition));
    c->cell = record;
    c->columnIndex = static_cast<uint32_t>(cells.size());
    c->scale = 1.0;
    if (measure) c->MeasureContent();
    cells.push_back(std::move(c));
  }
}

int32_t QVEHTMLTableRowLayout::Layout() {
  if (cells.empty() || !row) return 3;
  const QV_BOX a = contentArea.box;
  rowHeight = 0;
  nextPosition = startPosition;
  int32_t result = 1;
  bool divide = false;
  const auto place = [&](QVEHTMLTableCellLayout& c, double x) {
    QVEBoundary area = contentArea;
    area.box = QV_BOX(x, a.y0, x + c.width * c.cellScale, a.y1);
    c.contentArea = area;
    c.firstPageTop = firstPageTop;
    c.startsAtPageTop = startsAtPageTop;
  };
  // Elements of an earlier try of this row are gone: only cells laid out
  // now own one.
  for (auto& cp : cells) cp->targetElement = nullptr;
  double x = a.x0;
  bool reachedEnd = false;
  std::vector<bool> visited(cells.size(), false);
  for (size_t i = 0; i < cells.size(); ++i) {
    QVEHTMLTableCellLayout& c = *cells[i];
    x += horizontalSpacing;
    const double right = x + c.width * c.cellScale;
    if (reachedEnd && !c.HasEmptyRange()) break;
    visited[i] = true;
    if (tableElement && (elementFlags & 2)) c.targetElement = tableElement->AddCell();
    int32_t r = 1;
    if (c.IsDivideCell()) {
      c.MeasureDivideCell();
      divide = true;
    } else {
      place(c, x);
      r = c.Layout();
      nextPosition = c.nextPosition;
      firstBaseline = std::max(firstBaseline, c.firstBaseline);
    }
    if (c.RowSpan() == 1) rowHeight = std::max(rowHeight, c.height);
    x = right;
    if (r != 1) {
      result = r;
      if (!startsAtPageTop) break;
    }
    if (!(nextPosition < endPosition)) reachedEnd = true;
  }
  if (divide && (result == 1 || startsAtPageTop)) {
    x = a.x0;
    for (size_t i = 0; i < cells.size(); ++i) {
      QVEHTMLTableCellLayout& c = *cells[i];
      x += horizontalSpacing;
      if (visited[i] && c.IsDivideCell()) {
        place(c, x);
        const int32_t r = c.LayoutDivideCell(rowHeight);
        nextPosition = Later(nextPosition, c.nextPosition);
        firstBaseline = std::max(firstBaseline, c.firstBaseline);
        if (r != 1) {
          result = r;
          break;
        }
      }
      x += c.width * c.cellScale;
    }
  }
  firstPageTop = 0;
  startsAtPageTop = 0;
  const QVEHTMLNodeStyle* rowStyle = node ? node->style : nullptr;
  x = a.x0;
  for (auto& cp : cells) {
    QVEHTMLTableCellLayout& c = *cp;
    x += horizontalSpacing;
    const double right = x + c.width * c.cellScale;
    if (c.targetElement)
      c.AlignAndDecorate(rowStyle, QV_BOX(x, a.y0, right, a.y0 + rowHeight), firstBaseline);
    x = right;
  }
  contentHeight = rowHeight;
  return result;
}
