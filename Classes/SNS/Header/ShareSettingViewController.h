// The share accounts' settings: the note service (with the automatic
// export's two switches), the microblog, Facebook and Twitter. Binding and
// unbinding go through the share dispatcher; the account sheet and the
// microblog's sign-in are the microblog screens'. Main thread.
#pragma once

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Classes/SNS/Header/SNSShareManager.h"
#include "Classes/SNS/Header/WeiboScreens.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UIScrollView.h"
#include "Platform/UIKit/Header/UISwitch.h"

class ShareSettingViewController;

class ShareSettingViewControllerDelegate : public virtual NSProtocol {
 public:
  virtual void shareSettingViewControllerBackClicked(const Ref<ShareSettingViewController>& screen) = 0;
};

class ShareSettingViewController : public QVViewController,
                                   public WeiboSettingDelegate,
                                   public connectDelegate,
                                   public SNSShareDatasource {
  NS_CLASS(ShareSettingViewController, QVViewController)
 public:
  // Becomes the share dispatcher's data source.
  Ref<ShareSettingViewController> init();
  ~ShareSettingViewController() override;
  void viewDidLoad() override;

  Ref<ShareSettingViewControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const Weak<ShareSettingViewControllerDelegate>& d) { delegate_ = d; }
  const Ref<UISwitch>& switchAutoSyncEvernote() const { return switchAutoSyncEvernote_; }
  void setSwitchAutoSyncEvernote(const Ref<UISwitch>& v) { switchAutoSyncEvernote_ = v; }
  const Ref<UISwitch>& switchAutoSyncOnWifi() const { return switchAutoSyncOnWifi_; }
  const Ref<UIButton>& btnEvernote() const { return btnEvernote_; }
  void setBtnEvernote(const Ref<UIButton>& v) { btnEvernote_ = v; }
  const Ref<UIButton>& btnSina() const { return btnSina_; }
  void setBtnSina(const Ref<UIButton>& v) { btnSina_ = v; }
  const Ref<UIButton>& btnFacebook() const { return btnFacebook_; }
  void setBtnFacebook(const Ref<UIButton>& v) { btnFacebook_ = v; }
  const Ref<UIButton>& btnTwitter() const { return btnTwitter_; }
  void setBtnTwitter(const Ref<UIButton>& v) { btnTwitter_ = v; }
  const Ref<UIScrollView>& scrollView() const { return scrollView_; }

  void onCancelClicked(const id& sender);
  void onBindEvernoteClick(const id& sender);
  void onBindSinaClick(const id& sender);
  void onAutoSyncEvernoteChanged(const id& sender);
  void onAutoSyncOnWifiChanged(const id& sender);
  void onSinaWeiBindStatusChange(const Ref<NSNotification>& notification);
  void onEvernoteBindStatusChange(const Ref<NSNotification>& notification);

  void weiboSettingUnboundClick(const Ref<WeiboSettingController>& sheet) override;
  void weiboSettingChangeAccountClick(const Ref<WeiboSettingController>& sheet) override;
  void weiboSettingCancelClick(const Ref<WeiboSettingController>& sheet) override;
  void weiboConnectViewController_cancelConnectWithComplete_withMessage(const Ref<WeiboConnectViewController>& screen,
                                                                       std::function<void()> complete,
                                                                       const Ref<NSString>& message) override;
  std::shared_ptr<UIViewController> currentViewControllerForSNSShare() override;
  std::shared_ptr<UIView> currentViewForSNSShare() override;

  void presentSNSWeiboSetingViewWithSNSType(NSUInteger kind);
  void pushWeiboConnectViewController();
  void showIndicatorWithString(const Ref<NSString>& text);

  // Layout builders. View types: 0 the note service, 1 the microblog,
  // 2 Facebook, 3 Twitter (labels and account rows); 0 automatic export,
  // 1 Wi-Fi only (switch rows).
  Ref<UIView> createEvernoteSectionWithWidth(CGFloat width);
  Ref<UIView> createSinaSectionWithWidth(CGFloat width);
  Ref<UIView> createFacebookSectionWithWidth(CGFloat width);
  Ref<UIView> createTwitterSectionWithWidth(CGFloat width);
  Ref<UILabel> createSectionInfoLabelWithWidth_viewType(CGFloat width, int32_t viewType);
  Ref<UIButton> createButtonWithSize_viewType(CGSize size, int32_t viewType);
  Ref<UIView> createSwitchViewsWithSize_viewType(CGSize size, int32_t viewType);

  static void registerMethods(NSMethodTable& t);

 private:
  Ref<UIView> createSectionWithWidth_height_viewType(CGFloat width, CGFloat height, int32_t viewType);
  void bindComplete(const id& result);
  Weak<ShareSettingViewControllerDelegate> delegate_;
  Ref<UISwitch> switchAutoSyncEvernote_, switchAutoSyncOnWifi_;
  Ref<UIButton> btnEvernote_, btnSina_, btnFacebook_, btnTwitter_;
  Ref<UIScrollView> scrollView_;
  Ref<WeiboSettingController> accountSheet_;
};
