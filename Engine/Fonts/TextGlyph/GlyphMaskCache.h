// Ready glyph masks of the text font engine, in front of FreeType's caches:
// a hit hands out the coverage without a charmap or glyph lookup. Private to
// the module; not thread-safe (the engine's glyph mutex guards it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct GlyphMaskKey {
  const void* face = nullptr;  // the face record
  int32_t pixelSize = 0;
  int32_t flags = 0;  // FreeType load flags
  uint32_t code = 0;  // a character, or a glyph index when byIndex is set
  bool byIndex = false;

  bool operator==(const GlyphMaskKey& o) const {
    return face == o.face && pixelSize == o.pixelSize && flags == o.flags && code == o.code &&
           byIndex == o.byIndex;
  }
};

// Coverage rows top first, one byte a pixel, `width` bytes a row.
struct CachedGlyphMask {
  GlyphMaskKey key;
  bool used = false;
  bool mono = false;  // drawn from 1-bit coverage: handed out only when gray is asked for
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> coverage;
};

class GlyphMaskCache {
 public:
  // One slot per hash value; a new glyph takes the place of the one there.
  static constexpr size_t kSlots = 4096;
  // Bytes of coverage held in all; the cache empties when a glyph would go
  // beyond. Larger glyphs are not kept: they are rare, and FreeType's own
  // caches still hold them.
  static constexpr size_t kMaxBytes = size_t{4} << 20;
  static constexpr size_t kMaxGlyphBytes = size_t{64} << 10;

  const CachedGlyphMask* Find(const GlyphMaskKey& key) const {
    if (!slots_) return nullptr;
    const CachedGlyphMask& slot = slots_[SlotOf(key)];
    return slot.used && slot.key == key ? &slot : nullptr;
  }
  // Keeps a copy of the coverage (rows `pitch` bytes apart, top row first);
  // null when the glyph is too large to keep.
  const CachedGlyphMask* Insert(const GlyphMaskKey& key, const uint8_t* rows, int32_t width,
                                int32_t height, int32_t pitch, int32_t left, int32_t top,
                                bool mono);
  void Clear();
  size_t Bytes() const { return bytes_; }

 private:
  static size_t SlotOf(const GlyphMaskKey& key) {
    uint64_t h = reinterpret_cast<uintptr_t>(key.face) >> 4;
    h = h * 0x9E3779B97F4A7C15ull + static_cast<uint32_t>(key.pixelSize);
    h = h * 0x9E3779B97F4A7C15ull + static_cast<uint32_t>(key.flags);
    h = h * 0x9E3779B97F4A7C15ull + key.code * 2u + (key.byIndex ? 1u : 0u);
    return static_cast<size_t>((h ^ (h >> 29)) * 0xBF58476D1CE4E5B9ull >> 52) & (kSlots - 1);
  }

  std::unique_ptr<CachedGlyphMask[]> slots_;  // made with the first glyph
  size_t bytes_ = 0;
};
