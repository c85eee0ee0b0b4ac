#include "Engine/Pdf/Header/SLResourceCache.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "Engine/Pdf/Header/ISLGraphics.h"
#include "Engine/Pdf/Header/OLObject.h"
#include "Engine/Pdf/Header/PDFNameTable.h"
#include "Engine/Pdf/Header/PDFParser.h"
#include "Engine/Pdf/Header/SLColorSpace.h"
#include "Engine/Pdf/Header/SLState.h"

namespace {

OLDict* AsDict(OLObject* object) {
  return object != nullptr && object->GetType() == OL_DICT ? static_cast<OLDict*>(object) : nullptr;
}

bool SameColor(const SLState& a, const SLState& b, bool fill) {
  if (fill) {
    return a.fillSpace == b.fillSpace &&
           std::memcmp(a.fillColor, b.fillColor, sizeof a.fillColor) == 0 &&
           a.fillPattern == b.fillPattern && a.fillAlpha == b.fillAlpha;
  }
  return a.strokeSpace == b.strokeSpace &&
         std::memcmp(a.strokeColor, b.strokeColor, sizeof a.strokeColor) == 0 &&
         a.strokePattern == b.strokePattern && a.strokeAlpha == b.strokeAlpha;
}

void TakeColors(SLState* to, const SLState& from, bool fill) {
  if (fill) {
    to->fillSpace = from.fillSpace;
    std::memcpy(to->fillColor, from.fillColor, sizeof to->fillColor);
    to->SetFillPattern(from.fillPattern);
    to->fillAlpha = from.fillAlpha;
  } else {
    to->strokeSpace = from.strokeSpace;
    std::memcpy(to->strokeColor, from.strokeColor, sizeof to->strokeColor);
    to->SetStrokePattern(from.strokePattern);
    to->strokeAlpha = from.strokeAlpha;
  }
}

}  // namespace

void PaintStrokesInFill(SLState* state) {
  if (state == nullptr) return;
  state->strokeSpace = state->fillSpace;
  std::memcpy(state->strokeColor, state->fillColor, sizeof state->strokeColor);
  state->SetStrokePattern(state->fillPattern);
  state->strokeAlpha = state->fillAlpha;
}

SLResourceCache::SLResourceCache(PDFParser* document, IQVFontEngine** fontEngineCell)
    : document_(document), fontEngineCell_(fontEngineCell) {}

SLResourceCache::~SLResourceCache() { Clear(); }

SLFont* SLResourceCache::Remember(SLFont* font) {
  SLFontRecord record;
  record.baseName = font->baseName;
  record.fontKey = font->fontKey;
  record.subtype = font->subtypeCode;
  fontRecords_.push_back(std::move(record));
  font->Retain();
  return font;
}

SLFont* SLResourceCache::GetFont(OLObject* object, const char* key) {
  if (object == nullptr || document_ == nullptr) return nullptr;
  SLFont* font = nullptr;
  if (object->GetType() == OL_REF) {
    auto* ref = static_cast<OLRef*>(object);
    const auto id = std::make_pair(ref->GetRefNum(), ref->GetRefGen());
    auto it = fontsByRef_.find(id);
    if (it != fontsByRef_.end()) {
      font = it->second;
    } else {
      OLDict* dict = AsDict(ref->Resolve(document_));
      if (dict == nullptr) return nullptr;
      font = SLFont::Create(document_, fontEngineCell_, key, &fileCache_, &faceCache_, object, dict,
                            true);
      if (font == nullptr) return nullptr;
      fontsByRef_[id] = Remember(font);
    }
  } else if (OLDict* dict = AsDict(object)) {
    auto it = fontsByDict_.find(dict);
    if (it != fontsByDict_.end()) {
      font = it->second;
    } else {
      font = SLFont::Create(document_, fontEngineCell_, key, &fileCache_, &faceCache_, object, dict,
                            true);
      if (font == nullptr) return nullptr;
      fontsByDict_[dict] = Remember(font);
    }
  } else {
    return nullptr;
  }
  font->Retain();
  return font;
}

