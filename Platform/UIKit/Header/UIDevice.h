// UIDevice: what the running device is (idiom, model, system version, its
// hardware machine name), how it is held (orientation, which tests and the
// orientation setter change) and its battery. All of it comes from the
// device profile TestKit or the window host sets.
#pragma once

#include <sys/utsname.h>

#include "Platform/Foundation/Header/Foundation.h"

enum UIUserInterfaceIdiom : NSInteger {
  UIUserInterfaceIdiomUnspecified = -1,
  UIUserInterfaceIdiomPhone = 0,
  UIUserInterfaceIdiomPad = 1,
};

enum UIDeviceOrientation : NSInteger {
  UIDeviceOrientationUnknown = 0,
  UIDeviceOrientationPortrait = 1,
  UIDeviceOrientationPortraitUpsideDown = 2,
  UIDeviceOrientationLandscapeLeft = 3,   // home button on the right
  UIDeviceOrientationLandscapeRight = 4,  // home button on the left
  UIDeviceOrientationFaceUp = 5,
  UIDeviceOrientationFaceDown = 6,
};

enum UIDeviceBatteryState : NSInteger {
  UIDeviceBatteryStateUnknown = 0,
  UIDeviceBatteryStateUnplugged = 1,
  UIDeviceBatteryStateCharging = 2,
  UIDeviceBatteryStateFull = 3,
};

inline constexpr NSConstantString UIDeviceOrientationDidChangeNotification{"UIDeviceOrientationDidChangeNotification"};
inline constexpr NSConstantString UIDeviceBatteryStateDidChangeNotification{"UIDeviceBatteryStateDidChangeNotification"};
inline constexpr NSConstantString UIDeviceBatteryLevelDidChangeNotification{"UIDeviceBatteryLevelDidChangeNotification"};

class UIDevice : public NSObject {
  NS_CLASS(UIDevice, NSObject)
 public:
  static Ref<UIDevice> currentDevice();
  Ref<NSString> name() const { return name_; }
  Ref<NSString> model() const { return model_; }
  Ref<NSString> localizedModel() const { return model_; }
  Ref<NSString> systemName() const { return "iPhone OS"_ns; }
  Ref<NSString> systemVersion() const { return systemVersion_; }
  UIUserInterfaceIdiom userInterfaceIdiom() const { return idiom_; }
  Ref<NSUUID> identifierForVendor() const { return vendor_; }
  bool isMultitaskingSupported() const { return true; }

  UIDeviceOrientation orientation() const { return orientation_; }
  // The private setter apps call by name ("setOrientation:", or
  // setValue_forKey with "orientation") to turn the interface: the device
  // takes the orientation, observers hear of it, and the interface follows
  // when the application and its root controller allow it.
  void setOrientation(UIDeviceOrientation o);
  bool isGeneratingDeviceOrientationNotifications() const { return generating_ > 0; }
  void beginGeneratingDeviceOrientationNotifications() { ++generating_; }
  void endGeneratingDeviceOrientationNotifications() {
    if (generating_ > 0) --generating_;
  }

  // Battery: level -1 and state unknown unless monitoring is on. The level
  // and state are observable by key-value observing.
  bool isBatteryMonitoringEnabled() const { return batteryMonitoring_; }
  void setBatteryMonitoringEnabled(bool e);
  float batteryLevel() const;
  UIDeviceBatteryState batteryState() const;
  bool isProximityMonitoringEnabled() const { return false; }
  void setProximityMonitoringEnabled(bool) {}
  void playInputClick() {}

  static void registerMethods(NSMethodTable& t);

  // Kit-internal: the profile and the events of the simulated hardware.
  struct Profile {
    std::string name = "iPhone";
    std::string model = "iPhone";
    std::string systemVersion = "9.3";
    std::string machine = "iPhone7,2";
    UIUserInterfaceIdiom idiom = UIUserInterfaceIdiomPhone;
  };
  void configure(const Profile& p);
  const Profile& profile() const { return profile_; }
  // The battery as the hardware reports it (observers hear of a change when
  // monitoring is on).
  void setHardwareBattery(float level, UIDeviceBatteryState state);
  // Upright again without telling anyone (between tests).
  void resetOrientation() { orientation_ = UIDeviceOrientationPortrait; }

 private:
  Profile profile_;
  Ref<NSString> name_ = "iPhone"_ns;
  Ref<NSString> model_ = "iPhone"_ns;
  Ref<NSString> systemVersion_ = "9.3"_ns;
  Ref<NSUUID> vendor_;
  UIUserInterfaceIdiom idiom_ = UIUserInterfaceIdiomPhone;
  UIDeviceOrientation orientation_ = UIDeviceOrientationPortrait;
  int generating_ = 0;
  bool batteryMonitoring_ = false;
  float hwLevel_ = 1.0f;
  UIDeviceBatteryState hwState_ = UIDeviceBatteryStateFull;
};

// UI_USER_INTERFACE_IDIOM()
inline UIUserInterfaceIdiom UI_USER_INTERFACE_IDIOM() { return UIDevice::currentDevice()->userInterfaceIdiom(); }

// uname(2) as the app sees it: the system's record with the device
// profile's hardware name in `machine` ("iPhone7,1", "iPad4,4").
int UIDeviceUname(struct utsname* out);
