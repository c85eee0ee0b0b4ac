#include "Classes/Store/WebView/Header/QVWebViewController.h"

#include <cmath>
#include <filesystem>
#include <regex>

#include "Classes/BaseModule/Categories/Header/UIWebView_QVCustom.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Classes/Server/Header/QvAppURLProtocol.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/Net/Header/NetEngine.h"
#include "Platform/UIKit/Header/UIApplication.h"
#include "Platform/UIKit/Header/UIPasteboard.h"

namespace {

constexpr CGFloat kTopBar = 64;
constexpr CGFloat kBottomBar = 44;

Ref<UIColor> BarColor() { return UIColor::colorWithRed_green_blue_alpha(0.0784, 0.0784, 0.0784, 0.9); }

std::string Lower(const Ref<NSString>& s) {
  std::string t = s ? s->utf8() : std::string();
  for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return t;
}

bool StartsNoCase(const std::string& text, const char* prefix) {
  std::string p(prefix);
  if (text.size() < p.size()) return false;
  for (size_t i = 0; i < p.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != p[i]) return false;
  return true;
}

}  // namespace

Ref<QVWebViewController> QVWebViewController::initWith(const Ref<NSString>& url, NSUInteger type) {
  if (!QVViewController::initWithNibName_bundle(nullptr, nullptr)) return nullptr;
  implements(&UIWebViewDelegate::webView_shouldStartLoadWithRequest_navigationType,
             &UIWebViewDelegate::webViewDidStartLoad, &UIWebViewDelegate::webViewDidFinishLoad,
             &UIWebViewDelegate::webView_didFailLoadWithError,
             &MFMailComposeViewControllerDelegate::mailComposeController_didFinishWithResult_error,
             &QVWebViewSettingDelegate::webViewSettingCopyClick, &QVWebViewSettingDelegate::webViewSettingMailLinkClick,
             &QVWebViewSettingDelegate::webViewSettingSafariClick);
  url_ = url ? NSString::stringWithString(url) : nullptr;
  dataType_ = type;
  if (type == kDataTypeLocalHtml && url_ && url_->length() > 0) {
    std::filesystem::path file = std::filesystem::path(url_->utf8()).lexically_normal();
    localFolder_ = file.parent_path().string();
  }
  return self();
}

Ref<QVWebViewController> QVWebViewController::initWithUrl(const Ref<NSString>& url) {
  return initWith(url, kDataTypeURL);
}

Ref<QVWebViewController> QVWebViewController::initWithLocalHtml(const Ref<NSString>& path) {
  return initWith(path, kDataTypeLocalHtml);
}

QVWebViewController::~QVWebViewController() {
  if (webView_) {
    webView_->setDelegate(Weak<UIWebViewDelegate>());
    webView_->stopLoading();
  }
  if (mailComposer_) mailComposer_->setMailComposeDelegate(Weak<MFMailComposeViewControllerDelegate>());
}

void QVWebViewController::registerMethods(NSMethodTable& t) {
  t.add("closeClick:", &QVWebViewController::closeClick);
  t.add("backClick:", &QVWebViewController::backClick);
  t.add("forwardClick:", &QVWebViewController::forwardClick);
  t.add("refreshClick:", &QVWebViewController::refreshClick);
  t.add("funcClick:", &QVWebViewController::funcClick);
  t.add("maskOnTap:", &QVWebViewController::maskOnTap);
}

Ref<UIButton> QVWebViewController::makeButton(const char* image, CGRect frame, UIViewAutoresizing mask,
                                              const char* action) {
  auto b = UIButton::buttonWithType(UIButtonTypeCustom);
  b->setFrame(frame);
  b->setAutoresizingMask(mask);
  b->setImage_forState(UIImage::imageNamed(NSString::fromUTF8(image)), UIControlStateNormal);
  b->setImage_forState(UIImage::imageNamed(NSString::fromUTF8(std::string(image) + "_pressed")),
                       UIControlStateHighlighted);
  b->addTarget_action_forControlEvents(self(), action, UIControlEventTouchUpInside);
  return b;
}

void QVWebViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  auto root = view();
  root->setClipsToBounds(true);
  funcIsPopover_ = false;
  const CGFloat W = root->bounds().size.width, H = root->bounds().size.height;
  const bool pad = QVLayoutBase::isPadIdiom();

  webView_ = UIWebView::alloc()->initWithFrame(
      CGRectMake(0, kTopBar, W, std::max<CGFloat>(0, pad ? H - kTopBar : H - kTopBar - kBottomBar)));
  webView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  webView_->setScalesPageToFit(true);
  UIWebView_QVCustom::makeFastScroll(webView_);
  UIWebView_QVCustom::lockScrollDirection(webView_);
  webView_->setDelegate(Weak<UIWebViewDelegate>(std::static_pointer_cast<QVWebViewController>(self())));
  webView_->setBackgroundColor(UIColor::colorWithPatternImage(UIImage::imageNamed("bg_webview"_ns)));
  root->addSubview(webView_);

  maskPanel_ = UIView::alloc()->initWithFrame(root->bounds());
  maskPanel_->setBackgroundColor(UIColor::clearColor());
  maskPanel_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  maskPanel_->setUserInteractionEnabled(true);
  maskPanel_->setHidden(true);
  maskTapGestureRecognizer_ = std::static_pointer_cast<UITapGestureRecognizer>(
      UITapGestureRecognizer::alloc()->initWithTarget_action(self(), "maskOnTap:"));
  maskPanel_->addGestureRecognizer(maskTapGestureRecognizer_);
  root->addSubview(maskPanel_);

  topPanelView_ = UIView::alloc()->initWithFrame(CGRectMake(0, 0, W, kTopBar));
  topPanelView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  topPanelView_->setBackgroundColor(BarColor());
  root->addSubview(topPanelView_);
  if (!pad) {
    bottomPanelView_ = std::static_pointer_cast<QVPatternImageView>(
        QVPatternImageView::alloc()->initWithFrame(CGRectMake(0, H - kBottomBar, W, kBottomBar)));
    bottomPanelView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    bottomPanelView_->setBackgroundColor(BarColor());
    root->addSubview(bottomPanelView_);
  }

  closeButton_ = makeButton("webview_close", CGRectMake(10, 26, 20, 32), UIViewAutoresizingFlexibleRightMargin,
                            "closeClick:");
  topPanelView_->addSubview(closeButton_);

  indicatorView_ = UIActivityIndicatorView::alloc()->initWithActivityIndicatorStyle(UIActivityIndicatorViewStyleWhite);
  indicatorView_->setHidesWhenStopped(true);
  indicatorView_->setFrame(CGRectMake(pad ? W - 300 : W - 30, 32, 20, 20));
  indicatorView_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
  root->addSubview(indicatorView_);

  const UIViewAutoresizing right = UIViewAutoresizingFlexibleLeftMargin;
  if (pad) {
    backButton_ = makeButton("webview_back", CGRectMake(W - 270, 26, 60, 32), right, "backClick:");
    forwardButton_ = makeButton("webview_forward", CGRectMake(W - 210, 26, 60, 32), right, "forwardClick:");
    refreshButton_ = makeButton("webview_refresh", CGRectMake(W - 140, 26, 60, 32), right, "refreshClick:");
    funcButton_ = makeButton("webview_func", CGRectMake(W - 70, 26, 60, 32), right, "funcClick:");
    for (auto& b : {backButton_, forwardButton_, refreshButton_, funcButton_}) topPanelView_->addSubview(b);
  } else {
    const UIViewAutoresizing left = UIViewAutoresizingFlexibleRightMargin;
    backButton_ = makeButton("webview_back", CGRectMake(10, 6, 60, 32), left, "backClick:");
    forwardButton_ = makeButton("webview_forward", CGRectMake(70, 6, 60, 32), left, "forwardClick:");
    refreshButton_ = makeButton("webview_refresh", CGRectMake(140, 6, 60, 32), left, "refreshClick:");
    funcButton_ = makeButton("webview_func", CGRectMake(W - 70, 6, 60, 32), right, "funcClick:");
    for (auto& b : {backButton_, forwardButton_, refreshButton_, funcButton_}) bottomPanelView_->addSubview(b);
  }
  loadPage();
}

void QVWebViewController::viewDidUnload() {
  if (maskPanel_ && maskTapGestureRecognizer_) maskPanel_->removeGestureRecognizer(maskTapGestureRecognizer_);
  maskTapGestureRecognizer_ = nullptr;
  maskPanel_ = nullptr;
  if (webView_) {
    webView_->setDelegate(Weak<UIWebViewDelegate>());
    webView_->stopLoading();
  }
  webView_ = nullptr;
  backButton_ = forwardButton_ = refreshButton_ = funcButton_ = closeButton_ = nullptr;
  indicatorView_ = nullptr;
  topPanelView_ = nullptr;
  bottomPanelView_ = nullptr;
}