SLColorSpace* SLResourceCache::GetColorSpaceByName(const char* name) {
  if (name == nullptr) return nullptr;
  std::lock_guard<std::mutex> hold(mutex_);
  auto it = spacesByName_.find(name);
  if (it != spacesByName_.end()) return it->second;
  PDFNameTable* names = document_ != nullptr ? document_->GetNameTable() : nullptr;
  const char* interned = names != nullptr ? names->Intern(name) : nullptr;
  if (interned == nullptr) return nullptr;
  OLName object(interned);
  SLColorSpace* space = SLColorSpace::Parse(&object);
  if (space != nullptr) spacesByName_[name] = space;
  return space;
}

SLColorSpace* SLResourceCache::GetColorSpaceByReference(OLRef* reference) {
  if (reference == nullptr || document_ == nullptr) return nullptr;
  std::lock_guard<std::mutex> hold(mutex_);
  const auto id = std::make_pair(reference->GetRefNum(), reference->GetRefGen());
  auto it = spacesByRef_.find(id);
  if (it != spacesByRef_.end()) return it->second;
  OLObject* object = reference->Resolve(document_);
  if (object == nullptr) return nullptr;
  SLColorSpace* space = SLColorSpace::Parse(object);
  if (space != nullptr) spacesByRef_[id] = space;
  return space;
}

void SLResourceCache::AddGlyphEntry(const void* fontKey, int32_t code, const SLGraphicsEntry& entry,
                                    const SLState* startState, bool uncoloured) {
  if (entry.object == nullptr) return;
  std::vector<GlyphEntry>& list = glyphs_[fontKey][code];
  if (list.size() >= kMaxGlyphEntries) return;
  GlyphEntry kept;
  kept.entry.object = entry.object;
  kept.entry.kind = entry.kind;
  kept.entry.state = entry.state != nullptr ? new SLState(*entry.state) : nullptr;
  if (entry.state != nullptr && startState != nullptr) {
    kept.inheritedFill = SameColor(*entry.state, *startState, true);
    kept.inheritedStroke = SameColor(*entry.state, *startState, false);
  }
  kept.uncoloured = uncoloured;
  ISLGraphics::Retain(entry.object);
  list.push_back(kept);
}

bool SLResourceCache::HasGlyphEntries(const void* fontKey, int32_t code) {
  auto font = glyphs_.find(fontKey);
  return font != glyphs_.end() && font->second.count(code) != 0;
}

bool SLResourceCache::GetGlyphEntries(const void* fontKey, int32_t code,
                                      std::vector<SLGraphicsEntry>* out,
                                      const SLState* glyphState) {
  auto font = glyphs_.find(fontKey);
  if (font == glyphs_.end()) return false;
  auto it = font->second.find(code);
  if (it == font->second.end()) return false;
  if (out == nullptr) return true;
  for (const GlyphEntry& kept : it->second) {
    SLGraphicsEntry copy = kept.entry;
    if (kept.entry.state != nullptr && glyphState != nullptr) {
      auto* state = new SLState(*kept.entry.state);
      SLMatrix placed;
      SLMatrix::Multiply(&kept.entry.state->ctm, &glyphState->ctm, &placed);
      state->ctm = placed;
      state->baseMatrix = glyphState->baseMatrix;
      if (kept.uncoloured) {
        TakeColors(state, *glyphState, true);
        PaintStrokesInFill(state);
      } else {
        if (kept.inheritedFill) TakeColors(state, *glyphState, true);
        if (kept.inheritedStroke) TakeColors(state, *glyphState, false);
      }
      copy.state = state;
    } else {
      copy.state = kept.entry.state != nullptr ? new SLState(*kept.entry.state) : nullptr;
    }
    out->push_back(copy);
  }
  return true;
}

