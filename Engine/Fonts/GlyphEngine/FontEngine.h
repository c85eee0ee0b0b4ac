// The glyph engine behind IQVFontEngine, on FreeType and its cache
// subsystem. Private to the module; tests use the inspection accessors.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CACHE_H
#include FT_GLYPH_H
#include FT_BITMAP_H
#include FT_OUTLINE_H

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Engine/Fonts/GlyphEngine/Header/IQVFontEngine.h"
#include "Engine/Fonts/GlyphMasks/Header/GlyphMaskCache.h"

struct FaceRecord {
  int32_t kind = 0;  // 1 font file; 2-5 embedded program of kind 0-3
  std::wstring path;
  std::wstring name;
  std::shared_ptr<const std::vector<uint8_t>> data;
  uint32_t size = 0;
  int32_t faceIndex = 0;
  std::wstring displayName;
  char programTag[32] = {};
  int32_t encoding = 0;
  void* programHandle = nullptr;
  int32_t programKey = -1;
  bool usesBytecode = false;
  std::unique_ptr<std::map<uint32_t, uint32_t>> verticalMap;
  bool trickyName = false;
  // Glyph indexes a font file gave for codes without a glyph name (its
  // lookup does not depend on the active charmap), one slot per hash value.
  struct IndexMemo {
    uint32_t code, unicode, hint, index;
    bool used;
  };
  static constexpr size_t kIndexMemoSlots = 256;
  std::unique_ptr<IndexMemo[]> indexMemo;
  // Glyph indexes a Type 1 or CFF program gave for a code and glyph name:
  // finding a name walks the program's whole name table. Longer names are
  // looked up each time.
  struct NameMemo {
    static constexpr size_t kMaxName = 32;
    uint32_t code, unicode, hint, index;
    char name[kMaxName];
    bool used;
  };
  std::unique_ptr<NameMemo[]> nameMemo;
};

// How the last RenderGlyph got its bitmap.
enum class RenderPath { kNone, kDirect, kImageCache, kSmallBitmapCache };

class FontEngine final : public IQVFontEngine {
 public:
  explicit FontEngine(IQVFontManager* manager);
  ~FontEngine() override;
  FontEngine(const FontEngine&) = delete;
  FontEngine& operator=(const FontEngine&) = delete;

  void Initialize() override;
  void Shutdown() override;
  void SetFontManager(IQVFontManager* manager) override;
  int32_t AddEmbeddedFont(const wchar_t* name, const uint8_t* data, uint32_t length,
                          int32_t programKind, const char* programTag, void* programHandle,
                          int32_t programKey, int32_t encoding) override;
  int32_t LoadFamily(const wchar_t* family, int32_t* styleOut, int32_t charset, void* unused,
                     int32_t lock) override;
  int32_t SetDefaultFont(const wchar_t* family, int32_t charset, int32_t unused) override;
  bool AppendGlyphPath(const QV_FONT_SPEC* fontSpec, const QV_GLYPH_REQUEST* request,
                       IQVOutputPath* path, const QV_MATRIX* matrix) override;
  bool GetGlyphOutline(const QV_FONT_SPEC* fontSpec, const QV_GLYPH_REQUEST* request,
                       QV_OUTLINE* outline) override;
  int32_t GetGlyphBox(const QV_FONT_SPEC* fontSpec, const QV_GLYPH_REQUEST* request,
                      QV_BOX* box) override;
  bool HasFace() override;
  int32_t ResetFont() override;
  bool IsCJKRequest(const QV_GLYPH_REQUEST* request) override;
  bool IsTextFamily(const wchar_t* family) override;
  uint32_t GetGlyphIndex(uint32_t code, uint32_t unicode, uint32_t hint, const char* glyphName,
                         int32_t vertical) override;
  uint32_t GetGlyphIndexForSpec(const QV_FONT_SPEC* fontSpec,
                                const QV_GLYPH_REQUEST* request) override;
  int32_t SelectFont(const wchar_t* family, int32_t systemFlag, void* programHandle,
                     int32_t programKey, bool cjk) override;
  int32_t SwitchToFallback(int32_t charset) override;
  int32_t ApplySize() override;
  bool RenderGlyph(const QV_FONT_SPEC* fontSpec, const QV_GLYPH_REQUEST* request, int32_t mode,
                   QV_GLYPH_MASK* mask, double* x, double* y, uint8_t gray) override;
  bool RenderChar(uint32_t unicode, int32_t charset, const wchar_t* family, uint32_t pixelSize,
                  int32_t style, int32_t mode, QV_GLYPH_MASK* mask, double* x, double* y,
                  uint8_t gray) override;
  void FreeGlyphBuffers(QV_GLYPH_MASK* mask) override;

  // Inspection for tests.
  const FaceRecord* CurrentRecord() const { return record_; }
  size_t RecordCount() const { return records_.size(); }
  const FaceRecord* RecordAt(size_t i) const { return records_[i].get(); }
  FT_Face CurrentFace() const { return face_; }
  RenderPath LastRenderPath() const { return lastPath_; }
  FT_Matrix LastTransform() const { return lastTransform_; }
  int32_t LoadFlags() const { return imageType_.flags; }
  size_t FailureCount() const { return failures_.size(); }
  size_t SelectCount() const { return selectCount_; }

 private:
  struct Selection {
    std::wstring family;
    uint8_t embedded = 0;
    void* handle = nullptr;
    int32_t key = -1;
    int32_t charset = 0;
    int32_t vertical = 0;
  };
  struct CharsetSlot {
    int32_t charset;
    bool loaded = false;
    int32_t record = -1;
  };
  enum class Op { kRender, kPath, kOutline, kBox };

  static FT_Error RequestFace(FTC_FaceID id, FT_Library library, FT_Pointer data, FT_Face* face);

