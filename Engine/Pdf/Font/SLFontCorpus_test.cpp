// Every font of the corpus's PDF files (page resources, forms, Type 3
// glyph resources and annotation appearances) made into a font object and
// compared with pdffonts; embedded programs registered with a real glyph
// engine and a glyph mask rendered for every code the widths list. Also the
// 14 standard fonts without programs, through their substitutes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Engine/Fonts/GlyphEngine/Header/IQVFontEngine.h"
#include "Engine/Fonts/GlyphEngine/Header/IQVFontManager.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Pdf/Font/FontTablesTestUtil.h"
#include "Engine/Pdf/Font/SLFontTestUtil.h"
#include "Engine/Pdf/Graphics/SLPageWalk.h"
#include "Engine/Pdf/Header/CommonStream.h"
#include "Engine/Pdf/Header/PDFNameTable.h"
#include "Engine/Pdf/Header/PDFParser.h"
#include "Engine/Pdf/Header/PdfStdEncodings.h"
#include "Engine/Pdf/Header/SLFont.h"
#include "Engine/Pdf/Objects/PdfQpdfUtil.h"

namespace fs = std::filesystem;

namespace {

struct PdffontsRow {
  std::string name, type, encoding;
  bool embedded = false, unicode = false;
  int32_t number = 0;
};

// pdffonts rows keyed by object number; false when pdffonts cannot read it.
bool RunPdffonts(const fs::path& file, const fs::path& work, std::map<int32_t, PdffontsRow>* rows) {
  fs::path out = work / "fonts.txt";
  if (pdfqpdf::RunProgram({"pdffonts", file.string()}, out.string()) != 0) return false;
  std::istringstream lines(pdfqpdf::ReadFile(out));
  std::string line;
  int32_t n = 0;
  while (std::getline(lines, line)) {
    if (n++ < 2) continue;  // the header and its rule
    std::vector<std::string> t;
    std::istringstream words(line);
    for (std::string w; words >> w;) t.push_back(w);
    if (t.size() < 8) continue;
    PdffontsRow row;
    const size_t k = t.size();
    row.number = std::stoi(t[k - 2]);
    row.unicode = t[k - 3] == "yes";
    row.embedded = t[k - 5] == "yes";
    row.encoding = t[k - 6];
    row.name = t[0];
    for (size_t i = 1; i + 6 < k; ++i) row.type += (i > 1 ? " " : "") + t[i];
    (*rows)[row.number] = row;
  }
  return true;
}

const char* TypeName(int32_t subtype) {
  switch (subtype) {
    case SL_FONT_TYPE1:
      return "Type 1";
    case SL_FONT_TYPE1C:
      return "Type 1C";
    case SL_FONT_TYPE3:
      return "Type 3";
    case SL_FONT_TRUETYPE:
      return "TrueType";
    case SL_FONT_CIDTYPE0:
      return "CID Type 0";
    case SL_FONT_CIDTYPE0C:
      return "CID Type 0C";
    case SL_FONT_CIDTYPE2:
      return "CID TrueType";
    default:
      return "?";
  }
}

// Our encoding name as pdffonts writes it. pdffonts calls a TrueType font
// without /Encoding "WinAnsi" (what it decodes such fonts with); the font
// keeps "Build-In" for it, as for every font without one.
std::string EncodingColumn(const SLFont& font, OLDict* dict) {
  const std::string& e = font.encodingName;
  if (e == "Ansi") return "WinAnsi";
  if (e == "Build-In") {
    if (font.subtypeCode == SL_FONT_TRUETYPE && dict->Get(pdfname::Encoding) == nullptr)
      return "WinAnsi";
    return "Builtin";
  }
  return e;
}

// Fonts found the way pdffonts finds them: page resources, their forms
// (nested), Type 3 glyph resources and annotation appearance streams.
class FontWalk {
 public:
  explicit FontWalk(PDFParser* parser) : parser_(parser) {}

