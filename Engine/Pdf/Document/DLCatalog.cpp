#include "Engine/Pdf/Header/DLCatalog.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "Engine/Kernel/Text/Header/KernelUtil.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"
#include "Engine/Pdf/Header/DLOutline.h"
#include "Engine/Pdf/Header/DLPage.h"
#include "Engine/Pdf/Header/ICommonStream.h"
#include "Engine/Pdf/Header/OLObject.h"
#include "Engine/Pdf/Header/PDFNameTable.h"
#include "Engine/Pdf/Header/PDFParser.h"
#include "Engine/Pdf/Header/PDFUtil.h"

namespace {

OLDict* AsDict(OLObject* o) {
  return o != nullptr && o->GetType() == OL_DICT ? static_cast<OLDict*>(o) : nullptr;
}

const char* StringText(OLObject* o, std::string* out) {
  if (o == nullptr || o->GetType() != OL_STRING) return nullptr;
  auto* s = static_cast<OLString*>(o);
  out->assign(reinterpret_cast<const char*>(s->GetBytes()), static_cast<size_t>(s->GetLength()));
  return out->c_str();
}

int32_t CompareName(const char* name, const std::string& key) {
  return std::strcmp(name, key.c_str());
}

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '.' || c == ':' || (static_cast<unsigned char>(c) >= 0x80);
}

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// XML's five entities and character references; others stay as written.
std::string DecodeEntities(const std::string& in) {
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '&') {
      out.push_back(in[i]);
      continue;
    }
    size_t semi = in.find(';', i);
    if (semi == std::string::npos || semi - i > 12) {
      out.push_back('&');
      continue;
    }
    std::string e = in.substr(i + 1, semi - i - 1);
    uint32_t cp = 0;
    bool ok = true;
    if (e == "amp") cp = '&';
    else if (e == "lt") cp = '<';
    else if (e == "gt") cp = '>';
    else if (e == "quot") cp = '"';
    else if (e == "apos") cp = '\'';
    else if (e.size() > 1 && e[0] == '#') {
      char* end = nullptr;
      bool hex = e[1] == 'x' || e[1] == 'X';
      unsigned long v = std::strtoul(e.c_str() + (hex ? 2 : 1), &end, hex ? 16 : 10);
      ok = end != nullptr && *end == 0 && v > 0 && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF);
      cp = static_cast<uint32_t>(v);
    } else {
      ok = false;
    }
    if (!ok) {
      out.push_back('&');
      continue;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    i = semi;
  }
  return out;
}

// The value of the first whole occurrence of the key, as element content
// or as an attribute; false when there is none or it is empty.
bool FindXmpValue(const std::string& data, const char* key, std::string* value) {
  size_t keyLength = std::strlen(key);
  for (size_t at = data.find(key); at != std::string::npos; at = data.find(key, at + 1)) {
    size_t end = at + keyLength;
    if (end >= data.size() || IsNameChar(data[end])) continue;
    if (at > 0 && IsNameChar(data[at - 1])) continue;
    if (at > 0 && data[at - 1] == '/') continue;  // a closing tag
    size_t p = end;
    while (p < data.size() && IsXmlSpace(data[p])) ++p;
    std::string raw;
    if (p < data.size() && data[p] == '=') {
      ++p;
      while (p < data.size() && IsXmlSpace(data[p])) ++p;
      if (p >= data.size() || (data[p] != '"' && data[p] != '\'')) return false;
      size_t close = data.find(data[p], p + 1);
      if (close == std::string::npos) return false;
      raw = data.substr(p + 1, close - p - 1);
    } else {
      if (at == 0 || data[at - 1] != '<') continue;
      size_t gt = data.find('>', end);
      if (gt == std::string::npos || data[gt - 1] == '/') return false;
      size_t lt = data.find('<', gt + 1);
      if (lt == std::string::npos) return false;
      raw = data.substr(gt + 1, lt - gt - 1);
    }
    bool blank = true;
    for (char c : raw)
      if (!IsXmlSpace(c)) blank = false;
    if (blank) return false;
    *value = DecodeEntities(raw);
    return true;
  }
  return false;
}

}  // namespace

