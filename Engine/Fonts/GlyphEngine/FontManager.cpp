#include "Engine/Fonts/GlyphEngine/FontManager.h"

#include <cstring>
#include <cwchar>
#include <new>

#include "Engine/Kernel/Text/Header/KernelUtil.h"

namespace {

struct FamilyFile {
  const wchar_t* family;
  const wchar_t* file;
};

// Formula fonts of the typesetting kit.
constexpr FamilyFile kFormulaFonts[] = {
    {L"EU-BX", L"Eu-bx.ttf"}, {L"EU-BZ", L"Eu-bz.ttf"}, {L"EU-FX", L"Eu-fx.ttf"},
    {L"EU-FZ", L"Eu-fz.ttf"}, {L"EU-HX", L"Eu-hx.ttf"}, {L"EU-HZ", L"Eu-hz.ttf"},
};

// The 14 standard PDF fonts (PDF 32000-1 9.6.2.2) and their forms written
// with blanks, each with its substitute file.
constexpr FamilyFile kStandardFonts[] = {
    {L"Courier", L"fzcom.ttf"},
    {L"Courier-Bold", L"fzcob.ttf"},
    {L"Courier-BoldOblique", L"fzcobo.ttf"},
    {L"Courier-Oblique", L"fzcoo.ttf"},
    {L"Courier Bold", L"fzcob.ttf"},
    {L"Courier BoldOblique", L"fzcobo.ttf"},
    {L"Courier Oblique", L"fzcoo.ttf"},
    {L"Helvetica", L"fzhv.ttf"},
    {L"Helvetica-Bold", L"fzhvb.ttf"},
    {L"Helvetica-BoldOblique", L"fzhvbo.ttf"},
    {L"Helvetica-Oblique", L"fzhvo.ttf"},
    {L"Helvetica Bold", L"fzhvb.ttf"},
    {L"Helvetica BoldOblique", L"fzhvbo.ttf"},
    {L"Helvetica Oblique", L"fzhvo.ttf"},
    {L"Times-Bold", L"fztib.ttf"},
    {L"Times-BoldItalic", L"fztibi.ttf"},
    {L"Times-Italic", L"fztii.ttf"},
    {L"Times-Roman", L"fztir.ttf"},
    {L"Times Bold", L"fztib.ttf"},
    {L"Times BoldItalic", L"fztibi.ttf"},
    {L"Times Bold Italic", L"fztibi.ttf"},
    {L"Times Italic", L"fztii.ttf"},
    {L"Times Roman", L"fztir.ttf"},
    {L"Symbol", L"fzsy.ttf"},
    {L"ZapfDingbats", L"fzzd.ttf"},
};

// Built-in defaults, entered one after another under key 0.
constexpr FamilyFile kInitialDefaults[] = {
    {L"Arial", L"ARIAL.TTF"},   {L"SimSun", L"simsun.TTF"},   {L"MingLiu", L"mingliu.TTF"},
    {L"Batang", L"batang.ttc"}, {L"MS Mincho", L"MS Mincho"},
};

// The characters after the last '/' before the last '.', up to that '.'.
std::wstring BaseName(const std::wstring& path) {
  size_t dot = path.rfind(L'.');
  size_t end = dot == std::wstring::npos ? path.size() : dot;
  size_t start = 0;
  if (end > 0) {
    size_t slash = path.rfind(L'/', end - 1);
    if (slash != std::wstring::npos) start = slash + 1;
  }
  return path.substr(start, end - start);
}

class ReadHold {
 public:
  explicit ReadHold(RWLock& lock) : lock_(lock) { lock_.LockRead(); }
  ~ReadHold() { lock_.Unlock(); }
  ReadHold(const ReadHold&) = delete;
  ReadHold& operator=(const ReadHold&) = delete;

 private:
  RWLock& lock_;
};

class WriteHold {
 public:
  explicit WriteHold(RWLock& lock) : lock_(lock) { lock_.LockWrite(); }
  ~WriteHold() { lock_.Unlock(); }
  WriteHold(const WriteHold&) = delete;
  WriteHold& operator=(const WriteHold&) = delete;

 private:
  RWLock& lock_;
};

}  // namespace

bool FontManager::CaseLess::operator()(const std::wstring& a, const std::wstring& b) const {
  return WcsCaseCompare(a.c_str(), b.c_str()) < 0;
}

FontManager::FontManager() {
  for (const FamilyFile& d : kInitialDefaults) defaults_[0] = {d.family, d.file};
}

FontManager::~FontManager() = default;

int32_t FontManager::GetCanonicalFamily(const wchar_t* name, UnicodeString* out) {
  if (out) *out = IsWcsEmpty(name) ? L"" : name;
  return 0;
}

