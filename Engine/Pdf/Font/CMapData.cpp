#include "Engine/Pdf/Header/CMapData.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Engine/Pdf/Font/CMapText.h"
#include "Engine/Pdf/Header/FontEncodingCache.h"
#include "Engine/Pdf/Header/PdfEngineGlobals.h"

namespace {

// Names whose codes are UTF-16 units, matched as prefixes of the CMap name.
const char* const kUnicodeCMapNames[] = {
    "UniGB-UCS2-H",     "UniGB-UCS2-V",     "UniGB-UTF16-H",  "UniGB-UTF16-V",
    "UniCNS-UCS2-H",    "UniCNS-UCS2-V",    "UniCNS-UTF16-H", "UniCNS-UTF16-V",
    "UniJIS-UCS2-H",    "UniJIS-UCS2-V",    "UniJIS-UCS2-HW-H", "UniJIS-UCS2-HW-V",
    "UniJIS-UTF16-H",   "UniJIS-UTF16-V",   "UniKS-UCS2-H",   "UniKS-UCS2-V",
    "UniKS-UTF16-H",    "UniKS-UTF16-V",
};

bool StartsWithNoCase(const char* text, const char* prefix) {
  for (; *prefix != 0; ++text, ++prefix) {
    unsigned char a = static_cast<unsigned char>(*text);
    unsigned char b = static_cast<unsigned char>(*prefix);
    if (a >= 'A' && a <= 'Z') a = static_cast<unsigned char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<unsigned char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

}  // namespace

// --- tokens ---

bool CMapTokenizer::NextToken(char* buffer, int32_t* length) {
  int32_t n = 0;
  auto put = [&](int c) {
    if (n < kTokenBuffer - 1) buffer[n++] = static_cast<char>(c);
  };
  int c;
  for (;;) {
    c = Get();
    if (c < 0) {
      buffer[0] = 0;
      *length = 0;
      return false;
    }
    if (cmaptext::IsWhite(c)) continue;
    if (c == '%') {
      do {
        c = Get();
      } while (c >= 0 && c != '\r' && c != '\n');
      continue;
    }
    break;
  }
  put(c);
  if (c == '(') {
    bool escaped = false;
    while ((c = Get()) >= 0) {
      put(c);
      if (c == ')' && !escaped) break;
      escaped = c == '\\';
    }
  } else if (c == '<') {
    while ((c = Get()) >= 0) {
      put(c);
      if (c == '>') break;
    }
  } else if (c != '[' && c != ']') {
    while ((c = Get()) >= 0) {
      if (cmaptext::IsWhite(c) || cmaptext::IsDelimiter(c)) {
        pending_ = c;
        break;
      }
      put(c);
    }
  }
  buffer[n] = 0;
  *length = n;
  return true;
}

// --- resource files ---

bool IsCMapResourceName(const char* name) {
  if (name == nullptr) return false;
  size_t n = 0;
  for (const char* p = name; *p != 0; ++p, ++n) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (n >= kMaxCMapNameLength || c <= 0x20 || c >= 0x7F || c == '/' || c == '\\') return false;
    if (c == '.' && p[1] == '.') return false;
  }
  return n > 0;
}

CMapFile OpenCMapFile(const char* name) {
  if (!IsCMapResourceName(name)) return CMapFile();
  std::string path = GetPdfResourceRoot() + "/Resource/CMap/" + name;
  return CMapFile(std::fopen(path.c_str(), "rb"));
}

bool ReadCMapFile(std::FILE* file, size_t maxBytes, std::string* out) {
  out->clear();
  if (file == nullptr) return false;
  char chunk[16384];
  for (;;) {
    size_t got = std::fread(chunk, 1, sizeof chunk, file);
    if (got == 0) break;
    if (out->size() + got > maxBytes) {
      out->clear();
      return false;
    }
    out->append(chunk, got);
  }
  return !std::ferror(file);
}

// --- CMapData ---

CMapData::CMapData(const char* collection, const char* name)
    : collection_(collection != nullptr ? collection : ""), name_(name != nullptr ? name : "") {}

void CMapData::Release() {
  if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

uint32_t CMapData::NewPage() {
  if (static_cast<int32_t>(pages_.size()) >= kMaxPages) return 0;
  try {
    pages_.emplace_back();
  } catch (const std::bad_alloc&) {
    return 0;
  }
  pages_.back().fill(Node{0, 0});
  return static_cast<uint32_t>(pages_.size() - 1);
}

void CMapData::AddCodeSpaceRange(uint32_t low, uint32_t high, int32_t codeBytes) {
  if (pages_.empty() || codeBytes < 1 || codeBytes > kMaxCodeBytes) return;
  AddCodeSpaceOn(0, low, high, codeBytes);
}

void CMapData::AddCodeSpaceOn(uint32_t page, uint32_t low, uint32_t high, int32_t codeBytes) {
  if (codeBytes <= 1) return;
  const int32_t shift = 8 * (codeBytes - 1);
  const uint32_t first = (low >> shift) & 0xFF;
  const uint32_t last = (high >> shift) & 0xFF;
  const uint32_t mask = shift >= 32 ? 0xFFFFFFFFu : ((1u << shift) - 1);
  for (uint32_t b = first; b <= last; ++b) {
    uint32_t child = pages_[page][b].child;
    if (codeBytes == 2) {
      // The last byte's page: the shared zero page until a range writes.
      if (child == 0) pages_[page][b].child = kZeroPage;
      continue;
    }
    if (child == 0 || child == kZeroPage) {
      child = NewPage();
      if (child == 0) return;  // page cap reached
      pages_[page][b].child = child;
    }
    AddCodeSpaceOn(child, low & mask, high & mask, codeBytes - 1);
  }
}

// The page below node b of page for writing: a shared zero page is
// replaced by a page of its own; 0 when there is none.
uint32_t CMapData::WritableChild(uint32_t page, uint32_t b) {
  uint32_t child = pages_[page][b].child;
  if (child != kZeroPage) return child;
  child = NewPage();
  if (child != 0) pages_[page][b].child = child;
  return child;
}

void CMapData::AddCidRange(uint32_t low, uint32_t high, int32_t codeBytes, int32_t cid) {
  if (pages_.empty() || codeBytes < 1 || codeBytes > kMaxCodeBytes || low > high) return;
  const int32_t shift = 8 * (codeBytes - 1);
  // Ranges normally differ in their last byte only; one that spans lead
  // bytes (<0000> <FFFF> of an identity-like CMap) runs code by code.
  const bool oneLead = shift == 0 || (low >> 8) == (high >> 8);
  uint64_t span = static_cast<uint64_t>(high) - low + 1;
  if (rangeWork_ + static_cast<int64_t>(span) > kMaxRangeWork) return;
  rangeWork_ += static_cast<int64_t>(span);
  if (oneLead) {
    uint32_t page = 0;
    for (int32_t i = codeBytes - 1; i >= 1; --i) {
      page = i == 1 ? WritableChild(page, (low >> 8) & 0xFF)
                    : pages_[page][(low >> (8 * i)) & 0xFF].child;
      if (page == 0 || (i > 1 && page == kZeroPage)) return;
    }
    uint32_t next = static_cast<uint32_t>(cid);  // wraps rather than overflows
    for (uint32_t b = low & 0xFF; b <= (high & 0xFF); ++b, ++next) {
      Node& node = pages_[page][b];
      if (node.child == 0) node.cid = static_cast<int32_t>(next);
    }
    return;
  }
  uint32_t next = static_cast<uint32_t>(cid);
  for (uint64_t code = low; code <= high; ++code, ++next) {
    uint32_t page = 0;
    bool reached = true;
    for (int32_t i = codeBytes - 1; i >= 1; --i) {
      const uint32_t b = static_cast<uint32_t>(code >> (8 * i)) & 0xFF;
      page = i == 1 ? WritableChild(page, b) : pages_[page][b].child;
      if (page == 0 || (i > 1 && page == kZeroPage)) {
        reached = false;
        break;
      }
    }
    if (!reached) continue;
    Node& node = pages_[page][code & 0xFF];
    if (node.child == 0) node.cid = static_cast<int32_t>(next);
  }
}

void CMapData::MergeTrie(const CMapData& source) {
  if (pages_.empty() || source.pages_.empty() || &source == this) return;
  MergeOn(0, source, 0);
}

void CMapData::MergeOn(uint32_t page, const CMapData& source, uint32_t sourcePage) {
  for (uint32_t b = 0; b < 256; ++b) {
    const Node& from = source.pages_[sourcePage][b];
    if (from.child != 0) {
      uint32_t child = pages_[page][b].child;
      if (from.child == kZeroPage && (child == 0 || child == kZeroPage)) {
        pages_[page][b].child = kZeroPage;
        continue;
      }
      if (child == 0) {
        child = NewPage();
        if (child == 0) return;
        pages_[page][b].child = child;
      } else {
        child = WritableChild(page, b);
        if (child == 0) return;
      }
      MergeOn(child, source, from.child);
    } else if (pages_[page][b].child == 0) {
      pages_[page][b].cid = from.cid;
    }
  }
}

void CMapData::UseCMap(const char* name, FontEncodingCache* cache, int32_t depth) {
  if (depth >= kMaxUseCMapDepth || !IsCMapResourceName(name)) return;
  CMapData* used = cache != nullptr
                       ? cache->GetCMapLocked(collection_.c_str(), name, depth + 1)
                       : Load(nullptr, collection_.c_str(), name, nullptr, 0, depth + 1);
  if (used == nullptr) return;
  MergeTrie(*used);
  used->Release();
}

bool CMapData::Parse(CMapTokenizer* tokens, FontEncodingCache* cache, int32_t depth) {
  char prev[CMapTokenizer::kTokenBuffer];
  char cur[CMapTokenizer::kTokenBuffer];
  char a[CMapTokenizer::kTokenBuffer];
  char b[CMapTokenizer::kTokenBuffer];
  int32_t prevLen = 0, curLen = 0, aLen = 0, bLen = 0;
  prev[0] = 0;
  while (tokens->NextToken(cur, &curLen)) {
    if (std::strcmp(cur, "usecmap") == 0) {
      if (prev[0] == '/') UseCMap(prev + 1, cache, depth);
      tokens->NextToken(prev, &prevLen);
    } else if (std::strcmp(prev, "/WMode") == 0) {
      writingMode_ = cmaptext::DecimalValue(cur);
      tokens->NextToken(prev, &prevLen);
    } else if (std::strcmp(cur, "begincodespacerange") == 0) {
      for (;;) {
        if (!tokens->NextToken(a, &aLen) || std::strcmp(a, "endcodespacerange") == 0) break;
        if (!tokens->NextToken(b, &bLen) || std::strcmp(b, "endcodespacerange") == 0) break;
        uint32_t low, high;
        int32_t bytes;
        if (cmaptext::CodePair(a, aLen, b, bLen, &low, &high, &bytes))
          AddCodeSpaceRange(low, high, bytes);
      }
      tokens->NextToken(prev, &prevLen);
    } else if (std::strcmp(cur, "begincidrange") == 0) {
      char c[CMapTokenizer::kTokenBuffer];
      int32_t cLen = 0;
      for (;;) {
        if (!tokens->NextToken(a, &aLen) || std::strcmp(a, "endcidrange") == 0) break;
        if (!tokens->NextToken(b, &bLen) || std::strcmp(b, "endcidrange") == 0) break;
        if (!tokens->NextToken(c, &cLen) || std::strcmp(c, "endcidrange") == 0) break;
        uint32_t low, high;
        int32_t bytes;
        if (cmaptext::CodePair(a, aLen, b, bLen, &low, &high, &bytes))
          AddCidRange(low, high, bytes, cmaptext::DecimalValue(c));
      }
      tokens->NextToken(prev, &prevLen);
    } else {
      std::memcpy(prev, cur, static_cast<size_t>(curLen) + 1);
      prevLen = curLen;
    }
  }
  return true;
}

CMapData* CMapData::Load(FontEncodingCache* cache, const char* collection, const char* name,
                         const char* text, size_t length, int32_t depth) {
  if (name == nullptr || depth > kMaxUseCMapDepth) return nullptr;
  std::string fileText;
  if (text == nullptr) {
    CMapFile file = OpenCMapFile(name);
    if (!file) {
      if (std::strcmp(name, "Identity") != 0 && std::strcmp(name, "Identity-H") != 0 &&
          std::strcmp(name, "Identity-V") != 0)
        return nullptr;
      CMapData* identity = new (std::nothrow) CMapData(collection, name);
      if (identity != nullptr) identity->writingMode_ = std::strcmp(name, "Identity-V") == 0;
      return identity;
    }
    if (!ReadCMapFile(file.get(), kMaxFileBytes, &fileText)) return nullptr;
    text = fileText.data();
    length = fileText.size();
  }
  CMapData* cmap = new (std::nothrow) CMapData(collection, name);
  if (cmap == nullptr) return nullptr;
  cmap->NewPage();  // the root
  cmap->NewPage();  // the shared zero page
  if (cmap->pages_.size() != 2) {
    delete cmap;
    return nullptr;
  }
  CMapTokenizer tokens(text, length);
  cmap->Parse(&tokens, cache, depth);
  for (const char* prefix : kUnicodeCMapNames) {
    if (StartsWithNoCase(name, prefix)) {
      cmap->unicodeCodes_ = 1;
      break;
    }
  }
  return cmap;
}

// --- CMapCache ---

CMapData* CMapCache::Find(const char* collection, const char* name) {
  for (int32_t k = 0; k < kSlots; ++k) {
    CMapData* cmap = slots_[k];
    if (cmap == nullptr || cmap->Collection() != collection || cmap->Name() != name) continue;
    for (int32_t i = k; i > 0; --i) slots_[i] = slots_[i - 1];
    slots_[0] = cmap;
    cmap->AddRef();
    return cmap;
  }
  return nullptr;
}

void CMapCache::Insert(CMapData* cmap) {
  if (slots_[kSlots - 1] != nullptr) slots_[kSlots - 1]->Release();
  for (int32_t i = kSlots - 1; i > 0; --i) slots_[i] = slots_[i - 1];
  slots_[0] = cmap;
  cmap->AddRef();
}

void CMapCache::Clear() {
  for (CMapData*& cmap : slots_) {
    if (cmap != nullptr) cmap->Release();
    cmap = nullptr;
  }
}
