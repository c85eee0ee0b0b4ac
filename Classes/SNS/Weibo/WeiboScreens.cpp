#include "Classes/SNS/Header/WeiboScreens.h"

#include <algorithm>
#include <cmath>

#include "Classes/BaseModule/Categories/Header/NSBundle_QvLocalized.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVToolbar.h"
#include "Classes/BaseModule/Categories/Header/UIWebView_QVCustom.h"
#include "Classes/BaseModule/Controls/Header/QVListRows.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/SNS/Header/SNSShareManager.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Graphics/Header/NSAttributedString.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/Net/Header/NSHTTPCookieStorage.h"
#include "Platform/UIKit/Header/UIDevice.h"
#include "Platform/UIKit/Header/UIScreen.h"

namespace {

using NSBundle_QvLocalized::Localized;

bool IsPad() { return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad; }
bool IsLargestPhone() {
  const CGSize s = UIScreen::mainScreen()->bounds().size;
  return !IsPad() && std::max(s.width, s.height) == 736 && std::min(s.width, s.height) == 414;
}
// The service's logo: the bundle's picture, else its mark drawn in the
// service's colour.
Ref<UIImage> Logo(const char* name, const Ref<UIColor>& colour) {
  if (auto image = QVResourceObjects::imageForName(nsstr(name))) return image;
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(24, 24), false, 0);
  auto c = UIGraphicsGetCurrentContext();
  CGContextSetFillColorWithColor(c, colour->CGColor());
  CGContextFillEllipseInRect(c, CGRectMake(1, 1, 22, 22));
  CGContextSetFillColorWithColor(c, UIColor::whiteColor()->CGColor());
  CGContextFillEllipseInRect(c, CGRectMake(8, 8, 8, 8));
  auto image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return image;
}

void Alert(const char* key) {
  QVAlertViewController::alertViewWithTitle_message_cancelButtonTitle(nullptr, Localized(key), Localized("STRING_OK"));
}

}  // namespace

// ------------------------------------------------------------------ sign-in

void WeiboConnectViewController::registerMethods(NSMethodTable& t) {
  t.add("onBackClick:", &WeiboConnectViewController::onBackClick);
}

Ref<WeiboConnectViewController> WeiboConnectViewController::init() {
  QVViewController::init();
  implements(&SinaWeiboDelegate::LoadURLSina, &SinaWeiboDelegate::SinaOAuthDidFinish, &SinaWeiboDelegate::didGetSinaUser,
             &SinaWeiboDelegate::failToGetSinaUser, &SinaWeiboDelegate::SinaTokenRejcted,
             &SinaWeiboDelegate::SinaOAuthDidFailed, &SinaWeiboDelegate::SinaOAuthDidCancelled,
             &SinaWeiboDelegate::didPostSinaWeibo, &SinaWeiboDelegate::failToPostSinaWeibo,
             &UIWebViewDelegate::webView_shouldStartLoadWithRequest_navigationType, &UIWebViewDelegate::webViewDidStartLoad,
             &UIWebViewDelegate::webViewDidFinishLoad, &UIWebViewDelegate::webView_didFailLoadWithError);
  auto me = std::static_pointer_cast<WeiboConnectViewController>(self());
  SNSShareManager::defaultManager()->setSinaWeiboDelegate(Weak<SinaWeiboDelegate>(me));
  isRootPage_ = true;
  return me;
}

WeiboConnectViewController::~WeiboConnectViewController() {
  // The next sign-in starts without this one's cookies.
  if (auto url = webUrl_ ? NSURL::URLWithString(webUrl_) : nullptr) {
    auto store = NSHTTPCookieStorage::sharedHTTPCookieStorage();
    if (auto cookies = store->cookiesForURL(url))
      for (const id& c : *cookies)
        if (auto cookie = as<NSHTTPCookie>(c)) store->deleteCookie(cookie);
  }
  if (webView_) {
    webView_->setDelegate(Weak<UIWebViewDelegate>());
    webView_->stopLoading();
  }
}

bool WeiboConnectViewController::prefersStatusBarHidden() { return IsPad(); }

void WeiboConnectViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  auto root = view();
  if (isRootPage_ && IsPad()) root->setFrame(CGRectMake(0, 0, 450, 580));
  root->setBackgroundColor(UIColor::whiteColor());
  const CGSize size = root->bounds().size;
  const CGFloat s = IsPad() ? 0 : 20;
  const CGFloat b = IsPad() ? 58 : (IsLargestPhone() ? 56 : 44);

  auto bar = UIView::alloc()->initWithFrame(CGRectMake(0, 0, size.width, s + b));
  bar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  root->addSubview(bar);
  back_ = UIButton::buttonWithType(UIButtonTypeCustom);
  back_->setFrame(CGRectMake(0, s + std::floor((b - 32) / 2), 70, 32));
  back_->addTarget_action_forControlEvents(self(), "onBackClick:", UIControlEventTouchUpInside);
  title_ = UILabel::alloc()->initWithFrame(CGRectMake(70, s, std::max<CGFloat>(0, size.width - 140), b));
  title_->setText(Localized("STRING_SINA_WEIBO_AUTHORIZE"));
  title_->setTextAlignment(NSTextAlignmentCenter);
  title_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  bar->addSubview(title_);
  bar->addSubview(back_);
  UIView_QVExtend::makeSeperateToolbarWithTitle_backButton_backWithClose(bar, title_, back_, isRootPage_);

  webView_ = UIWebView::alloc()->initWithFrame(CGRectMake(0, s + b, size.width, std::max<CGFloat>(0, size.height - s - b)));
  webView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  UIWebView_QVCustom::makeFastScroll(webView_);
  UIWebView_QVCustom::lockScrollDirection(webView_);
  webView_->setDelegate(Weak<UIWebViewDelegate>(std::static_pointer_cast<WeiboConnectViewController>(self())));
  root->insertSubview_belowSubview(webView_, bar);
  requestStart();
}

void WeiboConnectViewController::requestStart() {
  if (!webUrl_ || webUrl_->length() == 0 || !webView_) return;
  if (auto url = NSURL::URLWithString(webUrl_)) webView_->loadRequest(NSURLRequest::requestWithURL(url));
}

void WeiboConnectViewController::LoadURLSina(const Ref<NSString>& url) {
  webUrl_ = url;
  requestStart();
}

void WeiboConnectViewController::onBackClick(const id&) {
  if (webView_) UIWebView_QVCustom::blur(webView_);
  SNSShareManager::defaultManager()->cancelShare();
  close(nullptr, nullptr);
}

void WeiboConnectViewController::onSetRoundRadius() {
  auto bg = backgroundView();
  if (bg && bg->roundRadius() > 0) {
    view()->layer()->setMasksToBounds(true);
    view()->layer()->setCornerRadius(bg->roundRadius());
  }
}

void WeiboConnectViewController::close(std::function<void()> complete, const Ref<NSString>& messageKey) {
  auto d = delegate_.lock();
  if (!d) return;
  d->weiboConnectViewController_cancelConnectWithComplete_withMessage(
      std::static_pointer_cast<WeiboConnectViewController>(self()), std::move(complete),
      messageKey ? Localized(messageKey->utf8().c_str()) : nullptr);
}

void WeiboConnectViewController::SinaOAuthDidFinish(const Ref<OAToken>&) { SNSShareManager::defaultManager()->sinaGetUser(); }

void WeiboConnectViewController::didGetSinaUser(const Ref<WeiboUser>& user) {
  SinaWeibo::setBoundScreenName_forUsername(user ? user->screenName() : nullptr, ""_ns);
  close([] { SNSShareManager::defaultManager()->sinaUserUpdate(); }, "STRING_SUCCESSED_TO_BIND_WEIBO"_ns);
}

void WeiboConnectViewController::failToGetSinaUser() { Alert("STRING_SINA_CONNECT_ALERT_MESSAGE"); }

void WeiboConnectViewController::SinaTokenRejcted() {
  Alert("STRING_AUTHORIZE_FAILED");
  SNSShareManager::defaultManager()->sinaAuthorizeUpdate();
}

void WeiboConnectViewController::SinaOAuthDidFailed() {
  SNSShareManager::defaultManager()->sinaAuthorizeUpdate();
  close([] { Alert("STRING_AUTHORIZE_FAILED"); }, nullptr);
}

