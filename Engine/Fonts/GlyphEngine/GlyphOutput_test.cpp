#include <ft2build.h>
#include <gtest/gtest.h>

#include <cmath>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <limits>
#include <set>
#include <string>
#include <vector>

#include "Engine/Fonts/GlyphEngine/FontTestUtil.h"

namespace {

using namespace fonttest;

class OutputTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    manager_->SetFamilyFile(L"DV", Wide(kDejaVu).c_str());
  }
  bool Render(const QV_FONT_SPEC& fontSpec, const QV_GLYPH_REQUEST& request, int32_t mode,
              uint8_t gray, QV_GLYPH_MASK* mask, double* x, double* y) {
    return engine_->RenderGlyph(&fontSpec, &request, mode, mask, x, y, gray);
  }
};

TEST_F(OutputTest, PathChoiceBySizeAndStyle) {
  struct Case {
    double size;
    int32_t style;
    float b;  // rotation
    RenderPath path;
    FT_Fixed shear;
  } cases[] = {
      {12, 0, 0, RenderPath::kSmallBitmapCache, 0},  // plain small glyph
      {48, 0, 0, RenderPath::kImageCache, 0},        // plain large glyph
      {12, 2, 0, RenderPath::kDirect, 9830},         // synthetic italic slants by 0.15
      {12, 1, 0, RenderPath::kDirect, 0},            // synthetic bold
      {12, 0, 0.5f, RenderPath::kDirect, -1},        // rotated
  };
  for (const Case& c : cases) {
    QV_FONT_SPEC fontSpec = MakeSpec(L"DV", c.size, c.style);
    fontSpec.matrix[1] = c.b;
    QV_GLYPH_REQUEST request = MakeRequest('H');
    QV_GLYPH_MASK mask = {};
    double x = 0, y = 0;
    ASSERT_TRUE(Render(fontSpec, request, 0, 1, &mask, &x, &y)) << c.size << " " << c.style;
    EXPECT_EQ(c.path, engine_->LastRenderPath()) << c.size << " " << c.style;
    if (c.shear >= 0 && c.path == RenderPath::kDirect) {
      EXPECT_EQ(c.shear, engine_->LastTransform().xy);
    }
    ASSERT_NE(nullptr, mask.coverage);
    EXPECT_GT(mask.width, 0);
    EXPECT_GT(mask.height, c.size / 2);
    int max = 0;
    for (int64_t r = 0; r < mask.height; ++r) {
      for (int64_t k = 0; k < mask.width; ++k)
        max = std::max<int>(max, mask.coverage[r * mask.pitch + k]);
    }
    EXPECT_GT(max, 200);
    engine_->FreeGlyphBuffers(&mask);
  }
}

TEST_F(OutputTest, DegenerateAnglesGiveABoundedTransform) {
  // Angles a degenerate text matrix can produce: the glyph matrix stays in
  // 16.16 range (NaN entries become 0) instead of overflowing a cast.
  constexpr FT_Fixed kLimit = FT_Fixed{32767} * 65536;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (float angle : {nan, inf, -inf}) {
    for (int slot : {1, 2}) {
      QV_FONT_SPEC fontSpec = MakeSpec(L"DV", 20);
      fontSpec.matrix[slot] = angle;
      QV_GLYPH_REQUEST request = MakeRequest('H');
      QV_GLYPH_MASK mask = {};
      double x = 0, y = 0;
      Render(fontSpec, request, 0, 1, &mask, &x, &y);
      engine_->FreeGlyphBuffers(&mask);
      EXPECT_EQ(RenderPath::kDirect, engine_->LastRenderPath());
      const FT_Matrix m = engine_->LastTransform();
      for (FT_Fixed v : {m.xx, m.xy, m.yx, m.yy}) {
        EXPECT_TRUE(v >= -kLimit && v <= kLimit) << v << " for " << angle << " in slot " << slot;
      }
    }
  }
}

