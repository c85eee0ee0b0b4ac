#include "Classes/Bookshelf/Header/BookShelfAddMoreViewController.h"

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Platform/Graphics/Header/UIColor.h"

namespace {
Ref<NSString> Text(const char* key) { return NSLocalizedString(NSString::fromUTF8(key), nullptr); }
constexpr CGFloat kRow = 50;
}  // namespace

void BookShelfAddMoreViewController::registerMethods(NSMethodTable& t) {
  t.add("onLocalOnly:", &BookShelfAddMoreViewController::onLocalOnly);
  t.add("onPurchased:", &BookShelfAddMoreViewController::onPurchased);
  t.add("onWifi:", &BookShelfAddMoreViewController::onWifi);
  t.add("onSetting:", &BookShelfAddMoreViewController::onSetting);
  t.add("onClose:", &BookShelfAddMoreViewController::onClose);
}

void BookShelfAddMoreViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  view()->setBackgroundColor(UIColor::clearColor());
  const CGRect b = view()->bounds();
  blackView_ = UIView::alloc()->initWithFrame(b);
  blackView_->setBackgroundColor(UIColor::colorWithWhite_alpha(0, 0.5));
  blackView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  blackView_->addGestureRecognizer(UITapGestureRecognizer::alloc()->initWithTarget_action(self(), "onClose:"));
  view()->addSubview(blackView_);

  const char* keys[] = {"STRING_BOOKSHELF_SHOW_LOCAL_BOOKS_ONLY", "STRING_BOOKSHELF_PURCHASED_BOOKS",
                        "STRING_BOOKSHELF_WIFI_TRANSFER", "STRING_BOOKSHELF_SETTING", "STRING_CLOSE"};
  const char* actions[] = {"onLocalOnly:", "onPurchased:", "onWifi:", "onSetting:", "onClose:"};
  const CGFloat width = QVLayoutBase::isPadIdiom() ? 320 : b.size.width;
  containerView_ = UIView::alloc()->initWithFrame(CGRectMake(0, 0, width, kRow * 5));
  containerView_->setBackgroundColor(UIColor::whiteColor());
  containerView_->setClipsToBounds(true);
  view()->addSubview(containerView_);
  auto settings = AccountManager::sharedManager()->userSetting();
  for (int i = 0; i < 5; ++i) {
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setFrame(CGRectMake(0, kRow * i, width, kRow));
    button->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    button->setTitle_forState(Text(keys[i]), UIControlStateNormal);
    button->setTitleColor_forState(UIColor::colorWithWhite_alpha(0.3, 1), UIControlStateNormal);
    button->setTitleColor_forState(UIColor::colorWithRed_green_blue_alpha(114 / 255.0, 173 / 255.0, 216 / 255.0, 1),
                                   UIControlStateSelected);
    button->addTarget_action_forControlEvents(self(), actions[i], UIControlEventTouchUpInside);
    containerView_->addSubview(button);
    entries_.push_back(button);
  }
  entries_[0]->setSelected(settings && settings->bookShelfStatusFilter() == 1);
}

void BookShelfAddMoreViewController::onLocalOnly(const id&) {
  if (auto settings = AccountManager::sharedManager()->userSetting()) {
    settings->setBookShelfStatusFilter(settings->bookShelfStatusFilter() == 1 ? 0 : 1);
    settings->save();
  }
  if (auto d = delegate_.lock()) d->addMoreControllerDidClickShowLocalBooksOnlyButton();
}
void BookShelfAddMoreViewController::onPurchased(const id&) {
  if (auto d = delegate_.lock()) d->addMoreControllerDidClickPurchasedButton();
}
void BookShelfAddMoreViewController::onWifi(const id&) {
  if (auto d = delegate_.lock()) d->addMoreControllerDidClickWifiTransferButton();
}
void BookShelfAddMoreViewController::onSetting(const id&) {
  if (auto d = delegate_.lock()) d->addMoreControllerDidClickSettingButton();
}
void BookShelfAddMoreViewController::onClose(const id&) {
  if (auto d = delegate_.lock()) d->addMoreControllerDidClickCloseButton();
}

void BookShelfPreferenceViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  view()->setFrame(CGRectMake(0, 0, QVLayoutBase::getValuebyIPhone_iPad(320, 500), 260));
  view()->setBackgroundColor(UIColor::whiteColor());
}

void QVUserBooksViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  view()->setBackgroundColor(UIColor::whiteColor());
  auto title = UILabel::alloc()->initWithFrame(CGRectMake(0, 20, view()->bounds().size.width, 44));
  title->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  title->setTextAlignment(NSTextAlignmentCenter);
  title->setText(Text("STRING_BOOKSHELF_PURCHASED_BOOKS"));
  setTitle(title->text());
  view()->addSubview(title);
}