  int32_t LoadFontFile(const std::wstring& path);
  void AddFaceRecords(FT_Face first, int32_t count, const FaceRecord& base,
                      const std::function<FT_Error(int32_t, FT_Face*)>& open);
  int32_t FindLoadedFile(const wchar_t* family);
  int32_t FindLoadedEmbedded(const wchar_t* name, uint32_t length, void* handle, int32_t key,
                             const char* tag);
  int32_t LoadFamilyUnlocked(const wchar_t* family, int32_t charset);
  int32_t SelectFontImpl(const wchar_t* family, int32_t systemFlag, void* handle, int32_t key,
                         bool cjk, int depth);
  void RegisterCharsetFamily(const wchar_t* family, int32_t charset);
  int32_t FamilyCharset(const wchar_t* family) const;
  bool InFailures(const wchar_t* family) const;
  CharsetSlot* SlotOf(int32_t charset);
  // Makes the installed CJK face current (sans or serif by the asked
  // family's name); false when there is none.
  bool SwitchToInstalledCjk(const wchar_t* family);
  void MakeCurrent(FaceRecord* record);
  bool ApplySpec(const QV_FONT_SPEC& fontSpec, const QV_GLYPH_REQUEST& request);
  // The cheap checks of ApplySpec and ApplySize, kept inline: every glyph
  // of a run asks for the font and size the one before it had.
  bool SelectionMatches(const QV_FONT_SPEC& fontSpec) const {
    const wchar_t* family = fontSpec.family ? fontSpec.family : L"";
    const std::wstring& kept = selection_.family;
    for (size_t i = 0; i < kept.size(); ++i) {
      if (family[i] != kept[i]) return false;
    }
    return family[kept.size()] == L'\0' && selection_.charset == fontSpec.charset &&
           selection_.embedded == fontSpec.embedded && selection_.key == fontSpec.programKey &&
           selection_.vertical == fontSpec.vertical;
  }
  // The same face at the same size is still open and active: only a lookup
  // of another face or size in ApplySize lets the cache manager drop or
  // switch it.
  bool SizeIsCurrent() const {
    return face_ && size_ && sizedId_ == imageType_.face_id && sizedWidth_ == imageType_.width &&
           sizedHeight_ == imageType_.height;
  }
  bool Prepare(const QV_FONT_SPEC& fontSpec, const QV_GLYPH_REQUEST& request, Op op,
               uint32_t* index, bool* fellBack);
  void Reselect(const QV_FONT_SPEC& fontSpec, const QV_GLYPH_REQUEST& request);
  void SetPixelSize(const QV_FONT_SPEC& fontSpec);
  FT_Matrix GlyphTransform(const QV_FONT_SPEC& fontSpec, bool signRule) const;
  uint32_t LookupByKind(uint32_t a, uint32_t u, uint32_t g, const char* name);
  uint32_t VerticalForm(uint32_t glyph);
  bool RenderLocked(const QV_FONT_SPEC& fontSpec, const QV_GLYPH_REQUEST& request, int32_t mode,
                    QV_GLYPH_MASK* mask, double* x, double* y, uint8_t gray);
  // Hands out a kept mask as RenderGlyph does.
  static void HandOut(const CachedGlyphMask& kept, double originX, double originY, uint8_t gray,
                      QV_GLYPH_MASK* mask, double* x, double* y);
  template <typename Sink>
  bool WalkOutline(const QV_FONT_SPEC& fontSpec, const QV_GLYPH_REQUEST& request,
                   const QV_MATRIX* pointMatrix, Sink& sink);

  IQVFontManager* manager_ = nullptr;
  std::mutex mutex_;
  bool started_ = false;
  // Caps FreeType's allocations while glyphs are loaded and rendered.
  GlyphAllocationGuard allocations_;
  FT_MemoryRec_ memory_ = {};  // outlives library_
  // Plain glyphs (no transform, no synthetic style) as handed out.
  GlyphMaskCache masks_;
  FT_Library library_ = nullptr;
  FTC_Manager cacheManager_ = nullptr;
  FTC_ImageCache imageCache_ = nullptr;
  FTC_SBitCache sbitCache_ = nullptr;
  FTC_CMapCache cmapCache_ = nullptr;
  FT_Bitmap conversion_;
  FTC_ImageTypeRec imageType_ = {};
  FTC_Node unusedNode_ = nullptr;
  FT_Size size_ = nullptr;
  FT_Face face_ = nullptr;
  // What size_ was looked up for.
  FTC_FaceID sizedId_ = nullptr;
  FT_UInt sizedWidth_ = 0;
  FT_UInt sizedHeight_ = 0;
  FaceRecord* record_ = nullptr;
  std::vector<std::unique_ptr<FaceRecord>> records_;
  CharsetSlot slots_[5] = {{0}, {134}, {136}, {130}, {128}};
  // Records of the installed CJK faces (serif, sans): -1 not yet looked
  // for, -2 none installed.
  int32_t installedCjk_[2] = {-1, -1};
  std::wstring askedFamily_;  // the family the last selection asked for
  std::map<std::wstring, int32_t> familyCharsets_;
  std::vector<std::wstring> failures_;
  Selection selection_;
  int32_t style_ = 0;
  bool euro_ = false;
  // Pen state of the outline walkers, per engine so that documents rendered
  // on different threads do not share it.
  QV_MATRIX pointMatrix_ = {1, 0, 0, 1, 0, 0};
  double currentX_ = 0;
  double currentY_ = 0;
  RenderPath lastPath_ = RenderPath::kNone;
  size_t selectCount_ = 0;
  FT_Matrix lastTransform_ = {0x10000, 0, 0, 0x10000};
};
