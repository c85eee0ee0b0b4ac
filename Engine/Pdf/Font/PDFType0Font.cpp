// Composite fonts: codes through a CMap to CIDs of one CIDFont, with /W,
// /W2 metrics, CID-to-glyph maps and Unicode from several sources.
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "Engine/Pdf/Font/SLFontUtil.h"
#include "Engine/Pdf/Header/CMapData.h"
#include "Engine/Pdf/Header/CodeConvert.h"
#include "Engine/Pdf/Header/FontEncodingCache.h"
#include "Engine/Pdf/Header/PDFNameTable.h"
#include "Engine/Pdf/Header/PdfEngineGlobals.h"
#include "Engine/Pdf/Header/SLFont.h"
#include "Engine/Pdf/Header/ToUnicodeMap.h"

namespace {

using slfont::Dict;
using slfont::Number;

// GB punctuation (first byte + 256 x second byte) and its GBK vertical
// presentation form, sorted by code. A constant: fonts of several
// documents read it from several threads.
struct VerticalForm {
  uint16_t code;
  uint16_t vertical;
};
constexpr uint16_t Gb(int first, int second) { return static_cast<uint16_t>(first + 256 * second); }
constexpr VerticalForm kVerticalGB[] = {
    {Gb(0xA3, 0xA8), Gb(0xA6, 0xE0)}, {Gb(0xA3, 0xA9), Gb(0xA6, 0xE1)},
    {Gb(0xA1, 0xB2), Gb(0xA6, 0xE2)}, {Gb(0xA1, 0xB3), Gb(0xA6, 0xE3)},
    {Gb(0xA1, 0xB4), Gb(0xA6, 0xE4)}, {Gb(0xA1, 0xB5), Gb(0xA6, 0xE5)},
    {Gb(0xA1, 0xB6), Gb(0xA6, 0xE6)}, {Gb(0xA1, 0xB7), Gb(0xA6, 0xE7)},
    {Gb(0xA1, 0xB8), Gb(0xA6, 0xE8)}, {Gb(0xA1, 0xB9), Gb(0xA6, 0xE9)},
    {Gb(0xA1, 0xBA), Gb(0xA6, 0xEA)}, {Gb(0xA1, 0xBB), Gb(0xA6, 0xEB)},
    {Gb(0xA1, 0xBE), Gb(0xA6, 0xEE)}, {Gb(0xA1, 0xBF), Gb(0xA6, 0xEF)},
    {Gb(0xA3, 0xFB), Gb(0xA6, 0xF0)}, {Gb(0xA3, 0xFD), Gb(0xA6, 0xF1)},
};

constexpr bool SortedByCode() {
  for (size_t i = 1; i < sizeof(kVerticalGB) / sizeof(kVerticalGB[0]); ++i) {
    if (kVerticalGB[i - 1].code >= kVerticalGB[i].code) return false;
  }
  return true;
}

static_assert(SortedByCode(), "VerticalGBPunctuation bisects the table");

}  // namespace

int32_t VerticalGBPunctuation(int32_t code) {
  const VerticalForm* begin = kVerticalGB;
  const VerticalForm* end = begin + sizeof(kVerticalGB) / sizeof(kVerticalGB[0]);
  const VerticalForm* it = std::lower_bound(
      begin, end, code, [](const VerticalForm& f, int32_t c) { return f.code < c; });
  return it != end && it->code == code ? it->vertical : code;
}

PDFType0Font::PDFType0Font(PDFParser* document, IQVFontEngine** fontEngineCell, const char* fontKey,
                           OLObject* entry, const char* baseName, bool caching)
    : SLFont(document, fontEngineCell, fontKey, entry, baseName, caching) {
  ascent = 0.95;
  descent = -0.35;
}

PDFType0Font::~PDFType0Font() {
  if (cmap != nullptr) cmap->Release();
  if (unicodeMap != nullptr) unicodeMap->Release();
}

int32_t PDFType0Font::GetWritingMode() {
  if (streamWritingMode == 1) return 1;
  return cmap != nullptr ? cmap->WritingMode() : 0;
}

