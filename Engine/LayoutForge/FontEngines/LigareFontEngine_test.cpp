#include <ft2build.h>
#include <gtest/gtest.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Engine/Fonts/FontFiles/Header/SharedFontFile.h"
#include "Engine/LayoutForge/FontEngines/Header/ILigareFontEngine.h"
#include "Engine/LayoutForge/FontEngines/Header/InnerFontEngineDecorator.h"
#include "Engine/LayoutForge/Vertical/Header/VerticalSubst.h"

namespace {

namespace fs = std::filesystem;

const std::string kDir = std::string(SORVEL_TESTDATA) + "/ligare/";
const std::wstring kMetrics = fs::path(kDir + "lg_metrics.ttf").wstring();
const std::wstring kFallback = fs::path(kDir + "lg_fallback.ttf").wstring();
const std::wstring kFamily = fs::path(kDir + "lg_family.ttc").wstring();
const std::wstring kStrike = fs::path(kDir + "lg_strike.ttf").wstring();
const std::wstring kStrikeMono = fs::path(kDir + "lg_strike_mono.ttf").wstring();
const char* kNotoCjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

struct LiteDeleter {
  void operator()(ILigareFontEngine* e) const { LG_DestroyFontEngineLite(e); }
};
struct FullDeleter {
  void operator()(ILigareFontEngine* e) const { LG_DestroyFontEngine(e); }
};
using Lite = std::unique_ptr<ILigareFontEngine, LiteDeleter>;
using Full = std::unique_ptr<ILigareFontEngine, FullDeleter>;

Lite MakeLite(int32_t mode = 0, int32_t resolution = 96) {
  return Lite(LG_CreateFontEngineLite(mode, resolution));
}
Full MakeFull(int32_t mode = 0, int32_t resolution = 96, int32_t useDataMap = 0) {
  return Full(LG_CreateFontEngine(mode, resolution, useDataMap));
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A copy of a fixture under a name of the test's choosing, removed after.
class TempCopy {
 public:
  TempCopy(const std::string& source, const std::string& name)
      : path_(fs::temp_directory_path() / ("lg_" + std::to_string(::getpid()) + "_" + name)) {
    fs::copy_file(source, path_, fs::copy_options::overwrite_existing);
  }
  ~TempCopy() { Remove(); }
  void Remove() {
    std::error_code ec;
    fs::remove(path_, ec);
  }
  std::wstring wide() const { return path_.wstring(); }

 private:
  fs::path path_;
};

// ------------------------------------------------------------ units

struct UnitCase {
  const char* what;
  bool lite;
  int32_t mode;
  int32_t resolution;
  double size;
  double ascent;  // 800 of 1000 units
  double width;   // U+4E2D: 1000 of 1000 units
};

TEST(LigareFontEngineTest, SizesAndAnswersFollowTheUnit) {
  const UnitCase cases[] = {
      {"points at 72 dpi: 12 pt is 12 px", true, 1, 72, 12, 9.6, 12},
      {"points at 144 dpi: 12 pt is 24 px, answers in points", true, 1, 144, 12, 9.6, 12},
      {"pixels", true, 0, 96, 12, 9.6, 12},
      {"pixels ignore a missing resolution", true, 0, 0, 20, 16, 20},
      {"full engine, resolution 0 is 72 dpi", false, 1, 0, 12, 9.6, 12},
      {"lite, resolution 0 with points is 72 dpi", true, 1, 0, 12, 9.6, 12},
      {"centimetres at 254 dpi: 1 cm is 100 px", true, 2, 254, 1, 0.8, 1},
      {"millimetres at 254 dpi: 10 mm is 100 px", true, 3, 254, 10, 8, 10},
      {"inches at 100 dpi", true, 4, 100, 0.5, 0.4, 0.5},
      {"an unknown unit converts nothing and answers 0", true, 5, 96, 12, 0, 0},
  };
  for (const UnitCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<ILigareFontEngine, void (*)(ILigareFontEngine*)> engine(
        c.lite ? LG_CreateFontEngineLite(c.mode, c.resolution)
               : LG_CreateFontEngine(c.mode, c.resolution, 0),
        c.lite ? LG_DestroyFontEngineLite : LG_DestroyFontEngine);
    ASSERT_NE(engine, nullptr);
    engine->SelectFont(kMetrics.c_str(), 1, 1, c.size);
    EXPECT_NEAR(engine->GetAscent(), c.ascent, 1e-9);
    EXPECT_NEAR(engine->GetCharWidth(0x4E2D), c.width, 1e-9);
    EXPECT_NEAR(engine->GetCharWidth(0x4E2D), c.width, 1e-9);  // from the cache
  }
}

TEST(LigareFontEngineTest, PointsAtDoubleResolutionRenderAtDoublePixels) {
  auto at72 = MakeLite(1, 72);
  auto at144 = MakeLite(1, 144);
  ASSERT_EQ(at72->SelectFont(kMetrics.c_str(), 1, 1, 12), 1);
  ASSERT_EQ(at144->SelectFont(kMetrics.c_str(), 1, 1, 12), 1);
  LG_GLYPH_BITMAP small{}, large{};
  int32_t left = 0, top = 0;
  ASSERT_EQ(at72->RenderGlyph(0x4E2D, nullptr, &small, &left, &top), 1);
  ASSERT_EQ(at144->RenderGlyph(0x4E2D, nullptr, &large, &left, &top), 1);
  EXPECT_EQ(small.rows, 11);  // 900 units at 12 px
  EXPECT_EQ(large.rows, 22);  // at 24 px
}

TEST(LigareFontEngineTest, FontWideAndGlyphMetrics) {
  for (bool lite : {true, false}) {
    SCOPED_TRACE(lite ? "lite" : "full");
    std::unique_ptr<ILigareFontEngine, void (*)(ILigareFontEngine*)> engine(
        lite ? LG_CreateFontEngineLite(0, 96) : LG_CreateFontEngine(0, 96, 0),
        lite ? LG_DestroyFontEngineLite : LG_DestroyFontEngine);
    EXPECT_EQ(engine->GetAscent(), 0);  // no face yet
    EXPECT_EQ(engine->GetCharWidth('A'), 0);
    ASSERT_EQ(engine->SelectFont(kMetrics.c_str(), 1, 1, 10), 1);
    EXPECT_NEAR(engine->GetAscent(), 8, 1e-9);
    EXPECT_NEAR(engine->GetDescent(), -2, 1e-9);
    EXPECT_NEAR(engine->GetLineHeight(), 10, 1e-9);
    EXPECT_NEAR(engine->GetMaxAdvance(), 10, 1e-9);
    EXPECT_NEAR(engine->GetAdvance('A'), 7, 1e-9);          // 700 above the baseline
    EXPECT_NEAR(engine->GetVerticalAdvance('A'), 0, 1e-9);
    EXPECT_NEAR(engine->GetAdvance('g'), 5, 1e-9);
    EXPECT_NEAR(engine->GetVerticalAdvance('g'), 2, 1e-9);  // 200 below, positive
    EXPECT_NEAR(engine->GetCharWidth('A'), 6, 1e-9);
    EXPECT_NEAR(engine->GetCharWidth('Z'), 5, 1e-9);  // missing: the .notdef advance

    LG_GLYPH_METRICS m{};
    ASSERT_EQ(engine->GetGlyphMetrics('g', &m), 1);
    EXPECT_NEAR(m.width, 4.5, 1e-9);
    EXPECT_NEAR(m.height, 7, 1e-9);
    EXPECT_NEAR(m.horiBearingX, 0.5, 1e-9);
    EXPECT_NEAR(m.horiBearingY, 5, 1e-9);
    EXPECT_NEAR(m.horiAdvance, 5.5, 1e-9);
    // U+3001 is compressible punctuation: cached unscaled, so a new size
    // scales the cached values.
    ASSERT_EQ(engine->GetGlyphMetrics(0x3001, &m), 1);
    EXPECT_NEAR(m.width, 3, 1e-9);
    EXPECT_NEAR(m.horiBearingY, 2, 1e-9);
    ASSERT_EQ(engine->SetFontSize(20), 1);
    ASSERT_EQ(engine->GetGlyphMetrics(0x3001, &m), 1);
    EXPECT_NEAR(m.width, 6, 1e-9);
    EXPECT_NEAR(engine->GetCharWidth('A'), 12, 1e-9);  // cached advances are unscaled too

    ASSERT_EQ(engine->GetGlyphBox(7, &m), 1);  // U+3001's vertical form
    EXPECT_NEAR(m.width, 6, 1e-9);
    EXPECT_NEAR(m.horiBearingY, 18, 1e-9);
    // A glyph the face does not have is a failure, not a success.
    EXPECT_EQ(engine->GetGlyphBox(9999, &m), 0);
    EXPECT_EQ(m.width, 0);

    double dx = 1, dy = 1;
    EXPECT_EQ(engine->HasKerning(), 1);
    ASSERT_EQ(engine->GetKerning('A', 'V', &dx, &dy), 1);
    EXPECT_NEAR(dx, -1.6, 1e-9);
    EXPECT_EQ(dy, 0);
    ASSERT_EQ(engine->GetKerning('V', 'A', &dx, &dy), 1);
    EXPECT_NEAR(dx, -1.2, 1e-9);
    EXPECT_EQ(engine->GetKerning('A', 'Z', &dx, &dy), 0);  // Z missing, no fallback
    EXPECT_EQ(engine->GetKerning('A', 'V', nullptr, &dy), 0);
  }
}

TEST(LigareFontEngineTest, ConstantSlots) {
  auto lite = MakeLite();
  auto full = MakeFull();
  for (ILigareFontEngine* e : {static_cast<ILigareFontEngine*>(lite.get()),
                               static_cast<ILigareFontEngine*>(full.get())}) {
    EXPECT_EQ(e->ReservedOptionA(7), 0);
    EXPECT_EQ(e->ReservedOptionB(7), 0);
    EXPECT_EQ(e->SetScriptHint(3), 1);
    EXPECT_EQ(e->ReservedOptionC(7), 1);
    EXPECT_EQ(e->ReservedOptionD(7), 1);
    EXPECT_EQ(e->SelectFontFamily(L"Serif", 1, 1, 12), 0);
  }
  LG_GLYPH_BITMAP bitmap{};
  ASSERT_EQ(full->SelectFont(kMetrics.c_str(), 1, 1, 12), 1);
  EXPECT_EQ(full->RenderGlyph('A', nullptr, &bitmap, nullptr, nullptr), 0);
  EXPECT_EQ(lite->HasVerticalMetrics(), 0);
  EXPECT_EQ(full->SelectFont(nullptr, 1, 1, 12), 0);
  EXPECT_EQ(full->SelectFont(L"/no/such/font.ttf", 1, 1, 12), 0);
}

// ------------------------------------------------------------ fallback

TEST(LigareFontEngineTest, FallbackMeasuresWhatTheFontLacks) {
  for (bool lite : {true, false}) {
    SCOPED_TRACE(lite ? "lite" : "full");
    std::unique_ptr<ILigareFontEngine, void (*)(ILigareFontEngine*)> engine(
        lite ? LG_CreateFontEngineLite(0, 96) : LG_CreateFontEngine(0, 96, 0),
        lite ? LG_DestroyFontEngineLite : LG_DestroyFontEngine);
    ASSERT_EQ(engine->SetFontFile(kFallback.c_str()), 1);
    ASSERT_EQ(engine->SelectFont(kMetrics.c_str(), 1, 1, 10), 1);
    // Scaled by the fallback's own 2048 units per em.
    EXPECT_NEAR(engine->GetCharWidth('Z'), 7.5, 1e-9);
    EXPECT_NEAR(engine->GetCharWidth(0x4E00), 10, 1e-9);
    EXPECT_NEAR(engine->GetCharWidth('A'), 6, 1e-9);  // the font's own
    double dx = 0, dy = 0;
    ASSERT_EQ(engine->GetKerning('Z', 'Z', &dx, &dy), 1);
    EXPECT_NEAR(dx, -100.0 / 2048 * 10, 1e-9);
    ASSERT_EQ(engine->GetKerning('A', 'Z', &dx, &dy), 1);  // both from the fallback: no pair
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(engine->GetKerning('A', 0x4E01, &dx, &dy), 0);  // U+4E01 is in neither
    LG_GLYPH_METRICS m{};
    ASSERT_EQ(engine->GetGlyphMetrics(0x4E00, &m), 1);
    EXPECT_NEAR(m.width, 10, 1e-9);
    // Fallback widths are not cached: another fallback without Z answers
    // its .notdef.
    ASSERT_EQ(engine->SetFontFile(kFamily.c_str()), 1);
    EXPECT_NEAR(engine->GetCharWidth('Z'), 5, 1e-9);
    EXPECT_EQ(engine->SetFontFile(nullptr), 0);
    EXPECT_NEAR(engine->GetCharWidth('Z'), 5, 1e-9);  // null changed nothing
  }
}

// ------------------------------------------------------------ kerning cache

TEST(LigareFontEngineTest, KerningPairsAnswerAsFirstLookedUp) {
  const char* dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  std::vector<std::wstring> fonts = {kMetrics, kFallback};
  if (fs::exists(dejavu)) fonts.push_back(fs::path(dejavu).wstring());
  // More pairs than the cache keeps, so later rounds mix hits and misses.
  std::vector<uint32_t> codes;
  for (uint32_t c = 'A'; c <= 'Z'; ++c) codes.push_back(c);
  for (uint32_t c = 'a'; c <= 'z'; ++c) codes.push_back(c);
  codes.insert(codes.end(), {'.', ',', 0x4E00, 0x4E01, 0x3001});
  for (bool lite : {true, false}) {
    SCOPED_TRACE(lite ? "lite" : "full");
    std::unique_ptr<ILigareFontEngine, void (*)(ILigareFontEngine*)> engine(
        lite ? LG_CreateFontEngineLite(0, 96) : LG_CreateFontEngine(0, 96, 0),
        lite ? LG_DestroyFontEngineLite : LG_DestroyFontEngine);
    ASSERT_EQ(engine->SetFontFile(kFallback.c_str()), 1);
    struct Answer {
      int32_t found;
      double dx, dy;
    };
    auto round = [&](const std::wstring& font, double size) {
      EXPECT_EQ(engine->SelectFont(font.c_str(), 1, 1, size), 1);
      std::vector<Answer> answers;
      for (uint32_t a : codes) {
        for (uint32_t b : codes) {
          Answer r{};
          r.found = engine->GetKerning(a, b, &r.dx, &r.dy);
          answers.push_back(r);
        }
      }
      return answers;
    };
    std::vector<std::vector<Answer>> first;
    for (const std::wstring& font : fonts) first.push_back(round(font, 10));
    // Faces switched back and forth and a doubled size: each face's pairs,
    // scaled to the new size.
    for (int pass = 0; pass < 2; ++pass) {
      for (size_t f = 0; f < fonts.size(); ++f) {
        const std::vector<Answer> again = round(fonts[f], 20);
        ASSERT_EQ(again.size(), first[f].size());
        for (size_t i = 0; i < again.size(); ++i) {
          SCOPED_TRACE(testing::Message() << "font " << f << " pair " << i);
          EXPECT_EQ(again[i].found, first[f][i].found);
          EXPECT_DOUBLE_EQ(again[i].dx, 2 * first[f][i].dx);
          EXPECT_DOUBLE_EQ(again[i].dy, 2 * first[f][i].dy);
        }
      }
    }
    size_t kerned = 0;
    for (const Answer& r : first[0]) kerned += r.dx != 0;
    EXPECT_EQ(kerned, 3u);  // AV, VA and ZZ from the fallback
  }
}

TEST(LigareFontEngineTest, KerningFollowsTheFallback) {
  for (bool lite : {true, false}) {
    SCOPED_TRACE(lite ? "lite" : "full");
    std::unique_ptr<ILigareFontEngine, void (*)(ILigareFontEngine*)> engine(
        lite ? LG_CreateFontEngineLite(0, 96) : LG_CreateFontEngine(0, 96, 0),
        lite ? LG_DestroyFontEngineLite : LG_DestroyFontEngine);
    ASSERT_EQ(engine->SelectFont(kMetrics.c_str(), 1, 1, 10), 1);
    double dx = 1, dy = 1;
    EXPECT_EQ(engine->GetKerning('Z', 'Z', &dx, &dy), 0);  // Z missing, no fallback yet
    ASSERT_EQ(engine->SetFontFile(kFallback.c_str()), 1);
    ASSERT_EQ(engine->GetKerning('Z', 'Z', &dx, &dy), 1);
    EXPECT_NEAR(dx, -100.0 / 2048 * 10, 1e-9);
    // A fallback without Z, then none: the pair is not answered from before.
    ASSERT_EQ(engine->SetFontFile(kFamily.c_str()), 1);
    EXPECT_EQ(engine->GetKerning('Z', 'Z', &dx, &dy), 0);
    ASSERT_EQ(engine->SetFontFile(kFallback.c_str()), 1);
    ASSERT_EQ(engine->GetKerning('Z', 'Z', &dx, &dy), 1);
    EXPECT_EQ(engine->SetFontFile(L"/no/such/fallback.ttf"), 0);
    EXPECT_EQ(engine->GetKerning('Z', 'Z', &dx, &dy), 0);
    // Stopped and started again: nothing of the old faces answers.
    engine->Stop();
    ASSERT_EQ(engine->Start(), 1);
    EXPECT_EQ(engine->GetKerning('A', 'V', &dx, &dy), 0);
    ASSERT_EQ(engine->SelectFont(kMetrics.c_str(), 1, 1, 10), 1);
    ASSERT_EQ(engine->GetKerning('A', 'V', &dx, &dy), 1);
    EXPECT_NEAR(dx, -0.8, 1e-9);
  }
}

TEST(LigareFontEngineTest, SetFontFileWithTheSamePathDoesNotReopen) {
  TempCopy copy(kDir + "lg_fallback.ttf", "fallback.ttf");
  auto engine = MakeLite();
  ASSERT_EQ(engine->SetFontFile(copy.wide().c_str()), 1);
  copy.Remove();
  // The file is gone: only the face already open can still answer.
  EXPECT_EQ(engine->SetFontFile(copy.wide().c_str()), 1);
  ASSERT_EQ(engine->SelectFont(kMetrics.c_str(), 1, 1, 10), 1);
  EXPECT_NEAR(engine->GetCharWidth('Z'), 7.5, 1e-9);
  // A path that does not open leaves no fallback.
  EXPECT_EQ(engine->SetFontFile(L"/no/such/fallback.ttf"), 0);
  EXPECT_NEAR(engine->GetCharWidth('Z'), 5, 1e-9);
}

// ------------------------------------------------------------ selection

TEST(LigareFontEngineTest, CollectionFacesByStyle) {
  struct Case {
    const char* what;
    int32_t slant, weight;
    double width;  // A: 600 regular, 700 bold, at 10 px
  } cases[] = {
      {"regular takes the regular face, though bold comes first", 1, 1, 6},
      {"bold", 1, 2, 7},
      {"italic: a later regular face replaces the first, bold one", 2, 1, 6},
      {"bold italic when only regular and bold exist: regular", 2, 2, 6},
      {"unknown values: regular", 9, 9, 6},
  };
  auto engine = MakeLite();
  std::vector<uint8_t> bytes = ReadBytes(kDir + "lg_family.ttc");
  LG_FONT_DATA data{bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(engine->SelectFont(kFamily.c_str(), c.slant, c.weight, 10), 1);
    EXPECT_NEAR(engine->GetCharWidth('A'), c.width, 1e-9);
    ASSERT_EQ(engine->SelectFontData(&data, c.slant, c.weight, 10), 1);
    EXPECT_NEAR(engine->GetCharWidth('A'), c.width, 1e-9);
  }
  // The other engine takes face 0 whatever the style.
  auto full = MakeFull();
  ASSERT_EQ(full->SelectFont(kFamily.c_str(), 1, 1, 10), 1);
  EXPECT_NEAR(full->GetCharWidth('A'), 7, 1e-9);
}

TEST(LigareFontEngineTest, CurrentFaceShortcutComparesWholePaths) {
  TempCopy first(kDir + "lg_metrics.ttf", "f.ttf");
  TempCopy second(kDir + "lg_fallback.ttf", "f.ttf2");  // the first path is its prefix
  auto engine = MakeLite();
  ASSERT_EQ(engine->SelectFont(first.wide().c_str(), 1, 1, 10), 1);
  EXPECT_NEAR(engine->GetCharWidth('A'), 6, 1e-9);
  ASSERT_EQ(engine->SelectFont(second.wide().c_str(), 1, 1, 10), 1);
  EXPECT_NEAR(engine->GetCharWidth('A'), 1200.0 / 2048 * 10, 1e-9);
  ASSERT_EQ(engine->SelectFont(first.wide().c_str(), 1, 1, 10), 1);
  EXPECT_NEAR(engine->GetCharWidth('A'), 6, 1e-9);
}

TEST(LigareFontEngineTest, FontDataWithAndWithoutTheGlyphMap) {
  std::vector<uint8_t> bytes = ReadBytes(kDir + "lg_metrics.ttf");
  const std::map<uint32_t, uint32_t> map = {{'X', 3}};  // glyph 3 is V
  LG_FONT_DATA data{bytes.data(), static_cast<uint32_t>(bytes.size()), &map};
  auto mapped = MakeFull(0, 96, 1);
  ASSERT_EQ(mapped->SelectFontData(&data, 1, 1, 10), 1);
  EXPECT_NEAR(mapped->GetCharWidth('X'), 6, 1e-9);
  EXPECT_NEAR(mapped->GetCharWidth(4), 5.5, 1e-9);  // unmapped: the code is the glyph (g)
  EXPECT_EQ(mapped->GetCharWidth('A'), 0);          // glyph 65 does not exist
  auto plain = MakeFull(0, 96, 0);
  ASSERT_EQ(plain->SelectFontData(&data, 1, 1, 10), 1);
  EXPECT_NEAR(plain->GetCharWidth('A'), 6, 1e-9);
  EXPECT_NEAR(plain->GetCharWidth('X'), 5, 1e-9);  // .notdef
  // A glyph that cannot be loaded is measured in the fallback.
  ASSERT_EQ(mapped->SetFontFile(kFallback.c_str()), 1);
  EXPECT_NEAR(mapped->GetCharWidth('A'), 1200.0 / 2048 * 10, 1e-9);
  EXPECT_NEAR(mapped->GetAdvance('A'), 1400.0 / 2048 * 10, 1e-9);
  // Selecting a file clears the data record: the cmap answers again.
  ASSERT_EQ(mapped->SelectFont(kMetrics.c_str(), 1, 1, 10), 1);
  EXPECT_NEAR(mapped->GetCharWidth('A'), 6, 1e-9);
}

TEST(LigareFontEngineTest, ARecordMadeAgainAtTheSameAddressIsAnotherFont) {
  std::vector<uint8_t> metrics = ReadBytes(kDir + "lg_metrics.ttf");
  std::vector<uint8_t> fallback = ReadBytes(kDir + "lg_fallback.ttf");
  for (bool lite : {true, false}) {
    SCOPED_TRACE(lite ? "lite" : "full");
    std::unique_ptr<ILigareFontEngine, void (*)(ILigareFontEngine*)> engine(
        lite ? LG_CreateFontEngineLite(0, 96) : LG_CreateFontEngine(0, 96, 0),
        lite ? LG_DestroyFontEngineLite : LG_DestroyFontEngine);
    LG_FONT_DATA record{metrics.data(), static_cast<uint32_t>(metrics.size()), nullptr};
    ASSERT_EQ(engine->SelectFontData(&record, 1, 1, 10), 1);
    EXPECT_NEAR(engine->GetCharWidth('A'), 6, 1e-9);
    record = LG_FONT_DATA{fallback.data(), static_cast<uint32_t>(fallback.size()), nullptr};
    ASSERT_EQ(engine->SelectFontData(&record, 1, 1, 10), 1);
    EXPECT_NEAR(engine->GetCharWidth('A'), 1200.0 / 2048 * 10, 1e-9);
  }
}

TEST(LigareFontEngineTest, DamagedFontDataAnswersZero) {
  std::vector<uint8_t> bytes = ReadBytes(kDir + "lg_metrics.ttf");
  for (size_t cut : {size_t{0}, size_t{12}, size_t{200}, bytes.size() / 2, bytes.size() - 1}) {
    SCOPED_TRACE(cut);
    // An exact-size heap copy, so a read past the end shows under ASan.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[cut + 1]);
    std::copy(bytes.begin(), bytes.begin() + cut, copy.get());
    LG_FONT_DATA data{copy.get(), static_cast<uint32_t>(cut), nullptr};
    for (bool lite : {true, false}) {
      std::unique_ptr<ILigareFontEngine, void (*)(ILigareFontEngine*)> engine(
          lite ? LG_CreateFontEngineLite(0, 96) : LG_CreateFontEngine(0, 96, 1),
          lite ? LG_DestroyFontEngineLite : LG_DestroyFontEngine);
      engine->SelectFontData(&data, 1, 1, 16);
      LG_GLYPH_METRICS m;
      LG_GLYPH_BITMAP b;
      int32_t found = 0;
      double dx, dy;
      for (uint32_t c : {0x41u, 0x3001u, 0x4E2Du}) {
        engine->GetCharWidth(c);
        engine->GetAdvance(c);
        engine->GetGlyphMetrics(c, &m);
        engine->GetVerticalForm(c, &found);
        engine->GetKerning(c, 'V', &dx, &dy);
        engine->RenderGlyph(c, nullptr, &b, nullptr, nullptr);
      }
    }
  }
  LG_FONT_DATA empty{nullptr, 0, nullptr};
  EXPECT_EQ(MakeLite()->SelectFontData(&empty, 1, 1, 12), 0);
  EXPECT_EQ(MakeLite()->SelectFontData(nullptr, 1, 1, 12), 0);
}

TEST(LigareFontEngineTest, StopClosesEverythingAndStartRestarts) {
  auto engine = MakeLite();
  ASSERT_EQ(engine->SelectFont(kMetrics.c_str(), 1, 1, 10), 1);
  EXPECT_EQ(engine->Start(), 1);  // again: nothing changes
  EXPECT_NEAR(engine->GetCharWidth('A'), 6, 1e-9);
  engine->Stop();
  EXPECT_EQ(engine->GetCharWidth('A'), 0);
  EXPECT_EQ(engine->SelectFont(kMetrics.c_str(), 1, 1, 10), 0);
  ASSERT_EQ(engine->Start(), 1);
  ASSERT_EQ(engine->SelectFont(kMetrics.c_str(), 1, 1, 10), 1);
  EXPECT_NEAR(engine->GetCharWidth('A'), 6, 1e-9);
}

// Answers are kept per face and block of characters: asked again, or after
// the other face was current, each face answers for its own glyphs.
TEST(LigareFontEngineTest, HasGlyphAnswersPerFace) {
  auto engine = MakeLite();
  const struct {
    uint32_t code;
    int32_t metrics, fallback;
  } cases[] = {
      {'A', 1, 1},     {'Z', 0, 1},     {'g', 1, 0},     {0x3001, 1, 0},  {0x3003, 0, 0},
      {0x4E00, 0, 1},  {0x4E2D, 1, 0},  {0xFF09, 1, 0},  {0xFFFF, 0, 0},  {0x10000, 0, 0},
  };
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << std::hex << c.code << " round " << round);
      ASSERT_EQ(engine->SelectFont(kMetrics.c_str(), 1, 1, 10), 1);
      EXPECT_EQ(engine->HasGlyph(c.code), c.metrics);
      ASSERT_EQ(engine->SelectFont(kFallback.c_str(), 1, 1, 10), 1);
      EXPECT_EQ(engine->HasGlyph(c.code), c.fallback);
    }
  }
}

