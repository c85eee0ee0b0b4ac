// Scripts and directions of a paragraph: the installed faces that serve
// characters no font of the list has, the bidirectional levels, the shaped
// clusters of complex scripts and right-to-left runs, and the visual order
// of a placed line.
#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "Engine/Fonts/SystemFonts/Header/QVSystemFonts.h"
#include "Engine/LayoutForge/Complex/Header/ComplexParaProcessor.h"
#include "Engine/LayoutForge/Complex/ParaUtil.h"

using namespace lgpara;

namespace {

enum : uint8_t { kComplex = 1, kStrongRtl = 2 };

// What a character asks of the paragraph: shaping (scripts whose letters
// join, reorder or stack, and combining marks) and right-to-left levels.
// Latin, CJK and the rest keep the character-by-character path.
uint8_t ScriptNeeds(uint32_t c) {
  if (c < 0x0300) return 0;
  if (c <= 0x036F) return kComplex;  // combining diacritics
  if (c < 0x0483) return 0;
  if (c <= 0x0489) return kComplex;
  if (c < 0x0590) return 0;
  if (c <= 0x08FF) return kComplex | kStrongRtl;  // Hebrew, Arabic, Syriac, Thaana, NKo ...
  if (c <= 0x109F) return kComplex;  // Indic scripts, Thai, Lao, Tibetan, Myanmar
  if (c < 0x1700) return 0;
  if (c <= 0x18AF) return kComplex;  // Philippine scripts, Khmer, Mongolian
  if (c < 0x1900) return 0;
  if (c <= 0x1CFF) return kComplex;  // Limbu to Vedic extensions
  if (c < 0x1DC0) return 0;
  if (c <= 0x1DFF) return kComplex;
  if (c == 0x200C || c == 0x200D) return kComplex;  // joiners
  if (c == 0x200F || c == 0x202B || c == 0x202E || c == 0x2067) return kStrongRtl;  // controls
  if (c >= 0x20D0 && c <= 0x20FF) return kComplex;
  if (c >= 0xA800 && c <= 0xABFF) return kComplex;  // more Indic and South-East Asian scripts
  if (c >= 0xFB1D && c <= 0xFDFF) return kComplex | kStrongRtl;
  if (c >= 0xFE00 && c <= 0xFE0F) return kComplex;  // variation selectors
  if (c >= 0xFE20 && c <= 0xFE2F) return kComplex;
  if (c >= 0xFE70 && c <= 0xFEFF) return kComplex | kStrongRtl;
  if (c >= 0x10800 && c <= 0x10FFF) return kComplex | kStrongRtl;
  if (c >= 0x1E800 && c <= 0x1EFFF) return kComplex | kStrongRtl;
  return 0;
}

// Marks and joiners go with the character before them.
bool JoinsPrevious(uint32_t c) {
  if (c == 0x200C || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F)) return true;
  const int8_t type = u_charType(static_cast<UChar32>(c));
  return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_COMBINING_SPACING_MARK;
}

uint32_t ScriptTagOf(uint32_t c) {
  UErrorCode err = U_ZERO_ERROR;
  const UScriptCode sc = uscript_getScript(static_cast<UChar32>(c), &err);
  if (U_FAILURE(err) || sc == USCRIPT_COMMON || sc == USCRIPT_INHERITED || sc == USCRIPT_UNKNOWN)
    return 0;
  const char* code = uscript_getShortName(sc);
  return code && std::strlen(code) == 4 ? LG_ScriptTag(code) : 0;
}

// A font file path that reads as a sans face.
bool LooksSans(const wchar_t* path) {
  return path && std::wcsstr(path, L"Sans") && !std::wcsstr(path, L"Serif");
}

}  // namespace


const LG_FONTENTRY* CComplexParaProcessor::EntryAt(const LG_FONTLIST& list, int32_t i) const {
  if (i >= kFallbackBase) {
    const size_t k = static_cast<size_t>(i - kFallbackBase);
    return k < fallbacks_.size() ? &fallbacks_[k] : nullptr;
  }
  if (i < 0 || i >= list.count || i >= LG_FONTLIST::kMaxEntries) return nullptr;
  return &list.entries[i];
}

