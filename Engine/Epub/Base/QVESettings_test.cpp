#include "Engine/Epub/Base/Header/QVESettings.h"

#include <gtest/gtest.h>

#include <thread>

namespace {
// Restores the defaults a test changed.
struct SettingsReset {
  ~SettingsReset() {
    QVE_SetMediaEnvironment(768, 1024, 8, 0, 0, 132);
    QVE_SetGBToBig5(false);
    QVE_SetUseBookStyle(false);
    QVE_SetPreBlockSwitch(false);
  }
};
}  // namespace

TEST(QVESettings, DefaultsAndFixedValues) {
  EXPECT_EQ(QVE_GetDeviceWidth(), 768u);
  EXPECT_EQ(QVE_GetDeviceHeight(), 1024u);
  EXPECT_EQ(QVE_GetColorBits(), 8u);
  EXPECT_EQ(QVE_GetDeviceDpi(), 132u);
  EXPECT_EQ(QVE_GetCssPixelDpi(), 96u);
  EXPECT_EQ(QVE_GetDefaultFontSize(), 16.0);
  EXPECT_EQ(QVE_GetDefaultLineGap(), 1.12);
  EXPECT_EQ(QVE_GetDefaultIndentEm(), 2.0);
  EXPECT_EQ(QVE_GetRenderPassCount(), 4);
  EXPECT_EQ(QVE_GetRenderPassContent(), 3);
  EXPECT_EQ(QVE_GetRenderPassBorder(), 2);
  EXPECT_EQ(QVE_GetRenderPassBackground(), 1);
  EXPECT_EQ(QVE_GetAtomBatchSize(), 60);
  EXPECT_EQ(QVE_GetLargeChapterThreshold(), 512000);
  const QVARGB c = QVE_GetDefaultTextColor();
  EXPECT_EQ(c.alpha, 255);
  EXPECT_EQ(c.red + c.green + c.blue, 0);
  EXPECT_FALSE(QVE_GetUseBookStyle());
}

TEST(QVESettings, NarrowScreen) {
  SettingsReset reset;
  const struct { uint32_t w, h; bool narrow; } cases[] = {
      {640, 0, false},     // no height yet
      {640, 1000, false},  // 0.64 is not below 0.64
      {639, 1000, true},
      {1000, 640, false},
  };
  for (auto c : cases) {
    QVE_SetMediaEnvironment(c.w, c.h, 8, 0, 0, 132);
    EXPECT_EQ(QVE_IsNarrowScreen(), c.narrow) << c.w << "x" << c.h;
  }
}

TEST(QVESettings, SwitchesAndMedia) {
  SettingsReset reset;
  uint8_t out = 7;
  EXPECT_FALSE(QVE_GetGBToBig5(&out));
  EXPECT_EQ(out, 0);
  QVE_SetGBToBig5(true);
  EXPECT_TRUE(QVE_GetGBToBig5(&out));
  EXPECT_EQ(out, 1);
  EXPECT_TRUE(QVE_GetGBToBig5Flag());
  QVE_SetPreBlockSwitch(true);
  EXPECT_TRUE(QVE_GetPreBlockSwitch());
  QVE_SetMediaEnvironment(390, 844, 8, 1, 2, 460);
  QVE_MEDIA_DESCRIPTION m;
  QVEUtil::FillMediaEnvironment(QV_BOX(100, 50, 20, 10), &m, 18);
  EXPECT_EQ(m.fontSize, 18);
  EXPECT_EQ(m.viewportWidth, 80);
  EXPECT_EQ(m.viewportHeight, 40);
  EXPECT_EQ(m.deviceWidth, 390);
  EXPECT_EQ(m.deviceHeight, 844);
  EXPECT_EQ(m.colorIndex, 1);
  EXPECT_EQ(m.monochromeBits, 2);
  EXPECT_EQ(m.resolutionDpi, 460);
}

// A thread's own book-style value stays on that thread: other threads, and
// the engine-wide switch, keep theirs.
TEST(QVESettings, ThreadBookStyleLeavesOtherThreadsAlone) {
  SettingsReset reset;
  QVE_SetThreadUseBookStyle(1);
  EXPECT_TRUE(QVE_GetUseBookStyle());
  bool seenElsewhere = true;
  std::thread([&] { seenElsewhere = QVE_GetUseBookStyle(); }).join();
  EXPECT_FALSE(seenElsewhere);
  QVE_SetUseBookStyle(true);
  QVE_SetThreadUseBookStyle(0);
  EXPECT_FALSE(QVE_GetUseBookStyle());
  std::thread([&] { seenElsewhere = QVE_GetUseBookStyle(); }).join();
  EXPECT_TRUE(seenElsewhere);
  QVE_SetThreadUseBookStyle(-1);
  EXPECT_TRUE(QVE_GetUseBookStyle());
}
