// The list of query hints the store search shows in a popover under its
// search bar: one row per hint; a chosen row goes to the delegate.
#pragma once

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Platform/UIKit/Header/UITableView.h"

class HotSearchViewController;

class HotSearchViewControllerDelegate : public virtual NSProtocol {
 public:
  virtual void hotSearchViewController_didSelectHotWord(const Ref<HotSearchViewController>& list,
                                                        const Ref<NSString>& word) = 0;
};

class HotSearchViewController : public QVViewController, public UITableViewDataSource, public UITableViewDelegate {
  NS_CLASS(HotSearchViewController, QVViewController)
 public:
  static constexpr NSConstantString kCellIdentifier{"DefaultCellIdentifier"};

  Ref<HotSearchViewController> initWithHotWords(const Ref<NSArray>& words);
  const Ref<NSArray>& hotWords() const { return hotWords_; }
  // Reloads a table already made and fits the view's height to it.
  void setHotWords(const Ref<NSArray>& words);
  Ref<HotSearchViewControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const Weak<HotSearchViewControllerDelegate>& d) { delegate_ = d; }
  const Ref<UITableView>& tableView() const { return tableView_; }

  void viewDidLoad() override;
  NSInteger numberOfSectionsInTableView(const Ref<UITableView>&) override { return 1; }
  NSInteger tableView_numberOfRowsInSection(const Ref<UITableView>& tv, NSInteger section) override;
  Ref<UITableViewCell> tableView_cellForRowAtIndexPath(const Ref<UITableView>& tv, const Ref<NSIndexPath>& p) override;
  CGFloat tableView_heightForRowAtIndexPath(const Ref<UITableView>&, const Ref<NSIndexPath>&) override { return 44; }
  void tableView_didSelectRowAtIndexPath(const Ref<UITableView>& tv, const Ref<NSIndexPath>& p) override;

  // A plain cell in the search's look: clear, the UI font at 14, grey 85,
  // and on a line inset 8 points at both ends along its bottom.
  static Ref<UITableViewCell> makeLinedCell(const Ref<NSString>& identifier);

 private:
  Ref<NSArray> hotWords_;
  Weak<HotSearchViewControllerDelegate> delegate_;
  Ref<UITableView> tableView_;
};
