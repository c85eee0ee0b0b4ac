#include "Engine/Pdf/Header/PDFFunction.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "Engine/Pdf/Graphics/SLColorTestUtil.h"

namespace {

using FunctionPtr = std::unique_ptr<PDFFunction>;

FunctionPtr ParseText(cstest::Doc& doc, const std::string& text) {
  return FunctionPtr(PDFFunction::Parse(doc.Read(text)));
}

FunctionPtr ParseStream(cstest::Doc& doc, const std::string& dict, const std::string& data) {
  return FunctionPtr(PDFFunction::Parse(doc.Stream(dict, data)));
}

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

TEST(PDFFunction, DomainAndRangeCounts) {
  cstest::Doc doc;
  const std::string d17 = "/Domain [0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0]";
  const std::string d18 = "/Domain [0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1]";
  auto eight = ParseStream(doc, "<< /FunctionType 4 " + d17 + " /Range [0 1] >>", "{ pop }");
  ASSERT_NE(eight, nullptr);
  EXPECT_EQ(eight->GetInputCount(), 8);
  EXPECT_EQ(ParseStream(doc, "<< /FunctionType 4 " + d18 + " /Range [0 1] >>", "{ pop }"), nullptr);
  EXPECT_EQ(ParseText(doc,
                      "<< /FunctionType 2 /Domain [0 1] /Range [0 1 0 1 0 1 0 1 0 1 0 1 "
                      "0 1 0 1 0 1] /N 1 >>"),
            nullptr);
  // Non-numbers in /Domain, a missing /Domain, a bad type.
  EXPECT_EQ(ParseText(doc, "<< /FunctionType 2 /Domain [0 /x] /N 1 >>"), nullptr);
  EXPECT_EQ(ParseText(doc, "<< /FunctionType 2 /N 1 >>"), nullptr);
  EXPECT_EQ(ParseText(doc, "<< /FunctionType 5 /Domain [0 1] >>"), nullptr);
  EXPECT_EQ(ParseText(doc, "<< /FunctionType 2.0 /Domain [0 1] /N 1 >>"), nullptr);
  EXPECT_EQ(PDFFunction::Parse(nullptr), nullptr);
  EXPECT_EQ(ParseText(doc, "/Other"), nullptr);
  // Types 0 and 4 need a stream.
  EXPECT_EQ(ParseText(doc, "<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>"), nullptr);
}

TEST(PDFFunction, IdentityPassesEightValues) {
  cstest::Doc doc;
  auto f = ParseText(doc, "/Identity");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->GetInputCount(), 8);
  EXPECT_EQ(f->GetOutputCount(), 8);
  double in[8] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8}, out[8] = {};
  FunctionPtr copy(f->Clone());
  f.reset();
  copy->Transform(in, out);
  EXPECT_EQ(0, std::memcmp(in, out, sizeof(in)));
}

TEST(PDFFunction, SampledInterpolatesEveryWidth) {
  struct Case {
    int bits;
    std::string data;  // 2 x 2 grid, one output: corners 0, 1/3, 2/3, 1 of full scale
  };
  const Case cases[] = {
      {1, Bytes({0x50})},  // 0 1 0 1: corners 0, 1, 0, 1
      {2, Bytes({0x1B})},  // 0 1 2 3
      {4, Bytes({0x05, 0xAF})},
      {8, Bytes({0, 85, 170, 255})},
      {12, Bytes({0x00, 0x05, 0x55, 0xAA, 0xAF, 0xFF})},
      {16, Bytes({0, 0, 0x55, 0x55, 0xAA, 0xAA, 0xFF, 0xFF})},
      {24, Bytes({0, 0, 0, 0x55, 0x55, 0x55, 0xAA, 0xAA, 0xAA, 0xFF, 0xFF, 0xFF})},
      {32,
       Bytes({0, 0, 0, 0, 0x55, 0x55, 0x55, 0x55, 0xAA, 0xAA, 0xAA, 0xAA, 0xFF, 0xFF, 0xFF, 0xFF})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bits);
    cstest::Doc doc;
    auto f = ParseStream(doc,
                         "<< /FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [2 2] "
                         "/BitsPerSample " +
                             std::to_string(c.bits) + " >>",
                         c.data);
    ASSERT_NE(f, nullptr);
    // Input 0 varies fastest: (0,0) (1,0) (0,1) (1,1).
    double corner[4];
    const double points[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i) f->Transform(points[i], &corner[i]);
    if (c.bits == 1) {
      EXPECT_DOUBLE_EQ(corner[1], 1);
      EXPECT_DOUBLE_EQ(corner[2], 0);
    } else {
      EXPECT_NEAR(corner[1], 1.0 / 3, 1e-9);
      EXPECT_NEAR(corner[2], 2.0 / 3, 1e-9);
    }
    EXPECT_DOUBLE_EQ(corner[0], 0);
    EXPECT_DOUBLE_EQ(corner[3], 1);
    double centre[2] = {0.5, 0.5}, out = -1;
    f->Transform(centre, &out);
    EXPECT_NEAR(out, (corner[0] + corner[1] + corner[2] + corner[3]) / 4, 1e-9);
  }
}

