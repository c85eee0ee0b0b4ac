// A group opened over the shelf: the shelf screen showing one group's
// books in a band across the middle, over a blurred view of the shelf,
// with the group's name above it. A tap on the name renames the group, a
// tap outside the band closes it, a cover dragged out of the band leaves
// the group onto the shelf. It shares the shelf's data source and top bar.
#pragma once

#include "Classes/Bookshelf/Header/BookShelfViewController.h"

class BookShelfGroupViewController : public BookShelfViewController, public UIGestureRecognizerDelegate {
  NS_CLASS(BookShelfGroupViewController, BookShelfViewController)
 public:
  ~BookShelfGroupViewController() override;
  Ref<BookShelfGroupViewController> initWithParentController_andBookGroup(const Ref<BookShelfViewController>& parent,
                                                                          const Ref<BookGroup>& group);
  void initializeBookShelf() override;
  long long currentGroupId() override;
  UIEdgeInsets baseEdgeIntsets() override;
  const Ref<BookGroup>& bookGroup() const { return group_; }
  Ref<BookShelfViewController> parentShelfController() const { return parent_.lock(); }
  Weak<BookShelfGroupViewControllerDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<BookShelfGroupViewControllerDelegate>& d) { delegate_ = d; }

  void openGroupWithAnimation_andCompletion(bool animated, std::function<void()> completion);
  void closeGroupWithAnimation_andCompletion(bool animated, std::function<void()> completion);

  // Renaming.
  bool isEditingGroupName() const { return isEditingGroupName_; }
  bool editState() const { return isEditingGroupName_; }
  void setEditState(bool editing);
  void saveGroupName();
  bool textFieldShouldReturn(const Ref<UITextField>& field) override;
  const Ref<UITextField>& groupNameTextField() const { return groupNameTextField_; }
  const Ref<UILabel>& groupNameLabel() const { return groupNameLabel_; }

  void onTap(const Ref<UIGestureRecognizer>& g);
  bool gestureRecognizer_shouldReceiveTouch(const Ref<UIGestureRecognizer>& g, const Ref<UITouch>& touch) override;
  const Ref<UITapGestureRecognizer>& tapGesture() const { return tapGesture_; }

  const Ref<UIView>& backgroundBlurView() const { return backgroundBlurView_; }
  const Ref<UIView>& collectionContainer() const { return collectionContainer_; }
  const Ref<UIView>& topBorder() const { return topBorder_; }
  const Ref<UIView>& bottomBorder() const { return bottomBorder_; }
  void checkBorder();
  void scrollViewDidScroll(const Ref<UIScrollView>& sv) override;
  void observeValueForKeyPath_ofObject_change_context(const Ref<NSString>& keyPath, const id& object,
                                                      const Ref<NSDictionary>& change, void* context) override;

  void beginEditableStatus() override;
  void updateSelectBookCount() override;
  // The book being dragged in this group's grid.
  Ref<BookInfo> selectedItemBookInfo();

  void collectionView_layout_itemDragOutside(const Ref<UICollectionView>& cv, const Ref<BookShelfLayout>& layout,
                                             const Ref<NSIndexPath>& p) override;
  void collectionView_layout_didBeginDraggingItemAtIndexPath(const Ref<UICollectionView>& cv,
                                                             const Ref<BookShelfLayout>& layout,
                                                             const Ref<NSIndexPath>& p) override;
  void collectionView_layout_didEndDraggingItemAtIndexPath(const Ref<UICollectionView>& cv,
                                                           const Ref<BookShelfLayout>& layout,
                                                           const Ref<NSIndexPath>& p) override;
  static void registerMethods(NSMethodTable& t);

 private:
  Weak<BookShelfViewController> parent_;
  Weak<BookShelfGroupViewControllerDelegate> delegate_;
  Ref<BookGroup> group_;
  Ref<UILabel> groupNameLabel_;
  Ref<UITextField> groupNameTextField_;
  Ref<UITapGestureRecognizer> tapGesture_;
  Ref<UIView> backgroundBlurView_, collectionContainer_, topBorder_, bottomBorder_;
  bool isEditingGroupName_ = false;
  bool dragging_ = false;
  bool observing_ = false;
};
