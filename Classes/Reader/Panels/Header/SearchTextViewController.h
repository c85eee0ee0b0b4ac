// The in-book search panel: a keyword box, the hits of the book's search
// model listed twenty a step with their snippet, chapter and page, and a
// state row (searching, load more, the total, no result); and the small
// toolbar that steps through the hits after one was chosen. Main thread.
#pragma once

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Classes/BaseModule/Labels/Header/QVLabels.h"
#include "Classes/BaseModule/Views/Header/QVBackgroundView.h"
#include "Classes/Reader/Search/Header/BookSearchModel.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UILabel.h"
#include "Platform/UIKit/Header/UITableView.h"
#include "Platform/UIKit/Header/UITextField.h"

inline constexpr NSConstantString kSorvelNotifyDidRelayoutText{"sorvel_notify_did_relayout_text"};
inline constexpr NSConstantString kGlobalCHSCHTChange{"GlobalCHSCHTChange"};

class SearchTextViewControllerDelegate : public virtual NSProtocol {
 public:
  virtual void searchTextViewControllerDidSelectPage_beginPos_endPos(ReadingIndex page, QVFlowPosition begin,
                                                                     QVFlowPosition end) = 0;
  virtual void searchTextViewControllerRowCountChange() = 0;
  virtual void searchTextViewControllerRowCountChangeWithAnimated(bool) {}
  virtual void searchTextViewControllerClearResults() = 0;
  virtual void searchTextViewControllerCanceled() = 0;
};

// One hit: the snippet with the keyword marked, the chapter and the page.
class SearchTextResult : public UITableViewCell {
  NS_CLASS(SearchTextResult, UITableViewCell)
 public:
  Ref<SearchTextResult> initWithFrame(CGRect frame);
  void setFrame(CGRect frame) override;
  void drawRect(CGRect rect) override;
  const Ref<QVLable>& lblContent() const { return lblContent_; }
  const Ref<UILabel>& lblChapterName() const { return lblChapterName_; }
  const Ref<UILabel>& lblPageNumber() const { return lblPageNumber_; }

 private:
  Ref<QVLable> lblContent_;
  Ref<UILabel> lblChapterName_;
  Ref<UILabel> lblPageNumber_;
};

class SearchTextViewController : public QVViewController,
                                 public UITextFieldDelegate,
                                 public UITableViewDataSource,
                                 public UITableViewDelegate,
                                 public BookSearchModelDelegate {
  NS_CLASS(SearchTextViewController, QVViewController)
 public:
  static constexpr uint64_t kStep = 20;
  static void registerMethods(NSMethodTable& t);
  ~SearchTextViewController() override;
  // Answers nil: the panel needs the open book.
  Ref<SearchTextViewController> init();
  Ref<SearchTextViewController> initWithDataSource(const Ref<ReadingViewDataSource>& dataSource);
  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  void setCurKeyWord(const Ref<NSString>& keyword);
  const Ref<NSString>& curKeyWord() const { return curKeyWord_; }
  uint64_t selectedIndex() const { return selectedIndex_; }
  void setSelectedIndex(uint64_t index);
  uint64_t resultCount() const;
  bool searchingFinished() const;
  bool isLast(uint64_t index) const;
  int32_t showState() const;
  double maxHeight();
  void relayoutViews();
  uint64_t showResultCount() const { return showResultCount_; }
  double headerHeight() const;

  void clearAll();
  void clearClick(const id& sender);
  void searchBarCancelButtonClicked(const id& sender);
  void appendCell();
  void reLoadPageNumber(const Ref<NSNotification>& notification);
  void onCHTChange(const Ref<NSNotification>& notification);

  // The model's calls.
  void searchFinish() override;
  void countChanged() override;
  // The box's.
  bool textFieldShouldReturn(const Ref<UITextField>& field) override;
  void textFieldDidBeginEditing(const Ref<UITextField>& field) override;
  bool textField_shouldChangeCharactersInRange_replacementString(const Ref<UITextField>& field, NSRange range,
                                                                 const Ref<NSString>& text) override;
  bool textFieldShouldClear(const Ref<UITextField>& field) override;
  // The list's.
  NSInteger numberOfSectionsInTableView(const Ref<UITableView>& tableView) override;
  NSInteger tableView_numberOfRowsInSection(const Ref<UITableView>& tableView, NSInteger section) override;
  Ref<UITableViewCell> tableView_cellForRowAtIndexPath(const Ref<UITableView>& tableView,
                                                       const Ref<NSIndexPath>& indexPath) override;
  CGFloat tableView_heightForRowAtIndexPath(const Ref<UITableView>& tableView,
                                            const Ref<NSIndexPath>& indexPath) override;
  void tableView_didSelectRowAtIndexPath(const Ref<UITableView>& tableView,
                                         const Ref<NSIndexPath>& indexPath) override;

  bool shouldAutorotate() override { return true; }
  UIInterfaceOrientationMask supportedInterfaceOrientations() override;
  bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override;
  UIStatusBarStyle preferredStatusBarStyle() override { return UIStatusBarStyleLightContent; }

  Weak<SearchTextViewControllerDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<SearchTextViewControllerDelegate>& d) { delegate_ = d; }
  const Ref<BookSearchModel>& searchModel() const { return searchModel_; }
  const Ref<UITextField>& textField() const { return textField_; }
  const Ref<UIButton>& btnClear() const { return btnClear_; }
  const Ref<UITableView>& tableView() const { return tableView_; }
  const Ref<QVRoundView>& tablePanel() const { return tablePanel_; }

 private:
  Ref<SearchTextViewController> me() { return std::static_pointer_cast<SearchTextViewController>(self()); }
  Weak<SearchTextViewControllerDelegate> delegate_;
  Ref<NSString> curKeyWord_;
  Ref<BookSearchModel> searchModel_;
  Ref<UITextField> textField_;
  Ref<UIButton> btnClear_;
  Ref<UITableView> tableView_;
  Ref<QVRoundView> tablePanel_;
  uint64_t showResultCount_ = 0;
  uint64_t selectedIndex_ = 0;
};

class SearchTextToolbarViewControllerDelegate : public virtual NSProtocol {
 public:
  virtual void searchTextToolbarPreviousClicked() = 0;
  virtual void searchTextToolbarNextClicked() = 0;
  virtual void searchTextToolbarSearchClicked() = 0;
  virtual bool searchTextToolbarHasPrevious() = 0;
  virtual bool searchTextToolbarHasNext() = 0;
  virtual bool searchTextToolbarIsRTL() = 0;
};

class SearchTextToolbarViewController : public QVViewController {
  NS_CLASS(SearchTextToolbarViewController, QVViewController)
 public:
  static void registerMethods(NSMethodTable& t);
  Ref<SearchTextToolbarViewController> initWithNibName_bundle(const Ref<NSString>& nibName, const id& bundle);
  void loadView() override;
  void viewDidLoad() override;
  void updateButtonState();
  void onPreviousClicked(const id& sender);
  void onNextClicked(const id& sender);
  void onSearchClicked(const id& sender);
  Weak<SearchTextToolbarViewControllerDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<SearchTextToolbarViewControllerDelegate>& d) { delegate_ = d; }
  const Ref<UIButton>& btnPrevious() const { return btnPrevious_; }
  const Ref<UIButton>& btnNext() const { return btnNext_; }
  const Ref<UIButton>& btnSearch() const { return btnSearch_; }

 private:
  Weak<SearchTextToolbarViewControllerDelegate> delegate_;
  Ref<UIButton> btnPrevious_;
  Ref<UIButton> btnNext_;
  Ref<UIButton> btnSearch_;
};
