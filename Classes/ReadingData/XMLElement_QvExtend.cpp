#include "Classes/ReadingData/Header/XMLElement_QvExtend.h"

#include "Classes/BaseModule/Categories/Header/NSString_QvExtend.h"

namespace XMLElement_QvExtend {

Ref<XMLElement> addChild_withText(const Ref<XMLElement>& element, const Ref<NSString>& name,
                                  const Ref<NSString>& text) {
  if (!element || !name) return nullptr;
  auto child = XMLNode::elementWithName_stringValue(
      name, NSString_QvExtend::qvXmlSafeString(text ? text : NSString::string()));
  element->addChild(child);
  return child;
}

Ref<NSString> textValueForChild(const Ref<XMLElement>& element, const Ref<NSString>& name) {
  if (!element || !name) return nullptr;
  auto list = element->elementsForName(name);
  if (!list || list->count() == 0) return nullptr;
  auto text = list->objectAtIndexAs<XMLElement>(0)->stringValue();
  return text ? text : NSString::string();
}

}  // namespace XMLElement_QvExtend
