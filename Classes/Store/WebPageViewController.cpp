#include "Classes/Store/Header/WebPageViewController.h"

#include <cmath>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/AccountSettings.h"
#include "Classes/Account/Header/SorvelAccount.h"
#include "Classes/BaseModule/Categories/Header/NSString_QvExtend.h"
#include "Classes/BaseModule/Categories/Header/QVControls_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/QVUtility.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVToolbar.h"
#include "Classes/BaseModule/Header/QVCustomMenuController.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Views/Header/QVSearchBar.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Classes/Store/Header/ContentInputView.h"
#include "Classes/Store/Header/MultiWebPageViewController.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Foundation/Header/NSValue.h"
#include "Platform/Graphics/Header/UIColor.h"
#include "Platform/Net/Header/NSHTTPCookieStorage.h"
#include "Platform/UIKit/Header/UIScreen.h"
#include "Platform/UIKit/Header/UIWindow.h"

namespace {

WebPageShellAnswers& Answers() {
  static auto* a = new WebPageShellAnswers;
  return *a;
}

bool Pad() { return QVLayoutBase::isPadIdiom(); }

Ref<NSString> L(const char* key) { return NSLocalizedString(NSString::fromUTF8(key), nullptr); }

// Percent-encoding of everything outside the unreserved characters, in
// UTF-8: a cookie value survives any separator.
Ref<NSString> Encoded(const Ref<NSString>& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s ? s->utf8() : std::string()) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return NSString::fromUTF8(out);
}

// A URL text with what may not stand in a URL escaped; fragments stay.
std::string EscapedURLText(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  static const std::string allowed = "-._~:/?[]@!$&'()*+,;=%#";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || allowed.find(static_cast<char>(c)) != std::string::npos) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

// A domain match: the host itself or one of its subdomains.
bool DomainMatches(std::string host, std::string domain) {
  if (host.empty() || domain.empty()) return false;
  for (auto& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (auto& c : domain) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (!host.empty() && host[0] == '.') host.erase(0, 1);
  if (host == domain) return true;
  return host.size() > domain.size() && host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
         host[host.size() - domain.size() - 1] == '.';
}

bool IsWebAddress(const Ref<NSURL>& url) {
  auto scheme = url ? url->scheme() : nullptr;
  if (!scheme) return false;
  auto s = scheme->lowercaseString()->utf8();
  return s == "http" || s == "https";
}

const void* kContentSizeContext = &kContentSizeContext;

}  // namespace

void WebPageViewController::installShellAnswers(WebPageShellAnswers answers) { Answers() = std::move(answers); }
const WebPageShellAnswers& WebPageViewController::shellAnswers() { return Answers(); }

void WebPageViewController::registerMethods(NSMethodTable& t) {
  t.add("onBackButtonClick:", &WebPageViewController::onBackButtonClick);
  t.add("onRightButtonClick:", &WebPageViewController::onRightButtonClick);
  t.add("onDropDownButtonClick:", &WebPageViewController::onDropDownButtonClick);
  t.add("onTap:", &WebPageViewController::onTap);
  t.add("onQuickReplySend:", &WebPageViewController::onQuickReplySend);
  t.add("onTapQuickReplyMask:", &WebPageViewController::onTapQuickReplyMask);
  t.add("onKeyboardWillChangeFrame:", &WebPageViewController::onKeyboardWillChangeFrame);
}

