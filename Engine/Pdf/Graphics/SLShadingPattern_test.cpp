#include "Engine/Pdf/Header/SLShadingPattern.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Engine/Output/Header/IQVOutputObjects.h"
#include "Engine/Pdf/Graphics/SLColorTestUtil.h"
#include "Engine/Pdf/Graphics/SLPageTestUtil.h"
#include "Engine/Pdf/Graphics/SLTestDoubles.h"
#include "Engine/Pdf/Header/SLState.h"

namespace {

struct ShadingDeleter {
  void operator()(SLShadingPattern* s) const { ISLGraphics::Release(s); }
};
using ShadingPtr = std::unique_ptr<SLShadingPattern, ShadingDeleter>;

const char kRedToBlue[] = "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>";

ShadingPtr ParseText(cstest::Doc& doc, const std::string& text) {
  return ShadingPtr(SLShadingPattern::Parse(doc.Read(text), nullptr));
}

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

TEST(SLShadingPattern, ParseRefusesWhatLacksItsEntries) {
  cstest::Doc doc;
  const std::string f = std::string(" /Function ") + kRedToBlue;
  const std::string mesh =
      "<< /ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 "
      "/BitsPerFlag 8 >>";
  struct Case {
    std::string text;
    int32_t type;  // 0: refused
  } cases[] = {
      {"<< /ShadingType 1 /ColorSpace /DeviceRGB" + f + " >>", 1},
      {"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0]" + f + " >>", 2},
      {"<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [0 0 0 0 0 1]" + f + " >>", 3},
      {"<< /ShadingType 5 /ColorSpace /DeviceRGB /VerticesPerRow 2" + f + " >>", 0},
      {"<< /ShadingType 6 /ColorSpace /DeviceRGB" + f + " >>", 0},
      {"<< /ShadingType 7 /ColorSpace /DeviceRGB" + f + " >>", 0},
      {"<< /ShadingType 2.0 /ColorSpace /DeviceRGB /Coords [0 0 1 0]" + f + " >>", 0},
      {"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1]" + f + " >>", 0},
      {"<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [0 0 0 0 0]" + f + " >>", 0},
      {"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] >>", 0},
      {"<< /ShadingType 2 /ColorSpace /Nonsense /Coords [0 0 1 0]" + f + " >>", 0},
      {"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function [" +
           std::string(kRedToBlue) + " /Bad] >>",
       0},
      {"[1 2 3]", 0},
      // Without its data a mesh has no vertices to read.
      {mesh, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ShadingPtr s = ParseText(doc, c.text);
    if (c.type == 0) {
      EXPECT_EQ(s, nullptr);
      continue;
    }
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetShadingType(), c.type);
    EXPECT_EQ(s->GetType(), SL_SHADING);
    EXPECT_EQ(s->GetRefCount(), 1);
  }
}

TEST(SLShadingPattern, FunctionListsHoldAtMostEight) {
  cstest::Doc doc;
  const std::string one = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>";
  auto shading = [&](int n) {
    std::string list;
    for (int i = 0; i < n; ++i) list += one + " ";
    return "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function [" + list + "] >>";
  };
  EXPECT_NE(ParseText(doc, shading(3)), nullptr);
  EXPECT_NE(ParseText(doc, shading(8)), nullptr);
  EXPECT_EQ(ParseText(doc, shading(9)), nullptr);
}

TEST(SLShadingPattern, BackgroundAndBBoxNeedTheirExactLengths) {
  cstest::Doc doc;
  const std::string head =
      std::string("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] ") + "/Function " +
      kRedToBlue;
  ShadingPtr good = ParseText(doc, head + " /Background [1 1 1] /BBox [0 0 10 /x] >>");
  ASSERT_NE(good, nullptr);
  EXPECT_TRUE(good->HasBackground());
  ASSERT_TRUE(good->HasBBox());
  EXPECT_EQ(good->GetBBoxValues()[2], 10);
  EXPECT_EQ(good->GetBBoxValues()[3], 0);
  ShadingPtr bad = ParseText(doc, head + " /Background [1 1] /BBox [0 0 10] >>");
  ASSERT_NE(bad, nullptr);
  EXPECT_FALSE(bad->HasBackground());
  EXPECT_FALSE(bad->HasBBox());
}

TEST(SLShadingPattern, MeshBitWidthsOutsideTheirRangesAreRefused) {
  cstest::Doc doc;
  const std::string data =
      Bytes({0, 10, 10, 255, 0, 0, 0, 90, 10, 0, 255, 0, 0, 10, 90, 0, 0, 255});
  struct Case {
    int bc, bk, bf;
    bool ok;
  } cases[] = {{8, 8, 8, true},   {0, 8, 8, false}, {33, 8, 8, false}, {8, 0, 8, false},
               {8, 33, 8, false}, {8, 8, 1, false}, {8, 8, 3, false},  {8, 8, 16, false},
               {32, 32, 2, true}, {1, 1, 4, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bc) + " " + std::to_string(c.bk) + " " + std::to_string(c.bf));
    OLStream* stream =
        doc.Stream("<< /ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate " +
                       std::to_string(c.bc) + " /BitsPerComponent " + std::to_string(c.bk) +
                       " /BitsPerFlag " + std::to_string(c.bf) + " >>",
                   data);
    ShadingPtr s(SLShadingPattern::Parse(stream, stream->GetDecodedStream(1)));
    EXPECT_EQ(s != nullptr, c.ok);
  }
}

