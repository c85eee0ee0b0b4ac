// Choosing where a line ends, and the inserted hyphen.
#include <algorithm>
#include <climits>
#include <cstdint>

#include "Engine/LayoutForge/Complex/Header/ComplexParaProcessor.h"
#include "Engine/LayoutForge/Complex/ParaUtil.h"
#include "Engine/LayoutForge/Simple/Header/HyphenPatterns.h"

using namespace lgpara;

double LG_BreakCost(const LG_BREAKCANDIDATE& c) {
  // A band with no room cannot be priced by its fill.
  if (c.availableWidth <= 0) return c.penalty + 1.0;
  const double d = (static_cast<double>(c.maximumWidth) - c.availableWidth) / c.availableWidth;
  return c.penalty + (c.hyphenated ? 1.2 * d * d : d * d);
}

bool CComplexParaProcessor::PrepareHyphenCell(int32_t position, int32_t x) {
  bool changed = false, italicEnded = false;
  if (!EnterPieceAt(position, &changed, &italicEnded)) return false;
  const LG_INLINEPIECE& p = pieces_[piece_];
  hyphen_.x = x;
  if (const LG_FONTENTRY* e = EntryAt(p.fontList, entry_)) {
    hyphen_.fontKind = e->kind;
    hyphen_.fontFamily = e->family;
    hyphen_.fontData = e->data;
    hyphen_.hasCJK = e->hasCJK;
  }
  hyphen_.sourcePiece = p.sourceIndex;
  hyphen_.advance = hyphen_.ink = hyphen_.maxAdvance = hyphen_.naturalAdvance =
      engine_->GetCharAdvanceFixed('-');
  hyphen_.ascent = ascent_;
  hyphen_.descent = descent_;
  hyphen_.lineAscent = lineAscent_;
  hyphen_.lineDescent = lineDescent_;
  hyphen_.extAscent = extAscent_;
  hyphen_.extDescent = extDescent_;
  hyphen_.innerAscent = engine_->GetInnerAscent();
  hyphen_.innerDescent = engine_->GetInnerDescent();
  hyphen_.fontSize = fontSize_;
  hyphen_.verticalForm = 0;
  if (writingMode_ == 1) {
    int32_t found = 0;
    const uint32_t glyph = engine_->GetVerticalForm('-', &found);
    if (found) {
      hyphen_.verticalForm = static_cast<int32_t>(glyph);
    } else {
      engine_->GetGlyphBox(glyph, &hyphen_.glyphMetrics);
    }
  }
  return true;
}