bool QVWebViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) {
  return QVLayoutBase::isPadIdiom() || orientation == UIInterfaceOrientationPortrait;
}

void QVWebViewController::loadPage() {
  if (!webView_) return;
  if (dataType_ == kDataTypeLocalHtml) {
    if (!url_ || url_->length() == 0) return;
    if (webView_->isLoading()) webView_->stopLoading();
    UIWebView_QVCustom::clearContent(webView_);
    // A real file URL: a path with "#", "?" or spaces stays one path.
    webView_->loadRequest(NSURLRequest::requestWithURL(NSURL::fileURLWithPath(url_)));
    return;
  }
  if (dataType_ != kDataTypeURL || !url_ || url_->length() == 0) return;
  Ref<NSString> address = webAddress();
  auto url = NSURL::URLWithString(address);
  if (!url) return;
  if (webView_->isLoading()) webView_->stopLoading();
  UIWebView_QVCustom::clearContent(webView_);
  webView_->loadRequest(NSURLRequest::requestWithURL(url));
  changeButtonState();
  setIsShowErrorPage(false);
}

Ref<NSString> QVWebViewController::webAddress() const {
  if (!url_) return nullptr;
  const std::string text = url_->utf8();
  if (StartsNoCase(text, "http://") || StartsNoCase(text, "https://")) return url_;
  // Another scheme ("mailto:a@b") is not a bare address to send over http;
  // "host:port/path" is.
  static const std::regex otherScheme(R"(^[A-Za-z][A-Za-z0-9+.-]*:(?!\d+(/|$)).*)");
  if (std::regex_match(text, otherScheme)) return nullptr;
  return "http://"_ns->stringByAppendingString(url_);
}

void QVWebViewController::changeButtonState() {
  if (!webView_) return;
  const bool forward = webView_->canGoForward(), back = webView_->canGoBack();
  if (forwardButton_) {
    forwardButton_->setEnabled(forward);
    forwardButton_->setAlpha(forward ? 1.0 : 0.3);
  }
  if (backButton_) {
    backButton_->setEnabled(back);
    backButton_->setAlpha(back ? 1.0 : 0.3);
  }
}

bool QVWebViewController::insideLocalFolder(const Ref<NSURL>& url) const {
  if (localFolder_.empty() || !url) return false;
  auto path = url->path();
  if (!path) return false;
  const std::string p = std::filesystem::path(path->utf8()).lexically_normal().string();
  if (p.size() <= localFolder_.size() + 1 || p.compare(0, localFolder_.size(), localFolder_) != 0 ||
      p[localFolder_.size()] != '/')
    return false;
  // No way out through a symbolic link either.
  return Sandbox::confinedPath(NSString::fromUTF8(localFolder_), NSString::fromUTF8(p.substr(localFolder_.size() + 1))) !=
         nullptr;
}

bool QVWebViewController::webView_shouldStartLoadWithRequest_navigationType(const Ref<UIWebView>& webView,
                                                                          const Ref<NSURLRequest>& request,
                                                                          UIWebViewNavigationType) {
  auto url = request ? request->URL() : nullptr;
  if (!url) return false;
  if (QVServerURL::sharedInstance()->isForeignPostToServer(request, webView ? webView->request() : nullptr))
    return false;
  const std::string scheme = Lower(url->scheme());
  // Scripts and inline documents never arrive as a place to go.
  if (scheme == "javascript" || scheme == "data") return false;
  if (QvAppURLProtocol::isApplicationHandledURL(url)) {
    UIApplication::sharedApplication()->openURL(url);
    return false;
  }
  if (scheme == "file") return dataType_ == kDataTypeLocalHtml && insideLocalFolder(url);
  return true;
}

void QVWebViewController::webViewDidStartLoad(const Ref<UIWebView>&) {
  changeButtonState();
  if (indicatorView_) indicatorView_->startAnimating();
}

void QVWebViewController::webViewDidFinishLoad(const Ref<UIWebView>&) {
  changeButtonState();
  if (indicatorView_) indicatorView_->stopAnimating();
}

void QVWebViewController::webView_didFailLoadWithError(const Ref<UIWebView>& webView, const Ref<NSError>& error) {
  changeButtonState();
  if (indicatorView_) indicatorView_->stopAnimating();
  if (error && error->code() == NSURLErrorCancelled) return;
  if (webView) webView->loadHTMLString_baseURL(""_ns, nullptr);
  setIsShowErrorPage(true);
}