TEST(SLShadingPattern, MeshVerticesDecodeThroughDecodeAndFunctions) {
  cstest::Doc doc;
  // Two vertices of 8-bit values; the last is cut short and dropped.
  const std::string data = Bytes({0, 0, 255, 255, 0, 128, 1, 255, 0, 0, 255, 0, 2, 7});
  OLStream* rgb = doc.Stream(
      "<< /ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 "
      "/BitsPerFlag 8 /Decode [0 510 0 255 0 1 0 1 0 1] >>",
      data);
  ShadingPtr s(SLShadingPattern::Parse(rgb, rgb->GetDecodedStream(1)));
  ASSERT_NE(s, nullptr);
  const auto& v = static_cast<SLFreeFormTriangleMeshesShadingPattern*>(s.get())->GetVertices();
  ASSERT_EQ(v.size(), 12u);
  const double first[6] = {0, 0, 255, 1.0, 0.0, 128 / 255.0};
  for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(v[i], first[i]) << i;
  EXPECT_EQ(v[6], 1);
  EXPECT_DOUBLE_EQ(v[7], 510);
  // A function turns the one parameter into the colour; the raw values
  // stand without /Decode.
  OLStream* fn = doc.Stream(std::string("<< /ShadingType 4 /ColorSpace /DeviceRGB ") +
                                "/BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 " +
                                "/Function " + kRedToBlue + " >>",
                            Bytes({0, 3, 4, 1, 0, 5, 6, 0}));
  ShadingPtr f(SLShadingPattern::Parse(fn, fn->GetDecodedStream(1)));
  ASSERT_NE(f, nullptr);
  const auto& w = static_cast<SLFreeFormTriangleMeshesShadingPattern*>(f.get())->GetVertices();
  ASSERT_EQ(w.size(), 12u);
  EXPECT_EQ(w[1], 3);
  EXPECT_EQ(w[2], 4);
  EXPECT_DOUBLE_EQ(w[3], 0);  // t = 1 raw, clipped to the domain's end
  EXPECT_DOUBLE_EQ(w[5], 1);
  EXPECT_DOUBLE_EQ(w[9], 1);  // t = 0
}

