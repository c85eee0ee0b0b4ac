#include "Engine/Pdf/Header/CodeConvert.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <numeric>
#include <string>
#include <strings.h>
#include <vector>

#include "Engine/Kernel/Text/Header/KernelEncoding.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"
#include "Engine/Pdf/Header/PdfEngineGlobals.h"

namespace {

constexpr const char kCodeConvertDir[] = "/Resource/CodeConvert/";
// The CID tables hold at most 65,536 CIDs (4 bytes of file each).
constexpr int64_t kMaxCidTableFile = 4LL * 65536;

int32_t EncodingOfCodePage(int32_t codePage) {
  if (codePage == 936) return KE_GB18030;
  if (codePage == 950) return KE_BIG5;
  return KE_UTF8;
}

// Windows-1252 values of 0x80-0x9F; the five holes map to themselves.
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

uint16_t Cp1252(uint8_t byte) {
  if (byte >= 0x80 && byte <= 0x9F) return kCp1252High[byte - 0x80];
  return byte;
}

std::string ResourcePath(const char* name) {
  std::string root = GetPdfResourceRoot();
  if (root.empty()) return {};
  return root + kCodeConvertDir + name;
}

// Reads size/4 little-endian 16-bit values from the start of the file.
bool LoadCIDUnicodeTable(const char* name, std::vector<uint16_t>* table) {
  std::string path = ResourcePath(name);
  if (path.empty()) return false;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  std::fseek(file, 0, SEEK_END);
  long size = std::ftell(file);
  std::fseek(file, 0, SEEK_SET);
  if (size < 0) size = 0;
  if (size > kMaxCidTableFile) size = kMaxCidTableFile;
  size_t count = static_cast<size_t>(size) / 4;
  std::vector<uint8_t> bytes(count * 2);
  size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  std::vector<uint16_t> values(got / 2);
  for (size_t i = 0; i < values.size(); ++i)
    values[i] = static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  table->swap(values);
  return true;
}

template <typename Unit>
int32_t Utf16UnitsToUtf32(const Unit* units, int32_t count, int32_t* out) {
  if (units == nullptr || count < 0) return -1;
  int32_t n = 0;
  int32_t i = 0;
  while (n < count) {
    uint32_t u = static_cast<uint32_t>(units[i]);
    if (u == 0) break;
    uint32_t value = u;
    if (u >= 0xD800 && u <= 0xDBFF) {
      uint32_t low = static_cast<uint32_t>(units[i + 1]);
      if (low < 0xDC00 || low > 0xDFFF) return -1;
      value = 0x10000 + (((u & 0x3FF) << 10) | (low & 0x3FF));
      ++i;
    }
    ++i;
    if (out != nullptr) out[n] = static_cast<int32_t>(value);
    ++n;
  }
  if (out != nullptr) out[n] = 0;
  return n;
}

class CodeConvert final : public ICodeConvert {
 public:
  CodeConvert() {
    gb1Loaded_ = LoadCIDUnicodeTable("GB1-CIDToUnicode.dat", &gb1_);
    cns1Loaded_ = LoadCIDUnicodeTable("CNS1-CIDToUnicode.dat", &cns1_);
    ready_ = 1;
  }

  int32_t UnicodeToMultiByte(int32_t codePage, const uint32_t* units, int32_t count,
                             char** out) override {
    std::vector<uint16_t> wide;
    if (units != nullptr)
      for (int32_t i = 0; i < count; ++i) wide.push_back(static_cast<uint16_t>(units[i]));
    return UnitsToMultiByte(codePage, wide, out);
  }

  int32_t MultiByteToUnicodeArray(int32_t codePage, const char* text, int32_t* out,
                                  int32_t capacity) override {
    if (text == nullptr || capacity < 0) return -1;
    int32_t codes = 0;
    int32_t written = 0;
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    while (*p != 0) {
      int32_t code = *p++;
      if (code > 0x80) {
        code = *p != 0 ? code + 256 * *p++ : 0;
      }
      ++codes;
      if (capacity > 0 && written < capacity && out != nullptr) {
        uint16_t u = 0;
        CharToUnicode(codePage, code, &u);
        out[written++] = u;
      }
    }
    return capacity == 0 ? codes : written;
  }

