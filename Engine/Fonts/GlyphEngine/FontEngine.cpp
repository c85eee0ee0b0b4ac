#include "Engine/Fonts/GlyphEngine/FontEngine.h"

#include <cwctype>

#include "Engine/Fonts/FontFiles/Header/SharedFontFile.h"
#include "Engine/Fonts/SystemFonts/Header/QVSystemFonts.h"

#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H
#include FT_MODULE_H

#include <cstdlib>
#include <cstring>
#include <new>

#include "Engine/Kernel/Text/Header/KernelUtil.h"

namespace {

// Cache manager limits: faces, sizes, bytes.
constexpr FT_UInt kMaxFaces = 100;
constexpr FT_UInt kMaxSizes = 100;
constexpr FT_ULong kMaxCacheBytes = 1000000;
// A collection header may claim tens of thousands of faces, and opening each
// re-reads its whole offset table; an embedded program must not keep
// registration busy for minutes.
constexpr int32_t kMaxFacesPerFont = 1024;
// SelectFont calls itself once after loading a family; a second round would
// mean the load added nothing it can find.
constexpr int kMaxSelectDepth = 1;

// The standard Latin names whose TrueType counterparts carry the Euro sign.
struct NamePair {
  const wchar_t* standard;
  const wchar_t* trueType;
};
constexpr NamePair kEuroCounterparts[] = {
    {L"Times-Roman", L"Times New Roman"},
    {L"Times-Bold", L"Times New Roman Bold"},
    {L"Times-BoldItalic", L"Times New Roman Bold Italic"},
    {L"Times-Italic", L"Times New Roman Italic"},
    {L"Courier", L"Courier New"},
    {L"Courier-Bold", L"Courier New Bold"},
    {L"Courier-BoldOblique", L"Courier New Bold Italic"},
    {L"Courier-Oblique", L"Courier New Italic"},
    {L"Helvetica", L"Arial"},
    {L"Helvetica-Bold", L"Arial Bold"},
    {L"Helvetica-BoldOblique", L"Arial Bold Italic"},
    {L"Helvetica-Oblique", L"Arial Italic"},
};

// Symbol and formula families that carry no text.
constexpr const wchar_t* kNonTextFamilies[] = {
    L"EU-BX",    L"EU-BZ",     L"EU-FX",       L"EU-FZ",       L"EU-HX",       L"EU-HZ",
    L"Webdings", L"Wingdings", L"Wingdings 2", L"Wingdings 3", L"AdobeCorpID",
};

bool Contains(const std::wstring& text, const wchar_t* part) {
  return text.find(part) != std::wstring::npos;
}

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
  return text.compare(0, std::wcslen(prefix), prefix) == 0;
}

// Fonts known to need their own hinting and no forced auto-hinter.
bool IsTrickyName(const std::wstring& name) {
  return Contains(name, L"HuaTian") || Contains(name, L"MingLi") || StartsWith(name, L"DF") ||
         Contains(name, L"+DF") || StartsWith(name, L"DLC") || Contains(name, L"+DLC");
}

bool HasTable(FT_Face face, FT_ULong tag) {
  FT_ULong length = 0;
  return FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) == 0 && length > 0;
}

// FreeType's patent check answers false whatever the font, so bytecode is
// told by the tables that hold it.
bool UsesBytecode(FT_Face face) { return HasTable(face, TTAG_fpgm) || HasTable(face, TTAG_prep); }

std::wstring FromFontText(const char* text) {
  if (!text) return std::wstring();
  UnicodeString s;
  if (!s.SetUtf8(text, std::strlen(text))) s.SetEncodedText(text, 8, std::strlen(text));
  return std::wstring(s.GetBuffer() ? s.GetBuffer() : L"");
}

std::wstring DisplayName(FT_Face face) {
  if (!face->family_name || !*face->family_name) return std::wstring();
  std::wstring name = FromFontText(face->family_name);
  if (face->style_name && std::strcmp(face->style_name, "Regular") != 0) {
    name += L' ';
    name += FromFontText(face->style_name);
  }
  return name;
}

bool SameTagIgnoringCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char ca = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a - 'A' + 'a') : *a;
    char cb = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b - 'A' + 'a') : *b;
    if (ca != cb) return false;
    if (!ca) return true;
  }
}

}  // namespace

void FreeOutlineNodes(QV_OUTLINE* outline) {
  if (!outline) return;
  QV_OUTLINE_NODE* node = outline->first;
  while (node) {
    QV_OUTLINE_NODE* next = node->next;
    std::free(node);
    node = next;
  }
  outline->first = nullptr;
}

