#include <cstring>

#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/UIKit/Header/UIApplication.h"
#include "Platform/UIKit/Header/UIScreen.h"
#include "Platform/UIKit/Source/Internal.h"

// ---------------------------------------------------------------- UIScreen

Ref<UIScreen> UIScreen::mainScreen() {
  static Ref<UIScreen>* screen = new Ref<UIScreen>(UIScreen::new_());
  return *screen;
}

Ref<NSArray> UIScreen::screens() { return NSArray::of({mainScreen()}); }

void UIScreen::registerMethods(NSMethodTable& t) {
  t.add("brightness", &UIScreen::brightness);
  t.add("setBrightness:", &UIScreen::setBrightness);
}

CGRect UIScreen::bounds() const {
  const bool landscape = UIInterfaceOrientationIsLandscape(UIApplication::sharedApplication()->statusBarOrientation());
  return landscape ? CGRectMake(0, 0, portrait_.height, portrait_.width)
                   : CGRectMake(0, 0, portrait_.width, portrait_.height);
}

CGRect UIScreen::nativeBounds() const {
  return CGRectMake(0, 0, portrait_.width * scale_, portrait_.height * scale_);
}

CGRect UIScreen::applicationFrame() const {
  const CGRect b = bounds();
  const CGRect bar = UIApplication::sharedApplication()->statusBarFrame();
  return CGRectMake(b.origin.x, b.origin.y + bar.size.height, b.size.width, b.size.height - bar.size.height);
}

void UIScreen::setBrightness(CGFloat b) {
  b = std::clamp(b, 0.0, 1.0);
  if (b == brightness_) return;
  willChangeValueForKey("brightness"_ns);
  brightness_ = b;
  didChangeValueForKey("brightness"_ns);
  NSNotificationCenter::defaultCenter()->postNotificationName_object(UIScreenBrightnessDidChangeNotification,
                                                                     self());
}

void UIScreen::configure(CGSize portraitSize, CGFloat scale) {
  portrait_ = portraitSize;
  scale_ = scale;
  UIGraphicsSetMainScreenScale(scale);
}

// ---------------------------------------------------------------- UIDevice

Ref<UIDevice> UIDevice::currentDevice() {
  static Ref<UIDevice>* device = [] {
    auto* d = new Ref<UIDevice>(UIDevice::new_());
    (*d)->vendor_ = NSUUID::UUID();
    return d;
  }();
  return *device;
}

void UIDevice::registerMethods(NSMethodTable& t) {
  t.add("orientation", &UIDevice::orientation);
  t.add("setOrientation:", &UIDevice::setOrientation);
  t.add("batteryLevel", &UIDevice::batteryLevel);
  t.add("batteryState", &UIDevice::batteryState);
  t.add("isBatteryMonitoringEnabled", &UIDevice::isBatteryMonitoringEnabled);
  t.add("setBatteryMonitoringEnabled:", &UIDevice::setBatteryMonitoringEnabled);
  t.add("userInterfaceIdiom", &UIDevice::userInterfaceIdiom);
  t.add("systemVersion", &UIDevice::systemVersion);
  t.add("model", &UIDevice::model);
}

void UIDevice::configure(const Profile& p) {
  profile_ = p;
  name_ = nsstr(p.name);
  model_ = nsstr(p.model);
  systemVersion_ = nsstr(p.systemVersion);
  idiom_ = p.idiom;
}

void UIDevice::setOrientation(UIDeviceOrientation o) {
  UIKIT_MAIN_THREAD("UIDevice::setOrientation");
  if (o < UIDeviceOrientationUnknown || o > UIDeviceOrientationFaceDown) {
    ProgrammingFaults::report("uikit", "setOrientation: not a device orientation");
    return;
  }
  if (o == orientation_) return;
  willChangeValueForKey("orientation"_ns);
  orientation_ = o;
  didChangeValueForKey("orientation"_ns);
  NSNotificationCenter::defaultCenter()->postNotificationName_object(UIDeviceOrientationDidChangeNotification,
                                                                     self());
  UIApplication::sharedApplication()->deviceOrientationDidChange();
}

void UIDevice::setBatteryMonitoringEnabled(bool e) {
  if (e == batteryMonitoring_) return;
  willChangeValueForKey("batteryLevel"_ns);
  willChangeValueForKey("batteryState"_ns);
  batteryMonitoring_ = e;
  didChangeValueForKey("batteryState"_ns);
  didChangeValueForKey("batteryLevel"_ns);
}

float UIDevice::batteryLevel() const { return batteryMonitoring_ ? hwLevel_ : -1.0f; }

UIDeviceBatteryState UIDevice::batteryState() const {
  return batteryMonitoring_ ? hwState_ : UIDeviceBatteryStateUnknown;
}

void UIDevice::setHardwareBattery(float level, UIDeviceBatteryState state) {
  level = std::clamp(level, 0.0f, 1.0f);
  const bool levelChanged = level != hwLevel_, stateChanged = state != hwState_;
  if (levelChanged) willChangeValueForKey("batteryLevel"_ns);
  if (stateChanged) willChangeValueForKey("batteryState"_ns);
  hwLevel_ = level;
  hwState_ = state;
  if (stateChanged) didChangeValueForKey("batteryState"_ns);
  if (levelChanged) didChangeValueForKey("batteryLevel"_ns);
  if (!batteryMonitoring_) return;
  auto center = NSNotificationCenter::defaultCenter();
  if (stateChanged) center->postNotificationName_object(UIDeviceBatteryStateDidChangeNotification, self());
  if (levelChanged) center->postNotificationName_object(UIDeviceBatteryLevelDidChangeNotification, self());
}

int UIDeviceUname(struct utsname* out) {
  if (!out) return -1;
  const int r = uname(out);
  if (r != 0) return r;
  const std::string& m = UIDevice::currentDevice()->profile().machine;
  std::memset(out->machine, 0, sizeof out->machine);
  std::memcpy(out->machine, m.data(), std::min(m.size(), sizeof out->machine - 1));
  return 0;
}
