// What both typesetting font engines share: the size unit, the current and
// fallback faces with their caches, and every measurement that reads a face
// the same way in both.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Engine/LayoutForge/FontEngines/Header/ILigareFontEngine.h"

typedef struct hb_font_t hb_font_t;
typedef struct hb_buffer_t hb_buffer_t;

namespace ligare {

// A collection may claim any number of faces; a book's font must not make
// the engine open thousands of them.
constexpr FT_Long kMaxFacesPerFont = 256;
// FreeType's own ceiling for a pixel size.
constexpr double kMaxPixelSize = 65535.0;

// Unscaled metrics of one glyph and the units per em of the face they came
// from (the fallback face may differ from the face that caches them).
struct CachedGlyph {
  FT_Glyph_Metrics metrics;
  FT_UShort unitsPerEm;
};

// One character pair's kerning as GetKerning answered it with its face
// current: in font units of the face that answered (the fallback's when
// the pair came from there), so any size scales it.
struct KernEntry {
  uint32_t left;
  uint32_t right;
  FT_Pos x;
  FT_Pos y;
  FT_UShort unitsPerEm;
  uint8_t found;   // GetKerning's answer
  uint8_t filled;
};

// Pairs kept per face; slots are direct-mapped, so a busy face overwrites
// old pairs instead of growing.
constexpr size_t kKernSlots = 2048;

// One open face and what the engines keep with it.
struct Face {
  Face() = default;
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;
  virtual ~Face();

  FT_Face face = nullptr;
  // Unscaled advances (font units) of the basic multilingual plane in
  // blocks of 256 characters, -1 while unknown; a block is made when one of its
  // characters is first measured (null when the memory could not be had),
  // so a face costs only the blocks its text uses.
  std::unique_ptr<int32_t[]> advances[256];
  std::map<uint32_t, CachedGlyph> glyphs;
  // Kerning by character pair, null until first asked or when the memory
  // could not be had; valid for the engine's fallback of that generation.
  std::unique_ptr<KernEntry[]> kerns;
  uint64_t kernsFallback = 0;
  // The "vert" single substitutions, glyph to vertical glyph, sorted;
  // a glyph that maps to itself was covered without being replaced.
  bool vertMade = false;
  std::vector<std::pair<uint32_t, uint32_t>> vertForms;
  // The pixel size last given to FreeType (-1 none), or the selected strike.
  int64_t sizeSet = -1;
  // Which characters of the basic multilingual plane have a glyph, in
  // blocks of 256 characters of two bitmaps (asked, has one): a table of
  // blocks made when the face is first asked, a block when one of its
  // characters is (null when the memory could not be had). Most faces are
  // asked of a few characters only.
  std::unique_ptr<std::unique_ptr<uint8_t[]>[]> presence;
  // The face as the shaper reads it, made on first use.
  hb_font_t* shaper = nullptr;
  bool shaperTried = false;
  // The bytes of a face opened from font data. A record freed and made
  // again at the same address must not reach a face over the old bytes.
  const uint8_t* bytes = nullptr;
  uint32_t length = 0;
  bool SameBytes(const LG_FONT_DATA* data) const {
    return bytes == data->data && length == data->length;
  }
};

FT_Error OpenFileFace(FT_Library library, const std::wstring& path, FT_Long index, FT_Face* face);

// Whether the character's metrics go to the glyph-metrics cache: the
// compressible full-width punctuation.
bool UsesGlyphCache(uint32_t code);

// A size in the unit to pixels (a negative answer: the unit is unknown and
// the pixel size stays).
double UnitToPixels(int32_t mode, int32_t resolution, double size);

class LigareEngineBase : public ILigareFontEngine {
 public:
  LigareEngineBase(int32_t fontMode, int32_t resolution);
  ~LigareEngineBase() override;

  int32_t ReservedOptionA(int32_t) final { return 0; }
  int32_t ReservedOptionB(int32_t) final { return 0; }
  int32_t SetScriptHint(int32_t) final { return 1; }
  int32_t ReservedOptionC(int32_t) final { return 1; }
  int32_t ReservedOptionD(int32_t) final { return 1; }

  double GetAdvance(uint32_t code) final;
  double GetVerticalAdvance(uint32_t code) final;
  double GetAscent() final;
  double GetDescent() final;
  double GetLineHeight() final;
  double GetMaxAdvance() final;
  double GetCharWidth(uint32_t code) final;
  int32_t HasKerning() final;
  int32_t GetKerning(uint32_t left, uint32_t right, double* dx, double* dy) final;
  int32_t GetGlyphMetrics(uint32_t code, LG_GLYPH_METRICS* metrics) final;
  int32_t GetGlyphBox(uint32_t glyphIndex, LG_GLYPH_METRICS* metrics) final;
  uint32_t GetVerticalForm(uint32_t code, int32_t* found) final;
  int32_t SetFontFile(const wchar_t* path) final;
  int32_t HasGlyph(uint32_t code) final;
  int32_t ShapeRun(const uint32_t* text, size_t length, size_t start, size_t count, bool rtl,
                   uint32_t script, const char* language,
                   std::vector<LG_SHAPED_GLYPH>* out) final;

 protected:
  // The glyph of the character in the current face.
  virtual uint32_t GlyphIndex(uint32_t code);
  virtual bool VerticalFormsAllowed() const { return true; }
  // Closes the engine's own faces; the base then closes the fallback.
  virtual void CloseFaces() = 0;

  int32_t StartLibrary();
  void StopLibrary();
  void SetCurrent(Face* face);
  // Converts and stores the size; false when it is not a size.
  bool StorePixelSize(double size);
  // Gives the stored pixel size to FreeType unless the face has it already.
  bool ApplyPixelSize(Face* face);
  double FromUnits(double value, FT_UShort unitsPerEm) const;
  double FromPixels(double pixels) const;
  void FillMetrics(const FT_Glyph_Metrics& m, FT_UShort unitsPerEm, LG_GLYPH_METRICS* out) const;
  double StrikeValue(FT_Pos value) const;

  FT_Library library_ = nullptr;
  bool started_ = false;
  int32_t mode_;
  int32_t resolution_;
  double pixel_ = 0;
  Face* current_ = nullptr;
  // Pixel size over units per em, in the caller's unit: the current face's
  // advance factor.
  double scale_ = 0;
  // The current face's advance cache while widths may be read from it (not
  // in strike mode): the fast path of GetCharWidth.
  const std::unique_ptr<int32_t[]>* advances_ = nullptr;
  std::wstring fallbackPath_;
  bool fallbackSet_ = false;
  std::unique_ptr<Face> fallback_;
  // Counts fallback changes: a face's kerning cache holds pairs the
  // fallback answered, so it is dropped when the fallback moves on.
  uint64_t fallbackGeneration_ = 1;
  // Strike mode (the Lite engine on a face without outlines).
  bool strike_ = false;
  double strikePixel_ = 0;
  double strikeWidth_ = 0;
  // Reused by every run this engine shapes (one thread at a time).
  hb_buffer_t* shapeBuffer_ = nullptr;

 private:
  double CharWidthSlow(uint32_t code);
  KernEntry* KernSlot(uint32_t left, uint32_t right);
  void LookUpKerning(uint32_t left, uint32_t right, KernEntry* entry);
  bool LoadUnscaled(FT_Face face, uint32_t glyph, FT_Glyph_Metrics* out);
  void MakeVerticalForms(Face* face);
  void UpdateScale();
};

}  // namespace ligare
