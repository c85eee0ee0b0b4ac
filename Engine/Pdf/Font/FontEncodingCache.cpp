#include "Engine/Pdf/Header/FontEncodingCache.h"

#include <atomic>
#include <new>

#include "Engine/Pdf/Font/PdfBuiltinEncodingData.h"

namespace {

std::atomic<FontEncodingCache*> g_cache{nullptr};

}  // namespace

FontEncodingCache* FontEncodingCache::Instance(std::mutex& mutex) {
  FontEncodingCache* cache = g_cache.load(std::memory_order_acquire);
  if (cache != nullptr) return cache;
  std::lock_guard<std::mutex> lock(mutex);
  cache = g_cache.load(std::memory_order_relaxed);
  if (cache == nullptr) {
    cache = new (std::nothrow) FontEncodingCache(&mutex);
    g_cache.store(cache, std::memory_order_release);
  }
  return cache;
}

FontEncodingCache::FontEncodingCache(std::mutex* mutex) : mutex_(mutex) {
  Base14FontInfo* fonts = GetBase14FontTable();
  try {
    for (int32_t f = 0; f < kBase14FontCount; ++f) {
      GlyphWidthTable& table = widths_[f];
      const int32_t count = pdfenc::kBase14WidthCounts[f];
      const pdfenc::GlyphWidthSource* source = pdfenc::kBase14WidthSources[f];
      table.items.resize(static_cast<size_t>(count));
      table.buckets.assign(static_cast<size_t>(count), nullptr);
      for (int32_t i = 0; i < count; ++i) {
        GlyphWidthItem& item = table.items[static_cast<size_t>(i)];
        item.name = source[i].name;
        item.width = source[i].width;
        GlyphWidthItem*& bucket = table.buckets[GlyphNameHash(item.name) % count];
        item.next = bucket;
        bucket = &item;
      }
      fonts[f].widths = &table;
    }
  } catch (const std::bad_alloc&) {
    return;
  }
  if (!glyphs_.Create(GlyphNameTable::kInitialSlots)) return;
  for (int32_t i = 0; i < pdfenc::kGlyphListCount; ++i) {
    if (!glyphs_.Insert(pdfenc::kGlyphList[i].name, pdfenc::kGlyphList[i].value)) return;
  }
  ready_ = 1;
}

FontEncodingCache::~FontEncodingCache() {
  Base14FontInfo* fonts = GetBase14FontTable();
  for (int32_t f = 0; f < kBase14FontCount; ++f) {
    if (fonts[f].widths == &widths_[f]) fonts[f].widths = nullptr;
  }
}

int32_t FontEncodingCache::GlyphNameToUnicode(const char* name) const {
  int32_t value = 0;
  return glyphs_.Find(name, &value) ? value : 0;
}

CMapData* FontEncodingCache::GetCMap(const char* collection, const char* name,
                                     const char* text, size_t length) {
  if (collection == nullptr) collection = "";
  if (name == nullptr) return nullptr;
  std::lock_guard<std::mutex> lock(*mutex_);
  if (text != nullptr) {
    // Embedded text belongs to its font: caching it under its name would
    // shadow the predefined CMap of that name in later documents.
    return CMapData::Load(this, collection, name, text, length, 0);
  }
  return GetCMapLocked(collection, name, 0);
}

CMapData* FontEncodingCache::GetCMapLocked(const char* collection, const char* name,
                                           int32_t depth) {
  CMapData* cmap = cmaps_.Find(collection, name);
  if (cmap != nullptr) return cmap;
  cmap = CMapData::Load(this, collection, name, nullptr, 0, depth);
  if (cmap == nullptr) return nullptr;
  cmaps_.Insert(cmap);
  return cmap;
}

ToUnicodeMap* FontEncodingCache::GetCIDToUnicode(const char* collection) {
  if (collection == nullptr || *collection == 0) return nullptr;
  std::lock_guard<std::mutex> lock(*mutex_);
  ToUnicodeMap* map = collections_.Find(collection);
  if (map != nullptr) return map;
  map = ToUnicodeMap::LoadCIDToUnicodeFile(collection);
  if (map == nullptr) return nullptr;
  collections_.Insert(map);
  return map;
}

void QVP_ReleaseEncodingCaches(std::mutex& mutex) {
  std::lock_guard<std::mutex> lock(mutex);
  FontEncodingCache* cache = g_cache.exchange(nullptr, std::memory_order_acq_rel);
  delete cache;
}
