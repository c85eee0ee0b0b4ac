#include "Classes/Reader/ChildScreens/Header/ChildScreens.h"

#include "Platform/UIKit/Header/UIButton.h"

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
