// The top-ups paid at the App Store that the service has not credited, and
// one button that sends them all again. After either outcome the screen
// closes; the next opening lists what is still pending.
#pragma once

#include <functional>

#include "Classes/BaseModule/Header/QVViewController_QVToolBar.h"
#include "Classes/Purchase/Header/VelcoinRechangePackageTask.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UITableView.h"

class RestoreVelcoinViewController : public QVAdapterViewController,
                                     public UITableViewDataSource,
                                     public VelcoinRechangePackageTaskDelegate {
  NS_CLASS(RestoreVelcoinViewController, QVAdapterViewController)
 public:
  static constexpr CGFloat kRowHeight = 60;
  Ref<RestoreVelcoinViewController> init() {
    QVAdapterViewController::init();
    return std::static_pointer_cast<RestoreVelcoinViewController>(self());
  }
  ~RestoreVelcoinViewController() override;

  void setReceipts(const Ref<NSArray>& r) { receipts_ = r; }
  const Ref<NSArray>& receipts() const { return receipts_; }
  void setIsRootPage(bool r) { isRootPage_ = r; }
  bool isRootPage() const { return isRootPage_; }
  const Ref<VelcoinRechangePackageTask>& rechagePackageTask() const { return rechagePackageTask_; }
  long long totalRestoreVelcoin() const { return totalRestoreVelcoin_; }
  const Ref<UIView>& containerView() const { return containerView_; }
  const Ref<UITableView>& tableReceipts() const { return tableReceipts_; }
  const Ref<UIButton>& btnRechange() const { return btnRechange_; }

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void didRotateFromInterfaceOrientation(UIInterfaceOrientation from) override;
  void onSetRoundRadius() override;
  void onBackClick() override;
  void onRechargeClick(const id& sender);
  void rechange();
  void layoutTableView();
  void velcoinRechangePackageTask_stateChange(const Ref<VelcoinRechangePackageTask>& task, int32_t state) override;

  NSInteger tableView_numberOfRowsInSection(const Ref<UITableView>& tableView, NSInteger section) override;
  Ref<UITableViewCell> tableView_cellForRowAtIndexPath(const Ref<UITableView>& tableView,
                                                       const Ref<NSIndexPath>& indexPath) override;

  // The row's texts: the amount line and the purchase time.
  static Ref<NSString> amountText(const Ref<NSDictionary>& entry);
  static Ref<NSString> timeText(const Ref<NSDictionary>& entry);

  static void registerMethods(NSMethodTable& t);

  // The screen a root page closes from: the shell's coordinator answers
  // its current settings-style screen (the shell stands on this module).
  static void setRootPagePresenter(std::function<Ref<UIViewController>()> presenter);

 private:
  void showOutcome(const Ref<NSString>& message);

  Ref<NSArray> receipts_;
  bool isRootPage_ = false;
  Ref<VelcoinRechangePackageTask> rechagePackageTask_;
  long long totalRestoreVelcoin_ = 0;
  Ref<UIView> containerView_;
  Ref<UITableView> tableReceipts_;
  Ref<UIButton> btnRechange_;
};
