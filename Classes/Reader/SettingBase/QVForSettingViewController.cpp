#include "Classes/Reader/SettingBase/Header/QVForSettingViewController.h"

#include <sys/utsname.h>

#include <cmath>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Categories/Header/QVUtility.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/UIKit/Header/UIApplication.h"
#include "Platform/UIKit/Header/UIDevice.h"

namespace {

constexpr CGFloat kTipWidth = 180;
constexpr CGFloat kTipHeight = 40;
constexpr NSInteger kTipLabelTag = 0x7155;

Ref<NSString> Localized(const char* key) {
  return NSBundle::mainBundle()->localizedStringForKey_value_table(NSString::stringWithUTF8String(key), ""_ns,
                                                                  nullptr);
}

bool HasText(const Ref<NSString>& s) { return s && s->length() > 0; }

// A dark rounded box with one centred line of white text.
Ref<UIView> MakeTipView(CGRect frame) {
  auto box = UIView::alloc()->initWithFrame(frame);
  box->setBackgroundColor(UIColor::colorWithWhite_alpha(0, 0.7));
  box->layer()->setCornerRadius(5);
  box->layer()->setMasksToBounds(true);
  auto label = UILabel::alloc()->initWithFrame(CGRectMake(20, (frame.size.height - 20) * 0.5, frame.size.width - 40, 20));
  label->setTag(kTipLabelTag);
  label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  label->setBackgroundColor(UIColor::clearColor());
  label->setFont(QVResourceObjects::createFontNamedFzlthWithSize(14));
  label->setTextColor(UIColor::whiteColor());
  label->setTextAlignment(NSTextAlignmentCenter);
  box->addSubview(label);
  return box;
}

void SetTip(const Ref<UIView>& box, const Ref<NSString>& tip) {
  if (!box) return;
  if (auto label = as<UILabel>(box->viewWithTag(kTipLabelTag))) label->setText(tip);
}

// Everything but the unreserved characters of RFC 3986 2.3 is escaped, so a
// subject or body can never add header fields to the mailto URL.
Ref<NSString> EscapeForMailto(const Ref<NSString>& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : std::string(s ? s->UTF8String() : "")) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return NSString::stringWithUTF8String(out.c_str());
}

Ref<UserSettings> Settings() {
  auto hub = AccountManager::sharedManager();
  return hub ? hub->userSetting() : nullptr;
}

}  // namespace

QVForSettingViewController::QVForSettingViewController() {
  implements(&MFMailComposeViewControllerDelegate::mailComposeController_didFinishWithResult_error,
             &UIGestureRecognizerDelegate::gestureRecognizer_shouldReceiveTouch);
}

void QVForSettingViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  CGRect f = view()->frame();
  CGFloat x = std::trunc((f.size.width - kTipWidth) / 2);
  centerIndicatorView_ = MakeTipView(CGRectMake(x, std::trunc((f.size.height - 50) / 2), kTipWidth, kTipHeight));
  centerIndicatorView_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                                            UIViewAutoresizingFlexibleTopMargin |
                                            UIViewAutoresizingFlexibleBottomMargin);
  centerIndicatorView_->setAlpha(0);
  view()->addSubview(centerIndicatorView_);
  bottomIndicatorView_ = MakeTipView(CGRectMake(x, f.size.height - 80, kTipWidth, kTipHeight));
  bottomIndicatorView_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin |
                                            UIViewAutoresizingFlexibleRightMargin | UIViewAutoresizingFlexibleTopMargin);
  bottomIndicatorView_->setAlpha(0);
  view()->addSubview(bottomIndicatorView_);
}

void QVForSettingViewController::viewWillAppear(bool animated) {
  QVViewController::viewWillAppear(animated);
  for (const auto& tip : {centerIndicatorView_, bottomIndicatorView_}) {
    if (tip && tip->superview()) tip->superview()->bringSubviewToFront(tip);
  }
}

void QVForSettingViewController::viewDidUnload() {
  for (auto* tip : {&centerIndicatorView_, &bottomIndicatorView_}) {
    if (*tip) (*tip)->removeFromSuperview();
    *tip = nullptr;
  }
}

void QVForSettingViewController::showIndicatorWithString(const Ref<NSString>& tip) {
  auto box = centerIndicatorView_;
  if (!box) return;
  SetTip(box, tip);
  box->setAlpha(0);
  UIView::animateWithDuration_animations(0.5, [box] { box->setAlpha(1); });
  UIView::beginAnimations_context(nullptr, nullptr);
  UIView::setAnimationDuration(0.5);
  UIView::setAnimationDelay(1.5);
  box->setAlpha(0);
  UIView::commitAnimations();
}

