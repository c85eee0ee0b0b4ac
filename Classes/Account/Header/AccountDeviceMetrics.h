// The per-device layout values and brightness ceilings the settings clamp
// to belong to the UI framework (QVLayoutBase, QVResourceObjects), which
// sits above this module. It installs them at start; until then, or for an
// answer left empty, the settings use the device table built in here.
#pragma once

#include <functional>

struct AccountDeviceMetrics {
  // QVLayoutBase::getValueByIPhone:iphone6:iphone6plus:ipad:ipadMini:
  std::function<float(float iphone, float iphone6, float iphone6plus, float ipad, float ipadMini)> valueByIPhone;
  // QVLayoutBase::getValueByIPhone:iphone5:iphone6:iphone6plus:ipad:ipadMini:
  std::function<float(float iphone, float iphone5, float iphone6, float iphone6plus, float ipad, float ipadMini)>
      valueByIPhone5;
  // QVResourceObjects::getMaxBrightLevel: the darkest overlay allowed.
  std::function<double(bool night)> maxBrightLevel;
};

// Replaces every answer at once; {} goes back to the built-in table.
void installAccountDeviceMetrics(AccountDeviceMetrics metrics);
