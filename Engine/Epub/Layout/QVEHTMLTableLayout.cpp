#include "Engine/Epub/Layout/Header/QVEHTMLTableLayout.h"

#include <algorithm>
#include <cmath>

#include "Engine/Epub/Base/Header/QVESettings.h"
#include "Engine/Epub/Html/Header/QVEHTMLTags.h"
#include "Engine/Epub/Layout/Header/QVEHTMLLayoutContext.h"
#include "Engine/Epub/Layout/Header/QVEHTMLParaContext.h"
#include "Engine/Epub/Layout/Header/QVEHTMLSectionLayout.h"
#include "Engine/Epub/Layout/QVEHTMLFlowUtil.h"
#include "Engine/Epub/PageElements/Header/QVEBlockEle.h"
#include "Engine/Epub/PageElements/Header/QVETableEle.h"

using namespace QVEFlowUtil;

namespace {

constexpr int32_t kNormalTableType = 34;
constexpr int32_t kInteractiveTableType = 35;
constexpr double kTolerance = 0.0001;
// Room below a logical row that is kept whole on a page it overflows.
constexpr double kUnboundedHeight = 1e7;

double Finite(double v) { return std::isfinite(v) ? v : 0; }
// Brings the covered columns [b, b + m) to the given total: in proportion
// to what they hold, or in equal shares when they hold nothing, so that no
// column turns infinite, negative or NaN.
void SpreadOver(std::vector<double>* v, uint32_t b, uint32_t m, double total) {
  if (m == 0 || b + m > v->size()) return;
  total = std::max(0.0, Finite(total));
  double sum = 0;
  for (uint32_t k = b; k < b + m; ++k) sum += (*v)[k];
  for (uint32_t k = b; k < b + m; ++k)
    (*v)[k] = sum > kTolerance ? Finite((*v)[k] * total / sum) : total / m;
}

double Sum(const std::vector<double>& v, uint32_t b, uint32_t m) {
  double s = 0;
  for (uint32_t k = b; k < b + m && k < v.size(); ++k) s += v[k];
  return s;
}

}  // namespace

QVEHTMLTableLayout::QVEHTMLTableLayout(const QVEHTMLLayoutOptions* o,
                                       const QVEHTMLStructureDoc* doc,
                                       IHTMLBlockProcessor* processor, void* target)
    : QVEHTMLLayout(o, doc, processor, target) {}

QVEHTMLTableLayout::~QVEHTMLTableLayout() {
  logicalRows.clear();
  rowLayouts.clear();
  delete layoutContext;
  delete paraContext;
}

bool QVEHTMLTableLayout::IsInteractive() const {
  return node && node->nodeType == kInteractiveTableType;
}

int32_t QVEHTMLTableLayout::Layout() {
  stopNode = node;
  if (!IsReady()) return 3;
  if (writingMode[0] == 1) {
    // Vertical tables are not laid out; the flow goes on after them.
    contentOrigin[0] = contentArea.box.x1;
    contentOrigin[1] = contentArea.box.y0;
    nextPosition = endPosition;
    return 1;
  }
  if (ApplyClearance()) return 7;
  int32_t result = 1;
  if (CheckPageBreakBefore(&result)) return result;
  nextPosition = startPosition;
  contentHeight = 0;
  contentWidth = 0;
  tableOuterArea = rowStartArea = innerArea = contentArea;
  ComputeOuterArea();
  contentArea = rowStartArea = innerArea = tableOuterArea;
  contentOrigin[0] = tableOuterArea.box.x0;
  contentOrigin[1] = tableOuterArea.box.y0;
  curTop_ = tableOuterArea.box.y0;

  if (CheckRange(&result)) {
    if ((elementFlags & 1) && targetElement)
      tableElement =
          static_cast<QVETableEle*>(static_cast<QVEBlockEle*>(targetElement)->AddTable(startPosition));
    BuildStructure();
    if (columnCount == 0) GetColumnCount();
    if (columnCount == 0) {
      result = 1;
    } else {
      ResolveWidths();
      if (!(captionStart < captionEnd)) {
        result = LayoutRows();
      } else {
        result = 1;
        if (startPosition == tablePosition ||
            (!(startPosition < captionStart) && startPosition < captionEnd))
          result = LayoutCaption();
        if (result == 1) {
          curTop_ += pendingMargin;
          rowStartArea.box.y1 = curTop_;
          innerArea.box.y0 = curTop_;
          result = LayoutRows();
        }
      }
    }
  }
  FinishOuterArea();
  if (targetElement && tableElement && tableElement->IsEmpty()) {
    static_cast<QVEBlockEle*>(targetElement)->RemoveChild(tableElement);
    tableElement = nullptr;
  }
  if (tableElement) {
    tableElement->SetNode(node);
    tableElement->SetEnd(nextPosition);
    tableElement->SetTableType(node->nodeType == kNormalTableType        ? 1
                               : node->nodeType == kInteractiveTableType ? 2
                                                                         : 0);
    // The reader sizes its table view with this; the edges count twice.
    const QVEBoxEdges& e = boxEdges;
    tableElement->SetTableWidth(
        Finite(e.border[3] + e.padding[3] + tableWidth + e.border[1] + e.padding[1]));
  }
  if (CheckPageBreakInside(&result)) {
    // Moved whole to the next page, elements and all.
    RemoveElement(tableElement);
    tableElement = nullptr;
  } else {
    CheckPageBreakAfter(&result);
  }
  return result;
}