int32_t CComplexParaProcessor::FallbackEntry(const LG_FONTLIST& list, uint32_t c) {
  if (!engine_ || !LG_NeedsInstalledFace(c)) return -1;
  const uint32_t tag = ScriptTagOf(c);
  for (const FallbackMemo& m : fallbackMemo_) {
    if (m.script != tag || m.style != list.style || m.weight != list.weight) continue;
    if (m.entry >= 0 && SelectEntry(list, m.entry) && engine_->HasGlyph(c)) return m.entry;
    break;
  }
  char code[5] = {};
  if (tag) {
    for (int k = 0; k < 4; ++k) code[k] = static_cast<char>((tag >> (24 - 8 * k)) & 0xFF);
  }
  const LG_FONTENTRY& first = list.entries[0];
  const bool sans = first.kind == LG_FONTREF_PATH && LooksSans(first.family);
  const wchar_t* path =
      QVSystemFonts::FontForChar(c, tag ? code : nullptr, list.weight == LG_WEIGHT_BOLD ? 700 : 400,
                                 list.style == LG_SLANT_ITALIC, sans);
  if (!path) return -1;
  int32_t index = -1;
  for (size_t k = 0; k < fallbacks_.size(); ++k) {
    if (fallbacks_[k].family == path) index = kFallbackBase + static_cast<int32_t>(k);
  }
  if (index < 0) {
    // The faces a book's text asks for are few; a hostile one may not grow
    // the list without bound.
    if (fallbacks_.size() >= 64) return -1;
    LG_FONTENTRY e;
    e.kind = LG_FONTREF_PATH;
    e.family = path;  // the service keeps it for the life of the process
    e.hasCJK = (Props(c) & LGCP_EAST_ASIAN) != 0;
    fallbacks_.push_back(e);
    index = kFallbackBase + static_cast<int32_t>(fallbacks_.size() - 1);
  }
  if (!SelectEntry(list, index) || !engine_->HasGlyph(c)) return -1;
  bool kept = false;
  for (FallbackMemo& m : fallbackMemo_) {
    if (m.script == tag && m.style == list.style && m.weight == list.weight) {
      m.entry = index;
      kept = true;
    }
  }
  if (!kept && fallbackMemo_.size() < 64) {
    fallbackMemo_.push_back(FallbackMemo{tag, list.style, list.weight, index});
  }
  return index;
}

void CComplexParaProcessor::ComputeLevels() {
  const size_t n = text_.size();
  // Pieces that are no text stand in the text as placeholders, which must
  // not count as strong left-to-right letters.
  std::vector<UChar> units;
  std::vector<size_t> owner;  // character of each UTF-16 unit
  units.reserve(n);
  owner.reserve(n);
  int32_t p = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t position = static_cast<uint32_t>(paragraphStart_) + static_cast<uint32_t>(i);
    while (p + 1 < pieceCount_ && offsets_[p + 1] <= position) ++p;
    const LG_INLINEPIECE& piece = pieces_[p];
    uint32_t c = text_[i];
    if (piece.kind == LG_PIECE_SUPPLEMENTARY) {
      c = static_cast<uint32_t>(piece.codePoint);
    } else if (piece.kind != LG_PIECE_TEXT && piece.kind != LG_PIECE_BREAK) {
      c = 0xFFFC;
    }
    if (c >= 0x10000 && c <= 0x10FFFF) {
      units.push_back(static_cast<UChar>(0xD800 + ((c - 0x10000) >> 10)));
      units.push_back(static_cast<UChar>(0xDC00 + ((c - 0x10000) & 0x3FF)));
      owner.push_back(i);
      owner.push_back(i);
    } else {
      units.push_back(static_cast<UChar>(c >= 0xD800 && c <= 0xDFFF ? 0xFFFD : c));
      owner.push_back(i);
    }
  }
  UErrorCode err = U_ZERO_ERROR;
  UBiDi* bidi = ubidi_openSized(static_cast<int32_t>(units.size()), 0, &err);
  if (U_FAILURE(err) || !bidi) return;
  const UBiDiLevel base = direction_ == LG_DIRECTION_RTL   ? 1
                          : direction_ == LG_DIRECTION_LTR ? 0
                                                           : UBIDI_DEFAULT_LTR;
  ubidi_setPara(bidi, units.data(), static_cast<int32_t>(units.size()), base, nullptr, &err);
  const UBiDiLevel* levels = U_SUCCESS(err) ? ubidi_getLevels(bidi, &err) : nullptr;
  if (U_SUCCESS(err) && levels) {
    rtl_ = (ubidi_getParaLevel(bidi) & 1) != 0;
    levels_.assign(n, 0);
    bool any = rtl_;
    for (size_t u = 0; u < units.size(); ++u) {
      levels_[owner[u]] = levels[u];
      any = any || levels[u] != 0;
    }
    if (!any) levels_.clear();
  }
  ubidi_close(bidi);
}