Ref<WebPageViewController> WebPageViewController::init() {
  if (!QVViewController::initWithNibName_bundle(nullptr, nullptr)) return nullptr;
  isPop_ = false;
  enableDownPull_ = true;
  implements(&UIWebViewDelegate::webView_shouldStartLoadWithRequest_navigationType,
             &UIWebViewDelegate::webViewDidStartLoad, &UIWebViewDelegate::webViewDidFinishLoad,
             &UIWebViewDelegate::webView_didFailLoadWithError, &UIScrollViewDelegate::scrollViewDidScroll,
             &UIScrollViewDelegate::scrollViewDidEndDragging_willDecelerate,
             &RYNRefreshTableHeaderDelegate::rynRefreshTableHeaderDidTriggerRefresh,
             &RYNRefreshTableHeaderDelegate::rynRefreshTableHeaderDataSourceIsLoading,
             &UIGestureRecognizerDelegate::gestureRecognizer_shouldReceiveTouch);
  dropdownItems_ = NSMutableArray::array();
  NSNotificationCenter::defaultCenter()->addObserver_selector_name_object(self(), "onKeyboardWillChangeFrame:",
                                                                          UIKeyboardWillChangeFrameNotification, nullptr);
  return self();
}

Ref<WebPageViewController> WebPageViewController::initWithURL(const Ref<NSString>& url) {
  if (!init()) return nullptr;
  url_ = url;
  return self();
}

// Observers are held weakly: a freed screen hears nothing more.
WebPageViewController::~WebPageViewController() {
  if (mainWebView_) {
    mainWebView_->setDelegate(Weak<UIWebViewDelegate>());
    mainWebView_->stopLoading();
  }
  if (purchaseItem_) purchaseItem_->setDelegate(Weak<NSObject>());
  if (jsApi_) jsApi_->setDelegate(Weak<QVJavaScriptApiDelegate>());
}

Ref<QVViewController> WebPageViewController::navigator() const { return as<QVViewController>(delegate_.lock()); }

Ref<WebPageViewControllerDelegate> WebPageViewController::optionalNavigator() const {
  auto d = delegate_.lock();
  return std::dynamic_pointer_cast<WebPageViewControllerDelegate>(d);
}

Ref<QVJavaScriptApi> WebPageViewController::jsApi() {
  if (!jsApi_) {
    jsApi_ = QVJavaScriptApi::alloc()->init();
    jsApi_->setDelegate(Weak<QVJavaScriptApiDelegate>(std::static_pointer_cast<WebPageViewController>(self())));
  }
  return jsApi_;
}

CGFloat WebPageViewController::barHeight() const { return QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(44, 56, 58); }

// ------------------------------------------------------------ view set-up

void WebPageViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  auto root = view();
  root->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(250 / 255.0, 250 / 255.0, 250 / 255.0, 1));
  const CGRect bounds = root->bounds();
  auto me = std::static_pointer_cast<WebPageViewController>(self());

  toolbarView_ = UIView::alloc()->initWithFrame(CGRectMake(0, 0, bounds.size.width, 64));
  toolbarView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  titleLabel_ = UILabel::alloc()->initWithFrame(CGRectZero);
  titleLabel_->setText(title() ? title() : ""_ns);
  titleLabel_->setTextAlignment(NSTextAlignmentCenter);
  titleLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  backButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
  backButton_->addTarget_action_forControlEvents(self(), "onBackButtonClick:", UIControlEventTouchUpInside);
  rightButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
  rightButton_->addTarget_action_forControlEvents(self(), "onRightButtonClick:", UIControlEventTouchUpInside);
  rightButton_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
  dropDownButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
  dropDownButton_->addTarget_action_forControlEvents(self(), "onDropDownButtonClick:", UIControlEventTouchUpInside);
  dropDownButton_->setImage_forState(UIImage::imageNamed("menubar_arrow_down"_ns), UIControlStateNormal);
  dropDownButton_->setHidden(true);
  dropDownButton_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
  layoutToolbar();
  UIView_QVExtend::makeSeperateToolbarWithTitle_backButton_backWithClose_rightButton(toolbarView_, titleLabel_,
                                                                                   backButton_, false, rightButton_);
  UILabel_QVExtend::changeFontFzlth(rightButton_->titleLabel());
  rightButton_->titleLabel()->setFont(rightButton_->titleLabel()->font()->fontWithSize(14));
  rightButton_->setHidden(true);
  rightButton_->setTitleColor_forState(UIColor::colorWithWhite_alpha(102 / 255.0, 1), UIControlStateNormal);
  toolbarView_->addSubview(titleLabel_);
  toolbarView_->addSubview(backButton_);
  toolbarView_->addSubview(rightButton_);
  toolbarView_->addSubview(dropDownButton_);
  root->addSubview(toolbarView_);

  const CGFloat top = toolbarView_->frame().size.height;
  webViewContainer_ = UIView::alloc()->initWithFrame(
      CGRectMake(0, top, bounds.size.width, std::max<CGFloat>(0, bounds.size.height - top)));
  webViewContainer_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  root->insertSubview_belowSubview(webViewContainer_, toolbarView_);
  mainWebView_ = QVWebView::alloc()->initWithFrame(webViewContainer_->bounds());
  mainWebView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  mainWebView_->setDataDetectorTypes(0);
  mainWebView_->setBackgroundColor(UIColor::whiteColor());
  mainWebView_->setDelegate(Weak<UIWebViewDelegate>(std::static_pointer_cast<UIWebViewDelegate>(me)));
  auto scroll = mainWebView_->scrollView();
  scroll->setDecelerationRate(UIScrollViewDecelerationRateNormal);
  scroll->setDelegate(Weak<UIScrollViewDelegate>(std::static_pointer_cast<UIScrollViewDelegate>(me)));
  scroll->addObserver_forKeyPath_options_context(me, "contentSize"_ns, NSKeyValueObservingOptionNew,
                                                 const_cast<void*>(kContentSizeContext));
  webViewContainer_->addSubview(mainWebView_);

  if (!refreshHeaderView_) {
    const CGFloat h = mainWebView_->bounds().size.height;
    refreshHeaderView_ = RYNRefreshTableHeaderView::alloc()->initWithFrame_style(
        CGRectMake(0, -h, bounds.size.width, h), 1);
    refreshHeaderView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    refreshHeaderView_->setDelegate(
        Weak<RYNRefreshTableHeaderDelegate>(std::static_pointer_cast<RYNRefreshTableHeaderDelegate>(me)));
    if (enableDownPull_) scroll->addSubview(refreshHeaderView_);
  }
  if (isChannelRootPage_) {
    toolbarView_->setHidden(true);
    webViewContainer_->setFrame(bounds);
  }
  tapGesture_ = std::static_pointer_cast<UITapGestureRecognizer>(
      UITapGestureRecognizer::alloc()->initWithTarget_action(self(), "onTap:"));
  tapGesture_->setDelegate(Weak<UIGestureRecognizerDelegate>(std::static_pointer_cast<UIGestureRecognizerDelegate>(me)));
  root->addGestureRecognizer(tapGesture_);
}

void WebPageViewController::layoutToolbar() {
  const CGFloat W = view()->bounds().size.width, B = barHeight();
  const CGFloat S = Pad() ? 58 : 38, R = Pad() ? 76 : 60;
  if (!isPop_) {
    toolbarView_->setFrame(CGRectMake(0, 0, W, 20 + B));
    const CGFloat y = std::floor((B - S) / 2 + 20);
    backButton_->setFrame(CGRectMake(0, y, S, S));
    rightButton_->setFrame(CGRectMake(W - R, y, R, S));
    titleLabel_->setFrame(CGRectMake(S, (B - S) / 2 + 20, W - S - R, S));
  } else {
    const CGFloat offset = Pad() ? 0 : 20;
    toolbarView_->setFrame(CGRectMake(0, 0, W, offset + B));
    const CGFloat y = std::round((B - 32) / 2) + offset;
    backButton_->setFrame(CGRectMake(0, y, 70, 32));
    rightButton_->setFrame(CGRectMake(W - 70, y, 70, 32));
    titleLabel_->setFrame(CGRectMake(70, offset, W - 140, B));
  }
  // The drop-down sits left of the right button.
  CGRect r = rightButton_->frame();
  dropDownButton_->setFrame(CGRectMake(r.origin.x - r.size.height, r.origin.y, r.size.height, r.size.height));
}