TEST(PDFFunction, SampledEntriesAndDefaults) {
  cstest::Doc doc;
  const std::string data = Bytes({0, 255});
  // No /Range; /Size of the wrong length or below 1; other widths.
  EXPECT_EQ(
      ParseStream(doc, "<< /FunctionType 0 /Domain [0 1] /Size [2] /BitsPerSample 8 >>", data),
      nullptr);
  for (const char* bad :
       {"/Size [2 2]", "/Size [0]", "/Size [-3]", "/Size [2.0]", "/Size [2] /BitsPerSample 3",
        "/Size [2] /BitsPerSample 64", "/Size [2] /Encode [0 /x]"}) {
    SCOPED_TRACE(bad);
    std::string dict = std::string("<< /FunctionType 0 /Domain [0 1] /Range [0 1] ") + bad;
    if (std::strstr(bad, "BitsPerSample") == nullptr) dict += " /BitsPerSample 8";
    EXPECT_EQ(ParseStream(doc, dict + " >>", data), nullptr);
  }
  // /Encode of the wrong length uses (0, Size - 1); /Decode maps.
  auto f = ParseStream(doc,
                       "<< /FunctionType 0 /Domain [0 1] /Range [0 10] /Size [2] "
                       "/BitsPerSample 8 /Encode [0 1 2] /Decode [2 4] >>",
                       data);
  ASSERT_NE(f, nullptr);
  double x = 0.25, out = 0;
  f->Transform(&x, &out);
  EXPECT_DOUBLE_EQ(out, 2.5);
  // Inputs outside the domain reach the grid's edge, results the range.
  auto g = ParseStream(doc,
                       "<< /FunctionType 0 /Domain [0 1] /Range [0 0.5] /Size [2] "
                       "/BitsPerSample 8 >>",
                       data);
  ASSERT_NE(g, nullptr);
  for (double in : {-5.0, 0.25, 7.0, double(NAN), double(INFINITY)}) {
    g->Transform(&in, &out);
    EXPECT_GE(out, 0);
    EXPECT_LE(out, 0.5);
  }
}

TEST(PDFFunction, SampledHostileEntries) {
  cstest::Doc doc;
  // 10^12 samples: refused before any allocation.
  EXPECT_EQ(ParseStream(doc,
                        "<< /FunctionType 0 /Domain [0 1 0 1] /Range [0 1] "
                        "/Size [1000000 1000000] /BitsPerSample 8 >>",
                        ""),
            nullptr);
  EXPECT_EQ(ParseStream(doc,
                        "<< /FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1 0 1 0 1] "
                        "/Size [1048576] /BitsPerSample 8 >>",
                        ""),
            nullptr);
  // Data ending early reads 0; equal domain bounds encode to encode0.
  auto f = ParseStream(doc,
                       "<< /FunctionType 0 /Domain [0.5 0.5] /Range [0 1] /Size [3] "
                       "/BitsPerSample 8 /Encode [1 2] >>",
                       Bytes({255}));
  ASSERT_NE(f, nullptr);
  double in = 0.5, out = -1;
  f->Transform(&in, &out);
  EXPECT_DOUBLE_EQ(out, 0);
  // Samples before the end are read.
  auto g = ParseStream(doc,
                       "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [3] "
                       "/BitsPerSample 8 >>",
                       Bytes({255}));
  ASSERT_NE(g, nullptr);
  in = 0;
  g->Transform(&in, &out);
  EXPECT_DOUBLE_EQ(out, 1);
}

