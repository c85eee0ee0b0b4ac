#include "Engine/Pdf/Header/SLForm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "Engine/Pdf/Graphics/SLColorTestUtil.h"
#include "Engine/Pdf/Graphics/SLPageTestUtil.h"

namespace {

// --- Reading the dictionaries ---

TEST(SLFormLoad, ReadsBoxMatrixAndWatermark) {
  struct Case {
    const char* dict;
    bool loads;
    QV_BOX box;
    SLMatrix matrix;
    bool watermark;
  };
  const SLMatrix identity;
  const Case cases[] = {
      {"<< /BBox [0 0 10 20] >>", true, QV_BOX(0, 20, 10, 0), identity, false},
      {"<< /BBox [0 0 10] >>", false, {}, identity, false},
      {"<< /BBox [0 0 10 20 30] >>", false, {}, identity, false},
      {"<< /Matrix [1 0 0 1 0 0] >>", false, {}, identity, false},
      {"<< /BBox [1 (x) 10 20] >>", true, QV_BOX(1, 20, 10, 0), identity, false},
      {"<< /BBox [0 0 10 20] /Matrix [2 0 0 2 5] >>", true, QV_BOX(0, 20, 10, 0), identity, false},
      {"<< /BBox [0 0 10 20] /Matrix [2 0 0 3 5 6] >>", true, QV_BOX(0, 20, 10, 0),
       SLMatrix{2, 0, 0, 3, 5, 6}, false},
      {"<< /BBox [0 0 10 20] /Matrix [2 0 0 /x 5 6] >>", true, QV_BOX(0, 20, 10, 0),
       SLMatrix{2, 0, 0, 0, 5, 6}, false},
      {"<< /BBox [0 0 1 1] /MorelWaterMark 1 >>", true, QV_BOX(0, 1, 1, 0), identity, true},
      {"<< /BBox [0 0 1 1] /MorelWaterMark null >>", true, QV_BOX(0, 1, 1, 0), identity, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dict);
    cstest::Doc doc;
    SLForm form;
    form.Init(doc.Stream(c.dict, ""), nullptr);
    ASSERT_EQ(form.Load(0), c.loads);
    if (!c.loads) continue;
    EXPECT_EQ(form.GetBox().x0, c.box.x0);
    EXPECT_EQ(form.GetBox().y0, c.box.y0);
    EXPECT_EQ(form.GetBox().x1, c.box.x1);
    EXPECT_EQ(form.GetBox().y1, c.box.y1);
    const SLMatrix& m = form.GetMatrix();
    EXPECT_EQ(m.a, c.matrix.a);
    EXPECT_EQ(m.d, c.matrix.d);
    EXPECT_EQ(m.e, c.matrix.e);
    EXPECT_EQ(m.f, c.matrix.f);
    EXPECT_EQ(form.IsWatermark(), c.watermark);
    QV_BOX mapped;
    const SLMatrix twice{2, 0, 0, -2, 1, 1};
    form.MapBox(&form.GetBox(), &mapped, &twice);
    EXPECT_EQ(mapped.x0, 2 * c.box.x0 + 1);
    EXPECT_EQ(mapped.y0, -2 * c.box.y1 + 1);
  }
}

TEST(SLTilingPatternLoad, ReadsTheTilingKeys) {
  struct Case {
    const char* dict;
    bool loads;
    int32_t paintType;
    double box[4];
    double xStep, yStep;
  };
  const Case cases[] = {
      {"<< /PatternType 1 >>", true, 1, {0, 0, 1, 1}, 1, 1},
      {"<< /PatternType 2 >>", false, 0, {}, 0, 0},
      {"<< /PatternType 1.0 >>", false, 0, {}, 0, 0},
      {"<< >>", false, 0, {}, 0, 0},
      {"<< /PatternType 1 /PaintType 2 /BBox [0 0 10 5] /XStep 20 /YStep (x) >>",
       true,
       2,
       {0, 0, 10, 5},
       20,
       1},
      {"<< /PatternType 1 /PaintType 2.5 /BBox [0 /a 10 5] /XStep 0 /YStep -4 >>",
       true,
       1,
       {0, 0, 10, 5},
       0,
       -4},
      {"<< /PatternType 1 /BBox [3 4 5] >>", true, 1, {0, 0, 1, 1}, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dict);
    cstest::Doc doc;
    SLTilingPattern pattern;
    pattern.Init(doc.Stream(c.dict, ""));
    ASSERT_EQ(pattern.Load(), c.loads);
    if (!c.loads) continue;
    EXPECT_EQ(pattern.GetPaintType(), c.paintType);
    QV_BOX box;
    pattern.GetBBox(&box);
    EXPECT_EQ(box.x0, c.box[0]);
    EXPECT_EQ(box.y0, c.box[1]);
    EXPECT_EQ(box.x1, c.box[2]);
    EXPECT_EQ(box.y1, c.box[3]);
    EXPECT_EQ(pattern.GetXStep(), c.xStep);
    EXPECT_EQ(pattern.GetYStep(), c.yStep);
  }
}

// --- Pages that paint them ---

struct Rgb {
  int r, g, b;
};

// The pixel under the page point (x, y) of a 200 x 200 page at 96 dpi.
Rgb At(const slpage::Image& image, double x, double y) {
  const auto px = static_cast<int64_t>(x * 96 / 72);
  const auto py = static_cast<int64_t>((200 - y) * 96 / 72);
  return {image.Channel(px, py, 0), image.Channel(px, py, 1), image.Channel(px, py, 2)};
}

bool Near(const Rgb& a, const Rgb& b, int slack = 12) {
  return std::abs(a.r - b.r) <= slack && std::abs(a.g - b.g) <= slack &&
         std::abs(a.b - b.b) <= slack;
}

std::string Describe(const Rgb& c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

struct Probe {
  double x, y;
  Rgb color;
};

struct PageCase {
  const char* name;
  std::string content;
  std::string resources;
  std::vector<std::string> objects;  // objects 5 on
  std::vector<Probe> probes;
};

std::string Form(const std::string& keys, const std::string& content) {
  return slpage::StreamObject(content, "/Type /XObject /Subtype /Form " + keys);
}

const Rgb kWhite{255, 255, 255};
const Rgb kRed{255, 0, 0};
const Rgb kBlue{0, 0, 255};
const Rgb kPink{255, 128, 128};

void RunPages(const std::vector<PageCase>& cases) {
  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.name);
    slpage::Doc doc;
    ASSERT_TRUE(doc.OpenBytes(slpage::OnePage(c.content, c.resources, c.objects)));
    const slpage::Image image = doc.Render(1);
    ASSERT_GT(image.width, 0);
    for (const Probe& p : c.probes) {
      const Rgb got = At(image, p.x, p.y);
      EXPECT_TRUE(Near(got, p.color)) << "at (" << p.x << ", " << p.y << "): " << Describe(got)
                                      << ", wanted " << Describe(p.color);
    }
  }
}

