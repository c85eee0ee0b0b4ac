#include "Classes/BaseModule/Categories/Device.h"

#include "Platform/UIKit/Header/UIDevice.h"

namespace qv_detail {

bool DeviceIsPad() {
  return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad;
}

}  // namespace qv_detail
