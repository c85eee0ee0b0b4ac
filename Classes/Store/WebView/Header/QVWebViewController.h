// The in-app browser: a dark top bar with a close button and a loading
// indicator, the page, and back, forward, refresh and a function menu (copy
// the link, mail it, open it in the system browser). It shows a web address
// (data type 0) or an HTML file on the device (data type 1). The screen that
// presented it is its delegate and closes it. No bridge, no cookies of its
// own. Main thread.
//
// A local file is loaded by its real file URL, and its pages stay inside the
// file's folder: a file: link leaving it is refused before it loads, the page
// kept. Links to other applications go to the system; javascript: and data:
// navigations are refused.
#pragma once

#include <functional>

#include "Classes/BaseModule/Controls/Header/QVPatternImageView.h"
#include "Classes/BaseModule/Controls/Header/QVWebViewSetting.h"
#include "Classes/BaseModule/Header/QVViewController.h"
#include "Classes/BaseModule/Views/Header/QVSearchBar.h"
#include "Platform/Media/Header/MessageUI.h"
#include "Platform/UIKit/Header/UIActivityIndicatorView.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UIGestureRecognizer.h"
#include "Platform/Web/Header/UIWebView.h"

class QVWebViewControllerDelegate : public virtual NSProtocol {
 public:
  // The close button: the delegate dismisses the browser.
  virtual void disimissQVWebViewController_animated_completion(const id& web, bool animated,
                                                                std::function<void()> completion) = 0;
};

class QVWebViewController : public QVViewController,
                            public UIWebViewDelegate,
                            public MFMailComposeViewControllerDelegate,
                            public QVWebViewSettingDelegate {
  NS_CLASS(QVWebViewController, QVViewController)
 public:
  static constexpr NSUInteger kDataTypeURL = 0;
  static constexpr NSUInteger kDataTypeLocalHtml = 1;

  // A web address; one without a scheme is taken as http.
  Ref<QVWebViewController> initWithUrl(const Ref<NSString>& url);
  // The path of an HTML file on the device.
  Ref<QVWebViewController> initWithLocalHtml(const Ref<NSString>& path);
  ~QVWebViewController() override;
  static void registerMethods(NSMethodTable& t);

  const Ref<NSString>& url() const { return url_; }
  NSUInteger dataType() const { return dataType_; }
  Ref<QVWebViewControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const Weak<QVWebViewControllerDelegate>& d) { delegate_ = d; }
  bool funcIsPopover() const { return funcIsPopover_; }
  bool isShowErrorPage() const { return isShowErrorPage_; }
  void setIsShowErrorPage(bool show);

  const Ref<NetworkProblemView>& networkProblemView() const { return networkProblemView_; }
  const Ref<UIWebView>& webView() const { return webView_; }
  const Ref<UIView>& topPanelView() const { return topPanelView_; }
  const Ref<QVPatternImageView>& bottomPanelView() const { return bottomPanelView_; }
  const Ref<UIButton>& backButton() const { return backButton_; }
  const Ref<UIButton>& forwardButton() const { return forwardButton_; }
  const Ref<UIButton>& refreshButton() const { return refreshButton_; }
  const Ref<UIButton>& funcButton() const { return funcButton_; }
  const Ref<UIButton>& closeButton() const { return closeButton_; }
  const Ref<UIActivityIndicatorView>& indicatorView() const { return indicatorView_; }
  const Ref<UIView>& maskPanel() const { return maskPanel_; }
  const Ref<UITapGestureRecognizer>& maskTapGestureRecognizer() const { return maskTapGestureRecognizer_; }

  void viewDidLoad() override;
  void viewDidUnload();
  UIStatusBarStyle preferredStatusBarStyle() override { return UIStatusBarStyleLightContent; }
  bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override;

  void loadPage();
  void changeButtonState();
  void composeURLMail();

  // Button actions (touch-up inside) and the mask's tap.
  void closeClick(const id& sender);
  void backClick(const id& sender);
  void forwardClick(const id& sender);
  void refreshClick(const id& sender);
  void funcClick(const id& sender);
  void maskOnTap(const id& sender);

  // The function menu.
  void webViewSettingCopyClick() override;
  void webViewSettingMailLinkClick() override;
  void webViewSettingSafariClick() override;

  bool webView_shouldStartLoadWithRequest_navigationType(const Ref<UIWebView>& webView,
                                                         const Ref<NSURLRequest>& request,
                                                         UIWebViewNavigationType type) override;
  void webViewDidStartLoad(const Ref<UIWebView>& webView) override;
  void webViewDidFinishLoad(const Ref<UIWebView>& webView) override;
  void webView_didFailLoadWithError(const Ref<UIWebView>& webView, const Ref<NSError>& error) override;
  void mailComposeController_didFinishWithResult_error(const Ref<MFMailComposeViewController>& controller,
                                                       MFMailComposeResult result, const Ref<NSError>& error) override;

  // The mail composer shown now (the recorder's object), if any.
  const Ref<MFMailComposeViewController>& mailComposer() const { return mailComposer_; }

 private:
  Ref<QVWebViewController> initWith(const Ref<NSString>& url, NSUInteger type);
  Ref<UIButton> makeButton(const char* image, CGRect frame, UIViewAutoresizing mask, const char* action);
  // url with "http://" in front when it has neither web scheme.
  Ref<NSString> webAddress() const;
  // Whether a file: URL lies inside the local file's folder.
  bool insideLocalFolder(const Ref<NSURL>& url) const;

  Ref<NSString> url_;
  NSUInteger dataType_ = kDataTypeURL;
  std::string localFolder_;
  Weak<QVWebViewControllerDelegate> delegate_;
  bool funcIsPopover_ = false;
  bool isShowErrorPage_ = false;
  Ref<NetworkProblemView> networkProblemView_;
  Ref<UIWebView> webView_;
  Ref<UIView> topPanelView_;
  Ref<QVPatternImageView> bottomPanelView_;
  Ref<UIButton> backButton_, forwardButton_, refreshButton_, funcButton_, closeButton_;
  Ref<UIActivityIndicatorView> indicatorView_;
  Ref<UIView> maskPanel_;
  Ref<UITapGestureRecognizer> maskTapGestureRecognizer_;
  Ref<MFMailComposeViewController> mailComposer_;
};
