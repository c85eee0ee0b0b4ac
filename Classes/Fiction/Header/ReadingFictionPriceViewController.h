// The serial chapter price panel the reader opens from a chapter page: the
// current chapter at its price next to the balance with a buy or top-up
// button, and up to four offer cards (the next so many chapters, the whole
// serial at its special price, or choosing chapters). Every choice goes to
// the delegate, which closes the panel and acts on it.
#pragma once

#include <vector>

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Classes/Fiction/Header/ReadingFictionDatasource.h"
#include "Classes/Purchase/Header/ReadingFictionPriceView.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UICollectionView.h"
#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/UIKit/Header/UILabel.h"

inline constexpr NSConstantString kFictionViewCellReueseIdentifier{"kFictionViewCellReueseIdentifier"};

class ReadingFictionPriceViewController;

class ReadingFictionPriceDelegate : public virtual NSProtocol {
 public:
  using P = const Ref<ReadingFictionPriceViewController>&;
  virtual void readingFictionPriceViewController_wantToBuyChapters_totalPrice(P, const Ref<NSArray>&, int64_t) {}
  virtual void readingFictionPriceViewController_wantToBuyChapters(P, const Ref<NSArray>&) {}
  virtual void readingFictionPriceViewController_wantToBuyFullFictionWithPrice(P, int64_t) {}
  virtual void didBuyMore(const Ref<NSString>&) {}
};

// An offer card.
class FictionViewCell : public UICollectionViewCell {
  NS_CLASS(FictionViewCell, UICollectionViewCell)
 public:
  Ref<FictionViewCell> initWithFrame(CGRect frame);
  // count > 0: that many chapters, 0: the whole serial, -1: choose; a
  // discount of -1 marks the choose card of a discounted serial.
  void setChapterCount_discountRate_specialPrice(int64_t count, int64_t discount, int64_t specialPrice);
  static Ref<NSString> getDiscountString(int64_t discount);
  // The same for a Western language or another.
  static Ref<NSString> getDiscountString(int64_t discount, bool western);
  void setSelected(bool selected) override;
  void layoutSubviews() override;
  const Ref<UIImageView>& bgView() const { return bgView_; }
  const Ref<UILabel>& titleLabel() const { return titleLabel_; }
  const Ref<UIImageView>& discountBGView() const { return discountBGView_; }
  const Ref<UILabel>& discountLabel() const { return discountLabel_; }

 private:
  Ref<UIImageView> bgView_, discountBGView_;
  Ref<UILabel> titleLabel_, discountLabel_;
};

class UICollectionViewFictionPriceLayout : public virtual NSProtocol {
 public:
  virtual CGSize collectionView_layout(const Ref<UICollectionView>&, const Ref<UICollectionViewLayout>&) = 0;
};

// Two columns of cards, rows g apart.
class FictionPriceViewLayout : public UICollectionViewFlowLayout {
  NS_CLASS(FictionPriceViewLayout, UICollectionViewFlowLayout)
 public:
  Ref<FictionPriceViewLayout> init() {
    UICollectionViewFlowLayout::init();
    return std::static_pointer_cast<FictionPriceViewLayout>(self());
  }
  void setDelegate(const Weak<UICollectionViewFictionPriceLayout>& d) { delegate_ = d; }
  // The rectangles of count items of that size, g apart, and the content size.
  static std::vector<CGRect> prepareLayoutForBounds_contentSize(CGSize item, NSInteger count, CGFloat gap,
                                                                CGSize* contentSize);
  void prepareLayout() override;
  CGSize collectionViewContentSize() override { return contentSize_; }
  Ref<NSArray> layoutAttributesForElementsInRect(CGRect rect) override;
  Ref<UICollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(const Ref<NSIndexPath>& p) override;
  bool shouldInvalidateLayoutForBoundsChange(CGRect newBounds) override;
  const std::vector<CGRect>& itemRects() const { return itemRects_; }

 private:
  Weak<UICollectionViewFictionPriceLayout> delegate_;
  std::vector<CGRect> itemRects_;
  CGSize contentSize_{}, lastSize_{};
};

class ReadingFictionPriceViewController : public QVViewController,
                                          public UICollectionViewDataSource,
                                          public UICollectionViewDelegate,
                                          public ReadingFictionPriceViewDatasource,
                                          public UICollectionViewFictionPriceLayout {
  NS_CLASS(ReadingFictionPriceViewController, QVViewController)
 public:
  static void registerMethods(NSMethodTable& t);
  Ref<ReadingFictionPriceViewController> initWithCurrentChapterID_fictionDelegate_fictionDatasource(
      const Ref<NSString>& chapterID, const Weak<ReadingFictionPriceDelegate>& delegate,
      const Weak<ReadingFictionDatasource>& datasource);
  ~ReadingFictionPriceViewController() override;

  void loadView() override;
  void viewDidLoad() override;
  double minHeight() const { return topHeight() + bottomHeight(); }
  double topHeight() const;
  double bottomHeight() const;
  Ref<NSArray> getSelectedChapterIds() const;
  bool isSelectedAll() const { return selectedChaptersCount_ == 0; }
  void updateBtnBuyStatus();
  void onBuySomeClicked(const id& sender);

  NSInteger collectionView_numberOfItemsInSection(const Ref<UICollectionView>& view, NSInteger section) override;
  Ref<UICollectionViewCell> collectionView_cellForItemAtIndexPath(const Ref<UICollectionView>& view,
                                                                  const Ref<NSIndexPath>& path) override;
  void collectionView_didSelectItemAtIndexPath(const Ref<UICollectionView>& view, const Ref<NSIndexPath>& path) override;
  CGSize collectionView_layout(const Ref<UICollectionView>& view, const Ref<UICollectionViewLayout>& layout) override;
  void readingFictionPriceView_asyncUserBalance(const Ref<ReadingFictionPriceView>& view,
                                                std::function<void(int64_t)> block) override;

  const std::vector<int64_t>& cellArray() const { return cellArray_; }
  int64_t selectedChaptersCount() const { return selectedChaptersCount_; }
  int64_t userBalance() const { return userBalance_; }
  const Ref<UILabel>& titleLabel() const { return titleLabel_; }
  const Ref<ReadingFictionPriceView>& priceView() const { return priceView_; }
  const Ref<UIButton>& buyButton() const { return buyButton_; }
  const Ref<UICollectionView>& collectionView() const { return collectionView_; }

 private:
  Ref<ReadingFictionPriceViewController> me() {
    return std::static_pointer_cast<ReadingFictionPriceViewController>(self());
  }
  Ref<NSString> currentChapterID_;
  Weak<ReadingFictionPriceDelegate> delegate_;
  Weak<ReadingFictionDatasource> datasource_;
  int64_t specialPrice_ = 0;
  Ref<NSDictionary> discountDict_;
  Ref<NSArray> needBuyChaptersAll_, needBuyChaptersFromCurrent_;
  std::vector<int64_t> cellArray_;
  int64_t selectedChaptersCount_ = 1;
  int64_t userBalance_ = -1;
  Ref<UILabel> titleLabel_;
  Ref<ReadingFictionPriceView> priceView_;
  Ref<UIButton> buyButton_;
  Ref<UICollectionView> collectionView_;
  Ref<FictionPriceViewLayout> layout_;
};