void WebPageViewController::observeValueForKeyPath_ofObject_change_context(const Ref<NSString>& keyPath,
                                                                           const id& object,
                                                                           const Ref<NSDictionary>& change,
                                                                           void* context) {
  if (context != kContentSizeContext) {
    QVViewController::observeValueForKeyPath_ofObject_change_context(keyPath, object, change, context);
    return;
  }
  contentSizeChanged();
}

void WebPageViewController::contentSizeChanged() {
  if (!mainWebView_) return;
  auto scroll = mainWebView_->scrollView();
  const CGSize size = scroll->contentSize();
  const CGFloat width = scroll->bounds().size.width;
  if (size.width != width) scroll->setContentSize(CGSizeMake(width, size.height));
}

// --------------------------------------------------------------- loading

void WebPageViewController::viewWillAppear(bool animated) {
  QVViewController::viewWillAppear(animated);
  checkLoadPage();
}

void WebPageViewController::viewDidAppear(bool animated) {
  QVViewController::viewDidAppear(animated);
  if (jsApi_) jsApi_->notifyWakeUp(nullptr);
}

void WebPageViewController::viewDidDisappear(bool animated) {
  if (jsApi_) jsApi_->notifyDisapear(nullptr);
  QVViewController::viewDidDisappear(animated);
}

void WebPageViewController::checkLoadPage() {
  auto nav = navigator();
  if (nav && !nav->webPageShouldLoad(self())) return;
  if (loaded_ && !isBlankPage_) return;
  if (mainWebView_ && mainWebView_->isLoading()) return;
  loadPage();
}

void WebPageViewController::loadPage() {
  if (!url_ || !url_->length()) return;
  if (!isViewLoaded()) view();
  auto address = NSURL::URLWithString(url_);
  // A new bridge object per load: the old page's listeners and answers
  // stay with the old page.
  if (jsApi_) jsApi_->setDelegate(Weak<QVJavaScriptApiDelegate>());
  jsApi_ = nullptr;
  auto api = jsApi();
  const bool servicePage = address && QVServerURL::sharedInstance()->isServerURL(address);
  if (servicePage) mainWebView_->addJavascriptInterfaces_WithName(api, kQVJavaScriptApiPageName);
  if (!QVUtility::isConnectToNetwork()) {
    showConnectionErrorPage();
    return;
  }
  // Only web pages load here; anything else is the error page.
  if (!IsWebAddress(address)) {
    showConnectionErrorPage();
    return;
  }
  setSorvelCookieForUrl(address);
  mainWebView_->setUserInteractionEnabled(false);
  mainWebView_->loadRequest(
      NSURLRequest::requestWithURL_cachePolicy_timeoutInterval(address, NSURLRequestUseProtocolCachePolicy, 100));
  setIsShowErrorPage(false);
  isBlankPage_ = false;
  UIView_QVExtend::qvShowHUD(mainWebView_, L("STRING_LOADING"));
}

void WebPageViewController::forceRefresh() {
  loaded_ = false;
  loadPage();
}

void WebPageViewController::unload() {
  if (!isViewLoaded()) view();
  mainWebView_->loadHTMLString_baseURL(""_ns, nullptr);
  isBlankPage_ = true;
}

void WebPageViewController::showConnectionErrorPage() {
  if (!isViewLoaded()) view();
  mainWebView_->loadHTMLString_baseURL(""_ns, nullptr);
  setIsShowErrorPage(true);
}