FontEngine::FontEngine(IQVFontManager* manager) : manager_(manager) {
  std::memset(&conversion_, 0, sizeof(conversion_));
}

FontEngine::~FontEngine() {
  familyCharsets_.clear();
  failures_.clear();
  if (started_) Shutdown();
}

FT_Error FontEngine::RequestFace(FTC_FaceID id, FT_Library library, FT_Pointer guard,
                                 FT_Face* face) {
  if (!id) return -1;
  const FaceRecord* record = static_cast<const FaceRecord*>(id);
  // The cache manager opens faces inside glyph lookups too.
  GlyphAllocationUncapped open(static_cast<GlyphAllocationGuard*>(guard));
  if (record->kind == 1) {
    UnicodeString path(record->path.c_str());
    return OpenSharedFontFace(library, path.GetSysString(), record->faceIndex, face);
  }
  if (!record->data) return FT_Err_Invalid_Argument;
  return FT_New_Memory_Face(library, record->data->data(), static_cast<FT_Long>(record->size),
                            record->faceIndex, face);
}

void FontEngine::Initialize() {
  if (started_) return;
  allocations_ = GlyphAllocationGuard();
  memory_.user = &allocations_;
  memory_.alloc = GlyphMemoryAlloc;
  memory_.free = GlyphMemoryFree;
  memory_.realloc = GlyphMemoryRealloc;
  if (FT_New_Library(&memory_, &library_) != 0) {
    library_ = nullptr;
    return;
  }
  FT_Add_Default_Modules(library_);
  FT_Set_Default_Properties(library_);
  if (FTC_Manager_New(library_, kMaxFaces, kMaxSizes, kMaxCacheBytes, &FontEngine::RequestFace,
                      &allocations_, &cacheManager_) != 0 ||
      FTC_SBitCache_New(cacheManager_, &sbitCache_) != 0 ||
      FTC_ImageCache_New(cacheManager_, &imageCache_) != 0 ||
      FTC_CMapCache_New(cacheManager_, &cmapCache_) != 0) {
    if (cacheManager_) FTC_Manager_Done(cacheManager_);
    cacheManager_ = nullptr;
    FT_Done_Library(library_);
    library_ = nullptr;
    return;
  }
  FT_Bitmap_Init(&conversion_);
  started_ = true;
}

void FontEngine::Shutdown() {
  if (cacheManager_) FTC_Manager_Done(cacheManager_);
  cacheManager_ = nullptr;
  imageCache_ = nullptr;
  sbitCache_ = nullptr;
  cmapCache_ = nullptr;
  if (library_) {
    FT_Bitmap_Done(library_, &conversion_);
    FT_Done_Library(library_);
  }
  library_ = nullptr;
  masks_.Clear();
  records_.clear();
  // The slots name record positions, which are gone with the records.
  for (CharsetSlot& slot : slots_) {
    slot.loaded = false;
    slot.record = -1;
  }
  size_ = nullptr;
  face_ = nullptr;
  record_ = nullptr;
  imageType_.face_id = nullptr;
  started_ = false;
}

void FontEngine::SetFontManager(IQVFontManager* manager) { manager_ = manager; }

void FontEngine::AddFaceRecords(FT_Face first, int32_t count, const FaceRecord& base,
                                const std::function<FT_Error(int32_t, FT_Face*)>& open) {
  for (int32_t i = 0; i < count && i < kMaxFacesPerFont; ++i) {
    FT_Face face = first;
    if (i > 0 && open(i, &face) != 0) continue;
    auto record = std::make_unique<FaceRecord>();
    record->kind = base.kind;
    record->path = base.path;
    record->name = base.name;
    record->data = base.data;
    record->size = base.size;
    record->faceIndex = i;
    std::memcpy(record->programTag, base.programTag, sizeof(record->programTag));
    record->encoding = base.encoding;
    record->programHandle = base.programHandle;
    record->programKey = base.programKey;
    record->usesBytecode = UsesBytecode(face);
    if (base.kind == 1) {
      record->displayName = DisplayName(face);
      record->trickyName = IsTrickyName(record->displayName);
    } else {
      record->trickyName = IsTrickyName(record->name);
    }
    records_.push_back(std::move(record));
    FT_Done_Face(face);
  }
  if (count <= 0) FT_Done_Face(first);
  // The faces were opened in the current face's place.
  size_ = nullptr;
  face_ = nullptr;
}

