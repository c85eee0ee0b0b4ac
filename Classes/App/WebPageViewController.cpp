#include "Classes/App/Header/WebPageViewController.h"

#include "Platform/Foundation/Header/NSValue.h"
#include "Platform/Graphics/Header/UIColor.h"

Ref<WebPageViewController> WebPageViewController::initWithURL(const Ref<NSString>& url) {
  if (!QVViewController::init()) return nullptr;
  url_ = url;
  return self();
}

bool WebPageViewController::showBookDetailWithBookInfos(const Ref<NSDictionary>& info) {
  auto id = info ? info->objectForKey("book_id"_ns) : nullptr;
  if (!id) return false;
  auto fiction = as<NSNumber>(info->objectForKey("is_fiction"_ns));
  lastRequest_ = NSString::stringWithFormat(fiction && fiction->boolValue() ? "fiction:%@" : "book:%@", id);
  return true;
}

void WebPageViewController::navigateNewPage_withTitle(const Ref<NSString>& url, const Ref<NSString>&) {
  if (url && url->length()) lastRequest_ = NSString::stringWithFormat("url:%@", url);
}

Ref<QVJavaScriptApi> WebPageViewController::jsApi() {
  if (!jsApi_) jsApi_ = QVJavaScriptApi::new_();
  return jsApi_;
}

void WebPageViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  view()->setBackgroundColor(UIColor::whiteColor());
}

void QVPersonalMenuViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  view()->setBackgroundColor(UIColor::colorWithWhite_alpha(0.97, 1));
}
