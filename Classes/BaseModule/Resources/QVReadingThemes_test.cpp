#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "Classes/BaseModule/Categories/TestSupport.h"
#include "Classes/BaseModule/Resources/Header/QVReadingSettingsHooks.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/Foundation/Header/NSThread.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/TestKit/Header/TestKit.h"

namespace {

using qv_test::PixelAt;
using qv_test::Rgba;

struct Rgb {
  int r, g, b;
  double a;
};

Rgb Components(const Ref<UIColor>& c) {
  CGFloat r = -1, g = -1, b = -1, a = -1;
  if (!c || !c->getRed_green_blue_alpha(&r, &g, &b, &a)) return {-1, -1, -1, -1};
  return {int(std::lround(r * 255)), int(std::lround(g * 255)), int(std::lround(b * 255)), a};
}

// Whether a colour paints as the image repeated from the origin.
bool PaintsAs(const Ref<UIColor>& colour, const Ref<UIImage>& image) {
  const CGSize size = image->size();
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(size.width * 2, size.height), false, image->scale());
  colour->setFill();
  UIRectFill(CGRectMake(0, 0, size.width * 2, size.height));
  Ref<UIImage> painted = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  const size_t w = CGImageGetWidth(image->CGImage()), h = CGImageGetHeight(image->CGImage());
  for (size_t y = 0; y < h; y += 7)
    for (size_t x = 0; x < w; x += 7)
      if (!(PixelAt(painted, x, y) == PixelAt(image, x, y)) || !(PixelAt(painted, x + w, y) == PixelAt(image, x, y)))
        return false;
  return true;
}

class QVReadingThemesTest : public qv_test::BaseModuleTest {
 protected:
  void SetUp() override {
    BaseModuleTest::SetUp();
    TestKit::useProfile("iphone6");
    answers_.globalUserDataDir = [dir = Scratch() + "/UserData"] { return NSString::fromUTF8(dir); };
    Install();
  }
  void TearDown() override {
    QVReadingSettingsHooks::reset();
    TestKit::useProfile("iphone6");
    BaseModuleTest::TearDown();
  }
  void Install() { QVReadingSettingsHooks::install(answers_); }
  void Theme(uint32_t t) {
    answers_.readingTheme = [t] { return t; };
    Install();
  }
  void Margins(UIEdgeInsets m) {
    answers_.readingEdgeInsets = [m] { return m; };
    Install();
  }
  std::string ParchmentPath() { return QVReadingSettingsHooks::globalUserDataDir()->utf8() + "/reading_finalparchment.png"; }

  QVReadingSettingsAnswers answers_;
  Ref<QVResourceObjects> o = QVResourceObjects::shareObject();
};