void QVForSettingViewController::showBottomIndicatorWithString(const Ref<NSString>& tip) {
  auto box = bottomIndicatorView_;
  if (!box) return;
  SetTip(box, tip);
  box->setAlpha(0);
  UIView::animateWithDuration_animations(0.5, [box] { box->setAlpha(1); });
}

void QVForSettingViewController::hideBottomIndicator() {
  if (bottomIndicatorView_) bottomIndicatorView_->setAlpha(0);
}

namespace {
std::function<void(bool)>& hidePopControllers() {
  static std::function<void(bool)> hook;
  return hook;
}
}  // namespace

void QVForSettingViewController::setHideAllPopControllers(std::function<void(bool animated)> hook) {
  hidePopControllers() = std::move(hook);
}

void QVForSettingViewController::clearAllWithAnimated(bool animated) {
  if (hidePopControllers()) hidePopControllers()(animated);
}

void QVForSettingViewController::clearAll() {
  clearAllWithAnimated(true);
  auto nav = navigationController();
  auto top = nav ? as<QVViewController>(nav->topViewController()) : nullptr;
  if (top && top.get() != this) top->dismissQVModalController();
}

void QVForSettingViewController::pushOrModalRightViewController(const Ref<UIViewController>& controller) {
  auto main = QVViewController::shellMainViewController();
  auto nav = main ? main->navigationController() : nullptr;
  if (nav) nav->pushViewController_animated(controller, true);
}

bool QVForSettingViewController::gestureRecognizer_shouldReceiveTouch(const Ref<UIGestureRecognizer>&,
                                                                      const Ref<UITouch>& touch) {
  auto panel = modalController();
  if (canTapDismissModal() && panel && touch) {
    auto panelView = panel->view();
    CGPoint p = touch->locationInView(panelView);
    CGSize size = panelView->bounds().size;
    bool inside = p.x > 0 && p.x < size.width && p.y > 0 && p.y < size.height;
    if (!inside) dismissQVModalController();
  }
  return false;
}

void QVForSettingViewController::settingViewControllerCloseClick(const Ref<UIViewController>&) {
  if (QVLayoutBase::isPadIdiom()) {
    clearAll();
  } else {
    dismissViewControllerAnimated_completion(true, nullptr);
  }
}

void QVForSettingViewController::settingViewControllerRatingClick(const Ref<UIViewController>&) {
  clearAll();
  UIApplication::sharedApplication()->openURL(NSURL::URLWithString(QVUtility::appITunesReviewUrl()));
}

void QVForSettingViewController::settingViewControllerFeedbackClick(const Ref<UIViewController>&) {
  clearAllWithAnimated(false);
  if (MFMailComposeViewController::canSendMail()) {
    displayComposerSheet();
  } else {
    launchMailAppOnDevice();
  }
}

void QVForSettingViewController::settingViewControllerHelpClick(const Ref<UIViewController>&) {
  clearAll();
  auto settings = Settings();
  if (!settings) return;
  settings->setHelpComicDoubleClick(false);
  settings->setHelpReading(false);
  settings->setHelpBookShelf(false);
  settings->setHelpReadingFingerDown(false);
  settings->setHelpReadingFingerUp(false);
  settings->setHelpReadingTwoFingersRight(false);
  settings->setHelpReadingTwoFingersUpAndDown(false);
  settings->save();
}

void QVForSettingViewController::settingViewControllerHelpClose() {
  if (auto settings = Settings()) settings->save();
}

void QVForSettingViewController::settingViewControllerCloseWifiTransferViewController(const Ref<UIViewController>&) {
  if (auto main = as<QVViewController>(QVViewController::shellMainViewController())) {
    main->dismissOnlyQVModalControllerAnimated_withCompletion(true, nullptr);
  }
}

void QVForSettingViewController::settingViewControllerAccountLoginFinish(const Ref<UIViewController>&) { clearAll(); }
void QVForSettingViewController::settingViewControllerAccountSignupFinish(const Ref<UIViewController>&) { clearAll(); }
void QVForSettingViewController::settingViewControllerAccountLogoutFinish(const Ref<UIViewController>&) { clearAll(); }

void QVForSettingViewController::setttingViewController_pushOrModalRightViewController(
    const Ref<UIViewController>& sheet, const Ref<UIViewController>& controller) {
  auto nav = sheet ? sheet->navigationController() : nullptr;
  if (nav) nav->pushViewController_animated(controller, true);
}