OLObject* PDFNameTree::Lookup(const char* name) {
  if (root_ == nullptr || name == nullptr) return nullptr;
  OLDict* node = root_;
  std::set<OLDict*> seen;
  for (int32_t depth = 0; node != nullptr && depth < kMaxNameTreeDepth; ++depth) {
    // A node seen before ends the search: a /Kids cycle.
    if (!seen.insert(node).second) return nullptr;
    OLObject* names = node->Get(pdfname::Names);
    if (names != nullptr && names->GetType() == OL_ARRAY && static_cast<OLArray*>(names)->GetCount() >= 2) {
      auto* a = static_cast<OLArray*>(names);
      int32_t lo = 0, hi = a->GetCount() / 2 - 1;
      std::string key;
      while (lo <= hi) {
        int32_t mid = lo + (hi - lo) / 2;
        if (StringText(a->Get(2 * mid), &key) == nullptr) return nullptr;
        int32_t c = CompareName(name, key);
        if (c == 0) return a->Get(2 * mid + 1);
        if (c < 0) hi = mid - 1;
        else lo = mid + 1;
      }
      return nullptr;
    }
    OLObject* k = node->Get(pdfname::Kids);
    if (k == nullptr || k->GetType() != OL_ARRAY) return nullptr;
    auto* kids = static_cast<OLArray*>(k);
    int32_t lo = 0, hi = kids->GetCount() - 1;
    OLDict* next = nullptr;
    while (lo <= hi) {
      int32_t mid = lo + (hi - lo) / 2;
      OLDict* kid = AsDict(kids->Get(mid));
      if (kid == nullptr) return nullptr;
      int32_t side = 0;  // -1 before, 1 after, 0 inside
      OLObject* l = kid->Get(pdfname::Limits);
      std::string low, high;
      if (l != nullptr && l->GetType() == OL_ARRAY && StringText(static_cast<OLArray*>(l)->Get(0), &low) &&
          StringText(static_cast<OLArray*>(l)->Get(1), &high)) {
        if (CompareName(name, low) < 0) side = -1;
        else if (CompareName(name, high) > 0) side = 1;
      }
      if (side < 0) hi = mid - 1;
      else if (side > 0) lo = mid + 1;
      else {
        next = kid;
        break;
      }
    }
    node = next;
  }
  return nullptr;
}

DLCatalog::DLCatalog(DLDoc* document) : document_(document) {}

DLCatalog::~DLCatalog() { Clear(); }

bool DLCatalog::PageExists(int32_t index) const {
  return pages_ != nullptr && index >= 0 && index < count_ && pages_[index] != nullptr;
}

