// The books the signed-in user uploaded to the cloud storage's Books folder,
// newest first, with a search strip above and the storage's quota below.
// The rows' buttons download, stop, resume or open a file's local copy; in
// edit mode files are selected and deleted from the cloud storage, and a
// long press asks to delete one file at any time. The page of the my-books
// container, which owns the Edit, Cancel and Select all buttons.
// Main thread; the listing and the quota are read off it.
#pragma once

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Classes/Personal/OwnedBooks/Header/QVViewController_UserOwnedBookViewCellDelegate.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UICollectionView.h"
#include "Platform/UIKit/Header/UILabel.h"
#include "Platform/UIKit/Header/UISearchBar.h"

class CloudSpaceViewController;

class CloudSpaceViewControllerDelegate : public virtual NSProtocol {
 public:
  virtual void cloudSpaceViewController_selectChanged(const Ref<CloudSpaceViewController>& page, bool selectAll) = 0;
  // Only NO is sent, after a deletion.
  virtual void cloudSpaceViewController_editModeChanged(const Ref<CloudSpaceViewController>& page, bool editMode) = 0;
};

// One column of rows on a phone, two on a tablet.
class CloudSpaceBooksLayout : public UICollectionViewFlowLayout {
  NS_CLASS(CloudSpaceBooksLayout, UICollectionViewFlowLayout)
 public:
  void prepareLayout() override;
};

class CloudSpaceViewController : public QVViewController,
                                 public UISearchBarDelegate,
                                 public UICollectionViewDataSource,
                                 public UICollectionViewDelegate,
                                 public QVViewController_UserOwnedBookViewCellDelegate {
  NS_CLASS(CloudSpaceViewController, QVViewController)
 public:
  static constexpr const char* kCellIdentifier = "UserOwnedBookCellIndentifier";

  Ref<CloudSpaceViewController> init();
  ~CloudSpaceViewController() override;
  static void registerMethods(NSMethodTable& t);

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  Weak<CloudSpaceViewControllerDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<CloudSpaceViewControllerDelegate>& d) { delegate_ = d; }
  bool isEditMode() const { return isEditMode_; }
  void setIsEditMode(bool editMode);
  bool selectAll() const { return selectAll_; }
  void setSelectAll(bool all);
  bool retrievingQuota() const { return retrievingQuota_; }

  void refreshCloudBooks();
  void updateQuota();
  void getQuota();
  void updateViewByQuota(const Ref<NSDictionary>& quota);
  void updateSearchResult(const Ref<NSString>& text);
  Ref<NSArray> filterArrayWithSearchText();
  void deleteSelectedCloudBooks(const Ref<NSArray>& entries);
  void onDeleteButtonClicked(const id& sender);
  void onStatusBarTapped(const Ref<NSNotification>& note);
  Ref<UserOwnedBookViewCell> cellForNotification(const Ref<NSNotification>& note) override;
  void userOwnedBookViewCellOnLongPressed(const Ref<UserOwnedBookViewCell>& cell) override;

  // The used share of a quota answer ("available", "total"), held to 0..1
  // (0 without a total), and the whole percentage the bar's text shows.
  static double usedShareOfQuota(const Ref<NSDictionary>& quota);
  static int shownPercentOfShare(double share);
  // Entries newest first by "modify_time"; entries that are no
  // dictionaries are left out.
  static Ref<NSMutableArray> sortedByModifyTime(const Ref<NSArray>& entries);
  // The entries, in order, whose "name" holds the text, letter case aside;
  // nil for an empty text.
  static Ref<NSArray> entriesMatching(const Ref<NSArray>& entries, const Ref<NSString>& text);

  void searchBar_textDidChange(const Ref<UISearchBar>& bar, const Ref<NSString>& text) override;
  void searchBarSearchButtonClicked(const Ref<UISearchBar>& bar) override;
  void scrollViewDidScroll(const Ref<UIScrollView>& scrollView) override;
  NSInteger collectionView_numberOfItemsInSection(const Ref<UICollectionView>& view, NSInteger section) override;
  Ref<UICollectionViewCell> collectionView_cellForItemAtIndexPath(const Ref<UICollectionView>& view,
                                                                  const Ref<NSIndexPath>& path) override;
  void collectionView_didSelectItemAtIndexPath(const Ref<UICollectionView>& view, const Ref<NSIndexPath>& path) override;
  void collectionView_didDeselectItemAtIndexPath(const Ref<UICollectionView>& view,
                                                 const Ref<NSIndexPath>& path) override;

  const Ref<UICollectionView>& mainCollectionView() const { return mainCollectionView_; }
  const Ref<CloudSpaceBooksLayout>& flowLayout() const { return flowLayout_; }
  const Ref<UIView>& cloudSpaceToolbarView() const { return cloudSpaceToolbarView_; }
  const Ref<UILabel>& cloudSpaceLabel() const { return cloudSpaceLabel_; }
  const Ref<UIView>& progressView() const { return progressView_; }
  const Ref<UIView>& progressBackgroundView() const { return progressBackgroundView_; }
  const Ref<UIView>& progressForegroundView() const { return progressForegroundView_; }
  const Ref<UIButton>& btnDelete() const { return btnDelete_; }
  const Ref<UIView>& searchViews() const { return searchViews_; }
  const Ref<UISearchBar>& searchBar() const { return searchBar_; }
  const Ref<NSMutableArray>& books() const { return books_; }
  const Ref<NSString>& searchString() const { return searchString_; }
  const Ref<NSArray>& searchBooks() const { return searchBooks_; }
  Ref<NSArray> showBooks() const;
  Ref<NSDictionary> quota() const { return quota_; }
  // The list's fetch status last set (0 to 5).
  NSInteger fetchStatus() const { return fetchStatus_; }
  // Refreshes whose answer has reached the main queue.
  int refreshes() const { return refreshes_; }

 private:
  void endTyping();
  void setEmptyTexts(bool searching);
  void setFetchStatus(NSInteger status);
  Weak<CloudSpaceViewControllerDelegate> delegate_;
  bool isEditMode_ = false, selectAll_ = false, retrievingQuota_ = false;
  Ref<UIView> cloudSpaceToolbarView_, progressView_, progressBackgroundView_, progressForegroundView_, searchViews_;
  Ref<UILabel> cloudSpaceLabel_;
  Ref<UICollectionView> mainCollectionView_;
  Ref<CloudSpaceBooksLayout> flowLayout_;
  Ref<NSMutableArray> books_ = NSMutableArray::array();
  Ref<NSDictionary> quota_;
  Ref<UIButton> btnDelete_;
  Ref<UISearchBar> searchBar_;
  Ref<NSString> searchString_;
  Ref<NSArray> searchBooks_;
  NSInteger fetchStatus_ = 0;
  int refreshes_ = 0;
};
