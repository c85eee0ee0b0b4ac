// FontEngineLite: the registries of the text font engine and its FreeType
// rendering state. Private to the module.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CACHE_H
#include FT_GLYPH_H

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Engine/Fonts/GlyphMasks/Header/GlyphMaskCache.h"
#include "Engine/Fonts/TextGlyph/Header/IQVFontEngineLite.h"
#include "Engine/Kernel/Text/Header/RWLock.h"

// Where a face's bytes come from. Data sources are shared by every memory
// entry with identical bytes.
struct FontSource {
  enum Kind : int32_t { kFile = 1, kData = 2 };
  int32_t kind = kFile;
  std::wstring path;
  std::vector<uint8_t> bytes;
  int32_t users = 0;  // memory entries holding a data source
};

// One face of a font; its address is the cache manager's face identity.
struct LiteFaceRecord {
  FontSource* source = nullptr;
  int32_t faceIndex = 0;
  int32_t cmapIndex = -1;
  int32_t style = QV_FONT_REGULAR;
  // When its names were claimed (load, then face index): the earliest
  // claim keeps a name.
  uint64_t order = 0;
};

struct MemoryFontEntry {
  QV_FONT_DATA_ENTRY pub{};
  std::wstring name;
  std::wstring id;
  bool hasId = false;
  FontSource* source = nullptr;
};

// Opens face `index` of a source for FreeType; used for registering and as
// the cache manager's face requester.
FT_Error OpenFontFace(FT_Library library, const FontSource& source, int32_t index, FT_Face* face);

class FontEngineLite : public IQVFontEngineLite {
 public:
  explicit FontEngineLite(IQVFontEngineLite* parent);
  ~FontEngineLite() override;
  FontEngineLite(const FontEngineLite&) = delete;
  FontEngineLite& operator=(const FontEngineLite&) = delete;

  void Initialize() override;
  void Shutdown() override;

  bool RegisterFontFile(const wchar_t* name, const wchar_t* path) override;
  bool RegisterFontFileForType(const wchar_t* name, int32_t style, const wchar_t* path) override;
  bool RegisterFontData(const wchar_t* name, int32_t style, const uint8_t* bytes, uint64_t length,
                        const wchar_t* id) override;
  bool RegisterFontList(const QV_FONT_LIST_RECORD* records, int32_t count) override;
  bool UnregisterFont(const wchar_t* name) override;
  bool SetCharsetFont(const wchar_t* name, uint32_t charset) override;
  bool SetDefaultFont(const wchar_t* name) override;

  const wchar_t* GetDefaultFont() override;
  const wchar_t* GetDefaultFontFile() override;
  const wchar_t* GetFontForCharset(uint32_t charset) override;
  const wchar_t* GetFontFileForCharset(uint32_t charset) override;
  const wchar_t* FindFontFile(const wchar_t* name, int32_t style) override;
  const wchar_t* FindFamilyByAlias(const wchar_t* path) override;
  const QV_FONT_DATA_ENTRY* FindFontData(const wchar_t* name, int32_t style) override;
  const QV_FONT_DATA_ENTRY* FindFontRecord(const wchar_t* id) override;
  bool IsStarted() override;
  bool HoldsFontData(const wchar_t* name, int32_t style, const QV_FONT_DATA_ENTRY* record) override;

  bool RenderGlyph(uint32_t code, const wchar_t* name, int32_t pixelSize, int32_t style,
                   int32_t kind, QV_GLYPH_MASK* mask, double* x, double* y, bool gray,
                   const QV_GLYPH_TRANSFORM* transform) override;
  bool RenderGlyphOutline(uint32_t glyphIndex, const wchar_t* name, int32_t pixelSize,
                          int32_t style, int32_t kind, QV_GLYPH_MASK* mask, double* x, double* y,
                          bool gray, const QV_GLYPH_TRANSFORM* transform) override;
  void FreeGlyph(QV_GLYPH_MASK* mask) override;

 private:
  using FaceList = std::vector<std::unique_ptr<LiteFaceRecord>>;
  using FaceNameMap = std::map<std::wstring, LiteFaceRecord*>;

  struct FileName {
    std::wstring name;                // as first registered
    std::vector<std::wstring> paths;  // as given
  };
  struct MemoryName {
    std::wstring name;
    std::vector<MemoryFontEntry*> entries;
  };
  struct LoadedFile {
    FaceList faces;
    int32_t extra = 0;  // additional registrations of the same file
  };
  struct LoadedData {
    std::unique_ptr<MemoryFontEntry> entry;
    FaceList faces;
    int32_t extra = 0;
  };