TEST(PDFFunction, Exponential) {
  cstest::Doc doc;
  auto f = ParseText(doc, "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 0.5 0] /N 1 >>");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->GetOutputCount(), 3);
  double x = 0.5, out[8] = {};
  f->Transform(&x, out);
  EXPECT_DOUBLE_EQ(out[0], 0.5);
  EXPECT_DOUBLE_EQ(out[1], 0.25);
  EXPECT_DOUBLE_EQ(out[2], 0);
  // The input is clipped to the domain, results to the range.
  auto g = ParseText(doc, "<< /FunctionType 2 /Domain [0 1] /Range [0 0.5] /N 2 >>");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->GetOutputCount(), 1);
  x = 0.5;
  g->Transform(&x, out);
  EXPECT_DOUBLE_EQ(out[0], 0.25);
  x = 3;
  g->Transform(&x, out);
  EXPECT_DOUBLE_EQ(out[0], 0.5);
  // Default C0 [0] and C1 [1] give one output without /Range.
  auto h = ParseText(doc, "<< /FunctionType 2 /Domain [0 1] /N 1 >>");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->GetOutputCount(), 1);
  x = 0.75;
  h->Transform(&x, out);
  EXPECT_DOUBLE_EQ(out[0], 0.75);
  for (const char* bad :
       {"/Domain [0 1 0 1] /N 1", "/Domain [0 1]", "/Domain [0 1] /N /x",
        "/Domain [0 1] /C0 [0 /x] /N 1", "/Domain [0 1] /C0 [0 0 0 0 0 0 0 0 0] /N 1"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(ParseText(doc, std::string("<< /FunctionType 2 ") + bad + " >>"), nullptr);
  }
}

const char* kHalves =
    "<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions ["
    "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [0.25] /N 1 >> "
    "<< /FunctionType 2 /Domain [0 1] /C0 [0.75] /C1 [1] /N 1 >> ] >>";

TEST(PDFFunction, StitchingPicksItsPart) {
  cstest::Doc doc;
  auto f = ParseText(doc, kHalves);
  ASSERT_NE(f, nullptr);
  double x = 0.5, out = -1;
  f->Transform(&x, &out);
  EXPECT_DOUBLE_EQ(out, 0.75);  // the second part, at its start
  x = 0.4999;
  f->Transform(&x, &out);
  EXPECT_NEAR(out, 0.25 * 0.4999 / 0.5, 1e-12);
  x = 2;  // clipped to the domain
  f->Transform(&x, &out);
  EXPECT_DOUBLE_EQ(out, 1);

  // A clone evaluates after its source is gone.
  FunctionPtr copy(f->Clone());
  f.reset();
  x = 0.75;
  copy->Transform(&x, &out);
  EXPECT_DOUBLE_EQ(out, 0.875);
}

TEST(PDFFunction, StitchingEntries) {
  cstest::Doc doc;
  const std::string sub = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>";
  const std::string sub2 = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0] /C1 [1 1] /N 1 >>";
  for (const std::string& bad : std::initializer_list<std::string>{
           "/Domain [0 1] /Functions [] /Bounds [] /Encode []",
           "/Domain [0 1] /Functions [" + sub + " " + sub + "] /Bounds [] /Encode [0 1 0 1]",
           "/Domain [0 1] /Functions [" + sub + " " + sub + "] /Bounds [0.5] /Encode [0 1]",
           "/Domain [0 1] /Functions [" + sub + " " + sub2 + "] /Bounds [0.5] /Encode [0 1 0 1]",
           "/Domain [0 1] /Functions [" + sub + " /Other] /Bounds [0.5] /Encode [0 1 0 1]",
           "/Domain [0 1 0 1] /Functions [" + sub + "] /Bounds [] /Encode [0 1]"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(ParseText(doc, "<< /FunctionType 3 " + bad + " >>"), nullptr);
  }
  // Equal bounds take the part's first encode value.
  auto f = ParseText(doc,
                     "<< /FunctionType 3 /Domain [0 0.5] /Bounds [0.5] "
                     "/Encode [0 1 0.3 0.9] /Functions [" +
                         sub + " " + sub + "] >>");
  ASSERT_NE(f, nullptr);
  double x = 0.5, out = -1;
  f->Transform(&x, &out);
  EXPECT_DOUBLE_EQ(out, 0.3);
  auto g = ParseText(doc,
                     "<< /FunctionType 3 /Domain [0.5 0.5] /Bounds [] /Encode [0.3 0.9] "
                     "/Functions [" +
                         sub + "] >>");
  ASSERT_NE(g, nullptr);
  g->Transform(&x, &out);
  EXPECT_DOUBLE_EQ(out, 0.3);
}

