// Font fallback, entering pieces and turning characters into cells.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <vector>

#include "Engine/LayoutForge/Complex/Header/ComplexParaProcessor.h"
#include "Engine/LayoutForge/Complex/ParaUtil.h"

using namespace lgpara;

namespace {

bool IsLineFeed(uint32_t c) { return c == 0x0A || c == 0x0D; }

// Set sideways in vertical writing whatever the font says.
bool IsForcedSideways(uint32_t c) {
  static const char32_t kSet[] = U"—…〈〉《》【】〔〕〖〗（）［］｛｝～";
  for (const char32_t* p = kSet; *p; ++p) {
    if (*p == c) return true;
  }
  return false;
}

// Punctuation whose glyph box vertical writing looks at.
bool WantsGlyphMetrics(uint32_t c) {
  static const char32_t kSet[] = U"。，、；？：！—…〈〉《》【】〔〕〖〗（）［］｛｝～「」『』";
  for (const char32_t* p = kSet; *p; ++p) {
    if (*p == c) return true;
  }
  return false;
}

double ScriptRatio(const LG_FONTLIST& list) {
  if ((list.superscript || list.subscript) && list.size > 0 && list.scriptSize > 0) {
    return list.scriptSize / list.size;
  }
  return 1.0;
}

}  // namespace

int32_t CComplexParaProcessor::SelectEntry(const LG_FONTLIST& list, int32_t i) {
  const LG_FONTENTRY* entry = EntryAt(list, i);
  if (entry == nullptr) return 0;
  const LG_FONTENTRY& e = *entry;
  const void* reference = e.kind == LG_FONTREF_DATA ? static_cast<const void*>(e.data)
                                                    : static_cast<const void*>(e.family);
  Selection& s = selection_;
  if (s.kind == e.kind && s.reference == reference && s.style == list.style &&
      s.weight == list.weight && s.size == list.size) {
    return s.result;
  }
  const int32_t result = SelectFontEntry(engine_, e, list);
  s = Selection{e.kind, reference, list.style, list.weight, list.size, result};
  return result;
}

uint64_t CComplexParaProcessor::ListKey(const LG_FONTLIST& list) {
  if (&list == keyedList_) return listKey_;
  uint64_t h = 14695981039346656037ull;  // FNV-1a over what decides a choice
  const auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
  mix(static_cast<uint64_t>(list.count));
  mix(static_cast<uint64_t>(list.style) << 8 | static_cast<uint64_t>(list.weight));
  for (int32_t i = 0; i < list.count; ++i) {
    const LG_FONTENTRY& e = list.entries[i];
    mix(static_cast<uint64_t>(e.kind) << 1 | e.hasCJK);
    mix(reinterpret_cast<uintptr_t>(e.kind == LG_FONTREF_DATA
                                        ? static_cast<const void*>(e.data)
                                        : static_cast<const void*>(e.family)));
  }
  keyedList_ = &list;
  listKey_ = h;
  return h;
}

