#include "Engine/Epub/Layout/Header/QVEHTMLTableLgcRowLayout.h"

#include <algorithm>

#include "Engine/Epub/PageElements/Header/QVEBlockEle.h"
#include "Engine/Epub/PageElements/Header/QVETableEle.h"

namespace {

constexpr int32_t kAlignMiddle = 5;
constexpr int32_t kAlignBottom = 6;

// Grows a cell at the bottom and keeps "bottom" and "middle" content where
// its alignment wants it.
void Stretch(QVEHTMLTableCellLayout& c, double d) {
  QVEBlockEle* e = c.CellElement();
  if (!e || d == 0) return;
  e->AdjustBoundary(0, d, 0, 0);
  const int32_t align = c.node && c.node->style ? c.node->style->verticalAlign.kind : -1;
  if (align == kAlignBottom) e->OffsetContent(0, d);
  else if (align == kAlignMiddle) e->OffsetContent(0, d * 0.5);
}

}  // namespace

int32_t QVEHTMLTableLgcRowLayout::Layout() {
  double top = area.box.y0;
  int32_t result = 1;
  bool done = false;
  for (size_t i = 0; i < rows.size(); ++i) {
    QVEHTMLTableRowLayout& r = *rows[i];
    r.firstPageTop = firstPageTop;
    r.startsAtPageTop = startsAtPageTop;
    r.contentArea = area;
    r.contentArea.box.y0 = top;
    const int32_t code = r.Layout();
    nextPosition = r.nextPosition;
    if (!firstBaselineTaken) {
      firstBaseline = r.firstBaseline;
      firstBaselineTaken = true;
    }
    top += r.rowHeight + verticalSpacing;
    if (code != 1) {
      result = code;
      done = true;
      break;
    }
    if (!(nextPosition < limit) || i + 1 == rows.size()) {
      top += ResolveRowSpans();
      result = 1;
      done = true;
      break;
    }
  }
  (void)done;
  top -= verticalSpacing;
  height = top - area.box.y0;
  if (top > area.box.y1) result = 2;
  if (result == 1 && tableElement && (elementFlags & 1) && !rows.empty() && rows[0]->row &&
      rows[0]->row->openingNode) {
    const QV_FLOWPOSITION start = rows[0]->row->openingNode->position;
    const QV_BOX box(area.box.x0, area.box.y0, area.box.x1, top);
    if (start < nextPosition && !(box.x0 == box.x1 && box.y0 == box.y1))
      tableElement->AddLineRecord(start, nextPosition, box);
  }
  return result;
}

double QVEHTMLTableLgcRowLayout::ResolveRowSpans() {
  if (rows.size() < 2) return 0;
  double extra = 0;
  const size_t count = rows.size();
  for (size_t i = 0; i < count; ++i) {
    // Room for cells reaching down from above: later cells of the rows
    // they cover move right.
    for (auto& xp : rows[i]->cells) {
      QVEHTMLTableCellLayout& x = *xp;
      const uint32_t n = x.RowSpan();
      if (n <= 1) continue;
      for (size_t k = i + 1; k < count && k < i + n; ++k) {
        for (auto& cp : rows[k]->cells) {
          if (cp->columnIndex > x.columnIndex && cp->CellElement())
            cp->CellElement()->Offset(horizontalSpacing + x.width * x.cellScale, 0);
        }
      }
    }
    // Spanning cells whose span ends here settle against their rows.
    for (size_t j = 0; j < i; ++j) {
      for (auto& yp : rows[j]->cells) {
        QVEHTMLTableCellLayout& y = *yp;
        const uint32_t n = y.RowSpan();
        if (n <= 1) continue;
        const bool endsHere = j + n == i + 1 || (j + n > count && i + 1 == count);
        if (!endsHere) continue;
        double h = 0;
        for (size_t k = j; k <= i; ++k) h += rows[k]->rowHeight + verticalSpacing;
        h -= verticalSpacing;
        const double c = y.height;
        if (c > h) {
          const double d = c - h;
          for (size_t k = i + 1; k < count; ++k)
            for (auto& cp : rows[k]->cells)
              if (cp->CellElement()) cp->CellElement()->Offset(0, d);
          for (auto& cp : rows[i]->cells)
            Stretch(*cp, d);
          rows[i]->rowHeight += d;
          extra += d;
        } else {
          Stretch(y, h - c);
        }
      }
    }
  }
  return extra;
}
