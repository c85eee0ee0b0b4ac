#include "Platform/Graphics/FontSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "Platform/Graphics/TextLayout.h"

namespace graphics {
namespace {

TEST(FontSystemTest, AppFontNamesResolveToTheirFaces) {
  struct Case {
    const char* name;
    const char* family;
    int weight;
  } cases[] = {
      {"FZLTHK--GBK1-0", "WenQuanYi Micro Hei", PANGO_WEIGHT_NORMAL},
      {"FZSS_GBK", "Noto Serif CJK SC", PANGO_WEIGHT_NORMAL},
      {"HelveticaNeue", "Nimbus Sans", PANGO_WEIGHT_NORMAL},
      {"HelveticaNeue-Light", "Nimbus Sans", PANGO_WEIGHT_LIGHT},
      {"HelveticaNeue-Bold", "Nimbus Sans", PANGO_WEIGHT_BOLD},
      {"Palatino", "P052", PANGO_WEIGHT_NORMAL},
      {"TimesNewRomanPSMT", "Nimbus Roman", PANGO_WEIGHT_NORMAL},
      {"Futura", "URW Gothic", PANGO_WEIGHT_NORMAL},
      {"AvenirNext", "URW Gothic", PANGO_WEIGHT_NORMAL},
      {".SystemUIFont", "Nimbus Sans", PANGO_WEIGHT_NORMAL},
      {".SystemUIFont-Bold", "Nimbus Sans", PANGO_WEIGHT_BOLD},
      // An installed family answers as itself.
      {"Noto Sans CJK SC", "Noto Sans CJK SC", PANGO_WEIGHT_NORMAL},
  };
  for (const Case& c : cases) {
    auto face = ResolveFontName(c.name);
    ASSERT_NE(face, nullptr) << c.name;
    EXPECT_EQ(face->family, c.family) << c.name;
    EXPECT_EQ(face->weight, c.weight) << c.name;
    // Outline fonts only: Pango shapes nothing else.
    EXPECT_TRUE(face->file.ends_with(".ttf") || face->file.ends_with(".ttc") || face->file.ends_with(".otf"))
        << c.name << " " << face->file;
    EXPECT_GT(face->ascender, 0.5) << c.name;
    EXPECT_LT(face->descender, 0) << c.name;
  }
}

TEST(FontSystemTest, UnknownNamesAnswerNothing) {
  for (const char* name : {"NoSuchFont", "Helvetica Neue Fancy", "FZLTHK", "", "Arial-Black-Heavy"})
    EXPECT_EQ(ResolveFontName(name), nullptr) << name;
}

TEST(FontSystemTest, EachThreadMeasuresWithItsOwnContext) {
  PangoContext* main = ThreadPangoContext();
  PangoContext* other = nullptr;
  double width = 0;
  std::thread t([&] {
    other = ThreadPangoContext();
    TextRun run{0, 5, {ResolveFontName("HelveticaNeue"), 20}};
    width = TextLayout::Make({u"Hello", {run}, {}}, {})->width();
  });
  t.join();
  EXPECT_NE(main, other);
  TextRun run{0, 5, {ResolveFontName("HelveticaNeue"), 20}};
  EXPECT_DOUBLE_EQ(TextLayout::Make({u"Hello", {run}, {}}, {})->width(), width);
  EXPECT_GT(width, 40);
}

}  // namespace
}  // namespace graphics
