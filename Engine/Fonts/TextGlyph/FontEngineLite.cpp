// The registries of the text font engine: names to font files and font data,
// face records with their face names, charset and default fonts.
#include "Engine/Fonts/TextGlyph/FontEngineLite.h"

#include FT_SFNT_NAMES_H

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <cwctype>

#include "Engine/Fonts/FontFiles/Header/SharedFontFile.h"
#include "Engine/Fonts/TextGlyph/GlyphRules.h"
#include "Engine/Kernel/Text/Header/KernelEncoding.h"
#include "Engine/Kernel/Text/Header/KernelUtil.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"

namespace {

// A collection header may claim any number of faces; a book's embedded font
// must not make registration open millions of them.
constexpr FT_Long kMaxFacesPerFont = 1024;
// Family names are read from the Microsoft name record in Chinese (PRC).
constexpr FT_UShort kPlatformMicrosoft = 3;
constexpr FT_UShort kLanguageChinesePrc = 0x0804;
constexpr FT_UShort kNameFamily = 1;
constexpr FT_UShort kEncodingUnicodeBmp = 1;
constexpr FT_UShort kEncodingPrc = 3;

class ReadGuard {
 public:
  explicit ReadGuard(RWLock& lock) : lock_(lock) { lock_.LockRead(); }
  ~ReadGuard() { lock_.Unlock(); }
  ReadGuard(const ReadGuard&) = delete;
  ReadGuard& operator=(const ReadGuard&) = delete;

 private:
  RWLock& lock_;
};

// Changes to the registries also hold the glyph mutex (taken first), so that
// a glyph being rendered sees them whole without taking the registry lock;
// each change moves the generation on, which drops the remembered face.
class WriteGuard {
 public:
  WriteGuard(std::mutex& glyphs, RWLock& lock, uint64_t* generation)
      : glyphs_(glyphs), lock_(lock) {
    lock_.LockWrite();
    ++*generation;
  }
  ~WriteGuard() { lock_.Unlock(); }
  WriteGuard(const WriteGuard&) = delete;
  WriteGuard& operator=(const WriteGuard&) = delete;

 private:
  std::lock_guard<std::mutex> glyphs_;
  RWLock& lock_;
};

std::wstring WideFrom(const void* bytes, int32_t encoding, size_t length) {
  if (bytes == nullptr || length == 0) return std::wstring();
  UnicodeString text(bytes, encoding, length);
  return std::wstring(text.GetBuffer(), text.GetLength());
}

std::wstring WideFromUtf8(const char* text) {
  if (text == nullptr || *text == '\0') return std::wstring();
  return WideFrom(text, KE_UTF8, std::strlen(text));
}

// The family name in Chinese when the face has one, else FreeType's.
std::wstring FamilyName(FT_Face face) {
  const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName name;
    if (FT_Get_Sfnt_Name(face, i, &name) != 0) continue;
    if (name.platform_id != kPlatformMicrosoft || name.language_id != kLanguageChinesePrc ||
        name.name_id != kNameFamily) {
      continue;
    }
    std::wstring family;
    if (name.encoding_id == kEncodingPrc) {
      family = WideFrom(name.string, KE_GB18030, name.string_len);
    } else if (name.encoding_id == kEncodingUnicodeBmp) {
      family = WideFrom(name.string, KE_UTF16BE, name.string_len);
    }
    if (!family.empty()) return family;
    break;
  }
  return WideFromUtf8(face->family_name);
}

bool SameBytes(const FontSource& source, const uint8_t* bytes, uint64_t length) {
  return source.bytes.size() == length &&
         (length == 0 || std::memcmp(source.bytes.data(), bytes, length) == 0);
}

bool ContainsPath(const std::vector<std::wstring>& paths, const std::wstring& folded) {
  for (const std::wstring& p : paths) {
    if (FoldCase(p) == folded) return true;
  }
  return false;
}

// FoldCase(a) == FoldCase(b) without building either (b has bLength
// characters): folding keeps the length, equal characters fold equal, so
// only differing ones are folded.
bool SameFolded(const std::wstring& a, const wchar_t* b, size_t bLength) {
  if (a.size() != bLength) return false;
  if (std::wmemcmp(a.data(), b, bLength) == 0) return true;
  for (size_t i = 0; i < bLength; ++i) {
    if (a[i] != b[i] && std::towlower(a[i]) != std::towlower(b[i])) return false;
  }
  return true;
}