void QVEHTMLTableLayout::ComputeOuterArea() {
  if (QVEIsLegacyTableMode(options)) {
    pendingMargin = 0;
    ComputeBoxEdges(node, &boxEdges);
    if (!QVEBoxIsPoint(positionedBox)) tableOuterArea.box = positionedBox;
    if (inheritedFlags[2]) {
      tableOuterArea.box.x0 += boxEdges.margin[3];
      tableOuterArea.box.x1 -= boxEdges.margin[1];
      tableOuterArea.box.y0 += boxEdges.margin[0];
    }
    contentOriginBox = tableOuterArea.box;
    return;
  }
  if (!layoutContext) {
    ComputeBoxEdges(node, &boxEdges);
    CreateLayoutContext(tableOuterArea, QVEBoundary{}, boxEdges, StartsAtNode());
    // The table applies its own borders and paddings, scaled.
    layoutContext->applyBorders = 0;
    layoutContext->applyPadding = 0;
    layoutContext->floatRule = 0;
    layoutContext->heightRule = 0;
  }
  layoutContext->Open();
  tableOuterArea = layoutContext->area;
  contentOriginBox = layoutContext->originBox;
  // The context has placed the top margin.
  pendingMargin = 0;
}

void QVEHTMLTableLayout::BuildStructure() {
  table = structureDoc && node ? structureDoc->FindTable(node->position) : nullptr;
  if (!table) return;
  table->NormalizeSpans();
  ComputeBorderSpacing();
  tablePosition = node->position;
  if (table->hasCaption && table->captionBegin && table->captionEnd) {
    captionStart = table->captionBegin->position;
    captionEnd = table->captionEnd->position;
  }
  plan_ = options && options->tableWidthCache ? options->tableWidthCache->Find(node, PlanKey())
                                              : nullptr;
  if (plan_ && (plan_->record != table || plan_->recordRows != table->rows.size())) plan_ = nullptr;
  if (plan_) {
    BuildPlannedRows();
    return;
  }
  CreateRowLayouts();
  AssignColumnIndices();
  if (!rowLayouts.empty()) {
    firstRowStart = rowLayouts.front()->row->openingNode->position;
    lastRowEnd = rowLayouts.back()->row->closingNode->position;
  }
}

QVETablePlanKey QVEHTMLTableLayout::PlanKey() const {
  QVETablePlanKey k;
  k.document = structureDoc;
  k.outerWidth = std::fabs(tableOuterArea.box.x1 - tableOuterArea.box.x0);
  k.originWidth = contentOriginBox.x1 - contentOriginBox.x0;
  k.originHeight = contentOriginBox.y1 - contentOriginBox.y0;
  const QV_BOX* boxes[2] = {&pageBox, &contentBox};
  double* out[2] = {k.pageBox, k.contentBox};
  for (int i = 0; i < 2; ++i) {
    out[i][0] = boxes[i]->x0;
    out[i][1] = boxes[i]->y0;
    out[i][2] = boxes[i]->x1;
    out[i][3] = boxes[i]->y1;
  }
  k.scale = scale;
  k.lengthScale = GetLengthScale();
  k.decoFontSizeScale = decoParam.fontSizeScale;
  k.decoFontSize = decoParam.fontSize;
  k.decoBoxWidth = decoParam.box.x1 - decoParam.box.x0;
  k.decoBoxHeight = decoParam.box.y1 - decoParam.box.y0;
  k.deviceWidth = QVE_GetDeviceWidth();
  k.decoMode = decoParam.mode;
  k.layoutMode = layoutMode;
  k.writingMode = writingMode[0];
  k.depth = static_cast<uint32_t>(ancestors.size());
  k.legacy = QVEIsLegacyTableMode(options) ? 1 : 0;
  return k;
}

QVEHTMLTableRowLayout* QVEHTMLTableLayout::AddRowLayout(uint32_t index, bool measure) {
  const QVEHTMLTableRow* record = table->GetRowAt(index);
  if (!record || !record->openingNode || !record->closingNode) return nullptr;
  auto r = std::make_unique<QVEHTMLTableRowLayout>(options, structureDoc, blockProcessor, nullptr);
  InheritState(r.get(), record->openingNode, record->closingNode,
               Later(record->openingNode->position, startPosition),
               Earlier(record->closingNode->position, endPosition));
  r->contentArea = QVEBoundary{};
  r->outerArea = QVEBoundary{};
  r->leftFloats.clear();
  r->rightFloats.clear();
  r->scale = 1.0;
  r->row = record;
  r->tableElement = tableElement;
  r->horizontalSpacing = horizontalSpacing;
  r->CreateCellLayouts(measure);
  rowLayouts.push_back(std::move(r));
  rowRecords_.push_back(index);
  return rowLayouts.back().get();
}

void QVEHTMLTableLayout::BuildPlannedRows() {
  const QVETablePlan& p = *plan_;
  rowLayouts.clear();
  logicalRows.clear();
  columnCount = p.columnCount;
  hasLogicalRows_ = p.logicalRowStarts.size() > 1;
  plannedNext_ = 0;
  if (p.rowRecords.empty()) return;
  firstRowStart = table->GetRowAt(p.rowRecords.front())->openingNode->position;
  lastRowEnd = table->GetRowAt(p.rowRecords.back())->closingNode->position;
  // Logical rows end in table order: those ending before the page's range
  // are passed over at once.
  const QV_FLOWPOSITION first = Later(firstRowStart, startPosition);
  size_t lo = 0, hi = p.logicalRowStarts.size() - 1;
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    const uint32_t lastRow = p.logicalRowStarts[mid + 1] - 1;
    if (first < table->GetRowAt(p.rowRecords[lastRow])->closingNode->position)
      hi = mid;
    else
      lo = mid + 1;
  }
  plannedNext_ = lo;
}