const char* kRedPage = "1 0 0 rg 0 0 200 200 re f";

TEST(SLFormDraw, PlainFormsClipToTheirBox) {
  RunPages({
      {"box",
       "/F Do",
       "<< /XObject << /F 5 0 R >> >>",
       {Form("/BBox [0 0 100 100]", kRedPage)},
       {{50, 50, kRed}, {150, 150, kWhite}, {150, 50, kWhite}}},
      {"matrix",
       "/F Do",
       "<< /XObject << /F 5 0 R >> >>",
       {Form("/BBox [0 0 50 50] /Matrix [1 0 0 1 100 100]", kRedPage)},
       {{125, 125, kRed}, {50, 50, kWhite}}},
      {"five-number matrix is the identity",
       "/F Do",
       "<< /XObject << /F 5 0 R >> >>",
       {Form("/BBox [0 0 50 50] /Matrix [1 0 0 1 100]", kRedPage)},
       {{25, 25, kRed}, {125, 125, kWhite}}},
      {"three-number box does not draw",
       "/F Do",
       "<< /XObject << /F 5 0 R >> >>",
       {Form("/BBox [0 0 100]", kRedPage)},
       {{50, 50, kWhite}}},
      {"inside a clip",
       "0 0 50 200 re W n /F Do",
       "<< /XObject << /F 5 0 R >> >>",
       {Form("/BBox [0 0 100 100]", kRedPage)},
       {{25, 50, kRed}, {75, 50, kWhite}, {25, 150, kWhite}}},
      {"nested",
       "/F Do",
       "<< /XObject << /F 5 0 R >> >>",
       {Form("/BBox [0 0 200 200] /Resources << /XObject << /G 6 0 R >> >>",
             "q 1 0 0 1 100 0 cm /G Do Q"),
        Form("/BBox [0 0 50 50]", kRedPage)},
       {{125, 25, kRed}, {25, 25, kWhite}, {125, 75, kWhite}}},
  });
}

