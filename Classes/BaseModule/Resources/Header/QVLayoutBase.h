// Per-device values: every screen passes one candidate a device class
// (phone, iPhone 5, 6 and 6 Plus by their point bounds either way round,
// iPad, iPad mini by machine name) and gets the running device's, optionally
// times the screen scale; a few screen-geometry answers; float comparisons
// with a fixed tolerance. Nothing is cached: the device is read on each
// call. Main thread.
#pragma once

#include "Platform/Foundation/Header/Foundation.h"
#include "Platform/Foundation/Header/CGGeometry.h"

class QVLayoutBase : public NSObject {
  NS_CLASS(QVLayoutBase, NSObject)
 public:
  static float getValueWithScale(float x);
  static float getValuebyIPhone_iPad(float iPhone, float iPad);
  static float getValueWithScaleByIPhone_iPad(float iPhone, float iPad);
  static float getValuebyIPhone6plus_other(float iPhone6Plus, float other);
  static float getValuebyIPhone_iphone6plus_iPad(float iPhone, float iPhone6Plus, float iPad);
  static float getValueByIPad_iPadMini(float iPad, float iPadMini);
  static float getValueByIphone_iPhone6_iPhone6Plus(float iPhone, float iPhone6, float iPhone6Plus);
  static float getValueByIPhone_iphone6_iphone6plus_ipad(float iPhone, float iPhone6,
                                                         float iPhone6Plus, float iPad);
  static float getValueByIPhone_iphone6plus_ipad_ipadMini(float iPhone, float iPhone6Plus,
                                                          float iPad, float iPadMini);
  static float getValueByIPhone_iphone6_iphone6plus_ipad_ipadMini(float iPhone, float iPhone6,
                                                                  float iPhone6Plus, float iPad,
                                                                  float iPadMini);
  static float getValueWithScaleByIPhone_iphone6_iphone6plus_ipad_ipadMini(
      float iPhone, float iPhone6, float iPhone6Plus, float iPad, float iPadMini);
  static float getValueByIPhone_iphone5_iphone6_iphone6plus_ipad_ipadMini(
      float iPhone, float iPhone5, float iPhone6, float iPhone6Plus, float iPad, float iPadMini);
  static float getValueWithScaleByIPhone_iphone5_iphone6_iphone6plus_ipad_ipadMini(
      float iPhone, float iPhone5, float iPhone6, float iPhone6Plus, float iPad, float iPadMini);
  // Every idiom but the phone is taken for an iPad here.
  static float getValueByIPhone_ipad_ipadMini(float iPhone, float iPad, float iPadMini);
  static float getValueWithScaleByIPhone_ipad_ipadMini(float iPhone, float iPad, float iPadMini);

  // The status bar's shorter side, right in either orientation.
  static float getSystemStatusBarHeight();
  // A phone-sized panel: 320 x 480 on an iPad, else the screen's bounds.
  static float getViewWidthOfIPhone();
  static float getViewHeightOfIPhone();
  // The screen's bounds as (shorter side, longer side).
  static CGSize getPortraitScreenBoundsSize();

  // Within 0.0001 (as a 32-bit float) of zero, of the range; a strictly
  // smaller by more than that.
  static bool equalToZero(float x);
  static bool valueInRange_minValue_maxValue(float value, float min, float max);
  static bool isSmaller_right(float a, float b);

  // The device-class tests the pickers use.
  static bool isPadIdiom();
  static bool isPhoneIdiom();
  static bool isIPhone5();
  static bool isIPhone6();
  static bool isIPhone6Plus();
  static bool isIPadMini();
};
