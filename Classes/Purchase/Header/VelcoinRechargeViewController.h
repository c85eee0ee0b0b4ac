// The small panel on which the user picks a recharge tier: up to five tier
// buttons (three under the balance header), a hint and cancel. It buys
// nothing: the chosen tier or the cancellation goes back through its
// blocks, and the opener dismisses it.
#pragma once

#include <functional>

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Platform/UIKit/Header/UIButton.h"

class VelcoinRechargeViewController : public QVViewController {
  NS_CLASS(VelcoinRechargeViewController, QVViewController)
 public:
  static constexpr CGFloat kRowStep = 54;

  Ref<VelcoinRechargeViewController> init();
  // The only way to show it; nothing happens unless the presenter is a
  // QVViewController.
  void showVelcoinRechargeViewcontrollerWithBalance_WithPurchaseItemList_WithNeedShowBalance_WithSuperController(
      long long balance, const Ref<NSArray>& tiers, bool needShowBalance, const Ref<UIViewController>& presenter);

  void loadView() override;
  void viewDidLoad() override;
  void onSetRoundRadius() override;
  void tierButtonClick(const id& sender);
  void onCancelButtonClick(const id& sender);

  long long balance() const { return balance_; }
  void setBalance(long long b) { balance_ = b; }
  const Ref<NSArray>& purchaseItemList() const { return purchaseItemList_; }
  void setPurchaseItemList(const Ref<NSArray>& l) { purchaseItemList_ = l; }
  bool needShowBalance() const { return needShowBalance_; }
  void setNeedShowBalance(bool b) { needShowBalance_ = b; }
  void setConformBlock(std::function<void(const Ref<NSDictionary>&)> b) { conformBlock_ = std::move(b); }
  void setCancelBlock(std::function<void()> b) { cancelBlock_ = std::move(b); }
  bool hasCancelBlock() const { return static_cast<bool>(cancelBlock_); }
  const Ref<NSMutableArray>& availableButtons() const { return availableButtons_; }
  const Ref<UILabel>& titleLabel() const { return titleLabel_; }
  const Ref<UILabel>& subTitleLabel() const { return subTitleLabel_; }
  const Ref<UILabel>& rechargeLabel() const { return rechargeLabel_; }
  const Ref<UILabel>& hintLabel() const { return hintLabel_; }
  const Ref<UIButton>& cancelButton() const { return cancelButton_; }
  // The height of the interface file's view, before rows.
  static CGFloat baseHeight() { return 157; }

  static void registerMethods(NSMethodTable& t);

 private:
  Ref<UIView> loadRow();

  long long balance_ = 0;
  Ref<NSArray> purchaseItemList_;
  bool needShowBalance_ = false;
  std::function<void(const Ref<NSDictionary>&)> conformBlock_;
  std::function<void()> cancelBlock_;
  Ref<NSMutableArray> availableButtons_;
  Ref<UILabel> titleLabel_, subTitleLabel_, rechargeLabel_, hintLabel_;
  Ref<UIButton> cancelButton_;
};