uint64_t CComplexParaProcessor::NewMemoGeneration() {
  static std::atomic<uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

namespace {
// At most this many spare tables a thread keeps.
constexpr size_t kSpareMemoTables = 2;
}  // namespace

std::vector<std::vector<CComplexParaProcessor::CharMemo>>*
CComplexParaProcessor::SpareMemoTables() {
  using Tables = std::vector<std::vector<CharMemo>>;
  // Plain values, still readable after the keeper has gone: a processor
  // destroyed late in the thread's exit finds no pool and frees its table.
  static thread_local Tables* tables = nullptr;
  static thread_local bool closed = false;
  struct Keeper {
    bool armed = false;
    ~Keeper() {
      delete tables;
      tables = nullptr;
      closed = true;
    }
  };
  static thread_local Keeper keeper;
  if (closed) return nullptr;
  if (!tables) {
    keeper.armed = true;
    tables = new (std::nothrow) Tables();
  }
  return tables;
}

std::vector<CComplexParaProcessor::CharMemo> CComplexParaProcessor::TakeMemoTable() {
  std::vector<std::vector<CharMemo>>* spare = SpareMemoTables();
  if (!spare || spare->empty()) return std::vector<CharMemo>(kCharMemo);
  std::vector<CharMemo> table = std::move(spare->back());
  spare->pop_back();
  return table;
}

void CComplexParaProcessor::GiveMemoTable(std::vector<CharMemo>* table) {
  if (table->size() != kCharMemo) return;
  std::vector<std::vector<CharMemo>>* spare = SpareMemoTables();
  if (!spare || spare->size() >= kSpareMemoTables) return;
  try {
    spare->push_back(std::move(*table));
  } catch (const std::bad_alloc&) {
    // The table is freed with its processor.
  }
}

bool CComplexParaProcessor::SelectFontForChar(const LG_FONTLIST& list, uint32_t c) {
  if (engine_ == nullptr || list.count < 1 || list.count > LG_FONTLIST::kMaxEntries) return false;
  // Most characters are in the list's first font; while the text stays
  // in it no other entry is asked.
  const bool wide = (Props(c) & LGCP_EAST_ASIAN) != 0;
  if (entry_ == 0 && (!wide || list.entries[0].hasCJK) && SelectEntry(list, 0) &&
      (IsLineFeed(c) || engine_->HasGlyph(c))) {
    entry_ = 0;
    lastEntry_ = list.count == 1;
    missing_ = false;
    return true;
  }
  // Which entry serves a character depends only on the list and the
  // character: the answer is kept, so text in a font the list lacks does
  // not ask every entry again for each letter.
  const uint64_t key = ListKey(list);
  if (charMemo_.empty()) charMemo_ = TakeMemoTable();
  CharMemo& memo = charMemo_[(c * 0x9E3779B1u ^ static_cast<uint32_t>(key)) & (kCharMemo - 1)];
  if (memo.generation == memoGeneration_ && memo.c == c && memo.key == key &&
      SelectEntry(list, memo.entry)) {
    entry_ = memo.entry;
    lastEntry_ = memo.entry == list.count - 1;
    missing_ = memo.missing;
    return true;
  }
  const bool ok = ChooseFontForChar(list, c);
  memo = CharMemo{key, memoGeneration_, c, entry_, missing_};
  return ok;
}

bool CComplexParaProcessor::ChooseFontForChar(const LG_FONTLIST& list, uint32_t c) {
  const bool wide = (Props(c) & LGCP_EAST_ASIAN) != 0;
  int32_t taken = -1;
  int32_t result = 0;
  // A face without the character still measures it (its missing-glyph
  // box), so what counts is whether it has a glyph.
  auto tryEntry = [&](int32_t i) {
    result = SelectEntry(list, i);
    if (result && (IsLineFeed(c) || engine_->HasGlyph(c))) taken = i;
  };
  for (int32_t i = 0; i < list.count && taken < 0; ++i) {
    if (wide && !list.entries[i].hasCJK) continue;
    tryEntry(i);
  }
  if (taken < 0 && wide) {
    for (int32_t i = 0; i < list.count && taken < 0; ++i) tryEntry(i);
  }
  missing_ = false;
  if (taken < 0) {
    // No font of the list has it: an installed face of its script does.
    const int32_t installed = IsLineFeed(c) ? -1 : FallbackEntry(list, c);
    if (installed >= 0) {
      taken = installed;
      result = 1;
    } else {
      // The last entry shows its missing-glyph box.
      taken = list.count - 1;
      result = SelectEntry(list, taken);
      missing_ = true;
    }
  }
  entry_ = taken;
  lastEntry_ = taken == list.count - 1;
  return result != 0;
}

bool CComplexParaProcessor::SetMetrics(const LG_INLINEPIECE& p) {
  // Whole pixels, as browsers round a font's ascent and descent: lines of
  // a paragraph stand a whole number of pixels apart.
  const bool vertical = writingMode_ == 1;
  const bool whole = fullFontExtent_ && !vertical;
  const int32_t A =
      LG_ToFixed(std::round(whole ? engine_->GetInnerAscentValue() : engine_->GetAscent()));
  const int32_t D =
      LG_ToFixed(std::round(whole ? engine_->GetInnerDescentValue() : engine_->GetDescent()));
  switch (p.kind) {
    case LG_PIECE_TEXT:
    case LG_PIECE_BREAK:
    case LG_PIECE_SUPPLEMENTARY: {
      int64_t asc = A, desc = D, h = int64_t{A} - D;
      if (h <= 0) {
        asc = LG_ToFixed(engine_->GetLineHeight());
        desc = 0;
        h = asc;
      }
      lineAscent_ = Clamp32(asc);
      lineDescent_ = Clamp32(desc);
      const double m = ScriptRatio(p.fontList);
      if (p.fontList.superscript) {
        h = Scale(h, m);
        asc += Scale(h, 1.0 / 3.0);
        desc = asc - h;
      }
      if (p.fontList.subscript) {
        h = Scale(h, m);
        desc -= Scale(h, 1.0 / 6.0);
        asc = desc + h;
      }
      const int64_t o = fixedPitch_ ? (int64_t{pitch_} - h) / 2 : 0;
      ascent_ = Clamp32(asc);
      descent_ = Clamp32(desc);
      extAscent_ = Clamp32(asc + o);
      extDescent_ = p.extraDepth
                        ? Clamp32(desc - std::max<int64_t>(o, LG_ToFixed(0.6 * fontSize_ * m)))
                        : Clamp32(desc - o);
      break;
    }
    case LG_PIECE_OBJECT:
    case LG_PIECE_OBJECT_B:
    case LG_PIECE_OBJECT_C: {
      std::copy(p.objectBox, p.objectBox + 4, objectBox_);
      const double margins = vertical ? p.margins[2] + p.margins[3] : p.margins[0] + p.margins[1];
      const double width = objectBox_[2] - objectBox_[0];
      const double height = objectBox_[3] - objectBox_[1];
      const double x = Exact(x_);
      if ((cells_.empty() || x_ == 0) && boundary != nullptr && width > 0 &&
          margins + x + width > boundary->GetWidth()) {
        // A zero-wide object cannot be scaled; nothing is shrunk below empty.
        const double factor = (boundary->GetWidth() - x - margins) / width;
        objectBox_[0] = objectBox_[1] = 0;
        objectBox_[2] = factor > 0 ? width * factor : 0;
        objectBox_[3] = factor > 0 ? height * factor : 0;
      }
      const int64_t H = LG_ToFixed(objectBox_[3] - objectBox_[1]);
      const int64_t w = fixedPitch_ ? (int64_t{D} + pitch_ - A) / 2 : 0;
      int64_t asc = ascent_;
      switch (p.verticalAlign) {
        case 0:
          asc = H + (p.verticalAlignUnit == 2 ? LG_ToFixed(p.verticalAlignValue)
                                              : Scale(H, p.verticalAlignValue / 100.0));
          break;
        case 1:
          asc = A + w;
          break;
        case 2:
          asc = (int64_t{A} + D) / 2 + H / 2;
          break;
        case 3:
          asc = D + H - w;
          break;
        default:
          break;
      }
      ascent_ = lineAscent_ = extAscent_ = Clamp32(asc);
      descent_ = lineDescent_ = extDescent_ = Clamp32(asc - H);
      break;
    }
    case LG_PIECE_RUBY: {
      double box[4] = {};
      const int32_t result = ruby_.LayoutRuby(p, box, 0);
      // The ruby selected fonts of its own.
      selection_ = Selection{};
      if (EntryAt(p.fontList, entry_)) SelectEntry(p.fontList, entry_);
      if (result != LG_RUBY_DONE) return false;
      std::copy(box, box + 4, objectBox_);
      const double before = vertical ? p.margins[0] : p.margins[2];
      const double after = vertical ? p.margins[1] : p.margins[3];
      const double rubyAscent = ruby_.GetBaseline();
      ascent_ = LG_ToFixed(rubyAscent + before);
      descent_ = LG_ToFixed(rubyAscent - (box[3] - box[1]) - after);
      lineAscent_ = LG_ToFixed(ruby_.GetBaseAscent());
      lineDescent_ = LG_ToFixed(ruby_.GetBaseDescent());
      const int64_t c = fixedPitch_ ? (int64_t{lineDescent_} + pitch_ - lineAscent_) / 2 : 0;
      extAscent_ = Clamp32(std::max<int64_t>(lineAscent_ + c, ascent_));
      extDescent_ = Clamp32(std::min<int64_t>(lineDescent_ - c, descent_));
      break;
    }
    case LG_PIECE_FORMULA: {
      if (formula_ == nullptr) return false;
      if (!SelectFontForChar(p.fontList, 'a')) return false;
      // A text that is no formula leaves an empty one, which takes no room.
      formula_->Parse(p.text != nullptr ? p.text : L"");
      formula_->Measure(engine_, p.fontList, fontSize_);
      selection_ = Selection{};
      if (EntryAt(p.fontList, entry_)) SelectEntry(p.fontList, entry_);
      const double margins = vertical ? p.margins[2] + p.margins[3] : p.margins[0] + p.margins[1];
      const double width = formula_->GetWidth();
      const double x = Exact(x_);
      if ((cells_.empty() || x_ == 0) && boundary != nullptr && width > 0 &&
          margins + x + width > boundary->GetWidth()) {
        const double factor = (boundary->GetWidth() - x - margins) / width;
        if (factor > 0) formula_->Scale(factor);
      }
      const double ascent = formula_->GetAscent(), descent = formula_->GetDescent();
      objectBox_[0] = objectBox_[1] = 0;
      objectBox_[2] = formula_->GetWidth();
      objectBox_[3] = ascent - descent;
      ascent_ = lineAscent_ = extAscent_ = LG_ToFixed(ascent);
      descent_ = lineDescent_ = extDescent_ = LG_ToFixed(descent);
      break;
    }
    case LG_PIECE_BOX:
      ascent_ = A;
      descent_ = D;
      lineAscent_ = lineDescent_ = extAscent_ = extDescent_ = 0;
      break;
    default:
      ascent_ = descent_ = lineAscent_ = lineDescent_ = extAscent_ = extDescent_ = 0;
      break;
  }
  return true;
}

bool CComplexParaProcessor::EnterPieceAt(int32_t index, bool* changed, bool* italicEnded) {
  if (changed) *changed = false;
  if (italicEnded) *italicEnded = false;
  if (pieces_ == nullptr || pieceCount_ <= 0 || engine_ == nullptr || index < 0 ||
      static_cast<size_t>(index) >= text_.size()) {
    return false;
  }
  const uint32_t position = static_cast<uint32_t>(paragraphStart_) + static_cast<uint32_t>(index);
  int32_t p = piece_ < 0 ? 0 : piece_;
  while (p + 1 < pieceCount_ && offsets_[p + 1] <= position) ++p;
  while (p > 0 && offsets_[p] > position) --p;
  const bool pieceChanged = p != piece_;
  if (pieceChanged) {
    if (piece_ >= 0 && italicEnded) {
      *italicEnded = pieces_[piece_].fontList.style == LG_SLANT_ITALIC &&
                     pieces_[p].fontList.style == LG_SLANT_REGULAR;
    }
    piece_ = p;
    fontSize_ = pieces_[p].fontList.size;
    letterSpacing_ = pieces_[p].letterSpacing;
  }
  const LG_INLINEPIECE& piece = pieces_[p];
  const int32_t oldEntry = entry_;
  const uint32_t c =
      piece.kind == LG_PIECE_SUPPLEMENTARY ? static_cast<uint32_t>(piece.codePoint) : text_[index];
  // A shaped run keeps the font it was shaped in.
  const int32_t forced =
      static_cast<size_t>(index) < shaped_.size() ? shaped_[static_cast<size_t>(index)].entry : -1;
  bool ok = false;
  if (forced >= 0 && piece.kind == LG_PIECE_TEXT) {
    ok = SelectEntry(piece.fontList, forced) != 0;
    entry_ = forced;
    lastEntry_ = forced == piece.fontList.count - 1;
    missing_ = false;
  } else {
    ok = SelectFontForChar(piece.fontList, c);
  }
  const bool differs = pieceChanged || entry_ != oldEntry;
  if (changed) *changed = differs;
  if (!ok) return false;
  // Text metrics depend only on the piece and its font; objects on the line.
  if (differs || metricsStale_ || piece.kind != LG_PIECE_TEXT) {
    if (!SetMetrics(piece)) {
      metricsStale_ = true;
      return false;
    }
    metricsStale_ = piece.kind == LG_PIECE_RUBY || piece.kind == LG_PIECE_FORMULA;
  }
  return true;
}

double CComplexParaProcessor::GetPunctuationInk(uint32_t c, bool* centred) {
  if (centred) *centred = false;
  if (writingMode_ == 1) return engine_->GetCharWidth(c);
  LG_GLYPH_METRICS m{};
  engine_->GetGlyphMetrics(c, &m);
  const uint32_t props = Props(c);
  if (props & LGCP_OPENING) return m.horiAdvance - m.horiBearingX;
  const double left = m.horiBearingX;
  const double right = m.horiAdvance - m.horiBearingX - m.width;
  if (centred) *centred = left > 0 && right > 0 && left > 0.8 * right && right > 0.8 * left;
  return m.width + m.horiBearingX;
}

void CComplexParaProcessor::AppendCell(uint32_t c, int32_t advance, int32_t ink, int32_t maximum,
                                       int32_t natural, bool centred) {
  const LG_INLINEPIECE& p = pieces_[piece_];
  const bool vertical = writingMode_ == 1;
  const CellTemplateKey key{
      &p,        entry_,
      wide_,     {ascent_, descent_, lineAscent_, lineDescent_, extAscent_, extDescent_},
      fontSize_, {objectBox_[0], objectBox_[1], objectBox_[2], objectBox_[3]}};
  if (!cellTemplateValid_ || !(key == cellKey_)) {
    cellKey_ = key;
    cellTemplateValid_ = true;
    LG_LAYOUTCELL& t = cellTemplate_;
    t = LG_LAYOUTCELL{};
    if (const LG_FONTENTRY* e = EntryAt(p.fontList, entry_)) {
      t.fontKind = e->kind;
      t.fontFamily = e->family;
      t.fontData = e->data;
      t.hasCJK = e->hasCJK;
    }
    t.wide = wide_ ? 1 : 0;
    t.sourcePiece = p.sourceIndex;
    t.kind = p.kind;
    std::copy(objectBox_, objectBox_ + 4, t.objectBox);
    t.marginBefore = LG_ToFixed(vertical ? p.margins[0] : p.margins[2]);
    t.marginAfter = LG_ToFixed(vertical ? p.margins[1] : p.margins[3]);
    t.objectFlags[0] = p.marginFlags[0];
    t.objectFlags[1] = p.marginFlags[1];
    t.verticalAlign = p.verticalAlign;
    t.ascent = ascent_;
    t.descent = descent_;
    t.lineAscent = lineAscent_;
    t.lineDescent = lineDescent_;
    t.extAscent = extAscent_;
    t.extDescent = extDescent_;
    t.innerAscent = ascent_;
    t.innerDescent = descent_;
    if (p.fontList.superscript) t.innerAscent = lineAscent_;
    if (p.fontList.subscript) t.innerDescent = lineDescent_;
    t.fontSize = fontSize_;
    t.scriptRatio = p.fontList.size > 0 && p.fontList.scriptSize > 0
                        ? p.fontList.scriptSize / p.fontList.size
                        : 0.583;
    t.superscript = p.fontList.superscript;
    t.subscript = p.fontList.subscript;
    t.extraDepth = p.extraDepth;
    t.italic = p.fontList.style == LG_SLANT_ITALIC;
    t.bold = p.fontList.weight == LG_WEIGHT_BOLD;
    if (p.kind == LG_PIECE_BOX) {
      t.inlineBoxIndex = p.inlineBoxIndex;
      t.boxBegin = p.beginFlag;
      t.boxEnd = p.beginFlag ? 0 : 1;
      t.boxContinued = p.continuedFlag;
    }
    if (p.kind == LG_PIECE_SUPPLEMENTARY) t.codePoint = p.codePoint;
  }
  cells_.push_back(cellTemplate_);
  LG_LAYOUTCELL& cell = cells_.back();
  cell.character = static_cast<int32_t>(c);
  if (static_cast<size_t>(index_) < levels_.size()) cell.level = levels_[index_];
  if (static_cast<size_t>(index_) < shaped_.size() && shaped_[index_].glyphStart >= 0) {
    const ShapedChar& sc = shaped_[index_];
    cell.glyphStart = sc.glyphStart;
    cell.glyphCount = sc.glyphCount;
    cell.clusterLength = sc.clusterLength;
  } else if (missing_ && p.kind == LG_PIECE_TEXT && advance != 0 && LG_NeedsInstalledFace(c)) {
    cell.glyphStart = LG_GLYPHS_NOTDEF;
  }
  cell.visible = IsInvisible(c) ? 0 : 1;
  cell.justificationPoint =
      !IsInvisible(c) && index_ > 0 && flags_[index_ - 1] == 0 && !PreviousIsolated(index_);
  cell.x = Clamp32(x_);
  cell.advance = advance;
  cell.ink = ink;
  cell.maxAdvance = maximum;
  cell.naturalAdvance = natural;
  cell.centred = centred ? 1 : 0;
  if (vertical) {
    // A supplementary character is measured as itself, not its placeholder.
    if (p.kind == LG_PIECE_SUPPLEMENTARY) c = static_cast<uint32_t>(p.codePoint);
    cell.rotated = engine_->IsUpright(c) ? 0 : 1;
    if (WantsGlyphMetrics(c)) {
      engine_->GetGlyphMetrics(c, &cell.glyphMetrics);
      int32_t found = 0;
      const uint32_t glyph = engine_->GetVerticalForm(c, &found);
      cell.hasVerticalForm = found ? 1 : 0;
      // A mark with a vertical form is not moved into its square, so it must
      // be drawn as that form: its plain glyph would sit low and left.
      if (found && cell.rotated == 0) cell.verticalForm = static_cast<int32_t>(glyph);
    }
    cell.innerAdvance = engine_->GetInnerAdvance(c);
    cell.innerAscent = engine_->GetInnerAscent();
    cell.innerDescent = engine_->GetInnerDescent();
    if (p.fontList.superscript) cell.innerAscent = lineAscent_;
    if (p.fontList.subscript) cell.innerDescent = lineDescent_;
  } else {
    cell.innerAdvance = natural;
  }
  if (p.kind == LG_PIECE_RUBY) {
    const std::vector<LG_RUBYGLYPH>& bases = ruby_.GetBaseGlyphs();
    const std::vector<LG_RUBYGLYPH>& notes = ruby_.GetAnnotationGlyphs();
    for (LG_RUBYGLYPH g : bases) {
      g.base = 1;
      g.annotation = 0;
      rubyGlyphs_.push_back(g);
    }
    for (LG_RUBYGLYPH g : notes) {
      g.base = 0;
      g.annotation = 1;
      rubyGlyphs_.push_back(g);
    }
    cell.partCount = static_cast<int32_t>(bases.size() + notes.size());
  } else if (p.kind == LG_PIECE_FORMULA && formula_ != nullptr) {
    const size_t from = formulaParts_.size();
    const int32_t n = std::max(formula_->AppendCells(&formulaParts_), 0);
    formulaParts_.resize(std::min(formulaParts_.size(), from + static_cast<size_t>(n)));
    for (size_t i = from; i < formulaParts_.size(); ++i)
      formulaParts_[i].sourcePiece = p.sourceIndex;
    cell.partCount = static_cast<int32_t>(formulaParts_.size() - from);
  }
}

void CComplexParaProcessor::CollectCells() {
  const bool vertical = writingMode_ == 1;
  const size_t length = text_.size();
  const double width = boundary != nullptr ? boundary->GetWidth() : 0;
  const int32_t em4 = LG_ToFixed(em / 4);
  while (static_cast<size_t>(index_) < length) {
    const uint32_t c = text_[index_];
    if (vertical && ((c == 0xFF1A && punctuationStyle_ == 2) || IsForcedSideways(c))) {
      engine_->SetUprightCache(c, false);
    }
    const bool previousWide = wide_;
    const uint32_t props = Props(c);
    wide_ = (props & LGCP_EAST_ASIAN) != 0;
    bool changed = false;
    bool italicEnded = false;
    if (!EnterPieceAt(index_, &changed, &italicEnded)) break;
    const LG_INLINEPIECE& p = pieces_[piece_];
    const bool firstCell = cells_.empty();
    const uint32_t previous = index_ > 0 ? text_[index_ - 1] : 0;
    const uint32_t previousProps = Props(previous);
    int64_t g = 0, d = 0, ink = 0, f = 0, e = 0;
    bool centred = false;
    if (c == 0x0A || c == 0x0D || c == 0x200B || c == 0x200C || c == 0x200D || c == 0x00AD) {
      // no width (a soft hyphen shows only where a line breaks at it)
    } else if (p.kind == LG_PIECE_TEXT && static_cast<size_t>(index_) < shaped_.size() &&
               shaped_[index_].glyphStart >= 0) {
      // A shaped cluster's advance comes from the shaper, kerning included.
      g = d = f = e = ink = shaped_[index_].advance;
      if ((p.fontList.superscript || p.fontList.subscript) && fontSize_ > 0 &&
          p.fontList.scriptSize > 0) {
        g = d = f = e = ink = Scale(g, p.fontList.scriptSize / fontSize_);
      }
    } else if (p.kind == LG_PIECE_TEXT && missing_ && LG_IsDefaultIgnorable(c)) {
      // no width, nothing drawn
    } else if (p.kind == LG_PIECE_TEXT) {
      g = engine_->GetCharAdvanceFixed(c);
      // A glyph the font has may have no width (a joiner); a missing one
      // without a box of its own takes an em.
      if (g == 0 && lastEntry_ && missing_) g = LG_ToFixed(fontSize_);
      if (c == 0x09 && p.tabWidth >= 0) g = LG_ToFixed(p.tabWidth * fontSize_);
      if ((p.fontList.superscript || p.fontList.subscript) && fontSize_ > 0 &&
          p.fontList.scriptSize > 0) {
        g = Scale(g, p.fontList.scriptSize / fontSize_);
      }
      if ((typesetFlags & LG_TYPESET_KERNING) && !vertical && !firstCell &&
          !PreviousIsolated(index_) && previousWide == wide_ && !changed && engine_->HasKerning()) {
        double dx = 0, dy = 0;
        if (engine_->GetKerning(previous, c, &dx, &dy)) x_ += LG_ToFixed(dx);
      }
      if ((typesetFlags & LG_TYPESET_AUTOSPACE) && !firstCell && !PreviousIsolated(index_)) {
        constexpr uint32_t kLatin = LGCP_LATIN_LETTER | LGCP_DIGIT | LGCP_GERMAN_LETTER;
        if (((previousProps & LGCP_IDEOGRAPH) && (props & kLatin)) ||
            ((previousProps & kLatin) && (props & LGCP_IDEOGRAPH))) {
          x_ += em4;
        } else if (italicEnded) {
          x_ += LG_ToFixed(em / 8);
        }
      }
      d = f = e = ink = g;
      if ((typesetFlags & LG_TYPESET_COMPRESS) && !vertical &&
          !fixedSpacing_.Has(static_cast<size_t>(paragraphStart_) + index_)) {
        if (props & LGCP_CJK_PUNCT) {
          ink = LG_ToFixed(GetPunctuationInk(c, &centred));
          d = std::max<int64_t>(ink, Scale(g, compressionRatio));
          if (!firstCell && (previousProps & LGCP_CJK_PUNCT)) {
            LG_LAYOUTCELL& before = cells_.back();
            if (!(previousProps & LGCP_OPENING)) {
              before.maxAdvance = std::max(before.advance, Scale(before.naturalAdvance, 0.75));
            }
            if (props & LGCP_OPENING) f = std::max<int64_t>(d, Scale(g, 0.75));
          }
        } else if ((props & LGCP_SLASH) && previous == c && !firstCell) {
          x_ += int64_t{Scale(g, compressionRatio)} - g;
        } else if ((c == 0x3000 || c == 0x20) && !naturalSpaces_) {
          d = ink = g - Scale(g, 0.3);
        }
      }
    } else if (p.kind == LG_PIECE_OBJECT || p.kind == LG_PIECE_OBJECT_B ||
               p.kind == LG_PIECE_OBJECT_C) {
      x_ += LG_ToFixed(vertical ? p.margins[2] : p.margins[0]);
      d = f = e = ink = LG_ToFixed(objectBox_[2] - objectBox_[0]);
      if (p.objectKind != 2 && !firstCell) x_ += em4;
    } else if (p.kind == LG_PIECE_RUBY || p.kind == LG_PIECE_FORMULA) {
      x_ += LG_ToFixed(vertical ? p.margins[2] : p.margins[0]);
      d = f = e = ink = LG_ToFixed(objectBox_[2] - objectBox_[0]);
    } else if (p.kind == LG_PIECE_BOX) {
      if (!p.continuedFlag && boxes_ != nullptr && p.inlineBoxIndex >= 0 &&
          p.inlineBoxIndex < boxCount_) {
        const LG_INLINEBOX& box = boxes_[p.inlineBoxIndex];
        // Right to left a box begins at its right side.
        const bool rtl = !vertical && static_cast<size_t>(index_) < levels_.size() &&
                         (levels_[static_cast<size_t>(index_)] & 1) != 0;
        const int side = p.beginFlag ? (vertical ? 2 : rtl ? 1 : 0) : (vertical ? 3 : rtl ? 0 : 1);
        d = f = e = ink =
            LG_ToFixed(box.margins[side] + box.borders[side].width + box.paddings[side]);
      }
    } else if (p.kind == LG_PIECE_SUPPLEMENTARY) {
      d = f = e = ink = g = LG_ToFixed(engine_->GetCharWidth(static_cast<uint32_t>(p.codePoint)));
    }
    if (!FitsFixed(x_) || !FitsFixed(x_ + d)) {
      overflow_ = true;
      break;
    }
    AppendCell(c, Clamp32(d), Clamp32(ink), Clamp32(f), Clamp32(e), centred);
    x_ += d;
    ++index_;
    const bool full = !measuring && Exact(x_) > width + 0.0001 && (props & LGCP_NON_BLANK);
    if (p.kind == LG_PIECE_TEXT) {
      // Letters of one cluster stay together.
      const size_t at = static_cast<size_t>(index_ - 1);
      if (at >= shaped_.size() || shaped_[at].glyphStart < 0 || shaped_[at].clusterEnd) {
        x_ += LG_ToFixed(letterSpacing_ * fontSize_);
      }
    } else if (p.kind == LG_PIECE_OBJECT || p.kind == LG_PIECE_OBJECT_B ||
               p.kind == LG_PIECE_OBJECT_C) {
      x_ += LG_ToFixed(vertical ? p.margins[3] : p.margins[1]);
      if (p.objectKind != 2) x_ += em4;
    } else if (p.kind == LG_PIECE_RUBY || p.kind == LG_PIECE_FORMULA) {
      x_ += LG_ToFixed(vertical ? p.margins[3] : p.margins[1]);
    }
    if (full) break;
  }
}
