// Who draws a share as one tall image for the target adapters: the
// long-image renderer registers itself here, so that the adapters need not
// know it. Without one, every request gets no image.
#pragma once

#include <functional>

#include "Platform/Foundation/Header/Foundation.h"

class UIImage;

namespace SNSLongImageRendering {
using Completion = std::function<void(const Ref<UIImage>& image)>;
// content: the sharer's comment, or nil for none.
using Renderer =
    std::function<void(const Ref<NSString>& content, const Ref<NSMutableDictionary>& shareInfo,
                       Completion completion)>;
void setRenderer(Renderer renderer);
bool hasRenderer();
// The completion runs once, on the main thread.
void render(const Ref<NSString>& content, const Ref<NSMutableDictionary>& shareInfo,
            Completion completion);
}  // namespace SNSLongImageRendering