// The first of `items` with the wanted style, else the first of all; a lone
// candidate is taken unchecked, as checking may read its font.
template <typename T, typename HasStyle>
const T& PickByStyle(const std::vector<T>& items, HasStyle hasStyle) {
  if (items.size() > 1) {
    for (const T& item : items) {
      if (hasStyle(item)) return item;
    }
  }
  return items.front();
}

}  // namespace

FT_Error OpenFontFace(FT_Library library, const FontSource& source, int32_t index, FT_Face* face) {
  if (source.kind == FontSource::kFile) {
    if (source.path.empty()) return FT_Err_Invalid_Argument;
    UnicodeString path(source.path.c_str());
    return OpenSharedFontFace(library, path.GetSysString(), index, face);
  }
  if (source.kind == FontSource::kData) {
    if (source.bytes.empty()) return FT_Err_Invalid_Argument;
    return FT_New_Memory_Face(library, source.bytes.data(),
                              static_cast<FT_Long>(source.bytes.size()), index, face);
  }
  return FT_Err_Invalid_Argument;
}

FontEngineLite::FontEngineLite(IQVFontEngineLite* parent) : parent_(parent) {}

FontEngineLite::~FontEngineLite() {
  WriteGuard guard(glyphMutex_, lock_, &generation_);
  ClearRegistries();
  ShutdownLocked();
}

IQVFontEngineLite* CreateFontEngineLite(IQVFontEngineLite* parent) {
  return new FontEngineLite(parent);
}

// ------------------------------------------------------------ loading

std::unique_ptr<LiteFaceRecord> FontEngineLite::FaceRecord(FontSource* source, FT_Face face,
                                                           FT_Long index, uint64_t serial,
                                                           const std::wstring& registeredName,
                                                           FaceNameMap* names, bool byOrder) {
  auto record = std::make_unique<LiteFaceRecord>();
  record->source = source;
  record->faceIndex = static_cast<int32_t>(index);
  record->cmapIndex = face->charmap != nullptr ? FT_Get_Charmap_Index(face->charmap) : -1;
  record->style = StyleFromStyleName(face->style_name);
  record->order = (serial << 16) | static_cast<uint64_t>(index);
  // The first face to claim a name keeps it; faces read late take back the
  // names later claims took first.
  auto claim = [&](const std::wstring& name) {
    auto [it, inserted] = names->emplace(FoldCase(name), record.get());
    if (!inserted && byOrder && it->second->order > record->order) it->second = record.get();
  };
  const std::wstring family = FamilyName(face);
  const std::wstring style = WideFromUtf8(face->style_name);
  if (!family.empty() && !style.empty()) {
    const bool plain = style == L"Regular";
    if (!registeredName.empty() && !plain) claim(registeredName + L" " + style);
    claim(family);
    if (!plain) claim(family + L" " + style);
  }
  return record;
}

bool FontEngineLite::ReadFaces(FontSource* source, const std::wstring& registeredName,
                               FaceNameMap* names, FaceList* faces, FT_Long* rest) {
  FT_Face first = nullptr;
  if (OpenFontFace(library_, *source, 0, &first) != 0) return false;
  const FT_Long count = std::min(std::max<FT_Long>(first->num_faces, 1), kMaxFacesPerFont);
  const uint64_t serial = ++loadSerial_;
  const FT_Long read = rest != nullptr ? 1 : count;
  if (rest != nullptr) *rest = count;
  for (FT_Long i = 0; i < read; ++i) {
    FT_Face face = first;
    if (i > 0 && OpenFontFace(library_, *source, static_cast<int32_t>(i), &face) != 0) continue;
    faces->push_back(FaceRecord(source, face, i, serial, registeredName, names, false));
    FT_Done_Face(face);
  }
  return true;
}

