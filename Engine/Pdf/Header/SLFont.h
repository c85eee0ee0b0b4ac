// PDF font objects: one per /Font resource of a document. They turn the
// character codes of show strings into codes, glyph ids, Unicode and
// widths, and register their faces with the document's glyph engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Pdf/Header/SLState.h"

class CMapData;
class IQVFontEngine;
class OLDict;
class OLObject;
class PDFParser;
class ToUnicodeMap;
struct Base14FontInfo;

// Subtype codes of SLFont::subtypeCode.
enum SLFontSubtype : int32_t {
  SL_FONT_OTHER = 0,
  SL_FONT_TYPE1 = 1,
  SL_FONT_TYPE1C = 2,
  SL_FONT_TYPE3 = 3,
  SL_FONT_TRUETYPE = 4,
  SL_FONT_TYPE0 = 5,
  SL_FONT_CIDTYPE0 = 6,
  SL_FONT_CIDTYPE0C = 7,
  SL_FONT_CIDTYPE2 = 8,
};

// Charmap selectors handed to the glyph engine with a face.
inline constexpr uint32_t kCharmapNone = 0;
inline constexpr uint32_t kCharmapWinAnsi = 1;
inline constexpr uint32_t kCharmapZapfDingbats = 2;
inline constexpr uint32_t kCharmapAppleRoman = 0x61726D6E;     // 'armn'
inline constexpr uint32_t kCharmapAdobeExpert = 0x41444245;    // 'ADBE'
inline constexpr uint32_t kCharmapAdobeStandard = 0x41444F42;  // 'ADOB'
inline constexpr uint32_t kCharmapMSSymbol = 0x73796D62;       // 'symb'

// Font descriptor flags.
inline constexpr uint32_t kFontFlagFixedPitch = 1;
inline constexpr uint32_t kFontFlagSerif = 2;
inline constexpr uint32_t kFontFlagSymbolic = 4;
inline constexpr uint32_t kFontFlagItalic = 64;
inline constexpr uint32_t kFontFlagForceBold = 262144;

// Decoded embedded font programs of one document, by the object number of
// their font file; each is read once however many fonts share it.
class SLFontFileCache {
 public:
  struct Entry {
    std::unique_ptr<uint8_t[]> data;  // null for a program that gave nothing
    uint32_t length = 0;
  };

  SLFontFileCache() = default;
  SLFontFileCache(const SLFontFileCache&) = delete;
  SLFontFileCache& operator=(const SLFontFileCache&) = delete;

  Entry* Find(int32_t objectNumber);
  // Takes the bytes; an entry already there is kept and answered.
  Entry* Insert(int32_t objectNumber, std::unique_ptr<uint8_t[]> data, uint32_t length);
  size_t Size() const { return entries_.size(); }

 private:
  std::map<int32_t, Entry> entries_;
};

// A face the glyph engine knows, shared by every font of its program.
struct SLFaceRecord {
  int64_t programAddress = 0;
  uint32_t programLength = 0;
  std::wstring family;
  // Kept by the renderer.
  std::map<int64_t, void*> renderData;
};

// Face records of one document, by the font file's object number or, for a
// standard-font substitute, the address of its program.
class SLFaceCache {
 public:
  SLFaceCache() = default;
  SLFaceCache(const SLFaceCache&) = delete;
  SLFaceCache& operator=(const SLFaceCache&) = delete;

  SLFaceRecord* Find(int64_t key);
  // Replaces an older record of the key; answers the stored one.
  SLFaceRecord* Insert(int64_t key, std::unique_ptr<SLFaceRecord> record);
  // Keeps a record no key finds.
  SLFaceRecord* Keep(std::unique_ptr<SLFaceRecord> record);
  size_t Size() const { return records_.size(); }

 private:
  std::map<int64_t, std::unique_ptr<SLFaceRecord>> records_;
  // Replaced and unkeyed records stay alive: fonts may point at them.
  std::vector<std::unique_ptr<SLFaceRecord>> retired_;
};