TEST_F(OutputTest, PlainMasksEqualFreeTypesBitmaps) {
  FT_Library library = nullptr;
  ASSERT_EQ(0, FT_Init_FreeType(&library));
  FT_Face face = nullptr;
  ASSERT_EQ(0, FT_New_Face(library, kDejaVu, 0, &face));
  for (FT_UInt size : {12u, 48u}) {
    for (char ch : {'A', 'g', '@'}) {
      ASSERT_EQ(0, FT_Set_Pixel_Sizes(face, size, size));
      ASSERT_EQ(0, FT_Load_Char(face, ch, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING | FT_LOAD_RENDER));
      const FT_Bitmap& want = face->glyph->bitmap;
      QV_FONT_SPEC fontSpec = MakeSpec(L"DV", size);
      QV_GLYPH_REQUEST request = MakeRequest(ch);
      request.originX = 100;
      request.originY = 200;
      QV_GLYPH_MASK mask = {};
      double x = 0, y = 0;
      ASSERT_TRUE(Render(fontSpec, request, 0, 1, &mask, &x, &y));
      ASSERT_EQ(static_cast<int64_t>(want.width), mask.width);
      ASSERT_EQ(static_cast<int64_t>(want.rows), mask.height);
      EXPECT_EQ(100 + face->glyph->bitmap_left, x);
      EXPECT_EQ(200 - face->glyph->bitmap_top, y);
      for (unsigned r = 0; r < want.rows; ++r) {
        for (unsigned c = 0; c < want.width; ++c) {
          ASSERT_EQ(want.buffer[r * want.pitch + c], mask.coverage[r * mask.pitch + c])
              << size << " " << ch << " " << r << "," << c;
        }
      }
      engine_->FreeGlyphBuffers(&mask);
    }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

TEST_F(OutputTest, RepeatedGlyphsComeBackTheSameAtTheirOrigins) {
  for (double size : {12.0, 48.0}) {
    for (int32_t mode : {0, 2}) {
      QV_FONT_SPEC fontSpec = MakeSpec(L"DV", size);
      QV_GLYPH_REQUEST request = MakeRequest('g');
      std::vector<uint8_t> first;
      double firstX = 0, firstY = 0;
      for (int pass = 0; pass < 3; ++pass) {
        request.originX = 10 * pass;
        request.originY = 100 + pass;
        QV_GLYPH_MASK mask = {};
        double x = 0, y = 0;
        ASSERT_TRUE(Render(fontSpec, request, mode, 1, &mask, &x, &y));
        ASSERT_NE(nullptr, mask.coverage);
        std::vector<uint8_t> px;
        for (int64_t r = 0; r < mask.height; ++r) {
          px.insert(px.end(), mask.coverage + r * mask.pitch,
                    mask.coverage + r * mask.pitch + mask.width);
        }
        engine_->FreeGlyphBuffers(&mask);
        if (pass == 0) {
          first = px;
          firstX = x;
          firstY = y;
          continue;
        }
        EXPECT_EQ(first, px) << size << " mode " << mode;
        EXPECT_EQ(firstX + 10 * pass, x);
        EXPECT_EQ(firstY + pass, y);
      }
      // Monochrome coverage kept for a gray request is not handed out
      // without one.
      if (mode == 2) {
        QV_GLYPH_MASK mask = {};
        mask.width = -7;
        double x = 0, y = 0;
        EXPECT_TRUE(Render(fontSpec, request, mode, 0, &mask, &x, &y));
        EXPECT_EQ(-7, mask.width);
      }
    }
  }
}

// An upright glyph at a fractional origin keeps it to a quarter pixel: its
// coverage moves by the fraction while the mask stays on whole pixels, so
// glyphs set at fractional advances keep even spacing.
TEST_F(OutputTest, FractionalOriginsMoveTheCoverage) {
  for (double size : {12.0, 48.0}) {
    QV_FONT_SPEC fontSpec = MakeSpec(L"DV", size);
    QV_GLYPH_REQUEST request = MakeRequest('l');
    double previous = 0;
    for (int quarter = 0; quarter <= 4; ++quarter) {
      request.originX = 20 + quarter / 4.0;
      request.originY = 100;
      QV_GLYPH_MASK mask = {};
      double x = 0, y = 0;
      ASSERT_TRUE(Render(fontSpec, request, 0, 1, &mask, &x, &y));
      EXPECT_EQ(x, std::floor(x)) << size << " " << quarter;
      // The coverage's centre on the device.
      double sum = 0, weighted = 0;
      for (int64_t r = 0; r < mask.height; ++r) {
        for (int64_t c = 0; c < mask.width; ++c) {
          const double v = mask.coverage[r * mask.pitch + c];
          sum += v;
          weighted += v * (x + static_cast<double>(c) + 0.5);
        }
      }
      engine_->FreeGlyphBuffers(&mask);
      ASSERT_GT(sum, 0);
      const double centre = weighted / sum;
      if (quarter > 0) {
        EXPECT_NEAR(centre - previous, 0.25, 0.1) << size << " " << quarter;
      }
      previous = centre;
    }
  }
}

TEST_F(OutputTest, SpaceLeavesEverythingAlone) {
  for (double size : {12.0, 60.0}) {
    for (int32_t style : {0, 1}) {
      QV_FONT_SPEC fontSpec = MakeSpec(L"DV", size, style);
      QV_GLYPH_REQUEST request = MakeRequest(' ');
      QV_GLYPH_MASK mask = {};
      mask.width = 99;
      double x = -7, y = -9;
      EXPECT_TRUE(Render(fontSpec, request, 1, 1, &mask, &x, &y));
      EXPECT_EQ(99, mask.width);
      EXPECT_EQ(nullptr, mask.coverage);
      EXPECT_EQ(-7, x);
      EXPECT_EQ(-9, y);
    }
  }
}

TEST_F(OutputTest, MonochromeCoverage) {
  QV_GLYPH_REQUEST request = MakeRequest('W');
  for (double size : {14.0, 50.0}) {
    QV_FONT_SPEC fontSpec = MakeSpec(L"DV", size);
    QV_GLYPH_MASK mask = {};
    double x = 0, y = 0;
    ASSERT_TRUE(Render(fontSpec, request, 2, 1, &mask, &x, &y));
    ASSERT_NE(nullptr, mask.coverage);
    std::set<int> values;
    for (int64_t r = 0; r < mask.height; ++r) {
      for (int64_t k = 0; k < mask.width; ++k) values.insert(mask.coverage[r * mask.pitch + k]);
    }
    EXPECT_EQ((std::set<int>{0, 255}), values);
    engine_->FreeGlyphBuffers(&mask);

    // Without the gray flag the 1-bit bitmap is not handed out.
    QV_GLYPH_MASK untouched = {};
    x = y = -1000;
    EXPECT_TRUE(Render(fontSpec, request, 2, 0, &untouched, &x, &y));
    EXPECT_EQ(nullptr, untouched.coverage);
    EXPECT_NE(-1000, x);
  }
}

TEST_F(OutputTest, MissingGlyphUsesTheCharsetFallbackAndSelectsAgain) {
  std::string cjk = FirstCjkFont();
  if (cjk.empty() || !HaveSubstitutes()) GTEST_SKIP() << "fonts missing";
  ASSERT_TRUE(SetDefault(L"CJK", cjk, 134));
  QV_FONT_SPEC fontSpec = MakeSpec(L"Helvetica-Bold", 24);
  QV_GLYPH_REQUEST han = MakeRequest(0x4E2D);
  QV_GLYPH_MASK mask = {};
  double x = 0, y = 0;
  ASSERT_TRUE(Render(fontSpec, han, 1, 1, &mask, &x, &y));
  EXPECT_GT(mask.width, 10);
  auto pixels = [](const QV_GLYPH_MASK& m) {
    std::vector<uint8_t> out;
    for (int64_t r = 0; r < m.height; ++r) {
      out.insert(out.end(), m.coverage + r * m.pitch, m.coverage + r * m.pitch + m.width);
    }
    return out;
  };
  const std::vector<uint8_t> fallen = pixels(mask);
  engine_->FreeGlyphBuffers(&mask);
  ASSERT_NE(nullptr, engine_->CurrentRecord());
  std::wstring path = engine_->CurrentRecord()->path;
  EXPECT_EQ(L"fzhvb.ttf", path.substr(path.size() - 9));
  // The glyph is the charset 134 font's own, not the substitute's empty one.
  QV_FONT_SPEC direct = MakeSpec(L"CJK", 24);
  QV_GLYPH_MASK own = {};
  ASSERT_TRUE(Render(direct, han, 1, 1, &own, &x, &y));
  EXPECT_EQ(pixels(own), fallen);
  engine_->FreeGlyphBuffers(&own);
  ASSERT_TRUE(Render(fontSpec, han, 1, 1, &mask, &x, &y));  // back on the substitute
  EXPECT_EQ(fallen, pixels(mask));
  engine_->FreeGlyphBuffers(&mask);

  // Outlines and boxes fall back the same way.
  RecordingPath outline;
  QV_MATRIX identity = {1, 0, 0, 1, 0, 0};
  EXPECT_TRUE(engine_->AppendGlyphPath(&fontSpec, &han, &outline, &identity));
  EXPECT_GT(outline.calls.size(), 10u);
  QV_BOX box;
  EXPECT_EQ(1, engine_->GetGlyphBox(&fontSpec, &han, &box));
  EXPECT_GT(box.x1, box.x0);
  EXPECT_EQ(L"fzhvb.ttf", engine_->CurrentRecord()->path.substr(path.size() - 9));

  // An empty fallback glyph (the ideographic space) also selects again.
  QV_GLYPH_REQUEST space = MakeRequest(0x3000);
  QV_GLYPH_MASK empty = {};
  ASSERT_TRUE(Render(fontSpec, space, 1, 1, &empty, &x, &y));
  EXPECT_EQ(nullptr, empty.coverage);
  EXPECT_EQ(L"fzhvb.ttf", engine_->CurrentRecord()->path.substr(path.size() - 9));
}

TEST_F(OutputTest, OnlyPathsAndMasksUseVerticalForms) {
  // In the fixture the vertical stop (glyph 4) is 500 units high, the plain
  // one 400; at 100 pixels that is 50 and 40 pixels.
  manager_->SetFamilyFile(L"Vert", Wide(Fixture("vert_delta.ttf")).c_str());
  QV_FONT_SPEC fontSpec = MakeSpec(L"Vert", 100);
  fontSpec.vertical = 1;
  QV_GLYPH_REQUEST stop = MakeRequest(0x3002);
  RecordingPath path;
  QV_MATRIX identity = {1, 0, 0, 1, 0, 0};
  ASSERT_TRUE(engine_->AppendGlyphPath(&fontSpec, &stop, &path, &identity));
  double top = 0;
  for (const auto& call : path.calls) {
    for (size_t k = 1; k < call.v.size(); k += 2) top = std::max(top, call.v[k]);
  }
  EXPECT_NEAR(50, top, 1e-9);

  QV_OUTLINE outline = {nullptr};
  ASSERT_TRUE(engine_->GetGlyphOutline(&fontSpec, &stop, &outline));
  top = 0;
  for (QV_OUTLINE_NODE* n = outline.first; n; n = n->next) top = std::max(top, n->y1);
  FreeOutlineNodes(&outline);
  EXPECT_NEAR(40, top, 1e-9);

  QV_GLYPH_MASK mask = {};
  double x = 0, y = 0;
  ASSERT_TRUE(engine_->RenderGlyph(&fontSpec, &stop, 0, &mask, &x, &y, 1));
  EXPECT_EQ(50, mask.height);
  engine_->FreeGlyphBuffers(&mask);
}

TEST_F(OutputTest, GlyphBoxes) {
  QV_FONT_SPEC fontSpec = MakeSpec(L"DV", 20);
  QV_GLYPH_REQUEST request = MakeRequest('H');
  QV_BOX box;
  ASSERT_EQ(1, engine_->GetGlyphBox(&fontSpec, &request, &box));
  EXPECT_NEAR(0.729, box.y1, 0.01);  // DejaVu's cap height
  EXPECT_NEAR(0.0, box.y0, 0.001);

  // A glyph index the program does not have cannot be measured.
  std::vector<uint8_t> bytes;
  {
    FILE* f = std::fopen(Fixture("cff_small.otf").c_str(), "rb");
    ASSERT_NE(nullptr, f);
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
  }
  engine_->AddEmbeddedFont(L"Cid", bytes.data(), static_cast<uint32_t>(bytes.size()), 2, "",
                           nullptr, 3, 0);
  QV_FONT_SPEC cid = MakeSpec(L"Cid", 20);
  cid.embedded = 1;
  cid.programKey = 3;
  QV_GLYPH_REQUEST missing = MakeRequest(0, 0, 500);
  box = QV_BOX(5, 5, 5, 5);
  EXPECT_EQ(0, engine_->GetGlyphBox(&cid, &missing, &box));
  EXPECT_EQ(0, box.x0);
  EXPECT_EQ(-0.3, box.y0);
  EXPECT_EQ(1.0, box.x1);
  EXPECT_EQ(0.95, box.y1);
}

TEST_F(OutputTest, FreeingAMaskWithOneGlyphTwice) {
  FT_Library library = nullptr;
  ASSERT_EQ(0, FT_Init_FreeType(&library));
  FT_Face face = nullptr;
  ASSERT_EQ(0, FT_New_Face(library, kDejaVu, 0, &face));
  FT_Set_Pixel_Sizes(face, 0, 12);
  ASSERT_EQ(0, FT_Load_Glyph(face, 36, FT_LOAD_DEFAULT));
  FT_Glyph glyph = nullptr;
  ASSERT_EQ(0, FT_Get_Glyph(face->glyph, &glyph));
  QV_GLYPH_MASK mask = {};
  mask.engineBuffer = glyph;
  mask.engineExtra = glyph;
  engine_->FreeGlyphBuffers(&mask);  // the sanitizer catches a second release
  engine_->FreeGlyphBuffers(nullptr);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

// The outline FreeType itself reports, mapped like the engine maps it.
std::vector<RecordingPath::Call> ExpectedCalls(FT_Outline* outline, const QV_MATRIX& m) {
  struct State {
    std::vector<RecordingPath::Call> calls;
    QV_MATRIX m;
    double cx = 0, cy = 0;
    void Map(const FT_Vector* p, double* x, double* y) {
      *x = m.a * (p->x / 64.0) + m.c * (p->y / 64.0) + m.e;
      *y = m.b * (p->x / 64.0) + m.d * (p->y / 64.0) + m.f;
    }
  } state;
  state.m = m;
  FT_Outline_Funcs funcs = {};
  funcs.move_to = [](const FT_Vector* to, void* u) {
    auto* s = static_cast<State*>(u);
    s->calls.push_back({'C', {}});
    s->calls.push_back({'N', {}});
    s->Map(to, &s->cx, &s->cy);
    return 0;
  };
  funcs.line_to = [](const FT_Vector* to, void* u) {
    auto* s = static_cast<State*>(u);
    double x, y;
    s->Map(to, &x, &y);
    s->calls.push_back({'L', {s->cx, s->cy, x, y}});
    s->cx = x;
    s->cy = y;
    return 0;
  };
  funcs.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* u) {
    auto* s = static_cast<State*>(u);
    double qx, qy, x, y;
    s->Map(c, &qx, &qy);
    s->Map(to, &x, &y);
    s->calls.push_back(
        {'B',
         {s->cx, s->cy, s->cx + 2.0 / 3 * (qx - s->cx), s->cy + 2.0 / 3 * (qy - s->cy),
          x + 2.0 / 3 * (qx - x), y + 2.0 / 3 * (qy - y), x, y}});
    s->cx = x;
    s->cy = y;
    return 0;
  };
  funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* u) {
    auto* s = static_cast<State*>(u);
    double a, b, c, d, x, y;
    s->Map(c1, &a, &b);
    s->Map(c2, &c, &d);
    s->Map(to, &x, &y);
    s->calls.push_back({'B', {s->cx, s->cy, a, b, c, d, x, y}});
    s->cx = x;
    s->cy = y;
    return 0;
  };
  FT_Outline_Decompose(outline, &funcs, &state);
  state.calls.push_back({'C', {}});
  return state.calls;
}

void ExpectSameCalls(const std::vector<RecordingPath::Call>& want,
                     const std::vector<RecordingPath::Call>& got) {
  ASSERT_EQ(want.size(), got.size());
  for (size_t i = 0; i < want.size(); ++i) {
    ASSERT_EQ(want[i].op, got[i].op) << i;
    ASSERT_EQ(want[i].v.size(), got[i].v.size());
    for (size_t k = 0; k < want[i].v.size(); ++k) EXPECT_NEAR(want[i].v[k], got[i].v[k], 1e-9);
  }
}

struct OutlineFont {
  const char* path;
  uint32_t unicode;
};

TEST_F(OutputTest, AppendedPathEqualsTheRasterisersOutline) {
  // DejaVu has quadratic outlines, the URW substitute cubic ones.
  std::vector<OutlineFont> fonts = {{kDejaVu, 'S'}, {kDejaVu, '&'}};
  std::string cff = BuildRoot() + "Resource/Font/fztir.ttf";
  if (FileExists(cff.c_str())) fonts.push_back({"", 'g'});
  FT_Library library = nullptr;
  ASSERT_EQ(0, FT_Init_FreeType(&library));
  const QV_MATRIX matrix = {0.5f, 0.25f, -0.25f, -1.0f, 10.0f, 100.0f};
  for (const OutlineFont& f : fonts) {
    std::string file = *f.path ? f.path : cff;
    const wchar_t* family = *f.path ? L"DV" : L"Times-Roman";
    FT_Face face = nullptr;
    ASSERT_EQ(0, FT_New_Face(library, file.c_str(), 0, &face));
    ASSERT_EQ(0, FT_Set_Pixel_Sizes(face, 40, 40));
    ASSERT_EQ(0, FT_Load_Glyph(face, FT_Get_Char_Index(face, f.unicode),
                               FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING));
    std::vector<RecordingPath::Call> want = ExpectedCalls(&face->glyph->outline, matrix);
    FT_Done_Face(face);

    QV_FONT_SPEC fontSpec = MakeSpec(family, 40);
    QV_GLYPH_REQUEST request = MakeRequest(static_cast<int32_t>(f.unicode));
    RecordingPath path;
    ASSERT_TRUE(engine_->AppendGlyphPath(&fontSpec, &request, &path, &matrix));
    ExpectSameCalls(want, path.calls);
  }
  FT_Done_FreeType(library);
}

TEST_F(OutputTest, OutlineNodesFollowThisEnginesPointMatrix) {
  QV_FONT_SPEC fontSpec = MakeSpec(L"DV", 30);
  QV_GLYPH_REQUEST request = MakeRequest('O');
  auto nodes = [&](FontEngine* engine, std::vector<int>* kinds, double* firstX) {
    QV_OUTLINE outline = {nullptr};
    EXPECT_TRUE(engine->GetGlyphOutline(&fontSpec, &request, &outline));
    for (QV_OUTLINE_NODE* n = outline.first; n; n = n->next) kinds->push_back(n->kind);
    *firstX = outline.first ? outline.first->x1 : 0;
    FreeOutlineNodes(&outline);
  };
  std::vector<int> kinds;
  double identityX = 0;
  nodes(engine_.get(), &kinds, &identityX);
  ASSERT_FALSE(kinds.empty());
  EXPECT_EQ(2, std::count(kinds.begin(), kinds.end(), 0));  // two contours
  EXPECT_EQ(0, kinds[0]);

  // A path with a translation moves this engine's later nodes, not another's.
  RecordingPath path;
  QV_MATRIX shift = {1, 0, 0, 1, 1000, 0};
  ASSERT_TRUE(engine_->AppendGlyphPath(&fontSpec, &request, &path, &shift));
  std::vector<int> again;
  double shiftedX = 0;
  nodes(engine_.get(), &again, &shiftedX);
  EXPECT_NEAR(identityX + 1000, shiftedX, 1e-9);

  std::unique_ptr<FontEngine> other(static_cast<FontEngine*>(CreateFontEngine(manager_.get())));
  other->Initialize();
  std::vector<int> third;
  double otherX = 0;
  nodes(other.get(), &third, &otherX);
  EXPECT_NEAR(identityX, otherX, 1e-9);
}

TEST_F(OutputTest, RenderCharAndBadArguments) {
  QV_GLYPH_MASK mask = {};
  double x = 0, y = 0;
  ASSERT_TRUE(engine_->RenderChar('g', 0, L"DV", 20, 0, 0, &mask, &x, &y, 1));
  EXPECT_GT(mask.height, 5);
  engine_->FreeGlyphBuffers(&mask);
  EXPECT_FALSE(engine_->RenderChar('g', 0, L"DV", 20, 0, 0, nullptr, &x, &y, 1));
  EXPECT_FALSE(engine_->RenderChar('g', 0, L"DV", 20, 0, 0, &mask, nullptr, &y, 1));
  QV_FONT_SPEC fontSpec = MakeSpec(L"", 20);
  QV_GLYPH_REQUEST request = MakeRequest('g');
  EXPECT_FALSE(engine_->RenderGlyph(&fontSpec, &request, 0, &mask, &x, &y, 1));
  EXPECT_FALSE(engine_->AppendGlyphPath(&fontSpec, &request, nullptr, nullptr));
}

}  // namespace
