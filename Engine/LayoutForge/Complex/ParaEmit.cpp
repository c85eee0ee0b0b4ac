// Turning an aligned line into the enumerator's line and item records:
// glyph origins of compressed, scripted and vertical punctuation, the
// segments of inline boxes, ruby glyphs and formula parts.
#include <algorithm>
#include <cmath>

#include "Engine/LayoutForge/Complex/Header/ComplexParaProcessor.h"
#include "Engine/LayoutForge/Complex/ParaUtil.h"

using namespace lgpara;

namespace {

bool IsObject(int32_t kind) {
  return kind == LG_PIECE_OBJECT || kind == LG_PIECE_OBJECT_B || kind == LG_PIECE_OBJECT_C;
}

// A supplementary character is placed like the text it stands in.
bool IsTextKind(int32_t kind) {
  return kind == LG_PIECE_TEXT || kind == LG_PIECE_BREAK || kind == LG_PIECE_SUPPLEMENTARY;
}

// Brackets and dashes whose ink is centred across a vertical line.
bool IsCentredBracket(uint32_t c) {
  static const char32_t kSet[] = U"—…〈〉《》【】〔〕〖〗（）［］｛｝～";
  for (const char32_t* p = kSet; *p; ++p) {
    if (*p == c) return true;
  }
  return false;
}

// Marks placed within their square in upright vertical text: the index in
// "。，、；？：！", or -1.
int PunctuationIndex(uint32_t c) {
  static const char32_t kSet[] = U"。，、；？：！";
  for (int i = 0; kSet[i]; ++i) {
    if (kSet[i] == c) return i;
  }
  return -1;
}

double W(int64_t fixed) { return LG_FromFixed(fixed); }

}  // namespace

void CComplexParaProcessor::MakeItem(const LG_LAYOUTCELL& cell, LG_LAYOUTITEM* item) {
  LG_LAYOUTITEM& it = *item;  // fresh: every field at its default
  const uint32_t c = static_cast<uint32_t>(cell.character);
  const int64_t x = cell.x, y = cell.y;
  it.character = cell.character;
  it.fontKind = cell.fontKind;
  it.fontFamily = cell.fontFamily;
  it.fontHasCJK = cell.hasCJK;
  it.fontSize = cell.fontSize;
  it.visible = cell.visible;
  it.inserted = cell.inserted;
  it.originX = W(x);
  it.baselineY = W(y);
  it.verticalForm = cell.verticalForm;
  it.italic = cell.italic;
  it.bold = cell.bold;
  it.kind = cell.kind;
  it.box[0] = W(x);
  it.box[1] = W(y - cell.ascent);
  it.box[2] = W(x + cell.advance);
  it.box[3] = W(y - cell.descent);
  it.sourcePiece = cell.sourcePiece;
  it.rotated[0] = it.rotated[1] = cell.rotated;
  if (cell.kind == LG_PIECE_SUPPLEMENTARY) it.codePoint = cell.codePoint;

  if (IsObject(cell.kind)) {
    it.box[1] += W(cell.marginBefore);
    it.box[3] -= W(cell.marginAfter);
    return;
  }
  if (!IsTextKind(cell.kind)) return;
  const LG_GLYPH_METRICS& gm = cell.glyphMetrics;
  if (writingMode_ != 1) {
    const uint32_t props = Props(c);
    if (props & LGCP_CJK_PUNCT) {
      if (props & LGCP_OPENING) {
        it.originX = W(x + cell.advance - cell.naturalAdvance);
      } else if (cell.centred) {
        it.originX = W(x - (int64_t{cell.naturalAdvance} - cell.advance) / 2);
      }
    }
    if (cell.superscript) {
      it.baselineY = W(y - cell.ascent + Scale(cell.innerAscent, cell.scriptRatio));
    }
    if (cell.subscript) {
      it.baselineY = W(y - cell.descent + Scale(cell.innerDescent, cell.scriptRatio));
    }
    if (cell.extraDepth) it.box[3] = W(y - cell.lineDescent);
    return;
  }
  const int64_t ia = cell.innerAscent, id = cell.innerDescent, iadv = cell.innerAdvance;
  const int64_t bearingY = LG_ToFixed(gm.horiBearingY);
  const int64_t height = LG_ToFixed(gm.height);
  if (cell.rotated) {
    int64_t oy = y + (ia + id) / 2;
    it.box[1] = W(oy - ia);
    it.box[3] = W(oy - id);
    if (IsCentredBracket(c)) {
      oy = (y - iadv / 2 + bearingY) + (iadv - height) / 2;
    } else if (c == 0x300C || c == 0x300E) {
      oy = y + bearingY - iadv / 2;
    } else if (c == 0x300D || c == 0x300F) {
      oy = y + bearingY - iadv / 2 + iadv - height;
    } else {
      oy -= id / 4;
    }
    it.baselineY = W(oy);
    return;
  }
  int64_t ox = x + ia;
  int64_t oy = y + iadv / 2;
  const int index = PunctuationIndex(c);
  if (index >= 0 && !cell.hasVerticalForm) {
    ox -= ia - bearingY;
    oy -= iadv - LG_ToFixed(std::trunc(gm.width + gm.horiBearingX));
    const int64_t advance = cell.advance;
    const int64_t width = LG_ToFixed(gm.width);
    int64_t dx = 0, dy = 0;
    switch (punctuationStyle_) {
      case 0:
        dx = advance / 10;
        dy = iadv / 10;
        break;
      case 1:
        dx = (advance - height) / 2;
        dy = (iadv - width) / 2;
        break;
      case 2:
        if (index <= 2) {
          dx = advance / 10;
        } else {
          dx = (advance - height) / 2;
          dy = -width / 2;
        }
        break;
      default:
        break;
    }
    it.originX = W(ox) + W(dx);
    it.baselineY = W(oy) + W(dy);
    return;
  }
  it.originX = W(ox);
  it.baselineY = W(oy);
}