  void Resources(OLObject* resources, int32_t depth = 0) {
    OLDict* dict = resources != nullptr && resources->GetType() == OL_DICT
                       ? static_cast<OLDict*>(resources)
                       : nullptr;
    if (dict == nullptr || depth > 16 || !seenResources_.insert(dict).second) return;
    if (OLObject* fonts = dict->Get(pdfname::Font);
        fonts != nullptr && fonts->GetType() == OL_DICT) {
      auto* map = static_cast<OLDict*>(fonts);
      for (int32_t i = 0; i < map->GetCount(); ++i) {
        OLObject* raw = map->GetValueAt(i);
        if (raw == nullptr || raw->GetType() != OL_REF) continue;
        OLObject* font = static_cast<OLRef*>(raw)->Resolve(parser_);
        if (font == nullptr || font->GetType() != OL_DICT) continue;
        const int32_t number = static_cast<OLRef*>(raw)->GetRefNum();
        if (!fonts_.emplace(number, static_cast<OLDict*>(font)).second) continue;
        // Type 3 glyphs draw with resources of their own.
        Resources(static_cast<OLDict*>(font)->Get(pdfname::Resources), depth + 1);
      }
    }
    if (OLObject* xobjects = dict->Get(pdfname::XObject);
        xobjects != nullptr && xobjects->GetType() == OL_DICT) {
      auto* map = static_cast<OLDict*>(xobjects);
      for (int32_t i = 0; i < map->GetCount(); ++i) Form(map->Get(map->GetKeyAt(i)), depth + 1);
    }
  }

  void Form(OLObject* object, int32_t depth) {
    if (object == nullptr || object->GetType() != OL_STREAM) return;
    OLDict* dict = static_cast<OLStream*>(object)->GetDict();
    if (dict == nullptr) return;
    OLObject* subtype = dict->Get(pdfname::Subtype);
    if (subtype == nullptr || subtype->GetType() != OL_NAME ||
        !static_cast<OLName*>(subtype)->Is(pdfname::Form))
      return;
    Resources(dict->Get(pdfname::Resources), depth);
  }

  void Annotations(OLObject* page) {
    if (page == nullptr || page->GetType() != OL_DICT) return;
    OLObject* annots = static_cast<OLDict*>(page)->Get(pdfname::Annots);
    if (annots == nullptr || annots->GetType() != OL_ARRAY) return;
    auto* list = static_cast<OLArray*>(annots);
    for (int32_t i = 0; i < list->GetCount(); ++i) {
      OLObject* annot = list->Get(i);
      if (annot == nullptr || annot->GetType() != OL_DICT) continue;
      OLObject* ap = static_cast<OLDict*>(annot)->Get(pdfname::AP);
      if (ap == nullptr || ap->GetType() != OL_DICT) continue;
      auto* states = static_cast<OLDict*>(ap);
      for (int32_t s = 0; s < states->GetCount(); ++s) {
        OLObject* v = states->Get(states->GetKeyAt(s));
        if (v != nullptr && v->GetType() == OL_STREAM) {
          AppearanceStream(v);
        } else if (v != nullptr && v->GetType() == OL_DICT) {
          auto* sub = static_cast<OLDict*>(v);
          for (int32_t k = 0; k < sub->GetCount(); ++k)
            AppearanceStream(sub->Get(sub->GetKeyAt(k)));
        }
      }
    }
  }

  const std::map<int32_t, OLDict*>& Fonts() const { return fonts_; }

 private:
  void AppearanceStream(OLObject* s) {
    if (s == nullptr || s->GetType() != OL_STREAM) return;
    OLDict* dict = static_cast<OLStream*>(s)->GetDict();
    if (dict != nullptr) Resources(dict->Get(pdfname::Resources), 1);
  }

  PDFParser* parser_;
  std::set<OLDict*> seenResources_;
  std::map<int32_t, OLDict*> fonts_;
};

// Page dictionaries in order, for their /Annots.
std::vector<OLObject*> PageDicts(PDFParser& parser) {
  std::vector<OLObject*> pages;
  OLObject* trailer = parser.GetTrailer();
  if (trailer == nullptr || trailer->GetType() != OL_DICT) return pages;
  OLObject* root = static_cast<OLDict*>(trailer)->Get(pdfname::Root);
  if (root == nullptr || root->GetType() != OL_DICT) return pages;
  std::vector<OLObject*> stack{static_cast<OLDict*>(root)->Get(pdfname::Pages)};
  std::set<OLObject*> seen;
  while (!stack.empty()) {
    OLObject* node = stack.back();
    stack.pop_back();
    if (node == nullptr || node->GetType() != OL_DICT || !seen.insert(node).second) continue;
    OLObject* kids = static_cast<OLDict*>(node)->Get(pdfname::Kids);
    if (kids != nullptr && kids->GetType() == OL_ARRAY) {
      auto* a = static_cast<OLArray*>(kids);
      for (int32_t i = a->GetCount() - 1; i >= 0; --i) stack.push_back(a->Get(i));
    } else {
      pages.push_back(node);
    }
  }
  return pages;
}

// The codes a font's /Widths or its descendant's /W lists.
std::vector<int32_t> ListedCodes(SLFont* font, OLDict* dict) {
  std::vector<int32_t> codes;
  if (font->IsCIDFont()) {
    for (const SLCIDWidth& w : font->GetCIDMetrics()->widths) {
      for (uint32_t c = w.first; c <= w.last && codes.size() < 70000; ++c)
        codes.push_back(static_cast<int32_t>(c));
    }
    return codes;
  }
  OLObject* widths = dict->Get(pdfname::Widths);
  OLObject* first = dict->Get(pdfname::FirstChar);
  if (widths == nullptr || widths->GetType() != OL_ARRAY) return codes;
  int32_t start = first != nullptr && first->GetType() == OL_INTEGER
                      ? static_cast<OLInteger*>(first)->GetValue()
                      : 0;
  for (int32_t i = 0; i < static_cast<OLArray*>(widths)->GetCount(); ++i) {
    if (start + i >= 0 && start + i <= 255) codes.push_back(start + i);
  }
  return codes;
}

class Engines {
 public:
  Engines() {
    manager_.reset(CreateFontManager());
    std::string root = std::string(SORVEL_BINARY_DIR) + "/";
    manager_->AddFontFolder(std::wstring(root.begin(), root.end()).c_str(), 1);
    engine_.reset(CreateFontEngine(manager_.get()));
    engine_->Initialize();
  }
  ~Engines() {
    engine_->Shutdown();
    engine_.reset();
  }
  IQVFontEngine* Engine() { return engine_.get(); }

