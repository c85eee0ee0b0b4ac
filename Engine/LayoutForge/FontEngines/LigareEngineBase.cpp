#include "Engine/LayoutForge/FontEngines/LigareEngineBase.h"

#include FT_ADVANCES_H

#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "Engine/Fonts/FontFiles/Header/SharedFontFile.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"
#include "Engine/LayoutForge/Unicode/Header/LineBreak.h"
#include "Engine/LayoutForge/Unicode/Header/UnitConvert.h"
#include "Engine/LayoutForge/Vertical/Header/VerticalSubst.h"

namespace ligare {

namespace {

constexpr size_t kBasicPlane = 0x10000;

}  // namespace

Face::~Face() {
  // The shaper holds a reference of its own on the face.
  if (shaper) hb_font_destroy(shaper);
  if (face) FT_Done_Face(face);
}

FT_Error OpenFileFace(FT_Library library, const std::wstring& path, FT_Long index, FT_Face* face) {
  *face = nullptr;
  if (!library || path.empty()) return FT_Err_Invalid_Argument;
  UnicodeString wide(path.c_str(), path.size());
  const char* sys = wide.GetSysString();
  if (!sys) return FT_Err_Invalid_Argument;
  return OpenSharedFontFace(library, sys, index, face);
}

bool UsesGlyphCache(uint32_t code) {
  return code < kBasicPlane && (LG_CHAR_PROPS[code] & LGCP_CJK_PUNCT) != 0;
}

double UnitToPixels(int32_t mode, int32_t resolution, double size) {
  switch (mode) {
    case LG_FONT_MODE_PIXEL: return size;
    case LG_FONT_MODE_POINT: return size * resolution / 72.0;
    case LG_FONT_MODE_CENTIMETER: return size * resolution / 2.54;
    case LG_FONT_MODE_MILLIMETER: return size * resolution / 25.4;
    case LG_FONT_MODE_INCH: return size * resolution;
    default: return -1;
  }
}

LigareEngineBase::LigareEngineBase(int32_t fontMode, int32_t resolution)
    : mode_(fontMode), resolution_(resolution) {}

LigareEngineBase::~LigareEngineBase() {
  if (shapeBuffer_) hb_buffer_destroy(shapeBuffer_);
}

int32_t LigareEngineBase::StartLibrary() {
  if (started_) return 1;
  if (FT_Init_FreeType(&library_) != 0) {
    library_ = nullptr;
    return 0;
  }
  started_ = true;
  return 1;
}

void LigareEngineBase::StopLibrary() {
  SetCurrent(nullptr);
  CloseFaces();
  fallback_.reset();
  ++fallbackGeneration_;
  fallbackPath_.clear();
  fallbackSet_ = false;
  if (library_) FT_Done_FreeType(library_);
  library_ = nullptr;
  started_ = false;
}

void LigareEngineBase::SetCurrent(Face* face) {
  current_ = face;
  strike_ = false;
  UpdateScale();
}

void LigareEngineBase::UpdateScale() {
  scale_ = 0;
  advances_ = current_ && !strike_ ? current_->advances : nullptr;
  if (current_ && current_->face->units_per_EM != 0) {
    scale_ = FromPixels(pixel_ / current_->face->units_per_EM);
  }
}

bool LigareEngineBase::StorePixelSize(double size) {
  const double pixels = UnitToPixels(mode_, resolution_, size);
  if (mode_ >= LG_FONT_MODE_PIXEL && mode_ <= LG_FONT_MODE_INCH) {
    if (!std::isfinite(pixels) || pixels < 0) return false;
    const double stored = std::min(pixels, kMaxPixelSize);
    if (stored == pixel_) return true;  // mixed text selects the same size again and again
    pixel_ = stored;
  }
  UpdateScale();
  return true;
}

bool LigareEngineBase::ApplyPixelSize(Face* face) {
  const auto pixels = static_cast<int64_t>(pixel_);  // FreeType takes whole pixels
  if (face->sizeSet == pixels) return true;
  if (FT_Set_Pixel_Sizes(face->face, 0, static_cast<FT_UInt>(pixels)) != 0) {
    face->sizeSet = -1;
    return false;
  }
  face->sizeSet = pixels;
  return true;
}

double LigareEngineBase::FromPixels(double pixels) const {
  return ConvertPixelsToUnit(static_cast<uint32_t>(mode_), resolution_, pixels);
}

double LigareEngineBase::FromUnits(double value, FT_UShort unitsPerEm) const {
  if (unitsPerEm == 0) return 0;
  return FromPixels(value * pixel_ / unitsPerEm);
}

void LigareEngineBase::FillMetrics(const FT_Glyph_Metrics& m, FT_UShort unitsPerEm,
                                   LG_GLYPH_METRICS* out) const {
  out->width = FromUnits(m.width, unitsPerEm);
  out->height = FromUnits(m.height, unitsPerEm);
  out->horiBearingX = FromUnits(m.horiBearingX, unitsPerEm);
  out->horiBearingY = FromUnits(m.horiBearingY, unitsPerEm);
  out->horiAdvance = FromUnits(m.horiAdvance, unitsPerEm);
  out->vertBearingX = FromUnits(m.vertBearingX, unitsPerEm);
  out->vertBearingY = FromUnits(m.vertBearingY, unitsPerEm);
  out->vertAdvance = FromUnits(m.vertAdvance, unitsPerEm);
}

double LigareEngineBase::StrikeValue(FT_Pos value) const {
  return static_cast<double>(value) * pixel_ / strikePixel_ / 64.0;
}

uint32_t LigareEngineBase::GlyphIndex(uint32_t code) {
  return current_ ? FT_Get_Char_Index(current_->face, code) : 0;
}

bool LigareEngineBase::LoadUnscaled(FT_Face face, uint32_t glyph, FT_Glyph_Metrics* out) {
  if (!face || FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE) != 0) return false;
  *out = face->glyph->metrics;
  return true;
}