QVEHTMLTableLgcRowLayout* QVEHTMLTableLayout::LogicalRowAt(size_t i) {
  if (!plan_) return i < logicalRows.size() ? logicalRows[i].get() : nullptr;
  // Built when the page reaches them: a page lays out a few logical rows
  // of a long table, and those before its range are never built.
  const QVETablePlan& p = *plan_;
  const QV_FLOWPOSITION first = Later(firstRowStart, startPosition);
  const QV_FLOWPOSITION last = Earlier(lastRowEnd, endPosition);
  while (logicalRows.size() <= i && plannedNext_ + 1 < p.logicalRowStarts.size()) {
    const uint32_t from = p.logicalRowStarts[plannedNext_];
    const uint32_t to = p.logicalRowStarts[plannedNext_ + 1];
    ++plannedNext_;
    const QV_FLOWPOSITION f = table->GetRowAt(p.rowRecords[from])->openingNode->position;
    const QV_FLOWPOSITION e = table->GetRowAt(p.rowRecords[to - 1])->closingNode->position;
    if (!(f < last)) {
      plannedNext_ = p.logicalRowStarts.size();
      break;
    }
    if (!(first < e)) continue;
    auto lg = std::make_unique<QVEHTMLTableLgcRowLayout>();
    lg->horizontalSpacing = horizontalSpacing;
    lg->verticalSpacing = verticalSpacing;
    lg->tableElement = tableElement;
    lg->elementFlags = elementFlags;
    for (uint32_t r = from; r < to; ++r) {
      QVEHTMLTableRowLayout* row = AddRowLayout(p.rowRecords[r], false);
      if (!row) continue;
      const std::vector<QVETableCellPlan>& planned = p.cells[r];
      for (size_t c = 0; c < row->cells.size() && c < planned.size(); ++c) {
        QVEHTMLTableCellLayout& cell = *row->cells[c];
        cell.columnIndex = planned[c].columnIndex;
        cell.maxContentWidth = planned[c].maxContentWidth;
        cell.minContentWidth = planned[c].minContentWidth;
      }
      AssignRowCellWidths(row, tableScale);
      lg->rows.push_back(row);
    }
    if (lg->rows.empty()) continue;
    logicalRows.push_back(std::move(lg));
  }
  return i < logicalRows.size() ? logicalRows[i].get() : nullptr;
}

void QVEHTMLTableLayout::StorePlan() const {
  if (!options || !options->tableWidthCache || !table || columnCount == 0) return;
  QVETablePlan p;
  p.key = PlanKey();
  p.record = table;
  p.recordRows = table->rows.size();
  p.columnCount = columnCount;
  p.rowRecords = rowRecords_;
  p.cells.reserve(rowLayouts.size());
  for (auto& r : rowLayouts) {
    std::vector<QVETableCellPlan> cells;
    cells.reserve(r->cells.size());
    for (auto& c : r->cells)
      cells.push_back({c->columnIndex, c->maxContentWidth, c->minContentWidth});
    p.cells.push_back(std::move(cells));
  }
  p.logicalRowStarts = logicalRowStarts_;
  p.columnWidths = columnWidths;
  p.tableWidth = tableWidth;
  options->tableWidthCache->Store(node, std::move(p));
}

void QVEHTMLTableLayout::ComputeBorderSpacing() {
  horizontalSpacing = verticalSpacing = 0;
  if (!node || !node->style) return;
  const QVECSSTableValues& t = node->style->table;
  if (t.borderCollapse > 0) return;
  if (t.borderSpacingH.unit == QVE_CSS_UNIT_UNSET && t.borderSpacingV.unit == QVE_CSS_UNIT_UNSET)
    return;
  const double base = std::fabs(contentOriginBox.x1 - contentOriginBox.x0);
  const double f = GetNodeFontSize(), s = GetLengthScale();
  horizontalSpacing = std::max(0.0, QVEResolveLength(t.borderSpacingH, f, base, s));
  verticalSpacing = std::max(0.0, QVEResolveLength(t.borderSpacingV, f, base, s));
}

void QVEHTMLTableLayout::CreateRowLayouts() {
  rowLayouts.clear();
  rowRecords_.clear();
  if (!table) return;
  for (unsigned i = 0; i < table->rows.size(); ++i) AddRowLayout(i, true);
}

void QVEHTMLTableLayout::AssignColumnIndices() {
  for (auto& r : rowLayouts)
    for (size_t k = 0; k < r->cells.size(); ++k) r->cells[k]->columnIndex = static_cast<uint32_t>(k);
  const uint32_t c = table ? table->GetColumnCount() : 0;
  for (uint32_t i = 0; i < c; ++i) {
    for (size_t j = 0; j < rowLayouts.size(); ++j) {
      auto& cells = rowLayouts[j]->cells;
      if (i >= cells.size()) continue;
      const QVEHTMLTableCellLayout& cell = *cells[i];
      const uint32_t n = cell.ColumnSpan();
      if (n > 1)
        for (size_t k = i + 1; k < cells.size(); ++k) cells[k]->columnIndex += n - 1;
      const uint32_t span = cell.RowSpan();
      for (uint32_t k = 1; k < span && j + k < rowLayouts.size(); ++k) {
        for (auto& below : rowLayouts[j + k]->cells)
          if (below->columnIndex >= cell.columnIndex) below->columnIndex += 1;
      }
    }
  }
}

