#include "Classes/Account/DeviceValues.h"

#include <sys/utsname.h>

#include <cstring>
#include <mutex>
#include <string>

#include "Classes/Account/Header/AccountDeviceMetrics.h"
#include "Platform/UIKit/Header/UIDevice.h"
#include "Platform/UIKit/Header/UIScreen.h"

namespace AccountDevice {
namespace {

bool phoneWithBounds(double w, double h) {
  if (UIDevice::currentDevice()->userInterfaceIdiom() != UIUserInterfaceIdiomPhone) return false;
  CGSize s = UIScreen::mainScreen()->bounds().size;
  return (s.width == w && s.height == h) || (s.width == h && s.height == w);
}

bool isPadMini() {
  struct utsname u;
  if (UIDeviceUname(&u) != 0) return false;
  static const char* minis[] = {"iPad2,5", "iPad2,6", "iPad2,7", "iPad4,4", "iPad4,5",
                                "iPad4,6", "iPad4,7", "iPad4,8", "iPad4,9"};
  for (const char* m : minis)
    if (std::strcmp(u.machine, m) == 0) return true;
  return false;
}

std::mutex& metricsMutex() {
  static std::mutex m;
  return m;
}

AccountDeviceMetrics& installed() {
  static AccountDeviceMetrics m;
  return m;
}

AccountDeviceMetrics current() {
  std::lock_guard<std::mutex> lock(metricsMutex());
  return installed();
}

}  // namespace

bool isPad() { return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad; }

double screenScale() { return UIScreen::mainScreen()->scale(); }

float valueByIPhone(float iphone, float iphone6, float iphone6plus, float ipad, float ipadMini) {
  if (auto f = current().valueByIPhone) return f(iphone, iphone6, iphone6plus, ipad, ipadMini);
  if (phoneWithBounds(375, 667)) return iphone6;
  if (isPad()) return isPadMini() ? ipadMini : ipad;
  if (phoneWithBounds(414, 736)) return iphone6plus;
  return iphone;
}

float valueByIPhone(float iphone, float iphone5, float iphone6, float iphone6plus, float ipad,
                    float ipadMini) {
  if (auto f = current().valueByIPhone5) return f(iphone, iphone5, iphone6, iphone6plus, ipad, ipadMini);
  if (phoneWithBounds(320, 568)) return iphone5;
  return valueByIPhone(iphone, iphone6, iphone6plus, ipad, ipadMini);
}

float valueWithScaleByIPhone(float iphone, float iphone6, float iphone6plus, float ipad, float ipadMini) {
  return valueByIPhone(iphone, iphone6, iphone6plus, ipad, ipadMini) * static_cast<float>(screenScale());
}

double maxBrightLevel(bool night) {
  if (auto f = current().maxBrightLevel) return f(night);
  return night ? 0.6 : 0.8;
}

}  // namespace AccountDevice

void installAccountDeviceMetrics(AccountDeviceMetrics metrics) {
  std::lock_guard<std::mutex> lock(AccountDevice::metricsMutex());
  AccountDevice::installed() = std::move(metrics);
}
