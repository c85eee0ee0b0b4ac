#include "Engine/LayoutForge/Simple/SimpleParaProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <strings.h>

#include "Engine/Fonts/SystemFonts/Header/QVSystemFonts.h"
#include "Engine/LayoutForge/FontEngines/Header/InnerFontEngineDecorator.h"
#include "Engine/LayoutForge/Simple/Header/HyphenPatterns.h"
#include "Engine/LayoutForge/Simple/Header/LigareKit.h"
#include "Engine/LayoutForge/Simple/SimpleBlockLayoutEnumerator.h"

namespace {

constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min();
// Box edges above this many pixels stand for "no limit".
constexpr double kMaxEdgePixels = 65535.0;

// Punctuation set turned on its side in vertical text.
constexpr char32_t kTurnedPunct[] = U"—…〈〉《》【】〔〕〖〗（）［］｛｝～";
// Sentence punctuation placed in the corner of its cell in vertical text.
constexpr char32_t kSentencePunct[] = U"。，、；？：！";

bool InSet(const char32_t* set, uint32_t c) {
  for (; *set; ++set) {
    if (*set == c) return true;
  }
  return false;
}

bool IsCornerQuote(uint32_t c) { return c >= 0x300C && c <= 0x300F; }

bool NeedsGlyphMetrics(uint32_t c) {
  return InSet(kTurnedPunct, c) || IsCornerQuote(c) || InSet(kSentencePunct, c);
}

bool IsSlash(uint32_t c) { return c == '/' || c == '\\'; }

// x 1024, truncated, NaN as 0, saturated to int32 (the engine's fixed point).
int64_t Fixed(double value) {
  const double scaled = value * 1024.0;
  if (!(scaled == scaled)) return 0;
  if (scaled >= static_cast<double>(kInt32Max)) return kInt32Max;
  if (scaled <= static_cast<double>(kInt32Min)) return kInt32Min;
  return static_cast<int64_t>(scaled);
}

double Pixels(int64_t fixed) { return static_cast<double>(fixed >> 10); }

}  // namespace

double CSimpleParaProcessor::GetBottom() const {
  return Pixels(lastBaseline_ - maxAscent_ + lineHeight_);
}

bool CSimpleParaProcessor::SelectSlot(int slot) {
  const LgFontSlot& s = slots_[slot];
  const int32_t ok = s.kind == 1 ? engine_->SelectFont(s.name.c_str(), 1, 1, s.size)
                                 : engine_->SelectFontFamily(s.name.c_str(), 1, 1, s.size);
  if (!ok) {
    selectedSlot_ = -1;
    return false;
  }
  selectedSlot_ = slot;
  // Kerning belongs to the selected font: asked once per selection.
  selectedHasKerning_ = (flags_ & LG_TYPESET_KERNING) && !vertical_ && engine_->HasKerning();
  maxAscent_ = std::max(maxAscent_, Fixed(engine_->GetAscent()));
  minDescent_ = std::min(minDescent_, Fixed(engine_->GetDescent()));
  lineHeight_ = std::max(lineHeight_, maxAscent_ - minDescent_);
  return true;
}

void CSimpleParaProcessor::SelectFaceFor(uint32_t c, int slot) {
  if (!LG_NeedsInstalledFace(c) || engine_->HasGlyph(c)) return;
  // The other slot's font, then an installed face of the character's script.
  const int other = 1 - slot;
  if (!slots_[other].name.empty() && SelectSlot(other) && engine_->HasGlyph(c)) return;
  if (const wchar_t* path = QVSystemFonts::FontForChar(c, nullptr, QVSystemFonts::kRegular,
                                                       false, false)) {
    LgFontSlot& installed = slots_[kInstalledSlot];
    if (installed.name != path) installed = LgFontSlot{1, path, slots_[slot].size};
    if (SelectSlot(kInstalledSlot) && engine_->HasGlyph(c)) return;
  }
  // None has it: the slot's font shows its missing-glyph box.
  SelectSlot(slot);
}

