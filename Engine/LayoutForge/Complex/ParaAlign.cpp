// Placing a chosen line in its band: end compression, giving width back,
// alignment and justification.
#include <algorithm>

#include "Engine/LayoutForge/Complex/Header/ComplexParaProcessor.h"
#include "Engine/LayoutForge/Complex/ParaUtil.h"

using namespace lgpara;

void CComplexParaProcessor::TakeLineCells(int32_t c) {
  const size_t count = std::min(cells_.size(), static_cast<size_t>(std::max(line_.end, 0)));
  // The line's cells change hands instead of being copied (a few hundred
  // bytes each): the collected ones are cleared before the next line, and
  // only a line observer may look at them meanwhile.
  if (lineObserver) {
    lineCells_.assign(cells_.begin(), cells_.begin() + static_cast<ptrdiff_t>(count));
  } else {
    cells_.resize(count);
    lineCells_.swap(cells_);
  }
  if (line_.hyphenated && !lineCells_.empty()) {
    const LG_LAYOUTCELL& last = lineCells_.back();
    if (PrepareHyphenCell(c + static_cast<int32_t>(count), Clamp32(int64_t{last.x} + last.advance))) {
      lineCells_.push_back(hyphen_);
    }
  }
  rubyCells_ = formulaCells_ = boxCells_ = lineRubyGlyphs_ = lineFormulaParts_ = 0;
  for (const LG_LAYOUTCELL& cell : lineCells_) {
    if (cell.kind == LG_PIECE_RUBY) {
      ++rubyCells_;
      lineRubyGlyphs_ += cell.partCount;
    }
    if (cell.kind == LG_PIECE_FORMULA) {
      ++formulaCells_;
      lineFormulaParts_ += cell.partCount;
    }
    if (cell.kind == LG_PIECE_BOX) ++boxCells_;
  }
  // The lists hold the parts of every collected cell; the line's come first.
  lineRubyGlyphs_ = std::min<int32_t>(lineRubyGlyphs_, static_cast<int32_t>(rubyGlyphs_.size()));
  lineFormulaParts_ =
      std::min<int32_t>(lineFormulaParts_, static_cast<int32_t>(formulaParts_.size()));
}

void CComplexParaProcessor::MarkJustificationPoints() {
  bool seenVisible = false;
  for (size_t i = 0; i < lineCells_.size(); ++i) {
    LG_LAYOUTCELL& cell = lineCells_[i];
    if (!cell.visible) continue;
    if (!seenVisible || i == 0) {
      seenVisible = true;
      cell.justificationPoint = 0;
      continue;
    }
    const uint32_t p = static_cast<uint32_t>(lineCells_[i - 1].character);
    const uint32_t c = static_cast<uint32_t>(cell.character);
    const uint32_t pp = Props(p), cp = Props(c);
    if (p == '-' && c <= 0xFF) {
      cell.justificationPoint = 0;
      continue;
    }
    if ((pp & (LGCP_NO_LINE_START | LGCP_NO_LINE_END)) &&
        (cp & (LGCP_LATIN_LETTER | LGCP_GERMAN_LETTER))) {
      if (p < 0x80 || p == 0x2019) cell.justificationPoint = 0;
      continue;
    }
    if ((p <= 0xFF && (cp & LGCP_SLASH)) || ((pp & LGCP_SLASH) && c <= 0xFF)) {
      cell.justificationPoint = 0;
    }
  }
}

