// Confirms buying a run of serial chapters chosen on the price panel: the
// first and the last chapter, the total and discounted price with the
// balance, a note when chapters inside the run are left out, and one
// button, buy or top up after the balance. The delegate closes the screen
// and buys; the screen sends no request of its own.
#pragma once

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Classes/Fiction/Header/ReadingFictionDatasource.h"
#include "Classes/Purchase/Header/ReadingFictionPriceView.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UILabel.h"

class ReadingFictionBatchViewController;

class ReadingFictionBatchDelegate : public virtual NSProtocol {
 public:
  // The ids and the discounted total in hundredths.
  virtual void ReadingFictionBatchViewController_wantToBuyChapters_totalPrice(const Ref<ReadingFictionBatchViewController>&,
                                                                             const Ref<NSArray>&, int64_t) = 0;
};

class ReadingFictionBatchViewController : public QVViewController, public ReadingFictionPriceViewDatasource {
  NS_CLASS(ReadingFictionBatchViewController, QVViewController)
 public:
  static void registerMethods(NSMethodTable& t);
  Ref<ReadingFictionBatchViewController> initWithChapterIDs_fictionDelegate_fictionDatasource(
      const Ref<NSArray>& chapterIDs, const Weak<ReadingFictionBatchDelegate>& delegate,
      const Weak<ReadingFictionDatasource>& datasource);
  ~ReadingFictionBatchViewController() override;

  void loadView() override;
  void viewDidLoad() override;
  void updateBtnBuyStatus();
  void onBuySomeClicked(const id& sender);
  void readingFictionPriceView_asyncUserBalance(const Ref<ReadingFictionPriceView>& view,
                                                std::function<void(int64_t)> block) override;

  Ref<ReadingFictionBatchDelegate> delegate() const { return delegate_.lock(); }
  Ref<ReadingFictionDatasource> datasource() const { return datasource_.lock(); }
  const Ref<NSArray>& chapterIDs() const { return chapterIDs_; }
  const Ref<UIButton>& buyButton() const { return buyButton_; }
  int64_t userBalance() const { return userBalance_; }
  int64_t totalPrice() const { return totalPrice_; }
  int64_t discountPrice() const { return discountPrice_; }
  int64_t skipChapterCount() const { return skipChapterCount_; }
  double minHeight() const;
  const Ref<UILabel>& firstChapterLabel() const { return firstChapterLabel_; }
  const Ref<UILabel>& lastChapterLabel() const { return lastChapterLabel_; }
  const Ref<UILabel>& noteLabel() const { return noteLabel_; }
  const Ref<ReadingFictionPriceView>& priceView() const { return priceView_; }

 private:
  Weak<ReadingFictionBatchDelegate> delegate_;
  Weak<ReadingFictionDatasource> datasource_;
  Ref<NSArray> chapterIDs_;
  Ref<UIButton> buyButton_;
  Ref<UILabel> firstChapterLabel_, lastChapterLabel_, noteLabel_;
  Ref<ReadingFictionPriceView> priceView_;
  int64_t userBalance_ = 0, totalPrice_ = 0, discountPrice_ = 0, skipChapterCount_ = 0;
};