void SLResourceCache::KeepObject(OLObject* object) {
  if (object == nullptr) return;
  std::lock_guard<std::mutex> hold(mutex_);
  kept_.push_back(object);
}

const SLOptionalContent* SLResourceCache::GetOptionalContent() {
  std::lock_guard<std::mutex> hold(mutex_);
  if (!optionalContentRead_ && document_ != nullptr) {
    optionalContentRead_ = true;
    OLObject* root = document_->GetObject(document_->GetRootNum(), document_->GetRootGen());
    optionalContent_.Load(document_,
                          root != nullptr && root->GetType() == OL_DICT ? static_cast<OLDict*>(root)
                                                                        : nullptr);
  }
  return &optionalContent_;
}

bool SLResourceCache::IsHiddenContent(OLObject* oc) {
  if (oc == nullptr) return false;
  const SLOptionalContent* content = GetOptionalContent();
  if (!content->HasGroups()) return false;
  if (oc->GetType() == OL_REF) oc = static_cast<OLRef*>(oc)->Resolve(document_);
  return content->IsHidden(oc);
}

void SLResourceCache::Clear() {
  std::lock_guard<std::mutex> hold(mutex_);
  for (auto& [font, codes] : glyphs_) {
    for (auto& [code, list] : codes) {
      for (GlyphEntry& kept : list) {
        ISLGraphics::Release(kept.entry.object);
        delete kept.entry.state;
      }
    }
  }
  glyphs_.clear();
  for (auto& [id, font] : fontsByRef_) font->Release();
  for (auto& [dict, font] : fontsByDict_) font->Release();
  fontsByRef_.clear();
  fontsByDict_.clear();
  fontRecords_.clear();
  for (auto& [id, space] : spacesByRef_) delete space;
  for (auto& [name, space] : spacesByName_) delete space;
  spacesByRef_.clear();
  spacesByName_.clear();
  // After the fonts: they may have been made from these objects.
  for (OLObject* object : kept_) SafeReleaseObject(object);
  kept_.clear();
}

// --- Colour tables ---

namespace {

struct KeyLess {
  bool operator()(const SLImageColorTable* a, const SLImageColorTable* b) const {
    return a->key < b->key;
  }
};

struct ImageTables {
  std::mutex mutex;
  std::set<SLImageColorTable*, KeyLess> entries;
};

ImageTables& Tables() {
  static ImageTables* tables = new ImageTables;
  return *tables;
}

bool NumberOf(OLObject* object, double* out) {
  if (object == nullptr) return false;
  if (object->GetType() == OL_INTEGER) {
    *out = static_cast<OLInteger*>(object)->GetValue();
    return true;
  }
  if (object->GetType() == OL_DOUBLE) {
    *out = static_cast<OLDouble*>(object)->GetValue();
    return std::isfinite(*out);
  }
  return false;
}

// Rows of a table at most: 2^8 (16-bit samples use their high byte).
constexpr int32_t kMaxTableDepth = 8;

}  // namespace

bool SLImageColorTable::Key::operator<(const Key& other) const {
  return std::memcmp(this, &other, sizeof(Key)) < 0;
}

