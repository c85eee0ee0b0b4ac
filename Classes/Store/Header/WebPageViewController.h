// The screen that shows one store or personal-centre page: a toolbar (back,
// title, an optional right button and drop-down) over a bridge web view
// that loads the page with the account's cookies and hosts the page's
// bridge object under "Qv" (one per load), pull-down refresh, and the
// network problem view when the page cannot be had. Pages open further
// pages as new screens through the navigator: a QVViewController, whose
// web-page answers are the required operations; the optional ones are
// WebPageViewControllerDelegate's, asked with respondsTo.
//
// Only http(s) pages load (and the screen's own empty pages); the account
// cookies are host-only on the service domain, "token" HttpOnly (and
// Secure on https), and a page elsewhere gets no cookies and no bridge.
// Main thread.
#pragma once

#include <functional>
#include <regex>

#include "Classes/BaseModule/Controls/Header/QVRefreshControls.h"
#include "Classes/BaseModule/Header/QVJavaScriptApiDelegate.h"
#include "Classes/BaseModule/Header/QVViewController.h"
#include "Classes/Fiction/Header/ReadingFictionChapterViewController.h"
#include "Classes/Purchase/Header/StorePurchaseTask.h"
#include "Classes/SNS/Header/SNSShareManager.h"
#include "Classes/Store/Compose/Header/RecommendBooksViewController.h"
#include "Classes/Store/Compose/Header/WriteCommentViewController.h"
#include "Classes/Store/Header/QVJavaScriptApi.h"
#include "Classes/Store/Header/QVWebView.h"
#include "Classes/Store/Header/WebModel.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UILabel.h"

class ContentInputView;
class MultiWebPageViewController;
class WebPageViewController;
class NetworkProblemView;

// The navigator's optional operations.
class WebPageViewControllerDelegate : public virtual NSProtocol {
 public:
  virtual void webPageDidScroll(const Ref<UIViewController>&) {}
  virtual void webPage_titleChanged(const Ref<UIViewController>&, const Ref<NSString>&) {}
  virtual void webPage_rightButtonChanged(const Ref<UIViewController>&, const Ref<NSDictionary>&) {}
};

// What the store page needs of modules above it, installed by the shell.
// Without an answer the action does nothing.
struct WebPageShellAnswers {
  // Tag 4 (start reading) with {"book_id", "chapter_id"}.
  std::function<void(int32_t tag, const Ref<NSDictionary>& parameters)> requestViewChange;
  // The main screen's paging on or off.
  std::function<void(bool)> enableMainScroll;
  // The shelf's search screen, pushed for the right button's "SEARCH".
  std::function<Ref<UIViewController>()> makeSearchScreen;
  // The currency panels for a task; without them the task's order is
  // cancelled. The page's velcoin... calls are the panels' blocks.
  std::function<void(const Ref<VelcoinPurchaseTask>& task, const Ref<WebPageViewController>& page)> showVelcoinConform;
  std::function<void(const Ref<VelcoinPurchaseTask>& task, const Ref<WebPageViewController>& page)> showRecharge;
};