// The substitute program and its size when name is exactly one of the 14
// standard font names, else null and size 0. Also the test whether a name
// is a standard font.
const uint8_t* GetBase14FontProgram(const char* name, uint32_t* size);

struct SLCIDWidth {
  uint32_t first;
  uint32_t last;
  double width;
};

struct SLCIDVertical {
  uint32_t first;
  uint32_t last;
  double w1y;
  double vx;
  double vy;
};

// The CID metrics of a composite font, in em units.
struct SLCIDMetrics {
  double defaultWidth = 1.0;
  double defaultW1y = -1.0;
  double defaultVy = 0.88;
  std::vector<SLCIDWidth> widths;        // sorted by first CID
  std::vector<SLCIDVertical> verticals;  // sorted by first CID
};

// What DecodeChar reports of one character code.
struct SLCharInfo {
  int32_t code = 0;
  int32_t unicodeCount = 0;
  double w0 = 0;
  double w1y = 0;
  double vx = 0;
  double vy = 0;
};

class SLFont : public ISLShared {
 public:
  // Caps on what one font dictionary may make the font hold.
  static constexpr int32_t kMaxCIDWidthEntries = 65536;
  static constexpr int32_t kMaxCIDToGIDEntries = 65536;
  static constexpr size_t kMaxToUnicodeBytes = 4 << 20;
  static constexpr size_t kMaxCMapBytes = 4 << 20;

  // A new font (count 0) for the /Font resource `entry` (a reference or the
  // dictionary) resolved to `dict`, or null when it cannot be used. The
  // caller retains it. `fontEngineCell` (may be null) holds the document's
  // glyph engine.
  static SLFont* Create(PDFParser* document, IQVFontEngine** fontEngineCell, const char* fontKey,
                        SLFontFileCache* fileCache, SLFaceCache* faceCache, OLObject* entry,
                        OLDict* dict, bool caching);

  SLFont(const SLFont&) = delete;
  SLFont& operator=(const SLFont&) = delete;
  ~SLFont() override;

  int32_t Retain() override { return ++refCount; }
  int32_t Release() override;

  virtual int32_t IsCIDFont() { return 0; }
  virtual int32_t GetWritingMode() { return 0; }
  // Decodes the code at bytes (length bytes left); the bytes it used (0 only
  // for no bytes). unicode takes up to capacity values; glyphName, when not
  // null, takes the glyph name of simple Type 1 fonts; glyphId may be null.
  virtual int32_t DecodeChar(const uint8_t* bytes, int32_t length, int32_t* code, int32_t* unicode,
                             int32_t capacity, int32_t* unicodeCount, double* w0, double* w1y,
                             double* vx, double* vy, const char** glyphName, uint32_t* glyphId) = 0;
  virtual bool Load(SLFontFileCache* fileCache, SLFaceCache* faceCache, int32_t subtype,
                    OLDict* dict) = 0;
  virtual const SLCIDMetrics* GetCIDMetrics() { return nullptr; }

  // DecodeChar into a record (capacity 8 for the Unicode values).
  int32_t DecodeInto(const uint8_t* bytes, int32_t length, SLCharInfo* info, int32_t* unicode,
                     const char** glyphName = nullptr, uint32_t* glyphId = nullptr) {
    return DecodeChar(bytes, length, &info->code, unicode, 8, &info->unicodeCount, &info->w0,
                      &info->w1y, &info->vx, &info->vy, glyphName, glyphId);
  }

  // Shared steps of the kinds.
  void ReadFontDescriptor(OLDict* dict);
  ToUnicodeMap* LoadToUnicode(OLDict* dict, int32_t codeBits);
  void ApplyStyleSuffix();
  void ResolveSystemFamily();
  bool LoadFace(SLFontFileCache* fileCache, SLFaceCache* faceCache, uint32_t charmap);
  // The embedded program's decoded bytes, bounded by the decoders' cap.
  std::unique_ptr<uint8_t[]> ReadFontFile(uint32_t* length);