bool PDFType0Font::LoadEncoding(OLDict* type0, OLDict* descendant) {
  OLObject* encoding = type0->Get(pdfname::Encoding);
  std::string cmapName;
  std::string text;
  bool haveText = false;
  if (const char* name = slfont::Name(encoding)) {
    cmapName = name;
    encodingName = name;
  } else if (encoding != nullptr && encoding->GetType() == OL_STREAM) {
    haveText = slfont::ReadStream(encoding, kMaxCMapBytes, &text);
    if (OLDict* streamDict = static_cast<OLStream*>(encoding)->GetDict()) {
      if (const char* name = slfont::Name(streamDict->Get(pdfname::CMapName))) cmapName = name;
      int32_t mode = 0;
      if (slfont::Integer(streamDict->Get(pdfname::WMode), &mode)) streamWritingMode = mode;
    }
  } else {
    return false;
  }
  std::string descendantCollection;
  GetCIDCollection(descendant, &descendantCollection);
  FontEncodingCache* cache = FontEncodingCache::Instance(PdfEncodingMutex());
  if (cache != nullptr) {
    cmap = cache->GetCMap(descendantCollection.c_str(), cmapName.c_str(),
                          haveText ? text.data() : nullptr, haveText ? text.size() : 0);
  }
  if (subtypeCode == SL_FONT_CIDTYPE2 && embeddedFile != nullptr) {
    OLObject* map = descendant->Get(pdfname::CIDToGIDMap);
    if (map != nullptr && map->GetType() == OL_STREAM) {
      std::string bytes;
      slfont::ReadStream(map, 2 * static_cast<size_t>(kMaxCIDToGIDEntries), &bytes, true);
      const size_t count = bytes.size() / 2;
      cidToGid.resize(count);
      for (size_t i = 0; i < count; ++i) {
        cidToGid[i] = static_cast<uint16_t>(static_cast<uint8_t>(bytes[2 * i]) * 256 +
                                            static_cast<uint8_t>(bytes[2 * i + 1]));
      }
    } else if (slfont::Name(map) == pdfname::Identity) {
      if (cmap == nullptr || cmap->Name().find("Identity") == std::string::npos) {
        if (cmap != nullptr) cmap->Release();
        cmap =
            cache != nullptr ? cache->GetCMap("Adobe-Identity", "Identity", nullptr, 0) : nullptr;
      }
    }
  }
  return true;
}

void PDFType0Font::ReadWidths(OLDict* descendant) {
  OLArray* w = slfont::Array(descendant->Get(pdfname::W));
  if (w == nullptr || w->GetCount() < 2) return;
  std::vector<SLCIDWidth>& out = metrics.widths;
  const int32_t n = w->GetCount();
  int32_t i = 0;
  int32_t first = 0;
  int32_t last = 0;
  double value = 0;
  while (n - i >= 2 && static_cast<int32_t>(out.size()) < kMaxCIDWidthEntries) {
    if (slfont::Integer(w->Get(i), &first) && slfont::Integer(w->Get(i + 1), &last) && i + 2 < n) {
      if (Number(w->Get(i + 2), &value))
        out.push_back({static_cast<uint32_t>(first), static_cast<uint32_t>(last), value * 0.001});
      i += 3;
    } else if (OLArray* list = slfont::Array(w->Get(i + 1));
               list != nullptr && slfont::Integer(w->Get(i), &first)) {
      uint32_t cid = static_cast<uint32_t>(first);
      for (int32_t k = 0; k < list->GetCount(); ++k) {
        if (static_cast<int32_t>(out.size()) >= kMaxCIDWidthEntries) break;
        if (!Number(list->Get(k), &value)) continue;
        out.push_back({cid, cid, value * 0.001});
        ++cid;
      }
      i += 2;
    } else {
      i += 1;
    }
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const SLCIDWidth& a, const SLCIDWidth& b) { return a.first < b.first; });
  // Entry per CID for the bisection's answers: entry k serves the CIDs from
  // its first up to its last, short of the next entry's first.
  uint32_t top = 0;
  for (const SLCIDWidth& e : out) top = std::max(top, std::min(e.last, 0xFFFFu));
  if (out.empty() || out.size() >= 0xFFFF) return;
  widthIndex_.assign(static_cast<size_t>(top) + 1, 0);
  for (size_t k = 0; k < out.size(); ++k) {
    const uint32_t from = out[k].first;
    uint32_t to = std::min(out[k].last, top);
    if (k + 1 < out.size() && out[k + 1].first > 0) to = std::min(to, out[k + 1].first - 1);
    if (k + 1 < out.size() && out[k + 1].first <= from) continue;
    for (uint32_t c = from; c <= to; ++c) widthIndex_[c] = static_cast<uint16_t>(k + 1);
  }
}