// ------------------------------------------------------------ metrics

double LigareEngineBase::GetAdvance(uint32_t code) {
  if (strike_) return GetAscent();
  FT_Glyph_Metrics m;
  if (current_ && LoadUnscaled(current_->face, GlyphIndex(code), &m)) {
    return FromUnits(m.horiBearingY, current_->face->units_per_EM);
  }
  if (fallback_ && LoadUnscaled(fallback_->face, FT_Get_Char_Index(fallback_->face, code), &m)) {
    return FromUnits(m.horiBearingY, fallback_->face->units_per_EM);
  }
  return 0;
}

double LigareEngineBase::GetVerticalAdvance(uint32_t code) {
  // The part below the baseline, positive, in strike mode as with outlines.
  if (strike_) return -GetDescent();
  FT_Glyph_Metrics m;
  if (current_ && LoadUnscaled(current_->face, GlyphIndex(code), &m)) {
    return FromUnits(static_cast<double>(m.height) - m.horiBearingY, current_->face->units_per_EM);
  }
  if (fallback_ && LoadUnscaled(fallback_->face, FT_Get_Char_Index(fallback_->face, code), &m)) {
    return FromUnits(static_cast<double>(m.height) - m.horiBearingY, fallback_->face->units_per_EM);
  }
  return 0;
}

double LigareEngineBase::GetAscent() {
  if (!current_) return 0;
  if (strike_) return StrikeValue(current_->face->size->metrics.ascender);
  return FromUnits(current_->face->ascender, current_->face->units_per_EM);
}

double LigareEngineBase::GetDescent() {
  if (!current_) return 0;
  if (strike_) return StrikeValue(current_->face->size->metrics.descender);
  return FromUnits(current_->face->descender, current_->face->units_per_EM);
}

double LigareEngineBase::GetLineHeight() {
  if (!current_) return 0;
  if (strike_) return StrikeValue(current_->face->size->metrics.height);
  return FromUnits(current_->face->height, current_->face->units_per_EM);
}

double LigareEngineBase::GetMaxAdvance() {
  if (!current_) return 0;
  if (strike_) return StrikeValue(current_->face->size->metrics.max_advance);
  // Layout takes this as the box of an upright character in vertical text.
  // A few wide glyphs (Noto Sans CJK's three-em dash) push the face's
  // maximum to 3 em, which would set upright characters three ems apart:
  // it is capped at the em or the face's ascent-to-descent extent, the
  // larger, which is the span vertical layout gives such a character.
  const FT_Face face = current_->face;
  const double extent = static_cast<double>(face->ascender) - face->descender;
  const double cap = std::max<double>(face->units_per_EM, extent);
  return FromUnits(std::min<double>(face->max_advance_width, cap), face->units_per_EM);
}

