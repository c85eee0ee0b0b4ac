#include "Classes/Account/Header/VkAccountViewControllers.h"

#include <algorithm>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/AccountSettings.h"
#include "Classes/Account/Header/SorvelAccount.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVToolbar.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSUserDefaults.h"
#include "Platform/UIKit/Header/UIScreen.h"

namespace {

Ref<NSString> localized(const char* key) { return NSLocalizedString(NSString::fromUTF8(key), nullptr); }

Ref<UIColor> accentColor() { return UIColor::colorWithRed_green_blue_alpha(0.16, 0.5, 0.73, 1); }

Ref<UITextField> makeField(const char* placeholderKey) {
  auto f = UITextField::alloc()->initWithFrame(CGRectZero);
  f->setBorderStyle(UITextBorderStyleRoundedRect);
  f->setPlaceholder(localized(placeholderKey));
  f->setFont(UIFont::systemFontOfSize(16));
  f->setAutocapitalizationType(UITextAutocapitalizationTypeNone);
  f->setAutocorrectionType(UITextAutocorrectionTypeNo);
  f->setClearButtonMode(UITextFieldViewModeWhileEditing);
  return f;
}

void tellFinished(const Weak<NSObject>& delegate, const Ref<UIViewController>& screen) {
  if (auto d = as<VkAccountViewControllerDelegate>(delegate)) d->accountViewControllerDidFinish(screen);
}

}  // namespace

// ------------------------------------------------------------ login form

void VkAccountLoginViewController::setIsLogin(bool b) {
  isLogin_ = b;
  if (isViewLoaded()) applyMode();
}

void VkAccountLoginViewController::loadView() {
  implements(&UITextFieldDelegate::textFieldShouldReturn);
  auto v = UIView::alloc()->initWithFrame(UIScreen::mainScreen()->bounds());
  v->setBackgroundColor(UIColor::colorWithWhite_alpha(0.96, 1));
  setView(v);

  email_ = makeField("ACCOUNT_EMAIL_PLACEHOLDER");
  email_->setKeyboardType(UIKeyboardTypeEmailAddress);
  email_->setReturnKeyType(UIReturnKeyDefault);
  password_ = makeField("ACCOUNT_PASSWORD_PLACEHOLDER");
  password_->setSecureTextEntry(true);
  password_->setReturnKeyType(UIReturnKeyGo);
  Weak<UITextFieldDelegate> me = std::static_pointer_cast<UITextFieldDelegate>(self());
  email_->setDelegate(me);
  password_->setDelegate(me);

  submit_ = UIButton::buttonWithType(UIButtonTypeCustom);
  submit_->setBackgroundColor(accentColor());
  submit_->setTitleColor_forState(UIColor::whiteColor(), UIControlStateNormal);
  submit_->setTitleColor_forState(UIColor::colorWithWhite_alpha(1, 0.5), UIControlStateDisabled);
  submit_->layer()->setCornerRadius(6);
  submit_->addTarget_action_forControlEvents(self(), "submit", UIControlEventTouchUpInside);

  message_ = UILabel::alloc()->initWithFrame(CGRectZero);
  message_->setFont(UIFont::systemFontOfSize(14));
  message_->setTextColor(UIColor::colorWithRed_green_blue_alpha(0.8, 0.15, 0.1, 1));
  message_->setTextAlignment(NSTextAlignmentCenter);
  message_->setNumberOfLines(0);

  for (const Ref<UIView>& sub : {Ref<UIView>(email_), Ref<UIView>(password_), Ref<UIView>(submit_),
                                 Ref<UIView>(message_)})
    v->addSubview(sub);
}

void VkAccountLoginViewController::viewDidLoad() {
  applyMode();
  layoutForm();
}

void VkAccountLoginViewController::viewWillAppear(bool) { layoutForm(); }

void VkAccountLoginViewController::viewDidLayoutSubviews() { layoutForm(); }

void VkAccountLoginViewController::applyMode() {
  const char* title = isLogin_ ? "ACCOUNT_LOGIN_TITLE" : "ACCOUNT_REGISTER_TITLE";
  setTitle(localized(title));
  submit_->setTitle_forState(localized(title), UIControlStateNormal);
  // A known address saves typing it again.
  if (isLogin_ && (!email_->text() || !email_->text()->length()))
    if (auto last = as<NSString>(NSUserDefaults::standardUserDefaults()->objectForKey(kLastLoginEmailDefaultsKey)))
      email_->setText(last);
}

void VkAccountLoginViewController::layoutForm() {
  CGRect b = view()->bounds();
  // A column of at most 360 points, centred, under the bar's room.
  CGFloat w = std::min<CGFloat>(360, b.size.width - 40);
  CGFloat x = std::floor((b.size.width - w) / 2);
  CGFloat y = 64 + 32;
  email_->setFrame(CGRectMake(x, y, w, 40));
  password_->setFrame(CGRectMake(x, y + 56, w, 40));
  submit_->setFrame(CGRectMake(x, y + 120, w, 44));
  message_->setFrame(CGRectMake(x, y + 180, w, 40));
}

bool VkAccountLoginViewController::textFieldShouldReturn(const Ref<UITextField>& field) {
  if (field == email_) {
    password_->becomeFirstResponder();
  } else {
    field->resignFirstResponder();
    submit();
  }
  return false;
}