int32_t CSimpleParaProcessor::Prepare(const wchar_t* text, size_t length, const char* language,
                                      bool measuring) {
  if (!std::isfinite(box_.X0) || !std::isfinite(box_.X1) || !std::isfinite(box_.Y0) ||
      !std::isfinite(box_.Y1)) {
    return LG_LAYOUT_BAD_ARGS;
  }
  X0_ = static_cast<int64_t>(box_.X0 * 1024.0);
  Y0_ = static_cast<int64_t>(box_.Y0 * 1024.0);
  X1_ = box_.X1 > kMaxEdgePixels ? kInt32Max : static_cast<int64_t>(box_.X1 * 1024.0) + 1023;
  Y1_ = box_.Y1 > kMaxEdgePixels ? kInt32Max : static_cast<int64_t>(box_.Y1 * 1024.0) + 1023;
  if (!(fontSize_ > 0) || !std::isfinite(fontSize_) || text == nullptr || length == 0 ||
      enumerator_ == nullptr || engine_ == nullptr) {
    return LG_LAYOUT_BAD_ARGS;
  }
  // Past the fixed-point range the box cannot hold another line.
  if (!measuring && (X0_ < kInt32Min || X0_ > kInt32Max || Y0_ < kInt32Min || Y0_ > kInt32Max)) {
    return LG_LAYOUT_BOX_FULL;
  }
  if (!measuring && (X1_ <= X0_ || Y1_ <= Y0_)) return LG_LAYOUT_BAD_ARGS;
  width_ = X1_ - X0_;

  lineGapUsed_ = lineGap_ < 1.0 || !std::isfinite(lineGap_) ? 1.0 : lineGap_;
  tabUsed_ = tabWidth_ < 0 ? 0 : tabWidth_;
  engine_->SetFontSize(fontSize_);
  items_.clear();
  line_.clear();
  maxAscent_ = std::numeric_limits<int64_t>::min();
  minDescent_ = std::numeric_limits<int64_t>::max();
  lineHeight_ = 0;
  if (!SelectSlot(0)) {
    maxAscent_ = minDescent_ = 0;
    return LG_LAYOUT_NO_FONT;
  }

  // Hyphenation patterns of the paragraph.
  int32_t code = LG_HYPHEN_NONE;
  switch (hyphenMode_) {
    case 1:
      if (language != nullptr && strcasecmp(language, "en") == 0) {
        code = LG_HYPHEN_ENGLISH;
      } else if (language != nullptr && strcasecmp(language, "de") == 0) {
        code = LG_HYPHEN_GERMAN;
      }
      break;
    case 2: code = LG_HYPHEN_ENGLISH; break;
    case 3: code = LG_HYPHEN_GERMAN; break;
    case 4: code = LG_HYPHEN_GERMAN_TRADITIONAL; break;
    default: break;
  }
  hyphenOn_ = false;
  patterns_ = nullptr;
  if (code != LG_HYPHEN_NONE && LG_IsHyphenationLoaded(code)) {
    patterns_ = LG_GetHyphenPatterns(code);
    if (patterns_ == nullptr) return LG_LAYOUT_BAD_ARGS;
    hyphenOn_ = true;
  }
  hyphenWordStart_ = SIZE_MAX;

  text_.resize(length);
  for (size_t k = 0; k < length; ++k) {
    uint32_t c = static_cast<uint32_t>(text[k]);
    if (vertical_) {
      switch (c) {
        case 0x2018: c = 0x300C; break;
        case 0x2019: c = 0x300D; break;
        case 0x201C: c = 0x300E; break;
        case 0x201D: c = 0x300F; break;
        default: break;
      }
    }
    text_[k] = c;
  }

  if (hyphenOn_) {
    const int64_t dash = Fixed(engine_->GetCharWidth('-'));
    hyphen_ = Item{};
    hyphen_.code = '-';
    hyphen_.props = LgPropsOf('-');
    hyphen_.visible = 1;
    hyphen_.inserted = 1;
    hyphen_.rotated = vertical_ ? 1 : 0;
    hyphen_.f = hyphen_.g = hyphen_.h = hyphen_.e = dash;
    hyphen_.lineHeight = lineHeight_;
    if (vertical_) {
      hyphen_.vAdvance = engine_->GetInnerAdvance('-');
      hyphen_.vAscent = engine_->GetInnerAscent();
      hyphen_.vDescent = engine_->GetInnerDescent();
    }
  }

  // Break array: 1 where no line may end after the character.
  actions_.assign(length, static_cast<char>(-1));
  set_linebreaks(text_.data(), length, language, actions_.data());
  breaks_.resize(length);
  for (size_t k = 0; k + 1 < length; ++k) breaks_[k] = actions_[k] > 1 ? 1 : 0;
  breaks_[length - 1] = 0;
  for (size_t k = 0; k + 1 < length; ++k) {
    const uint32_t c = text_[k], next = text_[k + 1];
    if (k > 0 && text_[k - 1] == '/' && c == '/' && next <= 0xFF) breaks_[k] = 1;
    if (c == 0xB7 || next == 0xB7) breaks_[k] = 1;
    if (c == 0x2019 && next <= 0xFF) breaks_[k] = 1;
  }
  return 0;
}

