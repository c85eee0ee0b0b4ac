// The shelf grid's layout: cover-sized items in as many columns as fit,
// side spacing spread evenly, below the screen's own insets (strip, login
// bar); and the drag of a cover lifted by a long press: live reordering
// over gaps, dropping onto another cover after a short hover, auto-scroll
// near the edges and the notice that the finger left the grid. The model
// is changed only through the collection view's data source; everything
// outside the lifted cover is left to the collection view's delegate. The
// drag state is public so a drag can pass from a group's grid to the
// shelf's mid-gesture. Main thread only.
#pragma once

#include "Classes/Bookshelf/Header/ShelfCollectionViewDataSource.h"
#include "Platform/UIKit/Header/CADisplayLink.h"
#include "Platform/UIKit/Header/UICollectionView.h"
#include "Platform/UIKit/Header/UIGestureRecognizer.h"

class BookShelfLayout;

class ShelfCollectionViewDelegateFlowLayout : public virtual NSProtocol {
 public:
  // Added to the computed spacing around the grid.
  virtual UIEdgeInsets baseEdgeIntsets() = 0;
  virtual void collectionView_layout_willBeginDraggingItemAtIndexPath(const Ref<UICollectionView>&,
                                                                      const Ref<BookShelfLayout>&,
                                                                      const Ref<NSIndexPath>&) {}
  virtual void collectionView_layout_didBeginDraggingItemAtIndexPath(const Ref<UICollectionView>&,
                                                                     const Ref<BookShelfLayout>&,
                                                                     const Ref<NSIndexPath>&) {}
  virtual void collectionView_layout_willEndDraggingItemAtIndexPath(const Ref<UICollectionView>&,
                                                                    const Ref<BookShelfLayout>&,
                                                                    const Ref<NSIndexPath>&) {}
  virtual void collectionView_layout_didEndDraggingItemAtIndexPath(const Ref<UICollectionView>&,
                                                                   const Ref<BookShelfLayout>&,
                                                                   const Ref<NSIndexPath>&) {}
  virtual void collectionView_layout_itemAtIndexPath_dragEnterToIndexPath(const Ref<UICollectionView>&,
                                                                          const Ref<BookShelfLayout>&,
                                                                          const Ref<NSIndexPath>&,
                                                                          const Ref<NSIndexPath>&) {}
  virtual void collectionView_layout_itemAtIndexPath_dragExitToIndexPath(const Ref<UICollectionView>&,
                                                                         const Ref<BookShelfLayout>&,
                                                                         const Ref<NSIndexPath>&,
                                                                         const Ref<NSIndexPath>&) {}
  virtual void collectionView_layout_itemAtIndexPath_dragInsideToIndexPath(const Ref<UICollectionView>&,
                                                                           const Ref<BookShelfLayout>&,
                                                                           const Ref<NSIndexPath>&,
                                                                           const Ref<NSIndexPath>&) {}
  virtual void collectionView_layout_itemDragOutside(const Ref<UICollectionView>&, const Ref<BookShelfLayout>&,
                                                     const Ref<NSIndexPath>&) {}
  // A drop into a recycle area; no layout offers one.
  virtual void collectionView_layout_itemDragInRecycle(const Ref<UICollectionView>&, const Ref<BookShelfLayout>&,
                                                       const Ref<NSIndexPath>&) {}
};
using BookShelfLayoutDelegate = ShelfCollectionViewDelegateFlowLayout;

// Auto-scroll directions.
enum : NSInteger {
  kShelfScrollNone = 0,
  kShelfScrollUp = 1,
  kShelfScrollDown = 2,
  kShelfScrollLeft = 3,
  kShelfScrollRight = 4,
};

// The auto-scroll link carries its direction with it.
namespace CADisplayLink_Scroll {
void setScrollUserInfo(const Ref<CADisplayLink>& link, const Ref<NSDictionary>& info);
Ref<NSDictionary> scrollUserInfo(const Ref<CADisplayLink>& link);
}  // namespace CADisplayLink_Scroll

// What a lifted cell looks like: a shelf cell's cover or group tile as
// drawn now, else a picture of the cell.
namespace UICollectionViewCell_Shelf {
Ref<UIView> cellSnapshotView(const Ref<UICollectionViewCell>& cell);
}  // namespace UICollectionViewCell_Shelf

