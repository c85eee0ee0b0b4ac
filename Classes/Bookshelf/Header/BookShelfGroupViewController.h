// A group opened over the shelf: the same screen showing one group's
// books. Built here as far as the shelf screen drives it: opening and
// closing, the edit state and the name field; renaming and its own
// editing are not.
#pragma once

#include "Classes/Bookshelf/Header/BookShelfViewController.h"

class BookShelfGroupViewController : public BookShelfViewController {
  NS_CLASS(BookShelfGroupViewController, BookShelfViewController)
 public:
  Ref<BookShelfGroupViewController> initWithParentController_andBookGroup(const Ref<BookShelfViewController>& parent,
                                                                          const Ref<BookGroup>& group);
  void initializeBookShelf() override;
  long long currentGroupId() override;
  UIEdgeInsets baseEdgeIntsets() override;
  const Ref<BookGroup>& bookGroup() const { return group_; }
  Weak<BookShelfGroupViewControllerDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<BookShelfGroupViewControllerDelegate>& d) { delegate_ = d; }

  void openGroupWithAnimation_andCompletion(bool animated, std::function<void()> completion);
  void closeGroupWithAnimation_andCompletion(bool animated, std::function<void()> completion);
  bool editState() const { return editState_; }
  void setEditState(bool e) { editState_ = e; }
  const Ref<UITextField>& groupNameTextField() const { return groupNameTextField_; }
  void saveGroupName();
  // The book being dragged in this group's grid.
  Ref<BookInfo> selectedItemBookInfo();
  void onTapOutside(const Ref<UIGestureRecognizer>& g);
  static void registerMethods(NSMethodTable& t);

 private:
  Weak<BookShelfViewController> parent_;
  Weak<BookShelfGroupViewControllerDelegate> delegate_;
  Ref<BookGroup> group_;
  Ref<UITextField> groupNameTextField_;
  Ref<UIView> panel_;
  bool editState_ = false;
};