void CComplexParaProcessor::EmitLine() {
  if (lineCells_.empty() || enumerator_ == nullptr) return;
  const int32_t n = static_cast<int32_t>(lineCells_.size());
  const LG_LAYOUTCELL& last = lineCells_.back();
  const int64_t baseline = lineCells_[0].y;
  LG_LAYOUTLINE line;
  line.firstAtom = enumerator_->GetCount();
  line.firstItem = enumerator_->GetItemCount();
  line.atomCount = n - boxCells_ - rubyCells_ + lineRubyGlyphs_ - (line_.hyphenated ? 1 : 0);
  line.itemCount = n - boxCells_ - rubyCells_ + lineRubyGlyphs_ + lineFormulaParts_;
  line.baseline = W(baseline);
  line.ascent = W(baseline) - W(baseline - line_.ascent);
  line.descent = W(baseline) - W(baseline - line_.descent);
  line.right = W(int64_t{last.x} + last.advance);
  if (!levels_.empty()) {
    // In visual order: the line spans its leftmost to its rightmost cell,
    // and a right-to-left line set from its start reaches the band's right.
    int64_t lo = lineCells_[0].x, hi = int64_t{last.x} + last.advance;
    bool seen = false;
    for (const LG_LAYOUTCELL& cell : lineCells_) {
      if (IsInvisible(static_cast<uint32_t>(cell.character))) continue;
      lo = seen ? std::min<int64_t>(lo, cell.x) : cell.x;
      hi = seen ? std::max<int64_t>(hi, int64_t{cell.x} + cell.advance)
                : int64_t{cell.x} + cell.advance;
      seen = true;
    }
    const bool fromStart = alignment == LG_ALIGN_START || alignment == LG_ALIGN_JUSTIFY;
    line.left = rtl_ || !fromStart ? W(lo)
                : boundary != nullptr
                    ? boundary->GetLeftEdge(line.baseline - line.ascent, line.baseline - line.descent)
                    : 0;
    line.right = rtl_ && fromStart ? W(std::max<int64_t>(hi, lineRight_)) : W(hi);
  } else if (alignment == LG_ALIGN_END || alignment == LG_ALIGN_CENTRE) {
    line.left = W(lineCells_[0].x);
    for (const LG_LAYOUTCELL& cell : lineCells_) {
      if (!IsInvisible(static_cast<uint32_t>(cell.character))) {
        line.left = W(cell.x);
        break;
      }
    }
  } else {
    line.left = boundary != nullptr ? boundary->GetLeftEdge(line.baseline - line.ascent,
                                                            line.baseline - line.descent)
                                    : 0;
  }
  enumerator_->AddLine(line);

  const int32_t baseline32 = lineCells_[0].y;
  const int32_t startX = lineCells_[0].x;
  const int32_t right = Clamp32(int64_t{last.x} + last.advance);
  // Boxes begun on earlier lines draw their segment of this line first.
  const std::vector<LG_LAYOUTCELL> open = pending_;
  for (const LG_LAYOUTCELL& cell : open) {
    EmitInlineBoxDecorations(cell, baseline32, true, startX, right);
  }
  size_t ruby = 0, formula = 0;
  const size_t rubyEnd = static_cast<size_t>(lineRubyGlyphs_);
  const size_t formulaEnd = static_cast<size_t>(lineFormulaParts_);
  for (size_t at = 0; at < lineCells_.size(); ++at) {
    const LG_LAYOUTCELL& cell = lineCells_[at];
    if (cell.kind == LG_PIECE_BOX) {
      EmitInlineBoxDecorations(cell, baseline32, false, startX, right);
      continue;
    }
    if (cell.kind == LG_PIECE_RUBY) {
      const size_t count =
          std::min(static_cast<size_t>(std::max(cell.partCount, 0)), rubyEnd - ruby);
      EmitRubyItems(cell, rubyGlyphs_.data() + ruby, count);
      ruby += count;
      continue;
    }
    if (LG_LAYOUTITEM* item = enumerator_->NewItem()) {
      MakeItem(cell, item);
      if (cell.glyphStart != -1) AttachGlyphs(at, item);
      enumerator_->CommitItem();
    }
    if (cell.kind == LG_PIECE_FORMULA) {
      const size_t count =
          std::min(static_cast<size_t>(std::max(cell.partCount, 0)), formulaEnd - formula);
      EmitFormulaItems(cell, formulaParts_.data() + formula, count);
      formula += count;
    }
  }
}

