// The purchased-books page of the my-books screen: a search field, a sort
// bar (time, name, category) lying in the list's top inset so it scrolls
// with the rows, pull-to-refresh from the server, purchased-book rows with
// their download state, category cells that open one category's books,
// and in edit mode a bottom button that hides the selected purchases. The
// page is also the category screen's data source and delegate. Main
// thread.
#pragma once

#include "Classes/BaseModule/Controls/Header/QVSegmentedControl.h"
#include "Classes/Bookshelf/MyBooks/Header/CategoryBooksViewController.h"
#include "Classes/Bookshelf/MyBooks/Header/QVUserOwnedBooksModel.h"
#include "Classes/Personal/OwnedBooks/Header/BookCategoryViewCell.h"

class UserOwnedBooksViewController;

class UserOwnedBooksViewControllerDelegate : public virtual NSProtocol {
 public:
  virtual void userOwnedBooksViewControllerSelectChanged(const Ref<UserOwnedBooksViewController>& page) = 0;
  virtual void userOwnedBooksViewController_editModeChanged(const Ref<UserOwnedBooksViewController>& page,
                                                            bool edit) = 0;
  virtual void userOwnedBooksViewController_sortTypeChanged(const Ref<UserOwnedBooksViewController>& page,
                                                            NSInteger sortType) = 0;
  virtual void userOwnedBooksViewControllerSearchModeChanged(const Ref<UserOwnedBooksViewController>& page) = 0;
};

// A flow layout whose content is at least as high as its view, so a short
// list can still be pulled down.
class UserOwnedBooksViewFlowLayout : public UICollectionViewFlowLayout {
  NS_CLASS(UserOwnedBooksViewFlowLayout, UICollectionViewFlowLayout)
 public:
  CGSize collectionViewContentSize() override;
};

class UserOwnedBooksViewController : public QVViewController,
                                     public UISearchBarDelegate,
                                     public CategoryBooksViewControllerDatasource,
                                     public CategoryBooksViewControllerDelegate,
                                     public QVSegmentedControlDelegate,
                                     public UICollectionViewDataSource,
                                     public UICollectionViewDelegateFlowLayout,
                                     public BookCategoryViewCellDelegate,
                                     public QVViewController_UserOwnedBookViewCellDelegate {
  NS_CLASS(UserOwnedBooksViewController, QVViewController)
 public:
  static constexpr CGFloat kSortBarHeight = 50;

  static void registerMethods(NSMethodTable& t);
  Ref<UserOwnedBooksViewController> init();
  ~UserOwnedBooksViewController() override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // NO while editing; else YES in a search, else unless by category.
  bool canEdit() const;
  bool isEditMode() const { return isEditMode_; }
  void setIsEditMode(bool edit);
  bool selectAll() const { return selectAll_; }
  void setSelectAll(bool all);
  Weak<UserOwnedBooksViewControllerDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<UserOwnedBooksViewControllerDelegate>& d) { delegate_ = d; }

  Ref<UIView> viewSegmentedControl();
  Ref<UIView> searchViews();
  Ref<UIButton> btnHide();
  Ref<QVUserOwnedBooksModel> bookModel();
  const Ref<QVSegmentedControl>& segmentedControl() const { return segmentedControl_; }
  const Ref<UISearchBar>& searchBar() const { return searchBar_; }
  const Ref<UICollectionView>& mainCollectionView() const { return mainCollectionView_; }
  bool firstLoad() const { return firstLoad_; }

  void refreshPurchasedBooks();
  void updateSearchResult(const Ref<NSString>& text);
  void hideBookFinish(const Ref<NSDictionary>& result) override;
  void onHideButtonClicked(const id& sender);
  static Ref<UIColor> itemColorForIndexPath(const Ref<NSIndexPath>& path);
  Ref<UserOwnedBookViewCell> cellForNotification(const Ref<NSNotification>& note) override;
  void onStatusBarTapped(const Ref<NSNotification>& note);
  void onBackButtonClick(const id& sender);

  // Collection view.
  NSInteger numberOfSectionsInCollectionView(const Ref<UICollectionView>& view) override;
  NSInteger collectionView_numberOfItemsInSection(const Ref<UICollectionView>& view, NSInteger section) override;
  Ref<UICollectionViewCell> collectionView_cellForItemAtIndexPath(const Ref<UICollectionView>& view,
                                                                  const Ref<NSIndexPath>& path) override;
  Ref<UICollectionReusableView> collectionView_viewForSupplementaryElementOfKind_atIndexPath(
      const Ref<UICollectionView>& view, const Ref<NSString>& kind, const Ref<NSIndexPath>& path) override;
  void collectionView_didSelectItemAtIndexPath(const Ref<UICollectionView>& view, const Ref<NSIndexPath>& path) override;
  void collectionView_didDeselectItemAtIndexPath(const Ref<UICollectionView>& view,
                                                 const Ref<NSIndexPath>& path) override;
  CGSize collectionView_layout_sizeForItemAtIndexPath(const Ref<UICollectionView>& view,
                                                      const Ref<UICollectionViewLayout>& layout,
                                                      const Ref<NSIndexPath>& path) override;
  CGSize collectionView_layout_referenceSizeForHeaderInSection(const Ref<UICollectionView>& view,
                                                               const Ref<UICollectionViewLayout>& layout,
                                                               NSInteger section) override;
  void scrollViewDidScroll(const Ref<UIScrollView>& scroll) override;

  // Search bar, sort bar.
  void searchBar_textDidChange(const Ref<UISearchBar>& bar, const Ref<NSString>& text) override;
  void searchBarSearchButtonClicked(const Ref<UISearchBar>& bar) override;
  void qvSegmentedControl_didSelectedIndex_fromIndex(const Ref<QVSegmentedControl>& control, int64_t index,
                                                     int64_t fromIndex) override;

  // Rows.
  void userOwnedBookViewCellOnCoverClick(const Ref<UserOwnedBookViewCell>& cell) override;
  Ref<UIView> ownedBooksSearchBar() override { return searchBar_; }

  // The category screen's data source and delegate.
  Ref<NSArray> subCategories(const Ref<CategoryBooksViewController>& screen) override;
  Ref<NSArray> booksOfSubCategories_forSubCategory(const Ref<CategoryBooksViewController>& screen,
                                                   const Ref<NSString>& subCategory) override;
  Ref<NSDictionary> bookInfo_forBookID(const Ref<CategoryBooksViewController>& screen,
                                       const Ref<NSString>& bookID) override;
  void categoryBooksViewController_hideBookWithCompletion(const Ref<CategoryBooksViewController>& screen,
                                                          std::function<void()> completion) override;

 private:
  void setFetchStatusByCount();
  void updatePlaceholderWithCount();
  void endEditingSearch();

  bool isEditMode_ = false;
  bool selectAll_ = false;
  bool firstLoad_ = false;
  Weak<UserOwnedBooksViewControllerDelegate> delegate_;
  Ref<UICollectionView> mainCollectionView_;
  Ref<UserOwnedBooksViewFlowLayout> layout_;
  Ref<QVUserOwnedBooksModel> bookModel_;
  Ref<UIView> searchViews_;
  Ref<UISearchBar> searchBar_;
  Ref<UIButton> btnHide_;
  Ref<UIView> viewSegmentedControl_;
  Ref<QVSegmentedControl> segmentedControl_;
};
