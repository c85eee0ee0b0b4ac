#include "Classes/Setting/Header/SettingViewController.h"

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/AccountSettings.h"
#include "Classes/Account/Header/SorvelAccount.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Categories/Header/NSBundle_QvLocalized.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVToolbar.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/Bookshelf/UserGuide/Header/UserGuide.h"
#include "Classes/Fonts/Header/FontManager.h"
#include "Classes/Reader/ChildScreens/Header/WiFiTransferViewController.h"
#include "Classes/Reader/SettingBase/Header/SettingViewDelegate.h"
#include "Platform/Foundation/Header/RunLoop.h"
#include "Platform/Graphics/Header/UIColor.h"
#include "Platform/UIKit/Header/UIGestureRecognizer.h"
#include "Platform/UIKit/Header/UIResponder.h"

namespace {

using NSBundle_QvLocalized::Localized;

std::mutex gMakersMutex;
SettingViewController::ScreenMaker gMakers[2];

SettingViewController::ScreenMaker MakerOf(SettingViewController::PushedScreen screen) {
  std::lock_guard<std::mutex> lock(gMakersMutex);
  return gMakers[screen];
}
}  // namespace

void SettingViewController::setScreenMaker(PushedScreen screen, ScreenMaker maker) {
  std::lock_guard<std::mutex> lock(gMakersMutex);
  gMakers[screen] = std::move(maker);
}

void SettingViewController::registerMethods(NSMethodTable& t) {
  t.add("onShelfModeRowClick:", &SettingViewController::onShelfModeRowClick);
  t.add("onClassicBookshelfChanged:", &SettingViewController::onClassicBookshelfChanged);
  t.add("onFontClick:", &SettingViewController::onFontClick);
  t.add("onWifiTransferClick:", &SettingViewController::onWifiTransferClick);
  t.add("onShareSettingClick:", &SettingViewController::onShareSettingClick);
  t.add("onAutoPayClick:", &SettingViewController::onAutoPayClick);
  t.add("onAboutClick:", &SettingViewController::onAboutClick);
  t.add("onBackClicked:", &SettingViewController::onBackClicked);
  t.add("onLogoutClick:", &SettingViewController::onLogoutClick);
  t.add("onEdgeSwiped:", &SettingViewController::onEdgeSwiped);
}

Ref<NSString> SettingViewController::shelfModeText() {
  auto settings = AccountManager::sharedManager()->userSetting();
  const bool classic = settings && settings->bookShelfViewMode() == 1;
  return Localized(classic ? "STRING_SETTINGVIEW_BASIC_BOOKSHELF_CLASSIC" : "STRING_SETTINGVIEW_BASIC_BOOKSHELF_SIMPLE");
}

void SettingViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  setTitle(Localized("STRING_SETTINGVIEW_TITLE"));
  view()->setBackgroundColor(UIColor::colorWithWhite_alpha(242 / 255.0, 1));
  const CGFloat W = view()->bounds().size.width;
  const CGFloat top = QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(64, 76, 58);
  // The bar every screen of the sheet has: its title and the way back.
  {
    const CGFloat status = QVLayoutBase::getValuebyIPhone_iPad(20, 0);
    const CGFloat tall = top - status;
    topBar_ = UIView::alloc()->initWithFrame(CGRectMake(0, 0, W, top));
    topBar_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    view()->addSubview(topBar_);
    backButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
    backButton_->setFrame(CGRectMake(0, status + std::round((tall - 32) / 2), 70, 32));
    backButton_->addTarget_action_forControlEvents(self(), "onBackClicked:", UIControlEventTouchUpInside);
    topBar_->addSubview(backButton_);
    titleLabel_ = UILabel::alloc()->initWithFrame(CGRectMake(70, status, W - 140, tall));
    titleLabel_->setText(Localized("STRING_SETTINGVIEW_TITLE"));
    titleLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    topBar_->addSubview(titleLabel_);
    UIView_QVExtend::makeSeperateToolbarWithTitle_leftBackButton(topBar_, titleLabel_, backButton_);
    auto edge = UIScreenEdgePanGestureRecognizer::new_();
    edge->setEdges(UIRectEdgeLeft);
    edge->addTarget_action(self(), "onEdgeSwiped:");
    view()->addGestureRecognizer(edge);
    Weak<SettingViewController> weak = std::static_pointer_cast<SettingViewController>(self());
    RunLoop::main().post([weak] {
      if (auto me = weak.lock()) me->takeKeys();
    });
  }
  auto font = QVResourceObjects::createFontNamedFzlthWithSize(QVLayoutBase::getValuebyIPhone_iPad(14, 16));
  auto makeRow = [&](CGFloat y, const char* title, Ref<UILabel>* value, SEL action = nullptr) {
    auto row = UIButton::buttonWithType(UIButtonTypeCustom);
    row->setFrame(CGRectMake(0, y, W, 44));
    row->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    row->setBackgroundColor(UIColor::whiteColor());
    auto label = UILabel::alloc()->initWithFrame(CGRectMake(16, 0, W / 2, 44));
    label->setFont(font);
    label->setText(Localized(title));
    row->addSubview(label);
    *value = UILabel::alloc()->initWithFrame(CGRectMake(W / 2, 0, W / 2 - 16, 44));
    (*value)->setFont(font);
    (*value)->setTextAlignment(NSTextAlignmentRight);
    (*value)->setTextColor(UIColor::colorWithWhite_alpha(0.6, 1));
    (*value)->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    row->addSubview(*value);
    if (action) {
      row->addTarget_action_forControlEvents(self(), action, UIControlEventTouchUpInside);
      auto arrow = UILabel::alloc()->initWithFrame(CGRectMake(W - 24, 0, 12, 44));
      arrow->setFont(font);
      arrow->setText("›"_ns);
      arrow->setTextColor(UIColor::colorWithWhite_alpha(0.7, 1));
      arrow->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
      row->addSubview(arrow);
      (*value)->setFrame(CGRectMake(W / 2, 0, W / 2 - 30, 44));
    }
    view()->addSubview(row);
    return row;
  };
  Ref<UILabel> unused;
  CGFloat y = top + 20;
  // The signed-in account and its sign-out.
  auto hub = AccountManager::sharedManager();
  auto account = hub ? hub->accountSetting() : nullptr;
  if (hub && hub->isLoggedIn() && account && !account->isAnonymous()) {
    accountRow_ = makeRow(y, "STRING_SETTINGVIEW_ACCOUNT", &accountLabel_);
    auto nick = account->userNickname();
    accountLabel_->setText(nick && nick->length() ? nick : account->userEmailOrEmpty());
    Ref<UILabel> title;
    logoutRow_ = makeRow(y += 45, "STRING_SETTINGVIEW_LOGOUT", &title, "onLogoutClick:");
    auto parts = logoutRow_->subviews();
    for (const id& o : *parts)
      if (auto label = as<UILabel>(o)) {
        label->setTextColor(UIColor::colorWithRed_green_blue_alpha(0.85, 0.2, 0.2, 1));
        if (label->text() && label->text()->isEqualToString("›"_ns)) label->setHidden(true);
      }
    y += 64;
  }
  shelfModeRow_ = makeRow(y, "STRING_SETTINGVIEW_BASIC_BOOKSHELF", &shelfModeLabel_, "onShelfModeRowClick:");
  shelfModeLabel_->setText(shelfModeText());
  makeRow(y += 45, "STRING_SETTINGVIEW_BASIC_READING_PREFERENCES", &readingPreferenceLabel_);
  readingPreferenceLabel_->setText(getReadingPreferenceString());
  fontRow_ = makeRow(y += 64, "STRING_SETTINGVIEW_FONTS", &fontLabel_, "onFontClick:");
  if (auto settings = AccountManager::sharedManager()->userSetting())
    if (auto chinese = settings->currentChineseFontName())
      fontLabel_->setText(app_fonts::FontManager::displayNameOf(chinese));
  wifiRow_ = makeRow(y += 45, "STRING_SETTINGVIEW_WIFI_TRANSFER", &unused, "onWifiTransferClick:");
  shareRow_ = makeRow(y += 64, "STRING_SETTINGVIEW_SHARE_ACCOUNTS", &unused, "onShareSettingClick:");
  autoPayRow_ = makeRow(y += 45, "STRING_SETTINGVIEW_AUTO_PAY", &unused, "onAutoPayClick:");
  aboutRow_ = makeRow(y += 64, "STRING_SETTINGVIEW_ABOUT", &unused, "onAboutClick:");
}

void SettingViewController::viewDidAppear(bool animated) {
  QVViewController::viewDidAppear(animated);
  takeKeys();
}

void SettingViewController::viewDidDisappear(bool animated) {
  QVViewController::viewDidDisappear(animated);
  if (isFirstResponder()) resignFirstResponder();
}

// Escape reaches the sheet while it is the screen shown. A sheet presented
// as a panel gets no appearance calls: it takes the keys once it is shown.
void SettingViewController::takeKeys() {
  auto nav = navigationController();
  if (isViewLoaded() && view()->window() && (!nav || nav->topViewController() == self())) becomeFirstResponder();
}

Ref<NSArray> SettingViewController::keyCommands() {
  return NSArray::of({UIKeyCommand::keyCommandWithInput_modifierFlags_action(UIKeyInputEscape, 0, "onBackClicked:")});
}

void SettingViewController::onEdgeSwiped(const Ref<UIGestureRecognizer>& recognizer) {
  if (recognizer && recognizer->state() == UIGestureRecognizerStateEnded) onBackClicked(recognizer);
}

