// The store's search hints under the shelf search results: a two-column
// grid on a tablet, a one-column table on a phone. A tapped hint becomes a
// store search on the search screen.
#pragma once

#include "Platform/UIKit/Header/UICollectionView.h"
#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/UIKit/Header/UILabel.h"
#include "Platform/UIKit/Header/UITableView.h"

class BookShelfSearchViewController;

// A grid cell: the magnifier and the hint word.
class QueryCompletionCell : public UICollectionViewCell {
  NS_CLASS(QueryCompletionCell, UICollectionViewCell)
 public:
  const Ref<UILabel>& textLabel() const { return textLabel_; }
  void setTextLabel(const Ref<UILabel>& l) { textLabel_ = l; }
  const Ref<UIImageView>& imageView() const { return imageView_; }
  void setImageView(const Ref<UIImageView>& v) { imageView_ = v; }
  // Makes the icon and the label the first time.
  void build();
  // The icon's top margin is also its gap to the text.
  void layoutSubviews() override;

 private:
  Ref<UILabel> textLabel_;
  Ref<UIImageView> imageView_;
};

class QueryCompletionDataSource : public NSObject,
                                  public UICollectionViewDataSource,
                                  public UICollectionViewDelegateFlowLayout,
                                  public UITableViewDataSource,
                                  public UITableViewDelegate {
  NS_CLASS(QueryCompletionDataSource, NSObject)
 public:
  static constexpr NSConstantString kGridCellIdentifier{"DefaultCollectionCellIndentifier"};
  static constexpr NSConstantString kTableCellIdentifier{"DefaultCellIdentifier"};

  Ref<QueryCompletionDataSource> init();
  Weak<BookShelfSearchViewController> searchController() const { return searchController_; }
  void setSearchController(const Weak<BookShelfSearchViewController>& c) { searchController_ = c; }
  const Ref<NSArray>& queryCompletionWords() const { return words_; }
  void setQueryCompletionWords(const Ref<NSArray>& w) { words_ = w; }
  NSInteger wordCount() const { return words_ ? static_cast<NSInteger>(words_->count()) : 0; }

  // Grid
  NSInteger collectionView_numberOfItemsInSection(const Ref<UICollectionView>& cv, NSInteger section) override;
  Ref<UICollectionViewCell> collectionView_cellForItemAtIndexPath(const Ref<UICollectionView>& cv,
                                                                  const Ref<NSIndexPath>& p) override;
  CGSize collectionView_layout_sizeForItemAtIndexPath(const Ref<UICollectionView>& cv,
                                                      const Ref<UICollectionViewLayout>& layout,
                                                      const Ref<NSIndexPath>& p) override;
  void collectionView_didSelectItemAtIndexPath(const Ref<UICollectionView>& cv, const Ref<NSIndexPath>& p) override;

  // Table
  NSInteger numberOfSectionsInTableView(const Ref<UITableView>&) override { return 1; }
  NSInteger tableView_numberOfRowsInSection(const Ref<UITableView>& tv, NSInteger section) override;
  Ref<UITableViewCell> tableView_cellForRowAtIndexPath(const Ref<UITableView>& tv, const Ref<NSIndexPath>& p) override;
  CGFloat tableView_heightForRowAtIndexPath(const Ref<UITableView>&, const Ref<NSIndexPath>&) override { return 44; }
  UITableViewCellEditingStyle tableView_editingStyleForRowAtIndexPath(const Ref<UITableView>&,
                                                                      const Ref<NSIndexPath>&) override {
    return UITableViewCellEditingStyleNone;
  }
  void tableView_didSelectRowAtIndexPath(const Ref<UITableView>& tv, const Ref<NSIndexPath>& p) override;

 private:
  Ref<NSString> wordAt(NSInteger i) const;
  void searchLabelText(const Ref<UILabel>& label);
  Weak<BookShelfSearchViewController> searchController_;
  Ref<NSArray> words_;
};