TEST(PDFFunction, StitchingCyclesAndFanOutEnd) {
  cstest::Doc doc;
  doc.Put(1, "<< /FunctionType 3 /Domain [0 1] /Functions [1 0 R] /Bounds [] /Encode [0 1] >>");
  EXPECT_EQ(PDFFunction::Parse(doc.Get(1)), nullptr);
  // Two functions naming each other.
  doc.Put(2, "<< /FunctionType 3 /Domain [0 1] /Functions [3 0 R] /Bounds [] /Encode [0 1] >>");
  doc.Put(3, "<< /FunctionType 3 /Domain [0 1] /Functions [2 0 R] /Bounds [] /Encode [0 1] >>");
  EXPECT_EQ(PDFFunction::Parse(doc.Get(2)), nullptr);
  // One large table named many times: the sample budget of one parse ends it.
  doc.PutStream(4,
                "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2000000] "
                "/BitsPerSample 8 >>",
                "");
  std::string many = "<< /FunctionType 3 /Domain [0 1] /Functions [";
  std::string bounds, encode;
  for (int i = 0; i < 8; ++i) {
    many += "4 0 R ";
    if (i > 0) bounds += std::to_string(i / 8.0) + " ";
    encode += "0 1 ";
  }
  many += "] /Bounds [" + bounds + "] /Encode [" + encode + "] >>";
  EXPECT_EQ(ParseText(doc, many), nullptr);
  // One long calculator program named many times: the bytes read end it.
  doc.PutStream(5, "<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>",
                "{" + std::string(600000, ' ') + "}");
  auto stitchProgram = [&](int count) {
    std::string text = "<< /FunctionType 3 /Domain [0 1] /Functions [";
    std::string bounds, encode;
    for (int i = 0; i < count; ++i) {
      text += "5 0 R ";
      if (i > 0) bounds += std::to_string(static_cast<double>(i) / count) + " ";
      encode += "0 1 ";
    }
    return text + "] /Bounds [" + bounds + "] /Encode [" + encode + "] >>";
  };
  EXPECT_NE(ParseText(doc, stitchProgram(16)), nullptr);
  EXPECT_EQ(ParseText(doc, stitchProgram(32)), nullptr);
  // Eight levels of nesting parse; the ninth does not.
  std::string nested = "<< /FunctionType 2 /Domain [0 1] /N 1 >>";
  for (int level = 1; level <= kMaxColorDepth; ++level)
    nested =
        "<< /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [0 1] /Functions [" + nested + "] >>";
  EXPECT_NE(ParseText(doc, nested), nullptr);
  nested =
      "<< /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [0 1] /Functions [" + nested + "] >>";
  EXPECT_EQ(ParseText(doc, nested), nullptr);
}

// --- Calculator

struct Program {
  const char* code;
  double input;
  double expected;
};

double RunCalculator(cstest::Doc& doc, const std::string& code, double input, bool* ok) {
  auto f = ParseStream(doc,
                       "<< /FunctionType 4 /Domain [-1000000000.0 1000000000.0] /Range "
                       "[-10000000000.0 10000000000.0] >>",
                       code);
  *ok = f != nullptr;
  if (f == nullptr) return NAN;
  double out = NAN;
  f->Transform(&input, &out);
  return out;
}

