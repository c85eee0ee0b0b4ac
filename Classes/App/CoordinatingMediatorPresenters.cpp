// The account panels, the account check before an operation, the app
// update offer, the font download prompt and the window's night dimming.
#include <cmath>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/AccountSettings.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/Account/Header/VkAccountViewControllers.h"
#include "Classes/App/Header/CoordinatingMediator.h"
#include "Classes/BaseModule/Categories/Header/QVUtility.h"
#include "Classes/BaseModule/Controls/Header/QVNavViewController.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/BaseModule/Views/Header/UIView_QVNightMode.h"
#include "Classes/Purchase/Header/RestoreVelcoinViewController.h"
#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"
#include "Classes/Reader/SettingBase/Header/QVForSettingViewController.h"
#include "Classes/Setting/Header/SettingViewController.h"
#include "Platform/Net/Header/Reachability.h"
#include "Platform/UIKit/Header/UIApplication.h"
#include "Platform/UIKit/Header/UIDevice.h"
#include "Platform/UIKit/Header/UIScreen.h"

namespace {

Ref<NSString> L(const char* key) { return NSLocalizedString(NSString::fromUTF8(key), nullptr); }

bool isTablet() { return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad; }

// The phone view's short side (width upright), and its long side.
CGSize phoneView() {
  auto s = UIScreen::mainScreen()->bounds().size;
  return CGSizeMake(std::min(s.width, s.height), std::max(s.width, s.height));
}

CGSize panelSize() {
  auto p = phoneView();
  return CGSizeMake(QVLayoutBase::getValuebyIPhone_iPad(static_cast<float>(p.width), 500),
                    QVLayoutBase::getValuebyIPhone_iPad(static_cast<float>(p.height), 600));
}

Ref<UserSettings> settings() { return AccountManager::sharedManager()->userSetting(); }

}  // namespace

Ref<UIViewController> CoordinatingMediator::currentQVForSettingViewController() const {
  auto active = activeViewController();
  if (as<QVForSettingViewController>(active)) return active;
  return main_;
}

Ref<UIViewController> CoordinatingMediator::currentViewControllerForLoginViewController() const {
  return activeControllerType_ == 4 && reading_ ? reading_ : main_;
}

void CoordinatingMediator::presentPanel(const Ref<QVForSettingViewController>& presenter,
                                        const Ref<QVViewController>& wrapper) {
  if (isTablet()) {
    const CGSize size = panelSize();
    auto host = presenter->settingInView();
    auto active = activeViewController();
    // Centred over the screen in front, in the host's coordinates: the host
    // may start above it (the main screen's bar), which put the panel that
    // far off the middle.
    CGRect area = host->bounds();
    if (active && active->view() && active->view()->window() && active->view()->window() == host->window())
      area = active->view()->convertRect_toView(active->view()->bounds(), host);
    const CGRect rect = CGRectMake(area.origin.x + std::trunc((area.size.width - size.width) / 2),
                                   area.origin.y + std::trunc((area.size.height - size.height) / 2), size.width,
                                   size.height);
    presenter->modalController_withRect_roundRect_inView_canTapDismissModal(wrapper, rect, true, host, false);
  } else {
    presenter->clearAll();
    presenter->presentViewController_animated_completion(wrapper, true, nullptr);
  }
}

bool CoordinatingMediator::isVkAccountLoginPresenting() const {
  auto presenter = as<QVForSettingViewController>(currentQVForSettingViewController());
  if (!presenter) return false;
  if (isTablet()) {
    auto modal = as<QVNavViewController>(presenter->modalController());
    return modal && as<VkAccountLoginViewController>(modal->rootViewController());
  }
  auto shown = as<QVNavViewController>(presenter->presentedViewController());
  return shown && as<VkAccountLoginViewController>(shown->rootViewController());
}

namespace {

// The login's answer, given once: YES from the screen's completion, NO
// when the screen goes without having run it (it holds the only copy).
struct LoginAnswer {
  std::function<void(bool)> done;
  void give(bool yes) {
    if (!done) return;
    auto d = std::move(done);
    done = nullptr;
    d(yes);
  }
  ~LoginAnswer() { give(false); }
};

}  // namespace