// Engines on different threads read one mapping of a font file; the
// mapping goes with the last engine's face, and a file that is gone by then
// is refused by the next engine.
TEST(LigareFontEngineTest, EnginesOnTwoThreadsShareOneMappingOfAFile) {
  TempCopy copy(kDir + "lg_metrics.ttf", "shared.ttf");
  const size_t files = SharedFontFileCount();
  const size_t faces = SharedFontFaceCount();
  Lite engines[2] = {MakeLite(), MakeLite()};
  double widths[2] = {};
  auto work = [&](int i) {
    if (engines[i]->SelectFont(copy.wide().c_str(), 1, 1, 10) == 1) {
      widths[i] = engines[i]->GetCharWidth('A');
    }
  };
  std::thread a(work, 0);
  std::thread b(work, 1);
  a.join();
  b.join();
  EXPECT_NEAR(widths[0], 6, 1e-9);
  EXPECT_EQ(widths[0], widths[1]);
  EXPECT_EQ(SharedFontFileCount(), files + 1);
  EXPECT_EQ(SharedFontFaceCount(), faces + 2);  // a face each
  engines[0].reset();
  EXPECT_EQ(SharedFontFileCount(), files + 1);
  copy.Remove();
  // The open face still answers from the mapping; a new engine finds no file.
  ASSERT_EQ(engines[1]->SelectFont(copy.wide().c_str(), 1, 1, 10), 1);
  EXPECT_EQ(engines[1]->GetCharWidth('A'), widths[0]);
  auto late = MakeLite();
  EXPECT_EQ(late->SelectFont(copy.wide().c_str(), 1, 1, 10), 0);
  engines[1].reset();
  EXPECT_EQ(SharedFontFileCount(), files);
  EXPECT_EQ(SharedFontFaceCount(), faces);
}

