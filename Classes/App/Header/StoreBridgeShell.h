// What the store pages' bridge needs of the shell: the reader type of the
// user guide, the passport login screen, tab changes for the app's own
// links, the router and opening addresses outside. Installed at launch.
#pragma once

#include "Platform/Foundation/Header/Foundation.h"

class CoordinatingMediator;

namespace StoreBridgeShell {
void install(const Weak<CoordinatingMediator>& coordinator);
// The page's reader type from the user guide's two types (0 to 4).
NSInteger pageUserType(int32_t classifyType, int32_t fictionType);
}  // namespace StoreBridgeShell
