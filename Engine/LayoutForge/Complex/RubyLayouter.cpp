// Ruby lists as single lines of glyphs, stacked and aligned.
#include "Engine/LayoutForge/Complex/Header/RubyLayouter.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

#include "Engine/Fonts/SystemFonts/Header/QVSystemFonts.h"
#include "Engine/LayoutForge/Complex/ParaUtil.h"

using namespace lgpara;

namespace {

bool IsObject(int32_t kind) {
  return kind == LG_PIECE_OBJECT || kind == LG_PIECE_OBJECT_B || kind == LG_PIECE_OBJECT_C;
}

// Set sideways in vertical writing when the font has no vertical form.
bool IsSidewaysPunctuation(uint32_t c) {
  switch (c) {
    case 0x2014:
    case 0x2026:
    case 0x3008:
    case 0x3009:
    case 0x300A:
    case 0x300B:
    case 0x3010:
    case 0x3011:
    case 0x3014:
    case 0x3015:
    case 0x3016:
    case 0x3017:
    case 0xFF08:
    case 0xFF09:
    case 0xFF3B:
    case 0xFF3D:
    case 0xFF5B:
    case 0xFF5D:
    case 0xFF5E:
      return true;
    default:
      return false;
  }
}

int32_t ScriptHint(const wchar_t* text, size_t limit) {
  bool low = false, high = false;
  for (size_t i = 0; text != nullptr && text[i] != 0 && i < limit; ++i) {
    if (static_cast<uint32_t>(text[i]) < 0x80) {
      low = true;
    } else {
      high = true;
    }
  }
  if (low && high) return 3;
  return low ? 1 : 2;
}

}  // namespace

void RubyLayouter::SetFontEngine(CInnerFontEngineDecorator* engine) {
  engine_ = engine;
  if (engine_ != nullptr) engine_->Start();
}

int32_t RubyLayouter::SelectEntry(const LG_FONTLIST& list, int32_t i) {
  return SelectListEntry(engine_, list, i);
}

bool RubyLayouter::SelectRunFont(const LG_FONTLIST& list, uint32_t c, bool fromStart) {
  fontSize_ = list.size;
  if (list.count < 1 || list.count > LG_FONTLIST::kMaxEntries) return false;
  const bool lineFeed = c == 0x0D || c == 0x0A;
  // A face without the character still measures it (its missing-glyph
  // box): what counts is whether it has a glyph.
  if (!fromStart && entry_ >= 0 && entry_ < list.count && (lineFeed || engine_->HasGlyph(c))) {
    return true;
  }
  int32_t taken = -1;
  for (int32_t i = 0; i < list.count && taken < 0; ++i) {
    if (SelectEntry(list, i) != 0 && (lineFeed || engine_->HasGlyph(c))) taken = i;
  }
  bool ok = taken >= 0;
  if (ok) {
    font_ = list.entries[taken];
  } else if (!lineFeed && LG_NeedsInstalledFace(c)) {
    // No font of the list has it: an installed face of its script does, as
    // for the paragraph's own text.
    const LG_FONTENTRY& first = list.entries[0];
    const bool sans = first.kind == LG_FONTREF_PATH && first.family &&
                      std::wcsstr(first.family, L"Sans") && !std::wcsstr(first.family, L"Serif");
    const wchar_t* path = QVSystemFonts::FontForChar(
        c, nullptr, list.weight == LG_WEIGHT_BOLD ? 700 : 400, list.style == LG_SLANT_ITALIC, sans);
    if (path) {
      LG_FONTENTRY e;
      e.kind = LG_FONTREF_PATH;
      e.family = path;  // the service keeps it for the life of the process
      e.hasCJK = (Props(c) & LGCP_EAST_ASIAN) != 0;
      ok = SelectFontEntry(engine_, e, list) != 0 && engine_->HasGlyph(c);
      if (ok) {
        font_ = e;
        taken = kInstalledFace;
      }
    }
  }
  if (!ok) {
    // The last entry shows its missing-glyph box.
    taken = list.count - 1;
    ok = SelectEntry(list, taken) != 0;
    font_ = list.entries[taken];
  }
  entry_ = taken;
  if (!ok) return false;
  kerning_ = engine_->HasKerning() != 0;
  verticalMetrics_ = engine_->HasVerticalMetrics() != 0;
  innerAscent_ = engine_->GetInnerAscentValue();
  innerDescent_ = engine_->GetInnerDescentValue();
  lineHeight_ = engine_->GetLineHeight();
  return true;
}