TEST(PDFPostScriptFunction, Programs) {
  const Program programs[] = {
      {"{ 2 exp }", 3, 9},
      {"{ dup 0.5 gt { pop 1 } if }", 0.7, 1},
      {"{ dup 0.5 gt { pop 1 } if }", 0.3, 0.3},
      {"{ pop 90 sin }", 0, 1},
      {"{ pop 1 -1 atan }", 0, 135},
      {"{ pop 0 -1 atan }", 0, 180},
      {"{ pop 0 1 atan }", 0, 0},
      {"{ pop -1 0 atan }", 0, 270},
      {"{ pop 1 2 gt 3 4 lt or { 1 } { 0 } ifelse }", 0, 1},
      {"{ pop 8 -1 bitshift }", 0, 4},
      {"{ pop 1 3 bitshift }", 0, 8},
      {"{ pop 7 0 idiv }", 0, 0},
      {"{ pop -7 2 idiv }", 0, -3},
      {"{ pop 7 0 mod }", 0, 7},
      {"{ pop -7 2 mod }", 0, -1},
      // floor answers reals: mod and idiv take them as the integers they hold.
      {"{ 4 mul floor 2 mod }", 0.3, 1},
      {"{ 4 mul floor 2 mod }", 0.6, 0},
      {"{ pop 7.9 2 idiv }", 0, 3},
      {"{ pop -2.5 round }", 0, -3},
      {"{ pop 2.5 round }", 0, 3},
      {"{ pop -2.5 truncate }", 0, -2},
      {"{ pop -2.5 floor }", 0, -3},
      {"{ pop -2.5 ceiling }", 0, -2},
      {"{ pop pop }", 0.5, 0},
      {"{ 2 mul 1 add }", 0.25, 1.5},
      {"{ pop 3 4 sub abs neg }", 0, -1},
      {"{ pop 9 sqrt 100 log add 1 ln add }", 0, 5},
      {"{ pop 60 cos }", 0, 0.5},
      {"{ pop 7 2 div }", 0, 3.5},
      {"{ pop 3.7 cvi }", 0, 3},
      {"{ pop -3.7 cvi }", 0, -3},
      {"{ pop 3 cvr 2 div }", 0, 1.5},
      {"{ pop 1 2 3 3 1 roll }", 0, 2},   // c a b: b on top
      {"{ pop 1 2 3 3 -1 roll }", 0, 1},  // b c a
      {"{ pop 1 2 3 1 index }", 0, 2},
      {"{ pop 1 2 2 copy add add add }", 0, 6},
      {"{ pop 1 2 exch sub }", 0, 1},
      {"{ pop 5 dup mul }", 0, 25},
      {"{ pop 12 10 and 12 10 or add 12 10 xor add }", 0, 8 + 14 + 6},
      {"{ pop 0 not }", 0, -1},
      {"{ pop true false and { 1 } { 2 } ifelse }", 0, 2},
      {"{ pop true not false or { 1 } { 2 } ifelse }", 0, 2},
      {"{ pop 1 1.0 eq { 1 } { 0 } ifelse }", 0, 1},
      {"{ pop true true eq 1 2 ne and { 5 } if }", 0, 5},
      {"{ pop 2 2 ge 2 2 le and 1 2 lt and { 7 } if }", 0, 7},
      {"{ -.5 add .5 add 10 mul }", 0.5, 5},
      {"{ pop - }", 0, 0},  // "-" alone is the integer 0
      {"{pop 3{4}if}", 0, 3},
  };
  for (const auto& p : programs) {
    SCOPED_TRACE(p.code);
    cstest::Doc doc;
    bool ok = false;
    const double out = RunCalculator(doc, p.code, p.input, &ok);
    ASSERT_TRUE(ok);
    EXPECT_NEAR(out, p.expected, 1e-9);
  }
}

TEST(PDFPostScriptFunction, CompileFailures) {
  for (const char* code :
       {"", "2 exp }", "{ 2 exp", "{ 2 expo }", "{ { 1 } }", "{ { 1 } { 2 } if }",
        "{ { 1 } ifelse }", "{ true { 1 } { 2 } { 3 } ifelse }", "{ % comment\n }", "{ +1 }"}) {
    SCOPED_TRACE(code);
    cstest::Doc doc;
    bool ok = true;
    RunCalculator(doc, code, 0, &ok);
    EXPECT_FALSE(ok);
  }
  cstest::Doc doc;
  // /Range is required.
  EXPECT_EQ(ParseStream(doc, "<< /FunctionType 4 /Domain [0 1] >>", "{ }"), nullptr);
}