void FontEngineLite::ReadPendingFacesLocked() {
  if (pendingFaces_.empty()) return;
  std::vector<PendingFaces> pending;
  pending.swap(pendingFaces_);
  facesPending_.store(false, std::memory_order_release);
  if (library_ == nullptr) return;
  for (const PendingFaces& p : pending) {
    LoadedFile* file = FindLoadedFile(p.key);
    if (file == nullptr) continue;
    for (FT_Long i = 1; i < p.count; ++i) {
      FT_Face face = nullptr;
      if (OpenFontFace(library_, *p.source, static_cast<int32_t>(i), &face) != 0) continue;
      file->faces.push_back(
          FaceRecord(p.source, face, i, p.serial, p.registeredName, &fileFaceNames_, true));
      FT_Done_Face(face);
    }
  }
}

void FontEngineLite::ReadPendingFaces() {
  if (!facesPending_.load(std::memory_order_acquire)) return;
  WriteGuard guard(glyphMutex_, lock_, &generation_);
  ReadPendingFacesLocked();
}

FontSource* FontEngineLite::FileSource(const std::wstring& path) {
  const std::wstring folded = FoldCase(path);
  for (const auto& s : sources_) {
    if (s->kind == FontSource::kFile && FoldCase(s->path) == folded) return s.get();
  }
  return nullptr;
}

void FontEngineLite::RemoveSource(FontSource* source) {
  sources_.remove_if([source](const std::unique_ptr<FontSource>& s) { return s.get() == source; });
}

FontEngineLite::LoadedFile* FontEngineLite::FindLoadedFile(const std::wstring& path) {
  auto it = loadedFiles_.find(FoldCase(path));
  return it == loadedFiles_.end() ? nullptr : &it->second;
}

FontEngineLite::LoadedData* FontEngineLite::FindLoadedData(const MemoryFontEntry* entry) {
  for (auto& d : loadedData_) {
    if (d->entry.get() == entry) return d.get();
  }
  return nullptr;
}

bool FontEngineLite::FileHasStyle(const std::wstring& path, int32_t style) {
  LoadedFile* file = FindLoadedFile(path);
  if (file == nullptr) return false;
  for (const auto& f : file->faces) {
    if (f->style == style) return true;
  }
  return false;
}

bool FontEngineLite::EntryHasStyle(const MemoryFontEntry* entry, int32_t style) {
  LoadedData* data = FindLoadedData(entry);
  if (data == nullptr) return false;
  for (const auto& f : data->faces) {
    if (f->style == style) return true;
  }
  return false;
}

bool FontEngineLite::LoadFile(const std::wstring& path, const std::wstring& registeredName,
                              int32_t style) {
  if (LoadedFile* loaded = FindLoadedFile(path)) {
    ++loaded->extra;
    if (style >= 0 && !loaded->faces.empty()) {
      auto copy = std::make_unique<LiteFaceRecord>(*loaded->faces.front());
      copy->style = style;
      loaded->faces.push_back(std::move(copy));
    }
    return true;
  }
  FontSource* source = FileSource(path);
  const bool created = source == nullptr;
  if (created) {
    auto fresh = std::make_unique<FontSource>();
    fresh->kind = FontSource::kFile;
    fresh->path = path;
    source = fresh.get();
    sources_.push_front(std::move(fresh));
  }
  FaceList faces;
  // Without a style to give, the faces after the first can wait.
  FT_Long count = 0;
  if (!ReadFaces(source, registeredName, &fileFaceNames_, &faces, style < 0 ? &count : nullptr) ||
      faces.empty()) {
    DropFaces(&faces, &fileFaceNames_);
    if (created) RemoveSource(source);
    return false;
  }
  if (style >= 0 && std::none_of(faces.begin(), faces.end(),
                                 [style](const auto& f) { return f->style == style; })) {
    faces.front()->style = style;
  }
  const std::wstring key = FoldCase(path);
  loadedFiles_[key].faces = std::move(faces);
  loadedFiles_[key].extra = 0;
  if (count > 1) {
    pendingFaces_.push_back(PendingFaces{source, key, registeredName, loadSerial_, count});
    facesPending_.store(true, std::memory_order_release);
  }
  return true;
}

