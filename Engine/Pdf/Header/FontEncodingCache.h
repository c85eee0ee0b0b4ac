// The process-wide owner of the glyph list, the CMap cache and the
// collection ToUnicode cache, shared by every PDF font of every document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "Engine/Pdf/Header/CMapData.h"
#include "Engine/Pdf/Header/PdfStdEncodings.h"
#include "Engine/Pdf/Header/ToUnicodeMap.h"

class FontEncodingCache {
 public:
  // The one instance, made under mutex (the PDF engine's encoding mutex)
  // when none exists. Its caches are used under the same mutex.
  static FontEncodingCache* Instance(std::mutex& mutex);

  FontEncodingCache(const FontEncodingCache&) = delete;
  FontEncodingCache& operator=(const FontEncodingCache&) = delete;

  bool Ready() const { return ready_ != 0; }
  // 0 for a name not in the glyph list.
  int32_t GlyphNameToUnicode(const char* name) const;
  const GlyphNameTable& GlyphList() const { return glyphs_; }

  // A predefined CMap through the cache, or one parsed from a font's
  // embedded text (length bytes), which belongs to that font alone. One
  // reference for the caller; null when none could be had.
  CMapData* GetCMap(const char* collection, const char* name, const char* text,
                    size_t length);
  // A collection's CID-to-Unicode map through the cache; one reference for
  // the caller, or null.
  ToUnicodeMap* GetCIDToUnicode(const char* collection);

  // For CMapData's usecmap, which runs while GetCMap holds the mutex.
  CMapData* GetCMapLocked(const char* collection, const char* name, int32_t depth);

  // What the caches hold, for tests.
  const CMapCache& CMaps() const { return cmaps_; }
  const CIDToUnicodeCache& CollectionMaps() const { return collections_; }

 private:
  friend void QVP_ReleaseEncodingCaches(std::mutex& mutex);
  explicit FontEncodingCache(std::mutex* mutex);
  ~FontEncodingCache();

  std::mutex* mutex_;
  GlyphNameTable glyphs_;
  CIDToUnicodeCache collections_;
  CMapCache cmaps_;
  GlyphWidthTable widths_[kBase14FontCount];
  uint8_t ready_ = 0;
};

// Frees the process-wide encoding objects of the fonts under mutex; a later
// request makes them again. Maps and CMaps that fonts still hold live on
// until their last release.
void QVP_ReleaseEncodingCaches(std::mutex& mutex);