  int32_t Utf16ToMultiByte(int32_t codePage, const uint8_t* bytes, int32_t length,
                           char** out) override {
    std::vector<uint16_t> wide;
    if (bytes != nullptr)
      for (int32_t i = 0; i + 1 < length; i += 2)
        wide.push_back(static_cast<uint16_t>(bytes[i] | bytes[i + 1] << 8));
    return UnitsToMultiByte(codePage, wide, out);
  }

  int32_t MultiByteToUtf16Bytes(int32_t codePage, const char* text, uint8_t* out,
                                int32_t length) override {
    if (text == nullptr || length < 0) return -1;
    int32_t codes = 0;
    int32_t written = 0;
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    while (*p != 0) {
      int32_t code = *p++;
      if (code >= 0x80) code = *p != 0 ? code + 256 * *p++ : 0;
      ++codes;
      if (length > 0 && out != nullptr && written + 2 <= length) {
        uint16_t u = 0;
        CharToUnicode(codePage, code, &u);
        out[written++] = static_cast<uint8_t>(u & 0xFF);
        out[written++] = static_cast<uint8_t>(u >> 8);
      }
    }
    return length == 0 ? codes * 2 : written;
  }

  int32_t CharToUnicode(int32_t codePage, int32_t code, uint16_t* out) override {
    if (out == nullptr) return 2;
    *out = 0;
    if (codePage == kCodePageGB1Cid || codePage == kCodePageCNS1Cid) {
      bool gb = codePage == kCodePageGB1Cid;
      std::atomic<bool>& loaded = gb ? gb1Loaded_ : cns1Loaded_;
      if (!loaded.load(std::memory_order_acquire)) {
        // The retried load fills the table: one thread at a time.
        std::lock_guard<std::mutex> lock(PdfEncodingMutex());
        if (!loaded.load(std::memory_order_relaxed)) {
          bool ok = LoadCIDUnicodeTable(gb ? "GB1-CIDToUnicode.dat" : "CNS1-CIDToUnicode.dat",
                                        gb ? &gb1_ : &cns1_);
          loaded.store(ok, std::memory_order_release);
        }
        if (!loaded.load(std::memory_order_relaxed)) return 2;
      }
      const std::vector<uint16_t>& table = gb ? gb1_ : cns1_;
      if (code >= 0 && static_cast<size_t>(code) < table.size()) *out = table[code];
      return 2;
    }
    uint8_t bytes[3] = {static_cast<uint8_t>(code & 0xFF), static_cast<uint8_t>((code >> 8) & 0xFF),
                        0};
    wchar_t* wide = EncodedToWide(bytes, EncodingOfCodePage(codePage));
    if (bytes[1] == 0) {
      if (wide != nullptr)
        *out = static_cast<uint16_t>(wide[0] & 0xFF);
      else if (bytes[0] >= 0x80)
        *out = Cp1252(bytes[0]);
    } else if (wide != nullptr) {
      *out = static_cast<uint16_t>(wide[0] & 0xFFFF);
    }
    std::free(wide);
    return 2;
  }

  int32_t UnicodeToChar(int32_t codePage, int32_t value, uint16_t* out) override {
    uint16_t result = 0;
    wchar_t text[2] = {static_cast<wchar_t>(value), 0};
    char* bytes = WideToEncoded(text, EncodingOfCodePage(codePage));
    if (bytes != nullptr) {
      auto first = static_cast<uint8_t>(bytes[0]);
      size_t length = std::strlen(bytes);
      if (first < 0x80)
        result = first;
      else if (length == 2)
        result = static_cast<uint16_t>(first + 256 * static_cast<uint8_t>(bytes[1]));
      else
        result = static_cast<uint16_t>(static_cast<int16_t>(static_cast<int8_t>(first)));
      std::free(bytes);
    }
    if (out != nullptr) *out = result;
    return result == 0 ? 0 : (result < 256 ? 1 : 2);
  }

  int32_t Utf16ToUtf32(const uint32_t* units, int32_t count, int32_t* out) override {
    return Utf16UnitsToUtf32(units, count, out);
  }

