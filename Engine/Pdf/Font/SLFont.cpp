#include "Engine/Pdf/Header/SLFont.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Engine/Fonts/GlyphEngine/Header/IQVFontManager.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"
#include "Engine/Pdf/Font/SLFontUtil.h"
#include "Engine/Pdf/Header/ICommonStream.h"
#include "Engine/Pdf/Header/IQVPDoc.h"
#include "Engine/Pdf/Header/PDFNameTable.h"
#include "Engine/Pdf/Header/PDFParser.h"
#include "Engine/Pdf/Header/PDFUtil.h"
#include "Engine/Pdf/Header/ToUnicodeMap.h"

namespace slfont {

bool ReadStream(OLObject* stream, size_t maxBytes, std::string* out, bool truncate) {
  out->clear();
  if (stream == nullptr || stream->GetType() != OL_STREAM) return false;
  ICommonStream* data = static_cast<OLStream*>(stream)->GetDecodedStream(1.0);
  if (data == nullptr) return false;
  data->Rewind();
  constexpr size_t kChunk = 64 << 10;
  try {
    for (;;) {
      size_t at = out->size();
      if (at > maxBytes) break;
      // One byte past the cap tells a larger stream apart.
      const size_t want = std::min(kChunk, maxBytes + 1 - at);
      out->resize(at + want);
      int64_t got = 0;
      bool ok = data->Read(out->data() + at, static_cast<int64_t>(want), &got);
      if (got < 0) got = 0;
      out->resize(at + static_cast<size_t>(got));
      if (!ok || got == 0) break;
    }
  } catch (const std::bad_alloc&) {
    out->clear();
    return false;
  }
  if (out->size() > maxBytes) {
    if (truncate) {
      out->resize(maxBytes);
      return true;
    }
    out->clear();
    return false;
  }
  return true;
}

}  // namespace slfont

namespace {

using slfont::Dict;
using slfont::Name;
using slfont::Number;

std::wstring Widen(const std::string& text, int32_t encoding) {
  if (text.empty()) return std::wstring();
  wchar_t* wide = DecodeBytesToWide(text.c_str(), encoding);
  if (wide == nullptr) return std::wstring();
  std::wstring result(wide);
  std::free(wide);
  return result;
}

bool HasSubsetTag(const std::string& name) {
  if (name.size() < 7 || name[6] != '+') return false;
  for (int32_t i = 0; i < 6; ++i) {
    auto c = static_cast<unsigned char>(name[static_cast<size_t>(i)]);
    if (c < 0x40 || c > 0x5B) return false;
  }
  return true;
}

int32_t SubtypeCode(const char* subtype) {
  if (subtype == nullptr) return SL_FONT_OTHER;
  if (subtype == pdfname::Type1 || subtype == pdfname::MMType1) return SL_FONT_TYPE1;
  if (subtype == pdfname::Type1C) return SL_FONT_TYPE1C;
  if (subtype == pdfname::Type3) return SL_FONT_TYPE3;
  if (subtype == pdfname::TrueType) return SL_FONT_TRUETYPE;
  if (subtype == pdfname::Type0) return SL_FONT_TYPE0;
  return SL_FONT_OTHER;
}

}  // namespace

bool StripSubsetTag(std::string* name) {
  if (!HasSubsetTag(*name)) return false;
  name->erase(0, 7);
  return true;
}

SLFont* SLFont::Create(PDFParser* document, IQVFontEngine** fontEngineCell, const char* fontKey,
                       SLFontFileCache* fileCache, SLFaceCache* faceCache, OLObject* entry,
                       OLDict* dict, bool caching) {
  if (dict == nullptr) return nullptr;
  const char* baseFont = Name(dict->Get(pdfname::BaseFont));
  const int32_t code = SubtypeCode(Name(dict->Get(pdfname::Subtype)));
  SLFont* font = nullptr;
  if (code == SL_FONT_TYPE3) {
    font = new (std::nothrow)
        PDFType3Font(document, fontEngineCell, fontKey, entry, baseFont, caching);
  } else if (code == SL_FONT_TYPE0) {
    font = new (std::nothrow)
        PDFType0Font(document, fontEngineCell, fontKey, entry, baseFont, caching);
  } else {
    font =
        new (std::nothrow) PDF8BitFont(document, fontEngineCell, fontKey, entry, baseFont, caching);
  }
  if (font == nullptr) return nullptr;
  bool loaded = false;
  try {
    loaded = font->Load(fileCache, faceCache, code, dict);
  } catch (const std::bad_alloc&) {
    loaded = false;
  }
  if (!loaded) {
    delete font;
    return nullptr;
  }
  font->ResolveSystemFamily();
  OLObject* toUnicode = dict->GetRawByName("ToUnicode");
  if (toUnicode != nullptr && toUnicode->GetType() == OL_REF) {
    font->toUnicodeObject = static_cast<OLRef*>(toUnicode)->GetRefNum();
  }
  return font;
}

