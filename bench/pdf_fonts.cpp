// pdf_fonts FILE: lists the fonts of a PDF file as pdffonts does (name,
// type, encoding, embedded, subset, ToUnicode, object number), making each
// into a font object with its face registered in a glyph engine. The
// engine's whole-process peer of `pdffonts` in pdf_font_bench.
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Engine/Fonts/GlyphEngine/Header/IQVFontEngine.h"
#include "Engine/Fonts/GlyphEngine/Header/IQVFontManager.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"
#include "Engine/Pdf/Header/CommonStream.h"
#include "Engine/Pdf/Header/OLObject.h"
#include "Engine/Pdf/Header/PDFNameTable.h"
#include "Engine/Pdf/Header/PDFParser.h"
#include "Engine/Pdf/Header/PdfEngineGlobals.h"
#include "Engine/Pdf/Header/SLFont.h"

namespace {

OLDict* AsDict(OLObject* o) {
  return o != nullptr && o->GetType() == OL_DICT ? static_cast<OLDict*>(o) : nullptr;
}

class Walk {
 public:
  explicit Walk(PDFParser* parser) : parser_(parser) {}

  void Resources(OLObject* resources, int32_t depth) {
    OLDict* dict = AsDict(resources);
    if (dict == nullptr || depth > 16 || !seen_.insert(dict).second) return;
    if (OLDict* fonts = AsDict(dict->Get(pdfname::Font))) {
      for (int32_t i = 0; i < fonts->GetCount(); ++i) {
        OLObject* raw = fonts->GetValueAt(i);
        if (raw == nullptr || raw->GetType() != OL_REF) continue;
        OLDict* font = AsDict(static_cast<OLRef*>(raw)->Resolve(parser_));
        const int32_t number = static_cast<OLRef*>(raw)->GetRefNum();
        if (font == nullptr || !numbers_.insert(number).second) continue;
        order.push_back({number, font});
        Resources(font->Get(pdfname::Resources), depth + 1);
      }
    }
    if (OLDict* xobjects = AsDict(dict->Get(pdfname::XObject))) {
      for (int32_t i = 0; i < xobjects->GetCount(); ++i)
        Stream(xobjects->Get(xobjects->GetKeyAt(i)), depth);
    }
  }

  void Stream(OLObject* object, int32_t depth) {
    if (object == nullptr || object->GetType() != OL_STREAM) return;
    if (OLDict* d = static_cast<OLStream*>(object)->GetDict())
      Resources(d->Get(pdfname::Resources), depth + 1);
  }

  void Page(OLDict* page, OLObject* resources) {
    Resources(resources, 0);
    OLObject* annots = page->Get(pdfname::Annots);
    if (annots == nullptr || annots->GetType() != OL_ARRAY) return;
    auto* list = static_cast<OLArray*>(annots);
    for (int32_t i = 0; i < list->GetCount(); ++i) {
      OLDict* annot = AsDict(list->Get(i));
      OLDict* ap = annot != nullptr ? AsDict(annot->Get(pdfname::AP)) : nullptr;
      if (ap == nullptr) continue;
      for (int32_t s = 0; s < ap->GetCount(); ++s) {
        OLObject* v = ap->Get(ap->GetKeyAt(s));
        if (OLDict* states = AsDict(v)) {
          for (int32_t k = 0; k < states->GetCount(); ++k)
            Stream(states->Get(states->GetKeyAt(k)), 0);
        } else {
          Stream(v, 0);
        }
      }
    }
  }

  std::vector<std::pair<int32_t, OLDict*>> order;

 private:
  PDFParser* parser_;
  std::set<OLObject*> seen_;
  std::set<int32_t> numbers_;
};

const char* TypeName(int32_t subtype) {
  static const char* const kNames[] = {"Unknown",    "Type 1",      "Type 1C",
                                       "Type 3",     "TrueType",    "Type 0",
                                       "CID Type 0", "CID Type 0C", "CID TrueType"};
  return subtype >= 0 && subtype <= 8 ? kNames[subtype] : "Unknown";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: pdf_fonts FILE\n");
    return 2;
  }
  UnicodeString root;
  root.SetUtf8(SORVEL_BINARY_DIR);
  SetPdfResourceDir(root);
  IQvStream* stream = CreateFileStream(argv[1]);
  if (stream == nullptr) return 1;
  CommonStream source(stream, nullptr, false, 0);
  PDFParser parser;
  parser.Open(&source, nullptr, 0);
  OLDict* trailer = AsDict(parser.GetTrailer());
  OLDict* catalog = trailer != nullptr ? AsDict(trailer->Get(pdfname::Root)) : nullptr;
  if (catalog == nullptr) return 1;
  Walk walk(&parser);
  std::vector<std::pair<OLObject*, OLObject*>> stack{{catalog->Get(pdfname::Pages), nullptr}};
  std::set<OLObject*> nodes;
  while (!stack.empty()) {
    auto [node, inherited] = stack.back();
    stack.pop_back();
    OLDict* dict = AsDict(node);
    if (dict == nullptr || !nodes.insert(dict).second) continue;
    OLObject* resources = dict->Get(pdfname::Resources);
    if (resources == nullptr) resources = inherited;
    if (OLObject* kids = dict->Get(pdfname::Kids); kids != nullptr && kids->GetType() == OL_ARRAY) {
      auto* a = static_cast<OLArray*>(kids);
      for (int32_t i = a->GetCount() - 1; i >= 0; --i) stack.push_back({a->Get(i), resources});
      continue;
    }
    walk.Page(dict, resources);
  }

  std::unique_ptr<IQVFontManager> manager(CreateFontManager());
  std::unique_ptr<IQVFontEngine> engine(CreateFontEngine(manager.get()));
  engine->Initialize();
  IQVFontEngine* cell = engine.get();
  SLFontFileCache files;
  SLFaceCache faces;
  std::printf(
      "name                                 type              encoding         emb sub uni object "
      "ID\n");
  std::printf(
      "------------------------------------ ----------------- ---------------- --- --- --- "
      "---------\n");
  for (const auto& [number, dict] : walk.order) {
    OLRef ref(number, 0);
    std::string key = std::to_string(number) + " 0 obj";
    SLFont* font = SLFont::Create(&parser, &cell, key.c_str(), &files, &faces, &ref, dict, true);
    if (font == nullptr) continue;
    font->Retain();
    OLObject* baseFont = dict->Get(pdfname::BaseFont);
    std::string name = baseFont != nullptr && baseFont->GetType() == OL_NAME
                           ? static_cast<OLName*>(baseFont)->GetName()
                           : "[none]";
    const bool subset = name != "[none]" && name.size() > 7 && name[6] == '+';
    // pdffonts names a TrueType font without /Encoding by what it decodes
    // it with.
    std::string encoding = font->encodingName;
    if (encoding == "Ansi") encoding = "WinAnsi";
    if (encoding == "Build-In")
      encoding = font->subtypeCode == SL_FONT_TRUETYPE && dict->Get(pdfname::Encoding) == nullptr
                     ? "WinAnsi"
                     : "Builtin";
    const bool embedded = font->IsEmbedded() || font->subtypeCode == SL_FONT_TYPE3;
    std::printf("%-36s %-17s %-16s %-3s %-3s %-3s %6d %2d\n", name.c_str(),
                TypeName(font->subtypeCode), encoding.c_str(), embedded ? "yes" : "no",
                subset ? "yes" : "no", font->hasToUnicode ? "yes" : "no", number, 0);
    font->Release();
  }
  engine->Shutdown();
  return 0;
}
