// PDF font objects: creating every font of a corpus file (page resources and
// their forms) with fresh document caches and a fresh glyph engine, and
// DecodeChar over long strings of a WinAnsi Type 1 font and an Identity-H
// composite font.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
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
#include "bench/BenchSpawn.h"

namespace {

void Rooted() {
  static bool done = [] {
    UnicodeString root;
    root.SetUtf8(SORVEL_BINARY_DIR);
    SetPdfResourceDir(root);
    return true;
  }();
  (void)done;
}

struct FontEntry {
  int32_t number;
  OLDict* dict;
};

OLDict* AsDict(OLObject* o) {
  return o != nullptr && o->GetType() == OL_DICT ? static_cast<OLDict*>(o) : nullptr;
}

void WalkResources(PDFParser* parser, OLObject* resources, int32_t depth, std::set<OLObject*>* seen,
                   std::set<int32_t>* numbers, std::vector<FontEntry>* out) {
  OLDict* dict = AsDict(resources);
  if (dict == nullptr || depth > 8 || !seen->insert(dict).second) return;
  if (OLDict* fonts = AsDict(dict->Get(pdfname::Font))) {
    for (int32_t i = 0; i < fonts->GetCount(); ++i) {
      OLObject* raw = fonts->GetValueAt(i);
      if (raw == nullptr || raw->GetType() != OL_REF) continue;
      OLDict* font = AsDict(static_cast<OLRef*>(raw)->Resolve(parser));
      int32_t number = static_cast<OLRef*>(raw)->GetRefNum();
      if (font != nullptr && numbers->insert(number).second) out->push_back({number, font});
    }
  }
  if (OLDict* xobjects = AsDict(dict->Get(pdfname::XObject))) {
    for (int32_t i = 0; i < xobjects->GetCount(); ++i) {
      OLObject* form = xobjects->Get(xobjects->GetKeyAt(i));
      if (form == nullptr || form->GetType() != OL_STREAM) continue;
      if (OLDict* d = static_cast<OLStream*>(form)->GetDict())
        WalkResources(parser, d->Get(pdfname::Resources), depth + 1, seen, numbers, out);
    }
  }
}

// A parsed file and its fonts' dictionaries, in page order.
struct Document {
  explicit Document(IQvStream* stream) : source(stream, nullptr, false, 0) {
    parser.Open(&source, nullptr, 0);
    OLDict* trailer = AsDict(parser.GetTrailer());
    OLDict* root = trailer != nullptr ? AsDict(trailer->Get(pdfname::Root)) : nullptr;
    std::vector<std::pair<OLObject*, OLObject*>> stack;  // node, inherited resources
    if (root != nullptr) stack.push_back({root->Get(pdfname::Pages), nullptr});
    std::set<OLObject*> nodes, seen;
    std::set<int32_t> numbers;
    while (!stack.empty()) {
      auto [node, inherited] = stack.back();
      stack.pop_back();
      OLDict* dict = AsDict(node);
      if (dict == nullptr || !nodes.insert(dict).second) continue;
      OLObject* resources = dict->Get(pdfname::Resources);
      if (resources == nullptr) resources = inherited;
      if (OLObject* kids = dict->Get(pdfname::Kids);
          kids != nullptr && kids->GetType() == OL_ARRAY) {
        auto* a = static_cast<OLArray*>(kids);
        for (int32_t i = a->GetCount() - 1; i >= 0; --i) stack.push_back({a->Get(i), resources});
        continue;
      }
      WalkResources(&parser, resources, 0, &seen, &numbers, &fonts);
    }
  }
  CommonStream source;
  PDFParser parser;
  std::vector<FontEntry> fonts;
};

struct Engine {
  Engine() {
    manager.reset(CreateFontManager());
    std::string root = std::string(SORVEL_BINARY_DIR) + "/";
    manager->AddFontFolder(std::wstring(root.begin(), root.end()).c_str(), 1);
    engine.reset(CreateFontEngine(manager.get()));
    engine->Initialize();
  }
  ~Engine() { engine->Shutdown(); }
  std::unique_ptr<IQVFontManager> manager;
  std::unique_ptr<IQVFontEngine> engine;
};

void BM_CreateFonts(benchmark::State& state, const char* name) {
  Rooted();
  std::string path = std::string(SORVEL_CORPUS) + "/pdf/" + name;
  IQvStream* stream = CreateFileStream(path.c_str());
  if (stream == nullptr) {
    state.SkipWithError("corpus file missing");
    return;
  }
  Document doc(stream);
  if (doc.fonts.empty()) {
    state.SkipWithError("no fonts");
    return;
  }
  int64_t made = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto engine = std::make_unique<Engine>();
    auto files = std::make_unique<SLFontFileCache>();
    auto faces = std::make_unique<SLFaceCache>();
    std::vector<SLFont*> fonts;
    IQVFontEngine* cell = engine->engine.get();
    state.ResumeTiming();
    for (const FontEntry& f : doc.fonts) {
      OLRef ref(f.number, 0);
      std::string key = std::to_string(f.number) + " 0 obj";
      SLFont* font = SLFont::Create(&doc.parser, &cell, key.c_str(), files.get(), faces.get(), &ref,
                                    f.dict, true);
      if (font != nullptr) {
        font->Retain();
        fonts.push_back(font);
        ++made;
      }
    }
    state.PauseTiming();
    for (SLFont* font : fonts) font->Release();
    faces.reset();
    files.reset();
    engine.reset();
    state.ResumeTiming();
  }
  state.counters["fonts"] = static_cast<double>(doc.fonts.size());
  benchmark::DoNotOptimize(made);
}
BENCHMARK_CAPTURE(BM_CreateFonts, tracemonkey, "tracemonkey.pdf")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CreateFonts, TAMReview, "TAMReview.pdf")->Unit(benchmark::kMillisecond);

