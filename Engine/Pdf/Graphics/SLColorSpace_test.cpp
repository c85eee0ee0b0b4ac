#include "Engine/Pdf/Header/SLColorSpace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "Engine/Pdf/Graphics/SLColorTestUtil.h"
#include "Engine/Pdf/Header/OLObject.h"

namespace {

using SpacePtr = std::unique_ptr<SLColorSpace>;

SpacePtr ParseText(cstest::Doc& doc, const std::string& text) {
  return SpacePtr(SLColorSpace::Parse(doc.Read(text)));
}

SLRGB Rgb(const SLColorSpace& space, std::initializer_list<double> values, bool fast = false) {
  SLColor color;
  int i = 0;
  for (double v : values) color.values[i++] = v;
  SLRGB rgb;
  space.GetRGB(color.values, &rgb, fast);
  return rgb;
}

SLCMYK Cmyk(const SLColorSpace& space, std::initializer_list<double> values) {
  SLColor color;
  int i = 0;
  for (double v : values) color.values[i++] = v;
  SLCMYK cmyk;
  space.GetCMYK(color.values, &cmyk);
  return cmyk;
}

double Gray(const SLColorSpace& space, std::initializer_list<double> values) {
  SLColor color;
  int i = 0;
  for (double v : values) color.values[i++] = v;
  double gray = -1;
  space.GetGray(color.values, &gray);
  return gray;
}

void ExpectRgb(const SLRGB& rgb, double r, double g, double b, double tolerance = 1e-9) {
  EXPECT_NEAR(rgb.r, r, tolerance);
  EXPECT_NEAR(rgb.g, g, tolerance);
  EXPECT_NEAR(rgb.b, b, tolerance);
}

TEST(SLColorSpace, FamiliesFromNamesAndArrays) {
  struct Case {
    const char* text;
    int family;  // -1: null
    int components;
  };
  const Case cases[] = {
      {"null", SL_CS_DEVICEGRAY, 1},
      {"/DeviceGray", SL_CS_DEVICEGRAY, 1},
      {"/G", SL_CS_DEVICEGRAY, 1},
      {"/RGB", SL_CS_DEVICERGB, 3},
      {"/DeviceCMYK", SL_CS_DEVICECMYK, 4},
      {"/CMYK", SL_CS_DEVICECMYK, 4},
      {"/Pattern", SL_CS_PATTERN, 0},
      {"/CalRGB", -1, 0},
      {"/ICCBased", -1, 0},
      {"/Indexed", -1, 0},
      {"/Other", -1, 0},
      {"[/DeviceRGB 5]", SL_CS_DEVICERGB, 3},
      {"[/G]", SL_CS_DEVICEGRAY, 1},
      {"[/CalGray << /WhitePoint [0.95 1 1.09] >>]", SL_CS_CALGRAY, 1},
      {"[/CalRGB << >>]", SL_CS_CALRGB, 3},
      {"[/CalRGB 5]", -1, 0},
      {"[/Lab << >>]", SL_CS_LAB, 3},
      {"[/Lab]", -1, 0},
      {"[/Pattern]", SL_CS_PATTERN, 0},
      {"[/Pattern /DeviceRGB]", SL_CS_PATTERN, 0},
      {"[/Pattern /Other]", -1, 0},
      {"[/Pattern /DeviceRGB /DeviceRGB]", -1, 0},
      {"[/Indexed /DeviceRGB 1 <FF000000FF00>]", SL_CS_INDEXED, 1},
      {"[/I /G 1 <00FF>]", SL_CS_INDEXED, 1},
      {"[/Indexed /DeviceRGB 1 <FF000000FF>]", -1, 0},
      {"[/Indexed /DeviceRGB 1.0 <FF000000FF00>]", -1, 0},
      {"[/Indexed /DeviceRGB -1 <FF0000>]", -1, 0},
      {"[/Indexed /DeviceRGB 1 5]", -1, 0},
      {"[/Indexed /Other 1 <FF000000FF00>]", -1, 0},
      {"[/Indexed /DeviceRGB 1 <FF000000FF00> 7]", -1, 0},
      {"[/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C1 [0 0 0 1] /N 1 >>]",
       SL_CS_SEPARATION, 1},
      {"[/Separation (Spot) /DeviceCMYK << /FunctionType 2 /Domain [0 1] /N 1 >>]", -1, 0},
      {"[/Separation /Spot /DeviceCMYK /NoFunction]", -1, 0},
      {"[/DeviceN [/A /B] /DeviceRGB << /FunctionType 2 /Domain [0 1] /N 1 >> << >>]",
       SL_CS_DEVICEN, 2},
      {"[/DeviceN [/A 5] /DeviceRGB /Identity]", -1, 0},
      {"[/DeviceN [/A /B /C /D /E /F /G /H /I] /DeviceRGB /Identity]", -1, 0},
      {"[/DeviceN [/A /B /C /D /E /F /G /H] /DeviceRGB /Identity]", SL_CS_DEVICEN, 8},
      {"[/DeviceN [/A] /DeviceRGB]", -1, 0},
      {"[5]", -1, 0},
      {"[]", -1, 0},
      {"5", -1, 0},
      {"(DeviceRGB)", -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    cstest::Doc doc;
    auto space = ParseText(doc, c.text);
    if (c.family < 0) {
      EXPECT_EQ(space, nullptr);
      continue;
    }
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(space->GetFamily(), c.family);
    EXPECT_EQ(space->GetComponentCount(), c.components);
    SpacePtr copy(space->Clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetFamily(), c.family);
  }
  EXPECT_EQ(SpacePtr(SLColorSpace::Parse(nullptr))->GetFamily(), SL_CS_DEVICEGRAY);
}

TEST(SLColorSpace, DeviceConversions) {
  SLDeviceGrayColorSpace gray;
  SLDeviceRGBColorSpace rgb;
  SLDeviceCMYKColorSpace cmyk;
  SLCMYK k = Cmyk(rgb, {1, 0.5, 0});
  EXPECT_DOUBLE_EQ(k.c, 0);
  EXPECT_DOUBLE_EQ(k.m, 0.5);
  EXPECT_DOUBLE_EQ(k.y, 1);
  EXPECT_DOUBLE_EQ(k.k, 0);
  k = Cmyk(rgb, {0.2, 0.4, 0.6});
  EXPECT_NEAR(k.k, 0.4, 1e-12);
  EXPECT_NEAR(k.c, 0.4, 1e-12);
  EXPECT_NEAR(k.y, 0, 1e-12);
  k = Cmyk(gray, {0.25});
  EXPECT_DOUBLE_EQ(k.k, 0.75);
  EXPECT_DOUBLE_EQ(k.c + k.m + k.y, 0);
  ExpectRgb(Rgb(gray, {0.25}), 0.25, 0.25, 0.25);
  EXPECT_NEAR(Gray(rgb, {1, 0, 0}), 0.299, 1e-12);
  EXPECT_NEAR(Gray(cmyk, {0, 0, 0, 0.25}), 0.75, 1e-12);
  EXPECT_NEAR(Gray(cmyk, {1, 0, 0, 0}), 1 - 0.299, 1e-12);
  ExpectRgb(Rgb(cmyk, {0, 0, 0, 0}), 1, 1, 1);
  ExpectRgb(Rgb(cmyk, {0, 0, 0, 1}, true), 0.1373, 0.1216, 0.1255);
  ExpectRgb(Rgb(cmyk, {1, 1, 1, 1}, true), 0, 0, 0);
  k = Cmyk(cmyk, {-1, 2, 0.5, double(NAN)});
  EXPECT_DOUBLE_EQ(k.c, 0);
  EXPECT_DOUBLE_EQ(k.m, 1);
  EXPECT_DOUBLE_EQ(k.y, 0.5);
  EXPECT_DOUBLE_EQ(k.k, 0);
  // Out of range and NaN clip, NaN reading 0.
  ExpectRgb(Rgb(rgb, {-1, 2, double(NAN)}), 0, 1, 0);
  EXPECT_DOUBLE_EQ(Gray(gray, {double(NAN)}), 0);
}

TEST(SLColorSpace, IccBasedUsesItsAlternate) {
  cstest::Doc doc;
  doc.PutStream(1, "<< /N 3 >>", "profile");
  SpacePtr space(SLColorSpace::Parse(doc.Read("[/ICCBased 1 0 R]")));
  ASSERT_NE(space, nullptr);
  EXPECT_EQ(space->GetComponentCount(), 3);
  ExpectRgb(Rgb(*space, {1, 0.5, 0}), 1, 0.5, 0);
  EXPECT_EQ(static_cast<SLICCBasedColorSpace&>(*space).GetAlternate()->GetFamily(),
            SL_CS_DEVICERGB);

  struct Case {
    const char* dict;
    int family;  // of the alternate; -1: the whole space is null
  };
  const Case cases[] = {
      {"<< /N 2 >>", -1},
      {"<< /N 3.0 >>", -1},
      {"<< >>", -1},
      {"<< /N 1 >>", SL_CS_DEVICEGRAY},
      {"<< /N 4 >>", SL_CS_DEVICECMYK},
      {"<< /N 4 /Alternate null >>", SL_CS_DEVICECMYK},
      {"<< /N 4 /Alternate /Other >>", SL_CS_DEVICECMYK},
      // An alternate of another count than /N gives way to N's device space.
      {"<< /N 3 /Alternate /DeviceGray >>", SL_CS_DEVICERGB},
      {"<< /N 1 /Alternate /DeviceCMYK >>", SL_CS_DEVICEGRAY},
      {"<< /N 2 /Alternate /DeviceRGB >>", -1},
      {"<< /N 2 /Alternate [/DeviceN [/A /B] /DeviceRGB /Identity] >>", SL_CS_DEVICEN},
      {"<< /N 9 /Alternate /DeviceGray >>", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dict);
    doc.PutStream(2, c.dict, "");
    SpacePtr s(SLColorSpace::Parse(doc.Read("[/ICCBased 2 0 R]")));
    if (c.family < 0) {
      EXPECT_EQ(s, nullptr);
      continue;
    }
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(static_cast<SLICCBasedColorSpace&>(*s).GetAlternate()->GetFamily(), c.family);
  }
  EXPECT_EQ(ParseText(doc, "[/ICCBased << /N 3 >>]"), nullptr);
  // /Range of 2N numbers sets the default decode.
  doc.PutStream(3, "<< /N 3 /Range [0 100 -128 127 -128 127] >>", "");
  SpacePtr lab(SLColorSpace::Parse(doc.Read("[/ICCBased 3 0 R]")));
  ASSERT_NE(lab, nullptr);
  double low[8], extent[8];
  lab->GetDefaultDecode(low, extent, 255);
  EXPECT_DOUBLE_EQ(low[1], -128);
  EXPECT_DOUBLE_EQ(extent[1], 255);
  doc.PutStream(4, "<< /N 3 /Range [0 100] >>", "");
  SpacePtr plain(SLColorSpace::Parse(doc.Read("[/ICCBased 4 0 R]")));
  ASSERT_NE(plain, nullptr);
  plain->GetDefaultDecode(low, extent, 255);
  EXPECT_DOUBLE_EQ(low[0], 0);
  EXPECT_DOUBLE_EQ(extent[0], 1);
}

TEST(SLColorSpace, IndexedLookups) {
  cstest::Doc doc;
  auto space = ParseText(doc, "[/Indexed /DeviceRGB 1 <FF000000FF00>]");
  ASSERT_NE(space, nullptr);
  ExpectRgb(Rgb(*space, {0}), 1, 0, 0);
  ExpectRgb(Rgb(*space, {0.6}), 0, 1, 0);
  ExpectRgb(Rgb(*space, {0.4}), 1, 0, 0);
  // Indices outside 0..hival clamp.
  ExpectRgb(Rgb(*space, {7}), 0, 1, 0);
  ExpectRgb(Rgb(*space, {-3}), 1, 0, 0);
  ExpectRgb(Rgb(*space, {double(NAN)}), 1, 0, 0);
  EXPECT_NEAR(Gray(*space, {1}), 0.587, 1e-12);
  EXPECT_DOUBLE_EQ(Cmyk(*space, {0}).m, 1);
  double low[8], extent[8];
  space->GetDefaultDecode(low, extent, 15);
  EXPECT_DOUBLE_EQ(low[0], 0);
  EXPECT_DOUBLE_EQ(extent[0], 15);

  // A lookup stream, and one a byte short.
  doc.PutStream(1, "<< >>", std::string("\xFF\x00\x00\x00\x00\xFF", 6));
  doc.PutStream(2, "<< >>", std::string("\xFF\x00\x00\x00\x00", 5));
  auto fromStream = ParseText(doc, "[/Indexed /DeviceRGB 1 1 0 R]");
  ASSERT_NE(fromStream, nullptr);
  ExpectRgb(Rgb(*fromStream, {1}), 0, 0, 1);
  EXPECT_EQ(ParseText(doc, "[/Indexed /DeviceRGB 1 2 0 R]"), nullptr);
  // A hival above 255 reads 256 entries.
  std::string table(256 * 3, '\x10');
  doc.PutStream(3, "<< >>", table);
  auto wide = ParseText(doc, "[/Indexed /DeviceRGB 4000 3 0 R]");
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(static_cast<SLIndexedColorSpace&>(*wide).GetHival(), 255);
  ExpectRgb(Rgb(*wide, {4000}), 16 / 255.0, 16 / 255.0, 16 / 255.0);
  // A CMYK base through the table: the bytes are the base colour.
  auto cmyk = ParseText(doc, "[/Indexed /DeviceCMYK 0 <00000000>]");
  ASSERT_NE(cmyk, nullptr);
  ExpectRgb(Rgb(*cmyk, {0}), 1, 1, 1);
}

TEST(SLColorSpace, SeparationAndDeviceNTint) {
  cstest::Doc doc;
  auto sep = ParseText(doc,
                       "[/Separation /Red /DeviceRGB << /FunctionType 2 /Domain [0 1] "
                       "/C0 [1 1 1] /C1 [1 0 0] /N 1 >>]");
  ASSERT_NE(sep, nullptr);
  EXPECT_EQ(static_cast<SLSeparationColorSpace&>(*sep).GetName(), "Red");
  ExpectRgb(Rgb(*sep, {0}), 1, 1, 1);
  ExpectRgb(Rgb(*sep, {1}), 1, 0, 0);
  ExpectRgb(Rgb(*sep, {0.5}), 1, 0.5, 0.5);
  EXPECT_DOUBLE_EQ(Cmyk(*sep, {1}).m, 1);
  // A tint transform of eight inputs (Identity) is fed zeros past the first.
  auto identity = ParseText(doc, "[/Separation /All /DeviceGray /Identity]");
  ASSERT_NE(identity, nullptr);
  EXPECT_DOUBLE_EQ(Gray(*identity, {0.25}), 0.25);

  auto devn = ParseText(doc, "[/DeviceN [/Cyan /Magenta /Yellow /Black] /DeviceCMYK /Identity]");
  ASSERT_NE(devn, nullptr);
  ExpectRgb(Rgb(*devn, {0, 0, 0, 1}, true), 0.1373, 0.1216, 0.1255);
  auto names = static_cast<SLDeviceNColorSpace&>(*devn).GetNames();
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(names[3], "Black");
  SpacePtr copy(devn->Clone());
  devn.reset();
  EXPECT_NEAR(Gray(*copy, {0, 0, 0, 0.5}), 0.5, 1e-12);
}

TEST(SLColorSpace, LabAndPattern) {
  cstest::Doc doc;
  auto lab = ParseText(doc, "[/Lab << /WhitePoint [0.9505 1 1.089] >>]");
  ASSERT_NE(lab, nullptr);
  ExpectRgb(Rgb(*lab, {100, 0, 0}), 1, 1, 1, 1e-6);
  ExpectRgb(Rgb(*lab, {0, 0, 0}), 0, 0, 0, 1e-6);
  EXPECT_NEAR(Gray(*lab, {100, 0, 0}), 1, 1e-6);
  EXPECT_NEAR(Cmyk(*lab, {100, 0, 0}).k, 0, 1e-6);
  double low[8], extent[8];
  lab->GetDefaultDecode(low, extent, 255);
  EXPECT_DOUBLE_EQ(extent[0], 100);
  EXPECT_DOUBLE_EQ(low[1], -100);
  EXPECT_DOUBLE_EQ(extent[2], 200);
  // /Range of four numbers; of another length ignored; a zero white point
  // gives defined values.
  auto ranged = ParseText(doc, "[/Lab << /WhitePoint [0.9505 1] /Range [-50 50 /x 20] >>]");
  ASSERT_NE(ranged, nullptr);
  ranged->GetDefaultDecode(low, extent, 255);
  EXPECT_DOUBLE_EQ(low[1], -50);
  EXPECT_DOUBLE_EQ(low[2], 0);
  EXPECT_DOUBLE_EQ(extent[2], 20);
  auto zero = ParseText(doc, "[/Lab << /WhitePoint [0 0 0] >>]");
  ASSERT_NE(zero, nullptr);
  for (double l : {0.0, 50.0, 100.0}) {
    SLRGB rgb = Rgb(*zero, {l, 20, -20});
    for (double v : {rgb.r, rgb.g, rgb.b}) {
      EXPECT_GE(v, 0);
      EXPECT_LE(v, 1);
    }
  }

  auto pattern = ParseText(doc, "/Pattern");
  ASSERT_NE(pattern, nullptr);
  ExpectRgb(Rgb(*pattern, {1, 1, 1}), 0, 0, 0);
  EXPECT_DOUBLE_EQ(Gray(*pattern, {1}), 0);
  EXPECT_DOUBLE_EQ(Cmyk(*pattern, {0}).k, 1);
  auto uncoloured = ParseText(doc, "[/Pattern /DeviceRGB]");
  ASSERT_NE(uncoloured, nullptr);
  EXPECT_EQ(uncoloured->GetComponentCount(), 0);
  ExpectRgb(Rgb(*uncoloured, {0, 1, 0}), 0, 1, 0);
}

TEST(SLColorSpace, PackColor) {
  uint8_t px[4];
  SLPackColor(SLRGB{1, 0.5, 0}, px);
  EXPECT_EQ(px[0], 0);
  EXPECT_EQ(px[1], 127);
  EXPECT_EQ(px[2], 255);
  EXPECT_EQ(px[3], 255);
  SLPackColor(SLRGB{2, -1, double(NAN)}, px);
  EXPECT_EQ(px[0], 0);
  EXPECT_EQ(px[1], 0);
  EXPECT_EQ(px[2], 255);
}

TEST(SLColorSpace, HostileNesting) {
  cstest::Doc doc;
  // An ICC profile whose /Alternate is a space over the profile itself.
  doc.PutStream(1, "<< /N 3 /Alternate [/ICCBased 1 0 R] >>", "");
  SpacePtr self(SLColorSpace::Parse(doc.Read("[/ICCBased 1 0 R]")));
  if (self != nullptr) ExpectRgb(Rgb(*self, {0.5, 0.5, 0.5}), 0.5, 0.5, 0.5);
  // Indexed over itself, Pattern over itself, a Separation whose alternate
  // names the Separation.
  doc.Put(2, "[/Indexed 2 0 R 0 <00>]");
  EXPECT_EQ(SLColorSpace::Parse(doc.Get(2)), nullptr);
  doc.Put(3, "[/Pattern 3 0 R]");
  EXPECT_EQ(SLColorSpace::Parse(doc.Get(3)), nullptr);
  doc.Put(4, "[/Separation /S 4 0 R /Identity]");
  EXPECT_EQ(SLColorSpace::Parse(doc.Get(4)), nullptr);
  // A Separation whose tint transform is a stitching cycle.
  doc.Put(5, "<< /FunctionType 3 /Domain [0 1] /Functions [5 0 R] /Bounds [] /Encode [0 1] >>");
  EXPECT_EQ(ParseText(doc, "[/Separation /S /DeviceGray 5 0 R]"), nullptr);
  // Eight Pattern levels over DeviceGray parse; the ninth does not.
  std::string nested = "/DeviceGray";
  for (int i = 0; i < kMaxColorDepth; ++i) nested = "[/Pattern " + nested + "]";
  EXPECT_NE(ParseText(doc, nested), nullptr);
  EXPECT_EQ(ParseText(doc, "[/Pattern " + nested + "]"), nullptr);
}

}  // namespace