 private:
  std::unique_ptr<IQVFontManager> manager_;
  std::unique_ptr<IQVFontEngine> engine_;
};

// Renders the code at bytes through the font's face; false when the engine
// could not draw it.
bool RenderCode(IQVFontEngine* engine, PDFParser* parser, SLFont* font, int32_t key,
                const std::string& bytes) {
  SLCharInfo info;
  int32_t unicode[8] = {};
  const char* name = nullptr;
  uint32_t glyph = 0;
  font->DecodeInto(reinterpret_cast<const uint8_t*>(bytes.data()),
                   static_cast<int32_t>(bytes.size()), &info, unicode, &name, &glyph);
  QV_FONT_SPEC fontSpec = {};
  fontSpec.family = font->GetWideBaseName();
  fontSpec.embedded = 1;
  fontSpec.programHandle = parser;
  fontSpec.programKey = key;
  fontSpec.vertical = font->GetWritingMode();
  fontSpec.matrix[0] = 1;
  fontSpec.matrix[3] = 1;
  fontSpec.sizeX = 24;
  fontSpec.sizeY = 24;
  QV_GLYPH_REQUEST request = {};
  request.code = info.code;
  request.unicode = info.unicodeCount > 0 ? unicode[0] : 0;
  request.glyphHint = static_cast<int32_t>(glyph);
  request.glyphName = name;
  QV_GLYPH_MASK mask = {};
  double x = 0, y = 0;
  bool ok = engine->RenderGlyph(&fontSpec, &request, 0, &mask, &x, &y, 1);
  if (ok) engine->FreeGlyphBuffers(&mask);
  return ok;
}

class PdfFontCorpus : public ::testing::Test {
 protected:
  void SetUp() override {
    corpus_ = fs::path(SORVEL_CORPUS) / "pdf";
    if (!fs::is_directory(corpus_)) GTEST_SKIP() << "no corpus";
    if (pdfqpdf::RunProgram({"pdffonts", "-v"}, "") != 0) GTEST_SKIP() << "no pdffonts";
    if (!fonttest::ShippedResources::Present()) GTEST_SKIP() << "no shipped CMaps";
    work_ = fs::temp_directory_path() / ("pdffont-" + std::to_string(::getpid()));
    fs::create_directories(work_);
  }
  void TearDown() override {
    if (!work_.empty()) fs::remove_all(work_);
  }
  fs::path corpus_, work_;
};

TEST_F(PdfFontCorpus, FontsMatchPdffontsAndRender) {
  fonttest::ShippedResources resources;
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(corpus_))
    if (e.path().extension() == ".pdf") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  int32_t compared = 0;
  bool sawVertical = false;
  for (const fs::path& file : files) {
    std::map<int32_t, PdffontsRow> rows;
    if (!RunPdffonts(file, work_, &rows)) continue;  // needs a password
    SCOPED_TRACE(file.filename().string());
    IQvStream* stream = CreateFileStream(file.string().c_str());
    ASSERT_NE(stream, nullptr);
    CommonStream source(stream, nullptr, false, 0);
    PDFParser parser;
    parser.Open(&source, nullptr, 0);
    FontWalk walk(&parser);
    for (const slwalk::WalkedPage& page : slwalk::WalkPages(parser)) walk.Resources(page.resources);
    for (OLObject* page : PageDicts(parser)) walk.Annotations(page);

    Engines engines;
    fonttest::RecordingEngine recorder(engines.Engine());
    IQVFontEngine* cell = &recorder;
    SLFontFileCache fileCache;
    SLFaceCache faceCache;
    std::set<int32_t> found;
    for (const auto& [number, dict] : walk.Fonts()) {
      SCOPED_TRACE("font object " + std::to_string(number));
      OLRef ref(number, 0);
      std::string key = std::to_string(number) + " 0 obj";
      const size_t before = recorder.embedded.size();
      SLFont* raw =
          SLFont::Create(&parser, &cell, key.c_str(), &fileCache, &faceCache, &ref, dict, true);
      ASSERT_NE(raw, nullptr);
      raw->Retain();
      fonttest::FontPtr font(raw);
      found.insert(number);
      auto row = rows.find(number);
      ASSERT_NE(row, rows.end()) << "pdffonts does not list it";
      const PdffontsRow& r = row->second;
      EXPECT_EQ(TypeName(font->subtypeCode), r.type);
      const bool type3 = font->subtypeCode == SL_FONT_TYPE3;
      EXPECT_EQ(font->IsEmbedded() || type3, r.embedded);
      EXPECT_EQ(font->hasToUnicode != 0, r.unicode);
      EXPECT_EQ(EncodingColumn(*font, dict), r.encoding);
      if (r.name != "[none]") {
        std::string name = r.name;
        StripSubsetTag(&name);
        EXPECT_EQ(font->displayName, name);
      }
      ++compared;
      if (file.filename() == "vertical.pdf") {
        EXPECT_EQ(font->GetWritingMode(), 1);
        sawVertical = true;
      }
      if (!font->IsEmbedded()) continue;
      // The program registers, and every listed code draws.
      ASSERT_EQ(recorder.embedded.size(), before + 1);
      EXPECT_EQ(recorder.answers.back(), 1);
      const int32_t programKey = static_cast<OLRef*>(font->embeddedFile)->GetRefNum();
      int32_t failed = 0;
      std::vector<int32_t> codes = ListedCodes(font.get(), dict);
      for (int32_t code : codes) {
        std::string bytes;
        if (font->IsCIDFont()) {
          // The corpus's composite fonts are Identity-H/V: the code is the CID.
          bytes = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
        } else {
          bytes = std::string(1, static_cast<char>(code));
        }
        if (!RenderCode(engines.Engine(), &parser, font.get(), programKey, bytes)) ++failed;
      }
      EXPECT_EQ(failed, 0) << "of " << codes.size() << " codes";
    }
    for (const auto& [number, row] : rows) EXPECT_TRUE(found.count(number)) << "missed " << number;
  }
  EXPECT_GT(compared, 50);
  EXPECT_TRUE(sawVertical);
}

