// What both glyph engines share about glyph masks: the cap on their size,
// and a cache of ready masks in front of FreeType's caches, whose hits hand
// out coverage without FreeType's charmap and glyph lookups.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Masks larger than any page a reader shows are refused: at most this many
// pixels a side and in all.
constexpr int64_t kMaxGlyphMaskSide = 8192;
constexpr int64_t kMaxGlyphMaskPixels = int64_t{1} << 24;
bool GlyphMaskFits(int64_t width, int64_t height);
// Whether the mask FreeType would rasterise for a glyph fits, told from an
// outline's control box (rounded outwards to whole pixels, as FreeType does)
// before anything is drawn, or from a bitmap's size.
bool GlyphMaskFits(FT_Glyph glyph);
bool OutlineMaskFits(const FT_Outline& outline);

// What an engine's FreeType memory hooks (below) are told and tell: while
// `capped` is set no block may exceed the mask cap, and a refusal sets
// `refused`. The caches rasterise inside their lookups, where no outline can
// be checked first; a hostile glyph's bitmap then fails before it is drawn.
struct GlyphAllocationGuard {
  bool capped = false;
  bool refused = false;
};

// FreeType memory hooks for an engine's library, whose `memory->user` names
// its GlyphAllocationGuard. Blocks come zeroed: the cache manager takes some
// of its bookkeeping from memory it does not clear, and leftover heap
// contents there make the caches flush at random.
void* GlyphMemoryAlloc(FT_Memory memory, long size);
void GlyphMemoryFree(FT_Memory memory, void* block);
void* GlyphMemoryRealloc(FT_Memory memory, long oldSize, long newSize, void* block);

// Caps FreeType's allocations for as long as it lives.
class GlyphAllocationCap {
 public:
  explicit GlyphAllocationCap(GlyphAllocationGuard* guard) : guard_(guard) {
    guard_->capped = true;
    guard_->refused = false;
  }
  ~GlyphAllocationCap() { guard_->capped = false; }
  GlyphAllocationCap(const GlyphAllocationCap&) = delete;
  GlyphAllocationCap& operator=(const GlyphAllocationCap&) = delete;

 private:
  GlyphAllocationGuard* guard_;
};

// Lifts the cap for as long as it lives (opening a font, which unpacks a
// compressed one whole, is not bound by it), and restores it after.
class GlyphAllocationUncapped {
 public:
  explicit GlyphAllocationUncapped(GlyphAllocationGuard* guard)
      : guard_(guard), was_(guard->capped) {
    guard_->capped = false;
  }
  ~GlyphAllocationUncapped() { guard_->capped = was_; }
  GlyphAllocationUncapped(const GlyphAllocationUncapped&) = delete;
  GlyphAllocationUncapped& operator=(const GlyphAllocationUncapped&) = delete;

 private:
  GlyphAllocationGuard* guard_;
  bool was_;
};

struct GlyphMaskKey {
  const void* face = nullptr;  // the engine's face record
  int32_t width = 0;           // pixel size
  int32_t height = 0;
  int32_t flags = 0;  // FreeType load flags
  uint32_t code = 0;  // a character, or a glyph index when byIndex is set
  bool byIndex = false;
  uint8_t subpixel = 0;  // quarters of a pixel the glyph is moved right by

  bool operator==(const GlyphMaskKey& o) const {
    return face == o.face && width == o.width && height == o.height && flags == o.flags &&
           code == o.code && byIndex == o.byIndex && subpixel == o.subpixel;
  }
};

// What is known of a glyph. A mask holds coverage rows top first, one byte
// a pixel, `width` bytes a row. A refused glyph is beyond the mask cap, which
// its size alone decides, so asking again fails at once. An unkept glyph is
// too large to keep and is drawn again each time, straight from the outline.
enum class KeptGlyph : uint8_t { kMask, kRefused, kUnkept };

struct CachedGlyphMask {
  GlyphMaskKey key;
  bool used = false;
  KeptGlyph kind = KeptGlyph::kMask;
  bool mono = false;  // drawn from 1-bit coverage: handed out only when gray is asked for
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> coverage;
};

// Not thread-safe: the engine's glyph lock guards it.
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
  // Notes a refused or unkept glyph.
  void Mark(const GlyphMaskKey& key, KeptGlyph kind);
  void Clear();
  size_t Bytes() const { return bytes_; }

 private:
  static size_t SlotOf(const GlyphMaskKey& key) {
    // Few multiplies on the lookup path: the fields are spread over one
    // word and mixed once.
    uint64_t h =
        (static_cast<uint64_t>(key.code) << 3 | uint64_t{key.subpixel} << 1 | (key.byIndex ? 1u : 0u)) *
        0x9E3779B97F4A7C15ull;
    h ^= reinterpret_cast<uintptr_t>(key.face) >> 4;
    h ^= static_cast<uint64_t>(static_cast<uint32_t>(key.width)) << 24 ^
         static_cast<uint64_t>(static_cast<uint32_t>(key.height)) << 40 ^
         static_cast<uint64_t>(static_cast<uint32_t>(key.flags)) << 8;
    return static_cast<size_t>((h * 0xBF58476D1CE4E5B9ull) >> 52) & (kSlots - 1);
  }

  std::unique_ptr<CachedGlyphMask[]> slots_;  // made with the first glyph
  size_t bytes_ = 0;
};