void CSimpleParaProcessor::MakeItem(size_t k, int64_t* x, bool zeroWidth) {
  const uint32_t c = text_[k];
  Item it{};
  it.code = c;
  it.props = LgPropsOf(c);
  it.visible = LgIsBlank(c) ? 0 : 1;
  it.slot = static_cast<uint8_t>(selectedSlot_);
  it.breakBefore = (k > 0 && !LgIsBlank(c) && breaks_[k - 1] == 0) ? 1 : 0;
  if (vertical_) {
    it.rotated = engine_->IsUpright(c) ? 0 : 1;
    it.vAdvance = engine_->GetInnerAdvance(c);
    it.vAscent = engine_->GetInnerAscent();
    it.vDescent = engine_->GetInnerDescent();
    if (NeedsGlyphMetrics(c)) {
      LG_GLYPH_METRICS gm{};
      if (engine_->GetGlyphMetrics(c, &gm)) {
        it.m[0] = static_cast<int32_t>(Fixed(gm.width));
        it.m[1] = static_cast<int32_t>(Fixed(gm.height));
        it.m[2] = static_cast<int32_t>(Fixed(gm.horiBearingX));
        it.m[3] = static_cast<int32_t>(Fixed(gm.horiBearingY));
      }
    }
  }
  if (zeroWidth || c == '\n' || c == '\r') {
    it.x = *x;
    it.lineHeight = lineHeight_;
    items_.push_back(it);
    return;
  }
  const int64_t e = Fixed(engine_->GetCharWidth(c));
  int64_t f = e;
  if (c == '\t' && tabWidth_ >= 0) f = Fixed(tabUsed_ * fontSize_);
  const bool first = k == 0;
  const Item* prev = items_.empty() ? nullptr : &items_.back();
  const uint32_t prevCode = first ? 0 : text_[k - 1];
  const uint32_t prevProps = first ? 0 : LgPropsOf(prevCode);
  if (selectedHasKerning_ && !first && ((prevProps & LGCP_EAST_ASIAN) ? 1 : 0) == selectedSlot_) {
    double dx = 0, dy = 0;
    if (engine_->GetKerning(prevCode, c, &dx, &dy)) *x += Fixed(dx);
  }
  if ((flags_ & LG_TYPESET_CJK_LATIN_SPACE) && !first) {
    constexpr uint32_t kLatin = LGCP_LATIN_LETTER | LGCP_GERMAN_LETTER | LGCP_DIGIT;
    if (((prevProps & LGCP_IDEOGRAPH) && (it.props & kLatin)) ||
        ((it.props & LGCP_IDEOGRAPH) && (prevProps & kLatin))) {
      *x += Fixed(fontSize_ * 0.25);
    }
  }
  int64_t g = f, h = f;
  if ((flags_ & LG_TYPESET_PUNCT_SQUEEZE) && !vertical_ && alignment_ == LG_ALIGN_JUSTIFY) {
    g = h = e;
    if (it.props & LGCP_CJK_PUNCT) {
      LG_GLYPH_METRICS gm{};
      engine_->GetGlyphMetrics(c, &gm);
      const double ink = (it.props & LGCP_OPENING) ? engine_->GetCharWidth(c) - gm.horiBearingX
                                                   : gm.width + gm.horiBearingX;
      g = Fixed(ink);
      f = std::max(g, static_cast<int64_t>(0.6 * static_cast<double>(e)));
      if (prev != nullptr && (prevProps & LGCP_CJK_PUNCT) && !(prevProps & LGCP_OPENING)) {
        Item& p = items_.back();
        p.h = std::max(p.f, static_cast<int64_t>(0.75 * static_cast<double>(p.e)));
      }
      if (it.props & LGCP_OPENING) {
        h = std::max(f, static_cast<int64_t>(0.75 * static_cast<double>(e)));
      }
    } else if ((it.props & LGCP_SLASH) && !first && prevCode == c) {
      g = static_cast<int64_t>(0.6 * static_cast<double>(e));
      *x += g - f;
    } else if (c == ' ' || c == 0x3000) {
      f -= static_cast<int64_t>(0.3 * static_cast<double>(e));
    }
  }
  it.x = *x;
  it.f = f;
  it.g = g;
  it.h = h;
  it.e = e;
  it.lineHeight = lineHeight_;
  items_.push_back(it);
  *x += f;
}