void WebPageViewController::setIsShowErrorPage(bool show) {
  isShowErrorPage_ = show;
  if (show) {
    if (!networkProblemView_ && mainWebView_) {
      const CGRect b = mainWebView_->bounds();
      networkProblemView_ = NetworkProblemView::alloc()->initWithFrame(
          CGRectMake(std::round((b.size.width - 300) / 2), std::round((b.size.height - 300) / 2), 300, 300));
      networkProblemView_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin |
                                               UIViewAutoresizingFlexibleRightMargin |
                                               UIViewAutoresizingFlexibleTopMargin |
                                               UIViewAutoresizingFlexibleBottomMargin);
      mainWebView_->scrollView()->addSubview(networkProblemView_);
    }
    if (networkProblemView_) networkProblemView_->setHidden(false);
  } else if (networkProblemView_) {
    networkProblemView_->setHidden(true);
  }
}

// Cookies of the store pages. They are host-only on the service domain:
// the session token reaches no other host, and "token" is out of scripts'
// reach (HttpOnly, Secure on https).
void WebPageViewController::setSorvelCookieForUrl(const Ref<NSURL>& url) {
  if (!url) return;
  auto server = QVServerURL::sharedInstance();
  auto prefix = server->homepagePrefix(), domain = server->serviceDomain(), root = server->apiRoot();
  if (!domain || !root) return;
  auto text = url->absoluteString();
  const bool underPrefix =
      prefix && text && text->length() >= prefix->length() &&
      text->substringToIndex(prefix->length())->caseInsensitiveCompare(prefix) == NSOrderedSame;
  auto host = url->host();
  if (!underPrefix && !(host && DomainMatches(host->utf8(), domain->utf8()))) return;

  auto store = NSHTTPCookieStorage::sharedHTTPCookieStorage();
  if (auto all = store->cookies())
    for (const id& o : *all)
      if (auto c = as<NSHTTPCookie>(o); c && c->domain() && DomainMatches(c->domain()->utf8(), domain->utf8()))
        store->deleteCookie(c);

  auto hub = AccountManager::sharedManager();
  auto settings = hub ? hub->accountSetting() : nullptr;
  auto orEmpty = [](const Ref<NSString>& s) { return s ? s : ""_ns; };
  auto icon = settings ? settings->userIconUrl() : nullptr;
  if (icon && icon->length()) icon = NSString_QvStoreExtend::qvVkAccountIconURLWithSpec(icon, 2);
  auto build = as<NSString>(NSBundle::mainBundle()->objectForInfoDictionaryKey("CFBundleVersion"_ns));
  struct Entry {
    const char* name;
    Ref<NSString> value;
  };
  const Entry entries[] = {
      {"device_id", Encoded(SorvelAccount::deviceID())},
      {"app_id", Encoded(SorvelAccount::appID())},
      {"user_id", Encoded(Encoded(settings ? orEmpty(settings->userEmailOrEmpty()) : ""_ns))},
      {"user_name", Encoded(Encoded(settings ? orEmpty(settings->userNickname()) : ""_ns))},
      {"user_icon", Encoded(Encoded(orEmpty(icon)))},
      {"token", Encoded(settings ? orEmpty(settings->token()) : ""_ns)},
      {"build", orEmpty(build)},
      {"is_western", QVUtility::currentLocaleIsWesternLanguage() ? "true"_ns : "false"_ns},
  };
  auto rootURL = NSURL::URLWithString(root);
  const bool https = IsWebAddress(rootURL) && rootURL->scheme()->lowercaseString()->isEqualToString("https"_ns);
  for (const auto& e : entries) {
    std::string line = std::string(e.name) + "=" + (e.value ? e.value->utf8() : "") + "; Path=/";
    if (std::string(e.name) == "token") line += "; HttpOnly";
    if (https) line += "; Secure";
    auto made = NSHTTPCookie::cookiesWithSetCookieLines_forURL({line}, rootURL);
    if (made && made->count()) store->setCookie(as<NSHTTPCookie>(made->lastObject()));
  }
}

