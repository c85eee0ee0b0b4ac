#pragma once
// The FreeType side of the glyph benchmarks: a library on zeroed memory, a
// face opener for the cache manager, the mask copy a caller makes, and the
// distinct characters of a text.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CACHE_H
#include FT_MODULE_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

namespace ft_baseline {

// The copy a caller of FreeType's caches makes to hand a mask out: one block
// when the rows are contiguous, else row by row.
inline void CopyMask(const uint8_t* rows, int width, int height, int pitch,
                     std::vector<uint8_t>* out) {
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (out->size() < bytes) out->resize(bytes);
  if (pitch == width) {
    std::memcpy(out->data(), rows, bytes);
  } else {
    for (int r = 0; r < height; ++r) {
      std::memcpy(out->data() + static_cast<size_t>(r) * width,
                  rows + static_cast<ptrdiff_t>(r) * pitch, static_cast<size_t>(width));
    }
  }
  benchmark::DoNotOptimize(out->data());
}

// FreeType's cache manager reads some of its bookkeeping from memory it does
// not clear; with leftover heap contents there the caches flush at random.
// The engines hand FreeType zeroed blocks, and so do the baselines.
inline void* ZeroedAlloc(FT_Memory, long size) { return std::calloc(1, static_cast<size_t>(size)); }
inline void FreeBlock(FT_Memory, void* block) { std::free(block); }
inline void* ResizeBlock(FT_Memory, long, long size, void* block) {
  return std::realloc(block, static_cast<size_t>(size));
}
inline FT_MemoryRec_ zeroedMemory{nullptr, ZeroedAlloc, FreeBlock, ResizeBlock};

inline FT_Library NewLibrary() {
  FT_Library library = nullptr;
  if (FT_New_Library(&zeroedMemory, &library) == 0) {
    FT_Add_Default_Modules(library);
    FT_Set_Default_Properties(library);
  }
  return library;
}

// The cache manager's face opener: a face id is the font file's path.
inline FT_Error OpenById(FTC_FaceID id, FT_Library library, FT_Pointer, FT_Face* face) {
  return FT_New_Face(library, static_cast<const char*>(id), 0, face);
}

// Each character of text once, in the order of first appearance.
template <typename String>
String Distinct(const String& text) {
  std::set<typename String::value_type> seen;
  String out;
  for (auto c : text) {
    if (seen.insert(c).second) out += c;
  }
  return out;
}

}  // namespace ft_baseline