uint32_t QVEHTMLTableLayout::GetColumnCount() {
  if (columnCount) return columnCount;
  uint64_t widest = 0;
  for (auto& r : rowLayouts)
    for (auto& c : r->cells) widest = std::max<uint64_t>(widest, uint64_t{c->columnIndex} + 1);
  columnCount = static_cast<uint32_t>(widest);
  return columnCount;
}

void QVEHTMLTableLayout::ResolveWidths() {
  if (plan_) {
    columnWidths = plan_->columnWidths;
    tableWidth = plan_->tableWidth;
  } else {
    BuildLogicalRows();
    ComputeColumnWidths();
    StorePlan();
  }
  const uint32_t c = columnCount;
  const double s = (c + 1.0) * horizontalSpacing;
  const double a = std::fabs(tableOuterArea.box.x1 - tableOuterArea.box.x0);
  const double w = tableWidth;
  // Only a shrink with a meaningful ratio; otherwise the table overflows.
  if (w > a && (a - s) * (w - s) > 0) tableScale = Finite((a - s) / (w - s));
  if (tableScale <= 0) tableScale = 1.0;
  if (boxEdges.width <= 0 || QVEIsLegacyTableMode(options)) {
    const double p = s + (w - s) * tableScale;
    const QVEHTMLNodeStyle* st = node->style;
    // A table sits at the start; auto margins on both sides centre it, an
    // auto left margin alone moves it to the end.
    const bool leftAuto = st && st->marginLeft.kind == 0;
    const bool rightAuto = st && st->marginRight.kind == 0;
    QV_BOX& o = tableOuterArea.box;
    if (leftAuto && rightAuto) {
      o.x0 += (a - p) * 0.5;
      o.x1 = o.x0 + p;
    } else if (leftAuto) {
      o.x0 = o.x1 - p;
    } else {
      o.x1 = o.x0 + p;
    }
  }
  AssignCellWidths(tableScale);
  rowStartArea = innerArea = tableOuterArea;
  singleColumn = columnCount == 1;
}

void QVEHTMLTableLayout::BuildLogicalRows() {
  logicalRows.clear();
  logicalRowStarts_.clear();
  size_t i = 0;
  while (i < rowLayouts.size()) {
    logicalRowStarts_.push_back(static_cast<uint32_t>(i));
    auto g = std::make_unique<QVEHTMLTableLgcRowLayout>();
    g->horizontalSpacing = horizontalSpacing;
    g->verticalSpacing = verticalSpacing;
    g->tableElement = tableElement;
    g->elementFlags = elementFlags;
    size_t reach = i + 1;  // one past the last row the group must hold
    size_t j = i;
    while (j < rowLayouts.size() && j < reach) {
      g->rows.push_back(rowLayouts[j].get());
      for (auto& c : rowLayouts[j]->cells) reach = std::max<size_t>(reach, j + c->RowSpan());
      ++j;
    }
    logicalRows.push_back(std::move(g));
    i = j;
  }
  logicalRowStarts_.push_back(static_cast<uint32_t>(rowLayouts.size()));
  hasLogicalRows_ = !logicalRows.empty();
}

double QVEHTMLTableLayout::ReferenceWidth() const {
  if (IsInteractive()) return boxEdges.width > 0 && !boxEdges.widthIsPercent ? boxEdges.width : 0;
  return std::fabs(contentOriginBox.x1 - contentOriginBox.x0);
}

void QVEHTMLTableLayout::ComputeColumnWidths() {
  if (!table) return;
  const QVEBoxEdges& e = boxEdges;
  innerArea.box.x0 += e.border[3] + e.padding[3];
  innerArea.box.x1 -= e.border[1] + e.padding[1];
  if (IsInteractive()) {
    ComputeInteractiveWidths();
  } else if (QVEIsLegacyTableMode(options)) {
    ComputeLegacyWidths();
  } else {
    ComputeStandardWidths();
  }
  tableWidth = Finite(tableWidth + e.border[3] + e.padding[3] + e.border[1] + e.padding[1]);
}

const QVEHTMLTableCellLayout* QVEHTMLTableLayout::CoveringCell(const QVEHTMLTableRowLayout& row,
                                                               uint32_t i) const {
  for (auto& c : row.cells) {
    const uint32_t n = c->ColumnSpan();
    if (c->columnIndex <= i && i < c->columnIndex + n) return c.get();
  }
  return nullptr;
}

double QVEHTMLTableLayout::GetColumnDeclaredWidth(const QVEHTMLTableColumn* column,
                                                  double reference) const {
  if (!column) return 0;
  if (column->widthUnit == QVE_CSS_UNIT_PERCENT && reference <= 0) return 0;
  return std::max(0.0, QVEResolveLength(column->widthValue, column->widthUnit, GetNodeFontSize(),
                                        reference, GetLengthScale()));
}