bool WebPageViewController::webView_shouldStartLoadWithRequest_navigationType(const Ref<UIWebView>& webView,
                                                                             const Ref<NSURLRequest>& request,
                                                                             UIWebViewNavigationType) {
  return !QVServerURL::sharedInstance()->isForeignPostToServer(request, webView ? webView->request() : nullptr);
}

void WebPageViewController::webViewDidStartLoad(const Ref<UIWebView>& webView) {
  if (webView != mainWebView_) return;
  auto answer = webView->stringByEvaluatingJavaScriptFromString("typeof window.Qv == 'object'"_ns);
  if (answer && answer->isEqualToString("true"_ns))
    webView->stringByEvaluatingJavaScriptFromString("window.Qv.log = function() { };"_ns);
}

void WebPageViewController::webViewDidFinishLoad(const Ref<UIWebView>& webView) {
  loaded_ = true;
  webView->setUserInteractionEnabled(true);
  UIView_QVExtend::qvHideHUD(webView);
  if (enableDownPull_ && refreshHeaderView_)
    refreshHeaderView_->rynRefreshScrollViewDataSourceDidFinishedLoading(mainWebView_->scrollView());
  contentSizeChanged();
}

void WebPageViewController::webView_didFailLoadWithError(const Ref<UIWebView>& webView, const Ref<NSError>& error) {
  loaded_ = false;
  webView->setUserInteractionEnabled(true);
  if (!error || error->code() != -999) showConnectionErrorPage();
  UIView_QVExtend::qvHideHUD(view());
  UIView_QVExtend::qvHideHUD(webView);
  if (refreshHeaderView_) refreshHeaderView_->rynRefreshScrollViewDataSourceDidFinishedLoading(mainWebView_->scrollView());
}

// --------------------------------------------------------- opening pages

Ref<NSURL> WebPageViewController::resolvedURL(const Ref<NSString>& text) {
  if (!text) return nullptr;
  auto escaped = NSString::fromUTF8(EscapedURLText(text->utf8()));
  if (escaped->hasPrefix("http://"_ns) || escaped->hasPrefix("https://"_ns)) return NSURL::URLWithString(escaped);
  auto current = mainWebView_ && mainWebView_->request() ? mainWebView_->request()->URL() : nullptr;
  if (current && IsWebAddress(current)) {
    auto base = current->absoluteString()->utf8();
    if (auto q = base.find('?'); q != std::string::npos) base.erase(q);
    if (auto f = base.find('#'); f != std::string::npos) base.erase(f);
    return NSURL::URLWithString_relativeToURL(escaped, NSURL::URLWithString(NSString::fromUTF8(base)));
  }
  auto root = QVServerURL::sharedInstance()->apiRoot();
  if (!root) return nullptr;
  std::string path = escaped->utf8();
  while (!path.empty() && path[0] == '/') path.erase(0, 1);
  return NSURL::URLWithString(root->stringByAppendingString(NSString::fromUTF8(path)));
}

Ref<WebPageViewController> WebPageViewController::navigateNewPage_withTitle(const Ref<NSString>& url,
                                                                           const Ref<NSString>& title) {
  return navigateNewPage_withTitle_half(url, title, false);
}

Ref<WebPageViewController> WebPageViewController::navigateNewPage_withTitle_half(const Ref<NSString>& url,
                                                                                const Ref<NSString>& title,
                                                                                bool half) {
  return navigateNewPage_withTitle_half_animated(url, title, half, true);
}

Ref<WebPageViewController> WebPageViewController::navigateNewPage_withTitle_half_animated(const Ref<NSString>& url,
                                                                                         const Ref<NSString>& title,
                                                                                         bool half, bool animated) {
  auto address = resolvedURL(url);
  auto page = std::static_pointer_cast<WebPageViewController>(WebPageViewController::alloc()->init());
  page->setTitle(title);
  page->setUrl(address ? address->absoluteString() : nullptr);
  page->setDelegate(delegate_);
  if (auto nav = navigator()) {
    if (half)
      nav->webPage_modalViewController_half_animated(self(), page, true, animated);
    else
      nav->webPage_pushViewController_animated(self(), page, animated);
  }
  return page;
}

