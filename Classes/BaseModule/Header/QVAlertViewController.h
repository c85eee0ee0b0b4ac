// The app's one alert: an icon or a title, a message, the caller's views
// and either one full-width button, two side by side or a column. Every
// factory hands the alert to the shell's queue, which shows one at a time
// in a window of its own and tells the blocks which button ended it: the
// cancel button is index 0, the others 1 to n, and the dismiss block gets
// index - 1 (the position in otherButtons). Main thread.
#pragma once

#include <functional>

#include "Classes/BaseModule/Header/QVJavaScriptApiDelegate.h"
#include "Classes/BaseModule/Header/QVViewController.h"
#include "Platform/Foundation/Header/NSIndexSet.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UILabel.h"

class QVAlertViewController;

inline Ref<NSString> QVAlertCopied(const Ref<NSString>& s) {
  return s ? std::static_pointer_cast<NSString>(s->copy()) : nullptr;
}

class QVAlertViewControllerDelegate : public virtual NSProtocol {
 public:
  virtual void alertViewController_didDismissWithButtonIndex(const Ref<QVAlertViewController>& alert,
                                                             NSInteger index) = 0;
};

// What the factories need of the shell: the queue's entry and the alert it
// shows now. Installed by the root controller; without it a factory's alert
// is dropped and no alert is current.
struct QVAlertQueueAnswers {
  std::function<void(const Ref<QVAlertViewController>&)> showAlert;
  std::function<Ref<QVAlertViewController>()> currentAlert;
};

// What the web-page form needs of the store: the page's script bridge
// and getting a store book. Installed by the store module; without it a
// page gets no bridge and a book is not obtained (the completion gets NO).
struct QVAlertWebAnswers {
  // The bridge object the alert registers under "Qv" for a page at that
  // address, its delegate the alert; nil leaves the page without one.
  std::function<id(const Ref<QVAlertViewController>&, const Ref<NSURL>&)> makeScriptBridge;
  std::function<void(const Ref<QVAlertViewController>&, const Ref<NSString>&, std::function<void(bool)>)> getBook;
};