void WeiboConnectViewController::SinaOAuthDidCancelled() {
  SNSShareManager::defaultManager()->sinaAuthorizeUpdate();
  SNSShareManager::defaultManager()->cancelShare();
  close(nullptr, "STRING_AUTHORIZE_CANCELLED"_ns);
}

void WeiboConnectViewController::failToConnectSina() {
  SNSShareManager::defaultManager()->cancelShare();
  close(nullptr, nullptr);
}

void WeiboConnectViewController::didPostSinaWeibo(const Ref<WeiboStatus>&) { close(nullptr, "STRING_SUCCESSED_TO_POST_WEIBO"_ns); }

void WeiboConnectViewController::failToPostSinaWeibo() { Alert("STRING_WEIBO_POST_ALERT_MESSAGE"); }

bool WeiboConnectViewController::webView_shouldStartLoadWithRequest_navigationType(const Ref<UIWebView>&,
                                                                                   const Ref<NSURLRequest>& request,
                                                                                   UIWebViewNavigationType) {
  auto url = request ? request->URL() : nullptr;
  auto client = SNSShareManager::defaultManager()->sinaWeibo();
  // The redirect page itself is never loaded; only the navigation the
  // login page started, with this sign-in's state, carries a code.
  if (!client->isRedirectURL(url)) return true;
  if (auto code = client->authorizeCodeFromRedirectURL(url)) SNSShareManager::defaultManager()->sinaReceiveAuthorizeCode(code);
  return false;
}

void WeiboConnectViewController::webViewDidStartLoad(const Ref<UIWebView>& webView) {
  UIView_QVExtend::qvShowHUD(webView, Localized("STRING_LOADING"));
}

void WeiboConnectViewController::webViewDidFinishLoad(const Ref<UIWebView>& webView) {
  if (webView && webView->contentSize().width > webView->bounds().size.width) {
    webView->stringByEvaluatingJavaScriptFromString(NSString::stringWithFormat(
        "try { document.querySelector('meta[name=viewport]').setAttribute('content', 'width=%.0f; initial-scale=1.0; "
        "maximum-scale=1.0; user-scalable=0;'); } catch (e) { }",
        static_cast<double>(webView->bounds().size.width)));
  }
  UIView_QVExtend::qvHideHUD(webView);
}

void WeiboConnectViewController::webView_didFailLoadWithError(const Ref<UIWebView>& webView, const Ref<NSError>& error) {
  if (webView && error && error->code() == -1009) {
    auto text = error->localizedDescription();
    // The description as text: a page of its own, never markup of the
    // error's.
    std::string escaped;
    for (char c : text ? text->utf8() : std::string()) {
      if (c == '<') escaped += "&lt;";
      else if (c == '>') escaped += "&gt;";
      else if (c == '&') escaped += "&amp;";
      else escaped += c;
    }
    webView->loadHTMLString_baseURL(NSString::fromUTF8("<html><body><p>" + escaped + "</p></body></html>"), nullptr);
  }
  UIView_QVExtend::qvHideHUD(webView);
}

// ------------------------------------------------------------------ account sheet

void WeiboSettingController::registerMethods(NSMethodTable& t) {
  t.add("unboundClick", &WeiboSettingController::unboundClick);
  t.add("changeAccountClick", &WeiboSettingController::changeAccountClick);
  t.add("cancelClick", &WeiboSettingController::cancelClick);
}