TEST(SLShadingPattern, InsideTestSamplesPixelCentres) {
  // A pixel belongs to a triangle when its centre does; right and bottom
  // edges are open.
  const double ax[3] = {0, 10, 0}, ay[3] = {0, 0, 10};
  struct Case {
    int64_t x, y;
    bool inside;
  } cases[] = {{0, 0, true},  {8, 0, true},   {9, 0, false}, {4, 4, true},
               {5, 4, false}, {-1, 3, false}, {0, 9, false}, {0, 8, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(SLFreeFormTriangleMeshesShadingPattern::IsInside(ax, ay, c.x, c.y), c.inside)
        << c.x << "," << c.y;
  }
  // Corners on one line cover nothing.
  const double lx[3] = {0, 4, 8}, ly[3] = {0, 0, 0};
  EXPECT_FALSE(SLFreeFormTriangleMeshesShadingPattern::IsInside(lx, ly, 2, 0));
  // Two triangles sharing a diagonal (at fractional corners) take every
  // pixel of their square once.
  const double sx[4] = {0.3, 10.3, 10.3, 0.3}, sy[4] = {0.6, 0.6, 10.6, 10.6};
  const double t1x[3] = {sx[0], sx[1], sx[2]}, t1y[3] = {sy[0], sy[1], sy[2]};
  const double t2x[3] = {sx[0], sx[2], sx[3]}, t2y[3] = {sy[0], sy[2], sy[3]};
  for (int64_t y = -1; y < 12; ++y) {
    for (int64_t x = -1; x < 12; ++x) {
      const int n = SLFreeFormTriangleMeshesShadingPattern::IsInside(t1x, t1y, x, y) +
                    SLFreeFormTriangleMeshesShadingPattern::IsInside(t2x, t2y, x, y);
      const bool inSquare = x >= 0 && x < 10 && y >= 1 && y <= 10;  // centres in [0.6, 10.6)
      EXPECT_EQ(n, inSquare ? 1 : 0) << x << "," << y;
    }
  }
}

TEST(SLShadingPattern, RadialLimits) {
  cstest::Doc doc;
  auto radial = [&](const std::string& coords, const std::string& extend) {
    return ParseText(doc, "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [" + coords +
                              "] /Extend [" + extend + "] /Function " + kRedToBlue + " >>");
  };
  struct Case {
    std::string coords, extend;
    double length, sMin, sMax;
  } cases[] = {
      {"0 0 0 0 0 10", "false false", 100, 0, 1},
      {"0 0 0 0 0 10", "true true", 100, 0, 10},   // radius 0 at s = 0; radius 100 at 10
      {"0 0 5 0 0 10", "true false", 100, -1, 1},  // the radius reaches 0
      {"0 0 1 0 0 2", "false true", 1000, 0, 20},  // limited to 20
      {"0 0 10 0 0 5", "true true", 100, -18, 2},  // shrinking: ends where it reaches 0
      {"0 0 10 0 0 5", "true false", 1000, -20, 1},
      // Equal radii: no division; they run out to 20 both ways.
      {"0 0 5 10 0 5", "true true", 100, -20, 20},
      {"0 0 5 0 0 5", "true true", 0, -20, 20},
      {"0 0 5 0 0 5", "false false", 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.coords + " / " + c.extend);
    ShadingPtr s = radial(c.coords, c.extend);
    ASSERT_NE(s, nullptr);
    double sMin = 0, sMax = 0;
    static_cast<SLRadialShadingPattern*>(s.get())->Limits(c.length, &sMin, &sMax);
    EXPECT_DOUBLE_EQ(sMin, c.sMin);
    EXPECT_DOUBLE_EQ(sMax, c.sMax);
  }
}

// Paths and brushes of the real output system, with every fill recorded
// and a chosen clip.
class FillRecorder : public sltest::RecordingOutput {
 public:
  FillRecorder() : real_(CreateOutputSystem(0)) {}
  IQVOutputPath* CreatePath(IQVOutputPath* source) override { return real_->CreatePath(source); }
  IQVOutputBrush* CreateSolidBrush(const uint32_t* argb) override {
    return real_->CreateSolidBrush(argb);
  }
  void GetClipBounds(QvPaintContext, QV_BOX* out) override { *out = clip; }
  void FillPath(QvPaintContext, IQVOutputBrush* brush, IQVOutputPath* path, int32_t, int32_t,
                int32_t, int32_t) override {
    QV_BOX bounds;
    path->GetBounds(&bounds, 0);
    fills.push_back({brush->GetColor(), bounds});
  }
  void ClipRect(QvPaintContext, const QV_BOX* box, int32_t) override { clips.push_back(*box); }
  struct Fill {
    uint32_t argb;
    QV_BOX bounds;
  };
  std::vector<Fill> fills;
  std::vector<QV_BOX> clips;
  QV_BOX clip;

 private:
  std::unique_ptr<IQVOutputSystem> real_;
};

void DrawWithIdentity(SLShadingPattern* s, IQVOutputSystem* output) {
  SLState state;
  const SLMatrix page;
  s->Draw(output, nullptr, &page, nullptr, 0, 0, &state);
}

TEST(SLShadingPattern, AxialBandsMergeAndStartAtTheClip) {
  cstest::Doc doc;
  // Grey from 0.5 to 0.5 + 1/512: every step within 1/256, one band.
  ShadingPtr flat = ParseText(
      doc,
      "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 100 0] /Function << /FunctionType 2 "
      "/Domain [0 1] /C0 [0.5] /C1 [0.501953125] /N 1 >> >>");
  ASSERT_NE(flat, nullptr);
  FillRecorder out;
  out.clip = QV_BOX(-50, 0, 150, 10);
  DrawWithIdentity(flat.get(), &out);
  EXPECT_EQ(out.fills.size(), 1u);

  // Red to blue: steps of more than 1/256 each are bands of their own; with
  // extends and a clip past both ends the first band is red (the colour at
  // tmin, meaned with its end's), the last blue.
  ShadingPtr axial =
      ParseText(doc, std::string("<< /ShadingType 2 /ColorSpace /DeviceRGB ") +
                         "/Coords [0 0 100 0] /Extend [true true] /Function " + kRedToBlue + " >>");
  ASSERT_NE(axial, nullptr);
  FillRecorder wide;
  wide.clip = QV_BOX(-100, 0, 200, 10);
  DrawWithIdentity(axial.get(), &wide);

  ASSERT_FALSE(wide.fills.empty());
  EXPECT_LE(wide.fills.size(), 256u);
  EXPECT_GE((wide.fills.front().argb >> 16) & 255, 250u);
  EXPECT_LE(wide.fills.front().argb & 255, 5u);
  EXPECT_GE(wide.fills.back().argb & 255, 250u);
  EXPECT_LE(wide.fills.front().bounds.x0, -101);
  EXPECT_GE(wide.fills.back().bounds.x1, 201);

  // Extend-end alone, the clip from the axis start on: the first band is
  // still red, the colour at tmin.
  ShadingPtr endOnly = ParseText(doc, std::string("<< /ShadingType 2 /ColorSpace /DeviceRGB ") +
                                          "/Coords [0 0 100 0] /Extend [false true] /Function " +
                                          kRedToBlue + " >>");
  FillRecorder ahead;
  ahead.clip = QV_BOX(0, 0, 300, 10);
  DrawWithIdentity(endOnly.get(), &ahead);
  ASSERT_FALSE(ahead.fills.empty());
  EXPECT_GE((ahead.fills.front().argb >> 16) & 255, 250u);
  EXPECT_GE(ahead.fills.back().argb & 255, 250u);
  EXPECT_GE(ahead.fills.back().bounds.x1, 301);

  // Without extends only the axis is painted.
  ShadingPtr plain = ParseText(doc, std::string("<< /ShadingType 2 /ColorSpace /DeviceRGB ") +
                                        "/Coords [0 0 100 0] /Function " + kRedToBlue + " >>");
  FillRecorder narrow;
  narrow.clip = QV_BOX(-100, 0, 200, 10);
  DrawWithIdentity(plain.get(), &narrow);
  ASSERT_FALSE(narrow.fills.empty());
  EXPECT_NEAR(narrow.fills.front().bounds.x0, 0, 0.01);
  EXPECT_NEAR(narrow.fills.back().bounds.x1, 100, 0.01);

  // A clip wholly past an unextended end, and an axis of equal points,
  // paint nothing.
  FillRecorder past;
  past.clip = QV_BOX(150, 0, 200, 10);
  DrawWithIdentity(plain.get(), &past);
  EXPECT_TRUE(past.fills.empty());
  ShadingPtr point =
      ParseText(doc, std::string("<< /ShadingType 2 /ColorSpace /DeviceRGB ") +
                         "/Coords [5 5 5 5] /Extend [true true] /Function " + kRedToBlue + " >>");
  FillRecorder none;
  none.clip = QV_BOX(0, 0, 10, 10);
  DrawWithIdentity(point.get(), &none);
  EXPECT_TRUE(none.fills.empty());
}

TEST(SLShadingPattern, FactoryMakesAnEmptyShading) {
  ISLGraphics* empty = ISLGraphics::Create(SL_SHADING);
  ASSERT_NE(empty, nullptr);
  ISLGraphics::Retain(empty);
  EXPECT_EQ(empty->GetType(), SL_SHADING);
  FillRecorder out;
  out.clip = QV_BOX(0, 0, 10, 10);
  SLState state;
  const SLMatrix page;
  empty->Draw(&out, nullptr, &page, nullptr, 0, 0, &state);
  EXPECT_TRUE(out.fills.empty());
  EXPECT_EQ(out.calls, "");
  EXPECT_EQ(ISLGraphics::Release(empty), 0);
}

TEST(SLShadingPattern, BBoxClipsInDeviceSpace) {
  cstest::Doc doc;
  ShadingPtr s =
      ParseText(doc, std::string("<< /ShadingType 2 /ColorSpace /DeviceRGB ") +
                         "/Coords [0 0 100 0] /BBox [10 20 30 5] /Function " + kRedToBlue + " >>");
  ASSERT_NE(s, nullptr);
  FillRecorder out;
  out.clip = QV_BOX(0, 0, 100, 100);
  SLState state;
  state.ctm = SLMatrix{2, 0, 0, 2, 1, 1};
  const SLMatrix page;
  s->Draw(&out, nullptr, &page, nullptr, 0, 0, &state);
  ASSERT_EQ(out.clips.size(), 1u);
  EXPECT_EQ(out.clips[0].x0, 21);
  EXPECT_EQ(out.clips[0].y0, 11);
  EXPECT_EQ(out.clips[0].x1, 61);
  EXPECT_EQ(out.clips[0].y1, 41);
  EXPECT_EQ(out.calls, "save restore ");
}

// --- Through the page renderer ---

// Object 5 is the resource /S; any further objects follow it.
std::string ShadingPage(const std::string& content, const std::vector<std::string>& objects,
                        const std::string& resourceKind = "/Shading") {
  return slpage::OnePage(content, "<< " + resourceKind + " << /S 5 0 R >> >>", objects);
}

int Red(const slpage::Image& im, int x, int y) { return im.Channel(x, y, 0); }
int Blue(const slpage::Image& im, int x, int y) { return im.Channel(x, y, 2); }
bool White(const slpage::Image& im, int x, int y) { return (im.At(x, y) & 0xFFFFFF) == 0xFFFFFF; }

TEST(SLShadingPatternPage, AxialWithAndWithoutExtends) {
  // The axis runs over the middle half of a 200-point page (x 50-150).
  const std::string head = std::string("<< /ShadingType 2 /ColorSpace /DeviceRGB ") +
                           "/Coords [50 0 150 0] /Function " + kRedToBlue;
  for (bool extend : {false, true}) {
    SCOPED_TRACE(extend);
    slpage::Doc doc;
    ASSERT_TRUE(doc.OpenBytes(
        ShadingPage("/S sh", {head + (extend ? " /Extend [true true]" : "") + " >>"})));
    const slpage::Image im = doc.Render(1);
    ASSERT_EQ(im.width, 267);
    // 96 / 72 pixels a point: x 25 pt is pixel 33, 175 pt pixel 233.
    EXPECT_EQ(White(im, 33, 100), !extend);
    EXPECT_EQ(White(im, 233, 100), !extend);
    if (extend) {
      EXPECT_GT(Red(im, 33, 100), 250);
      EXPECT_GT(Blue(im, 233, 100), 250);
    }
    EXPECT_GT(Red(im, 80, 100), Blue(im, 80, 100));
    EXPECT_LT(Red(im, 190, 100), Blue(im, 190, 100));
  }
}

TEST(SLShadingPatternPage, FunctionBasedFillsItsDomainOnly) {
  // A y-up page makes the device image mirrored: it is drawn all the same.
  slpage::Doc doc;
  ASSERT_TRUE(doc.OpenBytes(ShadingPage(
      "/S sh", {"<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 1 0 1] "
                "/Matrix [100 0 0 100 50 50] /Function 6 0 R >>",
                slpage::StreamObject("{ pop 0 0 }",
                                     "/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]")})));
  const slpage::Image im = doc.Render(1);
  ASSERT_GT(im.width, 0);
  EXPECT_TRUE(White(im, 30, 100));    // left of the domain
  EXPECT_TRUE(White(im, 100, 30));    // above it
  EXPECT_FALSE(White(im, 100, 100));  // inside
  // Red follows x, the first input; green and blue are 0.
  EXPECT_LT(Red(im, 75, 133), Red(im, 190, 133));
  EXPECT_LT(Blue(im, 100, 100), 5);

  // A domain turned by 45 degrees is a diamond in its device box: the box's
  // corners outside it keep the blue beneath.
  slpage::Doc turned;
  ASSERT_TRUE(turned.OpenBytes(
      ShadingPage("0 0 1 rg 0 0 200 200 re f /S sh",
                  {"<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 1 0 1] "
                   "/Matrix [70.71 70.71 -70.71 70.71 100 30] /Function 6 0 R >>",
                   slpage::StreamObject(
                       "{ pop 0 0 }", "/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]")})));
  const slpage::Image diamond = turned.Render(1);
  ASSERT_GT(diamond.width, 0);
  EXPECT_NE(diamond.At(133, 133) & 0xFFFFFF, 0x0000FFu);  // the centre
  // Page points (35, 35), (35, 165), (165, 35) and (165, 165), and two in
  // the box's first rows.
  for (const auto& [x, y] :
       {std::pair{47, 220}, {47, 47}, {220, 220}, {220, 47}, {45, 40}, {225, 40}}) {
    EXPECT_EQ(diamond.At(x, y) & 0xFFFFFF, 0x0000FFu) << x << "," << y;
  }
}

TEST(SLShadingPatternPage, RadialPaintsRings) {
  slpage::Doc doc;
  ASSERT_TRUE(doc.OpenBytes(ShadingPage(
      "/S sh", {std::string("<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [100 100 0 100 100 "
                            "50] /Function ") +
                kRedToBlue + " >>"})));
  const slpage::Image im = doc.Render(1);
  // Centre red, rim blue, outside the last circle unpainted.
  EXPECT_GT(Red(im, 133, 133), 200);
  EXPECT_GT(Blue(im, 133 + 60, 133), 200);
  EXPECT_TRUE(White(im, 133 + 75, 133));
  EXPECT_TRUE(White(im, 5, 5));
}

TEST(SLShadingPatternPage, PatternFillsAndStrokesPaintTheShading) {
  const std::string pattern =
      std::string("<< /PatternType 2 /Matrix [1 0 0 1 0 0] /Shading << /ShadingType 2 ") +
      "/ColorSpace /DeviceRGB /Coords [0 0 200 0] /Function " + kRedToBlue + " >> >>";
  slpage::Doc doc;
  // The fill's current matrix moves the square but not the pattern.
  ASSERT_TRUE(doc.OpenBytes(
      ShadingPage("/Pattern cs /S scn 1 0 0 1 100 0 cm 0 100 50 50 re f /Pattern CS /S SCN 10 w "
                  "-90 20 m -10 20 l S",
                  {pattern}, "/Pattern")));
  const slpage::Image im = doc.Render(1);
  // Square x 100-150 pt: the pattern's colour there (about even at its
  // left, bluer at its right), nothing outside.
  EXPECT_NEAR(Red(im, 140, 90), Blue(im, 140, 90), 40);
  EXPECT_GT(Blue(im, 195, 90), Red(im, 195, 90) + 40);
  EXPECT_TRUE(White(im, 120, 90));
  EXPECT_TRUE(White(im, 210, 90));
  // The stroke from x 10 to 90 pt at y 20 pt (pixel row 240) is red-ish.
  EXPECT_FALSE(White(im, 40, 240));
  EXPECT_GT(Red(im, 40, 240), Blue(im, 40, 240));
  EXPECT_TRUE(White(im, 40, 225));
}

TEST(SLShadingPatternPage, MeshInsideAPatternIsDrawn) {
  const std::string data = Bytes({0, 0, 0, 255, 0, 0, 0, 200, 0, 255, 0, 0, 0, 0, 200, 255, 0, 0});
  slpage::Doc doc;
  ASSERT_TRUE(doc.OpenBytes(
      ShadingPage("/Pattern cs /S scn 0 0 200 200 re f",
                  {"<< /PatternType 2 /Shading 6 0 R >>",
                   slpage::StreamObject(
                       data,
                       "/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 "
                       "/BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 255 0 255 0 1 0 1 0 1]")},
                  "/Pattern")));
  const slpage::Image im = doc.Render(1);
  EXPECT_GT(Red(im, 20, 250), 200);
  EXPECT_LT(Blue(im, 20, 250), 50);
}

TEST(SLShadingPatternPage, CompressedMeshDrawsEachTimeItIsUsed) {
  // The decoded stream is read again from its start by the second sh.
  const std::string data = Bytes({0, 0, 0, 255, 0, 0, 0, 200, 0, 255, 0, 0, 0, 0, 200, 255, 0, 0});
  std::string packed(compressBound(data.size()), '\0');
  uLongf length = packed.size();
  ASSERT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &length,
                     reinterpret_cast<const Bytef*>(data.data()), data.size()),
            Z_OK);
  packed.resize(length);
  slpage::Doc doc;
  ASSERT_TRUE(doc.OpenBytes(ShadingPage(
      "q 0 0 100 200 re W n /S sh Q q 100 0 100 200 re W n /S sh Q",
      {slpage::StreamObject(packed,
                            "/Filter /FlateDecode /ShadingType 4 /ColorSpace /DeviceRGB "
                            "/BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
                            "/Decode [0 255 0 255 0 1 0 1 0 1]")})));
  const slpage::Image im = doc.Render(1);
  EXPECT_GT(Red(im, 20, 250), 200);
  EXPECT_GT(Red(im, 150, 250), 200);
  EXPECT_LT(Blue(im, 150, 250), 50);
}

