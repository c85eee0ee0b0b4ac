#include "Classes/BaseModule/Categories/Header/NSMutableAttributedString_QvExtend.h"

namespace NSMutableAttributedString_QvExtend {

Ref<NSMutableAttributedString> attributedStringWithString_chFont_enFont(const Ref<NSString>& text,
                                                                        const Ref<UIFont>& chFont,
                                                                        const Ref<UIFont>& enFont) {
  if (!text) return nullptr;
  auto out = NSMutableAttributedString::alloc()->initWithString(text);
  const std::u16string& u = text->utf16();
  auto chinese = [](char16_t c) { return c >= 0x0800 && !(c >= 0xD800 && c <= 0xDFFF); };
  size_t start = 0;
  while (start < u.size()) {
    const bool ch = chinese(u[start]);
    size_t end = start + 1;
    while (end < u.size() && chinese(u[end]) == ch) ++end;
    const Ref<UIFont>& font = ch ? chFont : enFont;
    if (font) out->addAttribute_value_range(NSFontAttributeName, font, NSMakeRange(start, end - start));
    start = end;
  }
  return out;
}

}  // namespace NSMutableAttributedString_QvExtend