  IQVFontEngine* GetFontEngine() const {
    return fontEngineCell_ != nullptr ? *fontEngineCell_ : nullptr;
  }
  PDFParser* GetDocument() const { return document_; }
  // Null when empty.
  const wchar_t* GetWideBaseName() const {
    return wideBaseName.empty() ? nullptr : wideBaseName.c_str();
  }
  const wchar_t* GetWideFontKey() const {
    return wideFontKey.empty() ? nullptr : wideFontKey.c_str();
  }
  bool IsEmbedded() const { return embeddedFile != nullptr; }

  int32_t objectNumber = -1;
  int32_t generation = -1;
  std::string displayName;
  std::string baseName;
  std::wstring wideBaseName;
  std::string family;
  std::string fontKey;
  std::wstring wideFontKey;
  std::string encodingName = "Custom";
  int32_t subtypeCode = 0;
  uint32_t flags = 0;
  std::wstring systemFamily;
  std::wstring systemFontFile;
  std::string fontName;
  OLObject* embeddedFile = nullptr;  // an OLRef of the document, not owned
  uint32_t programLength = 0;
  uint8_t caching = 0;
  const uint8_t* programData = nullptr;
  uint32_t faceLength = 0;
  SLFaceRecord* faceRecord = nullptr;
  double fontMatrix[6] = {};
  double bbox[4] = {};
  double missingWidth = 0;
  double ascent = 0;
  double descent = 0;
  int32_t charset = 0;
  uint32_t style = 0;
  uint8_t standardMetrics = 0;
  uint8_t substituteFace = 0;
  uint8_t hasToUnicode = 0;
  // Object number of /ToUnicode when it is a reference, else -1.
  int32_t toUnicodeObject = -1;
  int32_t refCount = 0;
  int32_t documentEncoding = 0;

 protected:
  SLFont(PDFParser* document, IQVFontEngine** fontEngineCell, const char* fontKey, OLObject* entry,
         const char* baseName, bool caching);
  // Recomputes the wide base name from the base name.
  void SetWideBaseName();
  // The engine's charset of a family (0 without a font manager).
  static int32_t CharsetOfFamily(const wchar_t* family);

  PDFParser* document_;
  IQVFontEngine** fontEngineCell_;
};

// Removes a subset tag (six letters 0x40-0x5B and "+") in place.
bool StripSubsetTag(std::string* name);
// "Registry-Ordering" of /CIDSystemInfo; false (text empty) without one.
bool GetCIDCollection(OLDict* dict, std::string* text);

// Type 1, MMType1, TrueType, Type1C and fonts without /Subtype.
class PDF8BitFont : public SLFont {
 public:
  PDF8BitFont(PDFParser* document, IQVFontEngine** fontEngineCell, const char* fontKey,
              OLObject* entry, const char* baseName, bool caching)
      : SLFont(document, fontEngineCell, fontKey, entry, baseName, caching) {}
  ~PDF8BitFont() override;

  int32_t DecodeChar(const uint8_t* bytes, int32_t length, int32_t* code, int32_t* unicode,
                     int32_t capacity, int32_t* unicodeCount, double* w0, double* w1y, double* vx,
                     double* vy, const char** glyphName, uint32_t* glyphId) override;
  bool Load(SLFontFileCache* fileCache, SLFaceCache* faceCache, int32_t subtype,
            OLDict* dict) override;

  const char* GetGlyphName(int32_t code) const {
    return code >= 0 && code < 256 ? glyphNames[code] : nullptr;
  }
  ToUnicodeMap* GetUnicodeMap() const { return unicodeMap; }

  // Names point into the static tables, or into the font's own copies
  // where owned is set.
  const char* glyphNames[256] = {};
  uint8_t owned[256] = {};
  ToUnicodeMap* unicodeMap = nullptr;
  uint8_t encodingFlag = 0;
  uint32_t charmapSelector = 0;
  double widths[256] = {};

 protected:
  // What decoding reads, settled at the end of loading.
  void PrepareDecoding();