bool CSimpleParaProcessor::Measure(size_t from, int64_t x, bool stopAtWidth, bool indentBlanks) {
  items_.clear();
  const size_t n = text_.size();
  bool leading = indentBlanks;
  for (size_t k = from; k < n; ++k) {
    const uint32_t c = text_[k];
    const uint32_t props = LgPropsOf(c);
    const int slot = (props & LGCP_EAST_ASIAN) ? 1 : 0;
    if (slot != selectedSlot_ || k == 0) {
      if (!SelectSlot(slot)) break;
    }
    SelectFaceFor(c, slot);
    if (vertical_ && ((c == 0xFF1A && punctStyle_ == 2) || InSet(kTurnedPunct, c))) {
      engine_->SetUprightCache(c, false);
    }
    leading = leading && LgIsBlank(c);
    MakeItem(k, &x, leading);
    if (stopAtWidth && (props & LGCP_NON_BLANK) && x >= width_) break;
  }
  return !items_.empty();
}

bool CSimpleParaProcessor::HyphenAllowedAt(size_t position) {
  // The run of ASCII letters around the position.
  constexpr size_t kReach = CHyphenPatterns::kMaxWordLength + 1;
  size_t a = position;
  while (a > 0 && position - a <= kReach && (LgPropsOf(text_[a - 1]) & LGCP_LATIN_LETTER)) --a;
  if (position - a < 2 || position - a > CHyphenPatterns::kMaxWordLength) return false;
  size_t b = position;
  while (b < text_.size() && b - a < kReach && (LgPropsOf(text_[b]) & LGCP_LATIN_LETTER)) ++b;
  if (b - position < 3) return false;
  if (a != hyphenWordStart_) {
    hyphenWordStart_ = a;
    hyphenWord_.assign(text_.begin() + static_cast<std::ptrdiff_t>(a),
                       text_.begin() + static_cast<std::ptrdiff_t>(b));
    patterns_->Hyphenate(hyphenWord_.data(), hyphenWord_.size(), &hyphenPoints_);
  }
  const size_t k = position - a;
  return k < hyphenPoints_.size() && hyphenPoints_[k] != 0;
}

size_t CSimpleParaProcessor::ChooseBreak(size_t lineStart, bool* hyphenated) {
  *hyphenated = false;
  const size_t n = items_.size();
  const int64_t x0 = lineStart == 0 ? 0 : items_[0].x;
  const int64_t W = width_;
  const bool tryHyphen = hyphenOn_ && (flags_ & LG_TYPESET_HYPHENATE) &&
                         alignment_ == LG_ALIGN_JUSTIFY;
  candidates_.clear();
  int64_t room = 0;
  int64_t width = 0, stretched = 0;
  for (size_t i = 1; i <= n; ++i) {
    const Item& last = items_[i - 1];
    width = last.x + last.f - x0;
    room += last.h - last.f;
    stretched = width + room;
    if (width > W || i == n) break;
    const bool noBreak = breaks_[lineStart + i - 1] != 0;
    candidates_.push_back({i, width, stretched, false, noBreak});
    if (tryHyphen && noBreak && stretched * 10 > W * 7 && stretched < W &&
        width + hyphen_.f <= W && HyphenAllowedAt(lineStart + i)) {
      candidates_.push_back({i, width + hyphen_.f, stretched + hyphen_.f, true, false});
    }
  }
  if (lineStart + n == text_.size() && width <= W) {
    candidates_.push_back({n, width, stretched, false, false});
  }
  if (candidates_.empty()) return 1;
  size_t best = 0;
  double bestCost = std::numeric_limits<double>::infinity();
  for (size_t j = 0; j < candidates_.size(); ++j) {
    const Candidate& c = candidates_[j];
    const double badness =
        static_cast<double>(c.stretched - W) / static_cast<double>(W > 0 ? W : 1);
    double cost = badness * badness;
    if (c.hyphenated) cost *= 1.2;
    if (c.noBreak) cost += 1.0;
    if (cost < bestCost) {
      bestCost = cost;
      best = j;
    }
  }
  size_t end = candidates_[best].end;
  *hyphenated = candidates_[best].hyphenated;
  if (!*hyphenated) {
    while (end < n && !(items_[end].props & LGCP_NON_BLANK)) ++end;
  }
  return end;
}

