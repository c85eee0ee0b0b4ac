// The PDF reflow path's font engine: faces cached by path and by data record.
#include <new>

#include "Engine/LayoutForge/FontEngines/LigareEngines.h"

namespace ligare {

LigareFontEngine::LigareFontEngine(int32_t fontMode, int32_t resolution, bool useDataMap)
    : LigareEngineBase(fontMode, resolution > 0 ? resolution : 72), useDataMap_(useDataMap) {}

LigareFontEngine::~LigareFontEngine() {
  if (started_) Stop();
}

int32_t LigareFontEngine::Start() { return StartLibrary(); }

void LigareFontEngine::Stop() {
  currentData_ = nullptr;
  StopLibrary();
}

void LigareFontEngine::CloseFaces() {
  byPath_.clear();
  byData_.clear();
}

int32_t LigareFontEngine::SelectFont(const wchar_t* path, int32_t, int32_t, double size) {
  if (!path) return 0;
  std::wstring key(path);
  auto it = byPath_.find(key);
  if (it == byPath_.end()) {
    FT_Face face = nullptr;
    if (OpenFileFace(library_, key, 0, &face) != 0) return 0;
    auto entry = std::make_unique<Face>();
    entry->face = face;
    it = byPath_.emplace(std::move(key), std::move(entry)).first;
  }
  currentData_ = nullptr;
  SetCurrent(it->second.get());
  return SetFontSize(size);
}

int32_t LigareFontEngine::SelectFontData(const LG_FONT_DATA* data, int32_t, int32_t,
                                         double size) {
  if (!data || !data->data || data->length == 0 || !library_) return 0;
  auto it = byData_.find(data);
  if (it != byData_.end() && !it->second->SameBytes(data)) {
    if (current_ == it->second.get()) SetCurrent(nullptr);
    byData_.erase(it);
    it = byData_.end();
  }
  if (it == byData_.end()) {
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library_, data->data, static_cast<FT_Long>(data->length), 0, &face) !=
        0) {
      return 0;
    }
    auto entry = std::make_unique<Face>();
    entry->face = face;
    entry->bytes = data->data;
    entry->length = data->length;
    it = byData_.emplace(data, std::move(entry)).first;
  }
  currentData_ = data;
  SetCurrent(it->second.get());
  return SetFontSize(size);
}

int32_t LigareFontEngine::SetFontSize(double size) {
  if (!StorePixelSize(size) || !current_) return 0;
  return ApplyPixelSize(current_) ? 1 : 0;
}

int32_t LigareFontEngine::HasVerticalMetrics() {
  return current_ && FT_HAS_VERTICAL(current_->face) ? 1 : 0;
}

uint32_t LigareFontEngine::GlyphIndex(uint32_t code) {
  if (!current_) return 0;
  if (useDataMap_ && currentData_ && currentData_->glyphMap) {
    auto it = currentData_->glyphMap->find(code);
    return it != currentData_->glyphMap->end() ? it->second : code;
  }
  return FT_Get_Char_Index(current_->face, code);
}

}  // namespace ligare

ILigareFontEngine* LG_CreateFontEngine(int32_t fontMode, int32_t resolution, int32_t useDataMap) {
  auto* engine = new (std::nothrow) ligare::LigareFontEngine(fontMode, resolution, useDataMap != 0);
  if (engine && !engine->Start()) {
    delete engine;
    return nullptr;
  }
  return engine;
}

void LG_DestroyFontEngine(ILigareFontEngine* engine) { delete engine; }