double LigareEngineBase::GetCharWidth(uint32_t code) {
  if (code < kBasicPlane && advances_) {
    if (const int32_t* block = advances_[code >> 8].get()) {
      const int32_t advance = block[code & 255];
      if (advance >= 0) return static_cast<double>(advance) * scale_;
    }
  }
  return CharWidthSlow(code);
}

double LigareEngineBase::CharWidthSlow(uint32_t code) {
  Face* face = current_;
  if (!face) return 0;
  if (strike_) return strikeWidth_ * pixel_ / strikePixel_;
  int32_t* block = nullptr;
  if (code < kBasicPlane) {
    std::unique_ptr<int32_t[]>& slot = face->advances[code >> 8];
    if (!slot) {
      slot.reset(new (std::nothrow) int32_t[256]);
      if (slot) std::fill_n(slot.get(), 256, int32_t{-1});
    }
    block = slot.get();
    advances_ = face->advances;
  }
  const uint32_t glyph = GlyphIndex(code);
  FT_Fixed advance = 0;
  const bool loaded = FT_Get_Advance(face->face, glyph, FT_LOAD_NO_SCALE, &advance) == 0;
  if ((glyph == 0 || !loaded) && fallback_) {
    FT_Face other = fallback_->face;
    if (FT_Get_Advance(other, FT_Get_Char_Index(other, code), FT_LOAD_NO_SCALE, &advance) != 0) {
      return 0;
    }
    return FromUnits(static_cast<double>(advance), other->units_per_EM);
  }
  if (!loaded) return 0;
  // Font units fit 32 bits; an advance that does not is measured each time.
  if (block && advance >= INT32_MIN && advance <= INT32_MAX) {
    block[code & 255] = static_cast<int32_t>(advance);
  }
  return static_cast<double>(advance) * scale_;
}

int32_t LigareEngineBase::HasKerning() {
  return current_ && FT_HAS_KERNING(current_->face) ? 1 : 0;
}

// Layout asks for every pair of neighbours, and looking up both glyphs and
// the pair costs more than the rest of measuring a character: each face
// keeps the pairs it answered. An engine is used by one thread at a time, so
// the cache takes no lock.
KernEntry* LigareEngineBase::KernSlot(uint32_t left, uint32_t right) {
  Face* face = current_;
  if (!face) return nullptr;
  if (!face->kerns || face->kernsFallback != fallbackGeneration_) {
    if (!face->kerns) face->kerns.reset(new (std::nothrow) KernEntry[kKernSlots]);
    if (!face->kerns) return nullptr;
    std::fill_n(face->kerns.get(), kKernSlots, KernEntry{});
    face->kernsFallback = fallbackGeneration_;
  }
  uint32_t h = left * 0x9E3779B1u ^ (right + 0x7F4A7C15u) * 0x85EBCA77u;
  h ^= h >> 15;
  return &face->kerns[h & (kKernSlots - 1)];
}

void LigareEngineBase::LookUpKerning(uint32_t left, uint32_t right, KernEntry* entry) {
  *entry = KernEntry{};
  entry->left = left;
  entry->right = right;
  entry->filled = 1;
  FT_Face face = current_ ? current_->face : nullptr;
  uint32_t a = face ? GlyphIndex(left) : 0;
  uint32_t b = face ? GlyphIndex(right) : 0;
  if (a == 0 || b == 0) {
    if (!fallback_) return;
    face = fallback_->face;
    a = FT_Get_Char_Index(face, left);
    b = FT_Get_Char_Index(face, right);
    if (a == 0 || b == 0) return;
  }
  FT_Vector kern;
  if (FT_Get_Kerning(face, a, b, FT_KERNING_UNSCALED, &kern) != 0) return;
  entry->x = kern.x;
  entry->y = kern.y;
  entry->unitsPerEm = face->units_per_EM;
  entry->found = 1;
}

int32_t LigareEngineBase::GetKerning(uint32_t left, uint32_t right, double* dx, double* dy) {
  if (!dx || !dy) return 0;
  *dx = *dy = 0;
  KernEntry* slot = KernSlot(left, right);
  KernEntry fresh;
  if (!slot || !slot->filled || slot->left != left || slot->right != right) {
    LookUpKerning(left, right, &fresh);
    if (slot) *slot = fresh;
  }
  const KernEntry& entry = slot ? *slot : fresh;
  if (!entry.found) return 0;
  // Most pairs move along the line only.
  if (entry.x != 0) *dx = FromUnits(static_cast<double>(entry.x), entry.unitsPerEm);
  if (entry.y != 0) *dy = FromUnits(static_cast<double>(entry.y), entry.unitsPerEm);
  return 1;
}

