#include "Classes/Reader/ChildScreens/Header/ChildScreens.h"

#include <algorithm>

#include "Classes/BaseModule/Categories/Header/UIButton_QVExtend.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/BaseModule/Views/Header/QVBackgroundView.h"
#include "Platform/UIKit/Header/UIApplication.h"
#include "Platform/UIKit/Header/UIDevice.h"
#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UILabel.h"

namespace {

Ref<NSString> text(const char* key) { return NSLocalizedString(NSString::fromUTF8(key), nullptr); }

bool IsPad() { return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad; }

Ref<UILabel> ChoiceLabel(const char* key, CGRect frame, CGFloat size, CGFloat grey) {
  auto label = UILabel::alloc()->initWithFrame(frame);
  label->setText(text(key));
  label->setFont(QVResourceObjects::createFontNamedFzlthWithSize(size));
  label->setTextAlignment(NSTextAlignmentCenter);
  label->setTextColor(UIColor::colorWithWhite_alpha(grey / 255.0, 1));
  label->setBackgroundColor(UIColor::clearColor());
  label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleBottomMargin);
  return label;
}

}  // namespace

Ref<ExportNotesViewController> ExportNotesViewController::init() {
  QVViewController::init();
  return self();
}

void ExportNotesViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  const bool pad = IsPad();
  const bool landscape = UIInterfaceOrientationIsLandscape(UIApplication::sharedApplication()->statusBarOrientation());
  const CGFloat w = pad ? 320 : landscape ? QVLayoutBase::getViewHeightOfIPhone() : QVLayoutBase::getViewWidthOfIPhone();
  auto root = view();
  root->setBackgroundColor(UIColor::clearColor());
  root->setBounds(CGRectMake(0, 0, w, 188));
  root->setFrame(CGRectMake(root->frame().origin.x, root->frame().origin.y, w, 188));
  if (!pad && !isPopStyle_) {
    if (auto shadow = QVResourceObjects::imageForName("bg_bottomlayer_upshadow"_ns)) {
      const CGFloat s = shadow->size().height;
      auto v = UIImageView::alloc()->initWithImage(shadow);
      v->setFrame(CGRectMake(0, -s, root->frame().size.width, s));
      v->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
      root->addSubview(v);
    }
  }
  auto bg = backgroundView();
  bg->setBackgroundImage(QVResourceObjects::imageForName("bg_bottomlayer"_ns));
  if (pad || isPopStyle_) {
    bg->layer()->setMasksToBounds(true);
    bg->layer()->setCornerRadius(6);
  }

  const CGFloat b = (w - 96) / 3;
  const CGFloat t = QVLayoutBase::getValuebyIPhone6plus_other(16, 14);
  root->addSubview(ChoiceLabel("STRING_READING_EXPORT_DIGEST", CGRectMake(0, 12, w, t), t, 51));
  auto choice = [&](const char* image, CGFloat x, const char* action) {
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setFrame(CGRectMake(x, 48, 48, 48));
    button->setImage_forState(QVResourceObjects::imageForName(NSString::fromUTF8(image)), UIControlStateNormal);
    button->addTarget_action_forControlEvents(self(), SEL(action), UIControlEventTouchUpInside);
    root->addSubview(button);
    return button;
  };
  choice("share_email", b, "onEmail:");
  root->addSubview(ChoiceLabel("STRING_EMAIL", CGRectMake(b - 2, 101, 52, 13), 11, 85));
  choice("share_evernote", 2 * b + 48, "onEvernote:");
  root->addSubview(ChoiceLabel("STRING_EVERNOTE", CGRectMake(2 * b + 46, 101, 52, 13), 11, 85));

  auto cancel = UIButton::buttonWithType(UIButtonTypeCustom);
  cancel->setFrame(CGRectMake(15, 128, w - 30, 46));
  cancel->setTitle_forState(text("STRING_CANCEL"), UIControlStateNormal);
  cancel->titleLabel()->setFont(QVResourceObjects::createFontNamedFzlthWithSize(t));
  UIButton_QVExtend::makeFlatButtonWithStyle(cancel, 9);
  cancel->addTarget_action_forControlEvents(self(), SEL("onCancel:"), UIControlEventTouchUpInside);
  root->addSubview(cancel);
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