  int32_t Utf32ToUtf16(const int32_t* values, int32_t count, uint32_t* out) override {
    if (values == nullptr || count < 0) return -1;
    int32_t n = 0;
    for (int32_t i = 0; i < count && values[i] != 0; ++i) {
      auto v = static_cast<uint32_t>(values[i]);
      if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return -1;
      if (v < 0x10000) {
        if (out != nullptr) out[n] = v;
        ++n;
      } else {
        if (out != nullptr) {
          out[n] = 0xD800 | ((v >> 10) - 64);
          out[n + 1] = 0xDC00 | (v & 0x3FF);
        }
        n += 2;
      }
    }
    if (out != nullptr) out[n] = 0;
    return n;
  }

  int32_t Utf16StringToUtf32(const wchar_t* text, int32_t count, int32_t* out) override {
    return Utf16UnitsToUtf32(text, count, out);
  }

  int32_t Utf32ToUtf16String(const int32_t* values, int32_t count, UnicodeString* out) override {
    int32_t units = Utf32ToUtf16(values, count, nullptr);
    if (units < 0 || out == nullptr) return -1;
    std::vector<uint32_t> buffer;
    try {
      buffer.resize(static_cast<size_t>(units) + 1);
    } catch (const std::bad_alloc&) {
      return -1;
    }
    Utf32ToUtf16(values, count, buffer.data());
    std::vector<wchar_t> wide(buffer.begin(), buffer.end());
    *out = wide.data();
    return units;
  }

  bool IsGBDoubleByte(int32_t code) override {
    int32_t first = (code >> 8) & 0xFF, second = code & 0xFF;
    return (first >= 0xA0 && first <= 0xFE) || (second >= 0xA0 && second <= 0xFE);
  }

  bool IsBig5DoubleByte(int32_t code) override {
    int32_t first = (code >> 8) & 0xFF, second = code & 0xFF;
    return (first >= 0xA1 && first <= 0xF9) || (second >= 0xA1 && second <= 0xFE) ||
           (second >= 0x40 && second <= 0x7E);
  }

  bool IsReady() override { return ready_ != 0; }

 private:
  int32_t UnitsToMultiByte(int32_t codePage, const std::vector<uint16_t>& units, char** out) {
    std::string text;
    for (uint16_t unit : units) {
      uint16_t code = 0;
      UnicodeToChar(codePage, unit, &code);
      if (code == 0) break;
      text.push_back(static_cast<char>(code & 0xFF));
      if (code > 128) text.push_back(static_cast<char>(code >> 8));
    }
    if (out != nullptr) {
      *out = static_cast<char*>(std::malloc(text.size() + 1));
      if (*out == nullptr) return 0;
      std::memcpy(*out, text.c_str(), text.size() + 1);
    }
    return static_cast<int32_t>(text.size());
  }

  std::vector<uint16_t> gb1_;
  std::vector<uint16_t> cns1_;
  std::atomic<bool> gb1Loaded_{false};
  std::atomic<bool> cns1Loaded_{false};
  uint8_t ready_ = 0;
};

// The shared converters of one engine session: each made once, under the
// encoding mutex, the first time it is asked for; the session's end frees
// them and opens a fresh set.
struct SharedConverters {
  std::once_flag convertOnce;
  std::once_flag docEncodingOnce;
  std::once_flag euToGbkOnce;
  ICodeConvert* convert = nullptr;
  PDFDocEncoding* docEncoding = nullptr;
  EUCodeToGBK* euToGbk = nullptr;
};

std::atomic<SharedConverters*>& CurrentConverters() {
  static std::atomic<SharedConverters*> current{new SharedConverters};
  return current;
}

template <typename T, typename Make>
T* MakeOnce(std::once_flag& once, T*& value, std::mutex& mutex, Make make) {
  std::call_once(once, [&] {
    std::lock_guard<std::mutex> lock(mutex);
    value = make();
  });
  return value;
}

int32_t HexField(const char* text) {
  int32_t value = 0;
  for (int32_t i = 0; i < 4; ++i) {
    char c = text[i];
    int32_t d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      break;
    value = value * 16 + d;
  }
  return value;
}

}  // namespace

