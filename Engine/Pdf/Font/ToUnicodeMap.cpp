#include "Engine/Pdf/Header/ToUnicodeMap.h"

#include <cstring>
#include <new>

#include "Engine/Pdf/Font/CMapText.h"
#include "Engine/Pdf/Header/CMapData.h"
#include "Engine/Pdf/Header/PdfEngineGlobals.h"

namespace {

// A source code: <hh> or <hhhh>.
bool SourceCode(const char* token, int32_t length, int32_t* code) {
  if ((length != 4 && length != 6) || token[0] != '<' || token[length - 1] != '>') return false;
  uint32_t value;
  if (!cmaptext::HexValue(token, 1, length - 1, &value)) return false;
  *code = static_cast<int32_t>(value);
  return true;
}

bool IsDestination(const char* token, int32_t length) {
  return length >= 2 && token[0] == '<' && token[length - 1] == '>';
}

}  // namespace

ToUnicodeMap* ToUnicodeMap::CreateFromTable(const int32_t values[256]) {
  ToUnicodeMap* map = new (std::nothrow) ToUnicodeMap;
  if (map == nullptr) return nullptr;
  try {
    map->values_.assign(values, values + 256);
  } catch (const std::bad_alloc&) {
    delete map;
    return nullptr;
  }
  map->ready_ = 1;
  return map;
}

ToUnicodeMap* ToUnicodeMap::CreateFromStream(const char* text, size_t length, int32_t) {
  ToUnicodeMap* map = new (std::nothrow) ToUnicodeMap;
  if (map == nullptr) return nullptr;
  try {
    map->values_.assign(256, 0);
  } catch (const std::bad_alloc&) {
    delete map;
    return nullptr;
  }
  map->ready_ = 1;
  if (text != nullptr) {
    CMapTokenizer tokens(text, length);
    map->Parse(&tokens, 0);
  }
  return map;
}