TEST(SLFormDraw, TransparencyGroupsCompositeOnce) {
  const std::string half = "<< /XObject << /F 5 0 R >> /ExtGState << /H 6 0 R >> >>";
  RunPages({
      // The overlap of the form's two squares is no darker than either.
      {"alpha 0.5",
       "/H gs /F Do",
       half,
       {Form("/BBox [0 0 200 200]", "1 0 0 rg 0 0 60 60 re f 40 40 60 60 re f"),
        "<< /Type /ExtGState /ca 0.5 >>"},
       {{20, 20, kPink}, {50, 50, kPink}, {80, 80, kPink}, {150, 150, kWhite}}},
      // Far larger than the page: the layer is the page's size.
      {"larger than the page",
       "/H gs /F Do",
       half,
       {Form("/BBox [-100000 -100000 100000 100000]",
             "1 0 0 rg -100000 -100000 200000 200000 re f"),
        "<< /Type /ExtGState /ca 0.5 >>"},
       {{1, 1, kPink}, {100, 100, kPink}, {199, 199, kPink}}},
      {"alpha 0 paints nothing",
       "/H gs /F Do",
       half,
       {Form("/BBox [0 0 200 200]", kRedPage), "<< /Type /ExtGState /ca 0 >>"},
       {{100, 100, kWhite}}},
  });
}

TEST(SLFormDraw, SoftMasksShowTheirGroup) {
  const std::string resources = "<< /XObject << /F 5 0 R >> /ExtGState << /M 6 0 R /N 8 0 R >> >>";
  const std::string blue = Form("/BBox [0 0 200 200]", "0 0 1 rg 0 0 200 200 re f");
  const std::string group = "/Group << /S /Transparency /CS /DeviceGray >> ";
  RunPages({
      {"luminosity",
       "/M gs /F Do",
       resources,
       {blue, "<< /Type /ExtGState /SMask << /S /Luminosity /G 7 0 R >> >>",
        Form("/BBox [0 0 200 200] " + group, "1 g 0 0 100 200 re f")},
       {{50, 100, kBlue}, {150, 100, kWhite}}},
      {"alpha",
       "/M gs /F Do",
       resources,
       {blue, "<< /Type /ExtGState /SMask << /S /Alpha /G 7 0 R >> >>",
        Form("/BBox [0 0 200 200] " + group, "0 g 0 0 100 200 re f")},
       {{50, 100, kBlue}, {150, 100, kWhite}}},
      {"white backdrop",
       "/M gs /F Do",
       resources,
       {blue, "<< /Type /ExtGState /SMask << /S /Luminosity /G 7 0 R /BC [1] >> >>",
        Form("/BBox [0 0 200 200] " + group, "0 g 0 0 100 200 re f")},
       {{50, 100, kWhite}, {150, 100, kBlue}}},
      {"transfer function",
       "/M gs /F Do",
       resources,
       {blue,
        "<< /Type /ExtGState /SMask << /S /Luminosity /G 7 0 R "
        "/TR << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >> >> >>",
        Form("/BBox [0 0 200 200] " + group, "1 g 0 0 100 200 re f")},
       {{50, 100, kWhite}, {150, 100, kBlue}}},
      {"none ends the mask",
       "/M gs /N gs /F Do",
       resources,
       {blue, "<< /Type /ExtGState /SMask << /S /Luminosity /G 7 0 R >> >>",
        Form("/BBox [0 0 200 200] " + group, "1 g 0 0 100 200 re f"),
        "<< /Type /ExtGState /SMask /None >>"},
       {{50, 100, kBlue}, {150, 100, kBlue}}},
  });
}

TEST(SLTilingPatternDraw, FillsRepeatTheCell) {
  const std::string resources = "<< /Pattern << /P 5 0 R >> >>";
  const std::string fill = "/Pattern cs /P scn 0 0 200 200 re f";
  auto pattern = [](const std::string& keys, const std::string& content) {
    return slpage::StreamObject(content, "/PatternType 1 /PaintType 1 /TilingType 1 " + keys);
  };
  RunPages({
      // A 10-wide box repeated every 20: the right half of each cell is
      // transparent.
      {"step wider than the box",
       fill,
       resources,
       {pattern("/BBox [0 0 10 10] /XStep 20 /YStep 20", "1 0 0 rg 0 0 10 10 re f")},
       {{5, 5, kRed}, {15, 5, kWhite}, {25, 5, kRed}, {5, 15, kWhite}, {185, 185, kRed}}},
      {"content past the box is cut",
       fill,
       resources,
       {pattern("/BBox [0 0 10 10] /XStep 20 /YStep 20", "1 0 0 rg 0 0 20 20 re f")},
       {{5, 5, kRed}, {15, 5, kWhite}, {5, 15, kWhite}, {25, 5, kRed}}},
      {"zero step repeats at the box",
       fill,
       resources,
       {pattern("/BBox [0 0 10 10] /XStep 0 /YStep 20", "1 0 0 rg 0 0 5 10 re f")},
       {{2, 5, kRed}, {7, 5, kWhite}, {12, 5, kRed}}},
      {"pattern matrix",
       fill,
       resources,
       {pattern("/BBox [0 0 10 10] /XStep 20 /YStep 20 /Matrix [1 0 0 1 10 0]",
                "1 0 0 rg 0 0 10 10 re f")},
       {{5, 5, kWhite}, {15, 5, kRed}}},
      {"inside a moved form",
       "/F Do",
       "<< /XObject << /F 6 0 R >> >>",
       {pattern("/BBox [0 0 10 10] /XStep 20 /YStep 20", "1 0 0 rg 0 0 10 10 re f"),
        Form("/BBox [0 0 200 200] /Matrix [1 0 0 1 10 0] /Resources << /Pattern << /P 5 0 R >> >>",
             fill)},
       {{5, 5, kWhite}, {15, 5, kRed}, {25, 5, kWhite}}},
      {"uncoloured",
       "/C cs 0 0 1 /P scn 0 0 200 200 re f",
       "<< /Pattern << /P 5 0 R >> /ColorSpace << /C [/Pattern /DeviceRGB] >> >>",
       {slpage::StreamObject("0 0 10 10 re f",
                             "/PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 10 10] "
                             "/XStep 20 /YStep 20")},
       {{5, 5, kBlue}, {15, 5, kWhite}}},
      {"stroke",
       "/Pattern CS /P SCN 20 w 0 100 m 200 100 l S",
       resources,
       {pattern("/BBox [0 0 10 10] /XStep 10 /YStep 10", kRedPage)},
       {{50, 100, kRed}, {50, 150, kWhite}}},
      // Each cell larger than the page is drawn tile by tile.
      {"cell larger than the page",
       fill,
       resources,
       {pattern("/BBox [0 0 1000 1000] /XStep 1000 /YStep 1000", "1 0 0 rg 0 0 100 1000 re f")},
       {{50, 50, kRed}, {150, 50, kWhite}}},
  });
}