void QVForSettingViewController::accountViewControllerDidFinish(const Ref<UIViewController>& screen) {
  auto form = as<VkAccountLoginViewController>(screen);
  const bool signedIn = form && AccountManager::sharedManager()->isLoggedIn();
  const bool login = form && form->isLogin();
  Weak<QVForSettingViewController> weak = std::static_pointer_cast<QVForSettingViewController>(self());
  // The answers close panels of their own: they wait for the form to go.
  auto after = [weak, screen, signedIn, login] {
    auto me = weak.lock();
    if (!me || !signedIn) return;
    if (login)
      me->settingViewControllerAccountLoginFinish(screen);
    else
      me->settingViewControllerAccountSignupFinish(screen);
  };
  if (QVLayoutBase::isPadIdiom())
    dismissOnlyQVModalControllerAnimated_withCompletion(true, after);
  else
    dismissViewControllerAnimated_completion(true, after);
}

void QVForSettingViewController::accountEditViewControllerDidClose(const Ref<UIViewController>&) {
  if (QVLayoutBase::isPadIdiom()) {
    dismissOnlyQVModalControllerAnimated_withCompletion(true, nullptr);
  } else {
    dismissViewControllerAnimated_completion(true, nullptr);
  }
}

Ref<NSString> QVForSettingViewController::feedbackAddress() {
  auto address = as<NSString>(NSBundle::mainBundle()->objectForInfoDictionaryKey(kFeedbackAddressInfoKey));
  return address ? address : ""_ns;
}

Ref<NSString> QVForSettingViewController::feedbackMailSubject() {
  auto version = as<NSString>(NSBundle::mainBundle()->objectForInfoDictionaryKey("CFBundleShortVersionString"_ns));
  struct utsname name {};
  UIDeviceUname(&name);
  auto device = UIDevice::currentDevice();
  auto deviceText = NSString::stringWithFormat("%@, %@ %@", NSString::stringWithUTF8String(name.machine),
                                               device->systemName(), device->systemVersion());
  auto product = QVUtility::productName();
  return NSString::stringWithFormat("%@ for iOS %@ (%@)", product ? product : ""_ns, version ? version : ""_ns,
                                    deviceText);
}

void QVForSettingViewController::displayComposerSheet() {
  auto composer = std::static_pointer_cast<MFMailComposeViewController>(QVMailComposeViewController::alloc()->init());
  if (!composer) return;
  composer->setMailComposeDelegate(Weak<MFMailComposeViewControllerDelegate>(self()));
  composer->setSubject(feedbackMailSubject());
  composer->setToRecipients(NSArray::arrayWithObject(feedbackAddress()));
  composer->setMessageBody_isHTML(feedbackBody(), false);
  // Shown over the main screen; held here until it finishes.
  mailComposer_ = composer;
}

void QVForSettingViewController::launchMailAppOnDevice() {
  auto text = NSString::stringWithFormat("mailto:%@?subject=%@&body=%@", EscapeForMailto(feedbackAddress()),
                                         EscapeForMailto(feedbackMailSubject()), EscapeForMailto(feedbackBody()));
  UIApplication::sharedApplication()->openURL(NSURL::URLWithString(text));
}

void QVForSettingViewController::mailComposeController_didFinishWithResult_error(
    const Ref<MFMailComposeViewController>& composer, MFMailComposeResult, const Ref<NSError>&) {
  if (composer) composer->setMailComposeDelegate(Weak<MFMailComposeViewControllerDelegate>());
  if (composer == mailComposer_) mailComposer_ = nullptr;
}

Ref<NSString> QVForSettingViewController::constructBookShareTextForWeixin_withBookUrl_withAuthor_withAbstract(
    const Ref<NSString>& name, const Ref<NSString>& url, const Ref<NSString>& author, const Ref<NSString>& abstract) {
  if (!HasText(name)) return nullptr;
  auto text = NSMutableString::stringWithString(
      NSString::stringWithFormat(Localized("STRING_WEIXIN_SHARE_LOCAL_BOOK"), name));
  for (const auto& part : {author, abstract, url}) {
    if (HasText(part)) {
      text->appendString(" "_ns);
      text->appendString(part);
    }
  }
  return text;
}

Ref<NSString> QVForSettingViewController::removePostfix(const Ref<NSString>& fileName) {
  if (!fileName) return nullptr;
  auto lower = fileName->lowercaseString();
  for (const char* ext : {".epub", ".txt", ".pdf", ".mobi"}) {
    if (lower->hasSuffix(NSString::stringWithUTF8String(ext))) {
      auto dot = fileName->rangeOfString_options("."_ns, NSBackwardsSearch);
      return fileName->substringToIndex(dot.location);
    }
  }
  return fileName;
}
