// The two-line price block above a buy button: the price to pay with the
// undiscounted price struck through after it, and the user's balance of
// the reading currency below. Passive: no touches, only layout. Amounts
// are hundredths of the currency; a balance of -1 is unknown and hidden.
// Main thread.
#pragma once

#include <functional>

#include "Platform/UIKit/Header/UILabel.h"
#include "Platform/UIKit/Header/UIView.h"

class ReadingFictionPriceView;

class ReadingFictionPriceViewDatasource : public virtual NSProtocol {
 public:
  // Calls the block once, on the main thread, with the balance or -1.
  virtual void readingFictionPriceView_asyncUserBalance(const Ref<ReadingFictionPriceView>& view,
                                                        std::function<void(int64_t balance)> block) = 0;
};

class ReadingFictionPriceView : public UIView {
  NS_CLASS(ReadingFictionPriceView, UIView)
 public:
  Ref<ReadingFictionPriceView> initWithFrame_andFontSize_datasource(
      CGRect frame, double fontSize, const Weak<ReadingFictionPriceViewDatasource>& datasource);
  // As loaded from a screen's interface file: no data source, the font of
  // the device class.
  Ref<ReadingFictionPriceView> initWithCoder(CGRect frame);
  ~ReadingFictionPriceView() override;

  void setTotalPrice_discountPrice(int64_t total, int64_t discounted);
  // An equal value changes nothing.
  void setUserBalance(int64_t balance);
  void setTotalPrice(int64_t v) { totalPrice_ = v; }
  void setDiscountPrice(int64_t v) { discountPrice_ = v; }
  int64_t totalPrice() const { return totalPrice_; }
  int64_t discountPrice() const { return discountPrice_; }
  int64_t userBalance() const { return userBalance_; }
  Ref<ReadingFictionPriceViewDatasource> datasource() const { return datasource_.lock(); }
  void setDatasource(const Weak<ReadingFictionPriceViewDatasource>& d) { datasource_ = d; }
  const Ref<UILabel>& curPriceLabel() const { return curPriceLabel_; }
  const Ref<UILabel>& oldPriceLabel() const { return oldPriceLabel_; }
  const Ref<UILabel>& balanceLabel() const { return balanceLabel_; }
  // Layouts run so far (tests).
  int layoutCount() const { return layouts_; }

 private:
  void initChildren(double fontSize);
  void updatePriceFrame();

  int64_t userBalance_ = -1, totalPrice_ = 0, discountPrice_ = 0;
  Weak<ReadingFictionPriceViewDatasource> datasource_;
  Ref<UILabel> curPriceLabel_, oldPriceLabel_, balanceLabel_;
  int layouts_ = 0;
};
