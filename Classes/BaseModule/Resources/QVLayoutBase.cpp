#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cstring>

#include "Platform/UIKit/Header/UIApplication.h"
#include "Platform/UIKit/Header/UIDevice.h"
#include "Platform/UIKit/Header/UIScreen.h"

namespace {

constexpr float kTolerance = 0.0001f;

UIUserInterfaceIdiom Idiom() { return UIDevice::currentDevice()->userInterfaceIdiom(); }

float Scale() { return static_cast<float>(UIScreen::mainScreen()->scale()); }

// Bounds follow the orientation: a size matches either way round.
bool BoundsAre(double w, double h) {
  const CGRect b = UIScreen::mainScreen()->bounds();
  const double bw = b.size.width, bh = b.size.height;
  return (bw == w && bh == h) || (bw == h && bh == w);
}

}  // namespace

bool QVLayoutBase::isPadIdiom() { return Idiom() == UIUserInterfaceIdiomPad; }
bool QVLayoutBase::isPhoneIdiom() { return Idiom() == UIUserInterfaceIdiomPhone; }
bool QVLayoutBase::isIPhone5() { return isPhoneIdiom() && BoundsAre(320, 568); }
bool QVLayoutBase::isIPhone6() { return isPhoneIdiom() && BoundsAre(375, 667); }
bool QVLayoutBase::isIPhone6Plus() { return isPhoneIdiom() && BoundsAre(414, 736); }

bool QVLayoutBase::isIPadMini() {
  struct utsname u;
  if (UIDeviceUname(&u) != 0) return false;
  static const char* const kMinis[] = {"iPad2,5", "iPad2,6", "iPad2,7", "iPad4,4", "iPad4,5",
                                       "iPad4,6", "iPad4,7", "iPad4,8", "iPad4,9"};
  for (const char* m : kMinis)
    if (std::strcmp(u.machine, m) == 0) return true;
  return false;
}

float QVLayoutBase::getValueWithScale(float x) { return x * Scale(); }

float QVLayoutBase::getValuebyIPhone_iPad(float iPhone, float iPad) {
  return isPadIdiom() ? iPad : iPhone;
}

float QVLayoutBase::getValueWithScaleByIPhone_iPad(float iPhone, float iPad) {
  return getValuebyIPhone_iPad(iPhone, iPad) * Scale();
}

float QVLayoutBase::getValuebyIPhone6plus_other(float iPhone6Plus, float other) {
  return isIPhone6Plus() ? iPhone6Plus : other;
}

float QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(float iPhone, float iPhone6Plus, float iPad) {
  if (isPadIdiom()) return iPad;
  return getValuebyIPhone6plus_other(iPhone6Plus, iPhone);
}

float QVLayoutBase::getValueByIPad_iPadMini(float iPad, float iPadMini) {
  return isIPadMini() ? iPadMini : iPad;
}

float QVLayoutBase::getValueByIphone_iPhone6_iPhone6Plus(float iPhone, float iPhone6,
                                                         float iPhone6Plus) {
  if (isIPhone6Plus()) return iPhone6Plus;
  if (isIPhone6()) return iPhone6;
  return iPhone;
}

float QVLayoutBase::getValueByIPhone_iphone6_iphone6plus_ipad(float iPhone, float iPhone6,
                                                              float iPhone6Plus, float iPad) {
  if (isPadIdiom()) return iPad;
  return getValueByIphone_iPhone6_iPhone6Plus(iPhone, iPhone6, iPhone6Plus);
}

float QVLayoutBase::getValueByIPhone_iphone6plus_ipad_ipadMini(float iPhone, float iPhone6Plus,
                                                               float iPad, float iPadMini) {
  if (isPadIdiom()) return getValueByIPad_iPadMini(iPad, iPadMini);
  return getValuebyIPhone6plus_other(iPhone6Plus, iPhone);
}

float QVLayoutBase::getValueByIPhone_iphone6_iphone6plus_ipad_ipadMini(float iPhone, float iPhone6,
                                                                       float iPhone6Plus,
                                                                       float iPad, float iPadMini) {
  if (isIPhone6()) return iPhone6;
  return getValueByIPhone_iphone6plus_ipad_ipadMini(iPhone, iPhone6Plus, iPad, iPadMini);
}

float QVLayoutBase::getValueWithScaleByIPhone_iphone6_iphone6plus_ipad_ipadMini(
    float iPhone, float iPhone6, float iPhone6Plus, float iPad, float iPadMini) {
  return getValueByIPhone_iphone6_iphone6plus_ipad_ipadMini(iPhone, iPhone6, iPhone6Plus, iPad,
                                                            iPadMini) *
         Scale();
}

float QVLayoutBase::getValueByIPhone_iphone5_iphone6_iphone6plus_ipad_ipadMini(
    float iPhone, float iPhone5, float iPhone6, float iPhone6Plus, float iPad, float iPadMini) {
  if (isIPhone5()) return iPhone5;
  return getValueByIPhone_iphone6_iphone6plus_ipad_ipadMini(iPhone, iPhone6, iPhone6Plus, iPad,
                                                            iPadMini);
}

float QVLayoutBase::getValueWithScaleByIPhone_iphone5_iphone6_iphone6plus_ipad_ipadMini(
    float iPhone, float iPhone5, float iPhone6, float iPhone6Plus, float iPad, float iPadMini) {
  return getValueByIPhone_iphone5_iphone6_iphone6plus_ipad_ipadMini(iPhone, iPhone5, iPhone6,
                                                                    iPhone6Plus, iPad, iPadMini) *
         Scale();
}

float QVLayoutBase::getValueByIPhone_ipad_ipadMini(float iPhone, float iPad, float iPadMini) {
  if (!isPhoneIdiom()) return getValueByIPad_iPadMini(iPad, iPadMini);
  return iPhone;
}

float QVLayoutBase::getValueWithScaleByIPhone_ipad_ipadMini(float iPhone, float iPad,
                                                           float iPadMini) {
  return getValueByIPhone_ipad_ipadMini(iPhone, iPad, iPadMini) * Scale();
}

float QVLayoutBase::getSystemStatusBarHeight() {
  const CGRect f = UIApplication::sharedApplication()->statusBarFrame();
  return static_cast<float>(std::min(f.size.width, f.size.height));
}

float QVLayoutBase::getViewWidthOfIPhone() {
  if (isPadIdiom()) return 320;
  return static_cast<float>(UIScreen::mainScreen()->bounds().size.width);
}

float QVLayoutBase::getViewHeightOfIPhone() {
  if (isPadIdiom()) return 480;
  return static_cast<float>(UIScreen::mainScreen()->bounds().size.height);
}

CGSize QVLayoutBase::getPortraitScreenBoundsSize() {
  const CGSize s = UIScreen::mainScreen()->bounds().size;
  return CGSizeMake(std::min(s.width, s.height), std::max(s.width, s.height));
}

bool QVLayoutBase::equalToZero(float x) { return x >= -kTolerance && x <= kTolerance; }

bool QVLayoutBase::valueInRange_minValue_maxValue(float value, float min, float max) {
  return value - kTolerance <= max && value + kTolerance >= min;
}

bool QVLayoutBase::isSmaller_right(float a, float b) { return a + kTolerance < b; }