Ref<UIViewController> WebPageViewController::navigateNewPage_animated(const Ref<OpenMultiPagesModel>& model,
                                                                     bool animated) {
  auto pages = model ? model->data() : nullptr;
  auto screen = MultiWebPageViewController::alloc()->initWithPages(pages);
  if (!screen) return nullptr;
  screen->setNStartPage(model->position());
  if (auto nav = navigator()) nav->webPage_pushViewController_animated(self(), screen, animated);
  return screen;
}

Ref<WebPageViewController> WebPageViewController::showBookDetailWithBookInfos(const Ref<NSArray>& infos) {
  Ref<WebPageViewController> last = std::static_pointer_cast<WebPageViewController>(self());
  auto root = QVServerURL::sharedInstance()->apiRoot();
  if (!infos || !root) return last;
  for (const id& o : *infos) {
    auto info = as<NSDictionary>(o);
    if (!info) continue;
    auto bookID = info->objectForKey("book_id"_ns);
    Ref<NSString> text = as<NSString>(bookID);
    if (!text)
      if (auto n = as<NSNumber>(bookID)) text = n->stringValue();
    if (!text || !text->length()) continue;
    auto fiction = as<NSNumber>(info->objectForKey("is_fiction"_ns));
    auto address = root->stringByAppendingString(NSString::stringWithFormat(
        "%s/book/0?source=%s&source_id=%@", Pad() ? "hd" : "hs", fiction && fiction->boolValue() ? "2" : "1",
        Encoded(text)));
    last = last->navigateNewPage_withTitle_half_animated(address, nullptr, false, false);
  }
  return last;
}

bool WebPageViewController::matchUserInfoUrl(const Ref<NSString>& url) {
  if (!url || !url->length()) return false;
  static const std::regex pattern("hs/user/(\\d+)", std::regex::icase);
  return std::regex_search(url->utf8(), pattern);
}

bool WebPageViewController::matchFictionDetailUrl(const Ref<NSString>& url) {
  if (!url || !url->length()) return false;
  static const std::regex pattern("(hs|hd)/fiction/book/(\\d+)/toc\\?.*", std::regex::icase);
  std::smatch m;
  const std::string text = url->utf8();
  if (!std::regex_search(text, m, pattern)) return false;
  auto list = ReadingFictionChapterViewController::alloc()->initWithBookId(NSString::fromUTF8(m[2].str()));
  list->setDelegate(Weak<ReadingFictionChapterViewControllerDelegate>(
      std::static_pointer_cast<ReadingFictionChapterViewControllerDelegate>(
          std::static_pointer_cast<WebPageViewController>(self()))));
  if (auto nav = navigator()) {
    if (Pad())
      nav->webPage_modalViewController_half_animated(self(), list, true, true);
    else
      nav->webPage_pushViewController_animated(self(), list, true);
  }
  return true;
}

void WebPageViewController::closeAllPopControllerAnimated(bool animated) {
  dismissQVPopoverControllerWithAnimated(animated);
}

// --------------------------------------------------------------- toolbar

void WebPageViewController::onBackButtonClick(const id& sender) {
  if (jsApi_ && jsApi_->notifyBackPressed(nullptr)) return;
  if (auto nav = navigator()) nav->webPage_onBackButtonClick(self(), sender);
}

void WebPageViewController::onRightButtonClick(const id&) {
  auto text = rightButtonParams_ ? as<NSString>(rightButtonParams_->objectForKey("text"_ns)) : nullptr;
  if (text && text->caseInsensitiveCompare("SEARCH"_ns) == NSOrderedSame) {
    auto& a = Answers();
    auto search = a.makeSearchScreen ? a.makeSearchScreen() : nullptr;
    auto nav = navigationController() ? navigationController() : currentNavationController();
    if (search && nav) nav->pushViewController_animated(search, true);
    return;
  }
  if (jsApi_) jsApi_->notifyButtonPressed(nullptr);
}