void CComplexParaProcessor::EmitInlineBoxDecorations(const LG_LAYOUTCELL& q, int32_t baseline,
                                                     bool continuing, int32_t lineStartX,
                                                     int32_t lineRight) {
  if (enumerator_ == nullptr) return;
  const LG_LAYOUTCELL* other = nullptr;
  for (const LG_LAYOUTCELL& cell : lineCells_) {
    if (cell.kind == LG_PIECE_BOX && cell.inlineBoxIndex == q.inlineBoxIndex &&
        cell.boxBegin != q.boxBegin) {
      other = &cell;
      break;
    }
  }
  if (other != nullptr && !q.boxBegin) return;  // the begin cell draws the box
  const bool known = boxes_ != nullptr && q.inlineBoxIndex >= 0 && q.inlineBoxIndex < boxCount_;
  if (other == nullptr && !q.boxBegin) {
    // The end of a box begun on an earlier line closes it.
    for (size_t i = pending_.size(); i-- > 0;) {
      if (pending_[i].inlineBoxIndex == q.inlineBoxIndex) {
        pending_.erase(pending_.begin() + static_cast<ptrdiff_t>(i));
        break;
      }
    }
    return;
  }
  if (!known) return;
  const LG_INLINEBOX& r = boxes_[q.inlineBoxIndex];
  const bool vertical = writingMode_ == 1;
  // Sides: 0 left, 1 right, 2 top, 3 bottom; along the line and across it.
  const int startSide = vertical ? 2 : 0, endSide = vertical ? 3 : 1;
  const int topSide = vertical ? 0 : 2, bottomSide = vertical ? 1 : 3;
  const double top =
      W(int64_t{baseline} - q.ascent) - r.paddings[topSide] - r.borders[topSide].width;
  const double bottom =
      W(int64_t{baseline} - q.descent) + r.paddings[bottomSide] + r.borders[bottomSide].width;
  double start = W(int64_t{q.x} + q.advance) - r.paddings[startSide] - r.borders[startSide].width;
  double end = other != nullptr ? W(other->x) + r.paddings[endSide] + r.borders[endSide].width
                                : W(lineRight);
  bool hasStart = true, hasEnd = other != nullptr;
  if (other == nullptr && !continuing) pending_.push_back(q);
  if (continuing || q.boxContinued) {
    start = W(lineStartX);
    hasStart = false;
  }

  LG_LAYOUTITEM item;
  item.character = 0x7684;
  item.fontSize = r.fontSize;
  item.visible = 1;
  item.originX = start;
  item.baselineY = W(baseline);
  item.sourcePiece = q.sourcePiece;
  item.box[0] = start;
  item.box[1] = top;
  item.box[2] = end;
  item.box[3] = bottom;
  std::copy(r.radii, r.radii + 8, item.radii);
  // Corners (two radii each): top-left, top-right, bottom-right, bottom-left.
  // Horizontal: the start side holds top-left and bottom-left; vertical: the
  // top side holds top-left and top-right.
  auto clearCorner = [&](int corner) { item.radii[2 * corner] = item.radii[2 * corner + 1] = 0; };
  if (!hasStart) {
    clearCorner(0);
    clearCorner(vertical ? 1 : 3);
  }
  if (!hasEnd) {
    clearCorner(2);
    clearCorner(vertical ? 3 : 1);
  }
  item.kind = LG_ITEM_BOX_BACKGROUND;
  item.background = r.background;
  enumerator_->AddItem(item);
  item.kind = LG_ITEM_BOX_BORDER;
  item.background = LG_COLOR{};
  for (int side = 0; side < 4; ++side) item.borders[side] = r.borders[side];
  if (!hasStart) item.borders[startSide] = LG_BORDER{};
  if (!hasEnd) item.borders[endSide] = LG_BORDER{};
  enumerator_->AddItem(item);
}

