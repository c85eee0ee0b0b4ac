// The group chooser: a list of the shelf's groups (no group first, then by
// name) with their book counts, and a button that makes a new group. The
// chosen or made group's id goes to the delegate, which closes the screen.
#pragma once

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Classes/Library/Header/BookInfo.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UILabel.h"
#include "Platform/UIKit/Header/UITableView.h"
#include "Platform/UIKit/Header/UITextField.h"

class BookShelfSelectGroupViewController;
class QVTextField;

class BookShelfSelectGroupViewControllerDelegate : public virtual NSProtocol {
 public:
  virtual void bookShelfSelectGroupViewController_didSelectGroup(const Ref<BookShelfSelectGroupViewController>& chooser,
                                                                 long long groupId) = 0;
  virtual void bookShelfSelectGroupViewControllerDidClickCancelButton(const Ref<BookShelfSelectGroupViewController>& chooser) = 0;
  // The name the new-group field starts with.
  virtual Ref<NSString> suggestedNewGroupNameForBookShelfSelectGroupViewController(
      const Ref<BookShelfSelectGroupViewController>&) {
    return nullptr;
  }
};

class BookShelfSelectGroupViewController : public QVViewController,
                                           public UITableViewDataSource,
                                           public UITableViewDelegate,
                                           public UITextFieldDelegate {
  NS_CLASS(BookShelfSelectGroupViewController, QVViewController)
 public:
  Ref<BookShelfSelectGroupViewController> init();
  static void registerMethods(NSMethodTable& t);

  const Ref<BookInfo>& bookInfo() const { return bookInfo_; }
  void setBookInfo(const Ref<BookInfo>& b) { bookInfo_ = b; }
  Ref<BookShelfSelectGroupViewControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const Weak<BookShelfSelectGroupViewControllerDelegate>& d) { delegate_ = d; }

  void viewDidLoad() override;
  // The rows: {"BookGroupName", "BookGroupId", "BooksCount"} each.
  const Ref<NSMutableArray>& groupsArray() const { return groupsArray_; }
  const Ref<UIView>& toolbarView() const { return toolbarView_; }
  const Ref<UIButton>& backButton() const { return backButton_; }
  const Ref<UILabel>& titleLabel() const { return titleLabel_; }
  const Ref<UIButton>& createGroupButton() const { return createGroupButton_; }
  const Ref<UITableView>& groupTableView() const { return groupTableView_; }
  const Ref<QVTextField>& nameField() const { return nameField_; }

  void onBackButtonClick(const id& sender);
  void onCreateGroupButtonClick(const id& sender);
  bool textFieldShouldReturn(const Ref<UITextField>& field) override;

  NSInteger tableView_numberOfRowsInSection(const Ref<UITableView>& tv, NSInteger section) override;
  Ref<UITableViewCell> tableView_cellForRowAtIndexPath(const Ref<UITableView>& tv, const Ref<NSIndexPath>& p) override;
  void tableView_didSelectRowAtIndexPath(const Ref<UITableView>& tv, const Ref<NSIndexPath>& p) override;

 private:
  void buildRows();
  Ref<BookInfo> bookInfo_;
  Weak<BookShelfSelectGroupViewControllerDelegate> delegate_;
  Ref<NSMutableArray> groupsArray_;
  Ref<UIView> toolbarView_;
  Ref<UIButton> backButton_, createGroupButton_;
  Ref<UILabel> titleLabel_;
  Ref<UITableView> groupTableView_;
  Ref<QVTextField> nameField_;
};