double PDFType0Font::WidthBySearch(uint32_t cid) const {
  const std::vector<SLCIDWidth>& w = metrics.widths;
  auto it = std::upper_bound(w.begin(), w.end(), cid,
                             [](uint32_t c, const SLCIDWidth& e) { return c < e.first; });
  if (it != w.begin() && cid <= (it - 1)->last) return (it - 1)->width;
  return metrics.defaultWidth;
}

void PDFType0Font::ReadVerticalMetrics(OLDict* descendant) {
  double value = 0;
  if (OLArray* dw2 = slfont::Array(descendant->Get(pdfname::DW2));
      dw2 != nullptr && dw2->GetCount() == 2) {
    if (Number(dw2->Get(0), &value)) metrics.defaultVy = value * 0.001;
    if (Number(dw2->Get(1), &value)) metrics.defaultW1y = value * 0.001;
  }
  OLArray* w2 = slfont::Array(descendant->Get(pdfname::W2));
  if (w2 == nullptr) return;
  std::vector<SLCIDVertical>& out = metrics.verticals;
  const int32_t n = w2->GetCount();
  int32_t i = 0;
  int32_t first = 0;
  int32_t last = 0;
  double v[3];
  while (n - i >= 2 && static_cast<int32_t>(out.size()) < kMaxCIDWidthEntries) {
    if (slfont::Integer(w2->Get(i), &first) && slfont::Integer(w2->Get(i + 1), &last) &&
        i + 4 < n) {
      if (Number(w2->Get(i + 2), &v[0]) && Number(w2->Get(i + 3), &v[1]) &&
          Number(w2->Get(i + 4), &v[2]))
        out.push_back({static_cast<uint32_t>(first), static_cast<uint32_t>(last), v[0] * 0.001,
                       v[1] * 0.001, v[2] * 0.001});
      i += 5;
    } else if (OLArray* list = slfont::Array(w2->Get(i + 1));
               list != nullptr && slfont::Integer(w2->Get(i), &first)) {
      uint32_t cid = static_cast<uint32_t>(first);
      for (int32_t k = 0; k + 2 < list->GetCount(); k += 3) {
        if (static_cast<int32_t>(out.size()) >= kMaxCIDWidthEntries) break;
        if (!Number(list->Get(k), &v[0]) || !Number(list->Get(k + 1), &v[1]) ||
            !Number(list->Get(k + 2), &v[2]))
          continue;
        out.push_back({cid, cid, v[0] * 0.001, v[1] * 0.001, v[2] * 0.001});
        ++cid;
      }
      i += 2;
    } else {
      i += 1;
    }
  }
  std::stable_sort(out.begin(), out.end(), [](const SLCIDVertical& a, const SLCIDVertical& b) {
    return a.first < b.first;
  });
}