SLFont::SLFont(PDFParser* document, IQVFontEngine** fontEngineCell, const char* key,
               OLObject* entry, const char* base, bool cachingFlag)
    : document_(document), fontEngineCell_(fontEngineCell) {
  if (entry != nullptr) {
    if (entry->GetType() == OL_REF) {
      objectNumber = static_cast<OLRef*>(entry)->GetRefNum();
      generation = static_cast<OLRef*>(entry)->GetRefGen();
    } else {
      objectNumber = entry->GetObjNum();
      generation = entry->GetGenNum();
    }
  }
  documentEncoding = document != nullptr ? document->GetLanguageVariant() : 0;
  caching = cachingFlag ? 1 : 0;
  if (base != nullptr) {
    displayName = base;
    baseName = base;
    SetWideBaseName();
  }
  if (key != nullptr) {
    fontKey = key;
    wideFontKey = Widen(fontKey, documentEncoding);
  }
  StripSubsetTag(&displayName);
}

SLFont::~SLFont() = default;

int32_t SLFont::Release() {
  if (refCount <= 1) {
    refCount = 0;
    delete this;
    return 0;
  }
  return --refCount;
}

void SLFont::SetWideBaseName() { wideBaseName = Widen(baseName, documentEncoding); }

int32_t SLFont::CharsetOfFamily(const wchar_t* familyName) {
  IQVFontManager* manager = QVP_GetFontManager();
  if (manager == nullptr || familyName == nullptr) return 0;
  return manager->GetCharsetOfFamily(familyName);
}

void SLFont::ReadFontDescriptor(OLDict* dict) {
  flags = kFontFlagSerif;
  missingWidth = 0;
  OLDict* descriptor = dict != nullptr ? Dict(dict->Get(pdfname::FontDescriptor)) : nullptr;
  if (descriptor == nullptr) return;
  int32_t value = 0;
  if (slfont::Integer(descriptor->Get(pdfname::Flags), &value))
    flags = static_cast<uint32_t>(value);
  if (const char* name = Name(descriptor->Get(pdfname::FontName))) {
    fontName = name;
    if (fontName != baseName && fontName.size() > 6 && fontName[6] == '+') {
      baseName = fontName;
      SetWideBaseName();
    }
    StripSubsetTag(&fontName);
  }
  OLObject* familyValue = descriptor->Get(pdfname::FontFamily);
  if (familyValue != nullptr && familyValue->GetType() == OL_STRING) {
    auto* s = static_cast<OLString*>(familyValue);
    family.assign(reinterpret_cast<const char*>(s->GetBytes()),
                  static_cast<size_t>(s->GetLength()));
  }
  // Only a reference names a program the caches can key by its number.
  auto reference = [&](const char* key) -> OLObject* {
    OLObject* raw = descriptor->GetRaw(key);
    return raw != nullptr && raw->GetType() == OL_REF ? raw : nullptr;
  };
  embeddedFile = nullptr;
  if (subtypeCode == SL_FONT_TYPE1 && reference(pdfname::FontFile) != nullptr) {
    embeddedFile = reference(pdfname::FontFile);
  } else if ((subtypeCode == SL_FONT_CIDTYPE2 || subtypeCode == SL_FONT_TRUETYPE) &&
             reference(pdfname::FontFile2) != nullptr) {
    embeddedFile = reference(pdfname::FontFile2);
  } else if (OLObject* file3 = reference(pdfname::FontFile3)) {
    OLObject* stream = static_cast<OLRef*>(file3)->Resolve(document_);
    const char* kind = nullptr;
    if (stream != nullptr && stream->GetType() == OL_STREAM) {
      OLDict* streamDict = static_cast<OLStream*>(stream)->GetDict();
      if (streamDict != nullptr) kind = Name(streamDict->Get(pdfname::Subtype));
    }
    if (kind == pdfname::Type1 && subtypeCode == SL_FONT_TYPE1) {
      embeddedFile = file3;
    } else if (kind == pdfname::Type1C &&
               (subtypeCode == SL_FONT_TYPE1C || subtypeCode == SL_FONT_TYPE1)) {
      embeddedFile = file3;
      subtypeCode = SL_FONT_TYPE1C;
    } else if (kind == pdfname::TrueType && subtypeCode == SL_FONT_TRUETYPE) {
      embeddedFile = file3;
    } else if (kind == pdfname::CIDFontType0C && subtypeCode == SL_FONT_CIDTYPE0) {
      embeddedFile = file3;
      subtypeCode = SL_FONT_CIDTYPE0C;
    }
  }
  double number = 0;
  if (Number(descriptor->Get(pdfname::MissingWidth), &number)) missingWidth = number;
  if (Number(descriptor->Get(pdfname::Ascent), &number) && number * 0.001 != 0)
    ascent = number * 0.001;
  if (Number(descriptor->Get(pdfname::Descent), &number) && number * 0.001 != 0)
    descent = number * 0.001;
  if (OLArray* box = slfont::Array(descriptor->Get(pdfname::FontBBox))) {
    int32_t taken = 0;
    for (int32_t i = 0; i < box->GetCount() && taken < 4; ++i) {
      if (Number(box->Get(i), &number)) bbox[taken++] = number * 0.001;
    }
  }
}

