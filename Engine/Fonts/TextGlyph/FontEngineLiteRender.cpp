// Glyph rendering of the text font engine: FreeType's cache manager for
// plain glyphs, direct loading for synthetic styles and caller transforms.
#include <ft2build.h>
#include FT_BITMAP_H
#include FT_MODULE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "Engine/Fonts/TextGlyph/FontEngineLite.h"
#include "Engine/Fonts/TextGlyph/GlyphRules.h"

namespace {

// Bounds of the cache manager.
constexpr FT_UInt kCacheMaxFaces = 100;
constexpr FT_UInt kCacheMaxSizes = 100;
constexpr FT_ULong kCacheMaxBytes = 1000000;
// Sizes from here on come from the image cache, smaller ones from the
// small-bitmap cache.
constexpr int32_t kImageCacheSize = 128;
// The image type holds sizes as 16-bit values.
constexpr int32_t kMaxPixelSize = 65535;
// Synthetic bold strength, in 1/64 pixel.
constexpr FT_Pos kEmboldenStrength = 50;
// Load flags that make a monochrome bitmap.
constexpr int32_t kMonoFlags = 0x1020;
// What the small-bitmap cache leaves for a glyph it could not hold (too
// large for its 8-bit fields, or failed to load).
constexpr unsigned kSbitMissingWidth = 255;

// Errors inside the loaders; every one makes the render answer false.
constexpr int32_t kGlyphFormatError = 18;
constexpr int32_t kGlyphEmptyError = 19;
constexpr int32_t kGlyphNoMask = -1;  // success, nothing to hand out
constexpr int32_t kTryImageCache = -2;

// The coverage a thread was last handed. The mask cache, the engine's
// scratch and FreeType's caches change with the next glyph any thread
// renders, so a mask holds a copy of its own, good until the same thread
// renders its next glyph.
struct HandedCoverage {
  std::unique_ptr<uint8_t[]> bytes;
  size_t capacity = 0;
};
thread_local HandedCoverage tHanded;

const uint8_t* HandOver(const uint8_t* rows, int32_t width, int32_t height, int32_t pitch) {
  const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (size > tHanded.capacity) {
    const size_t grown = std::max(size, 2 * tHanded.capacity);
    tHanded.bytes.reset(new uint8_t[grown]);
    tHanded.capacity = grown;
  }
  uint8_t* out = tHanded.bytes.get();
  if (pitch == width) {
    std::memcpy(out, rows, size);
  } else {
    for (int32_t r = 0; r < height; ++r) {
      std::memcpy(out + static_cast<size_t>(r) * width, rows + static_cast<ptrdiff_t>(r) * pitch,
                  static_cast<size_t>(width));
    }
  }
  return out;
}

FT_Error RequestFace(FTC_FaceID id, FT_Library library, FT_Pointer guard, FT_Face* face) {
  const auto* record = static_cast<const LiteFaceRecord*>(id);
  if (record == nullptr || record->source == nullptr) return FT_Err_Invalid_Argument;
  // The cache manager opens faces inside glyph lookups too.
  GlyphAllocationUncapped open(static_cast<GlyphAllocationGuard*>(guard));
  return OpenFontFace(library, *record->source, record->faceIndex, face);
}

// The coverage a loader found, before it is handed out.
struct LoadedGlyph {
  const uint8_t* rows = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t pitch = 0;
  int32_t levels = 256;
  bool mono = false;  // from 1-bit coverage
  int32_t left = 0;
  int32_t top = 0;
  FT_Glyph copy = nullptr;    // the loaded glyph copy, ours
  FT_Glyph bitmap = nullptr;  // the rendered bitmap glyph, ours
};

void ReleaseHandles(LoadedGlyph* g) {
  if (g->bitmap != nullptr && g->bitmap != g->copy) FT_Done_Glyph(g->bitmap);
  if (g->copy != nullptr) FT_Done_Glyph(g->copy);
  g->copy = g->bitmap = nullptr;
}

// The kept name equals the given one, compared without copying.
bool SameName(const std::wstring& kept, const wchar_t* given) {
  for (size_t i = 0; i < kept.size(); ++i) {
    if (given[i] != kept[i]) return false;
  }
  return given[kept.size()] == L'\0';
}

FT_Render_Mode RenderModeFor(int32_t flags) {
  return flags == kMonoFlags ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL;
}

}  // namespace

