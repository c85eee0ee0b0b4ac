#include "Classes/Store/WebView/Header/QVWebViewController.h"

#include <algorithm>

#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Net/Header/NSURLConnection.h"

namespace {

constexpr CGFloat kStatusBarHeight = 20;
constexpr CGFloat kBarHeight = 44;

}  // namespace

Ref<QVWebViewController> QVWebViewController::initWithUrl(const Ref<NSURL>& url) {
  init();
  implements(&UIWebViewDelegate::webViewDidFinishLoad);
  url_ = url;
  return self();
}

Ref<QVWebViewController> QVWebViewController::initWithLocalHtml(const Ref<NSString>& html) {
  init();
  implements(&UIWebViewDelegate::webViewDidFinishLoad);
  html_ = html ? html : ""_ns;
  return self();
}

void QVWebViewController::registerMethods(NSMethodTable& t) { t.add("onClose:", &QVWebViewController::onClose); }

void QVWebViewController::viewDidLoad() {
  super::viewDidLoad();
  auto root = view();
  root->setBackgroundColor(UIColor::whiteColor());
  const CGSize size = root->bounds().size;
  const CGFloat top = kStatusBarHeight + kBarHeight;

  auto bar = UIView::alloc()->initWithFrame(CGRectMake(0, 0, size.width, top));
  bar->setBackgroundColor(UIColor::colorWithWhite_alpha(0.97, 1));
  bar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  root->addSubview(bar);
  auto line = UIView::alloc()->initWithFrame(CGRectMake(0, top - 0.5, size.width, 0.5));
  line->setBackgroundColor(UIColor::colorWithWhite_alpha(0.8, 1));
  line->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  bar->addSubview(line);

  closeButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
  closeButton_->setFrame(CGRectMake(6, kStatusBarHeight, 64, kBarHeight));
  auto close = NSBundle::mainBundle()->localizedStringForKey_value_table("STRING_CLOSE"_ns, "Close"_ns, nullptr);
  closeButton_->setTitle_forState(close, UIControlStateNormal);
  closeButton_->setTitleColor_forState(QVResourceObjects::shareObject()->generalColorA(), UIControlStateNormal);
  closeButton_->titleLabel()->setFont(QVResourceObjects::createFontNamedFzlthWithSize(16));
  closeButton_->addTarget_action_forControlEvents(self(), "onClose:", UIControlEventTouchUpInside);
  bar->addSubview(closeButton_);

  titleLabel_ = UILabel::alloc()->initWithFrame(
      CGRectMake(76, kStatusBarHeight, std::max<CGFloat>(0, size.width - 152), kBarHeight));
  titleLabel_->setTextAlignment(NSTextAlignmentCenter);
  titleLabel_->setFont(QVResourceObjects::createFontNamedFzlthWithSize(17));
  titleLabel_->setTextColor(QVResourceObjects::shareObject()->generalColorA());
  titleLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  // Until the page names itself, the address stands for it.
  if (url_) titleLabel_->setText(url_->host() ? url_->host() : url_->absoluteString());
  bar->addSubview(titleLabel_);

  webView_ = UIWebView::alloc()->initWithFrame(CGRectMake(0, top, size.width, std::max<CGFloat>(0, size.height - top)));
  webView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  webView_->setScalesPageToFit(true);
  webView_->setDelegate(Weak<UIWebViewDelegate>(std::static_pointer_cast<QVWebViewController>(self())));
  root->insertSubview_belowSubview(webView_, bar);
  if (url_)
    webView_->loadRequest(NSURLRequest::requestWithURL(url_));
  else
    webView_->loadHTMLString_baseURL(html_ ? html_ : ""_ns, nullptr);
}

void QVWebViewController::webViewDidFinishLoad(const Ref<UIWebView>& webView) {
  auto title = webView ? webView->stringByEvaluatingJavaScriptFromString("document.title"_ns) : nullptr;
  if (title && title->length() > 0 && titleLabel_) titleLabel_->setText(title);
}

void QVWebViewController::onClose(const id&) {
  if (auto d = delegate()) d->disimissQVWebViewController_animated_completion(self(), true, nullptr);
}