void WeiboSettingController::viewDidLoad() {
  QVViewController::viewDidLoad();
  auto root = view();
  auto res = QVResourceObjects::shareObject();
  const CGSize screen = UIScreen::mainScreen()->bounds().size;
  const CGFloat width = IsPad() ? 320 : screen.width;
  root->setFrame(CGRectMake(root->frame().origin.x, root->frame().origin.y, width, 216));
  root->setBackgroundColor(res->popoverBgColor());
  if (IsPad()) {
    if (auto bg = backgroundView()) {
      bg->layer()->setMasksToBounds(true);
      bg->layer()->setCornerRadius(6);
    }
    root->layer()->setShadowColor(UIColor::blackColor()->CGColor());
    root->layer()->setShadowOffset(CGSizeMake(0, 8));
    root->layer()->setShadowOpacity(0.7);
    root->layer()->setShadowRadius(14);
  } else if (auto shadow = QVResourceObjects::imageForName("bg_bottomlayer_upshadow"_ns)) {
    auto v = UIImageView::alloc()->initWithImage(shadow);
    v->setFrame(CGRectMake(0, -shadow->size().height, width, shadow->size().height));
    v->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    root->addSubview(v);
  }

  auto share = SNSShareManager::defaultManager();
  titleLabel_ = UILabel::alloc()->initWithFrame(CGRectZero);
  titleLabel_->setText(snsType_ == SNSTypeSinaWeibo ? share->sinaAccountDescription() : share->evernoteAccountDescription());
  titleLabel_->setFont(QVResourceObjects::createFontNamedFzlthWithSize(IsLargestPhone() ? 16 : 14));
  titleLabel_->setTextColor(res->sectionTitleColor());
  titleLabel_->setBackgroundColor(UIColor::clearColor());
  titleLabel_->setTextAlignment(NSTextAlignmentLeft);
  titleLabel_->sizeToFit();
  const CGFloat titleWidth = std::min<CGFloat>(titleLabel_->frame().size.width, std::max<CGFloat>(0, width - 40));
  const CGFloat logoX = std::floor((width - titleWidth - 40) / 2);
  titleLabel_->setFrame(CGRectMake(logoX + 40, 11, titleWidth, 24));
  root->addSubview(titleLabel_);
  logoView_ = UIImageView::alloc()->initWithFrame(CGRectMake(logoX, 11, 24, 24));
  if (snsType_ == SNSTypeSinaWeibo)
    logoView_->setImage(Logo("share_weibo", UIColor::colorWithRed_green_blue_alpha(230 / 255.0, 22 / 255.0, 45 / 255.0, 1)));
  else if (snsType_ == SNSTypeEvernote)
    logoView_->setImage(Logo("share_evernote", UIColor::colorWithRed_green_blue_alpha(45 / 255.0, 190 / 255.0, 96 / 255.0, 1)));
  root->addSubview(logoView_);

  auto button = [&](CGFloat y, const char* key, bool top, const char* action) {
    auto b = QVCustomButton::alloc()->initWithFrame(CGRectMake(0, y, width, 50));
    b->setTitle_forState(Localized(key), UIControlStateNormal);
    b->setTitleColor_forState(res->generalColorA(), UIControlStateNormal);
    b->titleLabel()->setFont(QVResourceObjects::createFontNamedFzlthWithSize(IsLargestPhone() ? 16 : 15));
    b->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentCenter);
    b->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    if (top) b->setUpLineType(1);
    b->setUnderLineType(1);
    b->addTarget_action_forControlEvents(self(), SEL(action), UIControlEventTouchUpInside);
    root->addSubview(b);
    return b;
  };
  unbound_ = button(46, "STRING_WEIBO_UNBOUND", true, "unboundClick");
  change_ = button(96, "STRING_WEIBO_CHANGE_ACCOUNT", false, "changeAccountClick");
  cancel_ = button(156, "STRING_CANCEL", true, "cancelClick");
}

void WeiboSettingController::unboundClick() {
  sendOptional(delegate_.lock(), &WeiboSettingDelegate::weiboSettingUnboundClick,
               std::static_pointer_cast<WeiboSettingController>(self()));
}
void WeiboSettingController::changeAccountClick() {
  sendOptional(delegate_.lock(), &WeiboSettingDelegate::weiboSettingChangeAccountClick,
               std::static_pointer_cast<WeiboSettingController>(self()));
}
void WeiboSettingController::cancelClick() {
  sendOptional(delegate_.lock(), &WeiboSettingDelegate::weiboSettingCancelClick,
               std::static_pointer_cast<WeiboSettingController>(self()));
}

// ------------------------------------------------------------------ reposted view

namespace {
constexpr CGFloat kRepostMargin = 8;
std::atomic<int> gPrototypeLoads{0};
}  // namespace