TEST(LigareFontEngineTest, SizesThatAreNotSizesAreRefused) {
  auto engine = MakeLite();
  ASSERT_EQ(engine->SelectFont(kMetrics.c_str(), 1, 1, 10), 1);
  EXPECT_EQ(engine->SetFontSize(-3), 0);
  EXPECT_EQ(engine->SetFontSize(std::nan("")), 0);
  EXPECT_NEAR(engine->GetCharWidth('A'), 6, 1e-9);  // the last good size stays
  EXPECT_EQ(engine->SetFontSize(1e300), 1);           // capped at FreeType's limit
  EXPECT_NEAR(engine->GetCharWidth('A'), 65535 * 0.6, 1e-6);
}

// ------------------------------------------------------------ vertical forms

TEST(LigareFontEngineTest, VerticalFormsFromBothSubtableFormats) {
  // The fixture's two lookups are one of each format.
  FT_Library library;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face;
  ASSERT_EQ(FT_New_Face(library, (kDir + "lg_metrics.ttf").c_str(), 0, &face), 0);
  VerticalSubstTable table;
  ASSERT_EQ(table.Load(face), 0);
  table.Parse("kana", "JAN", "vert");
  ASSERT_EQ(table.Records().size(), 2u);
  EXPECT_TRUE(table.Records()[0]->substitutes.empty());
  EXPECT_EQ(table.Records()[0]->delta, 2);
  EXPECT_EQ(table.Records()[1]->substitutes.size(), 2u);
  FT_Done_Face(face);
  FT_Done_FreeType(library);

  struct Case {
    uint32_t code;
    uint32_t glyph;
    int32_t found;
  } cases[] = {
      {0x3001, 7, 1},   // delta form
      {0x3002, 8, 1},
      {0xFF08, 12, 1},  // list form
      {0xFF09, 11, 1},
      {'A', 2, 0},      // not covered: its own glyph
      {0x4E00, 0, 0},   // not in the font
  };
  for (bool lite : {true, false}) {
    std::unique_ptr<ILigareFontEngine, void (*)(ILigareFontEngine*)> engine(
        lite ? LG_CreateFontEngineLite(0, 96) : LG_CreateFontEngine(0, 96, 0),
        lite ? LG_DestroyFontEngineLite : LG_DestroyFontEngine);
    int32_t found = 5;
    EXPECT_EQ(engine->GetVerticalForm(0x3001, &found), 0u);  // no face
    EXPECT_EQ(found, 0);
    ASSERT_EQ(engine->SelectFont(kMetrics.c_str(), 1, 1, 10), 1);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.code);
      EXPECT_EQ(engine->GetVerticalForm(c.code, &found), c.glyph);
      EXPECT_EQ(found, c.found);
    }
    EXPECT_EQ(engine->GetVerticalForm(0x3001, nullptr), 7u);
  }
  // Without a face record selected the lite engine looks nothing up.
  auto lite = MakeLite();
  ASSERT_EQ(lite->SelectFont(kMetrics.c_str(), 1, 1, 10), 1);
  EXPECT_EQ(lite->SelectFontFamily(L"Any", 1, 1, 10), 0);
  int32_t found = 1;
  EXPECT_EQ(lite->GetVerticalForm(0x3001, &found), 5u);
  EXPECT_EQ(found, 0);
  // Selecting the same file again, by the current-face shortcut, brings
  // them back.
  ASSERT_EQ(lite->SelectFont(kMetrics.c_str(), 1, 1, 10), 1);
  EXPECT_EQ(lite->GetVerticalForm(0x3001, &found), 7u);
  EXPECT_EQ(found, 1);
}

