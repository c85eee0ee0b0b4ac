// The web view: HTML laid out by the reading engine as one continuous flow
// at the view's width, scripts run by Duktape over a small DOM, loads
// through the Net kit (cookies, URL protocols), touches turned into the
// page's touch and click events.
// Forms post URL-encoded or by GET; XMLHttpRequest is asynchronous and
// reaches the page's own origin only (scheme, host and port); a frame's
// source is asked of the delegate inside the script that set it, and the
// delegate may evaluate scripts of the page from there.
//
// A page load's answer becomes a document only when it is HTML or XHTML (or
// names no type); plain text is shown as text; any other type fails the
// load with UIWebViewErrorCannotShowMIMEType and the page shown before
// stays.
//
// What a page may do is bounded: every navigation (a link, `location`, a
// frame's source, each redirect of a page load) asks the delegate first and loads only http, https,
// about: and file: inside the base folder (no scheme starts a program); a
// page reaches the app only through the members of the objects the app
// registered under a name; scripts have 250 ms of processor time per
// evaluation or handler and a 32 MB heap, a page 50,000 nodes, 8 MB of
// HTML and nesting of 256; past one the script stops, the evaluation
// answers "" and the page stays usable. A change to the document is laid
// out on the next turn of the run loop (or at once when a script reads a
// box).
#pragma once

#include <map>
#include <memory>
#include <string>

#include "Platform/Foundation/Header/Foundation.h"
#include "Platform/Net/Header/NSURLConnection.h"
#include "Platform/UIKit/Header/UIScrollView.h"
#include "Platform/UIKit/Header/UIView.h"

class UIWebView;

using UIWebViewNavigationType = NSInteger;
constexpr UIWebViewNavigationType UIWebViewNavigationTypeLinkClicked = 0;
constexpr UIWebViewNavigationType UIWebViewNavigationTypeFormSubmitted = 1;
constexpr UIWebViewNavigationType UIWebViewNavigationTypeBackForward = 2;
constexpr UIWebViewNavigationType UIWebViewNavigationTypeReload = 3;
constexpr UIWebViewNavigationType UIWebViewNavigationTypeFormResubmitted = 4;
constexpr UIWebViewNavigationType UIWebViewNavigationTypeOther = 5;

// Errors of loads the view refuses.
inline constexpr NSConstantString UIWebViewErrorDomain{"WebKitErrorDomain"};
constexpr NSInteger UIWebViewErrorCannotShowMIMEType = 100;  // an answer that is no page (JSON, data)
constexpr NSInteger UIWebViewErrorCannotShowURL = 101;     // a scheme the view does not load
constexpr NSInteger UIWebViewErrorFileOutsideBase = 102;   // file: outside the base folder
constexpr NSInteger UIWebViewErrorTooLarge = 103;          // past the page's size cap

class UIWebViewDelegate : public virtual NSProtocol {
 public:
  virtual bool webView_shouldStartLoadWithRequest_navigationType(const Ref<UIWebView>&, const Ref<NSURLRequest>&,
                                                                 UIWebViewNavigationType) {
    return true;
  }
  virtual void webViewDidStartLoad(const Ref<UIWebView>&) {}
  virtual void webViewDidFinishLoad(const Ref<UIWebView>&) {}
  virtual void webView_didFailLoadWithError(const Ref<UIWebView>&, const Ref<NSError>&) {}
};

namespace web {
class WebPage;
}

class UIWebView : public UIView {
  NS_CLASS(UIWebView, UIView)
 public:
  UIWebView();
  ~UIWebView() override;
  Ref<UIWebView> initWithFrame(CGRect frame);

  Weak<UIWebViewDelegate> delegate() const { return delegate_; }
  // Virtual: a view that keeps a delegate of its own in front (a script
  // bridge) takes the one it is given behind it.
  virtual void setDelegate(const Weak<UIWebViewDelegate>& d) { delegate_ = d; }

  // Each redirect of the load is asked of the delegate; NO stops it with
  // NSURLErrorCancelled and the page shown before comes back.
  void loadRequest(const Ref<NSURLRequest>& request);
  // A base URL of a file folder lets the page read files inside it.
  void loadHTMLString_baseURL(const Ref<NSString>& html, const Ref<NSURL>& baseURL);
  void loadData_MIMEType_textEncodingName_baseURL(const Ref<NSData>& data, const Ref<NSString>& mime,
                                                  const Ref<NSString>& encoding, const Ref<NSURL>& baseURL);
  void stopLoading();
  void reload();
  bool isLoading() const;
  // The back-forward list: pages loaded, the app's strings included. A step
  // asks the delegate first, with UIWebViewNavigationTypeBackForward.
  bool canGoBack() const;
  bool canGoForward() const;
  void goBack();
  void goForward();
  Ref<NSURLRequest> request() const { return request_; }

  // Runs the script in the page: its result as a string ("" for none, an
  // error or a stopped script).
  Ref<NSString> stringByEvaluatingJavaScriptFromString(const Ref<NSString>& script);

  // A native object the page sees as window.<name>: a member m of it calls
  // the object's method reachable by name as "m" (no argument), "m:" (one)
  // or, for "a_b", "a:b:"; anything else is undefined. Strings, numbers,
  // booleans and null go in as NSString, NSNumber and nil, arrays and
  // objects as their JSON text; the answer comes back as a string, a
  // number or a bool.
  void addScriptObject_name(const id& object, const Ref<NSString>& name);

  bool scalesPageToFit() const { return scalesPageToFit_; }
  void setScalesPageToFit(bool s) { scalesPageToFit_ = s; }
  bool allowsInlineMediaPlayback() const { return inlineMedia_; }
  void setAllowsInlineMediaPlayback(bool a) { inlineMedia_ = a; }
  bool mediaPlaybackRequiresUserAction() const { return mediaNeedsAction_; }
  void setMediaPlaybackRequiresUserAction(bool m) { mediaNeedsAction_ = m; }
  NSUInteger dataDetectorTypes() const { return dataDetectors_; }
  void setDataDetectorTypes(NSUInteger t) { dataDetectors_ = t; }

  // The scroll view the page scrolls in: its content size is the page's,
  // its offset the one scripts see (window.scrollY, scrollTo); its
  // delegate, bounces and scroll indicators are the app's to set.
  Ref<UIScrollView> scrollView() const { return scrollView_; }

  // The page's size in points (width of the view, height of the content)
  // and how far it is scrolled (the scroll view's).
  CGSize contentSize() const;
  CGPoint contentOffset() const;
  void setContentOffset(CGPoint offset);
  // The view showing the drawn page.
  Ref<UIView> contentView() const { return content_; }

  // For the page: the kit's internals (tests read them too).
  web::WebPage* page() const { return page_.get(); }

  void layoutSubviews() override;
  void didMoveToWindow() override;
  void touchesBegan_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>& event) override;
  void touchesMoved_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>& event) override;
  void touchesEnded_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>& event) override;
  void touchesCancelled_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>& event) override;

 private:
  friend class web::WebPage;
  Weak<UIWebViewDelegate> delegate_;
  Ref<NSURLRequest> request_;
  Ref<UIView> content_;
  Ref<UIScrollView> scrollView_;
  std::unique_ptr<web::WebPage> page_;
  bool scalesPageToFit_ = false, inlineMedia_ = false, mediaNeedsAction_ = true;
  NSUInteger dataDetectors_ = 0;
};