void CComplexParaProcessor::FindBreakCandidates(int32_t c, int32_t y,
                                                std::vector<LG_BREAKCANDIDATE>* out) {
  out->clear();
  if (cells_.empty()) return;
  const bool hyphenate = (typesetFlags & LG_TYPESET_HYPHENATE) && hyphenationAvailable_ &&
                         hyphenator_ != nullptr && alignment == LG_ALIGN_JUSTIFY;
  const LG_LAYOUTCELL& first = cells_[0];
  int32_t asc = first.extAscent, desc = first.extDescent;
  int32_t lineAsc = first.lineAscent, lineDesc = first.lineDescent;
  // The band changes only with the line's extents: most cells ask again.
  int32_t bandA = 0, bandD = 0, bandWidth = 0;
  bool bandKnown = false;
  auto band = [&](int32_t a, int32_t d) -> int32_t {
    if (bandKnown && a == bandA && d == bandD) return bandWidth;
    const double top = Exact(y), bottom = Exact(int64_t{y} + a - d);
    bandA = a;
    bandD = d;
    bandWidth =
        LG_ToFixed(boundary->GetRightEdge(top, bottom) - boundary->GetLeftEdge(top, bottom));
    bandKnown = true;
    return bandWidth;
  };
  // A break before cell `end`, on the line's extents so far.
  auto fill = [&](LG_BREAKCANDIDATE& cand, int32_t end, int32_t natural, int32_t maximum,
                  int8_t penalty, int32_t available) {
    cand.end = end;
    cand.naturalWidth = natural;
    cand.maximumWidth = maximum;
    cand.penalty = penalty;
    cand.availableWidth = available;
    cand.y = y;
    cand.ascent = asc;
    cand.descent = desc;
    cand.lineAscent = lineAsc;
    cand.lineDescent = lineDesc;
  };
  LG_BREAKCANDIDATE fallback;
  fill(fallback, 1, first.advance, first.maxAdvance, static_cast<int8_t>(flags_[c]),
       band(asc, desc));

  const int64_t base = c == 0 ? 0 : first.x;
  const size_t n = cells_.size();
  // With hyphens, the candidates at every cell and after every hyphen.
  // Without, only the cheapest candidate (the last of equals, as the
  // choice below takes it), and the least penalty of a place a hyphen was
  // not tried at in *untried (none: INT_MAX).
  LG_BREAKCANDIDATE kept;
  double keptCost = 0;
  bool anyKept = false;
  auto offer = [&](const LG_BREAKCANDIDATE& cand) {
    // A candidate costs at least its penalty.
    if (anyKept && cand.penalty > keptCost) return;
    const double cost = LG_BreakCost(cand);
    if (!anyKept || cost <= keptCost) {
      kept = cand;
      keptCost = cost;
      anyKept = true;
    }
  };
  auto collect = [&](bool withHyphens, int32_t* untried) {
    asc = first.extAscent;
    desc = first.extDescent;
    lineAsc = first.lineAscent;
    lineDesc = first.lineDescent;
    int64_t stretch = 0;
    bool throughAll = true;
    size_t hyphenatedStart = 0, hyphenatedEnd = 0;  // none yet: words are never empty
    // The line's extents grow with each cell it takes.
    auto take = [&](const LG_LAYOUTCELL& cell) {
      asc = std::max(asc, cell.extAscent);
      desc = std::min(desc, cell.extDescent);
      lineAsc = std::max(lineAsc, cell.lineAscent);
      lineDesc = std::min(lineDesc, cell.lineDescent);
      return band(asc, desc);
    };
    for (size_t k = 0; k + 1 < n; ++k) {
      const LG_LAYOUTCELL& cell = cells_[k];
      const int32_t available = take(cell);
      const int64_t natural = int64_t{cell.x} + cell.advance - base;
      stretch += int64_t{cell.maxAdvance} - cell.advance;
      if (available < natural) {
        throughAll = false;
        break;
      }
      // Filled in place: a record built aside and copied in stalls on its
      // own narrow stores, once per cell.
      LG_BREAKCANDIDATE aside;
      LG_BREAKCANDIDATE& cand = withHyphens ? out->emplace_back() : aside;
      fill(cand, static_cast<int32_t>(k + 1), Clamp32(natural), Clamp32(natural + stretch),
           static_cast<int8_t>(flags_[c + k]), available);
      const int64_t stretched = natural + stretch;
      if (!withHyphens) offer(cand);
      if (hyphenate && cand.penalty != 0 && Scale(available, 0.7) < stretched &&
          stretched < available && !withHyphens) {
        *untried = std::min<int32_t>(*untried, cand.penalty);
      } else if (hyphenate && cand.penalty != 0 && Scale(available, 0.7) < stretched &&
                 stretched < available) {
        const size_t K = static_cast<size_t>(c) + k + 1;
        auto letter = [&](size_t i) {
          return i < text_.size() && (Props(text_[i]) & LGCP_LATIN_LETTER) != 0;
        };
        size_t start = K, end = K;
        while (start > 0 && letter(start - 1)) --start;
        while (letter(end)) ++end;
        if (K - start >= 2 && end - K >= 3) {
          // Every letter near the line's end asks about the same word.
          if (start != hyphenatedStart || end != hyphenatedEnd) {
            word_.assign(text_.begin() + static_cast<ptrdiff_t>(start),
                         text_.begin() + static_cast<ptrdiff_t>(end));
            hyphenator_->Hyphenate(word_.data(), word_.size(), &hyphenPoints_);
            hyphenatedStart = start;
            hyphenatedEnd = end;
          }
          const size_t at = K - start;
          if (at < hyphenPoints_.size() && hyphenPoints_[at] != 0 &&
              PrepareHyphenCell(static_cast<int32_t>(K), Clamp32(int64_t{cell.x} + cell.advance)) &&
              natural + hyphen_.advance <= available) {
            LG_BREAKCANDIDATE h = cand;
            h.naturalWidth = Clamp32(natural + hyphen_.advance);
            h.maximumWidth = Clamp32(stretched + hyphen_.advance);
            h.hyphenated = 1;
            out->push_back(h);
          }
        }
      }
    }
    if (throughAll && static_cast<size_t>(c) + n >= text_.size()) {
      const LG_LAYOUTCELL& last = cells_[n - 1];
      const int32_t available = take(last);
      const int64_t natural = int64_t{last.x} + last.advance - base;
      if (natural <= available) {
        LG_BREAKCANDIDATE cand;
        fill(cand, static_cast<int32_t>(n), Clamp32(natural),
             Clamp32(stretch + last.x + last.maxAdvance - base), 0, available);
        if (withHyphens)
          out->push_back(cand);
        else
          offer(cand);
      }
    }
    if (anyKept && !withHyphens) out->push_back(kept);
    if (out->empty()) out->push_back(fallback);
  };
  // The cheapest candidate, the last of equals.
  auto choose = [out](double* cost) {
    size_t best = 0;
    double bestCost = LG_BreakCost((*out)[0]);
    for (size_t i = 1; i < out->size(); ++i) {
      const double cost = LG_BreakCost((*out)[i]);
      if (cost <= bestCost) {
        best = i;
        bestCost = cost;
      }
    }
    *cost = bestCost;
    return best;
  };
  // A hyphen costs at least its place's penalty, and most lines have a
  // break between words that costs less: then no word near the line's end
  // needs its hyphens found, and the choice is the same.
  int32_t untried = INT32_MAX;
  collect(everyHyphen, &untried);
  double bestCost = 0;
  size_t best = choose(&bestCost);
  if (untried != INT32_MAX && !(bestCost < untried)) {
    out->clear();
    collect(true, &untried);
    best = choose(&bestCost);
  }
  std::swap((*out)[0], (*out)[best]);
  size_t e = static_cast<size_t>((*out)[0].end);
  while (e < n && IsBlank(static_cast<uint32_t>(cells_[e].character)) && flags_[c + e] <= 1 &&
         !fixedSpacing_.Has(static_cast<size_t>(paragraphStart_) + c + e)) {
    ++e;
  }
  (*out)[0].end = static_cast<int32_t>(e);
}
