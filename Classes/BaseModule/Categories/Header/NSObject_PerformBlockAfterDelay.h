// A block run once on the main run loop after a delay, on behalf of an
// object: it is not run when the object is gone by then, and
// NSObject::cancelPreviousPerformRequestsWithTarget cancels it.
#pragma once

#include <functional>

#include "Platform/Foundation/Header/NSObject.h"

namespace NSObject_PerformBlockAfterDelay {

// A delay of 0 or less runs the block on the next turn of the loop, never
// at once.
void performBlock_afterDelay(const id& receiver, std::function<void()> block, NSTimeInterval delay);
// Calls the block.
void qvFireBlockAfterDelay(const id& receiver, const std::function<void()>& block);

}  // namespace NSObject_PerformBlockAfterDelay
