// Text children of the app's XML elements.
#pragma once

#include "Platform/Data/Header/XMLDocument.h"

namespace XMLElement_QvExtend {

// A child element of that name holding the text (made XML-safe), appended
// and returned.
Ref<XMLElement> addChild_withText(const Ref<XMLElement>& element, const Ref<NSString>& name,
                                  const Ref<NSString>& text);
// The text of the first child element of that name; nil when none.
Ref<NSString> textValueForChild(const Ref<XMLElement>& element, const Ref<NSString>& name);

}  // namespace XMLElement_QvExtend