void VkAccountLoginViewController::showMessage(const Ref<NSString>& key) {
  message_->setText(key ? NSLocalizedString(key, nullptr) : nullptr);
}

void VkAccountLoginViewController::submit() {
  if (submitting_) return;
  auto account = AccountManager::sharedManager()->account();
  if (!account) return;
  auto email = email_->text() ? email_->text() : ""_ns;
  auto password = password_->text() ? password_->text() : ""_ns;
  // The password goes to the request only; the field does not keep it.
  password_->setText(""_ns);
  showMessage(nullptr);
  submitting_ = true;
  submit_->setEnabled(false);
  Weak<VkAccountLoginViewController> weak = self();
  auto done = [weak](const Ref<NSString>& failure) {
    auto me = weak.lock();
    if (!me) return;
    me->submitting_ = false;
    me->submit_->setEnabled(true);
    if (failure) {
      me->showMessage(failure);
      return;
    }
    me->finish();
  };
  auto ok = [done] { done(nullptr); };
  auto fail = [done](const Ref<NSString>& key) { done(key ? key : "ACCOUNT_ERROR_MSG_UNKNOWN"_ns); };
  // A name without "@" is a passport account, the one kind with a cloud
  // shelf and cloud space; it signs in through the passport.
  if (isLogin_ && email->length() && !email->containsString("@"_ns))
    account->loginWithPassport_password_block_failBlock(email, password, ok, fail);
  else if (isLogin_)
    account->loginWithEmail_password_block_failBlock(email, password, ok, fail);
  else
    account->registerWithEmail_password_block_failBlock(email, password, ok, fail);
}

void VkAccountLoginViewController::finish() {
  if (completion_) {
    auto block = std::move(completion_);
    completion_ = nullptr;
    block();
  }
  tellFinished(delegate_, self());
}

void VkAccountLoginViewController::registerMethods(NSMethodTable& t) {
  t.add("submit", &VkAccountLoginViewController::submit);
}

// ----------------------------------------------- migration and editor

void VkAccountMigrateViewController::viewDidLoad() { setTitle(localized("ACCOUNT_MIGRATE_TITLE")); }

void VkAccountEditViewController::registerMethods(NSMethodTable& t) {
  t.add("onBackClicked:", &VkAccountEditViewController::onBackClicked);
}

// The navigation it is shown in hides its bar: the screen has its own.
void VkAccountEditViewController::viewDidLoad() {
  setTitle(localized("ACCOUNT_EDIT_TITLE"));
  auto root = view();
  root->setBackgroundColor(UIColor::colorWithWhite_alpha(242 / 255.0, 1));
  const CGFloat W = root->bounds().size.width;
  const CGFloat status = QVLayoutBase::getValuebyIPhone_iPad(20, 0);
  const CGFloat tall = QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(44, 56, 58);
  auto bar = UIView::alloc()->initWithFrame(CGRectMake(0, 0, W, status + tall));
  bar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  root->addSubview(bar);
  backButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
  backButton_->setFrame(CGRectMake(0, status + std::round((tall - 32) / 2), 70, 32));
  backButton_->addTarget_action_forControlEvents(self(), "onBackClicked:", UIControlEventTouchUpInside);
  bar->addSubview(backButton_);
  titleLabel_ = UILabel::alloc()->initWithFrame(CGRectMake(70, status, W - 140, tall));
  titleLabel_->setText(localized("ACCOUNT_EDIT_TITLE"));
  titleLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  bar->addSubview(titleLabel_);
  UIView_QVExtend::makeSeperateToolbarWithTitle_leftBackButton(bar, titleLabel_, backButton_);

  // The account signed in: its nickname, else its address.
  auto row = UIView::alloc()->initWithFrame(CGRectMake(0, status + tall + 20, W, 44));
  row->setBackgroundColor(UIColor::whiteColor());
  row->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  root->addSubview(row);
  nameLabel_ = UILabel::alloc()->initWithFrame(CGRectMake(16, 0, W - 32, 44));
  nameLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  nameLabel_->setFont(QVResourceObjects::createFontNamedFzlthWithSize(QVLayoutBase::getValuebyIPhone_iPad(14, 16)));
  auto hub = AccountManager::sharedManager();
  auto account = hub ? hub->accountSetting() : nullptr;
  if (account) {
    auto nick = account->userNickname();
    nameLabel_->setText(nick && nick->length() ? NSString::stringWithFormat("%@  %@", nick, account->userEmailOrEmpty())
                                               : account->userEmailOrEmpty());
  }
  row->addSubview(nameLabel_);
}

void VkAccountEditViewController::onBackClicked(const id&) {
  if (auto d = as<VkAccountEditViewControllerDelegate>(delegate_)) {
    d->accountEditViewControllerDidClose(self());
    return;
  }
  auto nav = navigationController();
  if (nav && nav->viewControllers()->count() > 1) {
    nav->popViewControllerAnimated(true);
    return;
  }
  auto shown = nav ? Ref<UIViewController>(nav) : Ref<UIViewController>(self());
  if (auto presenter = shown->presentingViewController()) presenter->dismissViewControllerAnimated_completion(true, nullptr);
}