void QVWebViewController::setIsShowErrorPage(bool show) {
  isShowErrorPage_ = show;
  if (show) {
    if (!networkProblemView_ && webView_) {
      const CGRect b = webView_->bounds();
      networkProblemView_ = NetworkProblemView::alloc()->initWithFrame(
          CGRectMake(std::round((b.size.width - 300) / 2), std::round((b.size.height - 300) / 2), 300, 300));
      networkProblemView_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin |
                                               UIViewAutoresizingFlexibleRightMargin |
                                               UIViewAutoresizingFlexibleTopMargin |
                                               UIViewAutoresizingFlexibleBottomMargin);
      webView_->scrollView()->addSubview(networkProblemView_);
    }
    if (networkProblemView_) networkProblemView_->setHidden(false);
  } else if (networkProblemView_) {
    networkProblemView_->setHidden(true);
  }
}

// ------------------------------------------------------------- buttons

void QVWebViewController::closeClick(const id&) {
  maskOnTap(nullptr);
  if (auto d = delegate()) {
    d->disimissQVWebViewController_animated_completion(self(), true, nullptr);
    return;
  }
  dismissViewControllerAnimated_completion(true, nullptr);
}

void QVWebViewController::backClick(const id&) {
  maskOnTap(nullptr);
  if (webView_ && webView_->canGoBack()) webView_->goBack();
}

void QVWebViewController::forwardClick(const id&) {
  maskOnTap(nullptr);
  if (webView_ && webView_->canGoForward()) webView_->goForward();
}

void QVWebViewController::refreshClick(const id&) {
  maskOnTap(nullptr);
  loadPage();
}

void QVWebViewController::funcClick(const id&) {
  if (funcIsPopover_) {
    maskOnTap(nullptr);
    return;
  }
  auto menu = QVWebViewSetting::new_();
  menu->setDelegate(Weak<QVWebViewSettingDelegate>(std::static_pointer_cast<QVWebViewController>(self())));
  auto style = QVPopoverStyle::new_();
  style->radius = 6;
  style->mainColor = UIColor::clearColor();
  style->secondColor = UIColor::clearColor();
  style->splitPointer = false;
  style->useImagePointer = false;
  style->atPopverController = false;
  CGRect target = funcButton_->superview()->convertRect_toView(funcButton_->frame(), view());
  target = CGRectInset(target, 0, 3);
  const CGSize size = menu->view()->bounds().size;
  popoverController_withSize_toRect_inView_andStyle_borderType(menu, size, target, view(), style, 0);
  maskPanel_->setHidden(false);
  // The menu's panel stays above the mask that closes it.
  if (popControllerPanel() && popControllerPanel()->superview() == view()) view()->bringSubviewToFront(popControllerPanel());
  funcIsPopover_ = true;
}

void QVWebViewController::maskOnTap(const id&) {
  dismissQVPopoverControllerWithAnimated(true);
  if (maskPanel_) maskPanel_->setHidden(true);
  funcIsPopover_ = false;
}

// ---------------------------------------------------------------- menu

void QVWebViewController::webViewSettingCopyClick() {
  maskOnTap(nullptr);
  UIPasteboard::generalPasteboard()->setString(url_);
}

void QVWebViewController::webViewSettingMailLinkClick() {
  maskOnTap(nullptr);
  composeURLMail();
}

void QVWebViewController::webViewSettingSafariClick() {
  maskOnTap(nullptr);
  if (!url_ || url_->length() == 0) return;
  auto url = dataType_ == kDataTypeLocalHtml ? NSURL::fileURLWithPath(url_) : NSURL::URLWithString(webAddress());
  if (url) UIApplication::sharedApplication()->openURL(url);
}

void QVWebViewController::composeURLMail() {
  auto composer = MFMailComposeViewController::alloc()->init();
  if (!composer) return;
  composer->setMailComposeDelegate(
      Weak<MFMailComposeViewControllerDelegate>(std::static_pointer_cast<QVWebViewController>(self())));
  composer->setSubject(webView_ ? webView_->stringByEvaluatingJavaScriptFromString("document.title"_ns) : ""_ns);
  composer->setMessageBody_isHTML(url_ ? url_ : ""_ns, false);
  // Presented over the browser (the recorder keeps it).
  mailComposer_ = composer;
}

void QVWebViewController::mailComposeController_didFinishWithResult_error(
    const Ref<MFMailComposeViewController>& controller, MFMailComposeResult, const Ref<NSError>&) {
  if (controller) controller->setMailComposeDelegate(Weak<MFMailComposeViewControllerDelegate>());
  if (controller == mailComposer_) mailComposer_ = nullptr;
}
