// Shaped and bidirectional paragraphs against references: each line's glyphs
// and their positions are the ones hb-shape gives for the same font and
// text, and its visual order is ICU's reordering of the same line.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Engine/Kernel/Text/Header/UnicodeString.h"
#include "Engine/LayoutForge/Complex/Header/ComplexParaProcessor.h"
#include "Engine/LayoutForge/FontEngines/Header/InnerFontEngineDecorator.h"
#include "Engine/LayoutForge/Simple/Header/LigareKit.h"
#include "Engine/LayoutForge/Unicode/Header/LayoutBoundary.h"

namespace {

const char kNoto[] = "/usr/share/fonts/truetype/noto/";

std::string Utf8(const std::u32string& text) {
  std::wstring w(text.begin(), text.end());
  UnicodeString u(w.c_str());
  return u.GetUtf8();
}

std::wstring Wide(const char* utf8) {
  UnicodeString u;
  u.SetUtf8(utf8);
  return std::wstring(u.GetBuffer(), u.GetLength());
}

int UnitsPerEm(const std::string& path) {
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) return 0;
  FT_Face face = nullptr;
  int upem = 0;
  if (FT_New_Face(lib, path.c_str(), 0, &face) == 0) {
    upem = face->units_per_EM;
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  return upem;
}

struct RefGlyph {
  uint32_t glyph;
  double x;  // from the line's start, font units
  double y;
};

// hb-shape's glyphs of the text, positioned from the run's start.
bool HbShape(const std::string& font, const std::string& text, const char* language,
             std::vector<RefGlyph>* out, double* width) {
  // Tests run side by side: each text goes to a file of its own.
  std::string file = (std::filesystem::temp_directory_path() / "sorvel-hb-XXXXXX").string();
  const int fd = mkstemp(file.data());
  if (fd < 0) return false;
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  struct Remove {
    std::string path;
    ~Remove() { std::remove(path.c_str()); }
  } remove{file};
  if (!written) return false;
  const std::string command = "hb-shape --output-format=json --no-glyph-names --language=" +
                              std::string(language) + " --text-file='" + file + "' '" + font + "'";
  FILE* p = popen(command.c_str(), "r");
  if (!p) return false;
  std::string json;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) json.append(buffer, n);
  if (pclose(p) != 0) return false;
  const nlohmann::json glyphs = nlohmann::json::parse(json, nullptr, false);
  if (!glyphs.is_array()) return false;
  double pen = 0;
  for (const auto& g : glyphs) {
    out->push_back(RefGlyph{g["g"].get<uint32_t>(), pen + g["dx"].get<double>(), g["dy"].get<double>()});
    pen += g["ax"].get<double>();
  }
  *width = pen;
  return true;
}

bool HaveHbShape() { return std::system("hb-shape --version > /dev/null 2>&1") == 0; }

struct Fixture {
  const char* name;
  const char* font;  // file under the Noto folder, or an absolute path
  const char* language;
  const char* text;
};

const Fixture kFixtures[] = {
    {"Arabic", "NotoNaskhArabic-Regular.ttf", "ar",
     "إن أردنا أن نفهم الآن كيف يمكن للأغذية التي نتناولها أن ترفع أو تخفض احتمالات إصابتنا"},
    {"Hebrew", "NotoSerifHebrew-Regular.ttf", "he",
     "בְּרֵאשִׁית בָּרָא אֱלֹהִים אֵת הַשָּׁמַיִם וְאֵת הָאָרֶץ וְהָאָרֶץ הָיְתָה תֹהוּ וָבֹהוּ"},
    {"Devanagari", "NotoSerifDevanagari-Regular.ttf", "hi",
     "क्षत्रिय राष्ट्र की सुरक्षा करते हैं और विद्यार्थी पुस्तकालय में पढ़ते हैं।"},
    {"Thai", "NotoSerifThai-Regular.ttf", "th",
     "ภาษาไทยเป็นภาษาที่มีวรรณยุกต์ ผู้คนพูดภาษานี้ในประเทศไทย น้ำใจงาม"},
    {"Mixed", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "ar",
     "كتب سنة 1984 رواية Nineteen Eighty-Four وهي عن (الرقابة) في 3 أجزاء."},
};

