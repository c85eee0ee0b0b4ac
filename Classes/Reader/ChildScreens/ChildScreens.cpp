#include "Classes/Reader/ChildScreens/Header/ChildScreens.h"

#include <algorithm>

#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UILabel.h"

namespace {

Ref<NSString> text(const char* key) { return NSLocalizedString(NSString::fromUTF8(key), nullptr); }

Ref<UIButton> barButton(const Ref<UIViewController>& screen, const char* key, SEL action, CGRect frame) {
  auto button = UIButton::buttonWithType(UIButtonTypeCustom);
  button->setFrame(frame);
  button->setTitle_forState(text(key), UIControlStateNormal);
  button->setTitleColor_forState(UIColor::colorWithWhite_alpha(0.25, 1), UIControlStateNormal);
  button->addTarget_action_forControlEvents(screen, action, UIControlEventTouchUpInside);
  return button;
}

}  // namespace

Ref<ExportNotesViewController> ExportNotesViewController::init() {
  QVViewController::init();
  return self();
}

void ExportNotesViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  const CGFloat w = 280, rowH = 48;
  view()->setFrame(CGRectMake(0, 0, w, rowH * 3));
  view()->setBackgroundColor(UIColor::whiteColor());
  const char* keys[] = {"STRING_READING_EXPORT_DIGEST_TO_MAIL", "STRING_READING_EXPORT_DIGEST_TO_EVERNOTE",
                        "STRING_CANCEL"};
  const char* actions[] = {"onEmail:", "onEvernote:", "onCancel:"};
  for (int i = 0; i < 3; ++i) {
    auto b = barButton(self(), keys[i], SEL(actions[i]), CGRectMake(0, rowH * i, w, rowH));
    b->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    view()->addSubview(b);
  }
}

void ExportNotesViewController::onEmail(const id&) {
  if (auto d = delegate()) d->exportNotesViewControllerDidSelectEmail();
}
void ExportNotesViewController::onEvernote(const id&) {
  if (auto d = delegate()) d->exportNotesViewControllerDidSelectEvernote();
}
void ExportNotesViewController::onCancel(const id&) {
  if (auto d = delegate()) d->exportNotesViewControllerDidCancel();
}
void ExportNotesViewController::registerMethods(NSMethodTable& t) {
  t.add("onEmail:", &ExportNotesViewController::onEmail);
  t.add("onEvernote:", &ExportNotesViewController::onEvernote);
  t.add("onCancel:", &ExportNotesViewController::onCancel);
}
