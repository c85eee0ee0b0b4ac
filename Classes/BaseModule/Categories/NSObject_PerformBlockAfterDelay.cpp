#include "Classes/BaseModule/Categories/Header/NSObject_PerformBlockAfterDelay.h"

#include "Platform/Foundation/Header/RunLoop.h"

namespace NSObject_PerformBlockAfterDelay {

void performBlock_afterDelay(const id& receiver, std::function<void()> block, NSTimeInterval delay) {
  if (!receiver || !block) return;
  auto copied = NSBlock::blockWithFunction(std::move(block));
  Weak<NSObject> target = receiver;
  // Kept as a perform of "qvFireBlockAfterDelay:", so cancelling the
  // receiver's performs cancels it too.
  RunLoop::main().schedulePerform(delay, receiver.get(), SEL("qvFireBlockAfterDelay:"), copied, [target, copied] {
    if (auto t = target.lock()) qvFireBlockAfterDelay(t, copied->function());
  });
}

void qvFireBlockAfterDelay(const id&, const std::function<void()>& block) {
  if (block) block();
}

}  // namespace NSObject_PerformBlockAfterDelay