class ParaScriptsTest : public ::testing::TestWithParam<Fixture> {
 protected:
  static void SetUpTestSuite() { LG_Initialize(SORVEL_RESOURCE_ROOT); }
  static void TearDownTestSuite() { LG_Uninitialize(); }
};

// One paragraph laid out in a box that breaks it into a few lines: each
// line's cells as the layout placed them.
struct Laid {
  std::vector<std::vector<LG_LAYOUTCELL>> lines;
  std::vector<int32_t> starts;
  std::vector<CComplexParaProcessor::ShapedGlyph> glyphs;
  std::vector<uint8_t> levels;
  bool rtl = false;
};

Laid Lay(const std::wstring& path, double size, const std::wstring& text, double width,
         const char* language) {
  Laid out;
  std::unique_ptr<ILigareFontEngine> inner(LG_CreateFontEngineLite(LG_FONT_MODE_PIXEL, 96));
  CInnerFontEngineDecorator engine(inner.get());
  engine.Start();
  CComplexBlockLayoutEnumerator enumerator;
  CComplexParaProcessor para;
  para.SetFontEngine(&engine);
  para.SetEnumerator(&enumerator);
  para.typesetFlags = 0x10;  // kerning asked for; shaped runs take the font's own
  CRectBoundary box(0, 1e6, 0, width);
  para.boundary = &box;
  LG_INLINEPIECE piece;
  piece.kind = LG_PIECE_TEXT;
  piece.alignment = LG_ALIGN_START;  // left: no room is spread
  piece.fontList.count = 1;
  piece.fontList.entries[0].family = path.c_str();
  piece.fontList.size = size;
  const uint32_t offsets[2] = {0, static_cast<uint32_t>(text.size())};
  para.lineObserver = [&out](const CComplexParaProcessor& p) {
    out.lines.push_back(p.GetLineCells());
    out.starts.push_back(p.GetCurrentLineStart());
  };
  EXPECT_EQ(para.LayoutParagraph(&piece, 1, offsets, 0, text.c_str(), text.size(), language, {}, {},
                                 {}, 0x101),
            LG_PARA_DONE);
  out.glyphs = para.GetShapedGlyphs();
  out.levels = para.GetLevels();
  out.rtl = para.IsRightToLeft();
  return out;
}