int32_t FontEngine::LoadFontFile(const std::wstring& path) {
  if (!library_ || path.empty()) return -1;
  UnicodeString wide(path.c_str());
  const char* sys = wide.GetSysString();
  if (!sys) return -1;
  std::string narrow(sys);
  FT_Face face = nullptr;
  if (OpenSharedFontFace(library_, narrow.c_str(), 0, &face) != 0) return -1;
  int32_t count = static_cast<int32_t>(face->num_faces);
  if (count <= 0) {
    FT_Done_Face(face);
    size_ = nullptr;
    face_ = nullptr;
    return count;
  }
  FaceRecord base;
  base.kind = 1;
  base.path = path;
  base.programKey = -1;
  AddFaceRecords(face, count, base, [&](int32_t index, FT_Face* out) {
    return OpenSharedFontFace(library_, narrow.c_str(), index, out);
  });
  return count;
}

int32_t FontEngine::FindLoadedFile(const wchar_t* family) {
  if (!manager_) return 0;
  UnicodeString path;
  if (manager_->GetFontFile(family, &path, nullptr) != 1 || path.GetLength() == 0) return 0;
  for (size_t i = records_.size(); i-- > 0;) {
    const FaceRecord& r = *records_[i];
    if (r.kind == 1 && WcsCaseCompare(r.path.c_str(), path.GetBuffer()) == 0) return 3;
  }
  return 0;
}

int32_t FontEngine::FindLoadedEmbedded(const wchar_t* name, uint32_t length, void* handle,
                                       int32_t key, const char* tag) {
  for (size_t i = records_.size(); i-- > 0;) {
    const FaceRecord& r = *records_[i];
    if (r.kind < 2 || r.kind > 5 || WcsCaseCompare(r.name.c_str(), name) != 0) continue;
    if (r.size != length || r.programKey != key) return 2;
    if (SameTagIgnoringCase(r.programTag, tag)) return r.programHandle == handle ? 3 : 1;
  }
  return 0;
}

int32_t FontEngine::AddEmbeddedFont(const wchar_t* name, const uint8_t* data, uint32_t length,
                                    int32_t programKind, const char* programTag,
                                    void* programHandle, int32_t programKey, int32_t encoding) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (!data || !library_) return 0;
  const wchar_t* safeName = name ? name : L"";
  const char* tag = programTag ? programTag : "";
  if (FindLoadedEmbedded(safeName, length, programHandle, programKey, tag) == 3) return 1;
  std::shared_ptr<std::vector<uint8_t>> bytes;
  try {
    bytes = std::make_shared<std::vector<uint8_t>>(data, data + length);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(library_, bytes->data(), static_cast<FT_Long>(length), 0, &face) != 0) {
    return 0;
  }
  FaceRecord base;
  base.kind = programKind >= 0 && programKind <= 3 ? programKind + 2 : 0;
  base.name = safeName;
  base.data = bytes;
  base.size = length;
  std::strncpy(base.programTag, tag, sizeof(base.programTag) - 1);
  base.encoding = encoding;
  base.programHandle = programHandle;
  base.programKey = programKey;
  int32_t count = static_cast<int32_t>(face->num_faces);
  if (base.kind == 0) {
    FT_Done_Face(face);
    size_ = nullptr;
    face_ = nullptr;
    return 1;
  }
  AddFaceRecords(face, count, base, [&](int32_t index, FT_Face* out) {
    return FT_New_Memory_Face(library_, bytes->data(), static_cast<FT_Long>(length), index, out);
  });
  return 1;
}

bool FontEngine::InFailures(const wchar_t* family) const {
  for (const std::wstring& f : failures_) {
    if (WcsCaseCompare(f.c_str(), family) == 0) return true;
  }
  return false;
}

int32_t FontEngine::LoadFamilyUnlocked(const wchar_t* family, int32_t charset) {
  if (IsWcsEmpty(family)) return 0;
  if (InFailures(family)) return 0;
  familyCharsets_.emplace(family, charset);
  if (FindLoadedFile(family) != 0) return 1;
  UnicodeString path;
  if (manager_ && manager_->GetFontFile(family, &path, nullptr) == 1 && path.GetLength() > 0) {
    if (LoadFontFile(path.GetBuffer()) == -1) {
      failures_.push_back(family);
      return 0;
    }
    return 1;
  }
  failures_.push_back(family);
  return 0;
}

int32_t FontEngine::LoadFamily(const wchar_t* family, int32_t* /*styleOut*/, int32_t charset,
                               void* /*unused*/, int32_t lock) {
  if (lock) {
    std::lock_guard<std::mutex> hold(mutex_);
    return LoadFamilyUnlocked(family, charset);
  }
  return LoadFamilyUnlocked(family, charset);
}