int32_t FontManager::FindFamilyInLists(const wchar_t* /*name*/, UnicodeString* /*out*/) {
  return 0;
}

int32_t FontManager::GetCharsetOfFamily(const wchar_t* name) {
  UnicodeString canonical;
  const wchar_t* scan = name;
  if (GetCanonicalFamily(name, &canonical) != 0) scan = canonical.GetBuffer();
  if (IsWcsEmpty(scan)) return 0;
  for (const wchar_t* p = scan; *p; ++p) {
    if (static_cast<uint32_t>(*p) > 0x4DFF) return 134;
  }
  return 0;
}

void FontManager::AddFontFolder(const wchar_t* root, int32_t flag) {
  if (!root) return;
  std::wstring folder = std::wstring(root) + L"Resource/Font/";
  WriteHold hold(familiesLock_);
  for (const FamilyFile& f : kFormulaFonts) families_.emplace(f.family, folder + f.file);
  if (flag == 0) return;
  for (const FamilyFile& f : kStandardFonts) families_.emplace(f.family, folder + f.file);
}

int32_t FontManager::GetFontFile(const wchar_t* family, UnicodeString* path,
                                 const wchar_t** matched) {
  if (!path) return 0;
  if (matched) *matched = nullptr;
  if (IsWcsEmpty(family)) return 0;
  std::wstring name(family);
  {
    ReadHold hold(missingLock_);
    if (missing_.count(name) != 0) return 0;
  }
  ReadHold hold(familiesLock_);
  auto exact = families_.find(name);
  if (exact != families_.end()) {
    *path = exact->second.c_str();
    if (matched) *matched = family;
    return 1;
  }
  for (const auto& [key, file] : families_) {
    std::wstring base = BaseName(file);
    // An empty base name would be a substring of every family.
    if (base.empty()) continue;
    if (name.find(base) != std::wstring::npos || WcsCaseCompare(family, base.c_str()) == 0) {
      *path = file.c_str();
      return 1;
    }
  }
  return 0;
}

int32_t FontManager::GetFamilyAliases(const wchar_t* /*family*/,
                                      std::vector<UnicodeString>* /*out*/) {
  return 1;
}

int32_t FontManager::SetFamilyFile(const wchar_t* family, const wchar_t* path) {
  if (IsWcsEmpty(family) || IsWcsEmpty(path)) return 0;
  {
    WriteHold hold(familiesLock_);
    families_[family] = path;
  }
  WriteHold hold(missingLock_);
  missing_.erase(family);
  return 1;
}

int32_t FontManager::SetDefaultFont(const wchar_t* family, int32_t key) {
  if (!family) return 0;
  UnicodeString canonical;
  const wchar_t* name = family;
  if (GetCanonicalFamily(family, &canonical) != 0) name = canonical.GetBuffer();
  UnicodeString path;
  if (GetFontFile(name, &path, nullptr) != 1 || path.GetLength() == 0) return 0;
  defaults_[key] = {name, path.GetBuffer()};
  return 1;
}

const wchar_t* FontManager::GetDefaultFamily(int32_t key) {
  auto it = defaults_.find(key);
  return it == defaults_.end() ? nullptr : it->second.first.c_str();
}

const wchar_t* FontManager::GetDefaultFile(int32_t key) {
  auto it = defaults_.find(key);
  return it == defaults_.end() ? nullptr : it->second.second.c_str();
}

const QV_MEMORY_FONT* FontManager::AddMemoryFont(const wchar_t* name, const uint8_t* data,
                                                 uint32_t size) {
  if (!name || !data || size == 0) return nullptr;
  WriteHold hold(memoryLock_);
  auto it = memoryFonts_.find(name);
  if (it != memoryFonts_.end()) return &it->second->record;
  // Out of memory answers null: nothing may throw out of the engine.
  try {
    auto font = std::make_unique<MemoryFont>();
    font->bytes.reset(new uint8_t[size]);
    std::memcpy(font->bytes.get(), data, size);
    font->record.data = font->bytes.get();
    font->record.size = size;
    font->record.name = name;
    const QV_MEMORY_FONT* record = &font->record;
    memoryFonts_.emplace(name, std::move(font));
    return record;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

bool FontManager::HasMemoryFont(const wchar_t* name) {
  if (!name) return false;
  ReadHold hold(memoryLock_);
  return memoryFonts_.count(name) != 0;
}

const QV_MEMORY_FONT* FontManager::GetMemoryFont(const wchar_t* name) {
  if (!name) return nullptr;
  ReadHold hold(memoryLock_);
  auto it = memoryFonts_.find(name);
  return it == memoryFonts_.end() ? nullptr : &it->second->record;
}

IQVFontManager* CreateFontManager() { return new (std::nothrow) FontManager(); }