ICodeConvert* CreateCodeConvert() {
  auto* convert = new CodeConvert;
  if (!convert->IsReady()) {
    delete convert;
    return nullptr;
  }
  return convert;
}

void DestroyCodeConvert(ICodeConvert* convert) { delete convert; }

ICodeConvert* SharedCodeConvert() {
  SharedConverters* set = CurrentConverters().load(std::memory_order_acquire);
  return MakeOnce(set->convertOnce, set->convert, PdfEncodingMutex(), CreateCodeConvert);
}

// --- CodeMap ---

CodeMap::CodeMap(const char* fileName) : fileName_(fileName) {}

CodeMap::~CodeMap() {
  std::free(sources_);
  std::free(targets_);
}

void CodeMap::Load() {
  loaded_ = 1;
  std::string path = ResourcePath(fileName_);
  if (path.empty()) return;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return;
  std::fseek(file, 0, SEEK_END);
  long size = std::ftell(file);
  std::fseek(file, 0, SEEK_SET);
  if (size <= 0 || size > kMaxFileSize) {
    std::fclose(file);
    return;
  }
  std::vector<char> bytes(static_cast<size_t>(size));
  size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  size_t records = got / 12;
  if (records == 0) return;
  std::vector<std::pair<int32_t, int32_t>> pairs(records);
  for (size_t i = 0; i < records; ++i)
    pairs[i] = {HexField(&bytes[i * 12]), HexField(&bytes[i * 12 + 5])};
  // Bisection needs ascending sources, whatever order the file has.
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  sources_ = static_cast<int32_t*>(std::malloc(records * sizeof(int32_t)));
  targets_ = static_cast<int32_t*>(std::malloc(records * sizeof(int32_t)));
  if (sources_ == nullptr || targets_ == nullptr) {
    std::free(sources_);
    std::free(targets_);
    sources_ = targets_ = nullptr;
    return;
  }
  for (size_t i = 0; i < records; ++i) {
    sources_[i] = pairs[i].first;
    targets_[i] = pairs[i].second;
  }
  count_ = static_cast<int32_t>(records);
}

int32_t CodeMap::Map(int32_t code) {
  std::call_once(once_, [this] { Load(); });
  if (count_ == 0) return 0;
  const int32_t* end = sources_ + count_;
  const int32_t* begin = sources_;
  const int32_t* at = std::lower_bound(begin, end, code);
  if (at == end || *at != code) return 0;
  return targets_[at - begin] & 0xFFFF;
}

EUCodeToGBK* EUCodeToGBK::Instance(std::mutex& mutex) {
  SharedConverters* set = CurrentConverters().load(std::memory_order_acquire);
  return MakeOnce(set->euToGbkOnce, set->euToGbk, mutex,
                  [] { return new (std::nothrow) EUCodeToGBK; });
}

PDFDocEncoding* PDFDocEncoding::Instance(std::mutex& mutex) {
  SharedConverters* set = CurrentConverters().load(std::memory_order_acquire);
  return MakeOnce(set->docEncodingOnce, set->docEncoding, mutex,
                  [] { return new (std::nothrow) PDFDocEncoding; });
}

void ReleaseCodePageCaches() {
  SharedConverters* old =
      CurrentConverters().exchange(new SharedConverters, std::memory_order_acq_rel);
  delete old->euToGbk;
  delete old->docEncoding;
  DestroyCodeConvert(old->convert);
  delete old;
}

bool IsEUCMapName(const char* name) {
  if (name == nullptr) return false;
  for (const char* known : {"EU-BZ", "EU-BX", "EU-HZ", "EU-HX", "EU-FZ", "EU-FX"})
    if (strcasecmp(name, known) == 0) return true;
  return false;
}

int32_t FullWidthGBToAscii(int32_t code) {
  switch (code) {
    case 0xA1A1: return 0x20;
    case 0xA1AB: return 0x7E;
    case 0xA1E7: return 0x24;
    case 0xAAB1: return 0x2E;
    case 0xAAB2: return 0x2D;
    default: break;
  }
  if (code >= 0xA3A1 && code <= 0xA3FD && code != 0xA3A4) return (code & 0xFF) - 0x80;
  return 0;
}