void FontEngine::RegisterCharsetFamily(const wchar_t* family, int32_t charset) {
  if (IsWcsEmpty(family)) return;
  familyCharsets_[family] = charset;
  if (!manager_) return;
  UnicodeString canonical;
  const wchar_t* name = family;
  if (manager_->GetCanonicalFamily(family, &canonical) != 0 && canonical.GetLength() > 0) {
    name = canonical.GetBuffer();
  }
  std::vector<UnicodeString> aliases;
  manager_->GetFamilyAliases(name, &aliases);
  for (size_t i = aliases.size(); i-- > 0;) {
    if (aliases[i].GetLength() > 0) familyCharsets_[aliases[i].GetBuffer()] = charset;
  }
}

FontEngine::CharsetSlot* FontEngine::SlotOf(int32_t charset) {
  for (CharsetSlot& slot : slots_) {
    if (slot.charset == charset) return &slot;
  }
  return nullptr;
}

int32_t FontEngine::SetDefaultFont(const wchar_t* family, int32_t charset, int32_t /*unused*/) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (!manager_ || manager_->SetDefaultFont(family, charset) == 0) return 0;
  const wchar_t* defaultFamily = manager_->GetDefaultFamily(charset);
  const wchar_t* defaultFile = manager_->GetDefaultFile(charset);
  if (!defaultFamily || !defaultFile) return 0;
  std::wstring file(defaultFile);
  int32_t found = FindLoadedFile(defaultFamily);
  if (found == 3 || (found == 0 && LoadFontFile(file) != -1)) {
    for (size_t i = 0; i < records_.size(); ++i) {
      const FaceRecord& r = *records_[i];
      if (r.kind != 1 || WcsCaseCompare(r.path.c_str(), file.c_str()) != 0) continue;
      CharsetSlot* slot = SlotOf(charset);
      if (!slot) return 0;
      slot->loaded = true;
      slot->record = static_cast<int32_t>(i);
      return 1;
    }
    return 1;
  }
  return 1;
}

void FontEngine::MakeCurrent(FaceRecord* record) {
  imageType_.face_id = record;
  record_ = record;
}

bool FontEngine::SwitchToInstalledCjk(const wchar_t* family) {
  // Gothic, hei and the like are sans faces; mincho, song, ming, kai and
  // fangsong serif ones.
  std::wstring name = family ? family : L"";
  for (wchar_t& ch : name) ch = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(ch)));
  bool sans = false;
  for (const wchar_t* word : {L"gothic", L"goth", L"hei", L"sans", L"gulim", L"dotum", L"yuan"})
    sans = sans || name.find(word) != std::wstring::npos;
  int32_t& cached = installedCjk_[sans ? 1 : 0];
  if (cached == -1) {
    cached = -2;
    if (const wchar_t* file = QVSystemFonts::CjkFont(QVSystemFonts::kRegular, sans)) {
      const int32_t before = static_cast<int32_t>(records_.size());
      if (LoadFontFile(file) > 0 && static_cast<int32_t>(records_.size()) > before) cached = before;
    }
  }
  if (cached < 0 || static_cast<size_t>(cached) >= records_.size()) return false;
  MakeCurrent(records_[static_cast<size_t>(cached)].get());
  return true;
}

int32_t FontEngine::SwitchToFallback(int32_t charset) {
  CharsetSlot* slot = SlotOf(charset);
  if (!slot) return 0;
  if (!slot->loaded && charset != 0 && (!manager_ || !manager_->GetDefaultFile(charset))) {
    // A CJK charset the host gave no font: the installed CJK face.
    return SwitchToInstalledCjk(askedFamily_.c_str()) ? 1 : 0;
  }
  if (!slot->loaded) {
    const wchar_t* file = manager_ ? manager_->GetDefaultFile(charset) : nullptr;
    int32_t before = static_cast<int32_t>(records_.size());
    int32_t count = file ? LoadFontFile(file) : -1;
    if (count <= 0 || static_cast<int32_t>(records_.size()) <= before) {
      slot->loaded = false;
      slot->record = 0;
      return 0;
    }
    slot->loaded = true;
    slot->record = before;
    RegisterCharsetFamily(manager_->GetDefaultFamily(charset), charset);
  }
  if (slot->record < 0 || static_cast<size_t>(slot->record) >= records_.size()) return 0;
  FaceRecord* record = records_[slot->record].get();
  MakeCurrent(record);
  selection_.family = record->displayName;
  return 1;
}

int32_t FontEngine::FamilyCharset(const wchar_t* family) const {
  if (!family) return 134;
  auto it = familyCharsets_.find(family);
  return it == familyCharsets_.end() ? 134 : it->second;
}