double QVEHTMLTableLayout::GetCellDeclaredWidth(const QVEHTMLTableCellLayout& cell,
                                                double reference) const {
  const QVEHTMLStructureNode* n = cell.node;
  if (!n || !n->style || n->style->width.kind != 1) return 0;
  const QVECSSLength& l = n->style->width.length;
  if (l.unit == QVE_CSS_UNIT_PERCENT && reference <= 0) return 0;
  const double w = std::max(0.0, QVEResolveLength(l, QVEAbsoluteFontSize(n->style), reference, GetLengthScale()));
  if (w <= 0 || l.unit == QVE_CSS_UNIT_PERCENT) return w;
  // A length sizes the content box; columns are measured with the cells'
  // padding and borders, as their content widths are.
  const QVEBoxEdges& e = cell.boxEdges;
  return Finite(w + e.border[3] + e.padding[3] + e.border[1] + e.padding[1]);
}

void QVEHTMLTableLayout::CollectColumnWidths(double reference) {
  const uint32_t c = columnCount;
  columnWidths.assign(c, 0);
  preferredWidths.assign(c, 0);
  minimumWidths.assign(c, 0);
  for (uint32_t i = 0; i < c; ++i) {
    double d = table ? GetColumnDeclaredWidth(table->GetColumnInfo(i), reference) : 0;
    for (auto& r : rowLayouts) {
      const QVEHTMLTableCellLayout* cell = CoveringCell(*r, i);
      if (!cell || cell->ColumnSpan() != 1) continue;
      d = std::max(d, GetCellDeclaredWidth(*cell, reference));
      preferredWidths[i] = std::max(preferredWidths[i], cell->maxContentWidth);
      minimumWidths[i] = std::max(minimumWidths[i], cell->minContentWidth);
    }
    columnWidths[i] = d;
  }
}

void QVEHTMLTableLayout::ComputeStandardWidths() {
  const uint32_t c = columnCount;
  CollectColumnWidths(ReferenceWidth());
  const double b = std::fabs(innerArea.box.x1 - innerArea.box.x0) - (c + 1.0) * horizontalSpacing;
  double f = b, q = 0;
  std::vector<bool> declared(c, false);
  for (uint32_t i = 0; i < c; ++i) {
    if (columnWidths[i] > kTolerance) {
      declared[i] = true;
      columnWidths[i] = std::max(columnWidths[i], minimumWidths[i]);
      f -= columnWidths[i];
    } else {
      q += preferredWidths[i];
    }
  }
  for (uint32_t i = 0; i < c; ++i) {
    if (declared[i]) continue;
    // Without preferred widths to share by, auto columns keep their minimum.
    const double share = q > kTolerance ? std::min(preferredWidths[i], f * preferredWidths[i] / q)
                                        : minimumWidths[i];
    columnWidths[i] = std::max(Finite(share), minimumWidths[i]);
  }
  double t = Sum(columnWidths, 0, c), g = 0;
  for (uint32_t i = 0; i < c; ++i)
    if (columnWidths[i] > minimumWidths[i]) g += columnWidths[i];
  if (t > b && g > kTolerance) {
    const double over = t - b;
    for (uint32_t i = 0; i < c; ++i)
      if (columnWidths[i] > minimumWidths[i])
        columnWidths[i] = std::max(minimumWidths[i], columnWidths[i] - over * columnWidths[i] / g);
  }
  SpreadSpans(b);
  t = Sum(columnWidths, 0, c);
  if (boxEdges.width > 0) {
    if (c == 0) {
      t = b;
    } else if (t < b && t > kTolerance) {
      // A wide table's room goes to its auto columns first, by their widths
      // (equally when they are empty): declared widths stay as declared.
      double autoSum = 0;
      uint32_t autos = 0;
      for (uint32_t i = 0; i < c; ++i)
        if (!declared[i]) {
          autoSum += columnWidths[i];
          ++autos;
        }
      const double extra = b - t;
      if (autoSum > kTolerance) {
        for (uint32_t i = 0; i < c; ++i)
          if (!declared[i]) columnWidths[i] = Finite(columnWidths[i] + extra * columnWidths[i] / autoSum);
      } else if (autos > 0) {
        for (uint32_t i = 0; i < c; ++i)
          if (!declared[i]) columnWidths[i] = Finite(columnWidths[i] + extra / autos);
      } else {
        for (double& w : columnWidths) w = Finite(w * b / t);
      }
      t = b;
    }
  }
  tableWidth = Finite(t + (c + 1.0) * horizontalSpacing);
}

void QVEHTMLTableLayout::SpreadSpans(double x) {
  const uint32_t c = columnCount;
  double t = Sum(columnWidths, 0, c);
  for (auto& r : rowLayouts) {
    uint32_t b = 0;
    for (auto& cell : r->cells) {
      if (b >= c) break;
      const uint32_t n = cell->ColumnSpan();
      if (n == 1) {
        ++b;
        continue;
      }
      const uint32_t m = std::min(n, c - b);
      const double g = (m - 1.0) * horizontalSpacing;
      const double u = Sum(columnWidths, b, m), v = Sum(minimumWidths, b, m);
      const double e = GetCellDeclaredWidth(*cell, ReferenceWidth()) - g;
      const double d = cell->minContentWidth - g;
      if (u < e && u >= d) {
        t += e - u;
        if (m > 0 && t < x) SpreadOver(&columnWidths, b, m, e);
      } else if (d > u && m > 0) {
        SpreadOver(&columnWidths, b, m, d);
      }
      if (d > v && m > 0) SpreadOver(&minimumWidths, b, m, d);
      b += m;
    }
  }
}

