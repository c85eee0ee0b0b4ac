// What the launch hands the engines for laying out books: the reader's fonts
// and the user's reading style. Without them a text book kept the engine's
// unset spacing (its paragraphs overlapped) and an Arabic book drew nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/App/Header/CoordinatingMediator.h"
#include "Classes/App/Header/QvReaderAppDelegate.h"
#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/EngineBridge/Header/QVReadingSettings.h"
#include "Platform/TestKit/Header/TestKit.h"

namespace {

class LaunchReadingSetupTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
    TestKit::useProfile("iphone6plus");
    CoordinatingMediator::resetSharedInstance();
    AccountManager::resetSharedManager();
    QVReadingSettings::install({});
  }
  void TearDown() override {
    TestKit::runUntilIdle();
    CoordinatingMediator::resetSharedInstance();
    AccountManager::resetSharedManager();
    QVReadingSettings::install({});
    UITestCase::TearDown();
  }
};

TEST_F(LaunchReadingSetupTest, EnginesGetTheReaderFontsAndTheReadingStyle) {
  auto delegate = QvReaderAppDelegate::new_();
  ASSERT_TRUE(TestKit::launch(delegate, nullptr));
  TestKit::runUntilIdle();
  const auto settings = QVReadingSettings::current();
  ASSERT_TRUE(settings.readingStyle);
  ASSERT_TRUE(settings.readingStyleValue);
  // A fresh user on a phone reads in the second preset: lines 1.6 apart,
  // paragraphs spaced, first lines indented.
  EXPECT_EQ(settings.readingStyle(), 1);
  const auto v = settings.readingStyleValue();
  EXPECT_DOUBLE_EQ(v.lineGap, 1.6);
  EXPECT_GT(v.paraSpacing, 0);
  EXPECT_DOUBLE_EQ(v.firstLineIndent, 2);
  EXPECT_TRUE(settings.fontSize && settings.fontSize() > 0);
  if (::access("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", R_OK) == 0)
    EXPECT_TRUE(DocKernelAdapter::isRegisteredFont("DejaVu Sans"_ns)) << "the sans with Arabic letters";
  if (::access("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", R_OK) == 0)
    EXPECT_TRUE(DocKernelAdapter::isRegisteredFont("DejaVu Serif"_ns));
}

}  // namespace
