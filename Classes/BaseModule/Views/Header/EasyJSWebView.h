// The web view through which store pages call the app: a page's runtime
// loads "easy-js:<object>:<selector>[:<arguments>]" in a frame, the view's
// proxy delegate turns the load into a call on the object registered under
// that name and leaves a returned value in the page's EasyJS.retValue, all
// before the page's frame append returns. Links of the app's own scheme
// ("sorvel-reader://") become tab changes; every other navigation goes to
// the delegate the app set. Main thread.
#pragma once

#include <functional>
#include <vector>

#include "Platform/Web/Header/UIWebView.h"

class EasyJSWebView;

// What an object registered in the view answers before a page's call runs:
// whether the page in webView may call sel with these arguments (NSString,
// EasyJSCallback, or nil for an argument the page left unset). Nothing is
// called, and nothing returned to the page, when NO.
class EasyJSJavascriptInterface : public virtual NSProtocol {
 public:
  virtual bool easyJSShouldCall(const Ref<UIWebView>& webView, SEL sel, const std::vector<id>& arguments) = 0;
};

// A page function handed over as an argument: running it evaluates
// EasyJS.invokeCallback in the view it came from (nothing once the view
// has gone).
class EasyJSCallback : public NSObject {
  NS_CLASS(EasyJSCallback, NSObject)
 public:
  Ref<EasyJSCallback> initWithWebView_funcID(const Ref<UIWebView>& webView, const Ref<NSString>& funcID);
  Ref<NSString> funcID() const { return funcID_; }
  bool removeAfterExecute() const { return removeAfterExecute_; }
  void setRemoveAfterExecute(bool r) { removeAfterExecute_ = r; }
  // Arguments are strings; the page's runtime decodes each.
  Ref<NSString> executeWithParams(const std::vector<Ref<NSString>>& params);
  // The script that the above evaluates.
  Ref<NSString> scriptWithParams(const std::vector<Ref<NSString>>& params) const;

 private:
  Weak<UIWebView> webView_;
  Ref<NSString> funcID_;
  bool removeAfterExecute_ = true;
};

// Where the app's own links lead: the tab tags of the navigation
// coordinator. The shell installs the answer; without it such links are
// refused and change nothing.
namespace EasyJSAppLinks {
inline constexpr NSInteger kTagBookShelf = 1;
inline constexpr NSInteger kTagBookStore = 2;
inline constexpr NSInteger kTagDiscovery = 13;
void installTabChange(std::function<void(NSInteger tag)> requestViewChangeByTag);
}  // namespace EasyJSAppLinks

class EasyJSWebViewProxyDelegate : public NSObject, public UIWebViewDelegate {
  NS_CLASS(EasyJSWebViewProxyDelegate, NSObject)
 public:
  // Past this a call's URL is refused unread.
  static constexpr size_t kMaxCallURLBytes = 1 << 20;
  Ref<EasyJSWebViewProxyDelegate> init();

  Weak<UIWebViewDelegate> realDelegate() const { return realDelegate_; }
  void setRealDelegate(const Weak<UIWebViewDelegate>& d) { realDelegate_ = d; }
  Ref<NSMutableDictionary> javascriptInterfaces() const { return javascriptInterfaces_; }
  // Replaces an earlier object of the name; held until the proxy goes.
  void addJavascriptInterfaces_WithName(const id& object, const Ref<NSString>& name);

  bool webView_shouldStartLoadWithRequest_navigationType(const Ref<UIWebView>& webView,
                                                         const Ref<NSURLRequest>& request,
                                                         UIWebViewNavigationType type) override;
  void webViewDidStartLoad(const Ref<UIWebView>& webView) override;
  void webViewDidFinishLoad(const Ref<UIWebView>& webView) override;
  void webView_didFailLoadWithError(const Ref<UIWebView>& webView, const Ref<NSError>& error) override;

  // One bridge call's URL into a call; false when refused (nothing called).
  bool dispatchCall(const Ref<UIWebView>& webView, const std::string& url);
  // The text a returned value leaves in the page (step of the call).
  static std::string returnScript(const std::any& value);
  // A string escaped for the page's URI decoder, in double quotes: ASCII
  // only, so no page text can end the literal.
  static std::string quotedEscape(const std::string& utf8);
  // A JSON string literal of ASCII only (\u escapes past it).
  static std::string jsonLiteral(const std::string& utf8);

 private:
  Weak<UIWebViewDelegate> realDelegate_;
  Ref<NSMutableDictionary> javascriptInterfaces_;
};

class EasyJSWebView : public UIWebView {
  NS_CLASS(EasyJSWebView, UIWebView)
 public:
  Ref<EasyJSWebView> initWithFrame(CGRect frame);
  // The delegate goes behind the proxy, which stays the view's own.
  void setDelegate(const Weak<UIWebViewDelegate>& d) override;
  Weak<UIWebViewDelegate> realDelegate() const;
  Ref<EasyJSWebViewProxyDelegate> proxyDelegate() const { return proxy_; }
  void addJavascriptInterfaces_WithName(const id& object, const Ref<NSString>& name);

 private:
  Ref<EasyJSWebViewProxyDelegate> proxy_;
};
