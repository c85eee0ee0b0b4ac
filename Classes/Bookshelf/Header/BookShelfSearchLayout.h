// The shelf search results' grid: the shelf's grid with the last row on
// the screen's bottom inset, and a long press of its own that offers to
// delete the pressed book or move it into a group instead of dragging it.
#pragma once

#include "Classes/Bookshelf/Header/BookShelfLayout.h"
#include "Classes/Bookshelf/Header/BookShelfSelectGroupViewController.h"
#include "Platform/UIKit/Header/UISearchBar.h"

// What the search screen gives the layout: its search field, whose keyboard
// goes before an alert shows, and the answers of the group chooser.
class BookShelfSearchLayoutDelegate : public virtual ShelfCollectionViewDelegateFlowLayout,
                                      public virtual BookShelfSelectGroupViewControllerDelegate {
 public:
  virtual Ref<UISearchBar> searchBar() = 0;
};

class BookShelfSearchLayout : public BookShelfLayout {
  NS_CLASS(BookShelfSearchLayout, BookShelfLayout)
 public:
  ~BookShelfSearchLayout() override;
  NSInteger cellCountPerFow() const { return cellCountPerFow_; }
  const Ref<UILongPressGestureRecognizer>& longPressGestureRecognizer() const { return longPress_; }
  void setLongPressGestureRecognizer(const Ref<UILongPressGestureRecognizer>& g) { longPress_ = g; }

  void setupCollectionView() override;
  void tearDownCollectionView() override;
  void prepareLayout() override;
  void handleLongPressGesture(const Ref<UIGestureRecognizer>& recognizer) override;
  // The alerts' width: the phone's width (its height held sideways), 320 on a tablet.
  static NSInteger alertWidth();

 private:
  void resignSearchBar();
  NSInteger cellCountPerFow_ = 0;
  Ref<UILongPressGestureRecognizer> longPress_;
};