void QVEHTMLTableLayout::ComputeLegacyWidths() {
  const uint32_t c = columnCount;
  CollectColumnWidths(ReferenceWidth());
  double f = std::fabs(innerArea.box.x1 - innerArea.box.x0) - (c + 1.0) * horizontalSpacing;
  uint32_t open = 0;
  for (uint32_t i = 0; i < c; ++i) {
    if (columnWidths[i] > kTolerance) f -= columnWidths[i];
    else ++open;
  }
  for (uint32_t i = 0; i < c; ++i)
    if (!(columnWidths[i] > kTolerance)) columnWidths[i] = open ? std::max(0.0, f / open) : 0;
  SpreadLegacySpans();
  tableWidth = Finite(Sum(columnWidths, 0, c) + (c + 1.0) * horizontalSpacing);
}

void QVEHTMLTableLayout::SpreadLegacySpans() {
  const uint32_t c = columnCount;
  for (auto& r : rowLayouts) {
    uint32_t b = 0;
    for (auto& cell : r->cells) {
      if (b >= c) break;
      const uint32_t n = cell->ColumnSpan();
      if (n == 1) {
        ++b;
        continue;
      }
      const uint32_t m = std::min(n, c - b);
      const double g = (m - 1.0) * horizontalSpacing;
      const double u = Sum(columnWidths, b, m);
      const double want = GetCellDeclaredWidth(*cell, ReferenceWidth()) - g;
      if (u < want && m > 0) SpreadOver(&columnWidths, b, m, want);
      b += m;
    }
  }
}

void QVEHTMLTableLayout::ComputeInteractiveWidths() {
  const uint32_t c = columnCount;
  CollectColumnWidths(ReferenceWidth());
  const double device = QVE_GetDeviceWidth();
  std::vector<bool> had(c, false);
  for (uint32_t i = 0; i < c; ++i) {
    if (columnWidths[i] > kTolerance) {
      had[i] = true;
      continue;
    }
    double d = table ? GetColumnDeclaredWidth(table->GetColumnInfo(i), 2 * device) : 0;
    for (auto& r : rowLayouts) {
      const QVEHTMLTableCellLayout* cell = CoveringCell(*r, i);
      if (cell && cell->ColumnSpan() == 1) d = std::max(d, GetCellDeclaredWidth(*cell, 2 * device));
    }
    columnWidths[i] = std::min(d, preferredWidths[i]);
  }
  for (uint32_t i = 0; i < c; ++i) {
    if (columnWidths[i] > kTolerance) {
      columnWidths[i] = std::max(columnWidths[i], minimumWidths[i]);
    } else {
      columnWidths[i] = preferredWidths[i] <= device ? preferredWidths[i]
                                                     : std::max(device, minimumWidths[i]);
    }
  }
  SpreadInteractiveSpans(ReferenceWidth());
  tableWidth = Finite(Sum(columnWidths, 0, c) + (c + 1.0) * horizontalSpacing);
}

void QVEHTMLTableLayout::SpreadInteractiveSpans(double reference) {
  const uint32_t c = columnCount;
  if (std::fabs(reference) < kTolerance) reference = 2.0 * QVE_GetDeviceWidth();
  for (auto& r : rowLayouts) {
    uint32_t b = 0;
    for (auto& cell : r->cells) {
      if (b >= c) break;
      const uint32_t n = cell->ColumnSpan();
      if (n == 1) {
        ++b;
        continue;
      }
      const uint32_t m = std::min(n, c - b);
      const double g = (m - 1.0) * horizontalSpacing;
      const double u = Sum(columnWidths, b, m);
      const double e = GetCellDeclaredWidth(*cell, reference);
      const double h = cell->minContentWidth - g;
      if (u < e - g && u != h && u >= h) {
        SpreadOver(&columnWidths, b, m, e - g);
      } else if (u <= h && m > 0) {
        SpreadOver(&columnWidths, b, m, h);
      }
      b += m;
    }
  }
}

void QVEHTMLTableLayout::AssignCellWidths(double k) {
  for (auto& r : rowLayouts) AssignRowCellWidths(r.get(), k);
}

void QVEHTMLTableLayout::AssignRowCellWidths(QVEHTMLTableRowLayout* r, double k) {
  const uint32_t c = std::min<uint32_t>(columnCount, static_cast<uint32_t>(columnWidths.size()));
  if (!(k > 0)) k = 1.0;
  for (auto& cell : r->cells) {
    if (cell->columnIndex >= c) continue;
    const uint32_t n = cell->ColumnSpan();
    double w = 0;
    if (n < 2) {
      w = columnWidths[cell->columnIndex];
    } else {
      for (uint32_t i = cell->columnIndex; i < cell->columnIndex + n && i < c; ++i)
        w += columnWidths[i] + horizontalSpacing / k;
      w -= horizontalSpacing / k;
    }
    cell->width = std::max(0.0, Finite(w));
    cell->cellScale = k;
  }
}