TEST(SLShadingPatternPage, FiveVertexMeshMakesThreeTriangles) {
  // A (0,0) B (100,0) C (0,100) D (100,100) E (0,200), flags 0 0 0 1 2:
  // triangles ABC, BCD, BDE cover the square and the triangle above it; the
  // triangle (100,100) (100,200) (0,200) stays empty.
  const std::string data = Bytes({0,   0, 0, 255, 0,   0,   0, 100, 0,   255, 0, 0,   0, 0, 100,
                                  255, 0, 0, 1,   100, 100, 0, 0,   255, 2,   0, 200, 0, 0, 255});
  const std::string mesh = slpage::StreamObject(
      data,
      "/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 "
      "/BitsPerFlag 8 /Decode [0 255 0 255 0 1 0 1 0 1]");
  slpage::Doc doc;
  ASSERT_TRUE(doc.OpenBytes(ShadingPage("/S sh", {mesh})));
  const slpage::Image im = doc.Render(1);
  // Rows: y 50 pt is pixel 200, y 150 pt is pixel 67.
  EXPECT_GT(Red(im, 20, 250), 200);    // in ABC near A
  EXPECT_GT(Blue(im, 125, 150), 100);  // BCD near D
  EXPECT_FALSE(White(im, 40, 60));     // BDE
  EXPECT_TRUE(White(im, 120, 20));     // the empty corner
  EXPECT_TRUE(White(im, 200, 200));    // right of the mesh
}

