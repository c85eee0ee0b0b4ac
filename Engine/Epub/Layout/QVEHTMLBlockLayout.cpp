#include "Engine/Epub/Layout/Header/QVEHTMLBlockLayout.h"

#include <algorithm>
#include <cmath>

#include "Engine/Epub/Base/Header/QVESettings.h"
#include "Engine/Epub/Html/Header/QVEHTMLTags.h"
#include "Engine/LayoutForge/Complex/Header/FoldLineBoundary.h"

namespace {

bool EmptyRect(const QV_BOX& b) { return b.x1 <= b.x0 || b.y1 <= b.y0; }

std::vector<LG_POINT> ToPoints(const std::vector<QVEPoint>& line) {
  std::vector<LG_POINT> out;
  out.reserve(line.size());
  for (const QVEPoint& p : line) out.push_back(LG_POINT{p.x, p.y});
  return out;
}

}  // namespace

QVEHTMLBlockLayout::QVEHTMLBlockLayout(const QVEHTMLLayoutOptions* o,
                                       const QVEHTMLStructureDoc* doc,
                                       IHTMLBlockProcessor* processor, void* target)
    : QVEHTMLLayout(o, doc, processor, target) {}

QVEHTMLBlockLayout::~QVEHTMLBlockLayout() {
  if (enumerator) enumerator->Clear();
}

void QVEHTMLBlockLayout::ComputeCutFlags() {
  cutFlags[0] = 0;
  cutFlags[1] = startPosition.atom == 0 ? 1 : 0;
  cutFlags[2] = 0;
  if (!structureDoc) return;
  const QVEHTMLParagraphList& paras = structureDoc->GetParagraphs();
  if (startPosition.atom != 0 && !paras.empty()) {
    uint32_t para = static_cast<uint32_t>(startPosition.paragraph);
    uint32_t atom = static_cast<uint32_t>(startPosition.atom - 1);
    if (para >= paras.size()) {
      para = static_cast<uint32_t>(paras.size() - 1);
      atom = 0;
    }
    const auto cur = structureDoc->GetAtomIterator(para, atom).GetCurrent();
    const HTMLContentPiece* p = cur.first;
    if (p) {
      if (p->kind == 2) {
        cutFlags[0] = 1;
      } else if (p->kind == 3 && p->text && cur.second >= 0) {
        const wchar_t c = p->text[cur.second];
        if (c == 13 || c == 10) cutFlags[0] = 1;
      }
    }
  }
  if (endPosition == structureDoc->GetEndPosition()) {
    cutFlags[2] = 1;
    return;
  }
  HTMLContentPieceIterator end = structureDoc->GetPieceIterator(endPosition);
  const HTMLContentPiece* p = end.AtEnd() ? nullptr : end.LoadCurrent();
  if (!p || (node && node->nodeType == 37) || p->kind == 1 || p->kind == 2) cutFlags[2] = 1;
}

int32_t QVEHTMLBlockLayout::RunCore(int32_t mode, bool measure, double* widest,
                                    double* endExtent) {
  LigarePieceDecoParam param = decoParam;
  param.parkedRuby = &parkedRuby;
  param.parkedInlineBoxes = &parkedInlineBoxes;
  param.fontSizeScale *= scale;
  param.mode = mode;
  if (measure) param.box = QV_BOX();
  HTMLContentPieceIterator start = structureDoc->GetPieceIterator(startPosition);
  HTMLContentPieceIterator end = structureDoc->GetPieceIterator(endPosition);
  const HTMLContentPiece* opening = nullptr;
  if (!start.AtEnd()) {
    const HTMLContentPiece* first = start.LoadCurrent();
    if (first && first->kind != 1) opening = structureDoc->GetOpeningPiece(startPosition.paragraph);
  }
  QVEHTMLPieceProvider provider(start, end, opening, QVEBindPieceDecoration(param));
  blockProcessor->SetContentProvider(&provider, &QVEHTMLPieceProvider::ReadPiece);
  int32_t code;
  if (measure) {
    code = blockProcessor->MeasureBlock(cutFlags, 1, widest, endExtent);
  } else {
    code = blockProcessor->LayoutBlock(cutFlags, 0);
  }
  // The provider dies here: the processor must not read from it later.
  blockProcessor->SetContentProvider(nullptr, &QVEHTMLPieceProvider::ReadPiece);
  return code;
}

int32_t QVEHTMLBlockLayout::Layout() {
  stopNode = node;
  if (!IsReady()) return 3;
  nextPosition = startPosition;
  if (EmptyRect(contentArea.box)) return 2;
  ComputeCutFlags();

  const bool outerUsable =
      outerArea.box.x0 != outerArea.box.x1 || outerArea.box.y0 != outerArea.box.y1;
  const QVEBoundary& chosen = outerUsable ? outerArea : contentArea;
  if (chosen.left.empty() || chosen.right.empty()) {
    blockProcessor->SetBoundaryRect(LG_BOX(chosen.box.x0, chosen.box.y0, chosen.box.x1, chosen.box.y1));
  } else {
    const std::vector<QVEPoint>& left = contentArea.left.empty() ? chosen.left : contentArea.left;
    const std::vector<QVEPoint>& right = contentArea.right.empty() ? chosen.right : contentArea.right;
    std::unique_ptr<ILayoutBoundary> fold(LG_CreateFoldLineBoundary(
        ToPoints(left), ToPoints(right), left.front().y, left.back().y));
    if (fold) blockProcessor->SetBoundary(fold.get());
    else blockProcessor->SetBoundaryRect(LG_BOX(chosen.box.x0, chosen.box.y0, chosen.box.x1, chosen.box.y1));
  }
  blockProcessor->SetForceFirstItem(firstPageTop);

  const int32_t code = RunCore(0, false, nullptr, nullptr);
  if (code != 1 && code != 2 && code != 6) {
    nextPosition = startPosition;
    return 2;
  }
  enumerator = blockProcessor->GetEnumerator();
  CollectLineMetrics();
  ComputeSpacing(code);
  if (endPosition < nextPosition) return 1;
  return ClampResult(code);
}