TEST(LigareFontEngineTest, VerticalCommaOfNotoCjk) {
  if (!fs::exists(kNotoCjk)) GTEST_SKIP() << "fonts-noto-cjk is not installed";
  const std::wstring path = fs::path(kNotoCjk).wstring();
  FT_Library library;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face;
  ASSERT_EQ(FT_New_Face(library, kNotoCjk, 0, &face), 0);
  const FT_UInt plain = FT_Get_Char_Index(face, 0x3001);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  ASSERT_NE(plain, 0u);

  auto engine = MakeLite(0, 96);
  ASSERT_EQ(engine->SelectFont(path.c_str(), 1, 1, 16), 1);
  int32_t found = 0;
  const uint32_t vertical = engine->GetVerticalForm(0x3001, &found);
  EXPECT_EQ(found, 1);
  EXPECT_NE(vertical, plain);
  LG_GLYPH_METRICS turned{}, upright{};
  ASSERT_EQ(engine->GetGlyphBox(vertical, &turned), 1);
  ASSERT_EQ(engine->GetGlyphBox(plain, &upright), 1);
  // The comma sits low left across, high right down.
  EXPECT_GT(turned.horiBearingX, upright.horiBearingX);
  EXPECT_GT(turned.horiBearingY, upright.horiBearingY);
  EXPECT_EQ(engine->GetVerticalForm('A', &found), static_cast<uint32_t>(engine->GetVerticalForm('A', nullptr)));
  EXPECT_EQ(found, 0);
}

