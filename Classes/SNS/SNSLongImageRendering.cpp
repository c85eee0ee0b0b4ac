#include "Classes/SNS/Header/SNSLongImageRendering.h"

#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Graphics/Header/UIImage.h"

namespace SNSLongImageRendering {
namespace {
Renderer& current() {
  static Renderer r;
  return r;
}
}  // namespace

void setRenderer(Renderer renderer) { current() = std::move(renderer); }
bool hasRenderer() { return static_cast<bool>(current()); }

void render(const Ref<NSString>& content, const Ref<NSMutableDictionary>& shareInfo,
            Completion completion) {
  if (!completion) return;
  if (!current()) {
    dispatch_async(dispatch_get_main_queue(), [completion] { completion(nullptr); });
    return;
  }
  current()(content, shareInfo, std::move(completion));
}
}  // namespace SNSLongImageRendering