void CoordinatingMediator::showVkAccountLoginViewControllerWithCompletion(std::function<void(bool)> completion) {
  presentLogin(std::move(completion), nullptr);
}

void CoordinatingMediator::presentLogin(std::function<void(bool)> completion, const Ref<NSString>& messageKey) {
  auto presenter = as<QVForSettingViewController>(currentViewControllerForLoginViewController());
  // One login at a time.
  if (!presenter || loginIsUp(presenter)) {
    if (completion) completion(false);
    return;
  }
  auto answer = std::make_shared<LoginAnswer>();
  answer->done = std::move(completion);
  hideAllPopControllerWithAnimated(false);
  const CGSize size = panelSize();
  auto login = std::static_pointer_cast<VkAccountLoginViewController>(VkAccountLoginViewController::alloc()->init());
  login->setDelegate(presenter);
  login->setIsRootPage(true);
  login->setIsLogin(true);
  login->view()->setBounds(CGRectMake(0, 0, size.width, size.height));
  login->setCompletionBlock([answer] { answer->give(true); });
  if (messageKey) login->showMessage(messageKey);
  showAccountPanel(presenter, login);
}

bool CoordinatingMediator::loginIsUp(const Ref<QVForSettingViewController>& presenter) const {
  if (isTablet()) {
    auto modal = as<QVNavViewController>(presenter->modalController());
    if (modal && as<VkAccountLoginViewController>(modal->rootViewController())) return true;
  }
  auto shown = as<QVNavViewController>(presenter->presentedViewController());
  return shown && as<VkAccountLoginViewController>(shown->rootViewController());
}

void CoordinatingMediator::showAccountPanel(const Ref<QVForSettingViewController>& presenter,
                                            const Ref<UIViewController>& screen) {
  auto wrapper = std::static_pointer_cast<QVNavViewController>(QVNavViewController::alloc()->initWithRootController(screen));
  wrapper->view()->setBackgroundColor(QVResourceObjects::shareObject()->popoverBgColor());
  if (isTablet()) wrapper->view()->setBounds(screen->view()->bounds());
  presentPanel(presenter, wrapper);
}

void CoordinatingMediator::showSettingViewController() {
  auto presenter = as<QVForSettingViewController>(currentQVForSettingViewController());
  if (!presenter) return;
  hideAllPopControllerWithAnimated(false);
  const CGSize size = panelSize();
  auto settings = std::static_pointer_cast<SettingViewController>(SettingViewController::alloc()->init());
  settings->setDelegate(Weak<NSObject>(presenter));
  settings->view()->setBounds(CGRectMake(0, 0, size.width, size.height));
  showAccountPanel(presenter, settings);
}

void CoordinatingMediator::showSignupViewController() {
  auto presenter = as<QVForSettingViewController>(currentQVForSettingViewController());
  if (!presenter) return;
  hideAllPopControllerWithAnimated(false);
  const CGSize size = panelSize();
  auto signup = std::static_pointer_cast<VkAccountLoginViewController>(VkAccountLoginViewController::alloc()->init());
  signup->setDelegate(presenter);
  signup->setIsRootPage(true);
  signup->setIsLogin(false);
  signup->view()->setBounds(CGRectMake(0, 0, size.width, size.height));
  showAccountPanel(presenter, signup);
}

void CoordinatingMediator::showAccountMigrateViewController() {
  auto presenter = as<QVForSettingViewController>(currentQVForSettingViewController());
  if (!presenter) return;
  hideAllPopControllerWithAnimated(false);
  const CGSize size = panelSize();
  auto migrate =
      std::static_pointer_cast<VkAccountMigrateViewController>(VkAccountMigrateViewController::alloc()->init());
  migrate->setDelegate(presenter);
  migrate->view()->setBounds(CGRectMake(0, 0, size.width, size.height));
  showAccountPanel(presenter, migrate);
}