int32_t LigareEngineBase::GetGlyphMetrics(uint32_t code, LG_GLYPH_METRICS* metrics) {
  if (!metrics) return 0;
  *metrics = LG_GLYPH_METRICS{};
  if (UsesGlyphCache(code)) {
    if (!current_) return 0;
    auto hit = current_->glyphs.find(code);
    if (hit == current_->glyphs.end()) {
      FT_Face source = current_->face;
      uint32_t glyph = GlyphIndex(code);
      if (glyph == 0 && fallback_) {
        source = fallback_->face;
        glyph = FT_Get_Char_Index(source, code);
      }
      CachedGlyph cached;
      if (!LoadUnscaled(source, glyph, &cached.metrics)) return 0;
      cached.unitsPerEm = source->units_per_EM;
      hit = current_->glyphs.emplace(code, cached).first;
    }
    FillMetrics(hit->second.metrics, hit->second.unitsPerEm, metrics);
    return 1;
  }
  const uint32_t glyph = GlyphIndex(code);
  if (glyph == 0 && fallback_) {
    FT_Face source = fallback_->face;
    FT_Glyph_Metrics m;
    if (!LoadUnscaled(source, FT_Get_Char_Index(source, code), &m)) return 0;
    FillMetrics(m, source->units_per_EM, metrics);
    return 1;
  }
  return GetGlyphBox(glyph, metrics);
}

int32_t LigareEngineBase::GetGlyphBox(uint32_t glyphIndex, LG_GLYPH_METRICS* metrics) {
  if (!metrics) return 0;
  *metrics = LG_GLYPH_METRICS{};
  FT_Glyph_Metrics m;
  if (!current_ || !LoadUnscaled(current_->face, glyphIndex, &m)) return 0;
  FillMetrics(m, current_->face->units_per_EM, metrics);
  return 1;
}

// ------------------------------------------------------------ vertical forms

void LigareEngineBase::MakeVerticalForms(Face* face) {
  face->vertMade = true;
  VerticalSubstTable table;
  if (table.Load(face->face) != 0) return;
  table.Parse("kana", "JAN", "vert");
  struct Entry {
    uint32_t glyph;
    uint32_t form;
  };
  std::vector<Entry> entries;
  for (const auto& record : table.Records()) {
    if (record->lookupType != 1) continue;
    const auto& covered = record->covered;
    if (record->substitutes.empty()) {
      // Delta form: covered glyph g becomes g + delta modulo 65536.
      for (uint32_t g : covered) {
        entries.push_back({g, static_cast<uint32_t>((g + record->delta) & 0xFFFF)});
      }
    } else if (record->substitutes.size() == covered.size()) {
      for (size_t i = 0; i < covered.size(); ++i) {
        entries.push_back({covered[i], record->substitutes[i]});
      }
    }
  }
  // Lookups are tried in order and the first one that changes the glyph
  // answers, so a stable sort keeps each glyph's candidates in lookup order.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.glyph < b.glyph; });
  for (size_t i = 0; i < entries.size();) {
    const uint32_t glyph = entries[i].glyph;
    uint32_t form = glyph;
    for (; i < entries.size() && entries[i].glyph == glyph; ++i) {
      if (form == glyph && entries[i].form != glyph) form = entries[i].form;
    }
    face->vertForms.emplace_back(glyph, form);
  }
}

uint32_t LigareEngineBase::GetVerticalForm(uint32_t code, int32_t* found) {
  if (found) *found = 0;
  if (!current_) return 0;
  const uint32_t glyph = GlyphIndex(code);
  if (!VerticalFormsAllowed()) return glyph;
  if (!current_->vertMade) MakeVerticalForms(current_);
  const auto& forms = current_->vertForms;
  auto it = std::lower_bound(forms.begin(), forms.end(), glyph,
                             [](const std::pair<uint32_t, uint32_t>& e, uint32_t g) {
                               return e.first < g;
                             });
  if (it == forms.end() || it->first != glyph) return glyph;
  if (found) *found = 1;
  return it->second;
}