int32_t QVEHTMLTableLayout::LayoutCaption() {
  if (!table || !table->hasCaption || !table->captionBegin || !table->captionEnd) return 1;
  contentArea = rowStartArea;
  QVEBlockEle* parent = tableElement ? tableElement->AddCell() : nullptr;
  QVEHTMLSectionLayout s(options, structureDoc, blockProcessor, parent);
  InheritState(&s, table->captionBegin, table->captionEnd, Later(startPosition, captionStart),
               Earlier(captionEnd, endPosition));
  s.contentArea = rowStartArea;
  s.outerArea = QVEBoundary{};
  s.leftFloats.clear();
  s.rightFloats.clear();
  s.pendingMargin = 0;
  s.scale = scale;
  const int32_t r = s.Layout();
  nextPosition = s.nextPosition;
  if (!firstBaselineTaken) {
    firstBaseline = s.firstBaseline;
    firstBaselineTaken = true;
  }
  firstPageTop = s.firstPageTop;
  startsAtPageTop = s.startsAtPageTop;
  pendingMargin = s.pendingMargin;
  rowStartArea = s.contentArea;
  curTop_ = rowStartArea.box.y1;
  if (parent && parent->IsEmpty() && parent->GetElements().empty()) tableElement->RemoveCell(parent);
  return r;
}

int32_t QVEHTMLTableLayout::LayoutRows() {
  if (!hasLogicalRows_) return 1;
  const double k = tableScale;
  const QVEBoxEdges& e = boxEdges;
  innerArea.box.y0 = curTop_;
  innerArea.box.x0 += k * (e.border[3] + e.padding[3]);
  innerArea.box.x1 -= k * (e.border[1] + e.padding[1]);
  innerArea.box.y0 += k * (e.border[0] + e.padding[0]) + verticalSpacing;
  innerArea.box.y1 -= k * (e.border[2] + e.padding[2]) + verticalSpacing;
  contentArea = innerArea;
  curTop_ = innerArea.box.y0;
  const QV_FLOWPOSITION first = Later(firstRowStart, startPosition);
  const QV_FLOWPOSITION last = Earlier(lastRowEnd, endPosition);
  int32_t result = 1;
  for (size_t gi = 0; QVEHTMLTableLgcRowLayout* gp = LogicalRowAt(gi); ++gi) {
    QVEHTMLTableLgcRowLayout& g = *gp;
    const QV_FLOWPOSITION f = g.rows.front()->row->openingNode->position;
    const QV_FLOWPOSITION end = g.rows.back()->row->closingNode->position;
    if (!(first < end && f < last)) continue;
    g.firstPageTop = firstPageTop;
    g.startsAtPageTop = startsAtPageTop;
    g.area = contentArea;
    g.area.box.y0 = curTop_;
    g.limit = endPosition;
    const size_t cellsBefore = tableElement ? tableElement->GetCells().size() : 0;
    const int32_t r = g.Layout();
    nextPosition = g.nextPosition;
    curTop_ += g.height + verticalSpacing;
    firstPageTop = 0;
    startsAtPageTop = 0;
    if (!firstBaselineTaken) {
      firstBaseline = g.firstBaseline;
      firstBaselineTaken = true;
    }
    if (r == 1) {
      result = 1;
      if (!(nextPosition < endPosition)) break;
      continue;
    }
    result = r;
    if (f == referenceStart && !singleColumn) {
      // Too tall for an empty page: laid out again without a bottom and
      // kept whole, overflowing. Rows after it go on the next page, so the
      // page is full unless none are left.
      RemoveCellsFrom(cellsBefore);
      curTop_ -= g.height + verticalSpacing;
      g.firstPageTop = 1;
      g.startsAtPageTop = 1;
      g.area.box.y1 = std::max(g.area.box.y1, curTop_) + kUnboundedHeight;
      g.Layout();
      curTop_ += g.height + verticalSpacing;
      nextPosition = end;
      result = end < last ? 2 : 1;
      break;
    }
    if (!(referenceStart < f) || singleColumn) break;
    // Began below other content: the whole logical row goes to the next page.
    nextPosition = f;
    curTop_ -= g.height + verticalSpacing;
    RemoveCellsFrom(cellsBefore);
    curTop_ += verticalSpacing;  // the spacing below the last kept row stays
    break;
  }
  curTop_ -= verticalSpacing;
  pendingMargin = 0;
  CloseTableBox();
  curTop_ = innerArea.box.y1;
  return result;
}

void QVEHTMLTableLayout::RemoveCellsFrom(size_t first) {
  if (!tableElement) return;
  const std::vector<QVEPageElement*>& cells = tableElement->GetCells();
  if (first >= cells.size()) return;
  const std::vector<QVEPageElement*> added(cells.begin() + static_cast<std::ptrdiff_t>(first),
                                           cells.end());
  for (QVEPageElement* cell : added) tableElement->RemoveCell(cell);
}

void QVEHTMLTableLayout::CloseTableBox() {
  const double k = tableScale;
  const QVEBoxEdges& e = boxEdges;
  QV_BOX& b = innerArea.box;
  b.x0 -= k * (e.padding[3] + e.border[3]);
  b.y0 -= k * (e.padding[0] + e.border[0]) + verticalSpacing;
  b.x1 += k * (e.padding[1] + e.border[1]);
  b.y1 = curTop_ + verticalSpacing + k * (e.padding[2] + e.border[2]);
  if (firstRowStart < nextPosition) AddTableDecorations();
}

void QVEHTMLTableLayout::AddTableDecorations() {
  if (!tableElement || !node || !node->style) return;
  const QVEHTMLNodeStyle& st = *node->style;
  const QVEBoxEdges& e = boxEdges;
  const QV_BOX& b = innerArea.box;
  const double w = std::fabs(b.x1 - b.x0) + e.margin[1] + e.margin[3];
  const double h = std::fabs(b.y1 - b.y0) + e.margin[0] + e.margin[2];
  const double f = GetNodeFontSize(), sc = GetLengthScale() * tableScale;
  QVETableBoxBorder border;
  QVEResolveTableBoxBorder(st, f, w, h, sc, &border);
  if (QVEStyleHasBackground(st))
    tableElement->AddBackground(b, &st, border.sides, border.radii, f, sc);
  if (QVEStyleHasBorder(st))
    tableElement->AddBorder(b, border.sides, border.radii, &st.borderImage, &border.lengths,
                            &border.shadow);
}