void CComplexParaProcessor::EmitRubyItems(const LG_LAYOUTCELL& cell, const LG_RUBYGLYPH* glyphs,
                                          size_t count) {
  if (enumerator_ == nullptr) return;
  const bool vertical = writingMode_ == 1;
  const double a = W(cell.x);
  const double b = W(int64_t{cell.y} - cell.ascent);
  for (size_t i = 0; i < count; ++i) {
    const LG_RUBYGLYPH& g = glyphs[i];
    const uint32_t c = static_cast<uint32_t>(g.character);
    LG_LAYOUTITEM it;
    it.character = g.character;
    it.fontKind = g.fontKind;
    it.fontFamily = g.fontFamily;
    it.fontHasCJK = g.fontHasCJK;
    it.fontSize = g.fontSize;
    it.visible = g.visible;
    it.inserted = g.inserted;
    it.verticalForm = g.verticalGlyph;
    it.kind = g.kind;
    it.sourcePiece = cell.sourcePiece;
    const int32_t rotated = vertical && !IsObject(g.kind) && !g.upright ? 1 : 0;
    it.rotated[0] = it.rotated[1] = rotated;
    it.partFlags[0] = g.annotation;
    it.partFlags[1] = g.base;
    double ox = a + g.x, oy = b + g.y;
    it.box[0] = ox;
    it.box[1] = oy - g.listAscent;
    it.box[2] = ox + g.advance;
    it.box[3] = oy - g.listDescent;
    const double ia = g.innerAscent, id = g.innerDescent, iadv = g.innerAdvance;
    const LG_GLYPH_METRICS& gm = g.glyphBox;
    if (IsObject(g.kind)) {
      it.box[1] += g.topMargin;
      it.box[3] -= g.bottomMargin;
    } else if (!vertical) {
      if (g.scriptFlags[0]) {
        oy = it.box[1] + ia * g.scriptRatio;
        it.box[3] = oy - id * g.scriptRatio;
      }
      if (g.scriptFlags[1]) {
        oy = it.box[3] + id * g.scriptRatio;
        it.box[1] = oy - ia * g.scriptRatio;
      }
    } else if (rotated) {
      oy = b + g.y + (ia + id) / 2;
      it.box[1] = oy - ia;
      it.box[3] = oy - id;
      const double m = gm.horiBearingY + (b + g.y - iadv / 2);
      if (IsCentredBracket(c)) {
        oy = m + (iadv - gm.height) / 2;
      } else if (c == 0x300C || c == 0x300E) {
        oy = m;
      } else if (c == 0x300D || c == 0x300F) {
        oy = m + iadv - gm.height;
      } else {
        oy -= id / 4;
      }
    } else {
      ox = a + g.x + ia;
      oy = b + g.y + iadv / 2;
      it.box[0] = a + g.x;
      it.box[1] = b + g.y - g.listAscent;
      it.box[2] = ox - id;
      it.box[3] = b + g.y - g.listDescent;
      const int index = PunctuationIndex(c);
      if (index >= 0 && g.verticalGlyph == 0) {
        ox -= ia - gm.horiBearingY;
        oy -= iadv - gm.width - gm.horiBearingX;
        switch (punctuationStyle_) {
          case 0:
            ox += g.advance / 10;
            oy += iadv / 10;
            break;
          case 1:
            ox += (g.advance - gm.height) / 2;
            oy += (iadv - gm.width) / 2;
            break;
          case 2:
            if (index <= 2) {
              ox += g.advance / 10;
              oy += g.lineHeight / 10;
            } else {
              ox += (g.advance - gm.height) / 2;
              oy += (g.lineHeight - gm.width) / 2;
            }
            break;
          default:
            break;
        }
      }
    }
    it.originX = ox;
    it.baselineY = oy;
    enumerator_->AddItem(it);
  }
}

