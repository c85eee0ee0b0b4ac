#include "Classes/Reader/ChildScreens/Header/ChildScreens.h"

#include <algorithm>

#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UILabel.h"

Ref<WiFiTransferViewController> WiFiTransferViewController::initWithTransferType_delegate(
    int32_t type, const Weak<SettingViewDelegate>& delegate) {
  init();
  transferType_ = type;
  delegate_ = delegate;
  return self();
}

void WiFiTransferViewController::registerMethods(NSMethodTable& t) {
  t.add("onQuit:", &WiFiTransferViewController::onQuit);
}

void WiFiTransferViewController::viewDidLoad() {
  super::viewDidLoad();
  view()->setFrame(CGRectMake(0, 0, 320, 300));
  view()->setBackgroundColor(UIColor::whiteColor());
  auto quit = UIButton::buttonWithType(UIButtonTypeCustom);
  quit->setFrame(CGRectMake(0, 256, 320, 44));
  quit->addTarget_action_forControlEvents(self(), "onQuit:", UIControlEventTouchUpInside);
  view()->addSubview(quit);
}

void WiFiTransferViewController::onQuit(const id&) {
  stop();
  if (auto d = delegate()) d->settingViewControllerCloseWifiTransferViewController(self());
}

Ref<FontSelectViewController> FontSelectViewController::initWithDelegate_datasource(
    const Weak<FontSelectViewControllerDelegate>& delegate, const Weak<FontSelectViewControllerDatasource>& datasource) {
  init();
  delegate_ = delegate;
  datasource_ = datasource;
  return self();
}

void FontSelectViewController::registerMethods(NSMethodTable& t) {
  t.add("onClose:", &FontSelectViewController::onClose);
  t.add("onUpload:", &FontSelectViewController::onUpload);
}

void FontSelectViewController::viewDidLoad() {
  super::viewDidLoad();
  view()->setBackgroundColor(UIColor::whiteColor());
}

void FontSelectViewController::onClose(const id& sender) {
  if (auto d = delegate()) d->onCloseButtonClicked(sender);
}

void FontSelectViewController::onUpload(const id&) {
  if (auto d = delegate()) d->showWifiTransferViewController(self());
}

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
