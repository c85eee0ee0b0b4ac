#include "Classes/Bookshelf/Header/BookShelfAddMoreViewController.h"

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Categories/Header/NSBundle_QvLocalized.h"
#include "Classes/BaseModule/Categories/Header/QVControls_QVExtend.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/Graphics/Header/UIColor.h"
#include "Platform/UIKit/Header/UIDevice.h"
#include "Platform/UIKit/Header/UIToolbar.h"
#include "Platform/UIKit/Header/UIVisualEffectView.h"

namespace {

using NSBundle_QvLocalized::Localized;
Ref<UserSettings> Settings() {
  auto hub = AccountManager::sharedManager();
  return hub ? hub->userSetting() : nullptr;
}
}  // namespace

void BookShelfAddMoreViewController::registerMethods(NSMethodTable& t) {
  t.add("onPurchasedButtonClick:", &BookShelfAddMoreViewController::onPurchasedButtonClick);
  t.add("onShowLocalBooksOnlyButtonClick:", &BookShelfAddMoreViewController::onShowLocalBooksOnlyButtonClick);
  t.add("onWifiButtonClick:", &BookShelfAddMoreViewController::onWifiButtonClick);
  t.add("onSettingButtonClick:", &BookShelfAddMoreViewController::onSettingButtonClick);
}

Ref<BookShelfAddMoreViewController> BookShelfAddMoreViewController::init() {
  QVViewController::init();
  implements(&UIGestureRecognizerDelegate::gestureRecognizer_shouldReceiveTouch);
  return self();
}

void BookShelfAddMoreViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  view()->setBackgroundColor(UIColor::clearColor());
  const CGRect b = view()->bounds();
  const CGFloat W = b.size.width;
  blackView_ = UIView::alloc()->initWithFrame(b);
  blackView_->setBackgroundColor(UIColor::colorWithWhite_alpha(0, 0.2));
  blackView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  tapGesture_ = std::static_pointer_cast<UITapGestureRecognizer>(UITapGestureRecognizer::alloc()->init());
  tapGesture_->setDelegate(Weak<UIGestureRecognizerDelegate>(self()));
  blackView_->addGestureRecognizer(tapGesture_);
  view()->addSubview(blackView_);

  const CGRect panel = CGRectMake(0, b.size.height - kPanelHeight, W, kPanelHeight);
  auto version = UIDevice::currentDevice()->systemVersion();
  if (version && version->compare_options(NSString::fromUTF8("8.0"), NSNumericSearch) == NSOrderedAscending) {
    containerView_ = UIToolbar::alloc()->initWithFrame(panel);
  } else {
    auto blur = UIVisualEffectView::alloc()->initWithEffect(UIBlurEffect::effectWithStyle(UIBlurEffectStyleExtraLight));
    blur->setFrame(panel);
    containerView_ = blur;
  }
  const bool pad = QVLayoutBase::isPadIdiom();
  if (pad) {
    containerView_->setClipsToBounds(true);
    containerView_->layer()->setCornerRadius(12);
    containerView_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleTopMargin);
  } else {
    containerView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
  }
  view()->addSubview(containerView_);

  auto row = QVResourceObjects::shareObject()->borderImageForColor_type(UIColor::colorWithWhite_alpha(194 / 255.0, 1), 4);
  auto dark = UIColor::colorWithWhite_alpha(0.2, 1), grey = UIColor::colorWithWhite_alpha(0.6, 1);
  auto make = [&](CGFloat y, const char* title, SEL action) {
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setFrame(CGRectMake(16, y, W - 32, kRowHeight));
    button->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    button->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentLeft);
    button->setTitle_forState(Localized(title), UIControlStateNormal);
    button->setTitleColor_forState(dark, UIControlStateNormal);
    button->setTitleColor_forState(grey, UIControlStateHighlighted);
    UILabel_QVExtend::changeFontFzlth(button->titleLabel());
    UILabel_QVExtend::changeFontSize(button->titleLabel(), QVLayoutBase::getValuebyIPhone_iPad(14, 16));
    button->setBackgroundImage_forState(row, UIControlStateNormal);
    button->setBackgroundImage_forState(row, UIControlStateHighlighted);
    button->addTarget_action_forControlEvents(self(), action, UIControlEventTouchUpInside);
    containerView_->addSubview(button);
    return button;
  };
  purchasedButton_ = make(0, "STRING_BOOKSHELF_ADD_BOOK_WITH_PURCHASED", "onPurchasedButtonClick:");
  showLocalBooksOnlyButton_ = make(kRowHeight, "STRING_BOOKSHELF_MENU_LOCAL_ONLY", "onShowLocalBooksOnlyButtonClick:");
  wiftButton_ = make(2 * kRowHeight, "STRING_BOOKSHELF_ADD_BOOK_WITH_WIFI_TRANSFER", "onWifiButtonClick:");
  settingButton_ = make(3 * kRowHeight, "STRING_BOOKSHELF_ADD_BOOK_SETTING", "onSettingButtonClick:");
  auto& toggle = showLocalBooksOnlyButton_;
  toggle->setTitle_forState(Localized("STRING_BOOKSHELF_MENU_SHOW_ALL_BOOKS"), UIControlStateSelected);
  toggle->setTitle_forState(Localized("STRING_BOOKSHELF_MENU_SHOW_ALL_BOOKS"), UIControlStateSelected | UIControlStateHighlighted);
  toggle->setTitleColor_forState(dark, UIControlStateSelected);
  toggle->setTitleColor_forState(grey, UIControlStateSelected | UIControlStateHighlighted);
  toggle->setBackgroundImage_forState(row, UIControlStateSelected);
  toggle->setBackgroundImage_forState(row, UIControlStateSelected | UIControlStateHighlighted);
  auto settings = Settings();
  toggle->setSelected(settings && settings->bookShelfStatusFilter() == 1);
}