bool PDFType0Font::Load(SLFontFileCache* fileCache, SLFaceCache* faceCache, int32_t subtype,
                        OLDict* dict) {
  subtypeCode = subtype;
  bool ok = true;
  OLDict* descendant = nullptr;
  if (OLArray* descendants = slfont::Array(dict->Get(pdfname::DescendantFonts));
      descendants != nullptr && descendants->GetCount() > 0) {
    descendant = Dict(descendants->Get(0));
  }
  const char* kind =
      descendant != nullptr ? slfont::Name(descendant->Get(pdfname::Subtype)) : nullptr;
  if (kind == pdfname::CIDFontType0) {
    subtypeCode = SL_FONT_CIDTYPE0;
  } else if (kind == pdfname::CIDFontType2) {
    subtypeCode = SL_FONT_CIDTYPE2;
  } else {
    ok = false;
  }
  if (ok) {
    ReadFontDescriptor(descendant);
    ok = GetCIDCollection(descendant, &collection);
  }
  if (ok) {
    if (strcasecmp(collection.c_str(), "Adobe-GB1") == 0) {
      charset = 134;
    } else if (strcasecmp(collection.c_str(), "Adobe-CNS1") == 0) {
      charset = 136;
    } else if (strcasecmp(collection.c_str(), "Adobe-Korea1") == 0) {
      charset = 130;
    } else if (strcasecmp(collection.c_str(), "Adobe-Japan1") == 0) {
      charset = 128;
    } else {
      charset = GetWideBaseName() != nullptr ? CharsetOfFamily(GetWideBaseName()) : 134;
    }
    ok = LoadEncoding(dict, descendant);
  }
  if (ok) {
    double value = 0;
    if (Number(descendant->Get(pdfname::DW), &value)) metrics.defaultWidth = value * 0.001;
    ReadWidths(descendant);
    ReadVerticalMetrics(descendant);
  }
  ApplyStyleSuffix();
  LoadFace(fileCache, faceCache, kCharmapNone);
  if (!ok) return false;
  unicodeMap = LoadToUnicode(dict, 16);
  if (unicodeMap == nullptr && charset != 134) {
    if (FontEncodingCache* cache = FontEncodingCache::Instance(PdfEncodingMutex()))
      unicodeMap = cache->GetCIDToUnicode(collection.c_str());
  }
  // What decoding asks of the CMap and collection, settled once.
  if (cmap != nullptr) {
    gbVertical_ = cmap->WritingMode() == 1 && strcasecmp(collection.c_str(), "Adobe-GB1") == 0;
    identityName_ = strncasecmp(cmap->Name().c_str(), "Identity", 8) == 0;
    const bool identityHV = strcasecmp(cmap->Name().c_str(), "Identity-H") == 0 ||
                            strcasecmp(cmap->Name().c_str(), "Identity-V") == 0;
    if (identityHV && strcasecmp(collection.c_str(), "Adobe-GB1") == 0) {
      cidCodePage_ = kCodePageGB1Cid;
    } else if (identityHV && strcasecmp(collection.c_str(), "Adobe-CNS1") == 0) {
      cidCodePage_ = kCodePageCNS1Cid;
    }
  }
  plainIdentity_ = cmap != nullptr && !cmap->HasTrie() && !cmap->UnicodeCodes() &&
                   cmap->WritingMode() == 0 && streamWritingMode == 0 &&
                   (subtypeCode == SL_FONT_CIDTYPE0C || subtypeCode == SL_FONT_CIDTYPE2 ||
                    subtypeCode == SL_FONT_CIDTYPE0);
  switch (charset) {
    case 0:
      codePage_ = 0;
      break;
    case 128:
      codePage_ = 932;
      break;
    case 130:
      codePage_ = 949;
      break;
    case 134:
      codePage_ = 936;
      break;
    case 136:
      codePage_ = 950;
      break;
    default:
      codePage_ = -1;
  }
  return true;
}

int32_t PDFType0Font::ConvertCode(int32_t code, int32_t cid) {
  ICodeConvert* convert = SharedCodeConvert();
  if (convert == nullptr) return 0;
  uint16_t value = 0;
  if (cidCodePage_ >= 0) {
    convert->CharToUnicode(cidCodePage_, cid, &value);
  } else if (codePage_ >= 0) {
    convert->CharToUnicode(codePage_, code, &value);
  } else {
    return -1;
  }
  return value == 0 ? 32 : value;
}

int32_t PDFType0Font::DecodeChar(const uint8_t* bytes, int32_t length, int32_t* code,
                                 int32_t* unicode, int32_t capacity, int32_t* unicodeCount,
                                 double* w0, double* w1y, double* vx, double* vy,
                                 const char** glyphName, uint32_t* glyphId) {
  // Identity-H with a Unicode value in the map: the common case, kept small.
  int32_t cid = 0;
  int32_t count = 0;
  if (__builtin_expect(!plainIdentity_ || bytes == nullptr || length < 2 || unicodeMap == nullptr ||
                           (cid = bytes[0] << 8 | bytes[1],
                            count = unicodeMap->Lookup(cid, unicode, capacity)) == 0,
                       0))
    return DecodeOther(bytes, length, code, unicode, capacity, unicodeCount, w0, w1y, vx, vy,
                       glyphName, glyphId);
  *code = subtypeCode == SL_FONT_CIDTYPE0C && cid != 0 ? cid : bytes[0] + 256 * bytes[1];
  if (glyphId != nullptr) {
    if (static_cast<uint32_t>(cid) < cidToGid.size()) {
      *glyphId = cidToGid[static_cast<uint32_t>(cid)];
    } else {
      *glyphId =
          subtypeCode == SL_FONT_CIDTYPE0C || (subtypeCode == SL_FONT_CIDTYPE2 && identityName_)
              ? static_cast<uint32_t>(cid)
              : 0;
    }
  }
  *unicodeCount = count;
  *w0 = WidthOf(static_cast<uint32_t>(cid));
  *w1y = 0;
  *vx = 0;
  *vy = 0;
  return 2;
}