void FontEngineLite::Initialize() {
  std::lock_guard<std::mutex> glyphs(glyphMutex_);
  lock_.LockWrite();
  if (!started_) {
    allocations_ = GlyphAllocationGuard();
    memory_.user = &allocations_;
    memory_.alloc = GlyphMemoryAlloc;
    memory_.free = GlyphMemoryFree;
    memory_.realloc = GlyphMemoryRealloc;
    bool ok = FT_New_Library(&memory_, &library_) == 0;
    if (ok) {
      FT_Add_Default_Modules(library_);
      FT_Set_Default_Properties(library_);
    }
    ok = ok && FTC_Manager_New(library_, kCacheMaxFaces, kCacheMaxSizes, kCacheMaxBytes,
                               RequestFace, &allocations_, &manager_) == 0;
    ok = ok && FTC_SBitCache_New(manager_, &sbitCache_) == 0;
    ok = ok && FTC_ImageCache_New(manager_, &imageCache_) == 0;
    ok = ok && FTC_CMapCache_New(manager_, &cmapCache_) == 0;
    if (ok) {
      FT_Bitmap_Init(&conversion_);
      conversionReady_ = true;
      started_ = true;
    } else {
      ShutdownLocked();
    }
  }
  lock_.Unlock();
}

void FontEngineLite::Shutdown() {
  std::lock_guard<std::mutex> glyphs(glyphMutex_);
  lock_.LockWrite();
  // The records outlive the library: faces left for later are read now.
  ReadPendingFacesLocked();
  ShutdownLocked();
  lock_.Unlock();
}

void FontEngineLite::ShutdownLocked() {
  if (conversionReady_ && library_ != nullptr) FT_Bitmap_Done(library_, &conversion_);
  conversionReady_ = false;
  if (manager_ != nullptr) FTC_Manager_Done(manager_);
  if (library_ != nullptr) FT_Done_Library(library_);
  manager_ = nullptr;
  library_ = nullptr;
  imageCache_ = nullptr;
  sbitCache_ = nullptr;
  cmapCache_ = nullptr;
  selectionKept_ = false;
  masks_.Clear();
  started_ = false;
}

// ------------------------------------------------------------ face choice

LiteFaceRecord* FontEngineLite::PickFace(const std::vector<const FaceList*>& lists, int32_t style) {
  for (const FaceList* list : lists) {
    for (const auto& f : *list) {
      if (f->style == style) return f.get();
    }
  }
  if (lists.empty()) return nullptr;
  const std::size_t scan = lists.size() == 1 ? 1 : lists.size();
  for (std::size_t i = 0; i < scan; ++i) {
    for (const auto& f : *lists[i]) {
      if (f->style == QV_FONT_REGULAR) return f.get();
    }
  }
  return lists.front()->empty() ? nullptr : lists.front()->front().get();
}

LiteFaceRecord* FontEngineLite::SearchFace(const std::wstring& key, int32_t style) {
  auto memory = memoryNames_.find(key);
  if (memory != memoryNames_.end()) {
    std::vector<const FaceList*> lists;
    for (const MemoryFontEntry* e : memory->second.entries) {
      if (LoadedData* d = FindLoadedData(e)) lists.push_back(&d->faces);
    }
    if (LiteFaceRecord* f = PickFace(lists, style)) return f;
  }
  auto dataFace = dataFaceNames_.find(key);
  if (dataFace != dataFaceNames_.end()) return dataFace->second;
  auto file = fileNames_.find(key);
  if (file != fileNames_.end()) {
    std::vector<const FaceList*> lists;
    for (const std::wstring& p : file->second.paths) {
      if (LoadedFile* f = FindLoadedFile(p)) lists.push_back(&f->faces);
    }
    if (LiteFaceRecord* f = PickFace(lists, style)) return f;
  }
  auto fileFace = fileFaceNames_.find(key);
  if (fileFace != fileFaceNames_.end()) return fileFace->second;
  return nullptr;
}

