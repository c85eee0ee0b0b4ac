// The shelf grid's layout: cover-sized items in as many columns as fit,
// side spacing spread evenly, below the screen's own insets (strip, login
// bar). It holds the drag state the shelf screen reads and hands over;
// lifting, live reordering and auto-scroll are not built here.
#pragma once

#include "Platform/UIKit/Header/UICollectionView.h"
#include "Platform/UIKit/Header/UIGestureRecognizer.h"

class BookShelfLayout;

class BookShelfLayoutDelegate : public virtual NSProtocol {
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
};

class BookShelfLayout : public UICollectionViewFlowLayout {
  NS_CLASS(BookShelfLayout, UICollectionViewFlowLayout)
 public:
  Ref<BookShelfLayout> init();

  Weak<BookShelfLayoutDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<BookShelfLayoutDelegate>& d) { delegate_ = d; }

  void prepareLayout() override;
  // The item being dragged shows as a faint placeholder.
  Ref<NSArray> layoutAttributesForElementsInRect(CGRect rect) override;

  // The drag in progress: the floating view, its centre and the touch it
  // started from, in the collection view's superview.
  const Ref<UIView>& currentView() const { return currentView_; }
  void setCurrentView(const Ref<UIView>& v) { currentView_ = v; }
  CGPoint currentViewCenter() const { return currentViewCenter_; }
  void setCurrentViewCenter(CGPoint p) { currentViewCenter_ = p; }
  CGPoint beginPoint() const { return beginPoint_; }
  void setBeginPoint(CGPoint p) { beginPoint_ = p; }
  const Ref<NSIndexPath>& selectedItemIndexPath() const { return selectedItemIndexPath_; }
  void setSelectedItemIndexPath(const Ref<NSIndexPath>& p);

  // The main screen's long press; the drag itself is not built.
  void handleLongPressGesture(const Ref<UIGestureRecognizer>&) {}
  void invalidatesScrollTimer() {}

 private:
  Weak<BookShelfLayoutDelegate> delegate_;
  Ref<UIView> currentView_;
  CGPoint currentViewCenter_{}, beginPoint_{};
  Ref<NSIndexPath> selectedItemIndexPath_;
};