void CComplexParaProcessor::MergeEmptyClusters(const std::vector<LG_SHAPED_GLYPH>& g) {
  struct Cluster {
    uint32_t value;
    double advance;
    uint32_t into;
  };
  const auto room = [&g](const GlyphGroup& group) {
    double advance = 0;
    for (size_t k = group.begin; k < group.end; ++k) advance += g[k].advance;
    return advance;
  };
  const size_t n = groups_.size();
  if (n < 2) return;
  // The shaper's clusters mostly run in the text's order (right-to-left
  // runs last to first): then the one before in the text is a neighbour.
  const bool rising = groups_[0].cluster < groups_[n - 1].cluster;
  bool monotone = true;
  for (size_t k = 1; k < n && monotone; ++k)
    monotone = rising ? groups_[k - 1].cluster < groups_[k].cluster
                      : groups_[k - 1].cluster > groups_[k].cluster;
  if (monotone) {
    uint32_t into = 0;
    for (size_t step = 0; step < n; ++step) {
      GlyphGroup& group = groups_[rising ? step : n - 1 - step];
      if (step > 0 && room(group) == 0) {
        group.cluster = into;
      } else {
        into = group.cluster;
      }
    }
    return;
  }
  bool empty = false;
  for (const GlyphGroup& group : groups_) empty = empty || room(group) == 0;
  if (!empty) return;
  std::vector<Cluster> clusters;
  clusters.reserve(groups_.size());
  for (const GlyphGroup& group : groups_)
    clusters.push_back(Cluster{group.cluster, room(group), group.cluster});
  std::sort(clusters.begin(), clusters.end(),
            [](const Cluster& a, const Cluster& b) { return a.value < b.value; });
  size_t out = 0;
  for (size_t k = 0; k < clusters.size(); ++k) {
    if (out > 0 && clusters[out - 1].value == clusters[k].value) {
      clusters[out - 1].advance += clusters[k].advance;
    } else {
      clusters[out++] = clusters[k];
    }
  }
  clusters.resize(out);
  // In the text's order, so a run of empty clusters all join the one before.
  for (size_t k = 1; k < clusters.size(); ++k)
    if (clusters[k].advance == 0) clusters[k].into = clusters[k - 1].into;
  for (GlyphGroup& group : groups_) {
    const auto at = std::lower_bound(
        clusters.begin(), clusters.end(), group.cluster,
        [](const Cluster& c, uint32_t value) { return c.value < value; });
    group.cluster = at->into;
  }
}

