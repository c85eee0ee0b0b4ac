// UIScreen: the device's screen. Its bounds are in points and follow the
// interface orientation (landscape swaps width and height); its scale is the
// device profile's. Brightness is recorded state.
#pragma once

#include "Platform/Foundation/Header/Foundation.h"

inline constexpr NSConstantString UIScreenBrightnessDidChangeNotification{"UIScreenBrightnessDidChangeNotification"};
inline constexpr NSConstantString UIScreenModeDidChangeNotification{"UIScreenModeDidChangeNotification"};

class UIScreen : public NSObject {
  NS_CLASS(UIScreen, NSObject)
 public:
  static Ref<UIScreen> mainScreen();
  static Ref<NSArray> screens();
  CGRect bounds() const;
  // The bounds in pixels in the portrait orientation.
  CGRect nativeBounds() const;
  CGFloat scale() const { return scale_; }
  CGFloat nativeScale() const { return scale_; }
  // The bounds less the status bar's frame.
  CGRect applicationFrame() const;
  CGFloat brightness() const { return brightness_; }
  // Clamped to 0..1; observers hear UIScreenBrightnessDidChangeNotification.
  void setBrightness(CGFloat b);
  bool wantsSoftwareDimming() const { return softwareDimming_; }
  void setWantsSoftwareDimming(bool w) { softwareDimming_ = w; }
  static void registerMethods(NSMethodTable& t);

  // Kit-internal: the profile's portrait size in points and scale.
  void configure(CGSize portraitSize, CGFloat scale);
  CGSize portraitSize() const { return portrait_; }

 private:
  CGSize portrait_{320, 480};
  CGFloat scale_ = 2;
  CGFloat brightness_ = 0.5;
  bool softwareDimming_ = false;
};
