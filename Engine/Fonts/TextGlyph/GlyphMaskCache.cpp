#include "Engine/Fonts/TextGlyph/GlyphMaskCache.h"

#include <cstring>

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
  slot->mono = mono;
  slot->left = left;
  slot->top = top;
  slot->width = width;
  slot->height = height;
  slot->used = true;
  return slot;
}

void GlyphMaskCache::Clear() {
  if (!slots_) return;
  for (size_t i = 0; i < kSlots; ++i) {
    slots_[i].used = false;
    std::vector<uint8_t>().swap(slots_[i].coverage);
  }
  bytes_ = 0;
}
