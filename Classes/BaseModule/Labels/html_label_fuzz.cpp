// HTML fragments into the comment label, shown and drawn.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Classes/BaseModule/Labels/Header/QVLabels.h"
#include "Platform/Graphics/Header/UIGraphics.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto text = NSString::fromUTF8(std::string(reinterpret_cast<const char*>(data), size));
  if (!text) return 0;
  static Ref<QVHtmlLabel> label = [] {
    auto l = QVHtmlLabel::alloc();
    l->initWithFrame(CGRectMake(0, 0, 200, 120));
    l->setNumberOfLines(0);
    return l;
  }();
  label->setHtml(text);
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(200, 120), false, 1);
  label->drawRect(label->bounds());
  UIGraphicsEndImageContext();
  return 0;
}