bool Run(const std::vector<std::string>& args) { return bench_spawn::RunQuiet(args) == 0; }

// Listing the fonts of a file as whole processes: pdf_fonts (which makes
// every font object and registers its face) next to pdffonts, same table.
void BM_ListFonts(benchmark::State& state, const char* program, const char* name) {
  std::string path = std::string(SORVEL_CORPUS) + "/pdf/" + name;
  for (auto _ : state) {
    if (!Run({program, path})) {
      state.SkipWithError((std::string(program) + " failed").c_str());
      break;
    }
  }
}
BENCHMARK_CAPTURE(BM_ListFonts, pdf_fonts_tracemonkey, SORVEL_PDF_FONTS, "tracemonkey.pdf")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ListFonts, pdffonts_tracemonkey, "pdffonts", "tracemonkey.pdf")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ListFonts, pdf_fonts_TAMReview, SORVEL_PDF_FONTS, "TAMReview.pdf")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ListFonts, pdffonts_TAMReview, "pdffonts", "TAMReview.pdf")
    ->Unit(benchmark::kMillisecond);

// A one-page file with the two fonts of the decoding runs.
std::string DecodeFile() {
  std::string map =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
      "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
      "1 beginbfrange <0000> <4FFF> <4E00> endbfrange\n"
      "endcmap end end\n";
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
      "/Resources << /Font << /F1 4 0 R /F2 5 0 R >> >> >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
      "<< /Type /Font /Subtype /Type0 /BaseFont /Gadget /Encoding /Identity-H "
      "/DescendantFonts [6 0 R] /ToUnicode 7 0 R >>",
      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Gadget /CIDSystemInfo "
      "<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 1000 "
      "/W [1 [500 600 700] 100 200 800 1000 [400]] >>",
      "<< /Length " + std::to_string(map.size()) + " >>\nstream\n" + map + "\nendstream",
  };
  std::string out = "%PDF-1.7\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t o : offsets) {
    char line[32];
    std::snprintf(line, sizeof(line), "%010zu 00000 n \n", o);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

void BM_Decode(benchmark::State& state, int32_t objectNumber) {
  Rooted();
  static const std::string file = DecodeFile();
  IQvStream* stream = CreateMemoryStream(file.data(), static_cast<int64_t>(file.size()),
                                         static_cast<int64_t>(file.size()));
  Document doc(stream);
  Engine engine;
  IQVFontEngine* cell = engine.engine.get();
  SLFontFileCache files;
  SLFaceCache faces;
  OLRef ref(objectNumber, 0);
  OLDict* dict = AsDict(doc.parser.GetObject(objectNumber, 0));
  SLFont* font = dict != nullptr
                     ? SLFont::Create(&doc.parser, &cell, "bench", &files, &faces, &ref, dict, true)
                     : nullptr;
  if (font == nullptr) {
    state.SkipWithError("font did not load");
    return;
  }
  font->Retain();
  const bool composite = font->IsCIDFont() != 0;
  const size_t codes = 1 << 16;
  std::mt19937 rng(11);
  std::vector<uint8_t> text;
  for (size_t i = 0; i < codes; ++i) {
    if (composite) {
      uint32_t cid = rng() % 0x5000;
      text.push_back(static_cast<uint8_t>(cid >> 8));
      text.push_back(static_cast<uint8_t>(cid & 0xFF));
    } else {
      text.push_back(static_cast<uint8_t>(0x20 + rng() % 0xDF));
    }
  }
  const int32_t length = static_cast<int32_t>(text.size());
  double sum = 0;
  for (auto _ : state) {
    for (int32_t at = 0; at < length;) {
      int32_t code = 0, count = 0;
      int32_t unicode[8];
      double w0, w1y, vx, vy;
      const char* name = nullptr;
      uint32_t glyph = 0;
      at += font->DecodeChar(text.data() + at, length - at, &code, unicode, 8, &count, &w0, &w1y,
                             &vx, &vy, &name, &glyph);
      sum += w0 + unicode[0] + glyph;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(codes));
  font->Release();
}
BENCHMARK_CAPTURE(BM_Decode, WinAnsiType1, 4);
BENCHMARK_CAPTURE(BM_Decode, IdentityH, 5);

}  // namespace
