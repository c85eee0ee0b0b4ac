// The purchased books of one main category, a section per sub category,
// each book a purchased-book row that can download or open it. A signed-in
// reader can select books and hide them from the purchase lists; the
// screen owns no data: its data source answers the sub categories, their
// ids and the records, its delegate rebuilds after a hide. On iPad an odd
// section gets a blank filler row so both columns end level. Main thread.
#pragma once

#include <functional>

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Classes/Personal/OwnedBooks/Header/QVViewController_UserOwnedBookViewCellDelegate.h"
#include "Platform/UIKit/Header/UIKit.h"

inline constexpr NSConstantString kUserOwnedBookCellIndentifier{"UserOwnedBookCellIndentifier"};
inline constexpr NSConstantString kBookCateoryHeaderIndentifier{"BookCateoryHeaderIndentifier"};
inline constexpr NSConstantString kBookCateoryCellIndentifier{"BookCateoryCellIndentifier"};

class CategoryBooksViewController;

class CategoryBooksViewControllerDatasource : public virtual NSProtocol {
 public:
  // The sub-category names of the screen's main category; may be nil.
  virtual Ref<NSArray> subCategories(const Ref<CategoryBooksViewController>& screen) = 0;
  // The ids of one sub category; nil when none.
  virtual Ref<NSArray> booksOfSubCategories_forSubCategory(const Ref<CategoryBooksViewController>& screen,
                                                           const Ref<NSString>& subCategory) = 0;
  virtual Ref<NSDictionary> bookInfo_forBookID(const Ref<CategoryBooksViewController>& screen,
                                               const Ref<NSString>& bookID) = 0;
};

class CategoryBooksViewControllerDelegate : public virtual NSProtocol {
 public:
  // Rebuilds from the library (already changed by the hide), then calls
  // the completion on the main thread.
  virtual void categoryBooksViewController_hideBookWithCompletion(const Ref<CategoryBooksViewController>& screen,
                                                                  std::function<void()> completion) = 0;
};

// Rows the collection view's width (iPad: half) by 95 (iPad: 110), headers
// 30 high, no gaps; sizes follow the width at every layout.
class CategoryBooksLayout : public UICollectionViewFlowLayout {
  NS_CLASS(CategoryBooksLayout, UICollectionViewFlowLayout)
 public:
  void prepareLayout() override;
};

class CategoryBooksViewController : public QVViewController,
                                    public UICollectionViewDataSource,
                                    public UICollectionViewDelegate,
                                    public QVViewController_UserOwnedBookViewCellDelegate {
  NS_CLASS(CategoryBooksViewController, QVViewController)
 public:
  static void registerMethods(NSMethodTable& t);
  Ref<CategoryBooksViewController> init();
  ~CategoryBooksViewController() override;

  bool isFiction() const { return isFiction_; }
  void setIsFiction(bool f) { isFiction_ = f; }
  Ref<NSString> mainCategory() const { return mainCategory_; }
  void setMainCategory(const Ref<NSString>& m) { mainCategory_ = m; }
  Weak<CategoryBooksViewControllerDatasource> dataSource() const { return dataSource_; }
  void setDataSource(const Weak<CategoryBooksViewControllerDatasource>& d) { dataSource_ = d; }
  Weak<CategoryBooksViewControllerDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<CategoryBooksViewControllerDelegate>& d) { delegate_ = d; }

  void updateCachedData();
  void viewDidLoad() override;
  void viewWillLayoutSubviews() override;

  bool isEditMode() const { return isEditMode_; }
  void setIsEditMode(bool edit);
  bool selectAll() const { return selectAll_; }
  void setSelectAll(bool all);
  void updateBtnAllStatus();

  void onBackButtonClick(const id& sender);
  void onEditButtonClicked(const id& sender);
  void onSelectAllButtonClicked(const id& sender);
  void onCancelEditButtonClicked(const id& sender);
  void onHideButtonClicked(const id& sender);
  // {"publish_all_count", "publish_count"} or the "fiction_" pair.
  void hideBookFinish(const Ref<NSDictionary>& result) override;
  Ref<UserOwnedBookViewCell> cellForNotification(const Ref<NSNotification>& note) override;

  NSInteger numberOfSectionsInCollectionView(const Ref<UICollectionView>& view) override;
  NSInteger collectionView_numberOfItemsInSection(const Ref<UICollectionView>& view, NSInteger section) override;
  Ref<UICollectionViewCell> collectionView_cellForItemAtIndexPath(const Ref<UICollectionView>& view,
                                                                  const Ref<NSIndexPath>& path) override;
  Ref<UICollectionReusableView> collectionView_viewForSupplementaryElementOfKind_atIndexPath(
      const Ref<UICollectionView>& view, const Ref<NSString>& kind, const Ref<NSIndexPath>& path) override;
  void collectionView_didSelectItemAtIndexPath(const Ref<UICollectionView>& view, const Ref<NSIndexPath>& path) override;
  void collectionView_didDeselectItemAtIndexPath(const Ref<UICollectionView>& view,
                                                 const Ref<NSIndexPath>& path) override;

  Ref<NSArray> subCategorys() const { return subCategorys_; }
  Ref<NSMutableDictionary> dictSubIds() const { return dictSubIds_; }
  int64_t bookCount() const { return bookCount_; }
  const Ref<UIView>& toolbarView() const { return toolbarView_; }
  const Ref<UILabel>& titleLabel() const { return titleLabel_; }
  const Ref<UICollectionView>& mainCollectionView() const { return mainCollectionView_; }
  const Ref<CategoryBooksLayout>& flowLayout() const { return flowLayout_; }
  Ref<UIButton> btnBack();
  Ref<UIButton> btnEdit();
  Ref<UIButton> btnCancel();
  Ref<UIButton> btnAll();
  Ref<UIButton> btnHide();

 private:
  // The ids of a section; nil outside the list.
  Ref<NSArray> idsOfSection(NSInteger section) const;
  Ref<UIButton> barButton(const char* titleKey, const char* action, bool right);

  bool isFiction_ = false;
  Ref<NSString> mainCategory_;
  Weak<CategoryBooksViewControllerDatasource> dataSource_;
  Weak<CategoryBooksViewControllerDelegate> delegate_;
  Ref<NSArray> subCategorys_;
  Ref<NSMutableDictionary> dictSubIds_;
  int64_t bookCount_ = 0;
  bool isEditMode_ = false;
  bool selectAll_ = false;
  Ref<UIView> toolbarView_;
  Ref<UILabel> titleLabel_;
  Ref<UICollectionView> mainCollectionView_;
  Ref<CategoryBooksLayout> flowLayout_;
  Ref<UIButton> btnBack_, btnEdit_, btnCancel_, btnAll_, btnHide_;
};
