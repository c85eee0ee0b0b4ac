// Glyphs per second of the text font engine over a page of mixed Chinese and
// Latin text at 20 px, each next to FreeType doing the same work in-process:
//  - warm: the engine with warm caches against FreeType's own caches
//    (FTC_CMapCache + FTC_SBitCache lookups and a copy of the mask);
//  - cold: a fresh engine rendering each distinct character of the page once
//    against uncached FreeType (opening the faces, loading and rendering each
//    glyph once, copying the mask);
//  - synthetic bold, which loads every glyph directly, against FreeType
//    loading, emboldening and rendering each glyph.
// Both sides use the same fonts, size, load flags and characters.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include <unistd.h>
#include FT_FREETYPE_H
#include FT_CACHE_H
#include FT_OUTLINE_H

#include <memory>
#include <string>
#include <vector>

#include "Engine/Fonts/TextGlyph/Header/IQVFontEngineLite.h"
#include "bench/FreeTypeBaseline.h"

namespace {

using ft_baseline::CopyMask;
using ft_baseline::Distinct;
using ft_baseline::NewLibrary;
using ft_baseline::OpenById;

const char kSansPath[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char kZenHeiPath[] = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";
const wchar_t kSans[] = L"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const wchar_t kZenHei[] = L"/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";
constexpr int kPixelSize = 20;
// What the engine loads with for QV_GLYPH_AA_LIGHT_HINTED: light target,
// forced autohint, no embedded bitmaps.
constexpr FT_Int32 kLightFlags = FT_LOAD_TARGET_LIGHT | FT_LOAD_FORCE_AUTOHINT | FT_LOAD_NO_BITMAP;
// The engine's synthetic bold strength and its cache manager's bounds.
constexpr FT_Pos kEmbolden = 50;
constexpr FT_UInt kCacheFaces = 100;
constexpr FT_UInt kCacheSizes = 100;
constexpr FT_ULong kCacheBytes = 1000000;

// About one screen page: Chinese prose with Latin words and digits in it.
const wchar_t kParagraph[] =
    L"清晨的雨刚停，街角的书店还没有开门。她把伞靠在墙边，从包里拿出一本旧书，"
    L"翻到夹着车票的那一页。Chapter 12 \"The Long Road Home\" was printed in small "
    L"italic type above the first line. 窗外传来电车的铃声，远处的山在云里时隐时现。"
    L"他说过，读书的人从来不会真正孤单，因为每一本书里都住着另一个世界。"
    L"In 1987 the library held 42,000 volumes; today it holds more than twice that. "
    L"我们沿着河边慢慢走，谈起童年、旅行和那些没有写完的信。";

std::wstring Page() {
  std::wstring page;
  for (int i = 0; i < 4; ++i) page += kParagraph;
  return page;
}

bool FontsPresent() { return access(kSansPath, R_OK) == 0 && access(kZenHeiPath, R_OK) == 0; }

bool IsLatin(wchar_t c) { return c < 0x2E80; }

std::unique_ptr<IQVFontEngineLite> MakeEngine() {
  std::unique_ptr<IQVFontEngineLite> e(CreateFontEngineLite(nullptr));
  e->Initialize();
  e->RegisterFontFile(L"Latin", kSans);
  e->RegisterFontFile(L"Hei", kZenHei);
  return e;
}

// Renders every character of the text; answers the characters rendered
// (every side counts characters, spaces included).
__attribute__((noinline)) int64_t RenderText(IQVFontEngineLite* e, const std::wstring& text,
                                             int32_t style) {
  for (wchar_t c : text) {
    QV_GLYPH_MASK mask{};
    double x, y;
    if (e->RenderGlyph(static_cast<uint32_t>(c), IsLatin(c) ? L"Latin" : L"Hei", kPixelSize, style,
                       QV_GLYPH_AA_LIGHT_HINTED, &mask, &x, &y, true, nullptr)) {
      benchmark::DoNotOptimize(mask.coverage);
    }
    e->FreeGlyph(&mask);
  }
  return static_cast<int64_t>(text.size());
}

// The FreeType cache baseline: face ids name the two files.
struct FreeTypeCaches {
  FT_Library library = nullptr;
  FTC_Manager manager = nullptr;
  FTC_CMapCache cmaps = nullptr;
  FTC_SBitCache sbits = nullptr;
  std::vector<uint8_t> copy;
  FreeTypeCaches() {
    library = NewLibrary();
    FTC_Manager_New(library, kCacheFaces, kCacheSizes, kCacheBytes, OpenById, nullptr, &manager);
    FTC_CMapCache_New(manager, &cmaps);
    FTC_SBitCache_New(manager, &sbits);
  }
  ~FreeTypeCaches() {
    FTC_Manager_Done(manager);
    FT_Done_Library(library);
  }
  // Answers the characters looked up; with copy set, each mask is copied.
  __attribute__((noinline)) int64_t Render(const std::wstring& text, bool copyMasks) {
    for (wchar_t c : text) {
      FTC_FaceID id = const_cast<char*>(IsLatin(c) ? kSansPath : kZenHeiPath);
      FT_UInt index = FTC_CMapCache_Lookup(cmaps, id, -1, static_cast<FT_UInt32>(c));
      if (index == 0) continue;
      FTC_ImageTypeRec type{};
      type.face_id = id;
      type.width = type.height = kPixelSize;
      type.flags = kLightFlags;
      FTC_SBit sbit = nullptr;
      if (FTC_SBitCache_Lookup(sbits, &type, index, &sbit, nullptr) != 0 || sbit == nullptr)
        continue;
      benchmark::DoNotOptimize(sbit->buffer);
      if (copyMasks && sbit->buffer != nullptr && sbit->width > 0 && sbit->height > 0) {
        CopyMask(sbit->buffer, sbit->width, sbit->height, sbit->pitch, &copy);
      }
    }
    return static_cast<int64_t>(text.size());
  }
};

// Uncached FreeType: a face per file, each glyph loaded and rendered. The
// library is made up front, as the engine's is; the faces are opened by
// Open, as the engine's caches open theirs on the first glyph.
struct FreeTypeDirect {
  FT_Library library = NewLibrary();
  FT_Face latin = nullptr;
  FT_Face hei = nullptr;
  std::vector<uint8_t> copy;
  FreeTypeDirect() { Open(); }
  ~FreeTypeDirect() {
    Close();
    FT_Done_Library(library);
  }
  void Open() {
    FT_New_Face(library, kSansPath, 0, &latin);
    FT_New_Face(library, kZenHeiPath, 0, &hei);
    FT_Set_Pixel_Sizes(latin, 0, kPixelSize);
    FT_Set_Pixel_Sizes(hei, 0, kPixelSize);
  }
  void Close() {
    if (latin) FT_Done_Face(latin);
    if (hei) FT_Done_Face(hei);
    latin = hei = nullptr;
  }
  // Answers the characters rendered.
  int64_t Render(const std::wstring& text, bool bold) {
    for (wchar_t c : text) {
      FT_Face face = IsLatin(c) ? latin : hei;
      FT_UInt index = FT_Get_Char_Index(face, static_cast<FT_ULong>(c));
      if (index == 0 || FT_Load_Glyph(face, index, kLightFlags) != 0) continue;
      if (bold && face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
        FT_Outline_Embolden(&face->glyph->outline, kEmbolden);
      }
      if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) continue;
      const FT_Bitmap& bm = face->glyph->bitmap;
      if (bm.buffer != nullptr && bm.width > 0 && bm.rows > 0) {
        CopyMask(bm.buffer, static_cast<int>(bm.width), static_cast<int>(bm.rows), bm.pitch, &copy);
      }
    }
    return static_cast<int64_t>(text.size());
  }
};

void BM_WarmEngine(benchmark::State& state) {
  if (!FontsPresent()) return state.SkipWithError("fonts missing");
  const std::wstring page = Page();
  std::unique_ptr<IQVFontEngineLite> e = MakeEngine();
  RenderText(e.get(), page, 0);
  int64_t glyphs = 0;
  for (auto _ : state) glyphs += RenderText(e.get(), page, 0);
  state.SetItemsProcessed(glyphs);
}
BENCHMARK(BM_WarmEngine)->Unit(benchmark::kMicrosecond);

// arg: 1 copies each mask (the baseline the engine is held to), 0 only looks
// the glyphs up.
void BM_WarmFreeTypeCaches(benchmark::State& state) {
  if (!FontsPresent()) return state.SkipWithError("fonts missing");
  const std::wstring page = Page();
  const bool copy = state.range(0) != 0;
  FreeTypeCaches ft;
  ft.Render(page, copy);
  int64_t glyphs = 0;
  for (auto _ : state) glyphs += ft.Render(page, copy);
  state.SetItemsProcessed(glyphs);
}
BENCHMARK(BM_WarmFreeTypeCaches)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_ColdEngine(benchmark::State& state) {
  if (!FontsPresent()) return state.SkipWithError("fonts missing");
  const std::wstring text = Distinct(Page());
  int64_t glyphs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<IQVFontEngineLite> e = MakeEngine();
    state.ResumeTiming();
    glyphs += RenderText(e.get(), text, 0);
    state.PauseTiming();
    e.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(glyphs);
}
BENCHMARK(BM_ColdEngine)->Unit(benchmark::kMillisecond);

void BM_ColdFreeTypeUncached(benchmark::State& state) {
  if (!FontsPresent()) return state.SkipWithError("fonts missing");
  const std::wstring text = Distinct(Page());
  FreeTypeDirect ft;
  ft.Close();
  int64_t glyphs = 0;
  for (auto _ : state) {
    ft.Open();
    glyphs += ft.Render(text, false);
    state.PauseTiming();
    ft.Close();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(glyphs);
}
BENCHMARK(BM_ColdFreeTypeUncached)->Unit(benchmark::kMillisecond);

void BM_SyntheticBoldEngine(benchmark::State& state) {
  if (!FontsPresent()) return state.SkipWithError("fonts missing");
  const std::wstring page = Page();
  std::unique_ptr<IQVFontEngineLite> e = MakeEngine();
  RenderText(e.get(), page, 1);
  int64_t glyphs = 0;
  for (auto _ : state) glyphs += RenderText(e.get(), page, 1);
  state.SetItemsProcessed(glyphs);
}
BENCHMARK(BM_SyntheticBoldEngine)->Unit(benchmark::kMillisecond);

void BM_SyntheticBoldFreeType(benchmark::State& state) {
  if (!FontsPresent()) return state.SkipWithError("fonts missing");
  const std::wstring page = Page();
  FreeTypeDirect ft;
  int64_t glyphs = 0;
  for (auto _ : state) glyphs += ft.Render(page, true);
  state.SetItemsProcessed(glyphs);
}
BENCHMARK(BM_SyntheticBoldFreeType)->Unit(benchmark::kMillisecond);

}  // namespace