// Content that would never end or divide by zero: each page draws and
// returns.
TEST(SLFormDraw, HostileFormsAndPatternsStayBounded) {
  RunPages({
      {"tiny step",
       "/Pattern cs /P scn 0 0 200 200 re f",
       "<< /Pattern << /P 5 0 R >> >>",
       {slpage::StreamObject("1 0 0 rg 0 0 1 1 re f",
                             "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] "
                             "/XStep 1e-9 /YStep 1e-9")},
       {}},
      {"pattern that uses itself",
       "/Pattern cs /P scn 0 0 200 200 re f",
       "<< /Pattern << /P 5 0 R >> >>",
       {slpage::StreamObject("/Pattern cs /P scn 0 0 10 10 re f",
                             "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] "
                             "/XStep 10 /YStep 10 /Resources << /Pattern << /P 5 0 R >> >>")},
       {}},
      {"form that draws itself",
       "/F Do 1 0 0 rg 0 0 10 10 re f",
       "<< /XObject << /F 5 0 R >> >>",
       {Form("/BBox [0 0 200 200] /Resources << /XObject << /F 5 0 R >> >>",
             "/F Do 0 0 1 rg 100 100 10 10 re f")},
       {{5, 5, kRed}, {105, 105, kBlue}}},
      {"form with a soft mask of itself",
       "/M gs /F Do",
       "<< /XObject << /F 5 0 R >> /ExtGState << /M 6 0 R >> >>",
       {Form("/BBox [0 0 200 200] /Resources << /ExtGState << /M 6 0 R >> >>",
             "/M gs 0 g 0 0 9 9 re f"),
        "<< /Type /ExtGState /SMask << /S /Luminosity /G 5 0 R >> >>"},
       {}},
      {"empty box",
       "/F Do",
       "<< /XObject << /F 5 0 R >> >>",
       {Form("/BBox [0 0 0 0]", kRedPage)},
       {{50, 50, kWhite}}},
  });
}

// A lone move closed and stroked with round caps leaves nothing at the
// device origin.
TEST(SLPathDraw, LoneMoveClosesNothing) {
  RunPages({
      {"round cap", "1 J 5 w 50 50 m s", "<< >>", {}, {{0.2, 199.8, kWhite}}},
  });
}

}  // namespace

namespace {

// A Type 3 glyph that draws a form: the form is bracketed like any other,
// so what follows the text is neither clipped nor lost.
TEST(SLFormDraw, FormsInType3GlyphsClose) {
  RunPages({
      {"glyph form",
       "BT /T3 20 Tf 10 10 Td (a) Tj ET 1 0 0 rg 100 100 50 50 re f",
       "<< /Font << /T3 6 0 R >> >>",
       {Form("/BBox [0 0 1000 1000]", "0 0 1 rg 0 0 1000 1000 re f"),
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] "
        "/FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << /a 7 0 R >> "
        "/Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 /LastChar 97 "
        "/Widths [1000] /Resources << /XObject << /G 5 0 R >> >> >>",
        slpage::StreamObject("1000 0 d0 /G Do")},
       {{20, 20, kBlue}, {125, 125, kRed}, {60, 60, kWhite}}},
  });
}

}  // namespace
