// Reads the input as a PDF file, makes a font object of every font its
// pages' resources (and their forms) name, and decodes the strings of the
// page contents, and a fixed set of codes, with each; a decode that uses no
// bytes or more than are left traps.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "Engine/Codecs/Base/Header/CodecBase.h"
#include "Engine/Pdf/Font/SLFontTestUtil.h"
#include "Engine/Pdf/Graphics/SLPageWalk.h"
#include "Engine/Pdf/Header/CommonStream.h"
#include "Engine/Pdf/Header/PDFLexer.h"
#include "Engine/Pdf/Header/PDFNameTable.h"
#include "Engine/Pdf/Header/PDFParser.h"
#include "Engine/Pdf/Header/SLFont.h"

namespace {

constexpr size_t kMaxFonts = 32;
constexpr size_t kMaxStrings = 256;

void Fonts(OLObject* resources, int32_t depth, std::set<OLObject*>* seen,
           std::vector<std::pair<OLObject*, OLDict*>>* out) {
  if (resources == nullptr || resources->GetType() != OL_DICT || depth > 4 ||
      !seen->insert(resources).second)
    return;
  auto* dict = static_cast<OLDict*>(resources);
  if (OLObject* fonts = dict->Get(pdfname::Font); fonts != nullptr && fonts->GetType() == OL_DICT) {
    auto* map = static_cast<OLDict*>(fonts);
    for (int32_t i = 0; i < map->GetCount() && out->size() < kMaxFonts; ++i) {
      OLObject* raw = map->GetValueAt(i);
      OLObject* font = raw != nullptr && raw->GetType() == OL_REF
                           ? static_cast<OLRef*>(raw)->Resolve(dict->GetOwner())
                           : raw;
      if (font != nullptr && font->GetType() == OL_DICT)
        out->push_back({raw, static_cast<OLDict*>(font)});
    }
  }
  if (OLObject* xobjects = dict->Get(pdfname::XObject);
      xobjects != nullptr && xobjects->GetType() == OL_DICT) {
    auto* map = static_cast<OLDict*>(xobjects);
    for (int32_t i = 0; i < map->GetCount(); ++i) {
      OLObject* form = map->Get(map->GetKeyAt(i));
      if (form == nullptr || form->GetType() != OL_STREAM) continue;
      if (OLDict* d = static_cast<OLStream*>(form)->GetDict())
        Fonts(d->Get(pdfname::Resources), depth + 1, seen, out);
    }
  }
}

void DecodeAll(SLFont* font, const uint8_t* bytes, int32_t length) {
  int32_t left = length;
  const uint8_t* p = bytes;
  while (left > 0) {
    SLCharInfo info;
    int32_t unicode[8];
    const char* name = nullptr;
    uint32_t glyph = 0;
    int32_t used = font->DecodeInto(p, left, &info, unicode, &name, &glyph);
    if (used < 1 || used > left || info.unicodeCount < 0 || info.unicodeCount > 8) __builtin_trap();
    p += used;
    left -= used;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetDecodedLimitForTesting(size_t{1} << 22);
  IQvStream* memory = CreateMemoryStream(reinterpret_cast<const char*>(data),
                                         static_cast<int64_t>(size), static_cast<int64_t>(size));
  if (memory == nullptr) return 0;
  {
    CommonStream source(memory, nullptr, false, 0);
    PDFParser parser;
    parser.Open(&source, nullptr, 0);
    fonttest::RecordingEngine engine;
    IQVFontEngine* cell = &engine;
    SLFontFileCache files;
    SLFaceCache faces;
    std::vector<std::string> strings;
    std::vector<std::pair<OLObject*, OLDict*>> fontDicts;
    std::set<OLObject*> seen;
    for (const slwalk::WalkedPage& page : slwalk::WalkPages(parser, 8)) {
      Fonts(page.resources, 0, &seen, &fontDicts);
      OLObject* contents = page.contents;
      if (contents != nullptr && contents->GetType() == OL_REF)
        contents = static_cast<OLRef*>(contents)->Resolve(&parser);
      if (contents == nullptr) continue;
      PDFLexer lexer(contents, parser.GetNameTable());
      for (int32_t n = 0; n < 4096 && strings.size() < kMaxStrings; ++n) {
        OLObject* token = lexer.NextToken();
        if (token == nullptr) break;
        const int32_t type = token->GetType();
        if (type == OL_STRING) {
          auto* s = static_cast<OLString*>(token);
          strings.emplace_back(reinterpret_cast<const char*>(s->GetBytes()),
                               static_cast<size_t>(s->GetLength()));
        }
        SafeReleaseObject(&token);
        if (type == OL_EOF || type == OL_ERROR) break;
      }
    }
    // Every one- and two-byte lead, and codes of the GB punctuation table.
    std::string fixed;
    for (int32_t b = 0; b < 256; ++b) fixed.push_back(static_cast<char>(b));
    fixed += "\xA3\xA8\xA1\xB2\xB0\xA1\x4E\x2D\x00";
    strings.push_back(fixed);
    for (const auto& [entry, dict] : fontDicts) {
      std::string key = "fuzz";
      SLFont* font = SLFont::Create(&parser, &cell, key.c_str(), &files, &faces, entry, dict,
                                    (dict->GetObjNum() & 1) != 0);
      if (font == nullptr) continue;
      font->Retain();
      font->GetWritingMode();
      font->GetCIDMetrics();
      if (font->subtypeCode == SL_FONT_TYPE3) {
        auto* t3 = static_cast<PDFType3Font*>(font);
        t3->GetResources();
        for (int32_t c = 0; c < 256; ++c) t3->GetCharProc(c);
      }
      for (const std::string& s : strings)
        DecodeAll(font, reinterpret_cast<const uint8_t*>(s.data()), static_cast<int32_t>(s.size()));
      font->Release();
    }
  }
  SetDecodedLimitForTesting(0);
  return 0;
}
