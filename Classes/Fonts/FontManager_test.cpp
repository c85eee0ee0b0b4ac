#include "Classes/Fonts/Header/FontManager.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "Classes/EngineBridge/Header/DocKernelAdapter.h"

namespace {

constexpr char kSerif[] = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

TEST(FontManagerTest, UnsupportedFontsAreThoseTheEngineLacks) {
  if (!std::filesystem::exists(kSerif)) GTEST_SKIP() << "fonts-dejavu-core is needed";
  auto work = std::filesystem::temp_directory_path() / ("fonts-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(work);
  ASSERT_TRUE(DocKernelAdapter::initialize(nsstr(work.string())));
  ASSERT_TRUE(DocKernelAdapter::registerFont_withPath("DejaVu Serif"_ns, nsstr(kSerif)));
  using app_fonts::FontManager;
  struct Case {
    Ref<NSArray> families;
    bool unsupported;
  } cases[] = {
      {nullptr, false},
      {NSArray::array(), false},
      {NSArray::arrayWithObject("DejaVu Serif"_ns), false},
      {NSArray::arrayWithObject("NoSuchFont"_ns), true},
      {NSArray::of({"DejaVu Serif"_ns, "NoSuchFont"_ns}), true},  // one missing is enough
      {NSArray::arrayWithObject(""_ns), false},  // an empty name asks for nothing
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(FontManager::hasUnsupportedFonts(cases[i].families), cases[i].unsupported) << i;
  }
  auto fonts = FontManager::sharedInstance();
  EXPECT_EQ(fonts, FontManager::sharedManager());
  const int before = fonts->downloadAllFontsCount();
  fonts->downloadAllFonts();
  EXPECT_EQ(fonts->downloadAllFontsCount(), before + 1);
  EXPECT_TRUE(DocKernelAdapter::destroy());
  std::error_code ec;
  std::filesystem::remove_all(work, ec);
}

}  // namespace

namespace {

// Palatino and the Chinese UI face map to P052 and WenQuanYi Micro Hei.
TEST(FontManagerTest, TitleBarFontFilesComeFromTheFontMap) {
  using app_fonts::FontManager;
  auto latin = FontManager::fontFilePathPalatino();
  auto asian = FontManager::fontFilePathFzlth();
  if (!latin || !asian) GTEST_SKIP() << "fonts-urw-base35 or fonts-wqy-microhei missing";
  EXPECT_TRUE(std::filesystem::exists(latin->utf8())) << latin->utf8();
  EXPECT_TRUE(std::filesystem::exists(asian->utf8())) << asian->utf8();
  EXPECT_NE(latin->utf8(), asian->utf8());
  EXPECT_NE(asian->utf8().find("wqy"), std::string::npos) << asian->utf8();
  auto light = FontManager::fontFilePathFzltkh();
  if (!light) GTEST_SKIP() << "fonts-noto-cjk missing";
  EXPECT_NE(light->utf8().find("NotoSansCJK"), std::string::npos) << light->utf8();
}

}  // namespace