SLImageColorTable* SLImageColorTable::Acquire(const void* document, OLDict* streamDict,
                                              int32_t depth, OLObject* decode,
                                              const SLColorSpace* space) {
  if (space == nullptr) return nullptr;
  if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16) return nullptr;
  const int32_t n = space->GetComponentCount();
  if (n < 1 || n > 8) return nullptr;
  auto entry = std::make_unique<SLImageColorTable>();
  Key& key = entry->key;
  // Keys order by their bytes: the padding is zeroed too.
  std::memset(static_cast<void*>(&key), 0, sizeof key);
  key.document = document;
  key.space = space;
  key.components = n;
  key.depth = depth;
  // 16-bit samples are read by their high byte: their table has 256 rows.
  const int32_t tableDepth = depth == 16 ? 8 : depth;
  const int32_t maxSample = (1 << tableDepth) - 1;
  if (decode == nullptr || decode->GetType() == OL_NULL) {
    space->GetDefaultDecode(key.lows, key.extents, maxSample);
  } else {
    if (decode->GetType() != OL_ARRAY) return nullptr;
    auto* array = static_cast<OLArray*>(decode);
    if (array->GetCount() / 2 != n) return nullptr;
    for (int32_t i = 0; i < n; ++i) {
      double low = 0, high = 0;
      if (!NumberOf(array->Get(2 * i), &low) || !NumberOf(array->Get(2 * i + 1), &high)) {
        return nullptr;
      }
      key.lows[i] = low;
      key.extents[i] = high - low;
    }
    key.decodeGiven = 1;
  }
  for (int32_t& v : key.colorKey) v = -1;
  OLObject* mask = streamDict != nullptr ? streamDict->Get(pdfname::Mask) : nullptr;
  bool keyed = false;
  if (mask != nullptr && mask->GetType() == OL_ARRAY) {
    auto* array = static_cast<OLArray*>(mask);
    // A colour key of another length than two values a component is
    // ignored, as a malformed optional entry.
    if (array->GetCount() == 2 * n && 2 * n <= 16) {
      keyed = true;
      for (int32_t i = 0; i < 2 * n; ++i) {
        double v = 0;
        key.colorKey[i] = NumberOf(array->Get(i), &v) && std::fabs(v) < 2147483647.0
                              ? static_cast<int32_t>(v)
                              : 0;
      }
    }
  }

  ImageTables& tables = Tables();
  std::lock_guard<std::mutex> hold(tables.mutex);
  auto found = tables.entries.find(entry.get());
  if (found != tables.entries.end()) return *found;
  entry->colorKeyPresent = keyed;
  if (!entry->Build()) return nullptr;
  entry->FindFreeKeyColor();
  entry->ready = true;
  SLImageColorTable* kept = entry.release();
  tables.entries.insert(kept);
  return kept;
}

bool SLImageColorTable::Build() {
  const int32_t b = key.depth == 16 ? 8 : key.depth;
  if (b > kMaxTableDepth) return false;
  const int32_t rows = 1 << b;
  const double m = rows - 1;
  if (key.components == 1 && b <= 8) {
    computed.assign(static_cast<size_t>(rows), 0);
    rgbCache.assign(static_cast<size_t>(rows) * 3, 0.0);
  }
  if (key.space->GetFamily() == SL_CS_INDEXED) {
    auto* indexed = static_cast<const SLIndexedColorSpace*>(key.space);
    lookupBase = indexed->GetBase();
    if (lookupBase == nullptr) return false;
    lookupWidth = lookupBase->GetComponentCount();
    const std::vector<uint8_t>& palette = indexed->GetLookup();
    const int32_t count = indexed->GetHival() + 1;
    table.assign(static_cast<size_t>(count) * static_cast<size_t>(lookupWidth), 0.0);
    for (size_t i = 0; i < table.size() && i < palette.size(); ++i) table[i] = palette[i] / 255.0;
    return true;
  }
  // Separation tints convert through the space itself: a row holds the tint.
  lookupWidth = key.components;
  table.assign(static_cast<size_t>(rows) * static_cast<size_t>(lookupWidth), 0.0);
  for (int32_t v = 0; v < rows; ++v) {
    for (int32_t i = 0; i < lookupWidth; ++i) {
      table[static_cast<size_t>(v) * static_cast<size_t>(lookupWidth) + static_cast<size_t>(i)] =
          key.lows[i] + v * key.extents[i] / m;
    }
  }
  return true;
}