bool CComplexParaProcessor::ShapeRun(size_t start, size_t end, int32_t piece, int32_t entry,
                                     uint8_t level, uint32_t script, const char* language) {
  const LG_INLINEPIECE& p = pieces_[piece];
  if (!SelectEntry(p.fontList, entry)) return false;
  if (!engine_->ShapeRun(text_.data(), text_.size(), start, end - start, (level & 1) != 0, script,
                         language, &shapeScratch_)) {
    return false;
  }
  const std::vector<LG_SHAPED_GLYPH>& g = shapeScratch_;
  // The shaper keeps each cluster's glyphs together (visual order, so the
  // clusters of a right-to-left run come last to first): groups of equal
  // cluster values, sorted by their first character.
  groups_.clear();
  for (size_t k = 0; k < g.size(); ++k) {
    const uint32_t cluster = std::clamp<uint32_t>(g[k].cluster, static_cast<uint32_t>(start),
                                                  static_cast<uint32_t>(end - 1));
    if (groups_.empty() || groups_.back().cluster != cluster) {
      groups_.push_back(GlyphGroup{cluster, k, k + 1});
    } else {
      groups_.back().end = k + 1;
    }
  }
  // A cluster that takes no room (the alef a font draws inside the lam
  // before it) joins the cluster before it in the text: its character then
  // has a share of the room to be hit and selected in. Merged before the
  // sort, so the glyphs keep their visual order.
  MergeEmptyClusters(g);
  std::stable_sort(groups_.begin(), groups_.end(),
                   [](const GlyphGroup& a, const GlyphGroup& b) { return a.cluster < b.cluster; });
  // The first character belongs to the first cluster even if the shaper
  // gave it no glyph of its own.
  if (!groups_.empty()) groups_.front().cluster = static_cast<uint32_t>(start);
  for (size_t q = 0; q < groups_.size();) {
    const uint32_t from = groups_[q].cluster;
    double pen = 0;
    const int32_t first = static_cast<int32_t>(shapedGlyphs_.size());
    size_t r = q;
    for (; r < groups_.size() && groups_[r].cluster == from; ++r) {
      for (size_t k = groups_[r].begin; k < groups_[r].end; ++k) {
        const LG_SHAPED_GLYPH& s = g[k];
        shapedGlyphs_.push_back(
            ShapedGlyph{s.glyph, LG_ToFixed(pen + s.offsetX), LG_ToFixed(-s.offsetY)});
        pen += s.advance;
      }
    }
    const size_t to = r < groups_.size() ? groups_[r].cluster : end;
    const int32_t glyphCount = static_cast<int32_t>(shapedGlyphs_.size()) - first;
    const int64_t total = LG_ToFixed(pen);
    const int64_t n = static_cast<int64_t>(to - from);
    for (size_t j = from; j < to; ++j) {
      ShapedChar& sc = shaped_[j];
      const int64_t k0 = static_cast<int64_t>(j - from);
      // Each character takes an even share, so hit tests land inside the
      // cluster; the cluster's first character draws it whole.
      sc.advance = Clamp32(total * (k0 + 1) / n - total * k0 / n);
      sc.glyphStart = first;
      sc.glyphCount = j == from ? glyphCount : 0;
      sc.clusterLength = j == from ? static_cast<int32_t>(n) : 0;
      sc.entry = entry;
      sc.clusterEnd = j + 1 == to;
      // A line never ends inside a cluster unless nothing else fits.
      if (j + 1 < to) flags_[j] = std::max<uint8_t>(flags_[j], 100);
    }
    q = r;
  }
  return true;
}

