#include "Classes/BaseModule/Controls/Header/QVTextField.h"

#include "Classes/BaseModule/Categories/Header/UIFont_QvExtend.h"
#include "Platform/Graphics/Header/NSAttributedString.h"

CGRect QVTextField::textRectForBounds(CGRect b) {
  const UIEdgeInsets i = textInsets_;
  return CGRectMake(b.origin.x + i.left, b.origin.y + i.top, b.size.width - (i.left + i.right),
                    b.size.height - (i.top + i.bottom));
}

void QVTextField::drawPlaceholderInRect(CGRect rect) {
  if (!placeholderColor_) {
    UITextField::drawPlaceholderInRect(rect);
    return;
  }
  if (!placeholder()) return;
  auto attrs = UIFont_QvExtend::stringAttributesForFont(font());
  auto mutableAttrs = attrs ? NSMutableDictionary::dictionaryWithDictionary(attrs) : NSMutableDictionary::dictionary();
  mutableAttrs->setObject_forKey(placeholderColor_, NSForegroundColorAttributeName);
  NSString_NSStringDrawing::drawInRect_withAttributes(placeholder(), rect, mutableAttrs);
}