TEST(PDFPostScriptFunction, HostilePrograms) {
  struct Case {
    std::string code;
    double expected;
  };
  const Case cases[] = {
      // Stack operands reaching past the stack only pop their operands.
      {"{ pop 5 1000000000 1 roll }", 5},
      {"{ pop 5 1 1000000000 roll }", 5},
      {"{ pop 5 -3 1 roll }", 5},
      {"{ pop 5 6 2 2147483647 roll }", 5},   // one turn of 2147483647 mod 2
      {"{ pop 5 6 2 -2147483648 roll }", 6},  // none
      {"{ pop 5 3 copy }", 5},
      {"{ pop 5 -1 copy }", 5},
      {"{ pop 5 1 index }", 5},
      {"{ pop 5 -1 index }", 5},
      // Integer arithmetic wraps.
      {"{ pop 2147483647 1 add }", -2147483648.0},
      {"{ pop -2147483648 -1 idiv }", -2147483648.0},
      {"{ pop -2147483648 -1 mod }", 0},
      {"{ pop -2147483648 abs }", -2147483648.0},
      {"{ pop 65536 65536 mul }", 0},
      {"{ pop 1 32 bitshift }", 0},
      {"{ pop -1 -40 bitshift }", 0},
      {"{ pop -1 -28 bitshift }", 15},
      // cvi clamps; NaN gives 0.
      {"{ pop 1000000000000000000000.0 cvi }", 2147483647},
      {"{ pop -1000000000000000000000.0 cvi }", -2147483648.0},
      {"{ pop 99999999999 cvi }", 2147483647},
      {"{ pop -1 sqrt cvi }", 0},
      {"{ pop 0 0 div cvi }", 0},
      // Mistyped operands: defined values.
      {"{ pop true 1 add }", 1},
      {"{ pop 1 true 2 3 idiv }", 0},
      {"{ pop 1 2 true roll }", 0},
      {"{ pop true cvr pop 4 }", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    cstest::Doc doc;
    bool ok = false;
    const double out = RunCalculator(doc, c.code, 0, &ok);
    ASSERT_TRUE(ok);
    EXPECT_DOUBLE_EQ(out, c.expected);
  }
  // A full stack drops pushes: 120 pushes keep 100.
  std::string pushes = "{ pop";
  for (int i = 0; i < 120; ++i) pushes += " 1";
  for (int i = 0; i < 99; ++i) pushes += " add";
  pushes += " }";
  cstest::Doc doc;
  bool ok = false;
  EXPECT_DOUBLE_EQ(RunCalculator(doc, pushes, 0, &ok), 100);
  // NaN and infinities end clipped in the range.
  auto f = ParseStream(doc, "<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>", "{ 0 div }");
  ASSERT_NE(f, nullptr);
  for (double in : {0.0, 1.0, -1.0}) {
    double out = -1;
    f->Transform(&in, &out);
    EXPECT_GE(out, 0);
    EXPECT_LE(out, 1);
  }
}

TEST(PDFPostScriptFunction, NestingLimit) {
  auto nested = [](int levels) {
    std::string code = "{ pop true";
    for (int i = 0; i < levels; ++i) code += " { true";
    code += " 1";
    for (int i = 0; i < levels; ++i) code += " pop 1 } if";
    return code + " }";
  };
  cstest::Doc doc;
  bool ok = false;
  EXPECT_DOUBLE_EQ(RunCalculator(doc, nested(kMaxCalculatorNesting - 1), 0, &ok), 1);
  EXPECT_TRUE(ok);
  RunCalculator(doc, nested(kMaxCalculatorNesting), 0, &ok);
  EXPECT_FALSE(ok);
  RunCalculator(doc, nested(10000), 0, &ok);
  EXPECT_FALSE(ok);
  // Too long a program.
  RunCalculator(doc, "{" + std::string(kMaxCalculatorBytes, ' ') + "}", 0, &ok);
  EXPECT_FALSE(ok);
}

TEST(PDFPostScriptFunction, OperatorNamesAreSorted) {
  for (int i = 1; i < kPSOperatorNameCount; ++i)
    EXPECT_LT(std::strcmp(kPSOperatorNames[i - 1], kPSOperatorNames[i]), 0) << i;
  EXPECT_STREQ(kPSOperatorNames[PS_OP_XOR], "xor");
  EXPECT_STREQ(kPSOperatorNames[PS_OP_ROLL], "roll");
}

TEST(PDFPostScriptFunction, CloneAndSeveralOutputs) {
  cstest::Doc doc;
  auto f = ParseStream(doc, "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] >>",
                       "{ 2 copy add 3 1 roll }");
  ASSERT_NE(f, nullptr);
  FunctionPtr copy(f->Clone());
  f.reset();
  double in[2] = {0.25, 0.5}, out[3] = {};
  copy->Transform(in, out);
  EXPECT_DOUBLE_EQ(out[0], 0.75);
  EXPECT_DOUBLE_EQ(out[1], 0.25);
  EXPECT_DOUBLE_EQ(out[2], 0.5);
}

}  // namespace
