// The recent-books strip over the classic shelf: the most recently read
// books as a fan of covers, the newest in the middle, largest and in front,
// older ones alternately right and left, smaller and further back, with
// shadows where a newer cover lies over an older one. Without books it
// shows an empty-state picture and label. The covers follow their books'
// downloads and uploads. Main thread.
#pragma once

#include "Classes/Bookshelf/Header/BookCoverCellView.h"
#include "Platform/UIKit/Header/UIGestureRecognizer.h"
#include "Platform/UIKit/Header/UIViewController.h"

class RecentBooksViewController;

// One book of the strip: a cover cell 8 points larger than the view, cut
// to the cover (4 points off each side, 2 at the top, 6 at the bottom).
class RecentBookCoverView : public UIView {
  NS_CLASS(RecentBookCoverView, UIView)
 public:
  void buildWithBookInfo(const Ref<BookInfo>& book);
  const Ref<BookInfo>& bookInfo() const { return bookInfo_; }
  void setBookInfo(const Ref<BookInfo>& b) { bookInfo_ = b; }
  const Ref<BookCoverCellView>& coverCellView() const { return coverCellView_; }
  void setCoverCellView(const Ref<BookCoverCellView>& c) { coverCellView_ = c; }
  Ref<UIView> coverView() const;
  void updateStatus();
  void reloadCover();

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

class RecentBooksViewController : public UIViewController, public UIGestureRecognizerDelegate {
  NS_CLASS(RecentBooksViewController, UIViewController)
 public:
  Ref<RecentBooksViewController> init();
  ~RecentBooksViewController() override;

  Weak<RecentBooksViewControllerDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<RecentBooksViewControllerDelegate>& d) { delegate_ = d; }

  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;
  void willRotateToInterfaceOrientation_duration(UIInterfaceOrientation o, NSTimeInterval d) override;
  // Rebuilds the covers from the delegate's list.
  void loadData();
  void layoutRecentBooks();
  void regenerateShadow();
  // Covers keep their fixed size.
  void resizeCoverWithBookInfo(const Ref<BookInfo>&) {}
  Ref<RecentBookCoverView> cellForNotification(const Ref<NSNotification>& note);
  Ref<RecentBookCoverView> cellForFileName(const Ref<NSString>& name);

  void onTap(const Ref<UIGestureRecognizer>& g);
  void onLongPress(const Ref<UIGestureRecognizer>& g);
  void onRecentBooksUpdated(const Ref<NSNotification>& note);
  void onAddDownloadTaskToQueue(const Ref<NSNotification>& note);
  void onDownloadTaskDidStart(const Ref<NSNotification>& note);
  void onDownloadTaskDidReceiveBytes(const Ref<NSNotification>& note);
  void onDownloadTaskDidFinish(const Ref<NSNotification>& note);
  void onDownloadTaskDidFailed(const Ref<NSNotification>& note);
  void onUploadingStatusChanged(const Ref<NSNotification>& note);

  const Ref<NSMutableArray>& cells() const { return cells_; }
  const Ref<UIView>& containerView() const { return containerView_; }
  const Ref<UIView>& shadowView() const { return shadowView_; }
  const Ref<UIView>& emptyView() const { return emptyView_; }
  const Ref<UITapGestureRecognizer>& tapGesture() const { return tapGesture_; }
  const Ref<UILongPressGestureRecognizer>& longGesture() const { return longGesture_; }
  int64_t maxNumberOfItems() const { return maxNumberOfItems_; }
  void setMaxNumberOfItems(int64_t n) { maxNumberOfItems_ = n; }
  // The visible cover's size on this device.
  static CGSize coverSize();
  // The scale of the i-th most recent cover.
  static CGFloat scaleForIndex(NSUInteger i);
  int loads() const { return loads_; }
  int shadowRegenerations() const { return shadowRegenerations_; }

  static void registerMethods(NSMethodTable& t);

 private:
  Ref<RecentBookCoverView> coverAt(CGPoint pointInContainer) const;
  CGRect coverRectInContainer(const Ref<RecentBookCoverView>& cover) const;
  void buildEmptyView();

  Weak<RecentBooksViewControllerDelegate> delegate_;
  Ref<NSMutableArray> cells_ = NSMutableArray::array();
  Ref<UIView> containerView_, shadowView_, emptyView_;
  Ref<UITapGestureRecognizer> tapGesture_;
  Ref<UILongPressGestureRecognizer> longGesture_;
  int64_t maxNumberOfItems_ = 4;
  int loads_ = 0, shadowRegenerations_ = 0;
};