bool DLCatalog::Load(PDFParser* parser, SLResourceCache* cache) {
  Clear();
  parser_ = parser;
  loaded_ = true;
  cache_ = cache;
  linearNode_.Init(this, parser, nullptr, nullptr, nullptr, 0);
  OLObject* root = parser != nullptr ? parser->GetObject(parser->GetRootNum(), parser->GetRootGen()) : nullptr;
  root_ = AsDict(root);
  if (root_ == nullptr) {
    loaded_ = false;
    return false;
  }
  OLObject* pagesObject = root_->Get(pdfname::Pages);
  OLDict* pages = AsDict(pagesObject);
  // Every page is an object of its own, so no file holds more pages than
  // objects; a larger count is counted by a bounded walk instead.
  int32_t limit = parser->GetEntryCount();
  int32_t count = -1;
  if (parser->IsLinearized() && parser->HintsLoaded()) {
    int32_t n = parser->GetLinearPageCount();
    if (n >= 0 && n <= limit) count = n;
  }
  // /Count may be wrong or missing: the tree's leaves are counted.
  if (count < 0 && pages != nullptr) count = DLPageTree::CountPages(pages, limit, 0);
  if (count < 0) {
    loaded_ = false;
    root_ = nullptr;
    return false;
  }
  count_ = count;
  pages_ = static_cast<DLPage**>(std::calloc(count_ > 0 ? static_cast<size_t>(count_) : 1, sizeof(DLPage*)));
  if (pages_ == nullptr) {
    count_ = 0;
    loaded_ = false;
    return false;
  }
  cropCache_.assign(static_cast<size_t>(count_), nullptr);
  mediaCache_.assign(static_cast<size_t>(count_), nullptr);
  if (pages != nullptr) {
    EnterNode(pages);
    tree_.Init(this, parser, pages, nullptr, nullptr, 0);
  }
  std::string lang;
  if (StringText(root_->Get(pdfname::Lang), &lang) != nullptr)
    parser->SetLanguageVariant(ChineseVariantFromLang(lang.c_str()));
  dests_ = AsDict(root_->Get(pdfname::Dests));
  OLDict* names = AsDict(root_->Get(pdfname::Names));
  OLDict* nameDests = names != nullptr ? AsDict(names->Get(pdfname::Dests)) : nullptr;
  if (nameDests != nullptr) nameTree_ = new PDFNameTree(nameDests, parser);
  if (OLDict* outlines = AsDict(root_->Get(pdfname::Outlines))) {
    auto* outline = new DLOutline;
    if (outline->Load(parser, outlines, this)) {
      outline->Retain();
      outline_ = outline;
    } else {
      delete outline;
    }
  }
  OLDict* form = AsDict(root_->Get(pdfname::AcroForm));
  if (form != nullptr) {
    fieldTypes_ = new std::vector<int32_t>;
    OLObject* f = form->Get(pdfname::Fields);
    if (f != nullptr && f->GetType() == OL_ARRAY) {
      auto* fields = static_cast<OLArray*>(f);
      for (int32_t i = 0; i < fields->GetCount(); ++i) {
        OLDict* field = AsDict(fields->Get(i));
        if (field == nullptr) continue;
        int32_t type = DL_FIELD_OTHER;
        OLObject* ft = field->Get(pdfname::FT);
        if (ft != nullptr && ft->GetType() == OL_NAME) {
          const char* n = static_cast<OLName*>(ft)->GetName();
          if (std::strcmp(n, "Btn") == 0) type = DL_FIELD_BUTTON;
          else if (std::strcmp(n, "Tx") == 0) type = DL_FIELD_TEXT;
          else if (std::strcmp(n, "Ch") == 0) type = DL_FIELD_CHOICE;
          else if (std::strcmp(n, "Sig") == 0) type = DL_FIELD_SIGNATURE;
        }
        fieldTypes_->push_back(type);
      }
    }
  }
  return true;
}

void DLCatalog::Clear() {
  if (outline_ != nullptr) outline_->Release();
  outline_ = nullptr;
  std::lock_guard<std::mutex> lock(pageMutex_);
  ReleaseAllLocked();
  std::free(pages_);
  pages_ = nullptr;
  for (QV_BOX* b : cropCache_) delete b;
  for (QV_BOX* b : mediaCache_) delete b;
  cropCache_.clear();
  mediaCache_.clear();
  delete fieldTypes_;
  fieldTypes_ = nullptr;
  delete nameTree_;
  nameTree_ = nullptr;
  loaded_ = false;
}

DLPage* DLCatalog::GetPage(int32_t index) {
  std::lock_guard<std::mutex> lock(pageMutex_);
  return GetPageLocked(index);
}

DLPage* DLCatalog::AcquirePage(int32_t index) {
  std::lock_guard<std::mutex> lock(pageMutex_);
  DLPage* page = GetPageLocked(index);
  if (page != nullptr) page->AddRef();
  return page;
}

DLPage* DLCatalog::GetPageLocked(int32_t index) {
  if (parser_ != nullptr) parser_->SetThreadPage(index + 1);
  if (index < 0 || index >= count_ || pages_ == nullptr) return nullptr;
  if (pages_[index] != nullptr) {
    pages_[index]->LoadPageInfo();
    return pages_[index];
  }
  if (DLPage* page = LoadLinearizedPage(index)) return page;
  tree_.LoadPage(index);
  return pages_[index];
}

