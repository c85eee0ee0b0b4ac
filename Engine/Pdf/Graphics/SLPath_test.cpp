// Path objects: segments and bounds, their replay into output paths, and
// the pen made from a graphics state.
#include "Engine/Pdf/Header/SLPath.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "Engine/Output/Header/IQVOutputSystem.h"
#include "Engine/Pdf/Graphics/SLTestDoubles.h"
#include "Engine/Pdf/Header/SLColorSpace.h"
#include "Engine/Pdf/Header/SLState.h"

namespace {

class LogPen : public IQVOutputPen {
 public:
  void SetWidth(double width) override { log += "w" + Num(width) + " "; }
  void SetColor(const QVARGB* c) override {
    log += "c" + std::to_string(c->alpha) + "," + std::to_string(c->red) + "," +
           std::to_string(c->green) + "," + std::to_string(c->blue) + " ";
  }
  void SetLineCap(int32_t cap) override { log += "cap" + std::to_string(cap) + " "; }
  void SetSecondCap(int32_t cap) override { log += "cap2 " + std::to_string(cap) + " "; }
  void SetMiterLimit(double limit) override { log += "m" + Num(limit) + " "; }
  void SetLineJoin(int32_t join) override { log += "j" + std::to_string(join) + " "; }
  void SetDashPattern(const double* lengths, int32_t count, double phase) override {
    log += "d[";
    for (int32_t i = 0; i < count; ++i) log += (i ? "," : "") + Num(lengths[i]);
    log += "]" + Num(phase) + " ";
  }
  void SetLineStyle(int32_t style) override { log += "s" + std::to_string(style) + " "; }
  void Reserved10(intptr_t) override {}
  void SetScale(const float* v) override { log += "x" + Num(v[0]); }
  static std::string Num(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
  }
  std::string log;
};

TEST(SLPathTest, PensFromTheState) {
  struct Case {
    std::vector<double> dash;
    double width;
    int32_t cap, join;
    const char* log;
  } cases[] = {
      {{}, 1, 0, 0, "c255,0,0,0 w1 m10 j0 cap0 s1 x2"},
      {{3, 3}, 1, 1, 1, "c255,0,0,0 w1 m10 j2 cap2 d[6,6]0 s3 x2"},
      // An odd array repeats once; zero lengths become short dashes.
      {{3, 2, 1}, 2, 2, 2, "c255,0,0,0 w2 m10 j1 cap1 d[6,4,2,6,4,2]0 s3 x2"},
      {{0, 4}, 1, 7, 9, "c255,0,0,0 w1 m10 j0 cap0 d[0.001,8]0 s3 x2"},
      // Only zeros, a negative length, or too many: solid.
      {{0, 0}, 1, 0, 0, "c255,0,0,0 w1 m10 j0 cap0 s1 x2"},
      {{3, -1}, 1, 0, 0, "c255,0,0,0 w1 m10 j0 cap0 s1 x2"},
      {std::vector<double>(33, 1.0), 1, 0, 0, "c255,0,0,0 w1 m10 j0 cap0 s1 x2"},
  };
  const SLMatrix device{2, 0, 0, -2, 0, 100};
  for (const auto& c : cases) {
    SLState state;
    state.lineWidth = c.width;
    state.lineCap = c.cap;
    state.lineJoin = c.join;
    // The pen takes any array the state holds; the operators keep only
    // usable ones.
    state.dashArray = c.dash.empty() ? nullptr : new double[c.dash.size()];
    for (size_t i = 0; i < c.dash.size(); ++i) state.dashArray[i] = c.dash[i];
    state.dashCount = static_cast<int32_t>(c.dash.size());
    LogPen pen;
    ConfigurePen(nullptr, &pen, &state, &device);
    EXPECT_EQ(pen.log, c.log);
  }
}

TEST(SLPathTest, StrokeAndFillColours) {
  SLState state;
  EXPECT_EQ(SLFillARGB(&state), 0xFF000000u);  // no colour operator: black
  SLDeviceRGBColorSpace rgb;
  state.fillSpace = &rgb;
  state.fillColor[0] = 1;
  state.fillColor[2] = 0.5;
  state.fillAlpha = 0.5;
  EXPECT_EQ(SLFillARGB(&state), 0x7FFF007Fu);
  state.strokeColor[0] = 0.5;  // grey without a space
  EXPECT_EQ(SLStrokeARGB(&state), 0xFF7F7F7Fu);
}

TEST(SLPathTest, SegmentsAndBounds) {
  SLPath path;
  const int32_t* b = path.GetIntBounds();
  EXPECT_EQ(b[0], -1);
  path.AddSegment(SL_SEG_MOVE, -1, 4);
  EXPECT_EQ(b[0], -1);  // -1 reads as unset: a later value replaces it
  path.AddSegment(SL_SEG_LINE, 3.9, -2.5);
  EXPECT_EQ(b[0], 3);
  EXPECT_EQ(b[1], -2);
  // Curves widen by their end point only.
  path.AddSegment(SL_SEG_CURVE, 100, 100, -50, -50, 5, 5);
  EXPECT_EQ(b[2], 5);
  EXPECT_EQ(b[3], 5);
  path.AddSegment(SL_SEG_RECT, 0, 0, 1000, 1000);
  EXPECT_EQ(b[2], 5);
  path.AddSegment(SL_SEG_LINE, 1e300, -1e300);
  EXPECT_EQ(b[2], INT32_MAX);
  EXPECT_EQ(b[1], INT32_MIN);
  path.AddSegment(SL_SEG_CLOSE);
  path.AddSegment(9);
  // Markers and values: 3 + 3 + 7 + 5 + 3 + 1 + 1.
  EXPECT_EQ(path.GetSegments().size(), 23u);
}

}  // namespace