bool CSimpleParaProcessor::IsCentredGlyph(const Item& item) {
  if (item.slot != selectedSlot_ && !SelectSlot(item.slot)) return false;
  LG_GLYPH_METRICS gm{};
  if (!engine_->GetGlyphMetrics(item.code, &gm)) return false;
  const double a = engine_->GetCharWidth(item.code);
  const double w = gm.width, b = gm.horiBearingX;
  const double r = a - w - b;
  return b > 0 && r > 0 && r / b > 0.8 && b / r > 0.8;
}

void CSimpleParaProcessor::FinishLine(bool firstLine, bool lastLine, int64_t baseline) {
  std::vector<Item>& L = line_;
  if (L.empty()) return;
  const int64_t x0 = firstLine ? 0 : L[0].x;
  const int64_t W = width_;
  int64_t shift = 0;
  bool seenVisible = false;
  for (Item& it : L) {
    it.x = it.x - x0 + shift;
    it.baseline = baseline;
    if (!seenVisible && it.visible) {
      seenVisible = true;
      it.breakBefore = 0;
      if (flags_ & LG_TYPESET_LINE_START_SQUEEZE) {
        const int64_t nf = std::max(static_cast<int64_t>(0.6 * static_cast<double>(it.e)), it.g);
        shift = nf - it.f;
        it.f = it.g = it.h = nf;
      }
    }
  }
  size_t lastVisible = L.size();
  for (size_t i = L.size(); i-- > 0;) {
    if (L[i].visible) {
      lastVisible = i;
      break;
    }
  }
  if (lastVisible < L.size()) {
    Item& lv = L[lastVisible];
    if (lv.props & LGCP_CJK_PUNCT) {
      if (!(lv.props & LGCP_OPENING) && (flags_ & LG_TYPESET_LINE_END_SQUEEZE)) {
        const int64_t nf = std::max(static_cast<int64_t>(0.6 * static_cast<double>(lv.e)), lv.g);
        const int64_t delta = nf - lv.f;
        lv.f = lv.g = lv.h = nf;
        for (size_t i = lastVisible + 1; i < L.size(); ++i) L[i].x += delta;
      } else {
        lv.h = lv.e;
      }
    }
    const int64_t end = lv.x + lv.f;
    for (size_t i = lastVisible + 1; i < L.size(); ++i) {
      L[i].x = end;
      L[i].f = L[i].g = L[i].h = 0;
    }
    if (end < W) {
      int64_t room = 0;
      for (const Item& it : L) {
        if (it.h > it.f) room += it.h - it.f;
      }
      if (room > 0) {
        const double ratio =
            std::min(static_cast<double>(W - end) / static_cast<double>(room), 1.0);
        int64_t given = 0;
        for (Item& it : L) {
          it.x += given;
          if (it.h > it.f) {
            const int64_t add = static_cast<int64_t>(ratio * static_cast<double>(it.h - it.f));
            it.f += add;
            given += add;
          }
        }
      }
    }
  }
  const int64_t gap = W - (L.back().x + L.back().f);
  if (gap <= 0) return;
  if (alignment_ == LG_ALIGN_RIGHT || alignment_ == LG_ALIGN_CENTER) {
    const int64_t move = alignment_ == LG_ALIGN_RIGHT ? gap : gap / 2;
    for (Item& it : L) it.x += move;
    return;
  }
  if (alignment_ != LG_ALIGN_JUSTIFY || lastLine) return;
  // Stretch points: visible items where a line could begin, less the
  // places inside Latin words, after hyphens and around slashes.
  bool firstSeen = false;
  for (size_t i = 0; i < L.size(); ++i) {
    Item& it = L[i];
    if (!it.visible) continue;
    if (!firstSeen) {
      firstSeen = true;
      it.breakBefore = 0;
      continue;
    }
    if (!it.breakBefore || i == 0) {
      it.breakBefore = 0;
      continue;
    }
    const Item& prev = L[i - 1];
    const uint32_t pc = prev.code;
    if (it.code < 0x100 && pc == '-') {
      it.breakBefore = 0;
    } else if ((it.props & (LGCP_LATIN_LETTER | LGCP_GERMAN_LETTER)) &&
               (prev.props & (LGCP_NO_LINE_START | LGCP_NO_LINE_END)) &&
               (pc < 0x80 || pc == 0x2019)) {
      it.breakBefore = 0;
    } else if ((IsSlash(it.code) && pc <= 0xFF) || (it.code <= 0xFF && IsSlash(pc))) {
      it.breakBefore = 0;
    }
  }
  uint32_t count = 0;
  int64_t before = 0;
  for (size_t i = 0; i < L.size(); ++i) {
    if (L[i].visible && L[i].breakBefore) {
      ++count;
      if (i > 0) before += L[i - 1].f;
    }
  }
  // Without a stretch point the line keeps its gap.
  if (count == 0) return;
  int64_t extra = gap;
  if (justifyLimit_ >= 0) {
    extra = std::min(gap, static_cast<int64_t>(static_cast<double>(before) * justifyLimit_));
  }
  if (extra <= 0) return;
  const int64_t each = static_cast<int64_t>(static_cast<uint64_t>(extra) / count);
  int64_t total = 0;
  for (Item& it : L) {
    if (it.visible && it.breakBefore) total += each;
    it.x += total;
  }
}