TEST_F(QVReadingThemesTest, TwentyThemes) {
  struct Row {
    Rgb background;  // r -1: a texture's pattern
    Rgb picture;     // r -1: the bundle texture
    Rgb text;
  };
  constexpr Rgb kTexture{-1, -1, -1, -1};
  const Row rows[20] = {
      {{255, 255, 255, 1}, {255, 255, 255, 1}, {0, 0, 0, 1}},
      {{36, 36, 36, 1}, {42, 55, 67, 1}, {239, 237, 237, 0.75}},
      {{53, 81, 75, 1}, {53, 81, 75, 1}, {255, 255, 255, 0.5}},
      {{220, 211, 196, 1}, {220, 211, 196, 1}, {0, 0, 0, 0.8}},
      {{224, 233, 203, 1}, {224, 233, 203, 1}, {0, 0, 0, 0.7}},
      {{40, 52, 72, 1}, {40, 52, 72, 1}, {175, 186, 198, 1}},
      {{92, 65, 45, 1}, {92, 65, 45, 1}, {255, 255, 255, 0.5}},
      {{241, 236, 225, 1}, {241, 236, 225, 1}, {59, 53, 43, 1}},
      {{229, 215, 189, 1}, {229, 215, 189, 1}, {58, 49, 33, 1}},
      {{164, 164, 164, 1}, {164, 164, 164, 1}, {0, 0, 0, 0.8}},
      {{226, 236, 239, 1}, {226, 236, 239, 1}, {73, 82, 85, 1}},
      {{200, 237, 204, 1}, {200, 237, 204, 1}, {65, 84, 65, 1}},
      {{40, 60, 52, 1}, {40, 60, 52, 1}, {175, 198, 180, 1}},
      {kTexture, kTexture, {0, 0, 0, 0.75}},
      {kTexture, kTexture, {0, 0, 0, 0.75}},
      {kTexture, kTexture, {0, 0, 0, 0.75}},
      {kTexture, kTexture, {0, 0, 0, 0.75}},
      {kTexture, kTexture, {0, 0, 0, 0.75}},
      {kTexture, kTexture, {255, 255, 255, 0.75}},
      {{0, 0, 0, 1}, {0, 0, 0, 1}, {255, 255, 255, 0.46}},
  };
  const char* textures[20] = {};
  textures[13] = "reading_bg1";
  textures[14] = "reading_parchment1";
  textures[15] = "reading_bg3";
  textures[16] = "reading_bg4";
  textures[17] = "reading_bg5";
  textures[18] = "reading_bg6";
  for (int t = 0; t < 20; ++t) {
    SCOPED_TRACE(testing::Message() << "theme " << t);
    const Row& row = rows[t];
    const Rgb text = Components(o->readingTextColorForTheme(t));
    EXPECT_EQ(text.r, row.text.r);
    EXPECT_EQ(text.g, row.text.g);
    EXPECT_EQ(text.b, row.text.b);
    EXPECT_NEAR(text.a, row.text.a, 1e-9);
    auto picture = o->readingBgImageForTheme(t);
    ASSERT_TRUE(picture);
    if (row.picture.r < 0) {
      // The bundle's texture, and a colour that repeats it.
      auto bundled = UIImage::imageNamed(NSString::fromUTF8(textures[t]));
      ASSERT_TRUE(bundled);
      EXPECT_EQ(picture.get(), bundled.get());
      EXPECT_TRUE(PaintsAs(o->readingBgColorForTheme(t), bundled));
      continue;
    }
    const Rgb bg = Components(o->readingBgColorForTheme(t));
    EXPECT_EQ(bg.r, row.background.r);
    EXPECT_EQ(bg.g, row.background.g);
    EXPECT_EQ(bg.b, row.background.b);
    EXPECT_EQ(picture->size().width, 1);
    EXPECT_EQ(PixelAt(picture, 0, 0), Rgba(row.picture.r, row.picture.g, row.picture.b));
  }
  // Outside 0-19 is theme 0.
  for (int bad : {-1, 20, 1 << 30}) {
    EXPECT_EQ(o->readingBgColorForTheme(bad).get(), o->readingBgColorForTheme(0).get());
    EXPECT_EQ(o->readingBgImageForTheme(bad).get(), o->readingBgImageForTheme(0).get());
    EXPECT_EQ(o->readingTextColorForTheme(bad).get(), o->readingTextColorForTheme(0).get());
  }
}

// The current theme's answers follow the settings at every call; theme 14
// shows the composed parchment in its frame.
TEST_F(QVReadingThemesTest, CurrentThemeFollowsTheSettings) {
  Theme(5);
  EXPECT_EQ(o->currentReadingBgColor().get(), o->readingBgColorForTheme(5).get());
  EXPECT_EQ(o->currentReadingBgImage().get(), o->readingBgImageForTheme(5).get());
  EXPECT_EQ(o->currentReadingTextColor().get(), o->readingTextColorForTheme(5).get());
  EXPECT_FALSE(o->currentReadingBgBorderImage());
  Theme(14);
  auto parchment = o->readingParchmentImage();
  EXPECT_EQ(o->currentReadingBgImage().get(), parchment.get());
  EXPECT_TRUE(PaintsAs(o->currentReadingBgColor(), parchment));
  EXPECT_EQ(o->currentReadingTextColor().get(), o->readingTextColorForTheme(14).get());
  EXPECT_TRUE(o->currentReadingBgBorderImage());
  Theme(99);
  EXPECT_EQ(o->currentReadingBgImage().get(), o->readingBgImageForTheme(0).get());
  EXPECT_FALSE(o->currentReadingBgBorderImage());
}