int32_t PDFType0Font::DecodeOther(const uint8_t* bytes, int32_t length, int32_t* code,
                                  int32_t* unicode, int32_t capacity, int32_t* unicodeCount,
                                  double* w0, double* w1y, double* vx, double* vy,
                                  const char** /*glyphName*/, uint32_t* glyphId) {
  *w0 = 0;
  *w1y = 0;
  *vx = 0;
  *vy = 0;
  *unicodeCount = 0;
  if (glyphId != nullptr) *glyphId = 0;
  if (bytes == nullptr || length <= 0) {
    *code = 0;
    return 0;
  }
  int32_t cmapCount = 0;
  const int32_t cid = cmap != nullptr ? cmap->Decode(bytes, length, &cmapCount) : 0;
  int32_t used = 1;
  if (cid != 0 && subtypeCode == SL_FONT_CIDTYPE0C) {
    *code = cid;
    used = cmapCount > 0 ? cmapCount : 1;
  } else if (bytes[0] > 0x80 || cmapCount == 2) {
    const int32_t second = length > 1 ? bytes[1] : 0;
    *code = bytes[0] + 256 * second;
    used = length > 1 ? 2 : 1;
    if (gbVertical_) *code = VerticalGBPunctuation(*code);
  } else {
    *code = bytes[0];
  }

  if (glyphId != nullptr && cmap != nullptr) {
    const bool held = static_cast<uint32_t>(cid) < cidToGid.size();
    if (subtypeCode == SL_FONT_CIDTYPE0C) {
      *glyphId = held ? cidToGid[static_cast<uint32_t>(cid)] : static_cast<uint32_t>(cid);
    } else if (subtypeCode == SL_FONT_CIDTYPE2) {
      if (held) {
        *glyphId = cidToGid[static_cast<uint32_t>(cid)];
      } else if (identityName_) {
        *glyphId = static_cast<uint32_t>(cid);
      }
    }
  }

  int32_t count = 0;
  if (unicodeMap != nullptr) count = unicodeMap->Lookup(cid, unicode, capacity);
  if (cmap != nullptr && cmap->UnicodeCodes()) {
    // The code's own bytes are UTF-16, first byte high.
    int32_t value = 0;
    for (int32_t i = 0; i < used; ++i) value = value * 256 + bytes[i];
    count = 0;
    if (capacity > 0) {
      unicode[0] = value;
      count = 1;
    }
  } else if (count == 0 && capacity > 0) {
    const int32_t value = ConvertCode(*code, cid);
    if (value >= 0) {
      unicode[0] = value;
      count = 1;
    }
  }
  *unicodeCount = count;

  const int32_t mode = cmap != nullptr ? cmap->WritingMode() : 0;
  bool vertical = false;
  if (streamWritingMode == 0) {
    if (cmap == nullptr) {
      *w0 = used == 1 ? metrics.defaultWidth / 2 : metrics.defaultWidth;
    } else if (mode == 0) {
      *w0 = WidthOf(static_cast<uint32_t>(cid));
    } else if (mode == 1) {
      vertical = true;
    }
  } else if (streamWritingMode == 1) {
    vertical = true;
  }
  if (vertical) {
    const std::vector<SLCIDVertical>& w2 = metrics.verticals;
    *w1y = metrics.defaultW1y;
    *vx = metrics.defaultWidth / 2;
    *vy = metrics.defaultVy;
    auto it = std::upper_bound(w2.begin(), w2.end(), static_cast<uint32_t>(cid),
                               [](uint32_t c, const SLCIDVertical& e) { return c < e.first; });
    if (it != w2.begin() && static_cast<uint32_t>(cid) <= (it - 1)->last) {
      *w1y = (it - 1)->w1y;
      *vx = (it - 1)->vx;
      *vy = (it - 1)->vy;
    }
  }
  return used;
}