bool GetCIDCollection(OLDict* dict, std::string* text) {
  text->clear();
  OLDict* info = dict != nullptr ? Dict(dict->Get(pdfname::CIDSystemInfo)) : nullptr;
  if (info == nullptr) return false;
  OLObject* registry = info->Get(pdfname::Registry);
  OLObject* ordering = info->Get(pdfname::Ordering);
  if (registry == nullptr || registry->GetType() != OL_STRING || ordering == nullptr ||
      ordering->GetType() != OL_STRING)
    return false;
  auto bytes = [](OLObject* o) {
    auto* s = static_cast<OLString*>(o);
    std::string value(reinterpret_cast<const char*>(s->GetBytes()),
                      static_cast<size_t>(s->GetLength()));
    // A name stops at its first NUL, as C text would.
    value.resize(std::strlen(value.c_str()));
    return value;
  };
  std::string r = bytes(registry);
  std::string o = bytes(ordering);
  if (r.find("Adobe") != std::string::npos) r = "Adobe";
  for (const char* token : {"GB1", "CNS1", "Japan1", "Japan2", "Korea1"}) {
    if (o.find(token) != std::string::npos) {
      o = token;
      break;
    }
  }
  *text = r + "-" + o;
  return true;
}

ToUnicodeMap* SLFont::LoadToUnicode(OLDict* dict, int32_t codeBits) {
  if (dict == nullptr) return nullptr;
  OLObject* stream = dict->Get(pdfname::ToUnicode);
  if (stream == nullptr || stream->GetType() != OL_STREAM) return nullptr;
  std::string text;
  if (!slfont::ReadStream(stream, kMaxToUnicodeBytes, &text)) return nullptr;
  ToUnicodeMap* map = ToUnicodeMap::CreateFromStream(text.data(), text.size(), codeBits);
  if (map != nullptr) hasToUnicode = 1;
  return map;
}

void SLFont::ApplyStyleSuffix() {
  if (subtypeCode != SL_FONT_CIDTYPE2 && subtypeCode != SL_FONT_TRUETYPE) return;
  if (embeddedFile != nullptr) return;
  uint32_t size = 0;
  if (GetBase14FontProgram(baseName.c_str(), &size) != nullptr) return;
  size_t cut = baseName.find(',');
  if (cut == std::string::npos) cut = baseName.find('-');
  if (cut != std::string::npos && cut + 1 < baseName.size()) {
    std::string before = baseName.substr(0, cut);
    std::string after = baseName.substr(cut + 1);
    if (after == "Bold") {
      style = 1;
      baseName = before + " Bold";
    } else if (after == "Italic") {
      style = 2;
      baseName = before + " Italic";
    } else if (after == "BoldItalic") {
      style = 3;
      baseName = before + " Bold Italic";
    } else {
      style = 0;
    }
  }
  SetWideBaseName();
}

void SLFont::ResolveSystemFamily() {
  systemFamily.clear();
  systemFontFile.clear();
  std::wstring name = Widen(displayName, documentEncoding);
  IQVFontManager* manager = QVP_GetFontManager();
  if (name.empty() || manager == nullptr) return;
  UnicodeString path;
  if (manager->GetFontFile(name.c_str(), &path, nullptr) == 0 || path.GetLength() == 0) return;
  systemFamily = name;
  systemFontFile = path.GetBuffer();
}