// Back to where the sheet came from: the screen that opened it closes it,
// or the navigation it was pushed on goes back.
void SettingViewController::onBackClicked(const id&) {
  if (!isViewLoaded() || !view()->window()) return;
  auto nav = navigationController();
  if (nav && nav->topViewController() != self()) return;
  if (auto d = std::dynamic_pointer_cast<SettingViewDelegate>(delegate())) {
    d->settingViewControllerCloseClick(self());
    return;
  }
  if (nav && nav->viewControllers()->count() > 1) {
    nav->popViewControllerAnimated(true);
    return;
  }
  auto shown = nav ? Ref<UIViewController>(nav) : Ref<UIViewController>(self());
  if (auto presenter = shown->presentingViewController()) presenter->dismissViewControllerAnimated_completion(true, nullptr);
}

void SettingViewController::onLogoutClick(const id&) {
  Weak<SettingViewController> weak = std::static_pointer_cast<SettingViewController>(self());
  QVAlertViewController::alertViewWithTitle_message_cancelButtonTitle_otherButtonTitles_onDismiss_onCancel(
      Localized("STRING_SETTINGVIEW_LOGOUT"), Localized("STRING_SETTINGVIEW_LOGOUT_CONFIRM"), Localized("STRING_CANCEL"),
      NSArray::of({Localized("STRING_SETTINGVIEW_LOGOUT")}),
      [weak](int32_t) {
        auto hub = AccountManager::sharedManager();
        auto account = hub ? hub->account() : nullptr;
        if (!account) return;
        account->logoutWithBlock([weak] {
          auto me = weak.lock();
          if (!me) return;
          // The screen that opened the sheet closes it and its panels.
          if (auto d = std::dynamic_pointer_cast<SettingViewDelegate>(me->delegate()))
            d->settingViewControllerAccountLogoutFinish(me);
          else
            me->onBackClicked(nullptr);
        });
      },
      nullptr);
}

void SettingViewController::push(const Ref<UIViewController>& screen) {
  if (!screen) return;
  if (auto nav = navigationController()) nav->pushViewController_animated(screen, true);
}

void SettingViewController::onFontClick(const id&) {
  auto me = std::static_pointer_cast<SettingViewController>(self());
  push(FontSelectViewController::alloc()->initWithDelegate_datasource(
      std::static_pointer_cast<FontSelectViewControllerDelegate>(me), {}));
}

void SettingViewController::onCloseButtonClicked(const id&) {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
  if (auto settings = AccountManager::sharedManager()->userSetting())
    if (auto chinese = settings->currentChineseFontName(); chinese && fontLabel_)
      fontLabel_->setText(app_fonts::FontManager::displayNameOf(chinese));
}

void SettingViewController::showWifiTransferViewController(const Ref<UIViewController>&) {
  push(WiFiTransferViewController::alloc()->initWithWifiTransferType(1));
}

void SettingViewController::onWifiTransferClick(const id&) {
  push(WiFiTransferViewController::alloc()->initWithWifiTransferType(0));
}

void SettingViewController::onShareSettingClick(const id&) {
  auto accounts = ShareSettingViewController::new_();
  accounts->setDelegate(Weak<ShareSettingViewControllerDelegate>(std::static_pointer_cast<SettingViewController>(self())));
  push(accounts);
}

void SettingViewController::shareSettingViewControllerBackClicked(const Ref<ShareSettingViewController>&) {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void SettingViewController::onAutoPayClick(const id&) {
  if (auto make = MakerOf(kAutoPayScreen)) push(make(std::static_pointer_cast<SettingViewController>(self())));
}

void SettingViewController::onAboutClick(const id&) {
  if (auto make = MakerOf(kAboutScreen)) push(make(std::static_pointer_cast<SettingViewController>(self())));
}

void SettingViewController::onShelfModeRowClick(const id&) {
  auto chooser = BookshelfModeViewController::new_();
  chooser->setDelegate(Weak<BookshelfModeViewControllerDelegate>(self()));
  if (auto nav = navigationController()) nav->pushViewController_animated(chooser, true);
}

void SettingViewController::bookshelfModeViewControllerDidBackClicked(const Ref<BookshelfModeViewController>&) {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void SettingViewController::bookshelfModeViewControllerDidOKClicked(const Ref<BookshelfModeViewController>&) {
  if (shelfModeLabel_) shelfModeLabel_->setText(shelfModeText());
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

Ref<NSString> SettingViewController::getReadingPreferenceString() {
  auto guide = AccountManager::sharedManager()->userGuide();
  if (!guide) return NSString::string();
  if (guide->classifyType() == 1) return Localized("STRING_SETTINGVIEW_BASIC_READING_PREFERENCES_PUBLISH");
  if (guide->classifyType() == 2 && guide->fictionType() == 1) return Localized("STRING_SETTINGVIEW_BASIC_READING_PREFERENCES_MALE");
  if (guide->classifyType() == 2 && guide->fictionType() == 2) return Localized("STRING_SETTINGVIEW_BASIC_READING_PREFERENCES_FEMALE");
  return NSString::string();
}