void CSimpleParaProcessor::EmitLine(int64_t baseline) {
  const std::vector<Item>& L = line_;
  LG_SIMPLE_LINE rec{};
  rec.firstChar = enumerator_->GetCount();
  rec.firstRecord = enumerator_->GetRecordCount();
  rec.recordCount = rec.charCount = static_cast<int32_t>(L.size());
  bool inkSeen = false;
  for (const Item& it : L) {
    if (!(it.props & LGCP_NON_BLANK)) continue;
    if (!inkSeen) rec.inkLeft = Pixels(X0_ + it.x);
    inkSeen = true;
    rec.inkRight = Pixels(X0_ + it.x + it.f);
  }
  rec.baseline = Pixels(baseline);
  rec.ascent = Pixels(baseline) - Pixels(baseline - maxAscent_);
  rec.descent = Pixels(baseline) - Pixels(baseline - minDescent_);
  enumerator_->AddLine(rec);

  for (const Item& it : L) {
    LG_SIMPLE_CHAR ch{};
    ch.code = static_cast<int32_t>(it.code);
    ch.visible = it.visible;
    ch.inserted = it.inserted;
    ch.size = fontSize_;
    ch.fontSlot = it.slot;
    ch.rotated = it.rotated;
    const int64_t x = X0_ + it.x;
    if (!vertical_) {
      ch.boxX0 = Pixels(x);
      ch.boxY0 = Pixels(baseline - maxAscent_);
      ch.boxX1 = Pixels(x + it.f);
      ch.boxY1 = Pixels(baseline - minDescent_);
      ch.originY = Pixels(baseline);
      int64_t ox = x;
      if (it.props & LGCP_CJK_PUNCT) {
        if (it.props & LGCP_OPENING) {
          ox = x - (it.e - it.f);
        } else if (it.e != it.f && IsCentredGlyph(it)) {
          ox = x - (it.e - it.f) / 2;
        }
      }
      ch.originX = Pixels(ox);
    } else if (it.rotated) {
      const int64_t k = (static_cast<int64_t>(it.vAscent) - it.vDescent) / 2;
      ch.boxX0 = Pixels(x);
      ch.boxY0 = Pixels(baseline - k);
      ch.boxX1 = Pixels(x + it.f);
      ch.boxY1 = Pixels(baseline + k);
      ch.originX = Pixels(x);
      const int64_t v = it.vAdvance;
      int64_t oy;
      if (InSet(kTurnedPunct, it.code)) {
        oy = baseline - v / 2 + it.m[3] + (v - it.m[1]) / 2;
      } else if (it.code == 0x300C || it.code == 0x300E) {
        oy = baseline - v / 2 + it.m[3];
      } else if (it.code == 0x300D || it.code == 0x300F) {
        oy = baseline - v / 2 + it.m[3] + (v - it.m[1]);
      } else {
        oy = baseline + (static_cast<int64_t>(it.vAscent) + it.vDescent) / 2 - it.vDescent / 4;
      }
      ch.originY = Pixels(oy);
    } else {
      ch.boxX0 = Pixels(x);
      ch.boxY0 = Pixels(baseline - maxAscent_);
      ch.boxX1 = Pixels(x + it.vAscent - it.vDescent);
      ch.boxY1 = Pixels(baseline - minDescent_);
      const int64_t v = it.vAdvance;
      int64_t ox = x + it.vAscent;
      int64_t oy = baseline + v / 2;
      if (InSet(kSentencePunct, it.code)) {
        ox = x + it.m[3];
        oy = baseline - v / 2 + it.m[0] + it.m[2];
        // The first three marks sit in the corner, the last four centred.
        const bool corner = it.code == 0x3002 || it.code == 0xFF0C || it.code == 0x3001;
        if (punctStyle_ == 0) {
          ox += it.f / 10;
          oy += v / 10;
        } else if (punctStyle_ == 1) {
          ox += (it.f - it.m[1]) / 2;
          oy += (v - it.m[0]) / 2;
        } else if (punctStyle_ == 2) {
          if (corner) {
            ox += it.f / 10;
            oy += it.lineHeight / 10;
          } else {
            ox += (it.f - it.m[1]) / 2;
            oy += (it.lineHeight - it.m[0]) / 2;
          }
        }
      }
      ch.originX = Pixels(ox);
      ch.originY = Pixels(oy);
    }
    enumerator_->AddRecord(ch);
  }
}

