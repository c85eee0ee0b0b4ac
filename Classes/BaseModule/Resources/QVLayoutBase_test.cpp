#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"

#include <gtest/gtest.h>

#include <string>

#include "Platform/TestKit/Header/TestKit.h"

namespace {

class QVLayoutBaseTest : public TestKit::UITestCase {
 protected:
  // The profile, optionally turned to landscape, or a copy of it with
  // another idiom.
  void Use(const std::string& name, bool landscape = false, int idiom = -2) {
    TestKit::DeviceProfile p = TestKit::DeviceProfile::named(name);
    if (idiom != -2) p.idiom = static_cast<UIUserInterfaceIdiom>(idiom);
    TestKit::useProfile(p);
    if (landscape) TestKit::rotate(UIDeviceOrientationLandscapeLeft);
  }
};

// Pickers answer by class: the candidates are 1..6 in the order of their
// arguments, so each answer names the class that was chosen.
struct PickerCase {
  const char* profile;
  bool landscape;
  int idiom;  // -2: the profile's own
  float twoWay, plusOther, threeWay, padMini, sixClass, fourWay, fourMini, fiveWay, sixWay,
      phonePadMini;
};

TEST_F(QVLayoutBaseTest, PickersChooseTheRunningDevicesClass) {
  const PickerCase cases[] = {
      // profile        land  idiom  2  6+ 3  mini 6c 4  4m 5  6w pm
      {"iphone4", false, -2, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1},
      {"iphone5", false, -2, 1, 2, 1, 1, 1, 1, 1, 1, 2, 1},
      {"iphone5", true, -2, 1, 2, 1, 1, 1, 1, 1, 1, 2, 1},
      {"iphone6", false, -2, 1, 2, 1, 1, 2, 2, 1, 2, 3, 1},
      {"iphone6", true, -2, 1, 2, 1, 1, 2, 2, 1, 2, 3, 1},
      {"iphone6plus", false, -2, 1, 1, 2, 1, 3, 3, 2, 3, 4, 1},
      {"iphone6plus", true, -2, 1, 1, 2, 1, 3, 3, 2, 3, 4, 1},
      {"ipad", false, -2, 2, 2, 3, 1, 1, 4, 3, 4, 5, 2},
      {"ipad", true, -2, 2, 2, 3, 1, 1, 4, 3, 4, 5, 2},
      {"ipadmini", false, -2, 2, 2, 3, 2, 1, 4, 4, 5, 6, 3},
      // A third idiom takes the plain phone value, but for the pickers that
      // take every idiom but the phone for an iPad.
      {"iphone6", false, 2, 1, 2, 1, 1, 1, 1, 1, 1, 1, 2},
      {"ipadmini", false, 2, 1, 2, 1, 2, 1, 1, 1, 1, 1, 3},
      // The machine name alone makes an iPad mini, even on a phone; an iPad
      // with a phone's bounds and machine name is a plain iPad.
      {"ipadmini", false, 0, 1, 2, 1, 2, 1, 1, 1, 1, 1, 1},
      {"iphone6", false, 1, 2, 2, 3, 1, 1, 4, 3, 4, 5, 2},
  };
  for (const PickerCase& c : cases) {
    SCOPED_TRACE(std::string(c.profile) + (c.landscape ? " landscape" : "") + " idiom " +
                 std::to_string(c.idiom));
    Use(c.profile, c.landscape, c.idiom);
    EXPECT_EQ(QVLayoutBase::getValuebyIPhone_iPad(1, 2), c.twoWay);
    EXPECT_EQ(QVLayoutBase::getValuebyIPhone6plus_other(1, 2), c.plusOther);
    EXPECT_EQ(QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(1, 2, 3), c.threeWay);
    EXPECT_EQ(QVLayoutBase::getValueByIPad_iPadMini(1, 2), c.padMini);
    EXPECT_EQ(QVLayoutBase::getValueByIphone_iPhone6_iPhone6Plus(1, 2, 3), c.sixClass);
    EXPECT_EQ(QVLayoutBase::getValueByIPhone_iphone6_iphone6plus_ipad(1, 2, 3, 4), c.fourWay);
    EXPECT_EQ(QVLayoutBase::getValueByIPhone_iphone6plus_ipad_ipadMini(1, 2, 3, 4), c.fourMini);
    EXPECT_EQ(QVLayoutBase::getValueByIPhone_iphone6_iphone6plus_ipad_ipadMini(1, 2, 3, 4, 5),
              c.fiveWay);
    EXPECT_EQ(
        QVLayoutBase::getValueByIPhone_iphone5_iphone6_iphone6plus_ipad_ipadMini(1, 2, 3, 4, 5, 6),
        c.sixWay);
    EXPECT_EQ(QVLayoutBase::getValueByIPhone_ipad_ipadMini(1, 2, 3), c.phonePadMini);
  }
}

TEST_F(QVLayoutBaseTest, ScaledPickersMultiplyByTheScreenScale) {
  Use("iphone6plus");  // scale 3
  EXPECT_EQ(QVLayoutBase::getValueWithScale(1.5f), 4.5f);
  EXPECT_EQ(QVLayoutBase::getValueWithScaleByIPhone_iPad(1, 2), 3);
  EXPECT_EQ(QVLayoutBase::getValueWithScaleByIPhone_iphone6_iphone6plus_ipad_ipadMini(1, 2, 3, 4, 5),
            9);
  EXPECT_EQ(QVLayoutBase::getValueWithScaleByIPhone_iphone5_iphone6_iphone6plus_ipad_ipadMini(
                1, 2, 3, 4, 5, 6),
            12);
  Use("ipadmini");  // scale 2
  EXPECT_EQ(QVLayoutBase::getValueWithScaleByIPhone_ipad_ipadMini(1, 2, 3), 6);
}

TEST_F(QVLayoutBaseTest, ScreenGeometry) {
  Use("iphone6");
  EXPECT_EQ(QVLayoutBase::getViewWidthOfIPhone(), 375);
  EXPECT_EQ(QVLayoutBase::getViewHeightOfIPhone(), 667);
  const float bar = QVLayoutBase::getSystemStatusBarHeight();
  EXPECT_GT(bar, 0);
  Use("iphone6", true);
  EXPECT_EQ(QVLayoutBase::getViewWidthOfIPhone(), 667);
  EXPECT_EQ(QVLayoutBase::getPortraitScreenBoundsSize().width, 375);
  EXPECT_EQ(QVLayoutBase::getPortraitScreenBoundsSize().height, 667);
  if (!UIApplication::sharedApplication()->isStatusBarHidden()) {
    EXPECT_EQ(QVLayoutBase::getSystemStatusBarHeight(), bar);
  }
  Use("ipad", true);
  EXPECT_EQ(QVLayoutBase::getViewWidthOfIPhone(), 320);
  EXPECT_EQ(QVLayoutBase::getViewHeightOfIPhone(), 480);
  EXPECT_EQ(QVLayoutBase::getPortraitScreenBoundsSize().width, 768);
}

TEST_F(QVLayoutBaseTest, ComparisonsAllowOneTenThousandth) {
  EXPECT_TRUE(QVLayoutBase::equalToZero(0.0001f));
  EXPECT_TRUE(QVLayoutBase::equalToZero(-0.0001f));
  EXPECT_FALSE(QVLayoutBase::equalToZero(0.00011f));
  EXPECT_FALSE(QVLayoutBase::isSmaller_right(1, 1.0001f));
  EXPECT_TRUE(QVLayoutBase::isSmaller_right(1, 1.001f));
  EXPECT_FALSE(QVLayoutBase::isSmaller_right(1, 1));
  EXPECT_TRUE(QVLayoutBase::valueInRange_minValue_maxValue(1.00005f, 0, 1));
  EXPECT_TRUE(QVLayoutBase::valueInRange_minValue_maxValue(-0.00005f, 0, 1));
  EXPECT_FALSE(QVLayoutBase::valueInRange_minValue_maxValue(1.001f, 0, 1));
  EXPECT_FALSE(QVLayoutBase::valueInRange_minValue_maxValue(-0.001f, 0, 1));
}

}  // namespace
