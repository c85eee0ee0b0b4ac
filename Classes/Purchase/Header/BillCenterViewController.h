// The reading-currency account: the balance, a top-up through a recharge
// tier bought at the App Store, the bill and balance-detail web pages, the
// pending top-ups and their retry, and clearing every pending receipt. A
// guide points at the balance-detail row on the first visit.
#pragma once

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Classes/Purchase/Header/QVPurchaseManager.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UIImageView.h"

inline constexpr NSConstantString kGuideViewHasAppearKey{"kGuideViewHasAppear"};

class BillCenterViewController : public QVViewController, public QVRechargeDelegate {
  NS_CLASS(BillCenterViewController, QVViewController)
 public:
  // "BillCenterViewController" on a phone, "BillCenterViewControllerForiPad" on a tablet.
  static Ref<NSString> interfaceFileName();
  Ref<BillCenterViewController> init() {
    QVViewController::init();
    return std::static_pointer_cast<BillCenterViewController>(self());
  }
  ~BillCenterViewController() override;

  void loadView() override;
  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;

  // Actions.
  void onCancelClicked(const id& sender);
  void toolBarRightBtnPress(const id& sender);
  void rechargeDetailClick(const id& sender);
  void onRechargeClick(const id& sender);
  void retrieveYueDouClick(const id& sender);
  void onCleanReceiptClick(const id& sender);
  void guideViewHidden(const id& sender);

  void refreshBalance();
  void showVelcoinRechargeViewController();
  void purchaseChargeWithInfo(const Ref<NSDictionary>& tier);
  void onIAPPurchaseFinish();
  void verifyIAP();
  void updateBarFrame();

  // The purchase manager's callbacks.
  void handleProductSuccessed_withInvalid(const Ref<NSArray>& products, const Ref<NSArray>& invalid) override;
  void requestProductFail_invalideProducts(const Ref<NSError>& error, const Ref<NSArray>& asked) override;
  void payProductSuccessedWith_Receipt(const Ref<SKPaymentTransaction>& t, const Ref<NSString>& receipt) override;
  void payProductFailWithError(const Ref<NSError>& error) override;
  void payProductCancelWith(const Ref<SKPaymentTransaction>& t) override;

  const Ref<NSString>& iapProductID() const { return iapProductID_; }
  const Ref<NSString>& tempRechargeId() const { return tempRechargeId_; }
  const Ref<NSString>& receiptBase64() const { return receiptBase64_; }
  const Ref<UIView>& topBar() const { return topBar_; }
  const Ref<UIButton>& rightButton() const { return rightButton_; }
  const Ref<UIView>& containerView() const { return containerView_; }
  const Ref<UILabel>& labelVelcoinTitle() const { return labelVelcoinTitle_; }
  const Ref<UILabel>& labelVelcoinBalance() const { return labelVelcoinBalance_; }
  const Ref<UIButton>& rechargeButton() const { return rechargeButton_; }
  const Ref<UIView>& viewRechange() const { return viewRechange_; }
  const Ref<UIButton>& btnRechageAgain() const { return btnRechageAgain_; }
  const Ref<UIView>& viewBalanceDetail() const { return viewBalanceDetail_; }
  const Ref<UIButton>& btnBalanceDetail() const { return btnBalanceDetail_; }
  const Ref<UIButton>& cleanReceiptButton() const { return cleanReceiptButton_; }
  const Ref<UIView>& guideView() const { return guideView_; }
  const Ref<UIImageView>& guideImageView() const { return guideImageView_; }
  const Ref<UIButton>& guideHiddenBtn() const { return guideHiddenBtn_; }
  const Ref<NSString>& guideImageName() const { return guideImageName_; }

  static void registerMethods(NSMethodTable& t);

 private:
  Ref<UIButton> rowButton(CGRect frame, const char* key, SEL action);
  void placeGuide();
  Ref<NSString> iapProductID_, tempRechargeId_, receiptBase64_, guideImageName_;
  Ref<UIView> topBar_, containerView_, viewVelcoin_, viewRechange_, viewBalanceDetail_, guideView_;
  Ref<UILabel> titleLabel_, labelVelcoinTitle_, labelVelcoinBalance_;
  Ref<UIButton> backButton_, rightButton_, rechargeButton_, btnRechageAgain_, btnBalanceDetail_, cleanReceiptButton_,
      guideHiddenBtn_;
  Ref<UIImageView> guideImageView_;
  id orientationObserver_;
};
