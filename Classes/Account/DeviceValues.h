// The device-class pickers and the brightness ceilings the settings use:
// what the UI framework installs (AccountDeviceMetrics.h), else a table of
// the device profiles built in here.
#pragma once

namespace AccountDevice {

bool isPad();
double screenScale();
// QVLayoutBase::getValueByIPhone:iphone6:iphone6plus:ipad:ipadMini:
float valueByIPhone(float iphone, float iphone6, float iphone6plus, float ipad, float ipadMini);
// QVLayoutBase::getValueByIPhone:iphone5:iphone6:iphone6plus:ipad:ipadMini:
float valueByIPhone(float iphone, float iphone5, float iphone6, float iphone6plus, float ipad,
                    float ipadMini);
// The scaled variant of the five-way picker.
float valueWithScaleByIPhone(float iphone, float iphone6, float iphone6plus, float ipad, float ipadMini);
// QVResourceObjects::getMaxBrightLevel: the darkest overlay allowed.
double maxBrightLevel(bool night);

}  // namespace AccountDevice