void ToUnicodeMap::Release() {
  if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

int32_t ToUnicodeMap::LookupEntry(int32_t code, int32_t* buffer, int32_t capacity) const {
  if (firstEntry_.empty()) return 0;
  int32_t at = firstEntry_[static_cast<uint32_t>(code)];
  if (at < 0) return 0;
  const Entry& entry = entries_[static_cast<size_t>(at)];
  int32_t n = capacity < entry.unitCount ? capacity : entry.unitCount;
  for (int32_t i = 0; i < n; ++i) buffer[i] = entry.units[i];
  return n < 0 ? 0 : n;
}

bool ToUnicodeMap::Cover(int32_t code) {
  if (code < 0) return false;
  if (static_cast<uint32_t>(code) < values_.size()) return true;
  size_t capacity = (static_cast<size_t>(code) + 256) & ~static_cast<size_t>(255);
  try {
    values_.resize(capacity, 0);
    if (!firstEntry_.empty()) firstEntry_.resize(capacity, -1);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void ToUnicodeMap::SetValue(int32_t code, int32_t value) {
  values_[static_cast<uint32_t>(code)] = value;
}

bool ToUnicodeMap::SetEntry(int32_t code, const int32_t* units, int32_t count) {
  if (static_cast<int32_t>(entries_.size()) >= kMaxEntries) return false;
  try {
    if (firstEntry_.empty()) firstEntry_.assign(values_.size(), -1);
    Entry entry{};
    entry.code = code;
    entry.unitCount = count;
    for (int32_t i = 0; i < count; ++i) entry.units[i] = units[i];
    entries_.push_back(entry);
  } catch (const std::bad_alloc&) {
    return false;
  }
  values_[static_cast<uint32_t>(code)] = 0;
  int32_t& first = firstEntry_[static_cast<uint32_t>(code)];
  if (first < 0) first = static_cast<int32_t>(entries_.size() - 1);
  return true;
}

// Sets code from a destination token, its last unit raised by offset. False
// when the map cannot grow (the section ends there).
bool ToUnicodeMap::SetDestination(int32_t code, const char* token, int32_t length,
                                  int32_t offset) {
  const int32_t digits = length - 2;
  if (digits < 4) {
    // <hh>: a value of fewer than four digits, as some producers write.
    uint32_t value;
    if (!cmaptext::HexValue(token, 1, length - 1, &value)) return true;
    if (!Cover(code)) return false;
    SetValue(code, static_cast<int32_t>(value) + offset);
    return true;
  }
  if (digits == 4) {
    uint32_t value;
    if (!cmaptext::HexValue(token, 1, 5, &value)) return true;
    if (!Cover(code)) return false;
    SetValue(code, static_cast<int32_t>(value) + offset);
    return true;
  }
  int32_t units[kMaxUnits];
  int32_t count = digits / 4;
  if (count > kMaxUnits) count = kMaxUnits;
  for (int32_t i = 0; i < count; ++i) {
    uint32_t unit;
    if (!cmaptext::HexValue(token, 1 + 4 * i, 5 + 4 * i, &unit)) return true;
    units[i] = static_cast<int32_t>(unit);
  }
  if (count > 0) units[count - 1] += offset;
  if (!Cover(code)) return false;
  return SetEntry(code, units, count);
}

void ToUnicodeMap::ParseBfChar(CMapTokenizer* tokens) {
  char src[CMapTokenizer::kTokenBuffer];
  char dst[CMapTokenizer::kTokenBuffer];
  int32_t srcLen = 0, dstLen = 0;
  for (;;) {
    if (!tokens->NextToken(src, &srcLen) || std::strcmp(src, "endbfchar") == 0) return;
    if (!tokens->NextToken(dst, &dstLen) || std::strcmp(dst, "endbfchar") == 0) return;
    int32_t code;
    if (!SourceCode(src, srcLen, &code) || !IsDestination(dst, dstLen)) continue;
    if (!SetDestination(code, dst, dstLen, 0)) return;
  }
}

void ToUnicodeMap::ParseBfRange(CMapTokenizer* tokens) {
  char lowTok[CMapTokenizer::kTokenBuffer];
  char highTok[CMapTokenizer::kTokenBuffer];
  char dst[CMapTokenizer::kTokenBuffer];
  int32_t lowLen = 0, highLen = 0, dstLen = 0;
  static const char kEnd[] = "endbfrange";
  for (;;) {
    do {
      if (!tokens->NextToken(lowTok, &lowLen) || std::strcmp(lowTok, kEnd) == 0) return;
    } while (std::strcmp(lowTok, "]") == 0);
    if (!tokens->NextToken(highTok, &highLen) || std::strcmp(highTok, kEnd) == 0) return;
    if (!tokens->NextToken(dst, &dstLen) || std::strcmp(dst, kEnd) == 0) return;
    int32_t low, high;
    if (!SourceCode(lowTok, lowLen, &low) || !SourceCode(highTok, highLen, &high)) continue;
    if (high >= low && !Cover(high)) return;
    if (std::strcmp(dst, "[") == 0) {
      // One destination per code; extra elements up to "]" are dropped.
      int32_t code = low;
      for (;;) {
        if (!tokens->NextToken(dst, &dstLen) || std::strcmp(dst, kEnd) == 0) return;
        if (std::strcmp(dst, "]") == 0) break;
        if (code <= high && IsDestination(dst, dstLen) &&
            !SetDestination(code, dst, dstLen, 0))
          return;
        ++code;
      }
      continue;
    }
    if (!IsDestination(dst, dstLen)) continue;
    for (int32_t code = low; code <= high; ++code) {
      if (!SetDestination(code, dst, dstLen, code - low)) return;
    }
  }
}

void ToUnicodeMap::Parse(CMapTokenizer* tokens, int32_t depth) {
  char prev[CMapTokenizer::kTokenBuffer];
  char cur[CMapTokenizer::kTokenBuffer];
  int32_t prevLen = 0, curLen = 0;
  prev[0] = 0;
  while (tokens->NextToken(cur, &curLen)) {
    if (std::strcmp(cur, "beginbfchar") == 0) {
      ParseBfChar(tokens);
    } else if (std::strcmp(cur, "beginbfrange") == 0) {
      ParseBfRange(tokens);
    } else if (std::strcmp(cur, "usecmap") == 0) {
      if (prev[0] == '/' && depth < kMaxUseCMapDepth) {
        CMapFile file = OpenCMapFile(prev + 1);
        std::string text;
        if (file && ReadCMapFile(file.get(), kMaxFileBytes, &text)) {
          CMapTokenizer used(text.data(), text.size());
          Parse(&used, depth + 1);
        }
      }
      tokens->NextToken(prev, &prevLen);
    } else {
      std::memcpy(prev, cur, static_cast<size_t>(curLen) + 1);
      prevLen = curLen;
    }
  }
}

// --- collection tables ---

ToUnicodeMap* ToUnicodeMap::LoadCIDToUnicodeFile(const char* collection) {
  if (!IsCMapResourceName(collection)) return nullptr;
  std::string path = GetPdfResourceRoot() + "/Resource/CIDToUnicode/" + collection +
                     ".cidToUnicode";
  CMapFile file(std::fopen(path.c_str(), "rb"));
  if (!file) return nullptr;
  std::string text;
  if (!ReadCMapFile(file.get(), kMaxFileBytes, &text)) return nullptr;
  ToUnicodeMap* map = new (std::nothrow) ToUnicodeMap;
  if (map == nullptr) return nullptr;
  try {
    map->name_ = collection;
    map->values_.reserve(32768);
    // A line holds at most 62 characters; the rest of a longer one counts
    // as a line of its own.
    constexpr size_t kLine = 62;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n && map->values_.size() < static_cast<size_t>(kMaxCollectionCodes)) {
      size_t start = i;
      uint32_t value = 0;
      int32_t digits = 0;
      bool leading = true;
      while (i < n && i - start < kLine && text[i] != '\n' && text[i] != '\r') {
        int d = leading ? cmaptext::HexDigit(static_cast<unsigned char>(text[i])) : -1;
        if (d < 0) {
          leading = false;
        } else if (digits < 8) {
          value = value * 16 + static_cast<uint32_t>(d);
          ++digits;
        }
        ++i;
      }
      if (i < n && text[i] == '\r') {
        ++i;
        if (i < n && text[i] == '\n') ++i;
      } else if (i < n && text[i] == '\n') {
        ++i;
      }
      map->values_.push_back(static_cast<int32_t>(value));
    }
  } catch (const std::bad_alloc&) {
    delete map;
    return nullptr;
  }
  map->ready_ = 1;
  return map;
}

// --- CIDToUnicodeCache ---

ToUnicodeMap* CIDToUnicodeCache::Find(const char* collection) {
  if (collection == nullptr || *collection == 0) return nullptr;
  for (int32_t k = 0; k < kSlots; ++k) {
    ToUnicodeMap* map = slots_[k];
    if (map == nullptr || map->Name().empty() || map->Name() != collection) continue;
    for (int32_t i = k; i > 0; --i) slots_[i] = slots_[i - 1];
    slots_[0] = map;
    map->AddRef();
    return map;
  }
  return nullptr;
}

void CIDToUnicodeCache::Insert(ToUnicodeMap* map) {
  if (slots_[kSlots - 1] != nullptr) slots_[kSlots - 1]->Release();
  for (int32_t i = kSlots - 1; i > 0; --i) slots_[i] = slots_[i - 1];
  slots_[0] = map;
  map->AddRef();
}

void CIDToUnicodeCache::Clear() {
  for (ToUnicodeMap*& map : slots_) {
    if (map != nullptr) map->Release();
    map = nullptr;
  }
}