TEST(SLShadingPatternPage, HostileShadingsStayBounded) {
  // A mesh ten million pixels and more across: cut to the page.
  const std::string huge = slpage::StreamObject(
      Bytes({0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 255}),
      "/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 "
      "/BitsPerFlag 8 /Decode [-100 100000 -100 100000 0 1 0 1 0 1]");
  const std::string zeroBits = slpage::StreamObject(
      Bytes({0, 0, 0, 255, 0, 0}),
      "/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 0 /BitsPerComponent 8 "
      "/BitsPerFlag 8");
  const std::string equalRadii =
      std::string("<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [100 100 20 100 100 20] ") +
      "/Extend [true true] /Function " + kRedToBlue + " >>";
  const std::string nanFunction =
      "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 200 0] /Extend [true true] "
      "/Function << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N -1 >> >>";
  const std::string nanDomain =
      "<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 1e308 0 1] /Matrix [1e308 0 0 1e308 0 "
      "0] /Function " +
      std::string(kRedToBlue) + " >>";
  // Circles a hundred million units across: only rings that show are filled.
  const std::string hugeRadius =
      std::string("<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [100 100 100000000 100 100 ") +
      "10] /Extend [true true] /Function " + kRedToBlue + " >>";
  for (const std::string& shading :
       {huge, zeroBits, equalRadii, nanFunction, nanDomain, hugeRadius}) {
    slpage::Doc doc;
    ASSERT_TRUE(doc.OpenBytes(ShadingPage("/S sh", {shading})));
    const slpage::Image im = doc.Render(1);
    EXPECT_EQ(im.width, 267);
  }
  // The huge mesh covers the page: the corner pixels are painted.
  slpage::Doc doc;
  ASSERT_TRUE(doc.OpenBytes(ShadingPage("/S sh", {huge})));
  EXPECT_FALSE(White(doc.Render(1), 5, 260));
}

}  // namespace

namespace {

TEST(SLShadingPatternPage, FillAlphaAppliesOnce) {
  // Red to blue at half alpha over white: green 128 throughout, the bands'
  // edges not painted twice.
  slpage::Doc doc;
  ASSERT_TRUE(doc.OpenBytes(slpage::OnePage(
      "/G gs q 20 20 160 160 re W n 100 0 0 100 20 20 cm /S sh Q",
      "<< /Shading << /S 5 0 R >> /ExtGState << /G 6 0 R >> >>",
      {"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Extend [true true] "
       "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>",
       "<< /ca 0.5 >>"})));
  const slpage::Image im = doc.Render(1);
  for (int x = 40; x < 220; ++x) {
    const int g = im.Channel(x, 100, 1);
    ASSERT_NEAR(g, 128, 2) << x;
  }
}

}  // namespace