int32_t RubyLayouter::LayoutList(const LG_RUBYRUN* runs, int32_t count,
                                 std::vector<LG_RUBYGLYPH>* out, ListMetrics* m) {
  if (runs == nullptr || count < 0) count = 0;
  count = std::min(count, kMaxRuns);
  *m = ListMetrics{};
  const bool vertical = writingMode_ == 1;
  double pen = 0;
  for (int32_t r = 0; r < count; ++r) {
    const LG_RUBYRUN& run = runs[r];
    const bool object = IsObject(run.kind);
    engine_->SetScriptHint(object ? 2 : ScriptHint(run.text, kMaxRunLength));
    entry_ = -1;
    previousWide_ = -1;
    if (!SelectRunFont(run.fontList, 0x20, true)) return LG_RUBY_NO_FONT;
    const double ascent = engine_->GetAscent();
    const double descent = engine_->GetDescent();
    const double lineHeight = engine_->GetLineHeight();
    m->ascent = std::max(m->ascent, ascent);
    m->descent = std::min(m->descent, descent);
    m->lineHeight = std::max(m->lineHeight, lineHeight);
    m->lineHeightDescent = std::max(m->lineHeightDescent, lineHeight + descent);
    m->fontLineHeight = std::max(m->fontLineHeight, lineHeight);
    m->fontDescent = std::min(m->fontDescent, descent);
    const LG_FONTENTRY& font = font_;

    if (object) {
      const double s = engine_->GetCharWidth(0x20);
      const double w = std::fabs(run.objectBox[2] - run.objectBox[0]);
      const double h = std::fabs(run.objectBox[3] - run.objectBox[1]);
      const double top = run.margins[2], bottom = run.margins[3];
      LG_RUBYGLYPH g;
      g.kind = run.kind;
      g.fontKind = font.kind;
      g.fontFamily = font.family;
      g.fontData = font.data;
      g.fontHasCJK = font.hasCJK;
      g.objectBox[0] = pen + run.margins[0] + s / 2;
      g.objectBox[1] = run.objectBox[1];
      g.objectBox[2] = g.objectBox[0] + w;
      g.objectBox[3] = run.objectBox[3];
      g.x = g.objectBox[0];
      g.topMargin = top;
      g.bottomMargin = bottom;
      g.marginFlags[0] = run.marginFlags[2];
      g.marginFlags[1] = run.marginFlags[3];
      g.verticalAlign = run.verticalAlign;
      g.baselineOffset = h * run.verticalAlignValue / 1000.0;
      g.keepUpright = run.keepUpright;
      g.advance = g.innerAdvance = w;
      g.lineHeight = lineHeight;
      g.fontSize = run.fontList.size;
      g.scriptRatio = 0.583;
      out->push_back(g);
      pen += run.margins[0] + w + run.margins[1] + s;
      m->lineHeight = std::max(m->lineHeight, h + top + bottom);
      if (run.verticalAlign == 0) {
        m->ascent = std::max(m->ascent, g.baselineOffset + top);
        m->lineHeightDescent = std::max(m->lineHeightDescent, g.baselineOffset + top);
        m->descent = std::min(m->descent, -(h - g.baselineOffset + bottom));
      }
      continue;
    }

    text_.clear();
    for (size_t i = 0; run.text != nullptr && run.text[i] != 0 && i < kMaxRunLength; ++i) {
      text_.push_back(std::min<uint32_t>(static_cast<uint32_t>(run.text[i]), 0x10FFFF));
    }
    if (vertical) {
      for (uint32_t& c : text_) {
        uint32_t to = 0;
        switch (c) {
          case 0x2018:
            to = 0x300C;
            break;
          case 0x2019:
            to = 0x300D;
            break;
          case 0x201C:
            to = 0x300E;
            break;
          case 0x201D:
            to = 0x300F;
            break;
          default:
            break;
        }
        if (to == 0) continue;
        int32_t found = 0;
        engine_->GetVerticalForm(c, &found);
        if (!found) c = to;
      }
    }
    const LG_FONTLIST& list = run.fontList;
    const bool script =
        (list.superscript || list.subscript) && list.size > 0 && list.scriptSize > 0;
    const double ratio = script ? list.scriptSize / list.size : 1.0;
    for (size_t k = 0; k < text_.size(); ++k) {
      const uint32_t c = text_[k];
      const int32_t wide = (Props(c) & LGCP_EAST_ASIAN) ? 1 : 0;
      const bool fromStart =
          k == 0 || wide != previousWide_ || entry_ == list.count - 1 || entry_ == kInstalledFace;
      if (!SelectRunFont(list, c, fromStart)) return LG_RUBY_NO_FONT;
      previousWide_ = wide;
      if (vertical && ((punctuationStyle_ == 2 && c == 0xFF1A) || IsSidewaysPunctuation(c))) {
        int32_t found = 0;
        engine_->GetVerticalForm(c, &found);
        if (!found) engine_->SetUprightCache(c, false);
      }
      double dy = 0;
      if (!verticalMetrics_ && k > 0 && kerning_) {
        double dx = 0;
        if (engine_->GetKerning(text_[k - 1], c, &dx, &dy)) {
          pen += dx;
        } else {
          dy = 0;
        }
      }
      double advance;
      if (c == 0x09) {
        advance = tabWidth_ * fontSize_;
      } else if (c == 0x0A || c == 0x0D) {
        advance = 0;
      } else {
        advance = engine_->GetCharWidth(c) * ratio;
      }
      const LG_FONTENTRY& e = font_;
      LG_RUBYGLYPH g;
      g.character = static_cast<int32_t>(c);
      g.fontKind = e.kind;
      g.fontFamily = e.family;
      g.fontData = e.data;
      g.fontHasCJK = e.hasCJK;
      g.wide = wide;
      g.visible = IsInvisible(c) ? 0 : 1;
      g.x = pen;
      g.y = dy;
      g.upright = vertical && engine_->IsUpright(c) ? 1 : 0;
      int32_t found = 0;
      if (g.upright) {
        const uint32_t glyph = engine_->GetVerticalForm(c, &found);
        if (found) g.verticalGlyph = static_cast<int32_t>(glyph);
        if (wide && verticalMetrics_) {
          engine_->GetGlyphBox(glyph, &g.glyphBox);
        } else {
          engine_->GetGlyphMetrics(c, &g.glyphBox);
        }
      } else {
        engine_->GetGlyphMetrics(c, &g.glyphBox);
      }
      g.advance = advance;
      g.lineHeight = lineHeight_;
      g.listAscent = m->ascent;
      g.listDescent = m->descent;
      g.innerAdvance = advance;
      g.innerAscent = innerAscent_;
      g.innerDescent = innerDescent_;
      g.fontSize = fontSize_;
      g.scriptRatio = ratio;
      g.scriptFlags[0] = list.superscript;
      g.scriptFlags[1] = list.subscript;
      out->push_back(g);
      pen += advance;
    }
  }
  m->width = pen;
  widest_ = std::max(widest_, pen);

  // Stack the list below what came before.
  double T = m->lineHeightDescent;
  const double L = m->fontLineHeight, D = m->fontDescent;
  for (const LG_RUBYGLYPH& g : *out) {
    if (!IsObject(g.kind) || g.verticalAlign != 2) continue;
    const double h = std::fabs(g.objectBox[3] - g.objectBox[1]);
    const double have = T + (h - L) / 2 - D;
    if (have < h + g.topMargin) T += h + g.topMargin - have;
  }
  const double b = baseY_ + (T - carriedDescent_);
  for (LG_RUBYGLYPH& g : *out) {
    if (!IsObject(g.kind)) {
      g.y += b;
      continue;
    }
    const double h = std::fabs(g.objectBox[3] - g.objectBox[1]);
    double top, bottom;
    switch (g.verticalAlign) {
      case 1:
        top = b - (L + D) + g.topMargin;
        bottom = top + h;
        break;
      case 2:
        top = b - (D + (h + L) / 2);
        bottom = top + h;
        break;
      case 3:
        bottom = b - D;
        top = bottom - h - g.bottomMargin;
        break;
      default:
        top = b - g.baselineOffset;
        bottom = top + h;
        break;
    }
    g.objectBox[1] = top;
    g.objectBox[3] = bottom;
    g.x = g.objectBox[0];
    g.y = b;
    g.listAscent = b - top;
    g.listDescent = b - bottom;
    if (g.verticalAlign >= 1 && g.verticalAlign <= 3) {
      m->descent = std::min(m->descent, -(bottom - b + g.bottomMargin));
      m->ascent = std::max(m->ascent, b - top + g.topMargin);
    }
  }
  baseY_ = b;
  carriedDescent_ = m->descent;
  return LG_RUBY_DONE;
}

