#include "Engine/Fonts/GlyphMasks/Header/GlyphMaskCache.h"

#include FT_OUTLINE_H

#include <cstdlib>
#include <cstring>

bool GlyphMaskFits(int64_t width, int64_t height) {
  return width >= 0 && height >= 0 && width <= kMaxGlyphMaskSide && height <= kMaxGlyphMaskSide &&
         width * height <= kMaxGlyphMaskPixels;
}

bool OutlineMaskFits(const FT_Outline& outline) {
  if (outline.n_points <= 0) return true;
  FT_BBox box;
  FT_Outline_Get_CBox(&outline, &box);
  // 26.6 coordinates; one pixel more each way covers FreeType's own rounding.
  const auto pixels = [](FT_Pos low, FT_Pos high) {
    return (static_cast<int64_t>(high) >> 6) - (static_cast<int64_t>(low) >> 6) + 2;
  };
  return GlyphMaskFits(pixels(box.xMin, box.xMax), pixels(box.yMin, box.yMax));
}

bool GlyphMaskFits(FT_Glyph glyph) {
  if (glyph == nullptr) return true;
  if (glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
    return OutlineMaskFits(reinterpret_cast<FT_OutlineGlyph>(glyph)->outline);
  }
  if (glyph->format == FT_GLYPH_FORMAT_BITMAP) {
    const FT_Bitmap& bm = reinterpret_cast<FT_BitmapGlyph>(glyph)->bitmap;
    return GlyphMaskFits(bm.width, bm.rows);
  }
  return true;
}

namespace {

bool OverCap(FT_Memory memory, long size) {
  auto* guard = static_cast<GlyphAllocationGuard*>(memory->user);
  if (guard == nullptr || !guard->capped || size <= kMaxGlyphMaskPixels) return false;
  guard->refused = true;
  return true;
}

}  // namespace

void* GlyphMemoryAlloc(FT_Memory memory, long size) {
  if (OverCap(memory, size)) return nullptr;
  return std::calloc(1, static_cast<size_t>(size));
}

void GlyphMemoryFree(FT_Memory, void* block) { std::free(block); }

void* GlyphMemoryRealloc(FT_Memory memory, long, long newSize, void* block) {
  if (OverCap(memory, newSize)) return nullptr;
  return std::realloc(block, static_cast<size_t>(newSize));
}

const CachedGlyphMask* GlyphMaskCache::Insert(const GlyphMaskKey& key, const uint8_t* rows,
                                              int32_t width, int32_t height, int32_t pitch,
                                              int32_t left, int32_t top, bool mono) {
  if (width < 0 || height < 0 || (width > 0 && height > 0 && rows == nullptr)) return nullptr;
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (bytes > kMaxGlyphBytes) return nullptr;
  if (!slots_) slots_.reset(new CachedGlyphMask[kSlots]);
  CachedGlyphMask* slot = &slots_[SlotOf(key)];
  bytes_ -= slot->coverage.capacity();
  slot->used = false;
  if (bytes_ + bytes > kMaxBytes) Clear();
  std::vector<uint8_t>& out = slot->coverage;
  if (out.capacity() > 2 * bytes) std::vector<uint8_t>().swap(out);  // a much larger one went
  out.resize(bytes);
  for (int32_t r = 0; r < height; ++r) {
    std::memcpy(out.data() + static_cast<size_t>(r) * width,
                rows + static_cast<ptrdiff_t>(r) * pitch, static_cast<size_t>(width));
  }
  bytes_ += out.capacity();
  slot->key = key;
  slot->kind = KeptGlyph::kMask;
  slot->mono = mono;
  slot->left = left;
  slot->top = top;
  slot->width = width;
  slot->height = height;
  slot->used = true;
  return slot;
}

void GlyphMaskCache::Mark(const GlyphMaskKey& key, KeptGlyph kind) {
  if (!slots_) slots_.reset(new CachedGlyphMask[kSlots]);
  CachedGlyphMask* slot = &slots_[SlotOf(key)];
  bytes_ -= slot->coverage.capacity();
  std::vector<uint8_t>().swap(slot->coverage);
  slot->key = key;
  slot->kind = kind;
  slot->mono = false;
  slot->left = slot->top = slot->width = slot->height = 0;
  slot->used = true;
}

void GlyphMaskCache::Clear() {
  if (!slots_) return;
  for (size_t i = 0; i < kSlots; ++i) {
    slots_[i].used = false;
    std::vector<uint8_t>().swap(slots_[i].coverage);
  }
  bytes_ = 0;
}