class BookShelfLayout : public UICollectionViewFlowLayout, public UIGestureRecognizerDelegate {
  NS_CLASS(BookShelfLayout, UICollectionViewFlowLayout)
 public:
  ~BookShelfLayout() override;
  Ref<BookShelfLayout> init();
  void setDefaults();
  static void registerMethods(NSMethodTable& t);

  // The collection view's delegate and data source, as the drag asks them;
  // a delegate set here answers in place of the collection view's.
  Ref<ShelfCollectionViewDelegateFlowLayout> delegate() const;
  void setDelegate(const Weak<ShelfCollectionViewDelegateFlowLayout>& d) { delegate_ = d; }
  Ref<ShelfCollectionViewDataSource> dataSource() const;

  void attach(const Ref<UICollectionView>& view) override;
  virtual void setupCollectionView();
  virtual void tearDownCollectionView();
  void handleApplicationWillResignActive(const Ref<NSNotification>&) {}

  void prepareLayout() override;
  // The item being dragged shows as a faint placeholder.
  Ref<NSArray> layoutAttributesForElementsInRect(CGRect rect) override;
  Ref<UICollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(const Ref<NSIndexPath>& p) override;
  void applyLayoutAttributes(const Ref<UICollectionViewLayoutAttributes>& a);

  virtual void handleLongPressGesture(const Ref<UIGestureRecognizer>& recognizer);
  void invalidateLayoutIfNecessary();
  void onCellStatusTimer(const Ref<NSTimer>& timer);
  void invalidatesCellStatus();
  void setupScrollTimerInDirection(NSInteger direction);
  void invalidatesScrollTimer();
  void handleScroll(const Ref<CADisplayLink>& link);

  double scrollingSpeed() const { return scrollingSpeed_; }
  void setScrollingSpeed(double s) { scrollingSpeed_ = s; }
  UIEdgeInsets scrollingTriggerEdgeInsets() const { return scrollingTriggerEdgeInsets_; }
  void setScrollingTriggerEdgeInsets(UIEdgeInsets i) { scrollingTriggerEdgeInsets_ = i; }

  // The drag in progress: the floating view (in the collection view's
  // superview), its centre and the touch it started from, both in content
  // coordinates.
  const Ref<UIView>& currentView() const { return currentView_; }
  void setCurrentView(const Ref<UIView>& v) { currentView_ = v; }
  CGPoint currentViewCenter() const { return currentViewCenter_; }
  void setCurrentViewCenter(CGPoint p) { currentViewCenter_ = p; }
  CGPoint beginPoint() const { return beginPoint_; }
  void setBeginPoint(CGPoint p) { beginPoint_ = p; }
  CGPoint panTranslationInCollectionView() const { return panTranslation_; }
  const Ref<NSIndexPath>& selectedItemIndexPath() const { return selectedItemIndexPath_; }
  void setSelectedItemIndexPath(const Ref<NSIndexPath>& p);
  const Ref<NSIndexPath>& targetItemIndexPath() const { return targetItemIndexPath_; }
  const Ref<CADisplayLink>& displayLink() const { return displayLink_; }
  const Ref<NSTimer>& cellStatusTimer() const { return cellStatusTimer_; }

 protected:
  // Item size, columns and spacing for the view's width; answers the
  // columns planned.
  struct Grid {
    CGSize item{};
    float spacing = 0;
    NSInteger columns = 0;
    UIEdgeInsets base{};
  };
  Grid computeGrid();
  Ref<UICollectionView> view() const { return collectionView(); }

 private:
  void began(const Ref<UICollectionView>& cv, CGPoint at);
  void changed(const Ref<UICollectionView>& cv, CGPoint at);
  void ended(const Ref<UICollectionView>& cv);
  void settle(const Ref<UICollectionView>& cv, const Ref<NSIndexPath>& d);

  Weak<ShelfCollectionViewDelegateFlowLayout> delegate_;
  double scrollingSpeed_ = 300;
  UIEdgeInsets scrollingTriggerEdgeInsets_{50, 50, 50, 50};
  Ref<UIView> currentView_;
  CGPoint currentViewCenter_{}, beginPoint_{}, panTranslation_{};
  Ref<NSIndexPath> selectedItemIndexPath_, targetItemIndexPath_;
  Ref<CADisplayLink> displayLink_;
  Ref<NSTimer> cellStatusTimer_;
  id resignObserver_;
};