MemoryFontEntry* FontEngineLite::LoadData(const uint8_t* bytes, uint64_t length,
                                          const std::wstring& name, int32_t style) {
  const std::wstring folded = FoldCase(name);
  for (auto& d : loadedData_) {
    if (FoldCase(d->entry->name) != folded || !SameBytes(*d->entry->source, bytes, length)) {
      continue;
    }
    ++d->extra;
    if (!d->faces.empty()) {
      auto copy = std::make_unique<LiteFaceRecord>(*d->faces.front());
      copy->style = style;
      d->faces.push_back(std::move(copy));
    }
    return d->entry.get();
  }
  FontSource* source = nullptr;
  for (const auto& s : sources_) {
    if (s->kind == FontSource::kData && SameBytes(*s, bytes, length)) {
      source = s.get();
      break;
    }
  }
  const bool created = source == nullptr;
  if (created) {
    auto fresh = std::make_unique<FontSource>();
    fresh->kind = FontSource::kData;
    fresh->bytes.assign(bytes, bytes + length);
    source = fresh.get();
    sources_.push_front(std::move(fresh));
  }
  FaceList faces;
  if (!ReadFaces(source, name, &dataFaceNames_, &faces) || faces.empty()) {
    DropFaces(&faces, &dataFaceNames_);
    if (created) RemoveSource(source);
    return nullptr;
  }
  if (std::none_of(faces.begin(), faces.end(),
                   [style](const auto& f) { return f->style == style; })) {
    faces.front()->style = style;
  }
  auto data = std::make_unique<LoadedData>();
  data->entry = std::make_unique<MemoryFontEntry>();
  MemoryFontEntry* entry = data->entry.get();
  entry->name = name;
  entry->source = source;
  entry->pub.data = source->bytes.data();
  entry->pub.length = source->bytes.size();
  entry->pub.name = entry->name.c_str();
  entry->pub.id = nullptr;
  ++source->users;
  data->faces = std::move(faces);
  loadedData_.push_back(std::move(data));
  return entry;
}

void FontEngineLite::DropFaces(FaceList* faces, FaceNameMap* names) {
  for (const auto& f : *faces) {
    LiteFaceRecord* record = f.get();
    if (manager_ != nullptr) FTC_Manager_RemoveFaceID(manager_, record);
    for (auto it = names->begin(); it != names->end();) {
      it = it->second == record ? names->erase(it) : std::next(it);
    }
    if (currentFace_ == record) {
      currentFace_ = nullptr;
      selectionKept_ = false;
    }
    if (imageType_.face_id == record) imageType_.face_id = nullptr;
  }
  faces->clear();
}

void FontEngineLite::ReleaseFile(const std::wstring& path) {
  auto it = loadedFiles_.find(FoldCase(path));
  if (it == loadedFiles_.end()) return;
  if (it->second.extra > 0) {
    --it->second.extra;
    return;
  }
  FontSource* source =
      it->second.faces.empty() ? FileSource(path) : it->second.faces.front()->source;
  DropFaces(&it->second.faces, &fileFaceNames_);
  loadedFiles_.erase(it);
  if (source != nullptr) RemoveSource(source);
}

void FontEngineLite::ReleaseData(MemoryFontEntry* entry) {
  auto it = std::find_if(loadedData_.begin(), loadedData_.end(),
                         [entry](const auto& d) { return d->entry.get() == entry; });
  if (it == loadedData_.end()) return;
  if ((*it)->extra > 0) {
    --(*it)->extra;
    return;
  }
  DropFaces(&(*it)->faces, &dataFaceNames_);
  FontSource* source = entry->source;
  loadedData_.erase(it);  // frees the entry
  if (source != nullptr && --source->users <= 0) RemoveSource(source);
}

void FontEngineLite::ClearRegistries() {
  for (auto& f : loadedFiles_) DropFaces(&f.second.faces, &fileFaceNames_);
  for (auto& d : loadedData_) DropFaces(&d->faces, &dataFaceNames_);
  loadedFiles_.clear();
  loadedData_.clear();
  fileNames_.clear();
  memoryNames_.clear();
  charsets_.clear();
  fileFaceNames_.clear();
  dataFaceNames_.clear();
  pendingFaces_.clear();
  facesPending_.store(false, std::memory_order_release);
  sources_.clear();
  defaultFont_.clear();
  currentFace_ = nullptr;
  selectionKept_ = false;
}