// A file of its own: each standard name without a program registers its
// substitute with a real engine and takes the standard widths.
TEST(PdfFontSubstitutes, StandardNamesRegisterTheirSubstitutes) {
  uint32_t size = 0;
  if (GetBase14FontProgram("Courier", &size) == nullptr || size == 0)
    GTEST_SKIP() << "fonts-urw-base35 was absent at build time";
  fonttest::ShippedResources resources;
  Engines engines;
  fonttest::FontDoc doc(engines.Engine());
  Base14FontInfo* table = GetBase14FontTable();
  for (int32_t i = 0; i < kBase14FontCount; ++i) {
    const char* name = table[i].name;
    SCOPED_TRACE(name);
    doc.Put(10 + i, std::string("<< /Type /Font /Subtype /Type1 /BaseFont /") + name + " >>");
    const size_t before = doc.engine.embedded.size();
    fonttest::FontPtr font = doc.Font(10 + i);
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(doc.engine.embedded.size(), before + 1);
    EXPECT_EQ(doc.engine.answers.back(), 1);
    EXPECT_EQ(doc.engine.embedded.back().kind, 3);
    EXPECT_EQ(font->substituteFace, 1);
    EXPECT_EQ(font->standardMetrics, 1);
    auto* simple = static_cast<PDF8BitFont*>(font.get());
    int32_t checked = 0;
    for (int32_t c = 33; c < 256; ++c) {
      const char* glyph = simple->GetGlyphName(c);
      uint16_t width = 0;
      if (glyph == nullptr || !LookupGlyphWidth(table[i].widths, glyph, &width)) continue;
      EXPECT_DOUBLE_EQ(simple->widths[c], width * 0.001) << glyph;
      ++checked;
    }
    EXPECT_GT(checked, 90);
    // The substitute draws its glyphs.
    uint32_t programSize = 0;
    const uint8_t* program = GetBase14FontProgram(name, &programSize);
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(RenderCode(engines.Engine(), &doc.parser, font.get(), -1, "b")) << name;
  }
}

}  // namespace