Ref<WeiboRepostedView> WeiboRepostedView::repostedView() {
  // The phone's layout is narrower-margined than the tablet's.
  const CGFloat width = IsPad() ? 400 : 300;
  auto v = WeiboRepostedView::alloc()->initWithFrame(CGRectMake(0, 0, width, 40));
  auto me = std::static_pointer_cast<WeiboRepostedView>(v);
  me->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(242 / 255.0, 242 / 255.0, 242 / 255.0, 1));
  me->label_ = UILabel::alloc()->initWithFrame(CGRectMake(kRepostMargin, kRepostMargin, width - 2 * kRepostMargin, 24));
  me->label_->setNumberOfLines(0);
  me->label_->setLineBreakMode(NSLineBreakByTruncatingTail);
  me->label_->setFont(QVResourceObjects::createFontNamedFzlthWithSize(IsPad() ? 15 : 13));
  me->label_->setTextColor(UIColor::colorWithWhite_alpha(0.35, 1));
  me->label_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  me->addSubview(me->label_);
  return me;
}

Ref<NSString> WeiboRepostedView::contentFromWeiboStatus(const Ref<WeiboStatus>& status) {
  auto user = status ? status->user() : nullptr;
  auto name = user && user->screenName() ? user->screenName() : NSString::string();
  auto text = status && status->text() ? status->text() : NSString::string();
  return NSString::stringWithFormat("%@: %@", name, text);
}

CGFloat WeiboRepostedView::calcLabelHeight_forWidth(const Ref<WeiboStatus>& status, CGFloat width) const {
  if (!label_) return 0;
  auto attributes = NSDictionary::of({{Ref<NSString>(NSFontAttributeName), label_->font()}});
  CGRect r = NSString_NSStringDrawing::boundingRectWithSize_options_attributes_context(
      contentFromWeiboStatus(status), CGSizeMake(width, 65535),
      NSStringDrawingUsesLineFragmentOrigin | NSStringDrawingTruncatesLastVisibleLine, attributes, nullptr);
  return std::ceil(r.size.height);
}

CGFloat WeiboRepostedView::calcHeight_forWidth(const Ref<WeiboStatus>& status, CGFloat width) const {
  const CGFloat around = frame().size.height - (label_ ? label_->frame().size.height : 0);
  return calcLabelHeight_forWidth(status, width) + around;
}

CGFloat WeiboRepostedView::classCalcHeight_forWidth(const Ref<WeiboStatus>& status, CGFloat width) {
  if (!status) return 0;
  static Ref<WeiboRepostedView> prototype = [] {
    ++gPrototypeLoads;
    return repostedView();
  }();
  return prototype->calcHeight_forWidth(status, width);
}

int WeiboRepostedView::prototypeLoads() { return gPrototypeLoads.load(); }

void WeiboRepostedView::loadWeiboStatus_forWidth(const Ref<WeiboStatus>& status, CGFloat width) {
  if (!status || !label_) return;
  label_->setText(contentFromWeiboStatus(status));
  CGRect f = label_->frame();
  f.size.height = calcLabelHeight_forWidth(status, width);
  label_->setFrame(f);
}

// ------------------------------------------------------------------ review list state

Ref<BookReviewInfoSinaWeibo> BookReviewInfoSinaWeibo::init() {
  reviews_ = NSMutableArray::array();
  lastUpdateTime_ = NSDate::date();
  return std::static_pointer_cast<BookReviewInfoSinaWeibo>(self());
}

Ref<NSMutableArray> BookReviewInfoSinaWeibo::reviews() const {
  std::lock_guard lock(mutex_);
  return reviews_;
}
void BookReviewInfoSinaWeibo::setReviews(const Ref<NSMutableArray>& r) {
  std::lock_guard lock(mutex_);
  reviews_ = r;
}

Ref<SinaWeibo> BookReviewInfoSinaWeibo::sinaWeibo() {
  if (!sinaWeibo_) sinaWeibo_ = SinaWeibo::alloc()->init();
  return sinaWeibo_;
}

Ref<WeiboStatus> BookReviewInfoSinaWeibo::latestReview() const {
  auto list = reviews();
  return list && list->count() > 0 ? as<WeiboStatus>(list->objectAtIndex(0)) : nullptr;
}
Ref<WeiboStatus> BookReviewInfoSinaWeibo::oldestReview() const {
  auto list = reviews();
  return list && list->count() > 0 ? as<WeiboStatus>(list->objectAtIndex(list->count() - 1)) : nullptr;
}

void BookReviewInfoSinaWeibo::beginRefreshing() { refreshing_ = true; }
void BookReviewInfoSinaWeibo::finishRefreshing() {
  lastUpdateTime_ = NSDate::date();
  refreshing_ = false;
}
