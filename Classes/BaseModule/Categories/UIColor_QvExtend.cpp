#include "Classes/BaseModule/Categories/Header/UIColor_QvExtend.h"

#include <cmath>

#include "Platform/Foundation/Header/NSArray.h"

namespace UIColor_QvExtend {

namespace {

Ref<UIColor> FromParts(const Ref<NSArray>& parts) {
  if (!parts || parts->count() != 3) return nullptr;
  double c[3];
  for (NSUInteger i = 0; i < 3; ++i) c[i] = parts->objectAtIndexAs<NSString>(i)->intValue() / 255.0;
  return UIColor::colorWithRed_green_blue_alpha(c[0], c[1], c[2], 1);
}

}  // namespace

Ref<NSString> qvRGBStringWithFormat(const Ref<UIColor>& color, const Ref<NSString>& format) {
  if (!color || !format) return nullptr;
  int rgb[3] = {0, 0, 0};
  const CGColorRef& cg = color->CGColor();
  // Only a colour of four components (red, green, blue, alpha) is read.
  if (cg && CGColorGetNumberOfComponents(cg) == 4) {
    const CGFloat* c = CGColorGetComponents(cg);
    for (int i = 0; i < 3; ++i) rgb[i] = static_cast<int>(std::lround(c[i] * 255));
  }
  return NSString::stringWithFormat(format, rgb[0], rgb[1], rgb[2]);
}

Ref<NSString> qvRGBString(const Ref<UIColor>& color) { return qvRGBStringWithFormat(color, "%d %d %d"_ns); }
Ref<NSString> qvHTMLRGBString(const Ref<UIColor>& color) { return qvRGBStringWithFormat(color, "rgb(%d,%d,%d)"_ns); }

Ref<UIColor> qvColorWithRGBString(const Ref<NSString>& text) {
  return text ? FromParts(text->componentsSeparatedByString(" "_ns)) : nullptr;
}

Ref<UIColor> qvColorWithHTMLRGBString(const Ref<NSString>& text) {
  if (!text || text->rangeOfString("rgb("_ns).location == static_cast<NSUInteger>(NSNotFound)) return nullptr;
  // From the fifth character, without the last one: "rgb(" alone holds no
  // such text.
  if (text->length() < 5) return nullptr;
  auto inner = text->substringWithRange(NSMakeRange(4, text->length() - 5));
  return FromParts(inner->componentsSeparatedByString(","_ns));
}

}  // namespace UIColor_QvExtend
