// The font registry behind IQVFontManager.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "Engine/Fonts/GlyphEngine/Header/IQVFontManager.h"
#include "Engine/Kernel/Text/Header/RWLock.h"

class FontManager final : public IQVFontManager {
 public:
  FontManager();
  ~FontManager() override;

  int32_t GetCanonicalFamily(const wchar_t* name, UnicodeString* out) override;
  int32_t FindFamilyInLists(const wchar_t* name, UnicodeString* out) override;
  int32_t GetCharsetOfFamily(const wchar_t* name) override;
  void AddFontFolder(const wchar_t* root, int32_t flag) override;
  int32_t GetFontFile(const wchar_t* family, UnicodeString* path, const wchar_t** matched) override;
  int32_t GetFamilyAliases(const wchar_t* family, std::vector<UnicodeString>* out) override;
  int32_t SetFamilyFile(const wchar_t* family, const wchar_t* path) override;
  int32_t SetDefaultFont(const wchar_t* family, int32_t key) override;
  const wchar_t* GetDefaultFamily(int32_t key) override;
  const wchar_t* GetDefaultFile(int32_t key) override;
  const QV_MEMORY_FONT* AddMemoryFont(const wchar_t* name, const uint8_t* data,
                                      uint32_t size) override;
  bool HasMemoryFont(const wchar_t* name) override;
  const QV_MEMORY_FONT* GetMemoryFont(const wchar_t* name) override;

 private:
  struct CaseLess {
    bool operator()(const std::wstring& a, const std::wstring& b) const;
  };
  struct MemoryFont {
    QV_MEMORY_FONT record;
    std::unique_ptr<uint8_t[]> bytes;
  };

  std::map<std::wstring, std::wstring, CaseLess> families_;
  std::set<std::wstring> missing_;
  std::map<int32_t, std::pair<std::wstring, std::wstring>> defaults_;
  std::map<std::wstring, std::unique_ptr<MemoryFont>> memoryFonts_;
  RWLock missingLock_;
  RWLock memoryLock_;
  // Lookups run on every glyph engine's thread while documents register
  // their families, so the map has a lock like its neighbours.
  RWLock familiesLock_;
};