// ------------------------------------------------------------ registering

bool FontEngineLite::RegisterFontFile(const wchar_t* name, const wchar_t* path) {
  if (IsWcsEmpty(name) || IsWcsEmpty(path)) return false;
  WriteGuard guard(glyphMutex_, lock_, &generation_);
  if (!started_) return false;
  const std::wstring key = FoldCase(name);
  const std::wstring folded = FoldCase(path);
  auto it = fileNames_.find(key);
  if (it != fileNames_.end()) {
    if (ContainsPath(it->second.paths, folded)) return true;
    ReadPendingFacesLocked();
    for (const std::wstring& p : it->second.paths) ReleaseFile(p);
    it->second.paths.clear();
    if (!LoadFile(path, name, -1)) {
      fileNames_.erase(it);
      return false;
    }
    it->second.paths.push_back(path);
    return true;
  }
  if (!LoadFile(path, name, -1)) return false;
  fileNames_[key] = FileName{name, {path}};
  return true;
}

bool FontEngineLite::RegisterFontFileForType(const wchar_t* name, int32_t style,
                                             const wchar_t* path) {
  if (IsWcsEmpty(name) || IsWcsEmpty(path)) return false;
  const int32_t want = NormalizeFontStyle(style);
  WriteGuard guard(glyphMutex_, lock_, &generation_);
  if (!started_) return false;
  ReadPendingFacesLocked();
  const std::wstring key = FoldCase(name);
  const std::wstring folded = FoldCase(path);
  auto it = fileNames_.find(key);
  if (it != fileNames_.end()) {
    std::vector<std::wstring>& paths = it->second.paths;
    for (const std::wstring& p : paths) {
      if (FoldCase(p) == folded && FileHasStyle(p, want)) return true;
    }
    // Files serving this style, and files left without faces, make way.
    std::vector<std::wstring> kept;
    for (const std::wstring& p : paths) {
      LoadedFile* file = FindLoadedFile(p);
      if (file == nullptr || file->faces.empty() || FileHasStyle(p, want)) {
        ReleaseFile(p);
      } else {
        kept.push_back(p);
      }
    }
    paths = std::move(kept);
  }
  if (!LoadFile(path, name, want)) {
    if (it != fileNames_.end() && it->second.paths.empty()) fileNames_.erase(it);
    return false;
  }
  if (it == fileNames_.end()) it = fileNames_.emplace(key, FileName{name, {}}).first;
  it->second.paths.push_back(path);
  return true;
}

bool FontEngineLite::RegisterFontData(const wchar_t* name, int32_t style, const uint8_t* bytes,
                                      uint64_t length, const wchar_t* id) {
  if (IsWcsEmpty(name) || bytes == nullptr || length == 0) return false;
  const int32_t want = NormalizeFontStyle(style);
  WriteGuard guard(glyphMutex_, lock_, &generation_);
  if (!started_) return false;
  const std::wstring key = FoldCase(name);
  auto it = memoryNames_.find(key);
  if (it != memoryNames_.end()) {
    std::vector<MemoryFontEntry*>& entries = it->second.entries;
    for (MemoryFontEntry* e : entries) {
      if (EntryHasStyle(e, want) && SameBytes(*e->source, bytes, length)) return true;
    }
    std::vector<MemoryFontEntry*> kept;
    for (MemoryFontEntry* e : entries) {
      LoadedData* data = FindLoadedData(e);
      if (data == nullptr || data->faces.empty() || EntryHasStyle(e, want)) {
        ReleaseData(e);
      } else {
        kept.push_back(e);
      }
    }
    entries = std::move(kept);
  }
  MemoryFontEntry* entry = LoadData(bytes, length, name, want);
  if (entry == nullptr) {
    if (it != memoryNames_.end() && it->second.entries.empty()) memoryNames_.erase(it);
    return false;
  }
  if (id != nullptr) {
    entry->id = id;
    entry->hasId = true;
    entry->pub.id = entry->id.c_str();
  }
  if (it == memoryNames_.end()) it = memoryNames_.emplace(key, MemoryName{name, {}}).first;
  it->second.entries.push_back(entry);
  return true;
}

