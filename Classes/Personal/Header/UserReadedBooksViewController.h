// The books the service recorded as read by the user, newest first, by the
// month they were read in (reads up to July 2015 in one bucket of older
// reads, "2015-07"), a page of the service at a time, under the
// statistics' summary cell. A tap opens the book's store page, a long press
// offers to remove it. Pages are grouped on a background queue, on copies;
// the shown data changes on the main thread only.
#pragma once

#include <functional>

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Classes/BaseModule/Scorecard/Header/QVScorecard.h"
#include "Classes/BaseModule/Views/Header/QvBorderCollectionViewCell.h"
#include "Classes/Personal/Header/UserReadingStatViewController.h"
#include "Platform/UIKit/Header/UIKit.h"

inline constexpr NSConstantString kUserReadedBooksCellReusedIdentifier{"kUserReadedBooksCellReusedIdentifier"};
inline constexpr NSConstantString kUserReadedStatCellReusedIdentifier{"kUserReadedStatCellReusedIdentifier"};
inline constexpr NSConstantString kUserReadedBooksSectionCellReusedIdentifier{
    "kUserReadedBooksSectionCellReusedIdentifier"};

class UserReadedBooksCell;
class UserReadedCellDelegate : public virtual NSProtocol {
 public:
  virtual void userReadedBooksCell_didLongPressed(const Ref<UserReadedBooksCell>& cell, const Ref<NSDictionary>& item) = 0;
};

class UserReadedBooksSectionCell : public UICollectionReusableView {
  NS_CLASS(UserReadedBooksSectionCell, UICollectionReusableView)
 public:
  Ref<UserReadedBooksSectionCell> initWithFrame(CGRect frame);
  void setText(const Ref<NSString>& key);
  void layoutSubviews() override;
  const Ref<UILabel>& labelTitle() const { return labelTitle_; }

 private:
  Ref<UILabel> labelTitle_;
};

class UserReadedBooksCell : public QvBorderCollectionViewCell {
  NS_CLASS(UserReadedBooksCell, QvBorderCollectionViewCell)
 public:
  static void registerMethods(NSMethodTable& t);
  Ref<UserReadedBooksCell> initWithFrame(CGRect frame);
  void setDelegate(const Weak<UserReadedCellDelegate>& d) { delegate_ = d; }
  // The item, or nil for the blank cell that evens an iPad row.
  void buildCell(const Ref<NSDictionary>& item);
  void onLongPressed(const Ref<UIGestureRecognizer>& gesture);
  void layoutSubviews() override;
  // The contributors line of an item's "role".
  static Ref<NSString> rolesText(const Ref<NSDictionary>& item);
  Ref<NSDictionary> data() const { return data_; }
  const Ref<UIImageView>& coverButton() const { return cover_; }
  const Ref<UILabel>& titleLabel() const { return title_; }
  const Ref<UILabel>& subTitleLabel() const { return subTitle_; }
  const Ref<UILabel>& dateLabelLabel() const { return noRate_; }
  const Ref<QVScorecard>& qvScore() const { return score_; }

 private:
  Weak<UserReadedCellDelegate> delegate_;
  Ref<NSDictionary> data_;
  Ref<UIImageView> cover_;
  Ref<UILabel> title_, subTitle_, noRate_;
  Ref<QVScorecard> score_;
};

