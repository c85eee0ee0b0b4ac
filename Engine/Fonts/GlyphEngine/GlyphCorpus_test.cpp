// Embedded font programs of the PDF samples: each loads and renders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "Engine/Fonts/GlyphEngine/FontTestUtil.h"

namespace {

using namespace fonttest;
namespace fs = std::filesystem;

struct Program {
  std::string file;
  int32_t kind;
  std::string name;
};

// Extracts the programs with qpdf (through the fixture script) into the
// build folder; empty when the samples or the tools are missing.
std::vector<Program> ExtractPrograms(std::string* folder) {
  fs::path corpus = fs::path(SORVEL_CORPUS) / "pdf";
  if (!fs::is_directory(corpus)) return {};
  if (std::system("qpdf --version > /dev/null 2>&1") != 0) return {};
  *folder = std::string(SORVEL_BINARY_DIR) + "/pdffont-corpus";
  std::string command = "python3 '" + std::string(SORVEL_TESTDATA) +
                        "/pdffont/extract_font_programs.py' '" + *folder + "'";
  for (const auto& entry : fs::directory_iterator(corpus)) {
    if (entry.path().extension() == ".pdf") command += " '" + entry.path().string() + "'";
  }
  if (std::system(command.c_str()) != 0) return {};
  std::ifstream manifest(*folder + "/manifest.txt");
  std::vector<Program> programs;
  std::string line;
  while (std::getline(manifest, line)) {
    std::istringstream fields(line);
    Program p;
    std::string kind;
    if (std::getline(fields, p.file, '\t') && std::getline(fields, kind, '\t') &&
        std::getline(fields, p.name)) {
      p.kind = std::atoi(kind.c_str());
      programs.push_back(p);
    }
  }
  return programs;
}

TEST(GlyphCorpusTest, EmbeddedProgramsLoadAndRender) {
  std::string folder;
  std::vector<Program> programs = ExtractPrograms(&folder);
  if (programs.empty()) GTEST_SKIP() << "no PDF samples or no qpdf";

  std::unique_ptr<IQVFontManager> manager(CreateFontManager());
  std::unique_ptr<IQVFontEngine> engine(CreateFontEngine(manager.get()));
  engine->Initialize();
  int32_t key = 0;
  for (const Program& p : programs) {
    SCOPED_TRACE(p.file + " " + p.name);
    std::ifstream in(folder + "/" + p.file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_FALSE(bytes.empty());
    std::wstring name = Wide(p.name);
    ++key;
    ASSERT_EQ(
        1, engine->AddEmbeddedFont(name.c_str(), bytes.data(), static_cast<uint32_t>(bytes.size()),
                                   p.kind, "", nullptr, key, 0));
    QV_FONT_SPEC fontSpec = MakeSpec(name.c_str(), 24);
    fontSpec.embedded = 1;
    fontSpec.programKey = key;
    int drawn = 0;
    for (int32_t i = 1; i < 128; ++i) {
      // CID programs are addressed by glyph index, the others by code.
      QV_GLYPH_REQUEST request = p.kind == 2 ? MakeRequest(0, 0, i) : MakeRequest(i, i);
      for (int32_t mode : {0, 1, 2}) {
        QV_GLYPH_MASK mask = {};
        double x = 0, y = 0;
        if (engine->RenderGlyph(&fontSpec, &request, mode, &mask, &x, &y, 1) && mask.coverage) {
          ++drawn;
          uint32_t sum = 0;
          for (int64_t r = 0; r < mask.height; ++r) sum += mask.coverage[r * mask.pitch];
          (void)sum;  // reads every row's first byte under the sanitizer
        }
        engine->FreeGlyphBuffers(&mask);
      }
      if (i % 16 == 0) {
        fontSpec.style = 3;
        QV_GLYPH_MASK mask = {};
        double x = 0, y = 0;
        engine->RenderGlyph(&fontSpec, &request, 1, &mask, &x, &y, 1);
        engine->FreeGlyphBuffers(&mask);
        fontSpec.style = 0;
        RecordingPath path;
        QV_MATRIX m = {1, 0, 0, -1, 0, 0};
        engine->AppendGlyphPath(&fontSpec, &request, &path, &m);
        QV_BOX box;
        engine->GetGlyphBox(&fontSpec, &request, &box);
      }
    }
    EXPECT_GT(drawn, 0);
  }
}

}  // namespace