int32_t CSimpleParaProcessor::LayoutParagraph(const wchar_t* text, size_t length,
                                              const char* language, bool indent,
                                              bool countOnly) {
  linesPlaced_ = 0;
  const int32_t prepared = Prepare(text, length, language, false);
  if (prepared != 0) return prepared;
  size_t p = 0;
  const size_t n = text_.size();
  while (p < n) {
    int64_t x = 0;
    const bool indented = p == 0 && indent && indent_ >= 0;
    if (indented) {
      x = Fixed(indent_ * fontSize_);
      if (x >= width_) x = 0;
    }
    if (!Measure(p, x, true, indented)) return LG_LAYOUT_NO_FONT;
    bool hyphenated = false;
    const size_t c = ChooseBreak(p, &hyphenated);
    int64_t baseline;
    if (p == 0) {
      baseline = Y0_ + maxAscent_;
    } else {
      baseline = static_cast<int64_t>(lineGapUsed_ * static_cast<double>(lineHeight_)) +
                 lastBaseline_;
    }
    // A baseline past the fixed-point range: the box is full.
    if (baseline > kInt32Max || baseline - minDescent_ > kInt32Max) return LG_LAYOUT_BOX_FULL;
    if (Y1_ < baseline - minDescent_ && !(p == 0 && mayOverflow_)) return LG_LAYOUT_BOX_FULL;
    lastBaseline_ = baseline;
    ++linesPlaced_;
    if (!countOnly) {
      line_.assign(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(c));
      if (hyphenated) {
        Item hy = hyphen_;
        hy.x = line_.back().x + line_.back().f;
        hy.lineHeight = lineHeight_;
        line_.push_back(hy);
      }
      FinishLine(p == 0, p + c == n, baseline);
      EmitLine(baseline);
    }
    enumerator_->AddCount(static_cast<int32_t>(c));
    p += c;
  }
  return LG_LAYOUT_DONE;
}

int32_t CSimpleParaProcessor::MeasureParagraph(const wchar_t* text, size_t length,
                                               const char* language, bool indent,
                                               double* minWidth, double* maxWidth) {
  if (Prepare(text, length, language, true) != 0) return 0;
  int64_t x = 0;
  const bool indented = indent && indent_ >= 0;
  if (indented) x = Fixed(indent_ * fontSize_);
  if (!Measure(0, x, false, indented) || items_.size() != text_.size()) return 0;
  int64_t narrowest = 0, runStart = 0, room = 0;
  for (size_t k = 0; k < items_.size(); ++k) {
    const Item& it = items_[k];
    room += it.h - it.f;
    narrowest = std::max(narrowest, it.x + it.f - runStart);
    if (breaks_[k] == 0 && k + 1 < items_.size()) runStart = items_[k + 1].x;
  }
  const int64_t widest = items_.back().x + items_.back().f + room;
  const int64_t halfEm = Fixed(fontSize_ * 0.5);
  if (minWidth != nullptr) *minWidth = Pixels(narrowest + halfEm);
  if (maxWidth != nullptr) *maxWidth = Pixels(widest + halfEm);
  return 1;
}