bool FontEngineLite::RegisterFontList(const QV_FONT_LIST_RECORD* records, int32_t count) {
  if (records == nullptr || count < 1 || IsWcsEmpty(records[0].name) ||
      IsWcsEmpty(records[0].path)) {
    return false;
  }
  WriteGuard guard(glyphMutex_, lock_, &generation_);
  if (!started_) return false;
  ReadPendingFacesLocked();
  const std::wstring key = FoldCase(records[0].name);
  std::wstring shown = records[0].name;
  auto it = fileNames_.find(key);
  if (it != fileNames_.end()) {
    shown = it->second.name;
    for (const std::wstring& p : it->second.paths) ReleaseFile(p);
    it->second.paths.clear();
  }
  std::vector<std::wstring> loaded;
  for (int32_t i = 0; i < count; ++i) {
    const QV_FONT_LIST_RECORD& r = records[i];
    const wchar_t* faceName = IsWcsEmpty(r.name) ? records[0].name : r.name;
    if (IsWcsEmpty(r.path) || !LoadFile(r.path, faceName, StyleFromListFlags(r.italic, r.bold))) {
      // Nothing of a half-registered list stays loaded.
      for (const std::wstring& p : loaded) ReleaseFile(p);
      if (it != fileNames_.end()) fileNames_.erase(it);
      return false;
    }
    loaded.push_back(r.path);
  }
  fileNames_[key] = FileName{shown, std::move(loaded)};
  return true;
}

bool FontEngineLite::UnregisterFont(const wchar_t* name) {
  if (IsWcsEmpty(name)) return false;
  WriteGuard guard(glyphMutex_, lock_, &generation_);
  ReadPendingFacesLocked();
  const std::wstring key = FoldCase(name);
  for (auto it = charsets_.begin(); it != charsets_.end();) {
    it = FoldCase(it->second) == key ? charsets_.erase(it) : std::next(it);
  }
  if (FoldCase(defaultFont_) == key) defaultFont_.clear();
  bool found = false;
  auto file = fileNames_.find(key);
  if (file != fileNames_.end()) {
    for (const std::wstring& p : file->second.paths) ReleaseFile(p);
    fileNames_.erase(file);
    found = true;
  }
  auto memory = memoryNames_.find(key);
  if (memory != memoryNames_.end()) {
    for (MemoryFontEntry* e : memory->second.entries) ReleaseData(e);
    memoryNames_.erase(memory);
    found = true;
  }
  return found;
}

bool FontEngineLite::SetCharsetFont(const wchar_t* name, uint32_t charset) {
  if (IsWcsEmpty(name)) return false;
  WriteGuard guard(glyphMutex_, lock_, &generation_);
  if (fileNames_.count(FoldCase(name)) == 0) return false;
  charsets_[charset] = name;
  return true;
}

bool FontEngineLite::SetDefaultFont(const wchar_t* name) {
  if (IsWcsEmpty(name)) return false;
  WriteGuard guard(glyphMutex_, lock_, &generation_);
  if (fileNames_.count(FoldCase(name)) == 0) return false;
  defaultFont_ = name;
  return true;
}

// ------------------------------------------------------------ lookups

const wchar_t* FontEngineLite::GetDefaultFont() {
  ReadGuard guard(lock_);
  if (!defaultFont_.empty()) return defaultFont_.c_str();
  return parent_ != nullptr ? parent_->GetDefaultFont() : nullptr;
}

const wchar_t* FontEngineLite::GetDefaultFontFile() {
  ReadGuard guard(lock_);
  if (!defaultFont_.empty()) {
    auto it = fileNames_.find(FoldCase(defaultFont_));
    if (it != fileNames_.end()) {
      return it->second.paths.empty() ? nullptr : it->second.paths.front().c_str();
    }
  }
  return parent_ != nullptr ? parent_->GetDefaultFontFile() : nullptr;
}

const wchar_t* FontEngineLite::GetFontForCharset(uint32_t charset) {
  ReadGuard guard(lock_);
  auto it = charsets_.find(charset);
  if (it != charsets_.end()) return it->second.c_str();
  return parent_ != nullptr ? parent_->GetFontForCharset(charset) : nullptr;
}