bool FontEngineLite::SelectFace(const wchar_t* name, int32_t style, int32_t pixelSize) {
  if (!started_ || name == nullptr) return false;
  // Text draws run after run in one font: the choice is kept until the name,
  // the style or the registries change.
  if (!selectionKept_ || selectedGeneration_ != generation_ || selectedStyle_ != style ||
      !SameName(selectedName_, name)) {
    const std::wstring key = FoldCase(name);
    currentFace_ = SearchFace(key, style);
    if (currentFace_ == nullptr) currentFace_ = SearchFace(key, QV_FONT_REGULAR);
    selectedName_.assign(name);
    selectedStyle_ = style;
    selectedGeneration_ = generation_;
    selectionKept_ = true;
    sizedPixels_ = 0;
  }
  if (currentFace_ == nullptr) return false;
  imageType_.face_id = currentFace_;
  imageType_.width = static_cast<FT_UInt>(pixelSize);
  imageType_.height = static_cast<FT_UInt>(pixelSize);
  // A face that opened at a size once does so again; the caches reopen it
  // themselves when they have let it go.
  if (sizedPixels_ == pixelSize) return true;
  if (SizedFace() == nullptr) {
    currentFace_ = nullptr;
    selectionKept_ = false;
    imageType_.face_id = nullptr;
    return false;
  }
  sizedPixels_ = pixelSize;
  return true;
}

FT_Face FontEngineLite::SizedFace() {
  FTC_ScalerRec scaler{};
  scaler.face_id = imageType_.face_id;
  scaler.width = imageType_.width;
  scaler.height = imageType_.height;
  scaler.pixel = 1;
  FT_Size size = nullptr;
  if (FTC_Manager_LookupSize(manager_, &scaler, &size) != 0 || size == nullptr) return nullptr;
  return size->face;
}

// ------------------------------------------------------------ rendering

bool FontEngineLite::RenderGlyph(uint32_t code, const wchar_t* name, int32_t pixelSize,
                                 int32_t style, int32_t kind, QV_GLYPH_MASK* mask, double* x,
                                 double* y, bool gray, const QV_GLYPH_TRANSFORM* transform) {
  return Render(false, code, name, pixelSize, style, kind, mask, x, y, gray, transform);
}

bool FontEngineLite::RenderGlyphOutline(uint32_t glyphIndex, const wchar_t* name, int32_t pixelSize,
                                        int32_t style, int32_t kind, QV_GLYPH_MASK* mask, double* x,
                                        double* y, bool gray, const QV_GLYPH_TRANSFORM* transform) {
  return Render(true, glyphIndex, name, pixelSize, style, kind, mask, x, y, gray, transform);
}

void FontEngineLite::FreeGlyph(QV_GLYPH_MASK* mask) {
  if (mask == nullptr) return;
  auto* copy = static_cast<FT_Glyph>(mask->engineBuffer);
  auto* bitmap = static_cast<FT_Glyph>(mask->engineExtra);
  if (copy != nullptr) FT_Done_Glyph(copy);
  if (bitmap != nullptr && bitmap != copy) FT_Done_Glyph(bitmap);
  mask->engineBuffer = nullptr;
  mask->engineExtra = nullptr;
}

namespace {

// Takes the coverage of a bitmap glyph. 1-bit coverage becomes 8-bit in
// `conversion` when gray is set; with convertFew, 2- and 4-bit gray too.
int32_t TakeBitmap(FT_Library library, const FT_Bitmap& bm, int32_t left, int32_t top, bool gray,
                   bool convertFew, FT_Bitmap* conversion, LoadedGlyph* out) {
  if (bm.rows == 0 || bm.width == 0) return kGlyphNoMask;
  if (bm.buffer == nullptr) return kGlyphEmptyError;
  out->left = left;
  out->top = top;
  const FT_Bitmap* use = &bm;
  switch (bm.pixel_mode) {
    case FT_PIXEL_MODE_GRAY:
      break;
    case FT_PIXEL_MODE_MONO:
      if (!gray) return kGlyphNoMask;
      if (FT_Bitmap_Convert(library, &bm, conversion, 1) != 0) return kGlyphFormatError;
      use = conversion;
      out->mono = true;
      break;
    case FT_PIXEL_MODE_GRAY2:
    case FT_PIXEL_MODE_GRAY4:
      if (!convertFew) return kGlyphFormatError;
      if (FT_Bitmap_Convert(library, &bm, conversion, 1) != 0) return kGlyphFormatError;
      use = conversion;
      break;
    default:
      return kGlyphFormatError;
  }
  out->rows = use->buffer;
  out->width = static_cast<int32_t>(use->width);
  out->height = static_cast<int32_t>(use->rows);
  out->pitch = use->pitch;
  out->levels = use->num_grays;
  return 0;
}

}  // namespace