  // --- registry helpers (write lock held) ---
  // Reads every face of a source into records and enters their face names;
  // with `rest`, face 0 only, and *rest is the number of faces.
  bool ReadFaces(FontSource* source, const std::wstring& registeredName, FaceNameMap* names,
                 FaceList* faces, FT_Long* rest = nullptr);
  // The record of face `index` of an open face, its names entered.
  std::unique_ptr<LiteFaceRecord> FaceRecord(FontSource* source, FT_Face face, FT_Long index,
                                             uint64_t serial, const std::wstring& registeredName,
                                             FaceNameMap* names, bool byOrder);
  // Reads the faces registering left for later; the write lock held.
  void ReadPendingFacesLocked();
  // The same from a caller holding no lock, when there are any.
  void ReadPendingFaces();
  // A negative style loads without a style.
  bool LoadFile(const std::wstring& path, const std::wstring& registeredName, int32_t style);
  MemoryFontEntry* LoadData(const uint8_t* bytes, uint64_t length, const std::wstring& name,
                            int32_t style);
  void ReleaseFile(const std::wstring& path);
  void ReleaseData(MemoryFontEntry* entry);
  void DropFaces(FaceList* faces, FaceNameMap* names);
  FontSource* FileSource(const std::wstring& path);
  void RemoveSource(FontSource* source);
  LoadedFile* FindLoadedFile(const std::wstring& path);
  LoadedData* FindLoadedData(const MemoryFontEntry* entry);
  bool FileHasStyle(const std::wstring& path, int32_t style);
  bool EntryHasStyle(const MemoryFontEntry* entry, int32_t style);
  void ClearRegistries();

  // --- rendering (glyph mutex held) ---
  LiteFaceRecord* SearchFace(const std::wstring& key, int32_t style);
  LiteFaceRecord* PickFace(const std::vector<const FaceList*>& lists, int32_t style);
  bool SelectFace(const wchar_t* name, int32_t style, int32_t pixelSize);
  // The current face at the current size, opened by the cache manager.
  FT_Face SizedFace();
  bool Render(bool byIndex, uint32_t code, const wchar_t* name, int32_t pixelSize, int32_t style,
              int32_t kind, QV_GLYPH_MASK* mask, double* x, double* y, bool gray,
              const QV_GLYPH_TRANSFORM* transform);
  // Hands out a kept mask as Render does.
  static bool HandOut(const CachedGlyphMask& kept, bool gray, QV_GLYPH_MASK* mask, double* x,
                      double* y);
  void ShutdownLocked();

  IQVFontEngineLite* const parent_;

  // Registries, under lock_.
  std::map<std::wstring, FileName> fileNames_;  // keys are lower-cased
  std::map<std::wstring, MemoryName> memoryNames_;
  std::map<uint32_t, std::wstring> charsets_;
  std::map<std::wstring, LoadedFile> loadedFiles_;  // lower-cased path
  std::vector<std::unique_ptr<LoadedData>> loadedData_;
  std::wstring defaultFont_;
  FaceNameMap fileFaceNames_;
  FaceNameMap dataFaceNames_;
  std::list<std::unique_ptr<FontSource>> sources_;  // newest first
  // A collection registered by name reads its first face at once (which
  // tells whether it can be used) and the others when faces are first
  // asked for: most programs never look past the names and files.
  struct PendingFaces {
    FontSource* source = nullptr;
    std::wstring key;  // in loadedFiles_
    std::wstring registeredName;
    uint64_t serial = 0;
    FT_Long count = 0;
  };
  std::vector<PendingFaces> pendingFaces_;
  std::atomic<bool> facesPending_{false};
  uint64_t loadSerial_ = 0;
  RWLock lock_;

  // Rendering state, under glyphMutex_, which every change to the
  // registries also holds (see WriteGuard).
  std::mutex glyphMutex_;
  uint64_t generation_ = 0;  // moves on with each change to the registries
  FT_MemoryRec_ memory_{};   // outlives library_
  FT_Library library_ = nullptr;
  FTC_Manager manager_ = nullptr;
  FTC_ImageCache imageCache_ = nullptr;
  FTC_SBitCache sbitCache_ = nullptr;
  FTC_CMapCache cmapCache_ = nullptr;
  FTC_ImageTypeRec imageType_{};
  FT_Bitmap conversion_{};
  bool conversionReady_ = false;
  std::vector<uint8_t> coverageCopy_;
  bool started_ = false;
  // The last face choice: the name as given, the style asked for and the
  // registry generation it was made in; a miss is remembered too.
  bool selectionKept_ = false;
  std::wstring selectedName_;
  int32_t selectedStyle_ = 0;
  uint64_t selectedGeneration_ = 0;
  LiteFaceRecord* currentFace_ = nullptr;
  int32_t sizedPixels_ = 0;  // the size the chosen face last opened at
  // Caps FreeType's allocations while glyphs are loaded and rendered.
  GlyphAllocationGuard allocations_;
  // Plain glyphs (no transform, no synthetic style) as handed out; emptied
  // whenever the registries change, as its keys name face records.
  GlyphMaskCache masks_;
  uint64_t masksGeneration_ = 0;
};
