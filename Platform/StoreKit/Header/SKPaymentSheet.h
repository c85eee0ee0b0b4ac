// The stand-in App Store's confirm sheet of a payment, as the host window
// shows it over the app: the store's name, the item, its price, and the
// Cancel and Buy buttons.
#pragma once

#include <functional>

#include "Platform/StoreKit/Header/StoreKit.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UILabel.h"
#include "Platform/UIKit/Header/UIView.h"

class SKPaymentSheet : public UIView {
  NS_CLASS(SKPaymentSheet, UIView)
 public:
  // A sheet as wide as the width, laid out for it.
  static Ref<SKPaymentSheet> sheetForProduct(const Ref<SKProduct>& product, CGFloat width);
  const Ref<UIButton>& buyButton() const { return buy_; }
  const Ref<UIButton>& cancelButton() const { return cancel_; }
  const Ref<UILabel>& titleLabel() const { return title_; }
  const Ref<UILabel>& priceLabel() const { return price_; }

 private:
  Ref<UILabel> store_, title_, price_;
  Ref<UIButton> buy_, cancel_;
};
