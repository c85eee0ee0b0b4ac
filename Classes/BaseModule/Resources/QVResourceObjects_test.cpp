#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Classes/BaseModule/Categories/TestSupport.h"
#include "Platform/TestKit/Header/TestKit.h"

namespace {

class QVResourceObjectsTest : public qv_test::BaseModuleTest {};

struct Rgba {
  int r, g, b;
  double a;
};

Rgba Components(const Ref<UIColor>& c) {
  CGFloat r = -1, g = -1, b = -1, a = -1;
  EXPECT_TRUE(c && c->getRed_green_blue_alpha(&r, &g, &b, &a));
  return {static_cast<int>(std::lround(r * 255)), static_cast<int>(std::lround(g * 255)),
          static_cast<int>(std::lround(b * 255)), a};
}

TEST_F(QVResourceObjectsTest, PaletteHoldsEveryEntryInItsValue) {
  auto o = QVResourceObjects::shareObject();
  ASSERT_TRUE(o);
  EXPECT_EQ(QVResourceObjects::shareObject().get(), o.get());
  int colours = 0, images = 0;
#define QV_COLOR(getter, Setter, R, G, B, A)  \
  {                                           \
    SCOPED_TRACE(#getter);                    \
    const Rgba got = Components(o->getter()); \
    EXPECT_EQ(got.r, R);                      \
    EXPECT_EQ(got.g, G);                      \
    EXPECT_EQ(got.b, B);                      \
    EXPECT_NEAR(got.a, A, 1e-9);              \
    ++colours;                                \
  }
#define QV_IMAGE(getter, Setter, picture)                                   \
  {                                                                         \
    EXPECT_TRUE(o->getter()) << #getter << ": no bundle picture " picture; \
    ++images;                                                               \
  }
#define QV_CHOICE(getter, Setter) ++colours;
#include "Classes/BaseModule/Resources/Header/QVResourcePalette.def"
#undef QV_COLOR
#undef QV_IMAGE
#undef QV_CHOICE
  EXPECT_EQ(colours + images, 68);
  EXPECT_EQ(images, 8);
  // The input field's picture stretches between caps of 7 points.
  EXPECT_EQ(o->textFieldBgImage()->leftCapWidth(), 7);
  EXPECT_EQ(o->textFieldBgImage()->topCapHeight(), 7);
  // Entries are settable, as properties are.
  auto before = o->orangeColor();
  o->setOrangeColor(UIColor::redColor());
  EXPECT_EQ(o->orangeColor().get(), UIColor::redColor().get());
  o->setOrangeColor(before);
}

// The menu background is chosen once, by the idiom of the device that made
// the object.
TEST_F(QVResourceObjectsTest, MenuBackgroundFollowsTheIdiom) {
  struct Case {
    const char* profile;
    Rgba colour;
  };
  for (const Case& c : {Case{"ipad", {38, 38, 38, 1}}, Case{"iphone6", {0, 0, 0, 0.9}}}) {
    TestKit::useProfile(c.profile);
    auto o = QVResourceObjects::new_();
    const Rgba got = Components(o->generalMenuBackGroundColor());
    EXPECT_EQ(got.r, c.colour.r) << c.profile;
    EXPECT_NEAR(got.a, c.colour.a, 1e-9) << c.profile;
  }
}

TEST_F(QVResourceObjectsTest, BundlePicturesAndFonts) {
  auto image = QVResourceObjects::imageForName("bg_option"_ns);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->scale(), 2);  // the fixture's screen scale
  EXPECT_EQ(image->size().width, 24);
  EXPECT_FALSE(QVResourceObjects::imageForName("no_such_picture"_ns));
  EXPECT_FALSE(QVResourceObjects::imageForName(nullptr));
  EXPECT_FALSE(QVResourceObjects::imageForName("../Info"_ns));

  struct FontCase {
    const char* language;
    Ref<UIFont> (*make)(CGFloat);
    const char* name;
  };
  const FontCase fonts[] = {
      {"en", &QVResourceObjects::createFontNamedFzlthWithSize, "HelveticaNeue-Light"},
      {"en", &QVResourceObjects::createFontNamedFzssWithSize, "HelveticaNeue-Light"},
      {"zh-Hans", &QVResourceObjects::createFontNamedFzlthWithSize, "FZLTHK--GBK1-0"},
      {"zh-Hans", &QVResourceObjects::createFontNamedFzssWithSize, "FZSS_GBK"},
      {"zh-Hans", &QVResourceObjects::createFontNamedPalatinoWithSize, "Palatino"},
      {"zh-Hans", &QVResourceObjects::createFontNamedFuturaWithSize, "Futura"},
      {"zh-Hans", &QVResourceObjects::createFontNamedHelveticaNeueWithSize, "HelveticaNeue"},
      {"en", &QVResourceObjects::createFontNamedHelveticaNeueLightWithSize, "HelveticaNeue-Light"},
  };
  for (const FontCase& f : fonts) {
    qv_test::UseLanguage(f.language);
    auto font = f.make(15);
    ASSERT_TRUE(font) << f.name;
    EXPECT_EQ(font->fontName()->utf8(), f.name) << f.language;
    EXPECT_EQ(font->pointSize(), 15);
  }
}

}  // namespace
