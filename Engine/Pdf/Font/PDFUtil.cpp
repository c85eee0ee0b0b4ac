#include "Engine/Pdf/Header/PDFUtil.h"

#include <pthread.h>
#include <strings.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <vector>

#include "Engine/Kernel/Text/Header/KernelEncoding.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"
#include "Engine/Output/Header/IQVOutputSystem.h"
#include "Engine/Pdf/Header/CodeConvert.h"
#include "Engine/Pdf/Header/PdfEngineGlobals.h"

namespace {

constexpr wchar_t kReplacement = 0xFFFD;

void DecodeUtf16(const uint8_t* bytes, int32_t length, bool bigEndian,
                 std::vector<wchar_t>* out) {
  auto unitAt = [&](int32_t i) -> uint32_t {
    uint32_t a = bytes[i];
    uint32_t b = i + 1 < length ? bytes[i + 1] : 0;
    return bigEndian ? (a << 8 | b) : (b << 8 | a);
  };
  for (int32_t i = 2; i < length; i += 2) {
    uint32_t unit = unitAt(i);
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < length) {
      uint32_t low = unitAt(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        out->push_back(static_cast<wchar_t>(0x10000 + ((unit & 0x3FF) << 10 | (low & 0x3FF))));
        i += 2;
        continue;
      }
    }
    if (unit >= 0xD800 && unit <= 0xDFFF) unit = kReplacement;  // a lone surrogate
    out->push_back(static_cast<wchar_t>(unit));
  }
}

}  // namespace

void DecodePDFTextString(const uint8_t* bytes, UnicodeString* out, int32_t length) {
  if (out == nullptr) return;
  std::vector<wchar_t> chars;
  if (bytes != nullptr && length > 0) {
    if (length >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
      DecodeUtf16(bytes, length, true, &chars);
    } else if (length >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
      DecodeUtf16(bytes, length, false, &chars);
    } else {
      PDFDocEncoding* map = PDFDocEncoding::Instance(PdfEncodingMutex());
      bool complete = true;
      for (int32_t i = 0; i < length && complete; ++i) {
        int32_t value = map->Map(bytes[i]);
        if (value == 0)
          complete = false;
        else
          chars.push_back(static_cast<wchar_t>(value));
      }
      if (!complete) {
        chars.clear();
        std::vector<char> text(bytes, bytes + length);
        text.push_back(0);
        ICodeConvert* convert = SharedCodeConvert();
        if (convert != nullptr) {
          std::vector<int32_t> codes(static_cast<size_t>(length) + 1);
          int32_t n = convert->MultiByteToUnicodeArray(936, text.data(), codes.data(), length);
          for (int32_t i = 0; i < n; ++i) chars.push_back(static_cast<wchar_t>(codes[i]));
        }
      }
    }
  }
  // The text ends at its first zero character.
  chars.push_back(0);
  *out = chars.data();
}

wchar_t* DecodeBytesToWide(const char* bytes, int32_t encoding) {
  if (bytes == nullptr || bytes[0] == 0) return nullptr;
  size_t length = std::strlen(bytes);
  // Twelve zero bytes end the text in 16- and 32-bit encodings too.
  std::vector<char> copy(length + 12, 0);
  std::memcpy(copy.data(), bytes, length);
  if (wchar_t* wide = EncodedToWide(copy.data(), encoding)) return wide;
  for (int32_t other : {KE_SYSTEM, KE_GB18030, KE_UTF8, KE_BIG5, KE_UTF16LE, KE_UCS4LE}) {
    if (other == encoding) continue;
    if (wchar_t* wide = EncodedToWide(copy.data(), other)) return wide;
  }
  return nullptr;
}

int32_t ChineseVariantFromLang(const char* lang) {
  if (lang == nullptr) return 0;
  if (strcasecmp(lang, "zh-cn") == 0) return 1;
  if (strcasecmp(lang, "zh-tw") == 0 || strcasecmp(lang, "zh-hk") == 0) return 2;
  return 0;
}

char* StrDup(const char* text) {
  if (text == nullptr) return nullptr;
  size_t n = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(std::malloc(n));
  if (copy != nullptr) std::memcpy(copy, text, n);
  return copy;
}