void WebPageViewController::onDropDownButtonClick(const id&) {
  dismissQVPopoverControllerWithAnimated(false);
  if (!dropdownItems_ || dropdownItems_->count() == 0) return;
  auto items = NSMutableArray::array();
  for (const id& o : *dropdownItems_)
    items->addObject(NSDictionary::of({{"title"_ns, o},
                                       {"selected"_ns, NSNumber::numberWithBool(false)},
                                       {"start_of_group"_ns, NSNumber::numberWithBool(false)}}));
  auto menu = std::static_pointer_cast<QVDropdownMenuController>(QVDropdownMenuController::alloc()->init());
  menu->setMenuItems(items);
  Weak<WebPageViewController> weak = std::static_pointer_cast<WebPageViewController>(self());
  menu->setClickedAction([weak](NSInteger i, const Ref<NSString>&) {
    auto me = weak.lock();
    if (!me) return;
    me->dismissQVPopoverControllerWithAnimated(true);
    if (me->jsApi_) me->jsApi_->notifyDropdownButtonPressed(NSNumber::numberWithInteger(i));
    if (me->mainWebView_) me->mainWebView_->setUserInteractionEnabled(true);
  });
  popoverController_withSize_toRect_inView_withDirection_withAnimationStyle_withDismissInvoke(
      menu, menu->view()->frame().size, dropDownButton_->frame(), view(), 0, 0, nullptr);
  mainWebView_->setUserInteractionEnabled(false);
}

// --------------------------------------------------- scrolling, refresh

// Only the page's own scrolling: a derived screen's tables share these.
void WebPageViewController::scrollViewDidScroll(const Ref<UIScrollView>& scrollView) {
  if (!mainWebView_ || scrollView != mainWebView_->scrollView()) return;
  if (enableDownPull_ && refreshHeaderView_) refreshHeaderView_->rynRefreshScrollViewDidScroll(scrollView);
  if (auto o = optionalNavigator(); o && o->respondsTo(&WebPageViewControllerDelegate::webPageDidScroll))
    o->webPageDidScroll(self());
}

void WebPageViewController::scrollViewDidEndDragging_willDecelerate(const Ref<UIScrollView>& scrollView, bool) {
  if (!mainWebView_ || scrollView != mainWebView_->scrollView()) return;
  if (enableDownPull_ && refreshHeaderView_) refreshHeaderView_->rynRefreshScrollViewDidEndDragging(scrollView);
}

void WebPageViewController::rynRefreshTableHeaderDidTriggerRefresh(const Ref<RYNRefreshTableHeaderView>&) {
  if (jsApi_) jsApi_->clearListeners();
  if (isShowErrorPage_) {
    loadPage();
    return;
  }
  mainWebView_->stringByEvaluatingJavaScriptFromString("location.reload();"_ns);
  mainWebView_->setUserInteractionEnabled(false);
}

bool WebPageViewController::rynRefreshTableHeaderDataSourceIsLoading(const Ref<RYNRefreshTableHeaderView>&) {
  return mainWebView_ && mainWebView_->isLoading();
}

bool WebPageViewController::gestureRecognizer_shouldReceiveTouch(const Ref<UIGestureRecognizer>& recognizer,
                                                                 const Ref<UITouch>& touch) {
  if (recognizer != tapGesture_) return true;
  if (auto panel = popControllerPanel(); popController() && panel && !UIView_QVExtend::qvContainsTouch(panel, touch))
    closeAllPopControllerAnimated(true);
  return false;
}

// ------------------------------------------------------------ memory

void WebPageViewController::didReceiveMemoryWarning() {
  QVViewController::didReceiveMemoryWarning();
  auto nav = navigationController();
  if (nav && nav->topViewController() != self() && !presentingViewController() && !modalingController()) unload();
}