 private:
  void SetGlyphName(int32_t code, const char* name, bool copy);
  [[gnu::noinline]] int32_t DecodeOther(const uint8_t* bytes, int32_t length, int32_t* code,
                                        int32_t* unicode, int32_t capacity, int32_t* unicodeCount,
                                        double* w0, double* w1y, double* vx, double* vy,
                                        const char** glyphName, uint32_t* glyphId);
  void ReadEncoding(OLDict* dict, int32_t* table);
  void BuildUnicodeMap();
  void ReadWidths(OLDict* dict, const Base14FontInfo* standard);

  std::string ownedNames_[256];
  int32_t singleUnicode_[256] = {};  // 0: none or more than one value
  const char* decodeNames_[256] = {};
};

class PDFType3Font : public PDF8BitFont {
 public:
  PDFType3Font(PDFParser* document, IQVFontEngine** fontEngineCell, const char* fontKey,
               OLObject* entry, const char* baseName, bool caching)
      : PDF8BitFont(document, fontEngineCell, fontKey, entry, baseName, caching) {}

  bool Load(SLFontFileCache* fileCache, SLFaceCache* faceCache, int32_t subtype,
            OLDict* dict) override;
  // The /CharProcs entry of the code's glyph name, or null.
  OLObject* GetCharProc(int32_t code);
  // The /Resources dictionary, or null.
  OLDict* GetResources();

  OLObject* charProcs = nullptr;
  OLObject* resources = nullptr;
};

class PDFType0Font : public SLFont {
 public:
  PDFType0Font(PDFParser* document, IQVFontEngine** fontEngineCell, const char* fontKey,
               OLObject* entry, const char* baseName, bool caching);
  ~PDFType0Font() override;

  int32_t IsCIDFont() override { return 1; }
  int32_t GetWritingMode() override;
  int32_t DecodeChar(const uint8_t* bytes, int32_t length, int32_t* code, int32_t* unicode,
                     int32_t capacity, int32_t* unicodeCount, double* w0, double* w1y, double* vx,
                     double* vy, const char** glyphName, uint32_t* glyphId) override;
  bool Load(SLFontFileCache* fileCache, SLFaceCache* faceCache, int32_t subtype,
            OLDict* dict) override;
  const SLCIDMetrics* GetCIDMetrics() override { return &metrics; }
  bool LoadEncoding(OLDict* type0, OLDict* descendant);

  CMapData* cmap = nullptr;
  ToUnicodeMap* unicodeMap = nullptr;
  SLCIDMetrics metrics;
  std::vector<uint16_t> cidToGid;
  int32_t streamWritingMode = 0;
  std::string collection;

 private:
  void ReadWidths(OLDict* descendant);
  void ReadVerticalMetrics(OLDict* descendant);
  int32_t ConvertCode(int32_t code, int32_t cid);
  double WidthOf(uint32_t cid) const {
    if (cid < widthIndex_.size()) {
      const uint16_t k = widthIndex_[cid];
      return k != 0 ? metrics.widths[k - 1].width : metrics.defaultWidth;
    }
    return WidthBySearch(cid);
  }
  double WidthBySearch(uint32_t cid) const;
  [[gnu::noinline]] int32_t DecodeOther(const uint8_t* bytes, int32_t length, int32_t* code,
                                        int32_t* unicode, int32_t capacity, int32_t* unicodeCount,
                                        double* w0, double* w1y, double* vx, double* vy,
                                        const char** glyphName, uint32_t* glyphId);

  // W entry + 1 per CID (0: the default width), for CIDs up to 65,535.
  std::vector<uint16_t> widthIndex_;
  // Properties of the CMap fixed at load, so decoding tests no strings.
  uint8_t gbVertical_ = 0;     // vertical Adobe-GB1: punctuation turns
  uint8_t identityName_ = 0;   // the CMap's name begins with "Identity"
  uint8_t plainIdentity_ = 0;  // a horizontal CMap without a trie: CID = two bytes
  int32_t cidCodePage_ = -1;   // Identity-H/V of GB1 or CNS1: a CID table
  int32_t codePage_ = -1;      // by the charset, -1 for none
};

// The vertical presentation form of a two-byte GB code (first byte + 256 x
// second byte), or the code itself.
int32_t VerticalGBPunctuation(int32_t code);