int32_t FontEngine::SelectFont(const wchar_t* family, int32_t systemFlag, void* programHandle,
                               int32_t programKey, bool cjk) {
  ++selectCount_;
  return SelectFontImpl(family, systemFlag, programHandle, programKey, cjk, 0);
}

int32_t FontEngine::SelectFontImpl(const wchar_t* family, int32_t systemFlag, void* handle,
                                   int32_t key, bool cjk, int depth) {
  if (IsWcsEmpty(family)) return 0;
  askedFamily_ = family;
  if ((systemFlag & 1) == 0) {
    for (auto& r : records_) {
      if (r->kind >= 2 && r->kind <= 5 && WcsCaseCompare(r->name.c_str(), family) == 0 &&
          r->programHandle == handle && r->programKey == key) {
        MakeCurrent(r.get());
        return 1;
      }
    }
    return 0;
  }
  if (euro_) {
    for (const NamePair& pair : kEuroCounterparts) {
      if (std::wcscmp(pair.standard, family) != 0) continue;
      if (LoadFamilyUnlocked(pair.trueType, 0) == 1) {
        return SelectFontImpl(pair.trueType, 1, nullptr, -1, false, depth);
      }
      break;
    }
  }
  int32_t charset = FamilyCharset(family);
  if (InFailures(family)) return SwitchToFallback(charset);
  UnicodeString path;
  bool resolved =
      manager_ && manager_->GetFontFile(family, &path, nullptr) == 1 && path.GetLength() > 0;
  if (resolved) {
    for (auto& r : records_) {
      if (r->kind == 1 && WcsCaseCompare(r->path.c_str(), path.GetBuffer()) == 0) {
        MakeCurrent(r.get());
        return 1;
      }
    }
    if (depth < kMaxSelectDepth && LoadFamilyUnlocked(family, charset) == 1) {
      return SelectFontImpl(family, 1, nullptr, -1, false, depth + 1);
    }
  }
  (void)cjk;
  return SwitchToFallback(charset);
}

int32_t FontEngine::ApplySize() {
  if (!imageType_.face_id || !cacheManager_) return 0;
  if (SizeIsCurrent()) return 1;
  FTC_ScalerRec scaler = {};
  scaler.face_id = imageType_.face_id;
  scaler.width = imageType_.width;
  scaler.height = imageType_.height;
  scaler.pixel = 1;
  FT_Size size = nullptr;
  if (FTC_Manager_LookupSize(cacheManager_, &scaler, &size) != 0 || !size) {
    size_ = nullptr;
    face_ = nullptr;
    return 0;
  }
  size_ = size;
  face_ = size->face;
  sizedId_ = imageType_.face_id;
  sizedWidth_ = imageType_.width;
  sizedHeight_ = imageType_.height;
  return 1;
}

bool FontEngine::HasFace() { return face_ != nullptr; }

int32_t FontEngine::ResetFont() {
  selection_.family.clear();
  selection_.embedded = 0;
  selection_.handle = nullptr;
  selection_.key = -1;
  selection_.charset = -1;
  style_ = 0;
  return 1;
}

bool FontEngine::IsCJKRequest(const QV_GLYPH_REQUEST* request) {
  if (!request) return false;
  uint32_t u = static_cast<uint32_t>(request->unicode);
  if (u >= 0x4E00 && u <= 0xE400) return true;
  return request->code > 4095;
}

bool FontEngine::IsTextFamily(const wchar_t* family) {
  if (!family) return true;
  std::wstring name(family);
  for (const wchar_t* part : kNonTextFamilies) {
    if (Contains(name, part)) return false;
  }
  return true;
}

bool FontEngine::ApplySpec(const QV_FONT_SPEC& fontSpec, const QV_GLYPH_REQUEST& request) {
  const wchar_t* family = fontSpec.family ? fontSpec.family : L"";
  if (SelectionMatches(fontSpec)) return true;
  if (SelectFont(family, fontSpec.embedded == 0 ? 1 : 0, fontSpec.programHandle,
                 fontSpec.programKey, IsCJKRequest(&request)) == 0) {
    return false;
  }
  selection_.family = family;
  selection_.charset = fontSpec.charset;
  selection_.embedded = fontSpec.embedded;
  selection_.handle = fontSpec.programHandle;
  selection_.key = fontSpec.programKey;
  selection_.vertical = fontSpec.vertical;
  return true;
}

IQVFontEngine* CreateFontEngine(IQVFontManager* manager) {
  return new (std::nothrow) FontEngine(manager);
}
