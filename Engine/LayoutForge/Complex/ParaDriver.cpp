// The paragraph driver: preparation, break flags, line after line, the
// bottom of the box and measuring.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>

#include "Engine/LayoutForge/Complex/Header/ComplexParaProcessor.h"
#include "Engine/LayoutForge/Complex/ParaUtil.h"
#include "Engine/LayoutForge/FontEngines/Header/InnerFontEngineDecorator.h"
#include "Engine/LayoutForge/Simple/Header/HyphenPatterns.h"
#include "Engine/LayoutForge/Simple/Header/LigareKit.h"

using namespace lgpara;

namespace {

std::atomic<LG_FormulaLayoutFactory> gFormulaFactory{nullptr};

bool TagIs(const char* tag, const char* code) {
  if (tag == nullptr) return false;
  if (std::tolower(static_cast<unsigned char>(tag[0])) != code[0] ||
      std::tolower(static_cast<unsigned char>(tag[1])) != code[1]) {
    return false;
  }
  return tag[2] == 0 || tag[2] == '-' || tag[2] == '_';
}

int32_t PatternCode(int32_t mode, const char* language) {
  switch (mode) {
    case 1:
      if (TagIs(language, "en")) return LG_HYPHEN_ENGLISH;
      if (TagIs(language, "de")) return LG_HYPHEN_GERMAN;
      return LG_HYPHEN_NONE;
    case 2:
      return LG_HYPHEN_ENGLISH;
    case 3:
      return LG_HYPHEN_GERMAN;
    case 4:
      return LG_HYPHEN_GERMAN_TRADITIONAL;
    default:
      return LG_HYPHEN_NONE;
  }
}

}  // namespace

void LG_SetFormulaLayoutFactory(LG_FormulaLayoutFactory factory) { gFormulaFactory = factory; }

CComplexParaProcessor::CComplexParaProcessor() {
  if (LG_FormulaLayoutFactory factory = gFormulaFactory.load()) formula_.reset(factory());
}

CComplexParaProcessor::~CComplexParaProcessor() { GiveMemoTable(&charMemo_); }

void CComplexParaProcessor::SetParagraphStyle(const LG_PARAGRAPH_STYLE& style) {
  override_ = style;
  overridePending_ = true;
}

int64_t CComplexParaProcessor::GetParagraphBottom() const {
  return int64_t{line_.y} + line_.ascent - line_.descent - line_.raise;
}

