// The microblog's screens: the sign-in page (the login page in a web view,
// which catches the authorisation code on its way to the redirect URL), the
// account sheet of a bound share account, the view of a reposted status,
// and the state of one book-review list. Main thread.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Classes/SNS/Header/SinaWeibo.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/UIKit/Header/UILabel.h"
#include "Platform/Web/Header/UIWebView.h"

class WeiboConnectViewController;
class WeiboSettingController;

class connectDelegate : public virtual NSProtocol {
 public:
  // Close the screen, then show the message and run the completion.
  virtual void weiboConnectViewController_cancelConnectWithComplete_withMessage(
      const Ref<WeiboConnectViewController>& screen, std::function<void()> complete, const Ref<NSString>& message) = 0;
};

class WeiboConnectViewController : public QVViewController, public SinaWeiboDelegate, public UIWebViewDelegate {
  NS_CLASS(WeiboConnectViewController, QVViewController)
 public:
  // Becomes the share manager's microblog client's delegate.
  Ref<WeiboConnectViewController> init();
  ~WeiboConnectViewController() override;

  Ref<UIWebView> webView() const { return webView_; }
  Ref<NSString> webUrl() const { return webUrl_; }
  void setWebUrl(const Ref<NSString>& u) { webUrl_ = u; }
  bool isRootPage() const { return isRootPage_; }
  void setIsRootPage(bool b) { isRootPage_ = b; }
  Weak<connectDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<connectDelegate>& d) { delegate_ = d; }
  Ref<UIButton> backButton() const { return back_; }
  Ref<UILabel> titleLabel() const { return title_; }

  void viewDidLoad() override;
  void requestStart();
  void onBackClick(const id& sender);
  void onSetRoundRadius() override;
  bool prefersStatusBarHidden() override;

  // The client.
  void LoadURLSina(const Ref<NSString>& url) override;
  void SinaOAuthDidFinish(const Ref<OAToken>& token) override;
  void didGetSinaUser(const Ref<WeiboUser>& user) override;
  void failToGetSinaUser() override;
  void SinaTokenRejcted() override;
  void SinaOAuthDidFailed() override;
  void SinaOAuthDidCancelled() override;
  void failToConnectSina() override;
  void didPostSinaWeibo(const Ref<WeiboStatus>& status) override;
  void failToPostSinaWeibo() override;

  // The web view.
  bool webView_shouldStartLoadWithRequest_navigationType(const Ref<UIWebView>& webView, const Ref<NSURLRequest>& request,
                                                         UIWebViewNavigationType type) override;
  void webViewDidStartLoad(const Ref<UIWebView>& webView) override;
  void webViewDidFinishLoad(const Ref<UIWebView>& webView) override;
  void webView_didFailLoadWithError(const Ref<UIWebView>& webView, const Ref<NSError>& error) override;

  static void registerMethods(NSMethodTable& t);

 private:
  void close(std::function<void()> complete, const Ref<NSString>& messageKey);
  Ref<UIWebView> webView_;
  Ref<NSString> webUrl_;
  bool isRootPage_ = true;
  Weak<connectDelegate> delegate_;
  Ref<UIButton> back_;
  Ref<UILabel> title_;
};

class WeiboSettingDelegate : public virtual NSProtocol {
 public:
  virtual void weiboSettingUnboundClick(const Ref<WeiboSettingController>&) {}
  virtual void weiboSettingChangeAccountClick(const Ref<WeiboSettingController>&) {}
  virtual void weiboSettingCancelClick(const Ref<WeiboSettingController>&) {}
};

class WeiboSettingController : public QVViewController {
  NS_CLASS(WeiboSettingController, QVViewController)
 public:
  NSUInteger snsType() const { return snsType_; }
  void setSnsType(NSUInteger t) { snsType_ = t; }
  Weak<WeiboSettingDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<WeiboSettingDelegate>& d) { delegate_ = d; }
  Ref<UILabel> titleLabel() const { return titleLabel_; }
  Ref<UIImageView> logoView() const { return logoView_; }
  Ref<UIButton> unboundButton() const { return unbound_; }
  Ref<UIButton> changeAccountButton() const { return change_; }
  Ref<UIButton> cancelButton() const { return cancel_; }

  void viewDidLoad() override;
  void unboundClick();
  void changeAccountClick();
  void cancelClick();
  static void registerMethods(NSMethodTable& t);

 private:
  NSUInteger snsType_ = 1;
  Weak<WeiboSettingDelegate> delegate_;
  Ref<UILabel> titleLabel_;
  Ref<UIImageView> logoView_;
  Ref<UIButton> unbound_, change_, cancel_;
};

class WeiboRepostedView : public UIView {
  NS_CLASS(WeiboRepostedView, UIView)
 public:
  // The view as its layout makes it: the label inside margins.
  static Ref<WeiboRepostedView> repostedView();
  Ref<UILabel> labelContent() const { return label_; }

  // "%@: %@" of the author's screen name and the text.
  static Ref<NSString> contentFromWeiboStatus(const Ref<WeiboStatus>& status);
  CGFloat calcLabelHeight_forWidth(const Ref<WeiboStatus>& status, CGFloat width) const;
  CGFloat calcHeight_forWidth(const Ref<WeiboStatus>& status, CGFloat width) const;
  // 0 for no status; else the prototype's answer (made once).
  static CGFloat classCalcHeight_forWidth(const Ref<WeiboStatus>& status, CGFloat width);
  static int prototypeLoads();
  void loadWeiboStatus_forWidth(const Ref<WeiboStatus>& status, CGFloat width);

 private:
  Ref<UILabel> label_;
};

class BookReviewInfoSinaWeibo : public NSObject {
  NS_CLASS(BookReviewInfoSinaWeibo, NSObject)
 public:
  Ref<BookReviewInfoSinaWeibo> init();
  Ref<NSMutableArray> reviews() const;
  void setReviews(const Ref<NSMutableArray>& r);
  Ref<NSDate> lastUpdateTime() const { return lastUpdateTime_; }
  void setLastUpdateTime(const Ref<NSDate>& d) { lastUpdateTime_ = d; }
  bool isRefreshing() const { return refreshing_; }
  void setRefreshing(bool b) { refreshing_ = b; }
  bool isLoadingMore() const { return loadingMore_; }
  void setLoadingMore(bool b) { loadingMore_ = b; }
  bool noMoreData() const { return noMoreData_; }
  void setNoMoreData(bool b) { noMoreData_ = b; }
  Ref<SinaWeibo> sinaWeibo();
  Ref<WeiboStatus> latestReview() const;
  Ref<WeiboStatus> oldestReview() const;
  void beginRefreshing();
  void finishRefreshing();

 private:
  mutable std::mutex mutex_;
  Ref<NSMutableArray> reviews_;
  Ref<NSDate> lastUpdateTime_;
  bool refreshing_ = false, loadingMore_ = false, noMoreData_ = false;
  Ref<SinaWeibo> sinaWeibo_;
};