TEST_F(QVReadingThemesTest, ParchmentIsComposedOnceAndKept) {
  Sandbox::relaunch();  // forget any parchment of an earlier test
  NSRandom::seed(7);
  auto first = o->readingParchmentImage();
  ASSERT_TRUE(first);
  EXPECT_EQ(o->readingParchmentImage().get(), first.get()) << "once a process";
  // The portrait screen (375 x 667 points at scale 2) covered with tiles.
  EXPECT_EQ(first->size().width, 375);
  EXPECT_EQ(first->size().height, 667);
  EXPECT_EQ(first->scale(), 2);
  EXPECT_GT(PixelAt(first, 749, 1333).a, 0) << "the last corner is covered";
  auto stored = NSData::dataWithContentsOfFile(NSString::fromUTF8(ParchmentPath()));
  ASSERT_TRUE(stored);

  // A relaunch reads the file back, whatever the random numbers are now.
  Sandbox::relaunch();
  NSRandom::seed(99);
  auto again = o->readingParchmentImage();
  ASSERT_TRUE(again);
  EXPECT_NE(again.get(), first.get());
  EXPECT_EQ(again->scale(), 2);
  EXPECT_TRUE(UIImagePNGRepresentation(again)->isEqualToData(UIImagePNGRepresentation(first)));

  // Deleted: a new random parchment; the same seed repeats the first.
  ::remove(ParchmentPath().c_str());
  Sandbox::relaunch();
  NSRandom::seed(7);
  auto remade = o->readingParchmentImage();
  EXPECT_TRUE(NSData::dataWithContentsOfFile(NSString::fromUTF8(ParchmentPath())));
  EXPECT_TRUE(UIImagePNGRepresentation(remade)->isEqualToData(UIImagePNGRepresentation(first)));
  ::remove(ParchmentPath().c_str());
  Sandbox::relaunch();
  NSRandom::seed(8);
  EXPECT_FALSE(UIImagePNGRepresentation(o->readingParchmentImage())->isEqualToData(UIImagePNGRepresentation(first)));

  // A file that does not decode is composed again and written over.
  NSData::dataWithBytes_length("not a png", 9)->writeToFile_atomically(NSString::fromUTF8(ParchmentPath()), true);
  Sandbox::relaunch();
  NSRandom::seed(7);
  auto mended = o->readingParchmentImage();
  ASSERT_TRUE(mended);
  EXPECT_EQ(mended->size().width, 375);
  auto rewritten = NSData::dataWithContentsOfFile(NSString::fromUTF8(ParchmentPath()));
  ASSERT_TRUE(rewritten);
  EXPECT_TRUE(UIImage::imageWithData(rewritten));
  Sandbox::relaunch();
}

// The render queue asks too: threads asking at once share one composition.
TEST_F(QVReadingThemesTest, ParchmentAndTablesFromManyThreads) {
  Sandbox::relaunch();
  Theme(14);
  std::vector<UIImage*> seen(4, nullptr);
  std::vector<UIColor*> text(4, nullptr);
  {
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
      threads.emplace_back([&, i] {
        text[i] = o->currentReadingTextColor().get();
        seen[i] = o->currentReadingBgImage().get();
      });
    for (auto& t : threads) t.join();
  }
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i], o->readingParchmentImage().get());
    EXPECT_EQ(text[i], o->readingTextColorForTheme(14).get());
  }
  Sandbox::relaunch();
}

// A parchment that cannot be written is still used for this run.
TEST_F(QVReadingThemesTest, UnwritableParchmentStillShows) {
  const std::string blocker = Scratch() + "/file";
  NSData::dataWithBytes_length("x", 1)->writeToFile_atomically(NSString::fromUTF8(blocker), true);
  answers_.globalUserDataDir = [blocker] { return NSString::fromUTF8(blocker + "/UserData"); };
  Install();
  Sandbox::relaunch();
  auto image = o->readingParchmentImage();
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size().width, 375);
  Sandbox::relaunch();
}

TEST_F(QVReadingThemesTest, ThemeSwatches) {
  struct Case {
    const char* profile;
    double normal, selected;
  };
  for (const Case& c : {Case{"iphone6", 33, 26}, Case{"iphone5", 33, 26}, Case{"iphone6plus", 36, 26},
                        Case{"ipad", 40, 30}, Case{"ipadmini", 40, 30}}) {
    SCOPED_TRACE(c.profile);
    TestKit::useProfile(c.profile);
    auto normal = o->buttonImageForReadingTheme_andState(3, 0);
    auto selected = o->buttonImageForReadingTheme_andState(3, 4);
    EXPECT_EQ(normal->size().width, c.normal);
    EXPECT_EQ(normal->leftCapWidth(), long(c.normal / 2));
    EXPECT_EQ(selected->size().width, c.selected);
    EXPECT_EQ(selected->topCapHeight(), long(c.selected / 2));
    const size_t mid = size_t(c.normal * normal->scale() / 2);
    EXPECT_EQ(PixelAt(normal, mid, mid), Rgba(220, 211, 196));
  }
  EXPECT_EQ(QVResourceObjects::readingViewRoundButtonSize().width, 44);
}