class QVAlertViewController : public QVViewController,
                              public UIWebViewDelegate,
                              public QVJavaScriptApiDelegate {
  NS_CLASS(QVAlertViewController, QVViewController)
 public:
  using DismissBlock = std::function<void(int32_t)>;
  using CancelBlock = std::function<void()>;

  ~QVAlertViewController() override;
  Ref<QVAlertViewController> init();
  void viewDidLoad() override;

  static void installQueue(QVAlertQueueAnswers answers);
  static void installWebAnswers(QVAlertWebAnswers answers);

  // The phone's width in the present orientation, 320 on a tablet.
  static NSInteger defaultAlertWidth();

  // Factories; each queues a new alert. Arguments left out are nil or 0.
  static void alertViewWithMessage_iconType_cancelButtonTitle(const Ref<NSString>& message, int32_t iconType,
                                                              const Ref<NSString>& cancel);
  // The width is not read: the alert has the default width.
  static void alertViewWithMessage_alertViewWidth_iconType_cancelButtonTitle(const Ref<NSString>& message,
                                                                             NSInteger width, int32_t iconType,
                                                                             const Ref<NSString>& cancel);
  static void alertViewWithMessage_iconType_cancelButtonTitle_otherButtonTitles_onDismiss_onCancel(
      const Ref<NSString>& message, int32_t iconType, const Ref<NSString>& cancel, const Ref<NSArray>& others,
      DismissBlock onDismiss, CancelBlock onCancel);
  static void alertViewWithMessage_iconType_cancelButtonTitle_otherButtonTitles_subViews_onDismiss_onCancel(
      const Ref<NSString>& message, int32_t iconType, const Ref<NSString>& cancel, const Ref<NSArray>& others,
      const Ref<NSArray>& subViews, DismissBlock onDismiss, CancelBlock onCancel);
  static void alertViewWithMessage_alertViewWidth_iconType_cancelButtonTitle_otherButtonTitles_subViews_onDismiss_onCancel(
      const Ref<NSString>& message, NSInteger width, int32_t iconType, const Ref<NSString>& cancel,
      const Ref<NSArray>& others, const Ref<NSArray>& subViews, DismissBlock onDismiss, CancelBlock onCancel);
  static void alertViewWithMessage_title_alertViewWidth_iconType_cancelButtonTitle_otherButtonTitles_highlightButtonIndexSet_subViews_onDismiss_onCancel(
      const Ref<NSString>& message, const Ref<NSString>& title, NSInteger width, int32_t iconType,
      const Ref<NSString>& cancel, const Ref<NSArray>& others, const Ref<NSIndexSet>& highlight,
      const Ref<NSArray>& subViews, DismissBlock onDismiss, CancelBlock onCancel);
  // The full factory; the others come here.
  static void alertViewWithMessage_title_alertViewWidth_viewType_iconType_cancelButtonTitle_otherButtonTitles_highlightButtonIndexSet_subViews_onDismiss_onCancel(
      const Ref<NSString>& message, const Ref<NSString>& title, NSInteger width, int32_t viewType, int32_t iconType,
      const Ref<NSString>& cancel, const Ref<NSArray>& others, const Ref<NSIndexSet>& highlight,
      const Ref<NSArray>& subViews, DismissBlock onDismiss, CancelBlock onCancel);
  static void alertViewWithTitle_message_cancelButtonTitle(const Ref<NSString>& title, const Ref<NSString>& message,
                                                           const Ref<NSString>& cancel);
  static void alertViewWithTitle_message_cancelButtonTitle_otherButtonTitles_onDismiss_onCancel(
      const Ref<NSString>& title, const Ref<NSString>& message, const Ref<NSString>& cancel,
      const Ref<NSArray>& others, DismissBlock onDismiss, CancelBlock onCancel);
  static void alertViewWithTitle_message_cancelButtonTitle_otherButtonTitles_highlightButtonIndexSet_onDismiss_onCancel(
      const Ref<NSString>& title, const Ref<NSString>& message, const Ref<NSString>& cancel,
      const Ref<NSArray>& others, const Ref<NSIndexSet>& highlight, DismissBlock onDismiss, CancelBlock onCancel);

  // A store page above the buttons (the bridge's page alert). A nil or
  // empty address gives a plain button alert; width 0 the default width.
  static void alertViewWithUrl_webViewWidth_webViewHeight_cancelButtonTitle_otherButtonTitles_highlightButtonIndexSet_onDismiss_onCancel(
      const Ref<NSString>& url, NSInteger width, NSInteger height, const Ref<NSString>& cancel,
      const Ref<NSArray>& others, const Ref<NSIndexSet>& highlight, DismissBlock onDismiss, CancelBlock onCancel);

  // The alert on screen, or nil.
  static Ref<QVAlertViewController> currentAlert();
  // As if the button of that index of the alert on screen were clicked;
  // nothing without one.
  static void dismissWithClickedButtonIndex(NSInteger index);

  // Reports the button's tag to the delegate; the delegate dismisses.
  virtual void buttonDidClick(const Ref<UIButton>& button);
  void makeGrayButton(const Ref<UIButton>& button);
  void makeOrangeButton(const Ref<UIButton>& button);
  static Ref<UIImage> getIconByIconType(int32_t iconType);
  void changeTitle(const Ref<NSString>& title);
  void changeMessage(const Ref<NSString>& message);
  void changeCancelButtonTitle(const Ref<NSString>& title);

  bool needCancelButton() const { return needCancelButton_; }
  const DismissBlock& dismissBlock() const { return dismissBlock_; }
  void setDismissBlock(DismissBlock b) { dismissBlock_ = std::move(b); }
  const CancelBlock& cancelBlock() const { return cancelBlock_; }
  void setCancelBlock(CancelBlock b) { cancelBlock_ = std::move(b); }
  int32_t iconType() const { return iconType_; }
  void setIconType(int32_t t) { iconType_ = t; }
  int32_t viewType() const { return viewType_; }
  void setViewType(int32_t t) { viewType_ = t; }
  NSInteger alertViewWidth() const { return alertViewWidth_; }
  void setAlertViewWidth(NSInteger w) { alertViewWidth_ = w; }
  Ref<QVAlertViewControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const Weak<QVAlertViewControllerDelegate>& d) { delegate_ = d; }
  const Ref<NSString>& alertTitle() const { return alertTitle_; }
  void setAlertTitle(const Ref<NSString>& s) { alertTitle_ = QVAlertCopied(s); }
  const Ref<NSString>& message() const { return message_; }
  void setMessage(const Ref<NSString>& s) { message_ = QVAlertCopied(s); }
  const Ref<NSString>& cancelButtonTitle() const { return cancelButtonTitle_; }
  void setCancelButtonTitle(const Ref<NSString>& s) { cancelButtonTitle_ = QVAlertCopied(s); }
  const Ref<NSArray>& otherButtons() const { return otherButtons_; }
  void setOtherButtons(const Ref<NSArray>& a) { otherButtons_ = a; }
  const Ref<NSArray>& subViews() const { return subViews_; }
  void setSubViews(const Ref<NSArray>& a) { subViews_ = a; }
  const Ref<NSIndexSet>& highlightButtonIndexSet() const { return highlightButtonIndexSet_; }
  void setHighlightButtonIndexSet(const Ref<NSIndexSet>& s) { highlightButtonIndexSet_ = s; }
  const Ref<NSString>& urlString() const { return urlString_; }
  void setUrlString(const Ref<NSString>& s) { urlString_ = QVAlertCopied(s); }
  NSInteger webViewHeight() const { return webViewHeight_; }
  void setWebViewHeight(NSInteger h) { webViewHeight_ = h; }
  // The page and its bridge object, while the alert lives.
  const Ref<UIWebView>& webView() const { return webView_; }
  const id& jsApi() const { return jsApi_; }
  Ref<UILabel> titleLabel() const { return titleLabel_.lock(); }
  Ref<UILabel> messageLabel() const { return messageLabel_.lock(); }
  Ref<UIButton> cancelButton() const { return cancelButton_.lock(); }

  static void registerMethods(NSMethodTable& t);

  // The page's navigation: every load may start; the page takes touches
  // once it has loaded.
  bool webView_shouldStartLoadWithRequest_navigationType(const Ref<UIWebView>& webView,
                                                         const Ref<NSURLRequest>& request,
                                                         UIWebViewNavigationType type) override;
  void webViewDidStartLoad(const Ref<UIWebView>& webView) override;
  void webViewDidFinishLoad(const Ref<UIWebView>& webView) override;
  void webView_didFailLoadWithError(const Ref<UIWebView>& webView, const Ref<NSError>& error) override;

  // The page's commands: the loading indicator, the web view and getting a
  // book are answered; the rest do nothing in an alert.
  UIInterfaceOrientation interfaceOrientation() override;
  void javaScriptApiGoBack(const Api&) override {}
  void javaScriptApi_showToast(const Api&, const Ref<NSString>&) override {}
  void javaScriptApi_requestFinish(const Api&, const Ref<NSString>&) override {}
  void javaScriptApi_setTitle(const Api&, const Ref<NSString>&) override {}
  void javaScriptApi_open(const Api&, const Ref<NSString>&) override {}
  void javaScriptApi_openMultiPages(const Api&, const Ref<NSString>&) override {}
  void javaScriptApi_showProgress(const Api&, bool) override {}
  void javaScriptApi_pageLoading(const Api& api, bool loading) override;
  void javaScriptApi_button(const Api&, const Ref<NSString>&) override {}
  void javaScriptApi_dropdownButton(const Api&, const Ref<NSString>&) override {}
  void javaScriptApi_shareSNS(const Api&, const Ref<NSString>&) override {}
  void javaScriptApi_share(const Api&, const Ref<NSString>&) override {}
  void javaScriptApi_readBook(const Api&, const Ref<NSString>&) override {}
  void javaScriptApi_recharge_withCompletion(const Api&, NSInteger, AnswerBlock) override {}
  void javaScriptApi_getBook_withCompletion(const Api& api, const Ref<NSString>& bookID,
                                            std::function<void(bool)> completion) override;
  bool javaScriptApi_addBookToShelf(const Api&, const Ref<NSString>&) override { return false; }
  void javaScriptApi_openInputView_withCompletion(const Api&, const Ref<NSString>&, AnswerBlock) override {}
  void javaScriptApi_requestInputVisible(const Api&, const Ref<NSString>&) override {}
  void javaScriptApi_beginEditFeed(const Api&, const Ref<NSString>&) override {}
  void javaScriptApi_endEditFeed(const Api&, const Ref<NSString>&) override {}
  void javaScriptApi_retryEditFeed(const Api&, const Ref<NSString>&) override {}
  void javaScriptApi_publishComment_withCompletion(const Api&, const Ref<NSString>&, AnswerBlock) override {}
  void javaScriptApi_enableScroll(const Api&, bool) override {}
  void javaScriptApi_enableDownPull(const Api&, bool) override {}
  Ref<UIWebView> javaScriptApiGetWebView(const Api&) override { return webView_; }

 protected:
  bool needCancelButton_ = true;
  // Hands the alert to the shell's queue.
  static void queueAlert(const Ref<QVAlertViewController>& alert);

 private:
  Ref<UIButton> makeButton(NSInteger tag, const Ref<NSString>& title, CGRect frame);
  void buildWebPage(CGFloat width);

  DismissBlock dismissBlock_;
  CancelBlock cancelBlock_;
  int32_t iconType_ = 0;
  int32_t viewType_ = 0;
  NSInteger alertViewWidth_ = 0;
  Weak<QVAlertViewControllerDelegate> delegate_;
  Ref<NSString> alertTitle_, message_, cancelButtonTitle_;
  Ref<NSArray> otherButtons_, subViews_;
  Ref<NSIndexSet> highlightButtonIndexSet_;
  Ref<NSString> urlString_;
  NSInteger webViewHeight_ = 0;
  Ref<UIWebView> webView_;
  id jsApi_;
  Weak<UILabel> titleLabel_, messageLabel_;
  Weak<UIButton> cancelButton_;
};