void CComplexParaProcessor::AlignLine(bool firstLine, bool lastLine) {
  std::vector<LG_LAYOUTCELL>& cells = lineCells_;
  if (cells.empty() || boundary == nullptr) return;
  const double top = Exact(line_.y);
  const double bottom = Exact(int64_t{line_.y} + line_.ascent - line_.descent);
  const double L = boundary->GetLeftEdge(top, bottom);
  const double R = boundary->GetRightEdge(top, bottom);
  const int64_t base = firstLine ? 0 : cells[0].x;
  const int64_t left = LG_ToFixed(L);
  lineLeft_ = Clamp32(left);
  lineRight_ = LG_ToFixed(R);
  const int32_t baseline = Clamp32(int64_t{line_.y} + line_.ascent - line_.raise);
  const size_t lineOffset = static_cast<size_t>(paragraphStart_) + static_cast<size_t>(lineStart_);
  int64_t s = 0;
  ptrdiff_t firstReal = -1, lastReal = -1;
  for (size_t i = 0; i < cells.size(); ++i) {
    LG_LAYOUTCELL& cell = cells[i];
    cell.x = Clamp32(cell.x - base + left + s);
    cell.y = baseline;
    const bool real = cell.visible || (IsBlank(static_cast<uint32_t>(cell.character)) &&
                                       fixedSpacing_.Has(lineOffset + i));
    if (!real) continue;
    if (firstReal < 0) {
      firstReal = static_cast<ptrdiff_t>(i);
      if ((typesetFlags & LG_TYPESET_COMPRESS_LINE_START) &&
          (Props(static_cast<uint32_t>(cell.character)) & LGCP_OPENING)) {
        const int32_t v = std::max(cell.ink, cell.naturalAdvance / 2);
        s += int64_t{v} - cell.advance;
        cell.advance = cell.ink = cell.maxAdvance = v;
      }
    }
    lastReal = static_cast<ptrdiff_t>(i);
  }
  if (lastReal >= 0) {
    LG_LAYOUTCELL& last = cells[static_cast<size_t>(lastReal)];
    const uint32_t props = Props(static_cast<uint32_t>(last.character));
    if (props & LGCP_CJK_PUNCT) {
      if ((props & LGCP_OPENING) || !(typesetFlags & LG_TYPESET_COMPRESS_LINE_END)) {
        last.maxAdvance = last.naturalAdvance;
      } else {
        const int32_t v = std::max(last.ink, last.naturalAdvance / 2);
        const int64_t change = int64_t{v} - last.advance;
        last.advance = last.ink = last.maxAdvance = v;
        for (size_t j = static_cast<size_t>(lastReal) + 1; j < cells.size(); ++j) {
          cells[j].x = Clamp32(cells[j].x + change);
        }
      }
    }
    // Blanks after the line's last character take no room, so that an end
    // or centred line lines up with its text.
    {
      const int32_t end = Clamp32(int64_t{last.x} + last.advance);
      for (size_t j = static_cast<size_t>(lastReal) + 1; j < cells.size(); ++j) {
        cells[j].x = end;
        cells[j].advance = cells[j].ink = cells[j].maxAdvance = 0;
      }
    }
  }
  const int64_t v = LG_ToFixed(R);
  const int64_t u = int64_t{cells.back().x} + cells.back().advance;
  if (u < v) {
    int64_t n = 0, d = 0;
    for (const LG_LAYOUTCELL& cell : cells) {
      if (cell.maxAdvance > cell.advance) {
        ++n;
        d += int64_t{cell.maxAdvance} - cell.advance;
      }
    }
    if (n > 0 && d > 0) {
      const double w = std::min(static_cast<double>(v - u) / static_cast<double>(d), 1.0);
      int64_t t = 0;
      for (LG_LAYOUTCELL& cell : cells) {
        cell.x = Clamp32(cell.x + t);
        if (cell.maxAdvance > cell.advance) {
          const int32_t grow = Scale(int64_t{cell.maxAdvance} - cell.advance, w);
          cell.advance += grow;
          t += grow;
        }
      }
    }
  }
  int64_t gap = v - (int64_t{cells.back().x} + cells.back().advance);
  if (gap <= 0) return;
  if (alignment == LG_ALIGN_END || alignment == LG_ALIGN_CENTRE) {
    const int64_t shift = alignment == LG_ALIGN_END ? gap : gap / 2;
    for (LG_LAYOUTCELL& cell : cells) cell.x = Clamp32(cell.x + shift);
    return;
  }
  if (alignment != LG_ALIGN_JUSTIFY || lastLine) return;
  MarkJustificationPoints();
  int64_t n = 0, budget = 0;
  const int64_t emFixed = LG_ToFixed(em);
  for (size_t i = 0; i < cells.size(); ++i) {
    if (!cells[i].justificationPoint) continue;
    ++n;
    if (i > 0) budget += std::min<int64_t>(cells[i - 1].advance, emFixed);
  }
  // Without a point to spread it over, the gap stays at the end.
  if (n == 0) return;
  if (justificationLimit >= 0) gap = std::min<int64_t>(gap, Scale(budget, justificationLimit));
  const int64_t q = gap / n;
  int64_t r = gap % n;
  int64_t shift = 0;
  for (LG_LAYOUTCELL& cell : cells) {
    if (cell.justificationPoint) {
      shift += q;
      if (r > 0) {
        ++shift;
        --r;
      }
    }
    cell.x = Clamp32(cell.x + shift);
  }
}
