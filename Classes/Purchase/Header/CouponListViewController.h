// The user's coupons as cards: browsed, or one chosen for a book of a given
// price (check boxes and an OK bar). The presenter sets state, bookPrice
// and the delegate before the view loads and decides what a chosen coupon
// does; the screen only hands it over.
#pragma once

#include "Classes/BaseModule/Header/QVViewController_QVToolBar.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UITableView.h"

class CouponListViewController;

class CouponListViewControllerDelegate : public virtual NSProtocol {
 public:
  // coupon: the service's record as it came ("coupon_id", "value", ...).
  virtual void couponListViewController_didSelectCoupon(const Ref<CouponListViewController>& screen,
                                                        const Ref<NSDictionary>& coupon) = 0;
};

class CouponCardCell : public UITableViewCell {
  NS_CLASS(CouponCardCell, UITableViewCell)
 public:
  // The list's mode when configured; non-zero: the cell has a check box.
  long long state() const { return state_; }
  void setState(long long s) { state_ = s; }
  void layoutSubviews() override;

 private:
  long long state_ = 0;
};

class CouponListViewController : public QVAdapterViewController,
                                 public UITableViewDataSource,
                                 public UITableViewDelegate {
  NS_CLASS(CouponListViewController, QVAdapterViewController)
 public:
  static constexpr CGFloat kRowHeight = 72;
  Ref<CouponListViewController> init() {
    QVAdapterViewController::init();
    return std::static_pointer_cast<CouponListViewController>(self());
  }

  // 0 browse, 1 choose.
  long long state() const { return state_; }
  void setState(long long s);
  // The book's price in the coupons' unit; 0 or less: no price.
  float bookPrice() const { return bookPrice_; }
  void setBookPrice(float p) { bookPrice_ = p; }
  Ref<CouponListViewControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const Weak<CouponListViewControllerDelegate>& d) { delegate_ = d; }
  const Ref<NSArray>& couponList() const { return couponList_; }

  const Ref<UIView>& containerView() const { return containerView_; }
  const Ref<UITableView>& couponTableView() const { return couponTableView_; }
  const Ref<UIView>& okButtonContainerView() const { return okButtonContainerView_; }
  const Ref<UIButton>& okButton() const { return okButton_; }
  const Ref<UIView>& emptyView() const { return emptyView_; }
  const Ref<UILabel>& nothingLabel() const { return nothingLabel_; }
  const Ref<UIButton>& helpButton() const { return helpButton_; }

  // The card for a value text, made once per text for the process.
  static Ref<UIImage> getCouponImageByValue(const Ref<NSString>& value);
  // Tests: how many cards were drawn; dropping them (a profile's scale
  // and fonts differ from the last test's).
  static int couponImagesMade();
  static void clearCouponImages();

  void loadView() override;
  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  bool shouldAutorotate() override { return true; }
  UIInterfaceOrientationMask supportedInterfaceOrientations() override;

  void onHowToUserButtonClick(const id& sender);
  void onOkButtonClick(const id& sender);

  NSInteger tableView_numberOfRowsInSection(const Ref<UITableView>& tableView, NSInteger section) override;
  Ref<UITableViewCell> tableView_cellForRowAtIndexPath(const Ref<UITableView>& tableView,
                                                       const Ref<NSIndexPath>& indexPath) override;
  CGFloat tableView_heightForRowAtIndexPath(const Ref<UITableView>&, const Ref<NSIndexPath>&) override {
    return kRowHeight;
  }
  void tableView_didSelectRowAtIndexPath(const Ref<UITableView>& tableView, const Ref<NSIndexPath>& indexPath) override;

  static void registerMethods(NSMethodTable& t);

 private:
  void onList(const Ref<NSArray>& list);
  // Selects the smallest coupon covering the price, else nothing.
  void preselect();
  Ref<NSDictionary> couponAt(NSInteger row) const;

  long long state_ = 0;
  bool appeared_ = false;
  float bookPrice_ = 0;
  Weak<CouponListViewControllerDelegate> delegate_;
  Ref<NSArray> couponList_;
  Ref<UIView> containerView_, okButtonContainerView_, emptyView_;
  Ref<UITableView> couponTableView_;
  Ref<UIButton> okButton_, helpButton_;
  Ref<UILabel> nothingLabel_;
};