wchar_t* WcsDup(const wchar_t* text) {
  if (text == nullptr || text[0] == 0) return nullptr;
  size_t n = std::wcslen(text) + 1;
  auto* copy = static_cast<wchar_t*>(std::malloc(n * sizeof(wchar_t)));
  if (copy != nullptr) std::memcpy(copy, text, n * sizeof(wchar_t));
  return copy;
}

int32_t ParseDecimal(const char* text, int32_t length) {
  uint32_t value = 0;  // wraps like the int32 it stands for, without overflow
  for (int32_t i = 0; i < length; ++i) value = value * 10 + static_cast<uint32_t>(text[i] - '0');
  return static_cast<int32_t>(value);
}

OLObject* GetDictEntryEither(OLDict* dict, const char* key, const char* alternative) {
  if (dict == nullptr) return nullptr;
  if (OLObject* value = dict->Get(key)) return value;
  return dict->Get(alternative);
}

bool GetDictBool(OLDict* dict, const char* key, bool* out) {
  if (dict == nullptr || out == nullptr) return false;
  OLObject* value = dict->Get(key);
  if (value == nullptr || value->GetType() != OL_BOOLEAN) return false;
  *out = static_cast<OLBoolean*>(value)->GetValue();
  return true;
}

bool IsAllWhitespace(const wchar_t* text) {
  if (text == nullptr) return true;
  for (; *text != 0; ++text) {
    wchar_t c = *text;
    bool space = (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 ||
                 (c >= 0x2000 && c <= 0x200D) || c == 0x3000;
    if (!space) return false;
  }
  return true;
}

bool ContainsCJKIdeograph(const wchar_t* text) {
  if (text == nullptr) return false;
  for (; *text != 0; ++text) {
    auto c = static_cast<uint32_t>(*text);
    if ((c >= 0x4E00 && c <= 0x9FBB) || (c >= 0x3400 && c <= 0x4DB5) ||
        (c >= 0xF900 && c <= 0xFA2D) || (c >= 0xFA30 && c <= 0xFA6A) ||
        (c >= 0xFA70 && c <= 0xFAD9) || (c >= 0x20000 && c <= 0x2A6D6) ||
        (c >= 0x2F800 && c <= 0x2FA1D))
      return true;
  }
  return false;
}

void MultiplyColorKeepAlpha(int32_t* a, const int32_t* b) {
  if (a == nullptr || b == nullptr) return;
  a[0] = a[0] * b[0] / 255;
  for (int32_t i = 1; i < 4; ++i) a[i] = (255 - a[i]) * b[i] / 255;
}

void InvertColorSetAlpha(int32_t* color, double opacity) {
  if (color == nullptr) return;
  if (std::fabs(opacity - 1.0) > 0.0001) color[0] = static_cast<int32_t>(opacity * 255);
  for (int32_t i = 1; i < 4; ++i) color[i] = 255 - color[i];
}

void ApplyBlendMode(int32_t mode, IQVOutputSystem* output) {
  if (output == nullptr) return;
  output->SetBlendMode(nullptr, mode >= 2 && mode <= 12 ? mode : 0);
}

void ResetBlendMode(IQVOutputSystem* output) {
  if (output != nullptr) output->SetBlendMode(nullptr, 0);
}

namespace {

struct GrayTables {
  int32_t c1[256], c2[256], c3[256];
  GrayTables() {
    for (int32_t i = 0; i < 256; ++i) {
      c1[i] = 28 * i;
      c2[i] = 151 * i;
      c3[i] = 77 * i;
    }
  }
};

const GrayTables kGray;

}  // namespace

int32_t RgbToGray(int32_t c1, int32_t c2, int32_t c3) {
  return (kGray.c1[c1 & 0xFF] + kGray.c2[c2 & 0xFF] + kGray.c3[c3 & 0xFF]) >> 8;
}

int32_t RgbToGray16(int32_t c1, int32_t c2, int32_t c3) {
  return ((kGray.c1[c1 & 0xFF] + kGray.c2[c2 & 0xFF] + kGray.c3[c3 & 0xFF]) >> 12) * 17;
}

uint64_t GetCurrentThreadId() { return static_cast<uint64_t>(pthread_self()); }