TEST_P(ParaScriptsTest, LinesMatchTheShaperAndTheBidiReference) {
  const Fixture& f = GetParam();
  const std::string font = f.font[0] == '/' ? f.font : std::string(kNoto) + f.font;
  if (!std::filesystem::exists(font)) GTEST_SKIP() << "no " << font;
  if (!HaveHbShape()) GTEST_SKIP() << "no hb-shape";
  const int upem = UnitsPerEm(font);
  ASSERT_GT(upem, 0);
  // At one pixel per font unit our positions are hb-shape's numbers.
  const std::wstring path(font.begin(), font.end());
  const std::wstring text = Wide(f.text);
  const double width = upem * 14.0;
  const Laid laid = Lay(path, upem, text, width, f.language);
  ASSERT_GE(laid.lines.size(), 2u) << "the paragraph should break";
  EXPECT_EQ(laid.rtl, std::string(f.name) != "Devanagari" && std::string(f.name) != "Thai");

  for (size_t l = 0; l < laid.lines.size(); ++l) {
    SCOPED_TRACE("line " + std::to_string(l));
    const std::vector<LG_LAYOUTCELL>& cells = laid.lines[l];
    // The line's text without the blanks that end it.
    size_t n = cells.size();
    while (n > 0 && (cells[n - 1].character == ' ' || cells[n - 1].character == '\n')) --n;
    ASSERT_GT(n, 0u);
    std::u32string lineText;
    for (size_t i = 0; i < n; ++i) lineText.push_back(static_cast<char32_t>(cells[i].character));
    // Every letter has room of its own to be hit in, even one the font
    // draws inside its neighbour (an alef after a lam).
    for (size_t i = 0; i < n; ++i) {
      const int8_t type = u_charType(static_cast<UChar32>(cells[i].character));
      if (type != U_NON_SPACING_MARK && type != U_ENCLOSING_MARK && type != U_FORMAT_CHAR) {
        EXPECT_GT(cells[i].advance, 0) << "character " << i;
      }
    }

    // Our visual order: cells by x.
    std::vector<size_t> visual(n);
    for (size_t i = 0; i < n; ++i) visual[i] = i;
    // Cells of no width (marks) share an x; their order is the run's.
    std::stable_sort(visual.begin(), visual.end(), [&](size_t a, size_t b) {
      if (cells[a].x != cells[b].x) return cells[a].x < cells[b].x;
      return (cells[a].level & 1) ? a > b : a < b;
    });

    // ICU's order of the same line.
    std::vector<UChar> units(lineText.begin(), lineText.end());  // all in the basic plane
    UErrorCode err = U_ZERO_ERROR;
    UBiDi* bidi = ubidi_open();
    ubidi_setPara(bidi, units.data(), static_cast<int32_t>(units.size()),
                  laid.rtl ? 1 : 0, nullptr, &err);
    ASSERT_TRUE(U_SUCCESS(err));
    std::vector<int32_t> map(n);
    ubidi_getVisualMap(bidi, map.data(), &err);
    ubidi_close(bidi);
    ASSERT_TRUE(U_SUCCESS(err));
    // Within a cluster the characters share its glyphs; compare clusters.
    auto clusterOf = [&](size_t i) {
      size_t h = i;
      while (h > 0 && cells[h].glyphStart >= 0 && cells[h].clusterLength == 0) --h;
      return h;
    };
    std::vector<size_t> ours, icu;
    for (size_t v : visual)
      if (ours.empty() || ours.back() != clusterOf(v)) ours.push_back(clusterOf(v));
    for (int32_t v : map)
      if (icu.empty() || icu.back() != clusterOf(static_cast<size_t>(v))) icu.push_back(clusterOf(static_cast<size_t>(v)));
    EXPECT_EQ(ours, icu);

    // Our glyphs in visual order, placed from the line's left end, against
    // hb-shape's, run by run (a run of one direction is shaped alone by it).
    std::vector<RefGlyph> mine;
    double left = 1e300;
    for (size_t i = 0; i < n; ++i) left = std::min(left, cells[i].x / 1024.0);
    FT_Library lib = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(lib, font.c_str(), 0, &face), 0);
    for (size_t h : ours) {
      const LG_LAYOUTCELL& c = cells[h];
      if (c.glyphStart < 0) {
        // Left to the character path (spaces, Latin, digits): the font's glyph
        // of the character.
        mine.push_back(RefGlyph{FT_Get_Char_Index(face, static_cast<FT_ULong>(c.character)),
                                c.x / 1024.0 - left, 0});
        continue;
      }
      double x0 = c.x / 1024.0;
      for (size_t k = h; k < h + static_cast<size_t>(std::max(c.clusterLength, 1)) && k < n; ++k)
        x0 = std::min(x0, cells[k].x / 1024.0);
      for (int32_t g = 0; g < c.glyphCount; ++g) {
        const auto& s = laid.glyphs[static_cast<size_t>(c.glyphStart + g)];
        mine.push_back(RefGlyph{s.glyph, x0 - left + s.x / 1024.0, -s.y / 1024.0});
      }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    // The reference: each directional run of the line shaped on its own,
    // laid side by side in ICU's run order.
    std::vector<RefGlyph> reference;
    err = U_ZERO_ERROR;
    bidi = ubidi_open();
    ubidi_setPara(bidi, units.data(), static_cast<int32_t>(units.size()), laid.rtl ? 1 : 0,
                  nullptr, &err);
    const int32_t runs = ubidi_countRuns(bidi, &err);
    double pen = 0;
    for (int32_t r = 0; r < runs; ++r) {
      int32_t start = 0, length = 0;
      ubidi_getVisualRun(bidi, r, &start, &length);
      std::vector<RefGlyph> run;
      double runWidth = 0;
      ASSERT_TRUE(HbShape(font, Utf8(lineText.substr(static_cast<size_t>(start), static_cast<size_t>(length))),
                          f.language, &run, &runWidth));
      for (RefGlyph& g : run) {
        g.x += pen;
        reference.push_back(g);
      }
      pen += runWidth;
    }
    ubidi_close(bidi);
    ASSERT_EQ(mine.size(), reference.size());
    for (size_t k = 0; k < mine.size(); ++k) {
      EXPECT_EQ(mine[k].glyph, reference[k].glyph) << k;
      EXPECT_NEAR(mine[k].x, reference[k].x, 0.01) << k;
      EXPECT_NEAR(mine[k].y, reference[k].y, 0.01) << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ParaScriptsTest, ::testing::ValuesIn(kFixtures),
                         [](const ::testing::TestParamInfo<Fixture>& info) {
                           return std::string(info.param.name);
                         });

// A paragraph with right-to-left letters and no direction of its own runs
// right to left; told left to right it keeps its start at the left.
TEST(ParaScriptsDirection, FirstStrongCharacterOrTheStyleDecides) {
  const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!std::filesystem::exists(font)) GTEST_SKIP() << "no DejaVu Sans";
  LG_Initialize(SORVEL_RESOURCE_ROOT);
  const std::wstring path(font.begin(), font.end());
  struct Case {
    const char* text;
    uint8_t direction;
    bool rtl;
  } cases[] = {{"سلام world", LG_DIRECTION_AUTO, true},
               {"hello سلام", LG_DIRECTION_AUTO, false},
               {"سلام world", LG_DIRECTION_LTR, false},
               {"hello world", LG_DIRECTION_RTL, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::unique_ptr<ILigareFontEngine> inner(LG_CreateFontEngineLite(LG_FONT_MODE_PIXEL, 96));
    CInnerFontEngineDecorator engine(inner.get());
    engine.Start();
    CComplexBlockLayoutEnumerator enumerator;
    CComplexParaProcessor para;
    para.SetFontEngine(&engine);
    para.SetEnumerator(&enumerator);
    para.typesetFlags = 0x10;
    CRectBoundary box(0, 1000, 0, 500);
    para.boundary = &box;
    LG_INLINEPIECE piece;
    piece.alignment = LG_ALIGN_JUSTIFY;  // as books are set: the last line to its start
    piece.fontList.count = 1;
    piece.fontList.entries[0].family = path.c_str();
    piece.fontList.size = 20;
    piece.direction = c.direction;
    const std::wstring text = Wide(c.text);
    const uint32_t offsets[2] = {0, static_cast<uint32_t>(text.size())};
    std::vector<LG_LAYOUTCELL> cells;
    para.lineObserver = [&](const CComplexParaProcessor& p) { cells = p.GetLineCells(); };
    ASSERT_EQ(para.LayoutParagraph(&piece, 1, offsets, 0, text.c_str(), text.size(), "ar", {}, {},
                                   {}, 0x101),
              LG_PARA_DONE);
    EXPECT_EQ(para.IsRightToLeft(), c.rtl);
    ASSERT_FALSE(cells.empty());
    int32_t lo = cells[0].x, hi = cells[0].x + cells[0].advance;
    for (const LG_LAYOUTCELL& cell : cells) {
      lo = std::min(lo, cell.x);
      hi = std::max(hi, cell.x + cell.advance);
    }
    // Start alignment: the text's start side of the band.
    if (c.rtl) {
      EXPECT_NEAR(hi / 1024.0, 500, 1.0);
    } else {
      EXPECT_NEAR(lo / 1024.0, 0, 1.0);
    }
  }
  LG_Uninitialize();
}

// Characters the list's font lacks take the installed face of their script
// (in the list's weight); one no face has shows the missing-glyph box at its
// font's width; a default-ignorable one takes no room.
TEST(ParaScriptsFallback, ScriptFacesMissingBoxesAndIgnorables) {
  const std::string serif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
  if (!std::filesystem::exists(serif) ||
      !std::filesystem::exists(std::string(kNoto) + "NotoNaskhArabic-Regular.ttf"))
    GTEST_SKIP() << "no fonts";
  LG_Initialize(SORVEL_RESOURCE_ROOT);
  const std::wstring path(serif.begin(), serif.end());
  for (const int32_t weight : {LG_WEIGHT_REGULAR, LG_WEIGHT_BOLD}) {
    SCOPED_TRACE(weight);
    std::unique_ptr<ILigareFontEngine> inner(LG_CreateFontEngineLite(LG_FONT_MODE_PIXEL, 96));
    CInnerFontEngineDecorator engine(inner.get());
    engine.Start();
    CComplexBlockLayoutEnumerator enumerator;
    CComplexParaProcessor para;
    para.SetFontEngine(&engine);
    para.SetEnumerator(&enumerator);
    para.typesetFlags = 0x10;
    CRectBoundary box(0, 1000, 0, 500);
    para.boundary = &box;
    LG_INLINEPIECE piece;
    piece.fontList.count = 1;
    piece.fontList.entries[0].family = path.c_str();
    piece.fontList.size = 20;
    piece.fontList.weight = weight;
    const std::wstring text = L"A\u4E2D\u3042\u0628\uE000\u2060Z";
    const uint32_t offsets[2] = {0, static_cast<uint32_t>(text.size())};
    std::vector<LG_LAYOUTCELL> cells;
    para.lineObserver = [&](const CComplexParaProcessor& p) { cells = p.GetLineCells(); };
    ASSERT_EQ(para.LayoutParagraph(&piece, 1, offsets, 0, text.c_str(), text.size(), "en", {}, {},
                                   {}, 0x101),
              LG_PARA_DONE);
    ASSERT_EQ(cells.size(), text.size());
    const auto family = [&](size_t i) {
      return std::wstring(cells[i].fontFamily ? cells[i].fontFamily : L"");
    };
    EXPECT_EQ(family(0), path);
    EXPECT_NE(family(1).find(weight == LG_WEIGHT_BOLD ? L"CJK-Bold" : L"CJK-Regular"),
              std::wstring::npos)
        << std::string(family(1).begin(), family(1).end());
    EXPECT_EQ(family(2), family(1));  // kana goes with Han
    EXPECT_NE(family(3).find(L"Arabic"), std::wstring::npos);
    EXPECT_GE(cells[3].glyphStart, 0);  // shaped in its face
    // No face has a private-use character: its box, at the list's width.
    EXPECT_EQ(cells[4].glyphStart, LG_GLYPHS_NOTDEF);
    EXPECT_GT(cells[4].advance, 0);
    EXPECT_EQ(family(4), path);
    EXPECT_EQ(cells[5].advance, 0);
    EXPECT_EQ(cells[5].glyphStart, -1);
    EXPECT_EQ(family(6), path);
  }
  LG_Uninitialize();
}

// Chromium lays the same paragraphs, in the same font file at the same
// size and width, into as many lines, and puts the last line of a
// justified right-to-left paragraph at the right as we do.
TEST(ParaScriptsChromium, LineCountsAndAlignmentSidesAgree) {
  const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!std::filesystem::exists(font)) GTEST_SKIP() << "no DejaVu Sans";
  if (std::system("chromium-headless-shell --version > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "no chromium-headless-shell";
  struct Case {
    const char* dir;
    const char* text;
  } cases[] = {
      {"rtl", "إن أردنا أن نفهم الآن كيف يمكن للأغذية التي نتناولها أن ترفع أو تخفض احتمالات إصابتنا"},
      {"rtl", "كتب سنة 1984 رواية Nineteen Eighty-Four وهي عن (الرقابة) في 3 أجزاء."},
      {"rtl", "בְּרֵאשִׁית בָּרָא אֱלֹהִים אֵת הַשָּׁמַיִם וְאֵת הָאָרֶץ וְהָאָרֶץ הָיְתָה תֹהוּ וָבֹהוּ"},
      {"ltr", "The word سلام is 2024 years old, and שלום is older; both are greetings."},
  };
  constexpr int kWidth = 300, kSize = 20;
  std::string html =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>@font-face { font-family: ref; "
      "src: url(\"file://" + font + "\"); } p { font: " + std::to_string(kSize) +
      "px/1.5 ref; margin: 0; width: " + std::to_string(kWidth) +
      "px; text-align: justify; }</style></head><body>";
  for (const Case& c : cases) html += std::string("<p dir=\"") + c.dir + "\">" + c.text + "</p>";
  html += R"(<script>
document.fonts.ready.then(() => {
  const out = [];
  for (const p of document.querySelectorAll('p')) {
    const r = document.createRange(); r.selectNodeContents(p);
    const tops = new Map();
    for (const rect of r.getClientRects()) {
      const k = Math.round(rect.top);
      const e = tops.get(k) || [1e9, -1e9];
      tops.set(k, [Math.min(e[0], rect.left), Math.max(e[1], rect.right)]);
    }
    const lines = [...tops.entries()].sort((a, b) => a[0] - b[0]);
    const box = p.getBoundingClientRect();
    const last = lines[lines.length - 1][1];
    out.push(lines.length + ' ' + (last[0] - box.left) + ' ' + (box.right - last[1]));
  }
  document.body.setAttribute('data-result', out.join(';'));
});
</script></body></html>)";
  std::string file = (std::filesystem::temp_directory_path() / "sorvel-chromium-XXXXXX").string();
  const int fd = mkstemp(file.data());
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, html.data(), html.size()), static_cast<ssize_t>(html.size()));
  close(fd);
  const std::string page = file + ".html";
  std::filesystem::rename(file, page);
  FILE* pipe = popen(("chromium-headless-shell --no-sandbox --allow-file-access-from-files "
                      "--virtual-time-budget=5000 --dump-dom 'file://" + page + "' 2>/dev/null")
                         .c_str(),
                     "r");
  ASSERT_NE(pipe, nullptr);
  std::string dom;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) dom.append(buffer, n);
  pclose(pipe);
  std::remove(page.c_str());
  const size_t at = dom.find("data-result=\"");
  if (at == std::string::npos) GTEST_SKIP() << "chromium gave no result";
  std::istringstream results(dom.substr(at + 13, dom.find('"', at + 13) - at - 13));

  LG_Initialize(SORVEL_RESOURCE_ROOT);
  const std::wstring path(font.begin(), font.end());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string record;
    ASSERT_TRUE(std::getline(results, record, ';'));
    std::istringstream fields(record);
    size_t lines = 0;
    double left = 0, right = 0;
    fields >> lines >> left >> right;

    std::unique_ptr<ILigareFontEngine> inner(LG_CreateFontEngineLite(LG_FONT_MODE_PIXEL, 96));
    CInnerFontEngineDecorator engine(inner.get());
    engine.Start();
    CComplexBlockLayoutEnumerator enumerator;
    CComplexParaProcessor para;
    para.SetFontEngine(&engine);
    para.SetEnumerator(&enumerator);
    para.typesetFlags = 0x10;
    CRectBoundary box(0, 1e5, 0, kWidth);
    para.boundary = &box;
    LG_INLINEPIECE piece;
    piece.alignment = LG_ALIGN_JUSTIFY;
    piece.fontList.count = 1;
    piece.fontList.entries[0].family = path.c_str();
    piece.fontList.size = kSize;
    piece.direction = std::string(c.dir) == "rtl" ? LG_DIRECTION_RTL : LG_DIRECTION_LTR;
    const std::wstring text = Wide(c.text);
    const uint32_t offsets[2] = {0, static_cast<uint32_t>(text.size())};
    std::vector<std::vector<LG_LAYOUTCELL>> laid;
    para.lineObserver = [&](const CComplexParaProcessor& p) { laid.push_back(p.GetLineCells()); };
    ASSERT_EQ(para.LayoutParagraph(&piece, 1, offsets, 0, text.c_str(), text.size(), "ar", {}, {},
                                   {}, 0x101),
              LG_PARA_DONE);
    EXPECT_EQ(laid.size(), lines);
    // The last line's ink: its visible cells.
    double lo = kWidth, hi = 0;
    for (const LG_LAYOUTCELL& cell : laid.back()) {
      if (cell.character == ' ' || cell.character == '\n') continue;
      lo = std::min(lo, cell.x / 1024.0);
      hi = std::max(hi, (cell.x + cell.advance) / 1024.0);
    }
    // Chromium positions glyphs on whole pixels, so a line's width drifts a few pixels from
    // HarfBuzz's exact advances; the side the last line keeps to must agree.
    EXPECT_NEAR(lo, left, 10.0);
    EXPECT_NEAR(kWidth - hi, right, 10.0);
    EXPECT_EQ(lo < kWidth - hi, left < right);
  }
  LG_Uninitialize();
}

}  // namespace