void CComplexParaProcessor::EmitFormulaItems(const LG_LAYOUTCELL& cell, const LG_LAYOUTCELL* parts,
                                             size_t count) {
  if (enumerator_ == nullptr) return;
  const int64_t left = cell.x;
  const int64_t top = int64_t{cell.y} - cell.ascent;
  for (size_t i = 0; i < count; ++i) {
    const LG_LAYOUTCELL& p = parts[i];
    LG_LAYOUTITEM it;
    it.character = p.character;
    it.fontKind = p.fontKind;
    it.fontFamily = p.fontFamily;
    it.fontHasCJK = p.hasCJK;
    it.fontSize = p.fontSize;
    it.visible = p.visible;
    it.inserted = p.inserted;
    it.italic = p.italic;
    it.bold = p.bold;
    it.kind = p.kind;
    it.verticalForm = p.verticalForm;
    it.originX = W(left + p.x);
    it.baselineY = W(top + p.y);
    it.scale = cell.fontSize != 0 ? p.fontSize / cell.fontSize : p.fontSize;
    it.shift = p.offset / 1024.0;
    it.partFlags[0] = p.formulaFlags[0];
    it.partFlags[1] = p.formulaFlags[1];
    it.partFlags[2] = 1;
    it.box[0] = W(left) + p.objectBox[0];
    it.box[1] = W(top) + p.objectBox[1];
    it.box[2] = W(left) + p.objectBox[2];
    it.box[3] = W(top) + p.objectBox[3];
    it.sourcePiece = p.sourcePiece;
    it.rotated[0] = it.rotated[1] = p.rotated;
    enumerator_->AddItem(it);
  }
}

void CComplexParaProcessor::AttachGlyphs(size_t at, LG_LAYOUTITEM* item) {
  const LG_LAYOUTCELL& cell = lineCells_[at];
  item->level = cell.level;
  if (cell.glyphStart == LG_GLYPHS_NOTDEF) {
    const LG_GLYPHPOS box{0, 0, 0};
    item->glyphStart = enumerator_->AddGlyphs(&box, 1);
    item->glyphCount = item->glyphStart >= 0 ? 1 : 0;
    return;
  }
  const size_t first = static_cast<size_t>(cell.glyphStart);
  const size_t count = static_cast<size_t>(std::max(cell.glyphCount, 0));
  if (count == 0 || first + count > shapedGlyphs_.size()) {
    // Drawn by its cluster's first character.
    item->glyphStart = static_cast<int32_t>(enumerator_->GetGlyphs().size());
    item->glyphCount = 0;
    return;
  }
  // The cluster's glyphs are placed from its left edge, wherever the visual
  // order put its characters.
  int64_t left = cell.x;
  const size_t end = std::min(lineCells_.size(), at + static_cast<size_t>(std::max(cell.clusterLength, 1)));
  for (size_t k = at + 1; k < end; ++k) left = std::min<int64_t>(left, lineCells_[k].x);
  const double shift = Exact(left) - Exact(cell.x);
  glyphScratch_.resize(count);
  for (size_t k = 0; k < count; ++k) {
    const ShapedGlyph& g = shapedGlyphs_[first + k];
    glyphScratch_[k] = LG_GLYPHPOS{g.glyph, static_cast<float>(shift + Exact(g.x)),
                                   static_cast<float>(Exact(g.y))};
  }
  // Glyph offsets count from the item's origin, which MakeItem put on the
  // cell (whole units); the fraction it dropped goes into the offsets.
  const double drop = Exact(cell.x) - item->originX;
  for (LG_GLYPHPOS& g : glyphScratch_) g.x += static_cast<float>(drop);
  item->glyphStart = enumerator_->AddGlyphs(glyphScratch_.data(), static_cast<int32_t>(count));
  item->glyphCount = item->glyphStart >= 0 ? static_cast<int32_t>(count) : 0;
}
