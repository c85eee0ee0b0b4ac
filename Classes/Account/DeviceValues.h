// The device-class pickers and the brightness ceilings the settings use.
// They follow the per-device layout metrics and the resources object of
// the UI framework, which are not built yet; once they are, these forward
// to QVLayoutBase and QVResourceObjects::getMaxBrightLevel.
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