DLPage* DLCatalog::LoadLinearizedPage(int32_t index) {
  if (index < 0 || index >= count_ || pages_ == nullptr) return nullptr;
  if (parser_ != nullptr && parser_->IsLinearized() && parser_->HintsLoaded() && pages_[index] == nullptr) {
    int32_t number = parser_->GetLinearPageObject(index);
    OLDict* dict = number > 0 ? AsDict(parser_->GetObject(number, 0)) : nullptr;
    if (dict != nullptr) {
      OLObject* t = dict->Get(pdfname::Type);
      if (t != nullptr && t->GetType() == OL_NAME && static_cast<OLName*>(t)->Is(pdfname::Page)) {
        // The page's attributes come from its own ancestry when the tree
        // indexed it there, else from the defaults.
        DLPageTree* node = &linearNode_;
        if (DLPageTree* found = tree_.FindNode(index); found != nullptr && found->GetObjectNumber(index) == number)
          node = found;
        CreatePage(parser_, dict, node, index, cache_);
      }
    }
  }
  return pages_[index];
}

int32_t DLCatalog::CreatePage(PDFParser* parser, OLDict* dict, DLPageTree* node, int32_t index,
                              SLResourceCache* cache) {
  if (index < 0 || index >= count_ || pages_ == nullptr) return 0;
  auto* page = new DLPage(parser, dict, node, index, cache != nullptr ? cache : cache_, document_, this);
  page->AddRef();
  if (pages_[index] != nullptr) pages_[index]->ReleaseHeld();
  pages_[index] = page;
  page->LoadPageInfo();
  QV_BOX crop, media;
  page->GetPageBox(QVP_BOX_SIZE, &crop);
  page->GetPageBox(QVP_BOX_MEDIA, &media);
  delete cropCache_[static_cast<size_t>(index)];
  delete mediaCache_[static_cast<size_t>(index)];
  cropCache_[static_cast<size_t>(index)] = new QV_BOX(crop);
  mediaCache_[static_cast<size_t>(index)] = new QV_BOX(media);
  return 1;
}

DLPage* DLCatalog::GetLoadedPage(int32_t index) {
  std::lock_guard<std::mutex> lock(pageMutex_);
  return index >= 0 && index < count_ && pages_ != nullptr ? pages_[index] : nullptr;
}

DLPage* DLCatalog::GetRecentPage(int32_t index) {
  if (index < 0 || index >= count_) return nullptr;
  std::lock_guard<std::mutex> lock(pageMutex_);
  if (recent_[0] == index && pages_[index] != nullptr) return pages_[index];
  for (int32_t i = 1; i < 5; ++i) {
    if (recent_[i] == index && pages_[index] != nullptr) {
      for (int32_t j = i; j > 0; --j) recent_[j] = recent_[j - 1];
      recent_[0] = index;
      return pages_[index];
    }
  }
  if (recent_[4] >= 0 && recent_[4] < count_ && pages_[recent_[4]] != nullptr) {
    DLPage* old = pages_[recent_[4]];
    pages_[recent_[4]] = nullptr;
    old->ReleaseHeld();
  }
  recent_[4] = -1;
  DLPage* page = GetPageLocked(index);
  if (page == nullptr) return nullptr;
  for (int32_t j = 4; j > 0; --j) recent_[j] = recent_[j - 1];
  recent_[0] = index;
  return page;
}

void DLCatalog::RemoveRecent(int32_t index) {
  for (int32_t i = 0; i < 5; ++i) {
    if (recent_[i] != index) continue;
    for (int32_t j = i; j < 4; ++j) recent_[j] = recent_[j + 1];
    recent_[4] = -1;
    return;
  }
}

void DLCatalog::RemovePage(int32_t index, DLPage* page) {
  std::lock_guard<std::mutex> lock(pageMutex_);
  RemovePageHeld(index, page);
}

void DLCatalog::RemovePageHeld(int32_t index, DLPage* page) {
  if (index < 0 || index >= count_ || pages_ == nullptr) return;
  if (page != nullptr && pages_[index] != page) return;
  pages_[index] = nullptr;
  RemoveRecent(index);
}