TEST_F(QVReadingThemesTest, MarginsOnEveryDevice) {
  struct Case {
    const char* profile;
    UIEdgeInsets points;
    UIEdgeInsets pixels, selection;
    double topBar, bottomBar;
  };
  // Bars: top max(round(2t/3 - v), 0), bottom max(round((b - v)/2), 0),
  // v 12 on phones up to the 6, 14 on the 6 Plus and iPad, 16 on the mini.
  const Case cases[] = {
      {"iphone4", {12, 20, 30, 20}, {24, 40, 60, 40}, {2, 10, 20, 10}, 0, 9},
      {"iphone5", {30, 20, 31, 20}, {60, 40, 62, 40}, {20, 10, 21, 10}, 8, 10},
      {"iphone6", {33, 18, 25, 18}, {66, 36, 50, 36}, {23, 8, 15, 8}, 10, 7},
      {"iphone6plus", {36, 22, 40, 22}, {108, 66, 120, 66}, {26, 12, 30, 12}, 10, 13},
      {"ipad", {45, 60, 47, 60}, {90, 120, 94, 120}, {30, 45, 32, 45}, 16, 17},
      {"ipadmini", {45, 60, 47, 60}, {90, 120, 94, 120}, {30, 45, 32, 45}, 14, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile);
    TestKit::useProfile(c.profile);
    Margins(c.points);
    EXPECT_EQ(o->currentReadingEdgeInsets(), c.pixels);
    EXPECT_EQ(o->currentReadingSelectionEdgeInsets(), c.selection);
    UIEdgeInsets top = c.points, bottom = c.points;
    top.top = c.topBar;
    bottom.bottom = c.bottomBar;
    EXPECT_EQ(o->currentReadingTopBarEdgeInsets(), top);
    EXPECT_EQ(o->currentReadingBottomBarEdgeInsets(), bottom);
  }
}

TEST_F(QVReadingThemesTest, DimmingCeiling) {
  EXPECT_EQ(o->getMaxBrightLevel(), 0.8);
  answers_.isNightThemeInConfigFile = [] { return true; };
  Install();
  EXPECT_EQ(o->getMaxBrightLevel(), 0.6);
  EXPECT_EQ(QVResourceObjects::maxBrightLevelForNightTheme(false), 0.8);
}

TEST_F(QVReadingThemesTest, PageTimes) {
  auto speeds = o->autoPageDownSpeeds();
  ASSERT_EQ(speeds->count(), 10u);
  EXPECT_EQ(speeds->objectAtIndexAs<NSNumber>(0)->intValue(), 200);
  EXPECT_EQ(speeds->objectAtIndexAs<NSNumber>(9)->intValue(), 2000);
  EXPECT_EQ(o->minAutoPageDownSpeedIndex(), 1);
  EXPECT_EQ(o->maxAutoPageDownSpeedIndex(), 10);

  struct Case {
    const char* what;
    int64_t speedIndex;
    double lineGap, fontSize;
    UIEdgeInsets margins;  // points
    CGSize page;           // points, scale 2
    bool vertical;
    double seconds;
  };
  const Case cases[] = {
      // 400 x 300 pixels in 20-pixel characters: 20 lines of 15.
      {"20 x 15 at 200", 1, 1, 20, {}, {150, 200}, false, 90},
      {"at 2000", 10, 1, 20, {}, {150, 200}, false, 9},
      {"index 0 is 1000", 0, 1, 20, {}, {150, 200}, false, 18},
      {"index 11 is 1000", 11, 1, 20, {}, {150, 200}, false, 18},
      {"gaps below 1 count 1", 1, 0.5, 20, {}, {150, 200}, false, 90},
      // Gap 2: 10 lines of 15; turned, 300 / 40 = 7.5 rounds up to 8 lines of 20.
      {"gap 2", 1, 2, 20, {}, {150, 200}, false, 45},
      {"vertical", 1, 2, 20, {}, {150, 200}, true, 48},
      // Margins of 10 points leave 360 x 260 pixels: 18 lines of 13.
      {"margins", 1, 1, 20, {10, 10, 10, 10}, {150, 200}, false, 70.2},
      // Nothing left inside the margins, or no font size: one line of one.
      {"narrower than margins", 1, 1, 20, {150, 100, 150, 100}, {150, 200}, false, 0.3},
      {"font size 0", 1, 1, 0, {}, {150, 200}, false, 0.3},
      {"empty page", 5, 1, 20, {}, {0, 0}, true, 0.06},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    answers_.autoPageSpeedIndex = [i = c.speedIndex] { return i; };
    answers_.readingStyleValue = [g = c.lineGap] { return QVReadingStyleValue{g, 0, 0}; };
    answers_.fontSize = [f = c.fontSize] { return f; };
    answers_.readingEdgeInsets = [m = c.margins] { return m; };
    Install();
    const double t = o->currentAutoPageDownDurationWithSize_vertical(c.page, c.vertical);
    EXPECT_TRUE(std::isfinite(t));
    EXPECT_NEAR(t, c.seconds, 1e-9);
  }
}

}  // namespace
