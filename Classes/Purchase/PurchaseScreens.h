// Small helpers the currency screens share (not part of the module's
// interface).
#pragma once

#include "Classes/BaseModule/Categories/Header/QVControls_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/UIButton_QVExtend.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UILabel.h"
#include "Platform/UIKit/Header/UIScreen.h"

namespace purchase_screens {

inline Ref<NSString> L(const char* key) { return NSLocalizedString(NSString::fromUTF8(key), nullptr); }

inline bool pad() { return QVLayoutBase::isPadIdiom(); }

inline Ref<UILabel> label(CGRect frame, CGFloat size, const Ref<UIColor>& color) {
  auto l = UILabel::alloc()->initWithFrame(frame);
  l->setFont(QVResourceObjects::createFontNamedFzlthWithSize(size));
  l->setTextColor(color);
  l->setBackgroundColor(UIColor::clearColor());
  return l;
}

inline Ref<UIButton> button(CGRect frame, const id& target, SEL action) {
  auto b = UIButton::buttonWithType(UIButtonTypeCustom);
  b->setFrame(frame);
  if (target) b->addTarget_action_forControlEvents(target, action, UIControlEventTouchUpInside);
  return b;
}

// Alerts are 320 points wide on a tablet, as wide as the screen on a phone.
inline NSInteger alertWidth() {
  if (pad()) return 320;
  auto s = UIScreen::mainScreen()->bounds().size;
  return static_cast<NSInteger>(std::min(s.width, s.height));
}

}  // namespace purchase_screens