void CoordinatingMediator::showAccountEditViewController(bool isRootPage) {
  auto presenter = as<QVForSettingViewController>(currentQVForSettingViewController());
  if (!presenter) return;
  auto account = AccountManager::sharedManager()->accountSetting();
  if (!account || account->isAnonymous()) return;
  hideAllPopControllerWithAnimated(false);
  const CGSize size = panelSize();
  auto edit = std::static_pointer_cast<VkAccountEditViewController>(VkAccountEditViewController::alloc()->init());
  edit->setDelegate(presenter);
  edit->setIsRootPage(isRootPage);
  edit->view()->setBounds(isTablet() ? CGRectMake(0, 0, size.width, size.height) : presenter->view()->bounds());
  auto wrapper = std::static_pointer_cast<QVNavViewController>(QVNavViewController::alloc()->initWithRootController(edit));
  if (isTablet()) wrapper->view()->setBounds(presenter->view()->bounds());
  presentPanel(presenter, wrapper);
}

void CoordinatingMediator::showRestoreVelcoinViewControllerWithReceipts(const Ref<NSArray>& receipts) {
  auto presenter = as<QVForSettingViewController>(currentQVForSettingViewController());
  if (!presenter) return;
  auto screen = RestoreVelcoinViewController::alloc()->init();
  screen->setIsRootPage(true);
  screen->setReceipts(receipts);
  presentPanel(presenter, screen);
}

void CoordinatingMediator::hideAllPopControllerWithAnimated(bool animated) {
  for (const auto& c : {activeViewController(), Ref<UIViewController>(main_)}) {
    auto qv = as<QVViewController>(c);
    if (!qv) continue;
    qv->dismissQVPopoverControllerWithAnimated(animated);
    qv->dismissQVModalControllerWithAnimated(animated);
  }
}

bool CoordinatingMediator::doesOperationSupportSorvelUser(const Ref<NSString>& name) {
  return name && (name->isEqualToString(L("SOCIAL_VOTE_FEED")) || name->isEqualToString(L("WEB_REVIEW_REPLY_TO")));
}

bool CoordinatingMediator::checkVkAccountWithOperationName_cancleBlock(const Ref<NSString>& name,
                                                                       std::function<void()> cancel) {
  auto hub = AccountManager::sharedManager();
  auto account = hub->accountSetting();
  Weak<CoordinatingMediator> weak = self();
  auto alert = [&](const char* format, const char* button, int32_t tag) {
    auto message = NSString::stringWithFormat(L(format), name ? name : ""_ns);
    QVAlertViewController::alertViewWithMessage_iconType_cancelButtonTitle_otherButtonTitles_subViews_onDismiss_onCancel(
        message, 0, L("STRING_CANCEL"), NSArray::of({L(button)}), nullptr,
        [weak, tag](int32_t) {
          if (auto me = weak.lock()) me->requestViewChangeByTag(tag);
        },
        [cancel] {
          if (cancel) cancel();
        });
  };
  if (hub->isLoggedIn()) {
    if (account && account->isVkAccount()) return true;
    alert("SOCIAL_NEED_MIGRATE_WITH_VKACCOUNT", "QVID_MIGRATE_TITLE", 9);
    return false;
  }
  if (doesOperationSupportSorvelUser(name))
    alert("SOCIAL_NEED_LOGIN", "STRING_BOOK_STORE_LOGINVIEW_LOGIN", 6);
  else
    alert("SOCIAL_NEED_LOGIN_WITH_VKACCOUNT", "STRING_BOOK_STORE_LOGINVIEW_LOGIN", 7);
  return false;
}

Ref<NSString> CoordinatingMediator::appUpdateVersion() const {
  auto update = appUpdateDict_ ? as<NSNumber>(appUpdateDict_->objectForKey("update"_ns)) : nullptr;
  if (!update || !update->boolValue()) return nullptr;
  return as<NSString>(appUpdateDict_->objectForKey("version"_ns));
}

