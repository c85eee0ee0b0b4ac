// Asks the user to confirm paying a book or serial chapters with the
// reading currency once the purchase task found the balance enough: the
// cover, the title, the balance and price line, confirm and cancel. It
// reports the choice through its two blocks and talks to no service.
#pragma once

#include <functional>

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Classes/Purchase/Header/ReadingFictionPriceView.h"
#include "Classes/Purchase/Header/StorePurchaseTask.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UIImageView.h"

class VelcoinConformViewController : public QVViewController {
  NS_CLASS(VelcoinConformViewController, QVViewController)
 public:
  // The panel's size as its interface file lays it out.
  static CGSize panelSize();
  Ref<VelcoinConformViewController> init() {
    QVViewController::init();
    return std::static_pointer_cast<VelcoinConformViewController>(self());
  }

  void loadView() override;
  void viewDidLoad() override;
  void onSetRoundRadius() override;

  void onConformButtonClick(const id& sender);
  void onCancelButton(const id& sender);

  void setVelcoinPurchaseTask(const Ref<VelcoinPurchaseTask>& t) { velcoinPurchaseTask_ = t; }
  Ref<VelcoinPurchaseTask> velcoinPurchaseTask() const { return velcoinPurchaseTask_.lock(); }
  void setCancelBlock(std::function<void()> b) { cancelBlock_ = std::move(b); }
  void setConformBlock(std::function<void(const id&)> b) { conformBlock_ = std::move(b); }

  const Ref<UIImageView>& bookCoverImageView() const { return bookCoverImageView_; }
  const Ref<UIImageView>& bookCoverShadowView() const { return bookCoverShadowView_; }
  const Ref<UILabel>& bookTitleLabel() const { return bookTitleLabel_; }
  const Ref<UIButton>& conformButton() const { return conformButton_; }
  const Ref<UIButton>& cancelButton() const { return cancelButton_; }
  const Ref<ReadingFictionPriceView>& priceViews() const { return priceViews_; }

  static void registerMethods(NSMethodTable& t);

 private:
  Ref<UIImageView> bookCoverImageView_, bookCoverShadowView_;
  Ref<UILabel> bookTitleLabel_;
  Ref<UIButton> conformButton_, cancelButton_;
  Ref<ReadingFictionPriceView> priceViews_;
  std::function<void()> cancelBlock_;
  std::function<void(const id&)> conformBlock_;
  Weak<VelcoinPurchaseTask> velcoinPurchaseTask_;
};
