// Simple fonts: one byte per code (two for Chinese families served through
// a GB or Big5 charset), glyph names from encodings and /Differences.
#include <cstdlib>
#include <cstring>

#include "Engine/Pdf/Font/SLFontUtil.h"
#include "Engine/Pdf/Header/CodeConvert.h"
#include "Engine/Pdf/Header/FontEncodingCache.h"
#include "Engine/Pdf/Header/PDFNameTable.h"
#include "Engine/Pdf/Header/PdfEngineGlobals.h"
#include "Engine/Pdf/Header/PdfStdEncodings.h"
#include "Engine/Pdf/Header/SLFont.h"
#include "Engine/Pdf/Header/ToUnicodeMap.h"

namespace {

using slfont::Dict;
using slfont::Name;
using slfont::Number;

struct Alias {
  const char* name;
  const char* standard;
};

// Windows and Macintosh names of the standard fonts.
constexpr Alias kAliases[] = {
    {"Arial", "Helvetica"},
    {"ArialMT", "Helvetica"},
    {"Arial,Bold", "Helvetica-Bold"},
    {"Arial-Bold", "Helvetica-Bold"},
    {"Arial-BoldMT", "Helvetica-Bold"},
    {"Helvetica,Bold", "Helvetica-Bold"},
    {"Arial,Italic", "Helvetica-Oblique"},
    {"Arial-Italic", "Helvetica-Oblique"},
    {"Arial-ItalicMT", "Helvetica-Oblique"},
    {"Helvetica,Italic", "Helvetica-Oblique"},
    {"Helvetica-Italic", "Helvetica-Oblique"},
    {"Arial,BoldItalic", "Helvetica-BoldOblique"},
    {"Arial-BoldItalic", "Helvetica-BoldOblique"},
    {"Arial-BoldItalicMT", "Helvetica-BoldOblique"},
    {"Helvetica,BoldItalic", "Helvetica-BoldOblique"},
    {"Helvetica-BoldItalic", "Helvetica-BoldOblique"},
    {"CourierNew", "Courier"},
    {"CourierNewPSMT", "Courier"},
    {"Courier,Bold", "Courier-Bold"},
    {"CourierNew,Bold", "Courier-Bold"},
    {"CourierNew-Bold", "Courier-Bold"},
    {"CourierNewPS-BoldMT", "Courier-Bold"},
    {"Courier,Italic", "Courier-Oblique"},
    {"CourierNew,Italic", "Courier-Oblique"},
    {"CourierNew-Italic", "Courier-Oblique"},
    {"CourierNewPS-ItalicMT", "Courier-Oblique"},
    {"Courier,BoldItalic", "Courier-BoldOblique"},
    {"CourierNew,BoldItalic", "Courier-BoldOblique"},
    {"CourierNew-BoldItalic", "Courier-BoldOblique"},
    {"CourierNewPS-BoldItalicMT", "Courier-BoldOblique"},
    {"Times", "Times-Roman"},
    {"TimesNewRoman", "Times-Roman"},
    {"TimesNewRomanPS", "Times-Roman"},
    {"TimesNewRomanPSMT", "Times-Roman"},
    {"Times-Roman,Bold", "Times-Bold"},
    {"TimesNewRoman,Bold", "Times-Bold"},
    {"TimesNewRoman-Bold", "Times-Bold"},
    {"TimesNewRomanPS-Bold", "Times-Bold"},
    {"TimesNewRomanPS-BoldMT", "Times-Bold"},
    {"TimesNewRoman,Italic", "Times-Italic"},
    {"TimesNewRoman-Italic", "Times-Italic"},
    {"TimesNewRomanPS-Italic", "Times-Italic"},
    {"TimesNewRomanPS-ItalicMT", "Times-Italic"},
    {"TimesNewRoman,BoldItalic", "Times-BoldItalic"},
    {"TimesNewRoman-BoldItalic", "Times-BoldItalic"},
    {"TimesNewRomanPS-BoldItalic", "Times-BoldItalic"},
    {"TimesNewRomanPS-BoldItalicMT", "Times-BoldItalic"},
};

const char* StandardAlias(const std::string& name) {
  for (const Alias& a : kAliases) {
    if (name == a.name) return a.standard;
  }
  return nullptr;
}

Base14FontInfo* StandardEntry(const std::string& name) {
  Base14FontInfo* table = GetBase14FontTable();
  for (int32_t i = 0; i < kBase14FontCount; ++i) {
    if (name == table[i].name) return &table[i];
  }
  return nullptr;
}

struct NamedEncoding {
  const char* name;
  int32_t table;
  uint32_t charmap;
  const char* label;
};

const NamedEncoding* FindNamedEncoding(const char* name) {
  static const NamedEncoding kNamed[] = {
      {pdfname::MacRomanEncoding, kMacRomanEncoding, kCharmapAppleRoman, "MacRoman"},
      {pdfname::MacExpertEncoding, kMacExpertEncoding, kCharmapAdobeExpert, "MacExpert"},
      {pdfname::WinAnsiEncoding, kWinAnsiEncoding, kCharmapWinAnsi, "Ansi"},
      {pdfname::StandardEncoding, kStandardEncoding, kCharmapAdobeStandard, "Standard"},
  };
  if (name == nullptr) return nullptr;
  for (const NamedEncoding& e : kNamed) {
    if (name == e.name) return &e;
  }
  return nullptr;
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
bool IsHexLetter(char c) { return (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A letter and two hexadecimal digits, one of them a letter: "G1F".
bool LetterHexName(const char* n, size_t length) {
  return length == 3 && IsLetter(n[0]) && IsHexDigit(n[1]) && IsHexDigit(n[2]) &&
         (IsHexLetter(n[1]) || IsHexLetter(n[2]));
}
// Two hexadecimal digits, one of them a letter: "a0".
bool HexPairName(const char* n, size_t length) {
  return length == 2 && IsHexDigit(n[0]) && IsHexDigit(n[1]) &&
         (IsHexLetter(n[0]) || IsHexLetter(n[1]));
}

int32_t HexValue(const char* n, size_t count) {
  int32_t value = 0;
  for (size_t i = 0; i < count; ++i) {
    char c = n[i];
    int32_t d = IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
    value = value * 16 + d;
  }
  return value;
}

int32_t DecimalAt(const char* n) {
  int32_t value = 0;
  for (int32_t i = 0; IsDigit(n[i]) && i < 6; ++i) value = value * 10 + (n[i] - '0');
  return value;
}

// The code of an unresolved glyph name like "c32", "G41" or "a0", or -1.
int32_t CodeOfName(const char* n, bool hexNames) {
  size_t length = std::strlen(n);
  if (hexNames) {
    // Once one name shows hexadecimal digits, all of that form read so.
    if (length == 3 && IsLetter(n[0]) && IsHexDigit(n[1]) && IsHexDigit(n[2]))
      return HexValue(n + 1, 2);
    if (length == 2 && IsHexDigit(n[0]) && IsHexDigit(n[1])) return HexValue(n, 2);
    return -1;
  }
  if (length >= 2 && length <= 4 && IsDigit(n[0]) && IsDigit(n[1])) return DecimalAt(n);
  if (length >= 3 && length <= 5 && IsDigit(n[1]) && IsDigit(n[2])) return DecimalAt(n + 1);
  if (length >= 4 && length <= 6 && IsDigit(n[2]) && IsDigit(n[3])) return DecimalAt(n + 2);
  return -1;
}

}  // namespace

PDF8BitFont::~PDF8BitFont() {
  if (unicodeMap != nullptr) unicodeMap->Release();
}

void PDF8BitFont::SetGlyphName(int32_t code, const char* name, bool copy) {
  if (code < 0 || code > 255) return;
  if (name == nullptr) {
    glyphNames[code] = nullptr;
    owned[code] = 0;
    ownedNames_[code].clear();
    return;
  }
  if (copy) {
    ownedNames_[code] = name;
    glyphNames[code] = ownedNames_[code].c_str();
    owned[code] = 1;
  } else {
    glyphNames[code] = name;
    owned[code] = 0;
    ownedNames_[code].clear();
  }
}

void PDF8BitFont::ReadEncoding(OLDict* dict, int32_t* table) {
  *table = -1;
  charmapSelector = kCharmapNone;
  encodingName = "Build-In";
  encodingFlag = 0;
  OLObject* encoding = dict->Get(pdfname::Encoding);
  if (const NamedEncoding* named = FindNamedEncoding(Name(encoding))) {
    *table = named->table;
    charmapSelector = named->charmap;
    encodingName = named->label;
    encodingFlag = 1;
  } else if (OLDict* custom = Dict(encoding)) {
    encodingName = "Custom";
    encodingFlag = 1;
    if (const NamedEncoding* base = FindNamedEncoding(Name(custom->Get(pdfname::BaseEncoding)))) {
      *table = base->table;
      charmapSelector = base->charmap;
    }
  }
  if (baseName == "Symbol") {
    *table = kSymbolEncoding;
    charmapSelector = kCharmapMSSymbol;
    encodingName = "Build-In";
    encodingFlag = 1;
  } else if (baseName == "ZapfDingbats") {
    *table = kZapfDingbatsEncoding;
    charmapSelector = kCharmapZapfDingbats;
    encodingName = "Build-In";
    encodingFlag = 1;
  }
}

void PDF8BitFont::BuildUnicodeMap() {
  FontEncodingCache* cache = FontEncodingCache::Instance(PdfEncodingMutex());
  int32_t values[256] = {};
  bool unresolved[256] = {};
  bool anyUnresolved = false;
  bool hexNames = false;
  for (int32_t c = 0; c < 256; ++c) {
    const char* name = glyphNames[c];
    if (name == nullptr) continue;
    values[c] = cache != nullptr ? cache->GlyphNameToUnicode(name) : 0;
    if (values[c] != 0 || std::strcmp(name, ".notdef") == 0) continue;
    unresolved[c] = true;
    anyUnresolved = true;
    size_t length = std::strlen(name);
    if (LetterHexName(name, length) || HexPairName(name, length)) hexNames = true;
  }
  if (anyUnresolved) {
    for (int32_t c = 0; c < 256; ++c) {
      if (!unresolved[c]) continue;
      int32_t value = CodeOfName(glyphNames[c], hexNames);
      if (value >= 0 && value <= 255) values[c] = value;
    }
  }
  unicodeMap = ToUnicodeMap::CreateFromTable(values);
}

void PDF8BitFont::ReadWidths(OLDict* dict, const Base14FontInfo* standard) {
  for (double& w : widths) w = missingWidth * 0.001;
  if (OLArray* array = slfont::Array(dict->Get(pdfname::Widths))) {
    int32_t first = 0;
    int32_t last = 255;
    slfont::Integer(dict->Get(pdfname::FirstChar), &first);
    slfont::Integer(dict->Get(pdfname::LastChar), &last);
    flags |= kFontFlagFixedPitch;
    const int64_t count = array->GetCount();
    double reference = missingWidth * 0.001;  // width[FirstChar] once written
    for (int64_t i = 0; i < count && first + i <= last; ++i) {
      double value = 0;
      if (!Number(array->Get(static_cast<int32_t>(i)), &value)) continue;
      const int64_t code = first + i;
      const double width = value * 0.001;
      if (code >= 0 && code <= 255) widths[code] = width;
      if (i == 0) reference = width;
      if (width != reference) flags &= ~kFontFlagFixedPitch;
    }
    return;
  }
  const Base14FontInfo* metrics = standard;
  if (metrics == nullptr) {
    const int32_t familyIndex = (flags & kFontFlagFixedPitch) != 0 ? 0
                                : (flags & kFontFlagSerif) != 0    ? 2
                                                                   : 1;
    const int32_t bold = (flags & kFontFlagForceBold) != 0 ? 1 : 0;
    const int32_t italic = (flags & kFontFlagItalic) != 0 ? 1 : 0;
    metrics = GetSubstituteFontTable()[familyIndex * 4 + bold * 2 + italic];
  }
  if (metrics == nullptr || metrics->widths == nullptr) return;
  uint16_t width = 0;
  if (LookupGlyphWidth(metrics->widths, "space", &width)) widths[32] = width * 0.001;
  for (int32_t c = 0; c < 256; ++c) {
    if (glyphNames[c] != nullptr && LookupGlyphWidth(metrics->widths, glyphNames[c], &width))
      widths[c] = width * 0.001;
  }
}

bool PDF8BitFont::Load(SLFontFileCache* fileCache, SLFaceCache* faceCache, int32_t subtype,
                       OLDict* dict) {
  subtypeCode = subtype;
  // The standard widths live in the process-wide cache.
  FontEncodingCache::Instance(PdfEncodingMutex());
  uint32_t size = 0;
  if (!baseName.empty() && GetBase14FontProgram(baseName.c_str(), &size) == nullptr) {
    if (const char* standard = StandardAlias(baseName)) {
      baseName = standard;
      SetWideBaseName();
    }
  }
  Base14FontInfo* standard = StandardEntry(baseName);
  if (standard != nullptr) {
    ascent = standard->ascent * 0.001;
    descent = standard->descent * 0.001;
    for (int32_t i = 0; i < 4; ++i) bbox[i] = standard->bbox[i] * 0.001;
    standardMetrics = 1;
  } else {
    ascent = 0.95;
    descent = -0.35;
    for (double& b : bbox) b = 0;
    standardMetrics = 0;
  }
  ReadFontDescriptor(dict);

  int32_t table = -1;
  ReadEncoding(dict, &table);
  if (table < 0) {
    if (embeddedFile != nullptr && (flags & kFontFlagSymbolic) != 0) {
      table = -1;
    } else if (standard != nullptr) {
      table = standard->encoding;
    } else if (subtypeCode == SL_FONT_TRUETYPE) {
      table = kMacRomanEncoding;
    } else {
      table = kStandardEncoding;
    }
  }
  if (table >= 0) {
    const char* const* names = GetBuiltinEncoding(table);
    for (int32_t c = 0; c < 256; ++c) SetGlyphName(c, names[c], false);
  }
  if (OLDict* custom = Dict(dict->Get(pdfname::Encoding))) {
    if (OLArray* differences = slfont::Array(custom->Get(pdfname::Differences))) {
      encodingFlag = 1;
      int64_t code = 0;
      for (int32_t i = 0; i < differences->GetCount(); ++i) {
        OLObject* item = differences->Get(i);
        int32_t number = 0;
        if (slfont::Integer(item, &number)) {
          code = number;
        } else if (const char* name = Name(item)) {
          if (code >= 0 && code <= 255) SetGlyphName(static_cast<int32_t>(code), name, true);
          ++code;
        }
      }
    }
  }

  unicodeMap = LoadToUnicode(dict, 8);
  if (unicodeMap == nullptr) BuildUnicodeMap();

  ReadWidths(dict, standard);

  if (subtypeCode == SL_FONT_TRUETYPE && embeddedFile == nullptr &&
      (flags & kFontFlagSymbolic) != 0) {
    const int32_t familyCharset = CharsetOfFamily(GetWideBaseName());
    charset = familyCharset == 134 || familyCharset == 136 ? familyCharset : 0;
  }

  if (subtypeCode != SL_FONT_TYPE3) {
    ApplyStyleSuffix();
    LoadFace(fileCache, faceCache, charmapSelector);
  }
  PrepareDecoding();
  return true;
}

void PDF8BitFont::PrepareDecoding() {
  const bool names =
      subtypeCode == SL_FONT_TYPE1C || (subtypeCode == SL_FONT_TYPE1 && encodingFlag != 0);
  for (int32_t c = 0; c < 256; ++c) {
    // Codes with one value go without the map; others take the map's way.
    int32_t values[2] = {};
    int32_t n = unicodeMap != nullptr ? unicodeMap->Lookup(c, values, 2) : 0;
    singleUnicode_[c] = n == 1 ? values[0] : n == 0 ? c : 0;
    decodeNames_[c] = names ? glyphNames[c] : nullptr;
  }
}

int32_t PDF8BitFont::DecodeChar(const uint8_t* bytes, int32_t length, int32_t* code,
                                int32_t* unicode, int32_t capacity, int32_t* unicodeCount,
                                double* w0, double* w1y, double* vx, double* vy,
                                const char** glyphName, uint32_t* glyphId) {
  // One byte with one Unicode value: the common case, kept small.
  int32_t first = 0;
  if (__builtin_expect(bytes == nullptr || length <= 0 || capacity <= 0 ||
                           (first = bytes[0], singleUnicode_[first] == 0) ||
                           (charset != 0 && first >= 0x81),
                       0))
    return DecodeOther(bytes, length, code, unicode, capacity, unicodeCount, w0, w1y, vx, vy,
                       glyphName, glyphId);
  *code = first;
  *w0 = widths[first];
  *w1y = 0;
  *vx = 0;
  *vy = 0;
  if (glyphId != nullptr) *glyphId = 0;
  unicode[0] = singleUnicode_[first];
  *unicodeCount = 1;
  if (glyphName != nullptr && decodeNames_[first] != nullptr) *glyphName = decodeNames_[first];
  return 1;
}

int32_t PDF8BitFont::DecodeOther(const uint8_t* bytes, int32_t length, int32_t* code,
                                 int32_t* unicode, int32_t capacity, int32_t* unicodeCount,
                                 double* w0, double* w1y, double* vx, double* vy,
                                 const char** glyphName, uint32_t* glyphId) {
  *w1y = 0;
  *vx = 0;
  *vy = 0;
  if (glyphId != nullptr) *glyphId = 0;
  if (bytes == nullptr || length <= 0) {
    *code = 0;
    *unicodeCount = 0;
    *w0 = 0;
    return 0;
  }
  const int32_t first = bytes[0];
  if (charset != 0 && first >= 0x81) {
    const int32_t second = length > 1 ? bytes[1] : 0;
    const int32_t twoByte = first + 256 * second;
    *code = twoByte;
    *unicodeCount = 0;
    int32_t value = first;
    if (charset == 134 || charset == 136) {
      uint16_t converted = 0;
      if (ICodeConvert* convert = SharedCodeConvert())
        convert->CharToUnicode(charset == 134 ? 936 : 950, twoByte, &converted);
      value = converted;
      if (converted != 0 && capacity > 0) {
        unicode[0] = converted;
        *unicodeCount = 1;
      }
    }
    *w0 = value <= 255 ? widths[value] : missingWidth / 1000.0;
    // A lone last byte is all that is left to use.
    return length > 1 ? 2 : 1;
  }
  *code = first;
  *w0 = widths[first];
  if (singleUnicode_[first] != 0 && capacity > 0) {
    unicode[0] = singleUnicode_[first];
    *unicodeCount = 1;
  } else {
    int32_t count = unicodeMap != nullptr ? unicodeMap->Lookup(first, unicode, capacity) : 0;
    if (count == 0 && capacity > 0) {
      unicode[0] = first;
      count = 1;
    }
    *unicodeCount = count;
  }
  if (glyphName != nullptr && decodeNames_[first] != nullptr) *glyphName = decodeNames_[first];
  return 1;
}
