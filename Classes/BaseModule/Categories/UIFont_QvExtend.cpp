#include "Classes/BaseModule/Categories/Header/UIFont_QvExtend.h"

namespace UIFont_QvExtend {

Ref<NSDictionary> stringAttributesForFont(const Ref<UIFont>& font) {
  if (!font) return nullptr;
  return NSDictionary::dictionaryWithObject_forKey(font, NSFontAttributeName);
}

}  // namespace UIFont_QvExtend