void CoordinatingMediator::showAppUpdateMessage() {
  auto message = appUpdateDict_ ? as<NSString>(appUpdateDict_->objectForKey("update_log"_ns)) : nullptr;
  if (!message) message = ""_ns;
  auto target = appUpdateDict_ ? as<NSString>(appUpdateDict_->objectForKey("path"_ns)) : nullptr;
  if (!target) target = QVUtility::appITunesUrl();
  Weak<CoordinatingMediator> weak = self();
  QVAlertViewController::alertViewWithTitle_message_cancelButtonTitle_otherButtonTitles_onDismiss_onCancel(
      L("STRING_APP_UPDATE_TITLE"), message, L("STRING_APP_UPDATE_CANCEL_BUTTON"),
      NSArray::of({L("STRING_APP_UPDATE_OK_BUTTON")}),
      [weak, target](int32_t) {
        auto me = weak.lock();
        auto url = target ? NSURL::URLWithString(target) : nullptr;
        if (me && url) me->openOutsideURL(url);
      },
      nullptr);
}

void CoordinatingMediator::promoteDownloadFontIfNeed() {
  auto s = settings();
  if (!s) return;
  if (Reachability::reachabilityForInternetConnection()->currentReachabilityStatus() != ReachableViaWiFi) return;
  if (s->autoDownloadFonts() || !fontsMissing_ || !fontsMissing_()) return;
  const bool once = s->promptAutoDownloadFontsOnce();
  auto size = UIScreen::mainScreen()->bounds().size;
  const bool landscape = size.width > size.height;
  auto width = static_cast<NSInteger>(
      QVLayoutBase::getValuebyIPhone_iPad(static_cast<float>(landscape ? size.height : size.width), 320));
  Weak<CoordinatingMediator> weak = self();
  auto download = [weak](int32_t) {
    auto me = weak.lock();
    auto st = settings();
    if (!me || !st) return;
    st->setAutoDownloadFonts(true);
    st->save();
    if (me->downloadAllFonts_) me->downloadAllFonts_();
  };
  auto show = [&](int32_t viewType) {
    QVAlertViewController::alertViewWithMessage_title_alertViewWidth_viewType_iconType_cancelButtonTitle_otherButtonTitles_highlightButtonIndexSet_subViews_onDismiss_onCancel(
        L("STRING_DOWNLOAD_FONT_MASSAGE"), L("STRING_DOWNLOAD_FONT_TITLE"), width, viewType, 0,
        L("STRING_DOWNLOAD_FONT_LATER"), NSArray::of({L("STRING_DOWNLOAD_FONT_DOWNLOAD")}), nullptr, nullptr, download,
        nullptr);
  };
  if (activeControllerType_ == 4) {
    // After the first time the reader offers the fonts in its own message bar.
    if (once) {
      if (auto reader = readingScreen()) reader->showDownloadFontMessage();
      return;
    }
    s->setPromptAutoDownloadFontsOnce(true);
    s->save();
    show(0);
  } else if (!once) {
    s->setPromptAutoDownloadFontsOnce(true);
    s->save();
    show(1);
  }
}

void CoordinatingMediator::updateNightModeViews() {
  Weak<CoordinatingMediator> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak] {
    auto me = weak.lock();
    auto s = settings();
    auto window = me && me->root_ ? me->root_->view()->superview() : nullptr;
    if (!window || !s) return;
    if (s->isNightThemeInConfigFile()) {
      UIView_QVNightMode::removeNightMaskViews(window, false);
      UIView_QVNightMode::makeNightMaskViews(window);
    } else {
      UIView_QVNightMode::removeNightMaskViews(window, true);
    }
  });
}

void CoordinatingMediator::onCloseNightModeClicked(const id&) {
  auto s = settings();
  if (!s || !s->isNightTheme()) return;
  s->setReadingTheme(s->lastDayReadingTheme());
  s->save();
  updateNightModeViews();
}

void CoordinatingMediator::onSwitchNightModeClicked(const id& n) {
  // The reader switches its own theme.
  if (activeControllerType_ != 4) onCloseNightModeClicked(n);
}