int32_t LigareEngineBase::HasGlyph(uint32_t code) {
  Face* face = current_;
  if (!face) return 0;
  if (code >= kBasicPlane || strike_) return GlyphIndex(code) != 0 ? 1 : 0;
  constexpr size_t kBlockBytes = 256 / 8;
  if (!face->presence) {
    face->presence.reset(new (std::nothrow) std::unique_ptr<uint8_t[]>[256]);
    if (!face->presence) return GlyphIndex(code) != 0 ? 1 : 0;
  }
  std::unique_ptr<uint8_t[]>& block = face->presence[code >> 8];
  if (!block) {
    block.reset(new (std::nothrow) uint8_t[2 * kBlockBytes]());
    if (!block) return GlyphIndex(code) != 0 ? 1 : 0;
  }
  uint8_t* asked = block.get();
  uint8_t* has = asked + kBlockBytes;
  const size_t byte = (code & 255) >> 3;
  const uint8_t bit = static_cast<uint8_t>(1u << (code & 7));
  if (!(asked[byte] & bit)) {
    asked[byte] |= bit;
    if (GlyphIndex(code) != 0) has[byte] |= bit;
  }
  return (has[byte] & bit) ? 1 : 0;
}

int32_t LigareEngineBase::ShapeRun(const uint32_t* text, size_t length, size_t start,
                                   size_t count, bool rtl, uint32_t script, const char* language,
                                   std::vector<LG_SHAPED_GLYPH>* out) {
  if (!out) return 0;
  out->clear();
  Face* face = current_;
  constexpr size_t kMaxRun = 1u << 24;
  if (!face || strike_ || !text || count == 0 || start > length || count > length - start ||
      length > kMaxRun) {
    return 0;
  }
  // A face whose outlines come from a data map of the caller's own (the
  // reflow path's fonts) has no tables the shaper could read.
  if (!face->shaperTried) {
    face->shaperTried = true;
    if (hb_face_t* hbFace = hb_ft_face_create_referenced(face->face)) {
      face->shaper = hb_font_create(hbFace);
      hb_face_destroy(hbFace);
      const int upem = face->face->units_per_EM > 0 ? face->face->units_per_EM : 1000;
      // Unscaled: positions in font units, scaled here like every metric.
      hb_font_set_scale(face->shaper, upem, upem);
    }
  }
  if (!face->shaper) return 0;
  if (!shapeBuffer_) shapeBuffer_ = hb_buffer_create();
  if (!hb_buffer_allocation_successful(shapeBuffer_)) return 0;
  hb_buffer_clear_contents(shapeBuffer_);
  hb_buffer_add_utf32(shapeBuffer_, text, static_cast<int>(length), static_cast<unsigned>(start),
                      static_cast<int>(count));
  hb_buffer_set_direction(shapeBuffer_, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
  if (script) hb_buffer_set_script(shapeBuffer_, hb_script_from_iso15924_tag(script));
  if (language && *language) {
    hb_buffer_set_language(shapeBuffer_, hb_language_from_string(language, -1));
  }
  hb_buffer_guess_segment_properties(shapeBuffer_);
  hb_shape(face->shaper, shapeBuffer_, nullptr, 0);
  unsigned int n = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(shapeBuffer_, &n);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(shapeBuffer_, nullptr);
  if (!info || !pos || n == 0) return 0;
  const FT_UShort upem = face->face->units_per_EM;
  out->resize(n);
  for (unsigned int i = 0; i < n; ++i) {
    LG_SHAPED_GLYPH& g = (*out)[i];
    g.glyph = info[i].codepoint;
    g.cluster = info[i].cluster;
    g.advance = FromUnits(pos[i].x_advance, upem);
    g.offsetX = FromUnits(pos[i].x_offset, upem);
    g.offsetY = FromUnits(pos[i].y_offset, upem);
  }
  return 1;
}

int32_t LigareEngineBase::SetFontFile(const wchar_t* path) {
  if (!path) return 0;
  if (fallbackSet_ && fallbackPath_ == path) return fallback_ ? 1 : 0;
  fallback_.reset();
  ++fallbackGeneration_;
  fallbackPath_ = path;
  fallbackSet_ = true;
  FT_Face face = nullptr;
  if (OpenFileFace(library_, fallbackPath_, 0, &face) != 0) return 0;
  fallback_ = std::make_unique<Face>();
  fallback_->face = face;
  return 1;
}

}  // namespace ligare