bool CComplexParaProcessor::PrepareParagraph(const char* language, const LG_MARKS& noBreak) {
  if (!measuring) {
    if (boundary == nullptr) return false;
    if (top < LG_ToFixed(boundary->GetTop())) return false;
  }
  if (text_.empty() || enumerator_ == nullptr || engine_ == nullptr) return false;
  cells_.clear();
  lineCells_.clear();
  rubyGlyphs_.clear();
  formulaParts_.clear();
  index_ = 0;
  x_ = 0;
  rubyCells_ = formulaCells_ = boxCells_ = lineRubyGlyphs_ = lineFormulaParts_ = 0;
  carry_ = 0;
  wide_ = false;
  overflow_ = false;
  metricsStale_ = true;
  selection_ = Selection{};

  hyphenator_ = nullptr;
  hyphenationAvailable_ = false;
  const int32_t code = PatternCode(hyphenationMode, language);
  if (code != LG_HYPHEN_NONE && LG_IsHyphenationLoaded(code)) {
    hyphenator_ = LG_GetHyphenPatterns(code);
    if (hyphenator_ == nullptr) return false;
    hyphenationAvailable_ = true;
    hyphen_ = LG_LAYOUTCELL{};
    hyphen_.character = '-';
    hyphen_.visible = 1;
    hyphen_.inserted = 1;
    hyphen_.rotated = writingMode_ == 1 ? 1 : 0;
    hyphen_.scriptRatio = 1.0;
  }
  engine_->SetVertical(writingMode_ == 1);

  piece_ = -1;
  entry_ = -1;
  bool changed = false, italicEnded = false;
  if (!EnterPieceAt(0, &changed, &italicEnded)) return false;

  if (overridePending_) {
    lineHeightRatio = override_.lineHeightRatio < 1 ? 1 : override_.lineHeightRatio;
    alignment = override_.alignment;
    firstLineIndent = override_.headingLevel <= 0 ? override_.firstLineIndent : 0;
    trimLeadingBlanks = override_.trimLeadingBlanks != 0;
    fixedPitch_ = override_.fixedPitch != 0;
    pitch_ = LG_ToFixed(fontList.size * override_.pitchRatio);
    direction_ = override_.direction;
    fullFontExtent_ = override_.fullFontExtent != 0;
    naturalSpaces_ = override_.naturalSpaces != 0;
    overridePending_ = false;
  } else {
    const LG_INLINEPIECE& first = pieces_[piece_];
    lineHeightRatio = first.lineHeightRatio < 1 ? 1 : first.lineHeightRatio;
    alignment = first.alignment;
    firstLineIndent = first.firstLineIndent;
    trimLeadingBlanks = first.trimLeadingBlanks != 0;
    if (em == 0) fontList = first.fontList;
    fixedPitch_ = false;
    pitch_ = 0;
    direction_ = first.direction;
    // The line extent stays the one the paragraph's style gave: the parts
    // after a line feed are the same paragraph's.
  }
  if (typesetFlags == 0) {
    alignment = LG_ALIGN_START;
    firstLineIndent = 0;
    trimLeadingBlanks = false;
  }
  em = fontList.size;
  if (writingMode_ == 1 && SelectFontForChar(fontList, text_[0])) em = engine_->GetMaxAdvance();
  metricsStale_ = true;

  if (writingMode_ == 1) {
    for (uint32_t& c : text_) {
      switch (c) {
        case 0x2018: c = 0x300C; break;
        case 0x2019: c = 0x300D; break;
        case 0x201C: c = 0x300E; break;
        case 0x201D: c = 0x300F; break;
        default: break;
      }
    }
  }

  const size_t length = text_.size();
  flags_.assign(length, 255);
  set_linebreaks(text_.data(), length, language, reinterpret_cast<char*>(flags_.data()));
  for (size_t i = 0; i + 1 < length; ++i) {
    uint8_t f = flags_[i] > 1 ? 1 : 0;
    if (i >= 1 && text_[i - 1] == '/' && text_[i] == '/' && text_[i + 1] <= 0xFF) f = 1;
    if (text_[i] == 0xB7 || text_[i + 1] == 0xB7) f = 1;
    if (text_[i] == 0x2019 && text_[i + 1] <= 0xFF) f = 1;
    if (noBreak.Has(static_cast<size_t>(paragraphStart_) + i)) f = static_cast<uint8_t>(f + 2);
    flags_[i] = f;
  }
  PrepareScripts(language);
  // Lines are placed as if they ran left to right and mirrored afterwards,
  // which turns a start-aligned line into a right-aligned one by itself.
  // A paragraph right to left only by its letters (no direction given) that
  // asks for the right side is set there too, not at the mirrored end.
  if (rtl_ && direction_ == LG_DIRECTION_AUTO && alignment == LG_ALIGN_END) alignment = LG_ALIGN_START;
  minWidth_ = maxWidth_ = 0;
  return true;
}

void CComplexParaProcessor::FirstLineStart() {
  if (alignment != LG_ALIGN_START && alignment != LG_ALIGN_JUSTIFY) return;
  x_ = LG_ToFixed(firstLineIndent * em);
  if (!trimLeadingBlanks) return;
  while (static_cast<size_t>(index_) < text_.size()) {
    const uint32_t c = text_[index_];
    if (c != 0x09 && c != 0x0A && c != 0x0D && c != 0x20 && c != 0x3000) break;
    bool changed = false, italicEnded = false;
    if (!EnterPieceAt(index_, &changed, &italicEnded)) break;
    AppendCell(c, 0, 0, 0, 0, false);
    ++index_;
  }
}

void CComplexParaProcessor::Measure(uint32_t options) {
  cells_.clear();
  rubyGlyphs_.clear();
  formulaParts_.clear();
  index_ = 0;
  x_ = 0;
  if (options & LG_PARA_FIRST_LINE_START) FirstLineStart();
  CollectCells();
  int64_t best = 0, widest = 0;
  if (!cells_.empty()) {
    int64_t run = int64_t{cells_[0].x} + cells_[0].advance;
    best = run;
    for (size_t i = 0; i + 1 < cells_.size(); ++i) {
      if (flags_[i] != 0) {
        run += cells_[i + 1].advance;
      } else {
        run = cells_[i + 1].advance;
      }
      best = std::max(best, run);
    }
    const LG_LAYOUTCELL& last = cells_.back();
    widest = int64_t{last.x} + last.advance;
    for (const LG_LAYOUTCELL& cell : cells_) widest += int64_t{cell.maxAdvance} - cell.advance;
  }
  const int64_t half = LG_ToFixed(fontSize_ / 2);
  minWidth_ = Clamp32(best + half);
  maxWidth_ = Clamp32(widest + half);
  widestLine_ = lastLineEnd_ = maxWidth_;
  line_ = LG_LINEBREAK{};
  line_.y = top;
}