void DLCatalog::ReleaseAllPages() {
  std::lock_guard<std::mutex> lock(pageMutex_);
  ReleaseAllLocked();
}

void DLCatalog::ReleaseAllLocked() {
  for (int32_t& r : recent_) r = -1;
  if (pages_ == nullptr) return;
  for (int32_t i = 0; i < count_; ++i) {
    DLPage* page = pages_[i];
    if (page == nullptr) continue;
    pages_[i] = nullptr;
    page->ReleaseHeld();
  }
}

int32_t DLCatalog::FindPageIndex(int32_t number, int32_t /*generation*/) {
  std::lock_guard<std::mutex> lock(pageMutex_);
  if (pageIndex_.empty()) {
    for (int32_t i = 0; i < count_; ++i) {
      DLPage* page = GetPageLocked(i);
      if (page != nullptr) pageIndex_.emplace(page->GetObjectId().number, i);
    }
  }
  auto it = pageIndex_.find(number);
  return it != pageIndex_.end() ? it->second : -1;
}

const QV_BOX* DLCatalog::GetCropBox(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= cropCache_.size()) return nullptr;
  std::lock_guard<std::mutex> lock(pageMutex_);
  if (cropCache_[static_cast<size_t>(index)] == nullptr) GetPageLocked(index);
  return cropCache_[static_cast<size_t>(index)];
}

const QV_BOX* DLCatalog::GetMediaBox(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= mediaCache_.size()) return nullptr;
  std::lock_guard<std::mutex> lock(pageMutex_);
  if (mediaCache_[static_cast<size_t>(index)] == nullptr) GetPageLocked(index);
  return mediaCache_[static_cast<size_t>(index)];
}

OLObject* DLCatalog::FindNamedDestination(const char* name) {
  if (name == nullptr) return nullptr;
  if (dests_ != nullptr) {
    OLObject* v = dests_->GetByName(name);
    if (v != nullptr && v->GetType() != OL_NULL && v->GetType() != OL_BASE) return v;
  }
  if (nameTree_ != nullptr && nameTree_->GetRoot() != nullptr) return nameTree_->Lookup(name);
  return nullptr;
}

bool DLCatalog::ReadXmpInfo(QVP_DOCINFO** out) {
  if (root_ == nullptr || out == nullptr) return false;
  OLObject* m = root_->Get(pdfname::Metadata);
  if (m == nullptr || m->GetType() != OL_STREAM) return false;
  // Read decoded whatever the filters, so compressed and encrypted packets
  // count too.
  ICommonStream* data = static_cast<OLStream*>(m)->GetDecodedStream(1.0);
  if (data == nullptr) return false;
  int64_t size = data->GetSize();
  if (size <= 0 || size > kMaxXmpBytes) return false;
  std::string bytes(static_cast<size_t>(size), '\0');
  data->Rewind();
  int64_t got = 0;
  data->Read(bytes.data(), size, &got);
  if (got <= 0) return false;
  bytes.resize(static_cast<size_t>(got));
  auto* record = static_cast<QVP_DOCINFO*>(std::calloc(1, sizeof(QVP_DOCINFO)));
  if (record == nullptr) return false;
  static const char* const kKeys[8] = {"pdf:Title",      "pdf:Creator",  "pdf:Description",
                                       "pdf:Keywords",   "pdf:CreatorTool", "pdf:Producer",
                                       "pdf:CreateDate", "pdf:ModifyDate"};
  wchar_t** slots[8] = {&record->Title,   &record->Author,   &record->Subject,      &record->Keywords,
                        &record->Creator, &record->Producer, &record->CreationDate, &record->ModDate};
  for (int32_t i = 0; i < 8; ++i) {
    std::string value;
    if (!FindXmpValue(bytes, kKeys[i], &value)) continue;
    UnicodeString text;
    if (!text.SetUtf8(value.c_str(), value.size())) continue;
    *slots[i] = WcsDup(text.GetBuffer());
  }
  xmpInfo_ = record;
  *out = record;
  return true;
}