void CComplexParaProcessor::PrepareScripts(const char* language) {
  levels_.clear();
  shaped_.clear();
  shapedGlyphs_.clear();
  rtl_ = false;
  if (writingMode_ == 1) return;  // vertical lines keep their own forms
  const size_t n = text_.size();
  uint8_t needs = direction_ == LG_DIRECTION_RTL ? kStrongRtl : 0;
  for (size_t i = 0; i < n && needs != (kComplex | kStrongRtl); ++i) needs |= ScriptNeeds(text_[i]);
  if (needs == 0) return;
  if (needs & kStrongRtl) ComputeLevels();
  if (!(needs & kComplex) && levels_.empty()) return;

  // Which characters are shaped: complex scripts and right-to-left runs of
  // text, and the letter a mark sits on.
  std::vector<int32_t> pieceOf(n, -1);
  std::vector<uint8_t> shape(n, 0);
  int32_t p = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t position = static_cast<uint32_t>(paragraphStart_) + static_cast<uint32_t>(i);
    while (p + 1 < pieceCount_ && offsets_[p + 1] <= position) ++p;
    pieceOf[i] = p;
    const uint32_t c = text_[i];
    if (pieces_[p].kind != LG_PIECE_TEXT || c == 0x0A || c == 0x0D || c == 0x09) continue;
    const bool odd = !levels_.empty() && (levels_[i] & 1);
    if ((ScriptNeeds(c) & kComplex) || odd) {
      shape[i] = 1;
      if (i > 0 && !shape[i - 1] && pieceOf[i - 1] == p && JoinsPrevious(c) &&
          text_[i - 1] != 0x20 && !IsBlank(text_[i - 1])) {
        shape[i - 1] = 1;
      }
    }
  }
  shaped_.assign(n, ShapedChar{});
  bool any = false;
  size_t i = 0;
  while (i < n) {
    if (!shape[i]) {
      ++i;
      continue;
    }
    // One run: one piece, one font, one level, one script.
    const int32_t piece = pieceOf[i];
    const LG_FONTLIST& list = pieces_[piece].fontList;
    const uint8_t level = levels_.empty() ? 0 : levels_[i];
    if (!SelectFontForChar(list, text_[i])) {
      ++i;
      continue;
    }
    const int32_t entry = entry_;
    uint32_t script = ScriptTagOf(text_[i]);
    size_t j = i + 1;
    while (j < n && shape[j] && pieceOf[j] == piece &&
           (levels_.empty() ? 0 : levels_[j]) == level) {
      const uint32_t c = text_[j];
      if (!JoinsPrevious(c)) {
        const uint32_t s = ScriptTagOf(c);
        // Spaces and punctuation stay in the run's font when it has them, so
        // a line of words is one run rather than one per word.
        const bool common = s == 0;
        if (!(common && SelectEntry(list, entry) && engine_->HasGlyph(c))) {
          if (!SelectFontForChar(list, c) || entry_ != entry) break;
        }
        if (s != 0 && script != 0 && s != script) break;
        if (script == 0) script = s;
      }
      ++j;
    }
    if (ShapeRun(i, j, piece, entry, level, script, language)) any = true;
    for (size_t k = i; k < j; ++k) shaped_[k].entry = entry;
    i = j;
  }
  if (!any) shaped_.clear();
  // The selections made here are not the collection's.
  selection_ = Selection{};
  piece_ = -1;
  entry_ = -1;
  metricsStale_ = true;
}

void CComplexParaProcessor::ReorderLine() {
  if (levels_.empty() || lineCells_.empty()) return;
  const size_t n = lineCells_.size();
  const uint8_t base = rtl_ ? 1 : 0;
  lineLevels_.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const size_t at = static_cast<size_t>(lineStart_) + i;
    // The inserted hyphen goes with the character before it.
    uint8_t level = at < levels_.size() ? levels_[at] : (i > 0 ? lineLevels_[i - 1] : base);
    if (lineCells_[i].inserted && i > 0) level = lineLevels_[i - 1];
    lineLevels_[i] = level;
  }
  // Blanks that end the line take the paragraph's level, wherever they
  // stand in the text's own runs.
  for (size_t i = n; i-- > 0;) {
    if (!IsBlank(static_cast<uint32_t>(lineCells_[i].character)) || lineCells_[i].inserted) break;
    lineLevels_[i] = base;
  }
  bool mixed = false;
  for (size_t i = 0; i < n && !mixed; ++i) mixed = lineLevels_[i] != base;
  for (size_t i = 0; i < n; ++i) lineCells_[i].level = lineLevels_[i];
  if (!mixed && !rtl_) return;
  visual_.resize(n);
  ubidi_reorderVisual(lineLevels_.data(), static_cast<int32_t>(n), visual_.data());
  // Each cell keeps the room it had (kerning, spacing and justification
  // included) and the rooms are laid again in visual order; a right-to-left
  // paragraph's line is the mirror of its left-to-right placement.
  std::vector<int64_t> room(n);
  for (size_t i = 0; i < n; ++i) {
    room[i] = i + 1 < n ? int64_t{lineCells_[i + 1].x} - lineCells_[i].x : lineCells_[i].advance;
  }
  const int64_t end = int64_t{lineCells_[n - 1].x} + lineCells_[n - 1].advance;
  int64_t x = rtl_ ? int64_t{lineLeft_} + lineRight_ - end : lineCells_[0].x;
  for (size_t v = 0; v < n; ++v) {
    const size_t i = static_cast<size_t>(visual_[v]);
    lineCells_[i].x = Clamp32(x);
    x += room[i];
  }
}