void QVEHTMLBlockLayout::CollectLineMetrics() {
  if (!enumerator) return;
  enumerator->Reset();
  laidOutAtoms = static_cast<uint32_t>(std::max(enumerator->GetCount(), 0));
  lineCount = static_cast<uint32_t>(std::max(enumerator->GetLineCount(), 0));
  QVEHTMLPieceAtomIterator it = structureDoc->GetAtomIterator(
      static_cast<uint32_t>(startPosition.paragraph), static_cast<uint32_t>(startPosition.atom));
  it.Move(static_cast<int32_t>(laidOutAtoms));
  nextPosition.chapter = startPosition.chapter;
  nextPosition.paragraph = static_cast<int32_t>(it.GetParagraphIndex());
  nextPosition.atom = it.atomIndex;
  laidOutEnd = nextPosition;
  if (laidOutAtoms == 0) return;
  double ext[4] = {0, 0, 0, 0};
  enumerator->GetExtent(ext);
  contentOrigin[0] = ext[0];
  contentOrigin[1] = ext[1];
  contentWidth = std::min(enumerator->GetMaxLineWidth(), std::fabs(contentArea.box.x1 - contentArea.box.x0));
  contentHeight = enumerator->GetContentHeight();
  enumerator->Reset();
  LG_HTMLLINE line;
  bool first = true;
  while (enumerator->MoveNextLine()) {
    enumerator->GetCurrentLine(&line);
    if (first) firstBaseline = line.baseline;
    first = false;
    lastBaseline = line.baseline;
    lastLineBox = QV_BOX(line.left, line.top, line.right, line.bottom);
  }
  enumerator->Reset();
}

double QVEHTMLBlockLayout::ParagraphSpacing() const {
  const double size = GetScaledFontSize();
  double factor, gap;
  if (QVE_GetUseBookStyle() && node && node->style) {
    factor = node->style->paragraphSpacing;
    gap = node->style->lineGap;
  } else {
    factor = decoParam.paragraphSpacing;
    gap = decoParam.lineGap;
  }
  if (node && node->headingLevel >= 1 && node->headingLevel <= 6)
    factor = factor * (8 - node->headingLevel) * 0.5;
  double spacing;
  if (options && options->productBook) {
    spacing = size * std::max({factor, gap - 1.0, 0.0});
    if (options->formatVersion == 0x10000 && laidOutAtoms == 1) {
      HTMLContentPieceIterator it = structureDoc->GetPieceIterator(startPosition);
      const HTMLContentPiece* p = it.AtEnd() ? nullptr : it.LoadCurrent();
      if (p && p->kind == 1 && it.MoveNext() && !it.AtEnd()) {
        const HTMLContentPiece* q = it.LoadCurrent();
        if (q && (q->kind == 2 || (q->kind == 3 && q->text && q->text[0] == 0x00A0))) spacing = 0;
      }
    }
  } else {
    spacing = size * std::max(factor, 0.0);
  }
  if (decoParam.fixedLayout) spacing = 0;
  return std::isfinite(spacing) ? spacing : 0;
}

void QVEHTMLBlockLayout::ComputeSpacing(int32_t code) {
  if (code == 6) {
    const bool emptyNode = node && node->partner && node->position == node->partner->position;
    const bool spaced = node && (node->tag == QVE_TAG_P || node->tag == QVE_TAG_HR);
    if (!emptyNode || !spaced) return;
  }
  paragraphSpacing = ParagraphSpacing();
  double size = blockProcessor->GetLastFontSize();
  if (size <= 0) size = GetScaledFontSize();
  double factor = blockProcessor->GetLastLineHeightRatio();
  if (factor <= 0) factor = options ? options->lineGap : 1.0;
  trailingLineGap = decoParam.fixedLayout ? 0 : size * std::max(factor - 1.0, 0.0);
}

int32_t QVEHTMLBlockLayout::Measure(double* maxWidth, double* minWidth) {
  if (!maxWidth && !minWidth) return 3;
  if (maxWidth) *maxWidth = 0;
  if (minWidth) *minWidth = 0;
  if (!structureDoc || !blockProcessor) return 3;
  if (!(startPosition < endPosition) || !(startPosition < structureDoc->GetEndPosition()))
    return 1;
  ComputeCutFlags();
  blockProcessor->SetBoundaryRect(LG_BOX(0, 0, 4294967295.0, 4294967295.0));
  blockProcessor->SetForceFirstItem(1);
  if (minWidth) {
    double widest = 0, endExtent = 0;
    const int32_t code = RunCore(1, true, &widest, &endExtent);
    if (code != 1 && code != 6) return ClampResult(code);
    *minWidth = widest;
  }
  if (maxWidth) {
    double widest = 0, endExtent = 0;
    const int32_t code = RunCore(2, true, &widest, &endExtent);
    if (code != 1 && code != 6) return ClampResult(code);
    *maxWidth = endExtent;
  }
  return 1;
}
