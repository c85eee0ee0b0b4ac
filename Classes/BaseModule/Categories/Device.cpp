#include "Classes/BaseModule/Categories/Device.h"

#ifdef QV_HAVE_UIKIT
#include "Platform/UIKit/Header/UIDevice.h"
#endif

namespace qv_detail {

bool DeviceIsPad() {
#ifdef QV_HAVE_UIKIT
  return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad;
#else
  return false;  // a phone until the kit that knows the device is built
#endif
}

}  // namespace qv_detail