void SLImageColorTable::FindFreeKeyColor() {
  if (lookupWidth <= 0) return;
  const size_t rows = table.size() / static_cast<size_t>(lookupWidth);
  for (int32_t i = 0; i < std::min(3, lookupWidth); ++i) {
    bool used[256] = {};
    for (size_t r = 0; r < rows; ++r) {
      double v = table[r * static_cast<size_t>(lookupWidth) + static_cast<size_t>(i)];
      v = std::min(std::max(v, 0.0), 1.0);
      used[static_cast<int32_t>(v * 255)] = true;
    }
    for (int32_t k = 0; k < 256; ++k) {
      if (!used[k]) {
        freeKeyColor[0] = freeKeyColor[1] = freeKeyColor[2] = 0;
        freeKeyColor[i] = k / 255.0;
        freeKeyFound = true;
        return;
      }
    }
  }
}

void SLImageColorTable::SampleToRGB(SLImageColorTable* entry, const int32_t* samples, double* rgb,
                                    bool fast) {
  if (entry == nullptr || samples == nullptr || rgb == nullptr) return;
  rgb[0] = rgb[1] = rgb[2] = 0;
  const int32_t n = entry->key.components;
  if (entry->colorKeyPresent && entry->freeKeyFound) {
    bool inside = true;
    for (int32_t i = 0; i < n && inside; ++i) {
      inside =
          samples[i] >= entry->key.colorKey[2 * i] && samples[i] <= entry->key.colorKey[2 * i + 1];
    }
    if (inside) {
      std::memcpy(rgb, entry->freeKeyColor, sizeof entry->freeKeyColor);
      return;
    }
  }
  const size_t width = static_cast<size_t>(entry->lookupWidth);
  const size_t rows = width > 0 ? entry->table.size() / width : 0;
  auto row = [&](int32_t s) -> size_t {
    if (s < 0) return 0;
    return std::min(static_cast<size_t>(s), rows > 0 ? rows - 1 : 0);
  };
  SLRGB out;
  if (entry->lookupBase != nullptr) {
    double color[kSLColorComponents] = {};
    if (rows == 0) return;
    const size_t r = row(samples[0]);
    for (size_t i = 0; i < width && i < kSLColorComponents; ++i) {
      color[i] = entry->table[r * width + i];
    }
    entry->lookupBase->GetRGB(color, &out, fast);
  } else {
    if (rows == 0) return;
    const bool cached = !entry->computed.empty();
    const size_t s0 = row(samples[0]);
    if (cached) {
      std::lock_guard<std::mutex> hold(entry->mutex);
      if (entry->computed[s0] != 0) {
        std::memcpy(rgb, &entry->rgbCache[s0 * 3], 3 * sizeof(double));
        return;
      }
    }
    double color[kSLColorComponents] = {};
    for (int32_t i = 0; i < n && i < kSLColorComponents; ++i) {
      color[i] = entry->table[row(samples[i]) * width + static_cast<size_t>(i)];
    }
    entry->key.space->GetRGB(color, &out, fast);
    if (cached) {
      std::lock_guard<std::mutex> hold(entry->mutex);
      entry->rgbCache[s0 * 3] = out.r;
      entry->rgbCache[s0 * 3 + 1] = out.g;
      entry->rgbCache[s0 * 3 + 2] = out.b;
      entry->computed[s0] = 1;
    }
  }
  rgb[0] = out.r;
  rgb[1] = out.g;
  rgb[2] = out.b;
}

void SLImageCache::Clear(const void* document) {
  ImageTables& tables = Tables();
  std::lock_guard<std::mutex> hold(tables.mutex);
  for (auto it = tables.entries.begin(); it != tables.entries.end();) {
    if (document == nullptr || (*it)->key.document == document) {
      delete *it;
      it = tables.entries.erase(it);
    } else {
      ++it;
    }
  }
}

size_t SLImageCache::GetCount() {
  ImageTables& tables = Tables();
  std::lock_guard<std::mutex> hold(tables.mutex);
  return tables.entries.size();
}