int32_t CComplexParaProcessor::LayoutParagraph(const LG_INLINEPIECE* pieces, int32_t pieceCount,
                                               const uint32_t* offsets, int32_t paragraphStart,
                                               const wchar_t* text, size_t length,
                                               const char* language, const LG_MARKS& noBreak,
                                               const LG_MARKS& fixedSpacing,
                                               const LG_MARKS& isolation, uint32_t options) {
  if (pieces == nullptr || pieceCount <= 0 || offsets == nullptr || text == nullptr ||
      length > kMaxParagraphLength || paragraphStart < 0) {
    return LG_PARA_CANNOT_START;
  }
  pieces_ = pieces;
  pieceCount_ = pieceCount;
  cellTemplateValid_ = false;
  keyedList_ = nullptr;  // a new paragraph's lists may sit where the last one's did
  offsets_ = offsets;
  paragraphStart_ = paragraphStart;
  fixedSpacing_ = fixedSpacing;
  isolation_ = isolation;
  text_.assign(text, text + length);
  widestLine_ = lastLineEnd_ = 0;
  for (uint32_t& c : text_) c = std::min<uint32_t>(c, 0x10FFFF);
  if (!PrepareParagraph(language, noBreak)) return LG_PARA_CANNOT_START;
  if (measuring) {
    Measure(options);
    return overflow_ ? LG_PARA_FULL : LG_PARA_DONE;
  }
  const int32_t leading = LG_ToFixed(em * (lineHeightRatio - 1));
  const int32_t raiseLimit = LG_ToFixed(em * (lineHeightRatio - 1) * 0.8);
  bool leadingCheckOn = leadingCheck;
  size_t c = 0;
  bool first = true;
  LG_LINEBREAK previous;
  previous.y = top;
  line_ = previous;
  while (c < length) {
    cells_.clear();
    rubyGlyphs_.clear();
    formulaParts_.clear();
    index_ = static_cast<int32_t>(c);
    x_ = 0;
    if (c == 0 && (options & LG_PARA_FIRST_LINE_START)) FirstLineStart();
    CollectCells();
    if (overflow_) {
      line_ = previous;
      return LG_PARA_FULL;
    }
    // A piece that no font can serve leaves nothing to place.
    if (cells_.empty()) {
      line_ = previous;
      return LG_PARA_CANNOT_START;
    }
    int64_t y = top;
    if (!first) {
      const int64_t stacked =
          int64_t{previous.y} + previous.ascent - previous.descent - previous.raise;
      y = fixedPitch_ ? std::max<int64_t>(int64_t{previous.y} + pitch_, stacked)
                      : stacked + leading;
    }
    if (!FitsFixed(y)) {
      line_ = previous;
      return LG_PARA_FULL;
    }
    const LG_LAYOUTCELL& head = cells_[0];
    const double found = boundary->FindLinePosition(
        Exact(int64_t{head.x} + head.advance), Exact(int64_t{head.extAscent} - head.extDescent),
        Exact(y));
    // The boundary answers in whole units; a line never moves up for that.
    int64_t lineY = std::max<int64_t>(y, LG_ToFixed(found));
    if (first && std::fabs(found - boundary->GetBottom()) < 0.0001 && forceFirstLine) lineY = y;
    if (!FitsFixed(lineY)) {
      line_ = previous;
      return LG_PARA_FULL;
    }
    FindBreakCandidates(static_cast<int32_t>(c), static_cast<int32_t>(lineY), &candidates_);
    const LG_BREAKCANDIDATE& best = candidates_[0];
    line_ = LG_LINEBREAK{};
    line_.start = 0;
    line_.end = best.end;
    line_.hyphenated = best.hyphenated;
    line_.cost = LG_BreakCost(best);
    line_.y = best.y;
    line_.ascent = best.ascent;
    line_.descent = best.descent;
    line_.lineAscent = best.lineAscent;
    line_.lineDescent = best.lineDescent;
    int32_t raise = 0;
    if (!fixedPitch_ && !first) {
      raise = static_cast<int32_t>(std::min<int64_t>(
          int64_t{carry_} + line_.ascent - line_.lineAscent, raiseLimit));
      if (raise != 0) {
        const double t0 = Exact(line_.y), b0 = Exact(int64_t{line_.y} + line_.ascent - line_.descent);
        const double t1 = Exact(int64_t{line_.y} - raise), b1 = b0 - Exact(raise);
        const bool wideEnough =
            boundary->GetLeftEdge(t1, b1) <= boundary->GetLeftEdge(t0, b0) + 0.0001 &&
            boundary->GetRightEdge(t1, b1) >= boundary->GetRightEdge(t0, b0) - 0.0001;
        if (!wideEnough) raise = 0;
      }
    }
    line_.raise = raise;
    carry_ = Clamp32(int64_t{line_.lineDescent} - line_.descent);
    line_.carry = carry_;

    double K = Exact(int64_t{line_.y} + line_.ascent - line_.descent - raise);
    const double bottom = boundary->GetBottom();
    const bool keepFirst = first && forceFirstLine;
    if (!leadingCheckOn) {
      if (K > bottom + 0.0001 && !keepFirst) {
        line_ = previous;
        return LG_PARA_FULL;
      }
    } else {
      if (!fixedPitch_) K += em * (lineHeightRatio - 1);
      if (K <= bottom + 0.0001) {
        // fits with its leading
      } else if (K < bottom + bottomTolerance) {
        leadingCheckOn = false;
      } else if (!keepFirst) {
        line_ = previous;
        return LG_PARA_FULL;
      }
    }
    lineStart_ = static_cast<int32_t>(c);
    const size_t end = c + static_cast<size_t>(std::max(line_.end, 1));
    if (!(options & LG_PARA_NO_EMIT)) {
      TakeLineCells(static_cast<int32_t>(c));
      AlignLine(c == 0, (options & LG_PARA_ENDS_HERE) && end >= length);
      ReorderLine();
      EmitLine();
      if (!lineCells_.empty()) {
        const LG_LAYOUTCELL& tail = lineCells_.back();
        lastLineEnd_ = Clamp32(int64_t{tail.x} + tail.advance);
        // A line in visual order ends where its rightmost cell does.
        if (!levels_.empty()) {
          for (const LG_LAYOUTCELL& cell : lineCells_) {
            lastLineEnd_ = std::max(lastLineEnd_, Clamp32(int64_t{cell.x} + cell.advance));
          }
        }
        widestLine_ = std::max(widestLine_, lastLineEnd_);
      }
      enumerator_->AddAtoms(static_cast<int32_t>(lineCells_.size()) - boxCells_ - rubyCells_ +
                            lineRubyGlyphs_ - (line_.hyphenated ? 1 : 0));
    }
    if (lineObserver) lineObserver(*this);
    c = end;
    previous = line_;
    first = false;
  }
  return LG_PARA_DONE;
}

