// Code-page conversion for PDF text: Unicode to and from code pages 936 and
// 950, UTF-16 and UTF-32, CIDs of Adobe-GB1 and Adobe-CNS1 to Unicode, and
// the legacy code maps read from resource files.
#pragma once

#include <cstdint>
#include <mutex>

class UnicodeString;

// Pseudo code pages of CharToUnicode: a CID of Adobe-GB1 / Adobe-CNS1.
inline constexpr int32_t kCodePageGB1Cid = 0x7F88FF00;
inline constexpr int32_t kCodePageCNS1Cid = 0x7F88FF01;

// Two-byte codes are first byte + 256 x second byte here, except where said.
class ICodeConvert {
 public:
  virtual ~ICodeConvert() = default;
  // *out is a malloc'ed NUL-terminated string the caller frees.
  virtual int32_t UnicodeToMultiByte(int32_t codePage, const uint32_t* units, int32_t count,
                                     char** out) = 0;
  virtual int32_t MultiByteToUnicodeArray(int32_t codePage, const char* text, int32_t* out,
                                          int32_t capacity) = 0;
  virtual int32_t Utf16ToMultiByte(int32_t codePage, const uint8_t* bytes, int32_t length,
                                   char** out) = 0;
  virtual int32_t MultiByteToUtf16Bytes(int32_t codePage, const char* text, uint8_t* out,
                                        int32_t length) = 0;
  virtual int32_t CharToUnicode(int32_t codePage, int32_t code, uint16_t* out) = 0;
  virtual int32_t UnicodeToChar(int32_t codePage, int32_t value, uint16_t* out) = 0;
  virtual int32_t Utf16ToUtf32(const uint32_t* units, int32_t count, int32_t* out) = 0;
  virtual int32_t Utf32ToUtf16(const int32_t* values, int32_t count, uint32_t* out) = 0;
  virtual int32_t Utf16StringToUtf32(const wchar_t* text, int32_t count, int32_t* out) = 0;
  virtual int32_t Utf32ToUtf16String(const int32_t* values, int32_t count,
                                     UnicodeString* out) = 0;
  // These two take the first byte in the high half.
  virtual bool IsGBDoubleByte(int32_t code) = 0;
  virtual bool IsBig5DoubleByte(int32_t code) = 0;
  virtual bool IsReady() = 0;
};

// A new converter, or null when it cannot be made ready.
ICodeConvert* CreateCodeConvert();
void DestroyCodeConvert(ICodeConvert* convert);
// The process-wide converter, made on first use under the encoding mutex.
ICodeConvert* SharedCodeConvert();

// A sorted code-to-code table read from a resource file on first use.
class CodeMap {
 public:
  explicit CodeMap(const char* fileName);
  CodeMap(const CodeMap&) = delete;
  CodeMap& operator=(const CodeMap&) = delete;
  virtual ~CodeMap();
  // The target's low 16 bits, 0 when the code has none (first byte high).
  virtual int32_t Map(int32_t code);

  // Records read from a file: 12 bytes each, source hex in 0-3, target in
  // 5-8. Files larger than this are not legacy code tables.
  static constexpr int64_t kMaxFileSize = 4 << 20;

 protected:
  void Load();

  const char* fileName_;
  int32_t* sources_ = nullptr;
  int32_t* targets_ = nullptr;
  int32_t count_ = 0;
  uint8_t loaded_ = 0;
  std::once_flag once_;
};

// EU CMap codes to GBK ("EUtoGBK.dat"; not shipped: every code gives 0).
class EUCodeToGBK : public CodeMap {
 public:
  EUCodeToGBK() : CodeMap("EUtoGBK.dat") {}
  static EUCodeToGBK* Instance(std::mutex& mutex);
};

// PDFDocEncoding bytes to Unicode ("DocEncoding.dat").
class PDFDocEncoding : public CodeMap {
 public:
  PDFDocEncoding() : CodeMap("DocEncoding.dat") {}
  static PDFDocEncoding* Instance(std::mutex& mutex);
};

// Frees the converter and both code maps (with the encoding mutex held); a
// later use makes them again.
void ReleaseCodePageCaches();

// "EU-BZ", "EU-BX", "EU-HZ", "EU-HX", "EU-FZ", "EU-FX" in any case.
bool IsEUCMapName(const char* name);
// A full-width GB punctuation or letter (first byte high) as ASCII, else 0.
int32_t FullWidthGBToAscii(int32_t code);