void QVEHTMLTableLayout::FinishOuterArea() {
  QVEBoundary& o = tableOuterArea;
  if (QVEIsLegacyTableMode(options)) {
    o.box.y1 = curTop_;
    if (tableElement) {
      QVEBoundary plain;
      plain.box = o.box;
      tableElement->SetBoundary(plain);
      tableElement->SetContentBoundary(plain);
      tableElement->SetOuterBox(contentOriginBox);
    }
    if (inheritedFlags[2]) {
      o.box.x0 -= boxEdges.margin[3];
      o.box.x1 += boxEdges.margin[1];
      o.box.y0 -= boxEdges.margin[0];
      o.box.y1 += boxEdges.margin[2];
    }
    o.box.y1 = std::min(o.box.y1, contentBox.y1);
    pendingMargin = 0;
    contentHeight = o.box.y1 - o.box.y0;
    empty = contentHeight <= 0 ? 1 : 0;
    contentWidth = o.box.x1 - o.box.x0;
    contentOrigin[0] = o.box.x0;
    contentOrigin[1] = o.box.y0;
  } else {
    o.box.y0 = std::min(o.box.y0, contentBox.y1);
    curTop_ = std::min(curTop_, contentBox.y1);
    o.box.y1 = std::max(curTop_, o.box.y0);
    contentOrigin[0] = o.box.x0;
    contentOrigin[1] = o.box.y0;
    contentHeight = curTop_ - o.box.y0;
    empty = contentHeight <= 0 ? 1 : 0;
    contentWidth = o.box.x1 - o.box.x0;
    if (tableElement) {
      QVEBoundary plain;
      plain.box = innerArea.box;
      if (QVEBoxIsPoint(plain.box) || !(firstRowStart < nextPosition)) plain.box = o.box;
      tableElement->SetBoundary(plain);
      tableElement->SetContentBoundary(plain);
      tableElement->SetOuterBox(contentOriginBox);
    }
    // The table draws its own box; the closing context only settles the
    // spacing and margins around it.
    CreateParaContext(o, QVEBoundary{}, boxEdges, nullptr, StartsAtNode(),
                      !(nextPosition < endPosition));
    paraContext->applyBorders = 0;
    paraContext->applyPadding = 0;
    paraContext->floatRule = 0;
    paraContext->heightRule = 0;
    paraContext->Close();
    o = paraContext->area;
    TakeParaContextResults();
    paragraphSpacing = paraContext->paragraphSpacing;
    trailingLineGap = paraContext->trailingLineGap;
  }
  contentArea = o;
  DropFloatsAbove(o.box.y1);
  if (!QVEBoxIsPoint(outerArea.box)) outerArea.box.y1 = contentArea.box.y1;
  ApplyPositioning();
}

int32_t QVEHTMLTableLayout::Measure(double* maxWidth, double* minWidth) {
  if (!maxWidth && !minWidth) return 3;
  if (maxWidth) *maxWidth = 0;
  if (minWidth) *minWidth = 0;
  table = structureDoc && node ? structureDoc->FindTable(node->position) : nullptr;
  if (!table) return 3;
  table->NormalizeSpans();
  ComputeBorderSpacing();
  CreateRowLayouts();
  AssignColumnIndices();
  const uint32_t c = GetColumnCount();
  std::vector<double> pref(c, 0), mins(c, 0);
  for (uint32_t i = 0; i < c; ++i) {
    for (auto& r : rowLayouts) {
      const QVEHTMLTableCellLayout* cell = CoveringCell(*r, i);
      if (!cell || cell->ColumnSpan() != 1) continue;
      pref[i] = std::max(pref[i], cell->maxContentWidth);
      mins[i] = std::max(mins[i], cell->minContentWidth);
    }
  }
  const double hs = horizontalSpacing;
  for (auto& r : rowLayouts) {
    uint32_t a = 0;
    for (auto& cell : r->cells) {
      if (a >= c) break;
      const uint32_t n = cell->ColumnSpan();
      if (n == 1) {
        ++a;
        continue;
      }
      const uint32_t m = std::min(n, c - a);
      const double g = (m - 1.0) * hs;
      // Over empty columns the cell's width less the spacings is shared.
      const auto spread = [&](std::vector<double>* v, double want) {
        const double u = Sum(*v, a, m);
        if (!(want > u + g)) return;
        SpreadOver(v, a, m, u > kTolerance ? want * u / (u + g) : want - g);
      };
      spread(&mins, cell->minContentWidth);
      spread(&pref, cell->maxContentWidth);
      a += m;
    }
  }
  ComputeBoxEdges(node, &boxEdges);
  const QVEBoxEdges& e = boxEdges;
  const double sides = e.margin[1] + e.border[1] + e.padding[1] + e.margin[3] + e.border[3] +
                       e.padding[3];
  if (maxWidth) *maxWidth = Finite(Sum(pref, 0, c) + sides);
  if (minWidth) *minWidth = Finite(Sum(mins, 0, c) + sides);
  return 1;
}