// Noto Sans CJK's widest glyph is 3 em; the maximum advance is capped at the
// ascent-to-descent extent, so vertical text sets upright characters one
// cell apart, not three ems.
TEST(LigareFontEngineTest, MaxAdvanceOfNotoCjkIsItsCell) {
  if (!fs::exists(kNotoCjk)) GTEST_SKIP() << "fonts-noto-cjk is not installed";
  const std::wstring path = fs::path(kNotoCjk).wstring();
  auto engine = MakeLite(0, 96);
  ASSERT_EQ(engine->SelectFont(path.c_str(), 1, 1, 16), 1);
  const double cell = std::max(16.0, engine->GetAscent() - engine->GetDescent());
  EXPECT_LT(cell, 2 * 16);
  EXPECT_NEAR(engine->GetMaxAdvance(), cell, 1e-9);
  CInnerFontEngineDecorator decorator(engine.get());
  decorator.SetVertical(true);
  EXPECT_NEAR(decorator.GetCharWidth(0x4E2D), cell, 1e-9);
}

// ------------------------------------------------------------ strikes

TEST(LigareFontEngineTest, BitmapStrikeScalesToTheAskedSize) {
  auto engine = MakeLite(0, 96);
  ASSERT_EQ(engine->SelectFont(kStrike.c_str(), 1, 1, 20), 1);
  const double f = 20.0 / 109;
  EXPECT_NEAR(engine->GetAscent(), 88 * f, 1e-9);
  EXPECT_NEAR(engine->GetDescent(), -21 * f, 1e-9);
  EXPECT_NEAR(engine->GetLineHeight(), 109 * f, 1e-9);
  EXPECT_NEAR(engine->GetMaxAdvance(), 100 * f, 1e-9);
  EXPECT_NEAR(engine->GetCharWidth('A'), 100 * f, 1e-9);  // the strike's width
  EXPECT_NEAR(engine->GetAdvance('A'), 88 * f, 1e-9);
  EXPECT_NEAR(engine->GetVerticalAdvance('A'), 21 * f, 1e-9);

  LG_GLYPH_BITMAP bitmap{};
  int32_t left = -1, top = -1;
  ASSERT_EQ(engine->RenderGlyph('A', nullptr, &bitmap, &left, &top), 1);
  ASSERT_EQ(bitmap.width, 7);  // round(40 x 20/109)
  ASSERT_EQ(bitmap.rows, 9);   // round(50 x 20/109)
  EXPECT_EQ(bitmap.format, LG_BITMAP_GRAY8);
  EXPECT_EQ(left, 0);  // 2 x f, truncated
  EXPECT_EQ(top, 9);   // 50 x f, truncated
  for (int y = 0; y < bitmap.rows; ++y) {
    for (int x = 0; x < bitmap.width; ++x) {
      const int sx = std::min(static_cast<int>(std::lround(x / f)), 39);
      const int sy = std::min(static_cast<int>(std::lround(y / f)), 49);
      EXPECT_EQ(bitmap.buffer[y * bitmap.pitch + x], (sx * 6 + sy * 5) % 256) << x << "," << y;
    }
  }
  // The other engine cannot size a face without outlines.
  auto full = MakeFull();
  EXPECT_EQ(full->SelectFont(kStrike.c_str(), 1, 1, 20), 0);
}