bool CComplexParaProcessor::FitInitialLetterSize(const LG_FONTLIST& body, int32_t n,
                                                 const LG_FONTLIST& letter, const wchar_t* text,
                                                 double* size, double r) {
  if (size == nullptr || text == nullptr || text[0] == 0 || n <= 0 || engine_ == nullptr) {
    return false;
  }
  // A letter size of zero or less has no scale to give.
  if (!(letter.size > 0)) return false;
  selection_ = Selection{};
  keyedList_ = nullptr;
  const uint32_t first = static_cast<uint32_t>(text[0]);
  if (!SelectFontForChar(body, first)) return false;
  const double total = n * (engine_->GetAscent() - engine_->GetDescent()) +
                       (n - 1) * std::max(r - 1, 0.0) * body.size;
  if (!SelectFontForChar(letter, first)) return false;
  double d = letter.size;
  for (const wchar_t* p = text; *p; ++p) {
    const uint32_t c = static_cast<uint32_t>(*p);
    double h;
    if (Props(c) & LGCP_IDEOGRAPH) {
      h = engine_->GetMaxAdvance();
    } else {
      LG_GLYPH_METRICS m{};
      engine_->GetGlyphMetrics(c, &m);
      h = (engine_->GetAscent() + std::max(m.height - m.horiBearingY, 0.0)) * 1.1;
    }
    d = std::max(d, h);
  }
  *size = total * letter.size / d;
  return true;
}
