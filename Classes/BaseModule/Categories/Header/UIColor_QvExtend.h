// Colours to and from the two texts digest colours are stored as:
// "%d %d %d" (reading-data files and sync documents) and "rgb(%d,%d,%d)"
// (note JSON and exports).
#pragma once

#include "Platform/Graphics/Header/UIColor.h"

namespace UIColor_QvExtend {

// Red, green and blue on 0 to 255 (rounded) put into a format with three
// integer places; 0, 0, 0 for a colour without red, green and blue
// components (a grey or a pattern). Nil for no format or no colour.
Ref<NSString> qvRGBStringWithFormat(const Ref<UIColor>& color, const Ref<NSString>& format);
Ref<NSString> qvRGBString(const Ref<UIColor>& color);      // "%d %d %d"
Ref<NSString> qvHTMLRGBString(const Ref<UIColor>& color);  // "rgb(%d,%d,%d)"
// "R G B" (exactly three parts between single blanks): the opaque colour.
Ref<UIColor> qvColorWithRGBString(const Ref<NSString>& text);
// "rgb(R,G,B)": the opaque colour; nil without "rgb(", for a text too
// short to hold a colour, or without exactly three parts.
Ref<UIColor> qvColorWithHTMLRGBString(const Ref<NSString>& text);

}  // namespace UIColor_QvExtend