void BookShelfAddMoreViewController::preShowAnimation() {
  ++preShows;
  for (const auto& b : entries())
    if (b) b->setAutoresizingMask(UIViewAutoresizingNone);
}

void BookShelfAddMoreViewController::postShowAnimation() {
  ++postShows;
  for (const auto& b : entries())
    if (b) b->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
}

void BookShelfAddMoreViewController::onSetRoundRadius() {
  auto bg = backgroundView();
  if (!bg || bg->layer()->cornerRadius() <= 0) return;
  view()->setClipsToBounds(true);
  view()->layer()->setCornerRadius(bg->layer()->cornerRadius());
}

bool BookShelfAddMoreViewController::gestureRecognizer_shouldReceiveTouch(const Ref<UIGestureRecognizer>&,
                                                                          const Ref<UITouch>&) {
  if (auto d = delegate_.lock()) d->addMoreControllerDidClickCloseButton();
  return false;
}

void BookShelfAddMoreViewController::onShowLocalBooksOnlyButtonClick(const id&) {
  auto& toggle = showLocalBooksOnlyButton_;
  toggle->setSelected(!toggle->isSelected());
  if (auto settings = Settings()) {
    settings->setBookShelfStatusFilter(toggle->isSelected() ? 1 : 0);
    settings->save();
  }
  if (auto d = delegate_.lock()) d->addMoreControllerDidClickShowLocalBooksOnlyButton();
}
void BookShelfAddMoreViewController::onPurchasedButtonClick(const id&) {
  if (auto d = delegate_.lock()) d->addMoreControllerDidClickPurchasedButton();
}
void BookShelfAddMoreViewController::onWifiButtonClick(const id&) {
  if (auto d = delegate_.lock()) d->addMoreControllerDidClickWifiTransferButton();
}
void BookShelfAddMoreViewController::onSettingButtonClick(const id&) {
  if (auto d = delegate_.lock()) d->addMoreControllerDidClickSettingButton();
}