TEST(LigareFontEngineTest, StrikeRescaleStaysInsideTheSource) {
  // At 1.5 times the strike the last target row and column round to one
  // past the source's: they take its last ones.
  auto engine = MakeLite(0, 96);
  ASSERT_EQ(engine->SelectFont(kStrike.c_str(), 1, 1, 109 * 1.5), 1);
  LG_GLYPH_BITMAP bitmap{};
  ASSERT_EQ(engine->RenderGlyph('B', nullptr, &bitmap, nullptr, nullptr), 1);
  ASSERT_EQ(bitmap.width, 11);
  ASSERT_EQ(bitmap.rows, 5);
  EXPECT_EQ(bitmap.buffer[4 * bitmap.pitch + 10], 5);  // the ramp's last byte
  // At the strike's own size the bitmap is the strike's.
  ASSERT_EQ(engine->SetFontSize(109), 1);
  ASSERT_EQ(engine->RenderGlyph('B', nullptr, &bitmap, nullptr, nullptr), 1);
  EXPECT_EQ(bitmap.width, 7);
  EXPECT_EQ(bitmap.rows, 3);
}

TEST(LigareFontEngineTest, OneBitStrikeBecomesFullCoverage) {
  auto engine = MakeLite(0, 96);
  ASSERT_EQ(engine->SelectFont(kStrikeMono.c_str(), 1, 1, 12), 1);
  LG_GLYPH_BITMAP bitmap{};
  ASSERT_EQ(engine->RenderGlyph('A', nullptr, &bitmap, nullptr, nullptr), 1);
  ASSERT_EQ(bitmap.width, 8);
  ASSERT_EQ(bitmap.rows, 2);
  const uint8_t want[2][8] = {{255, 255, 255, 255, 0, 0, 0, 0}, {0, 0, 0, 0, 255, 255, 255, 255}};
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 8; ++x) EXPECT_EQ(bitmap.buffer[y * bitmap.pitch + x], want[y][x]);
  }
}

}  // namespace