void RubyLayouter::Align(std::vector<LG_RUBYGLYPH>* glyphs, double d) const {
  const size_t n = glyphs->size();
  for (size_t k = 0; k < n; ++k) {
    double s = 0;
    switch (alignment_) {
      case 0:
        s = d / 2;
        break;
      case 2:
        s = d;
        break;
      case 3:
        s = n <= 1 ? d / 2 : static_cast<double>(k) * d / static_cast<double>(n - 1);
        break;
      case 4:
        s = n <= 1 ? d / 2
                   : d / (2.0 * static_cast<double>(n)) +
                         static_cast<double>(k) * d / static_cast<double>(n);
        break;
      default:
        return;
    }
    LG_RUBYGLYPH& g = (*glyphs)[k];
    // An object is drawn from its box and placed from its origin: both move.
    g.x += s;
    if (IsObject(g.kind)) {
      g.objectBox[0] += s;
      g.objectBox[2] += s;
    }
  }
}

int32_t RubyLayouter::LayoutRuby(const LG_INLINEPIECE& piece, double box[4], int32_t flag) {
  if (piece.kind != LG_PIECE_RUBY) return LG_RUBY_NOT_RUBY;
  if (engine_ == nullptr) return LG_RUBY_NO_FONT;
  alignment_ = piece.rubyAlignment;
  lists_[0].clear();
  lists_[1].clear();
  tabWidth_ = 0;
  baseY_ = 0;
  carriedDescent_ = 0;
  widest_ = 0;
  baseBaseline_ = baseAscent_ = baseDescent_ = 0;
  // A count without its runs is no list.
  const LG_RUBYRUN* annotations = piece.rubyAnnotations;
  const int32_t annotationCount = annotations ? piece.rubyAnnotationCount : 0;
  const LG_RUBYRUN* bases = piece.rubyBases;
  const int32_t baseCount = bases ? piece.rubyBaseCount : 0;
  ListMetrics annotation, base;
  auto layBase = [&]() {
    const int32_t r = LayoutList(bases, baseCount, &lists_[0], &base);
    baseBaseline_ = baseY_;
    baseAscent_ = base.ascent;
    baseDescent_ = base.descent;
    return r;
  };
  int32_t r;
  if (piece.rubyPosition == 1) {
    r = layBase();
    if (r == LG_RUBY_DONE) r = LayoutList(annotations, annotationCount, &lists_[1], &annotation);
  } else {
    r = LayoutList(annotations, annotationCount, &lists_[1], &annotation);
    if (r == LG_RUBY_DONE) r = layBase();
  }
  if (r != LG_RUBY_DONE) return r;
  if (box != nullptr) {
    box[0] = box[1] = 0;
    box[2] = widest_;
    box[3] = baseY_ - carriedDescent_;
  }
  if (flag == 0) {
    const double d = std::fabs(annotation.width - base.width);
    Align(annotation.width > base.width ? &lists_[0] : &lists_[1], d);
  }
  return LG_RUBY_DONE;
}
