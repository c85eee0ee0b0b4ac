// What the shared utilities ask of the device.
#pragma once

namespace qv_detail {

// Whether the device is of the pad idiom.
bool DeviceIsPad();

}  // namespace qv_detail