class UserReadedBooksViewController : public QVViewController,
                                      public UICollectionViewDataSource,
                                      public UICollectionViewDelegateFlowLayout,
                                      public UserReadedStatCellDelegate,
                                      public UserReadedCellDelegate {
  NS_CLASS(UserReadedBooksViewController, QVViewController)
 public:
  // What the screen asks of the app: the store page opener (the web page
  // screen of the store) and the statistics screen's push.
  using PageOpener = std::function<void(const Ref<UIViewController>& from, const Ref<NSString>& url,
                                        const Ref<NSString>& title)>;
  static void setPageOpener(PageOpener opener);

  static void registerMethods(NSMethodTable& t);
  Ref<UserReadedBooksViewController> init();
  ~UserReadedBooksViewController() override;
  void viewDidLoad() override;
  void viewWillLayoutSubviews() override;
  void refreshReadedBooks();
  void asyncReadedBooks();
  void processData_isAppend(const Ref<NSDictionary>& answer, bool append);
  void fetchFailed();
  static Ref<NSString> timeKey(const Ref<NSDictionary>& item);
  CGFloat userStateViewHeight() const;
  void discoverUserReadedCountChanged(const Ref<NSNotification>& note);
  void onBackButtonClick(const id& sender);
  // The store page of an answer of the "lib/id" lookup ("source", "id"),
  // each value percent-encoded.
  static Ref<NSString> storePageURL(const Ref<NSDictionary>& answer, bool pad);

  NSInteger numberOfSectionsInCollectionView(const Ref<UICollectionView>& view) override;
  NSInteger collectionView_numberOfItemsInSection(const Ref<UICollectionView>& view, NSInteger section) override;
  Ref<UICollectionViewCell> collectionView_cellForItemAtIndexPath(const Ref<UICollectionView>& view,
                                                                  const Ref<NSIndexPath>& path) override;
  Ref<UICollectionReusableView> collectionView_viewForSupplementaryElementOfKind_atIndexPath(
      const Ref<UICollectionView>& view, const Ref<NSString>& kind, const Ref<NSIndexPath>& path) override;
  CGSize collectionView_layout_sizeForItemAtIndexPath(const Ref<UICollectionView>& view,
                                                      const Ref<UICollectionViewLayout>& layout,
                                                      const Ref<NSIndexPath>& path) override;
  CGSize collectionView_layout_referenceSizeForHeaderInSection(const Ref<UICollectionView>& view,
                                                               const Ref<UICollectionViewLayout>& layout,
                                                               NSInteger section) override;
  CGFloat collectionView_layout_minimumLineSpacingForSectionAtIndex(const Ref<UICollectionView>&,
                                                                    const Ref<UICollectionViewLayout>&, NSInteger) override {
    return 0;
  }
  CGFloat collectionView_layout_minimumInteritemSpacingForSectionAtIndex(const Ref<UICollectionView>&,
                                                                         const Ref<UICollectionViewLayout>&,
                                                                         NSInteger) override {
    return 0;
  }
  void collectionView_didSelectItemAtIndexPath(const Ref<UICollectionView>& view, const Ref<NSIndexPath>& path) override;
  void userReadedStatCell_didGotoStatClicked(const Ref<UserReadedStatCell>& cell, const id& control) override;
  void userReadedStatCell_didSyncDataClicked(const Ref<UserReadedStatCell>& cell, const id& control) override;
  void userReadedBooksCell_didLongPressed(const Ref<UserReadedBooksCell>& cell, const Ref<NSDictionary>& item) override;
  void removeItem(const Ref<NSDictionary>& item);

  const Ref<UICollectionView>& collectionView() const { return collectionView_; }
  const Ref<UILabel>& labelTitle() const { return labelTitle_; }
  bool hasMoreData() const { return hasMoreData_; }
  double timeInterval() const { return timeInterval_; }
  Ref<NSArray> times() const { return times_; }
  Ref<NSDictionary> dictBooks() const { return dictBooks_; }
  NSInteger percent() const { return percent_; }
  int answers() const { return answers_; }

 private:
  Ref<NSArray> booksOf(NSInteger section) const;
  Ref<UICollectionView> collectionView_;
  Ref<UICollectionViewFlowLayout> layout_;
  Ref<UILabel> labelTitle_;
  bool hasMoreData_ = false;
  double timeInterval_ = 0;
  Ref<NSMutableArray> times_ = NSMutableArray::array();
  Ref<NSMutableDictionary> dictBooks_ = NSMutableDictionary::dictionary();
  NSInteger percent_ = -1;
  int answers_ = 0;
};