class WebPageViewController : public QVViewController,
                              public UIWebViewDelegate,
                              public QVJavaScriptApiDelegate,
                              public RYNRefreshTableHeaderDelegate,
                              // Virtual: a derived screen may delegate its own tables too.
                              public virtual UIScrollViewDelegate,
                              public UIGestureRecognizerDelegate,
                              public StorePurchaseTaskDelegate,
                              public ReadingFictionChapterViewControllerDelegate,
                              public RecommendBooksViewControllerDelegate,
                              public WriteCommentViewControllerDelegate,
                              public SNSShareDatasource {
  NS_CLASS(WebPageViewController, QVViewController)
 public:
  static void installShellAnswers(WebPageShellAnswers answers);
  static const WebPageShellAnswers& shellAnswers();

  Ref<WebPageViewController> init();
  Ref<WebPageViewController> initWithURL(const Ref<NSString>& url);
  ~WebPageViewController() override;
  static void registerMethods(NSMethodTable& t);

  // ----------------------------------------------------------- properties
  bool isPop() const { return isPop_; }
  void setIsPop(bool b) { isPop_ = b; }
  bool isChannelRootPage() const { return isChannelRootPage_; }
  void setIsChannelRootPage(bool b) { isChannelRootPage_ = b; }
  bool loaded() const { return loaded_; }
  bool isBlankPage() const { return isBlankPage_; }
  bool isShowErrorPage() const { return isShowErrorPage_; }
  void setIsShowErrorPage(bool show);
  bool enableDownPull() const { return enableDownPull_; }
  void setEnableDownPull(bool b) { enableDownPull_ = b; }
  // The navigator (weak): a QVViewController; the optional operations are
  // WebPageViewControllerDelegate's.
  void setDelegate(const Weak<NSObject>& d) { delegate_ = d; }
  Ref<NSObject> delegate() const { return delegate_.lock(); }
  Ref<NSString> url() const { return url_; }
  void setUrl(const Ref<NSString>& url) { url_ = url; }
  const Ref<UIView>& toolbarView() const { return toolbarView_; }
  const Ref<UIView>& webViewContainer() const { return webViewContainer_; }
  const Ref<QVWebView>& mainWebView() const { return mainWebView_; }
  const Ref<UILabel>& titleLabel() const { return titleLabel_; }
  const Ref<UIButton>& backButton() const { return backButton_; }
  const Ref<UIButton>& rightButton() const { return rightButton_; }
  const Ref<UIButton>& dropDownButton() const { return dropDownButton_; }
  const Ref<RYNRefreshTableHeaderView>& refreshHeaderView() const { return refreshHeaderView_; }
  const Ref<NSDictionary>& rightButtonParams() const { return rightButtonParams_; }
  // The bridge object of the current load (one made on first use before).
  Ref<QVJavaScriptApi> jsApi();
  const Ref<VelcoinPurchaseTask>& purchaseItem() const { return purchaseItem_; }
  const Ref<ContentInputView>& quickReplyView() const { return quickReplyView_; }
  const Ref<NSString>& quickReplyText() const { return quickReplyText_; }
  bool hasQuickReplyCallback() const { return quickReplyCallback_ != nullptr; }
  const Ref<NSMutableDictionary>& requestInputVisibleParams() const { return requestInputVisibleParams_; }
  const Ref<NSMutableArray>& dropdownItems() const { return dropdownItems_; }
  const Ref<NetworkProblemView>& networkProblemView() const { return networkProblemView_; }
  const Ref<UITapGestureRecognizer>& tapGesture() const { return tapGesture_; }

  // ----------------------------------------------------------- operations
  void checkLoadPage();
  void loadPage();
  void forceRefresh();
  void unload();
  void showConnectionErrorPage();
  void setSorvelCookieForUrl(const Ref<NSURL>& url);
  Ref<WebPageViewController> navigateNewPage_withTitle(const Ref<NSString>& url, const Ref<NSString>& title);
  Ref<WebPageViewController> navigateNewPage_withTitle_half(const Ref<NSString>& url, const Ref<NSString>& title,
                                                            bool half);
  Ref<WebPageViewController> navigateNewPage_withTitle_half_animated(const Ref<NSString>& url,
                                                                     const Ref<NSString>& title, bool half,
                                                                     bool animated);
  Ref<UIViewController> navigateNewPage_animated(const Ref<OpenMultiPagesModel>& model, bool animated);
  // Dictionaries {"book_id", "is_fiction"}; the last screen opened (this
  // one for an empty array).
  Ref<WebPageViewController> showBookDetailWithBookInfos(const Ref<NSArray>& infos);
  bool matchUserInfoUrl(const Ref<NSString>& url);
  bool matchFictionDetailUrl(const Ref<NSString>& url);
  void closeAllPopControllerAnimated(bool animated);
  // The address a URL text opens as (escaped, resolved).
  Ref<NSURL> resolvedURL(const Ref<NSString>& text);

  // Toolbar buttons.
  void onBackButtonClick(const id& sender);
  void onRightButtonClick(const id& sender);
  void onDropDownButtonClick(const id& sender);
  void onTap(const id&) {}

  // ------------------------------------------------------------ life cycle
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void didReceiveMemoryWarning() override;

  // ------------------------------------------------------------- web view
  bool webView_shouldStartLoadWithRequest_navigationType(const Ref<UIWebView>& webView,
                                                         const Ref<NSURLRequest>& request,
                                                         UIWebViewNavigationType type) override;
  void webViewDidStartLoad(const Ref<UIWebView>& webView) override;
  void webViewDidFinishLoad(const Ref<UIWebView>& webView) override;
  void webView_didFailLoadWithError(const Ref<UIWebView>& webView, const Ref<NSError>& error) override;

  // ----------------------------------------------- scrolling and refresh
  void scrollViewDidScroll(const Ref<UIScrollView>& scrollView) override;
  void scrollViewDidEndDragging_willDecelerate(const Ref<UIScrollView>& scrollView, bool decelerate) override;
  void rynRefreshTableHeaderDidTriggerRefresh(const Ref<RYNRefreshTableHeaderView>& header) override;
  bool rynRefreshTableHeaderDataSourceIsLoading(const Ref<RYNRefreshTableHeaderView>& header) override;
  // Keeps the page from scrolling sideways.
  void contentSizeChanged();
  void observeValueForKeyPath_ofObject_change_context(const Ref<NSString>& keyPath, const id& object,
                                                      const Ref<NSDictionary>& change, void* context) override;
  bool gestureRecognizer_shouldReceiveTouch(const Ref<UIGestureRecognizer>& recognizer,
                                            const Ref<UITouch>& touch) override;

  // ------------------------------------------------- the bridge's host
  UIInterfaceOrientation interfaceOrientation() override;
  void javaScriptApiGoBack(const Api& api) override;
  void javaScriptApi_showToast(const Api& api, const Ref<NSString>& text) override;
  void javaScriptApi_requestFinish(const Api& api, const Ref<NSString>& json) override;
  void javaScriptApi_setTitle(const Api& api, const Ref<NSString>& title) override;
  void javaScriptApi_open(const Api& api, const Ref<NSString>& json) override;
  void javaScriptApi_openMultiPages(const Api& api, const Ref<NSString>& json) override;
  void javaScriptApi_showProgress(const Api& api, bool show) override;
  void javaScriptApi_pageLoading(const Api& api, bool loading) override;
  void javaScriptApi_button(const Api& api, const Ref<NSString>& json) override;
  void javaScriptApi_dropdownButton(const Api& api, const Ref<NSString>& json) override;
  void javaScriptApi_shareSNS(const Api& api, const Ref<NSString>& bookID) override;
  void javaScriptApi_share(const Api& api, const Ref<NSString>& json) override;
  void javaScriptApi_readBook(const Api& api, const Ref<NSString>& json) override;
  void javaScriptApi_recharge_withCompletion(const Api& api, NSInteger amount, AnswerBlock completion) override;
  void javaScriptApi_getBook_withCompletion(const Api& api, const Ref<NSString>& bookID,
                                            std::function<void(bool)> completion) override;
  bool javaScriptApi_addBookToShelf(const Api& api, const Ref<NSString>& json) override;
  void javaScriptApi_openInputView_withCompletion(const Api& api, const Ref<NSString>& json,
                                                  AnswerBlock completion) override;
  void javaScriptApi_requestInputVisible(const Api& api, const Ref<NSString>& json) override;
  void javaScriptApi_beginEditFeed(const Api& api, const Ref<NSString>& json) override;
  void javaScriptApi_endEditFeed(const Api& api, const Ref<NSString>& json) override;
  void javaScriptApi_retryEditFeed(const Api& api, const Ref<NSString>& json) override;
  void javaScriptApi_publishComment_withCompletion(const Api& api, const Ref<NSString>& json,
                                                   AnswerBlock completion) override;
  void javaScriptApi_enableScroll(const Api& api, bool enabled) override;
  void javaScriptApi_enableDownPull(const Api& api, bool enabled) override;
  Ref<UIWebView> javaScriptApiGetWebView(const Api& api) override;

  // ------------------------------------------------------ purchase, share
  void storePurchaseTask_stateChange(const Ref<StorePurchaseTask>& task, int32_t state) override;
  void showVelcoinConformController(const Ref<VelcoinPurchaseTask>& task);
  void showRechargeController(const Ref<VelcoinPurchaseTask>& task);
  // The panels' blocks: cancel (the panel goes, the order is cancelled),
  // confirm (the panel goes, then the task hears the user's answer).
  void velcoinConformCancelled(const Ref<VelcoinPurchaseTask>& task);
  void velcoinConformConfirmed(const Ref<VelcoinPurchaseTask>& task);
  void rechargeCancelled(const Ref<VelcoinPurchaseTask>& task);
  void rechargeChoseItem(const Ref<VelcoinPurchaseTask>& task, const id& item);
  void readingFictionChapterViewControllerBackButtonClick(const Ref<UIViewController>& chapterList) override;
  void recommendBooksViewController_sendData(const Ref<RecommendBooksViewController>& composer,
                                             const Ref<NSDictionary>& data) override;
  void recommendBooksViewController_cancelWithData(const Ref<RecommendBooksViewController>& composer,
                                                   const Ref<NSDictionary>& data) override;
  void writeCommentViewControllerDidSend(const Ref<WriteCommentViewController>& composer) override;
  void writeCommentViewControllerDidCancel(const Ref<WriteCommentViewController>& composer) override;
  Ref<UIViewController> currentViewControllerForSNSShare() override;
  Ref<UIView> currentViewForSNSShare() override;

  // --------------------------------------------------------- quick reply
  void beginQuickReplyWithTip_prefix_sendButtonTitle(const Ref<NSString>& tip, const Ref<NSString>& prefix,
                                                     const Ref<NSString>& sendTitle);
  void hideQuickReply();
  void onQuickReplySend(const id& button);
  void onTapQuickReplyMask(const id& recognizer);
  void onKeyboardWillChangeFrame(const Ref<NSNotification>& note);
  void adjustQuickReplyPositionForKeyboardFrame(const Ref<NSNotification>& note);

  // The toolbar's metrics for this screen (bar height, top offset).
  CGFloat barHeight() const;

 private:
  void layoutToolbar();
  Ref<QVViewController> navigator() const;
  Ref<WebPageViewControllerDelegate> optionalNavigator() const;
  void makeQuickReplyView(CGRect frame);
  Ref<UIView> toastView();
  void cleanUpPurchase(const Ref<StorePurchaseTask>& task);
  void readBook(const Ref<NSString>& json, bool retried);

  bool isPop_ = false, isChannelRootPage_ = false, loaded_ = false, isBlankPage_ = false;
  bool isShowErrorPage_ = false, enableDownPull_ = true;
  Weak<NSObject> delegate_;
  Ref<NSString> url_;
  Ref<UIView> toolbarView_, webViewContainer_;
  Ref<QVWebView> mainWebView_;
  Ref<UILabel> titleLabel_;
  Ref<UIButton> backButton_, rightButton_, dropDownButton_;
  Ref<RYNRefreshTableHeaderView> refreshHeaderView_;
  Ref<NSDictionary> rightButtonParams_;
  Ref<QVJavaScriptApi> jsApi_;
  Ref<VelcoinPurchaseTask> purchaseItem_;
  Ref<ContentInputView> quickReplyView_;
  Ref<NSString> quickReplyText_;
  AnswerBlock quickReplyCallback_;
  Ref<NSMutableDictionary> requestInputVisibleParams_;
  Ref<NSMutableArray> dropdownItems_;
  Ref<NetworkProblemView> networkProblemView_;
  Ref<UITapGestureRecognizer> tapGesture_;
};
