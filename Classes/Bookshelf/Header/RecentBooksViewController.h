// The recent-books strip over the classic shelf: the most recently read
// books in a row of covers. Built here only as far as the shelf screen
// drives it: loading, the cells, taps and long presses, the cover resize.
#pragma once

#include "Classes/Bookshelf/Header/BookCoverCellView.h"
#include "Platform/UIKit/Header/UIGestureRecognizer.h"
#include "Platform/UIKit/Header/UIViewController.h"

class RecentBooksViewController;

// One book of the strip.
class RecentBookCoverView : public UIView {
  NS_CLASS(RecentBookCoverView, UIView)
 public:
  void buildWithBookInfo(const Ref<BookInfo>& book);
  const Ref<BookInfo>& bookInfo() const { return bookInfo_; }
  const Ref<BookCoverCellView>& coverCellView() const { return coverCellView_; }
  Ref<UIView> coverView() const;

 private:
  Ref<BookInfo> bookInfo_;
  Ref<BookCoverCellView> coverCellView_;
};

class RecentBooksViewControllerDelegate : public virtual NSProtocol {
 public:
  virtual Ref<NSArray> recentBookInfosForRecentBooksViewController(const Ref<RecentBooksViewController>& strip) = 0;
  virtual void recentBooksViewController_didClickCell_withBookInfo(const Ref<RecentBooksViewController>& strip,
                                                                   const Ref<RecentBookCoverView>& cell,
                                                                   const Ref<BookInfo>& book) = 0;
  virtual void recentBooksViewController_didLongPressCell_withBookInfo(const Ref<RecentBooksViewController>& strip,
                                                                       const Ref<RecentBookCoverView>& cell,
                                                                       const Ref<BookInfo>& book) = 0;
};

class RecentBooksViewController : public UIViewController {
  NS_CLASS(RecentBooksViewController, UIViewController)
 public:
  static constexpr NSUInteger kMaxCells = 4;

  Weak<RecentBooksViewControllerDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<RecentBooksViewControllerDelegate>& d) { delegate_ = d; }

  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;
  // Asks the delegate for the books and rebuilds the row.
  void loadData();
  const Ref<NSMutableArray>& cells() const { return cells_; }
  void regenerateShadow() { ++shadowRegenerations_; }
  void resizeCoverWithBookInfo(const Ref<BookInfo>& book);
  int loads() const { return loads_; }
  int shadowRegenerations() const { return shadowRegenerations_; }

  void onCellTap(const Ref<UIGestureRecognizer>& g);
  void onCellLongPress(const Ref<UIGestureRecognizer>& g);
  static void registerMethods(NSMethodTable& t);

 private:
  void layoutCells();
  Weak<RecentBooksViewControllerDelegate> delegate_;
  Ref<NSMutableArray> cells_ = NSMutableArray::array();
  int loads_ = 0, shadowRegenerations_ = 0;
};
