#include "Classes/Reader/ChildScreens/Header/ChildScreens.h"

#include <algorithm>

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

// A white page with a title line and a close button in its top bar.
void buildPlainPage(const Ref<UIViewController>& screen, const Ref<NSString>& title, SEL close) {
  auto v = screen->view();
  v->setBackgroundColor(UIColor::whiteColor());
  CGSize s = v->bounds().size;
  auto label = UILabel::alloc()->initWithFrame(CGRectMake(60, 20, std::max(0.0, s.width - 120), 44));
  label->setTextAlignment(NSTextAlignmentCenter);
  label->setText(title);
  label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  v->addSubview(label);
  auto button = UIButton::buttonWithType(UIButtonTypeCustom);
  button->setFrame(CGRectMake(0, 20, 60, 44));
  button->addTarget_action_forControlEvents(screen, close, UIControlEventTouchUpInside);
  v->addSubview(button);
}

}  // namespace

Ref<QVReferenceLibraryViewController> QVReferenceLibraryViewController::initWithTerm(const Ref<NSString>& term) {
  init();
  term_ = term ? term : ""_ns;
  return self();
}

void QVReferenceLibraryViewController::registerMethods(NSMethodTable& t) {
  t.add("onClose:", &QVReferenceLibraryViewController::onClose);
}

void QVReferenceLibraryViewController::viewDidLoad() {
  super::viewDidLoad();
  buildPlainPage(self(), term_, "onClose:");
}

void QVReferenceLibraryViewController::onClose(const id&) {
  if (auto d = delegate()) d->disimissQVReferenceLibraryViewController_animated_completion(self(), true, nullptr);
}

void DictSelectViewController::registerMethods(NSMethodTable& t) {
  t.add("onClose:", &DictSelectViewController::onClose);
}

void DictSelectViewController::viewDidLoad() {
  super::viewDidLoad();
  buildPlainPage(self(), nullptr, "onClose:");
}

void DictSelectViewController::onClose(const id&) {
  if (auto d = delegate()) d->dictSelectViewControllerDidClose(std::static_pointer_cast<DictSelectViewController>(self()));
}

void TtsConfigViewController::registerMethods(NSMethodTable& t) {
  t.add("onClose:", &TtsConfigViewController::onClose);
}

void TtsConfigViewController::viewDidLoad() {
  super::viewDidLoad();
  view()->setFrame(CGRectMake(0, 0, 320, 180));
  buildPlainPage(self(), nullptr, "onClose:");
}

void TtsConfigViewController::onClose(const id&) {
  if (auto d = delegate()) d->ttsConfigViewControllerDidClose(std::static_pointer_cast<TtsConfigViewController>(self()));
}