bool FontEngineLite::HandOut(const CachedGlyphMask& kept, bool gray, QV_GLYPH_MASK* mask, double* x,
                             double* y) {
  if (kept.width == 0 || kept.height == 0) return true;  // nothing visible
  if (kept.mono && !gray) return true;                   // 1-bit coverage is not handed out
  *x = kept.left;
  *y = -kept.top;
  mask->coverage = HandOver(kept.coverage.data(), kept.width, kept.height, kept.width);
  mask->width = kept.width;
  mask->height = kept.height;
  mask->pitch = kept.width;
  mask->engineBuffer = nullptr;
  mask->engineExtra = nullptr;
  return true;
}

bool FontEngineLite::Render(bool byIndex, uint32_t code, const wchar_t* name, int32_t pixelSize,
                            int32_t style, int32_t kind, QV_GLYPH_MASK* mask, double* x, double* y,
                            bool gray, const QV_GLYPH_TRANSFORM* transform) {
  if (mask == nullptr || x == nullptr || y == nullptr) return false;
  if (pixelSize < 1 || pixelSize > kMaxPixelSize) return false;
  ReadPendingFaces();
  // Registrations hold this mutex too: they wait until this glyph is done.
  std::lock_guard<std::mutex> glyphs(glyphMutex_);

  const int32_t want = NormalizeFontStyle(style);
  if (!SelectFace(name, want, pixelSize)) {
    if (parent_ == nullptr) return false;
    return byIndex ? parent_->RenderGlyphOutline(code, name, pixelSize, style, kind, mask, x, y,
                                                 gray, transform)
                   : parent_->RenderGlyph(code, name, pixelSize, style, kind, mask, x, y, gray,
                                          transform);
  }
  LiteFaceRecord* face = currentFace_;
  const int32_t synthetic = face->style == want ? 0 : style;
  imageType_.flags = GlyphLoadFlags(kind, pixelSize, static_cast<int32_t>(imageType_.flags));
  const int32_t flags = static_cast<int32_t>(imageType_.flags);

  const bool plain = transform == nullptr && synthetic == 0;
  if (masksGeneration_ != generation_) {
    masks_.Clear();
    masksGeneration_ = generation_;
  }
  GlyphMaskKey key;
  bool skipSmallCache = false;
  if (plain) {
    key.face = face;
    key.width = pixelSize;
    key.height = pixelSize;
    key.flags = flags;
    key.code = code;
    key.byIndex = byIndex;
    if (const CachedGlyphMask* hit = masks_.Find(key)) {
      if (hit->kind == KeptGlyph::kMask) return HandOut(*hit, gray, mask, x, y);
      if (hit->kind == KeptGlyph::kRefused) return false;
      // Unkept: too large for the small-bitmap cache as well, which would
      // only draw it again to find that out.
      skipSmallCache = true;
    }
  }

  const FT_UInt index =
      byIndex ? code : FTC_CMapCache_Lookup(cmapCache_, face, face->cmapIndex, code);
  if (index == 0) return false;
  GlyphAllocationCap cap(&allocations_);

  LoadedGlyph g;
  int32_t rc = 0;
  if (transform != nullptr || synthetic != 0) {
    // Direct loading: embolden, slant or transform a fresh copy.
    FT_Face sized = SizedFace();
    if (sized == nullptr || FT_Load_Glyph(sized, index, flags) != 0) return false;
    FT_GlyphSlot slot = sized->glyph;
    if ((synthetic == 1 || synthetic == 3) && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
      FT_Outline_Embolden(&slot->outline, kEmboldenStrength);
    }
    if (FT_Get_Glyph(slot, &g.copy) != 0) return false;
    FT_Matrix m = GlyphMatrix(transform, synthetic);
    FT_Glyph_Transform(g.copy, &m, nullptr);
    g.bitmap = g.copy;
    if (!GlyphMaskFits(g.copy)) {
      ReleaseHandles(&g);
      return false;
    }
    if (g.copy->format != FT_GLYPH_FORMAT_BITMAP &&
        FT_Glyph_To_Bitmap(&g.bitmap, RenderModeFor(flags), nullptr, 0) != 0) {
      g.bitmap = nullptr;
      ReleaseHandles(&g);
      return false;
    }
    const auto* bg = reinterpret_cast<FT_BitmapGlyph>(g.bitmap);
    rc = TakeBitmap(library_, bg->bitmap, bg->left, bg->top, gray, false, &conversion_, &g);
  } else {
    rc = kTryImageCache;
    if (pixelSize < kImageCacheSize && !skipSmallCache) {
      FTC_SBit sbit = nullptr;
      if (FTC_SBitCache_Lookup(sbitCache_, &imageType_, index, &sbit, nullptr) != 0 ||
          sbit == nullptr) {
        if (plain && allocations_.refused) masks_.Mark(key, KeptGlyph::kRefused);
        return false;
      }
      if (sbit->buffer != nullptr || sbit->width != kSbitMissingWidth || sbit->height != 0) {
        FT_Bitmap view;
        FT_Bitmap_Init(&view);
        view.rows = sbit->height;
        view.width = sbit->width;
        view.pitch = sbit->pitch;
        view.buffer = sbit->buffer;
        view.pixel_mode = sbit->format;
        view.num_grays = static_cast<unsigned short>(sbit->max_grays + 1);
        rc = TakeBitmap(library_, view, sbit->left, sbit->top, gray, false, &conversion_, &g);
      }
      // A glyph too large for the small cache's 8-bit fields is still drawn,
      // from the image cache.
    }
    if (rc == kTryImageCache) {
      FT_Glyph cached = nullptr;
      if (FTC_ImageCache_Lookup(imageCache_, &imageType_, index, &cached, nullptr) != 0 ||
          cached == nullptr) {
        return false;
      }
      if (!GlyphMaskFits(cached)) {
        if (plain) masks_.Mark(key, KeptGlyph::kRefused);
        return false;
      }
      FT_Glyph bitmap = cached;  // stays the cache's unless rendered here
      if (cached->format != FT_GLYPH_FORMAT_BITMAP) {
        if (FT_Glyph_To_Bitmap(&bitmap, RenderModeFor(flags), nullptr, 0) != 0) return false;
        g.bitmap = bitmap;
      }
      const auto* bg = reinterpret_cast<FT_BitmapGlyph>(bitmap);
      rc = TakeBitmap(library_, bg->bitmap, bg->left, bg->top, gray, true, &conversion_, &g);
    }
  }
  if (rc != 0) {
    ReleaseHandles(&g);
    if (plain && allocations_.refused) masks_.Mark(key, KeptGlyph::kRefused);
    // Without gray a 1-bit glyph also hands out nothing; only the empty
    // glyph is known to be one.
    if (rc == kGlyphNoMask && plain && gray) masks_.Insert(key, nullptr, 0, 0, 0, 0, 0, false);
    return rc == kGlyphNoMask;
  }
  int32_t pitch = g.pitch;
  // Spread coverage into a copy: the rows may be a cache's own.
  const uint8_t* coverage =
      SpreadCoverage(g.rows, g.width, g.height, g.pitch, g.levels, &coverageCopy_, &pitch);
  if (plain) {
    if (const CachedGlyphMask* kept =
            masks_.Insert(key, coverage, g.width, g.height, pitch, g.left, g.top, g.mono)) {
      ReleaseHandles(&g);
      return HandOut(*kept, gray, mask, x, y);
    }
    masks_.Mark(key, KeptGlyph::kUnkept);
  }
  // Only rows of a glyph made for this call stay the caller's; any other
  // storage is shared.
  if (coverage != g.rows || g.bitmap == nullptr || g.rows == conversion_.buffer) {
    coverage = HandOver(coverage, g.width, g.height, pitch);
    pitch = g.width;
  }
  *x = std::min(g.left, g.left + g.width);
  *y = std::min(-g.top, -g.top + g.height);
  mask->coverage = coverage;
  mask->width = g.width;
  mask->height = g.height;
  mask->pitch = pitch;
  mask->engineBuffer = g.copy;
  mask->engineExtra = g.bitmap;
  return true;
}
