// The two typesetting font engines.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Engine/LayoutForge/FontEngines/LigareEngineBase.h"

namespace ligare {

// Faces by path (face 0) or by data record; data records may carry their
// own character-to-glyph map.
class LigareFontEngine final : public LigareEngineBase {
 public:
  LigareFontEngine(int32_t fontMode, int32_t resolution, bool useDataMap);
  ~LigareFontEngine() override;

  int32_t Start() override;
  void Stop() override;
  int32_t SelectFontFamily(const wchar_t*, int32_t, int32_t, double) override { return 0; }
  int32_t SelectFont(const wchar_t* path, int32_t slant, int32_t weight, double size) override;
  int32_t SelectFontData(const LG_FONT_DATA* data, int32_t slant, int32_t weight,
                         double size) override;
  int32_t SetFontSize(double size) override;
  int32_t HasVerticalMetrics() override;
  int32_t RenderGlyph(uint32_t, const double*, LG_GLYPH_BITMAP*, int32_t*, int32_t*) override {
    return 0;
  }

 protected:
  uint32_t GlyphIndex(uint32_t code) override;
  void CloseFaces() override;

 private:
  bool useDataMap_;
  const LG_FONT_DATA* currentData_ = nullptr;
  std::map<std::wstring, std::unique_ptr<Face>> byPath_;
  std::map<const LG_FONT_DATA*, std::unique_ptr<Face>> byData_;
};

// A face of a file or of a data record, with its style.
struct LiteFace : Face {
  std::wstring path;
  const LG_FONT_DATA* data = nullptr;
  int32_t index = 0;
  int32_t style = 0;  // 0 regular, 1 bold, 2 italic, 3 bold italic
};

// Faces by path or data record with slant and weight, bitmap strikes, and
// glyph bitmaps.
class LigareFontEngineLite final : public LigareEngineBase {
 public:
  LigareFontEngineLite(int32_t fontMode, int32_t resolution);
  ~LigareFontEngineLite() override;

  int32_t Start() override;
  void Stop() override;
  int32_t SelectFontFamily(const wchar_t* family, int32_t slant, int32_t weight,
                           double size) override;
  int32_t SelectFont(const wchar_t* path, int32_t slant, int32_t weight, double size) override;
  int32_t SelectFontData(const LG_FONT_DATA* data, int32_t slant, int32_t weight,
                         double size) override;
  int32_t SetFontSize(double size) override;
  int32_t HasVerticalMetrics() override { return 0; }
  int32_t RenderGlyph(uint32_t code, const double* transform, LG_GLYPH_BITMAP* bitmap,
                      int32_t* left, int32_t* top) override;
  void DropFontData() override;

 protected:
  bool VerticalFormsAllowed() const override { return source_ != kNone; }
  void CloseFaces() override;

 private:
  enum Source { kNone = 0, kFile = 1, kData = 2 };
  using FaceList = std::vector<std::unique_ptr<LiteFace>>;

  // Adds a record for every face of the font that opens.
  void AddFaces(FaceList* list, const std::wstring& path, const LG_FONT_DATA* data);
  // Opens a picked face whose record kept only its style; false when it
  // cannot be opened.
  bool OpenPicked(LiteFace* record);
  bool Describe(const FT_Bitmap& source, LG_GLYPH_BITMAP* out);
  bool Rescale(LG_GLYPH_BITMAP* bitmap, int32_t* left, int32_t* top);

  // The faces of one font file; found by the path's hash, then the path.
  struct PathGroup {
    std::wstring path;
    uint64_t hash;
    std::vector<LiteFace*> faces;
  };

  Source source_ = kNone;
  FaceList files_;
  std::vector<PathGroup> groups_;
  // The groups last selected, by the path pointer they were asked with.
  struct Recent {
    const wchar_t* path = nullptr;
    size_t group = 0;
  };
  static constexpr size_t kRecent = 4;
  Recent recent_[kRecent];
  FaceList datas_;
  FT_Bitmap store_;
  bool storeReady_ = false;
  std::vector<uint8_t> scaled_;
};

// The face of the list for the wanted style: regular takes the first regular
// face, else the first face; another style takes a face of exactly that
// style, else the first regular one, else the first face.
template <typename List, typename Match>
LiteFace* PickFace(const List& list, int32_t style, Match matches) {
  LiteFace* pick = nullptr;
  for (const auto& entry : list) {
    LiteFace* f = &*entry;
    if (!matches(*f)) continue;
    if (f->style == style) return f;
    if (!pick || (pick->style != 0 && f->style == 0)) pick = f;
  }
  return pick;
}

// Whole-path equality in one pass over the asked path.
bool SamePath(const std::wstring& known, const wchar_t* path);
uint64_t HashPath(const wchar_t* path);

int32_t StyleFromName(const char* styleName);
int32_t WantedStyle(int32_t slant, int32_t weight);

}  // namespace ligare
