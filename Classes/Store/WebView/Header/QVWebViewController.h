// The in-app web view screen: a page of the web or an HTML text shown full
// screen under a bar with a close button. The screen that presented it is
// its delegate and closes it.
#pragma once

#include <functional>

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UILabel.h"
#include "Platform/Web/Header/UIWebView.h"

class QVWebViewController;

class QVWebViewControllerDelegate : public virtual NSProtocol {
 public:
  // The close button: the delegate dismisses the screen.
  virtual void disimissQVWebViewController_animated_completion(const id& web, bool animated,
                                                                std::function<void()> completion) = 0;
};

class QVWebViewController : public QVViewController, public UIWebViewDelegate {
  NS_CLASS(QVWebViewController, QVViewController)
 public:
  Ref<QVWebViewController> initWithUrl(const Ref<NSURL>& url);
  Ref<QVWebViewController> initWithLocalHtml(const Ref<NSString>& html);

  Ref<QVWebViewControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const Weak<QVWebViewControllerDelegate>& d) { delegate_ = d; }

  const Ref<NSURL>& url() const { return url_; }
  const Ref<NSString>& localHtml() const { return html_; }
  const Ref<UIWebView>& webView() const { return webView_; }
  const Ref<UIButton>& closeButton() const { return closeButton_; }
  const Ref<UILabel>& titleLabel() const { return titleLabel_; }

  void viewDidLoad() override;
  void onClose(const id& sender);
  void webViewDidFinishLoad(const Ref<UIWebView>& webView) override;
  static void registerMethods(NSMethodTable& t);

 private:
  Ref<NSURL> url_;
  Ref<NSString> html_;
  Weak<QVWebViewControllerDelegate> delegate_;
  Ref<UIWebView> webView_;
  Ref<UIButton> closeButton_;
  Ref<UILabel> titleLabel_;
};