const wchar_t* FontEngineLite::GetFontFileForCharset(uint32_t charset) {
  ReadGuard guard(lock_);
  auto it = charsets_.find(charset);
  if (it != charsets_.end()) {
    auto file = fileNames_.find(FoldCase(it->second));
    if (file != fileNames_.end() && !file->second.paths.empty()) {
      return file->second.paths.front().c_str();
    }
  }
  return parent_ != nullptr ? parent_->GetFontFileForCharset(charset) : nullptr;
}

const wchar_t* FontEngineLite::FindFontFile(const wchar_t* name, int32_t style) {
  if (name == nullptr) return nullptr;
  const int32_t want = NormalizeFontStyle(style);
  ReadPendingFaces();
  ReadGuard guard(lock_);
  const std::wstring key = FoldCase(name);
  auto it = fileNames_.find(key);
  if (it != fileNames_.end() && !it->second.paths.empty()) {
    auto hasStyle = [&](const std::wstring& p) { return FileHasStyle(p, want); };
    return PickByStyle(it->second.paths, hasStyle).c_str();
  }
  auto face = fileFaceNames_.find(key);
  if (face != fileFaceNames_.end()) return face->second->source->path.c_str();
  return parent_ != nullptr ? parent_->FindFontFile(name, 0) : nullptr;
}

const wchar_t* FontEngineLite::FindFamilyByAlias(const wchar_t* path) {
  if (path == nullptr) return nullptr;
  ReadGuard guard(lock_);
  // Asked once per laid-out glyph: no folded copies.
  const size_t length = std::wcslen(path);
  for (const auto& n : fileNames_) {
    for (const std::wstring& p : n.second.paths) {
      if (SameFolded(p, path, length)) return n.second.name.c_str();
    }
  }
  return parent_ != nullptr ? parent_->FindFamilyByAlias(path) : nullptr;
}

const QV_FONT_DATA_ENTRY* FontEngineLite::FindFontData(const wchar_t* name, int32_t style) {
  if (name == nullptr) return nullptr;
  const int32_t want = NormalizeFontStyle(style);
  ReadGuard guard(lock_);
  const std::wstring key = FoldCase(name);
  auto it = memoryNames_.find(key);
  if (it != memoryNames_.end() && !it->second.entries.empty()) {
    auto hasStyle = [&](const MemoryFontEntry* e) { return EntryHasStyle(e, want); };
    return &PickByStyle(it->second.entries, hasStyle)->pub;
  }
  auto face = dataFaceNames_.find(key);
  if (face != dataFaceNames_.end()) {
    for (const auto& d : loadedData_) {
      for (const auto& f : d->faces) {
        if (f.get() == face->second) return &d->entry->pub;
      }
    }
  }
  return parent_ != nullptr ? parent_->FindFontData(name, 0) : nullptr;
}

bool FontEngineLite::IsStarted() {
  ReadGuard guard(lock_);
  return started_;
}

bool FontEngineLite::HoldsFontData(const wchar_t* name, int32_t style,
                                   const QV_FONT_DATA_ENTRY* record) {
  if (IsWcsEmpty(name) || record == nullptr || record->data == nullptr || record->length == 0)
    return false;
  const int32_t want = NormalizeFontStyle(style);
  ReadGuard guard(lock_);
  if (!started_) return false;
  auto it = memoryNames_.find(FoldCase(name));
  if (it == memoryNames_.end()) return false;
  // The test RegisterFontData makes before it changes anything.
  for (const MemoryFontEntry* e : it->second.entries) {
    if (!EntryHasStyle(e, want)) continue;
    const bool same = e->source->bytes.data() == record->data
                          ? e->source->bytes.size() == record->length
                          : SameBytes(*e->source, record->data, record->length);
    if (same) return true;
  }
  return false;
}

const QV_FONT_DATA_ENTRY* FontEngineLite::FindFontRecord(const wchar_t* id) {
  if (id == nullptr) return nullptr;
  ReadGuard guard(lock_);
  for (const auto& d : loadedData_) {
    if (d->entry->hasId && d->entry->id == id) return &d->entry->pub;
  }
  return parent_ != nullptr ? parent_->FindFontRecord(id) : nullptr;
}
