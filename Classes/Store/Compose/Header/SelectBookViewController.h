// The book picker of a recommendation: a search strip that sends one store
// book query ("lib/query", at most kMaxBooks books) and a grid of the books
// found (one column on phones, two on iPad); choosing a book hands its
// record to the delegate, which closes the picker. An answer is used only
// while the search text is still the one it was asked for, and only with
// "result" 0; its "items" keep at most kMaxBooks records (dictionaries)
// with text "title" and "intro", an http(s) "cover" and "role" arrays of
// texts, anything else counting as missing. The keyword in the query keeps
// only RFC 3986's unreserved characters. Main thread.
#pragma once

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Classes/BaseModule/Views/Header/QvBorderCollectionViewCell.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UICollectionView.h"
#include "Platform/UIKit/Header/UILabel.h"
#include "Platform/UIKit/Header/UISearchBar.h"

class SelectBookViewController;
class HTTPRequest;

class SelectBookViewControllerDelegate : public virtual NSProtocol {
 public:
  virtual void selectBookViewControllerCancelButtonDidClick(const Ref<SelectBookViewController>& picker) = 0;
  virtual void selectBookViewController_didSelectBook(const Ref<SelectBookViewController>& picker,
                                                      const Ref<NSDictionary>& book) = 0;
};

class SelectBookCellDelegate : public virtual NSProtocol {};

class SelectBookLayout : public UICollectionViewFlowLayout {
  NS_CLASS(SelectBookLayout, UICollectionViewFlowLayout)
 public:
  void prepareLayout() override;
};

class SelectBookCell : public QvBorderCollectionViewCell {
  NS_CLASS(SelectBookCell, QvBorderCollectionViewCell)
 public:
  static void registerMethods(NSMethodTable& t);
  void initialize();
  void buildBook(const Ref<NSDictionary>& book);
  void onCoverButtonClick(const id& sender);
  void layoutSubviews() override;
  // The author line of a record: each "role" element's texts joined by ":"
  // and followed by a space.
  static Ref<NSString> authorLineOf(const Ref<NSDictionary>& book);

  bool initialized() const { return initialized_; }
  Ref<SelectBookCellDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const Weak<SelectBookCellDelegate>& d) { delegate_ = d; }
  const Ref<UIButton>& coverButton() const { return coverButton_; }
  const Ref<UILabel>& titleLabel() const { return titleLabel_; }
  const Ref<UILabel>& authorLabel() const { return authorLabel_; }
  const Ref<UILabel>& descLabel() const { return descLabel_; }
  const Ref<NSDictionary>& data() const { return data_; }

 private:
  bool initialized_ = false;
  Weak<SelectBookCellDelegate> delegate_;
  Ref<UIButton> coverButton_;
  Ref<UILabel> titleLabel_, authorLabel_, descLabel_;
  Ref<NSDictionary> data_;
};

class SelectBookViewController : public QVViewController,
                                 public UICollectionViewDataSource,
                                 public UICollectionViewDelegate,
                                 public UISearchBarDelegate,
                                 public SelectBookCellDelegate {
  NS_CLASS(SelectBookViewController, QVViewController)
 public:
  static constexpr NSUInteger kMaxBooks = 50;
  static constexpr NSUInteger kMaxAnswerBytes = 4u << 20;
  static void registerMethods(NSMethodTable& t);

  Ref<SelectBookViewController> init();
  ~SelectBookViewController() override;

  Ref<SelectBookViewControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const Weak<SelectBookViewControllerDelegate>& d) { delegate_ = d; }

  void viewDidLoad() override;
  void onBackButtonClick(const id& sender);
  void searchBarSearchButtonClicked(const Ref<UISearchBar>& bar) override;
  NSInteger collectionView_numberOfItemsInSection(const Ref<UICollectionView>& cv, NSInteger section) override;
  Ref<UICollectionViewCell> collectionView_cellForItemAtIndexPath(const Ref<UICollectionView>& cv,
                                                                 const Ref<NSIndexPath>& path) override;
  void collectionView_didSelectItemAtIndexPath(const Ref<UICollectionView>& cv, const Ref<NSIndexPath>& path) override;
  void onKeyboardWillChangeFrame(const Ref<NSNotification>& n);

  // The books of an answer (status, body), or nil when it is not used.
  static Ref<NSMutableArray> booksFromAnswer(int status, const Ref<NSData>& body);

  const Ref<UIView>& toolbarView() const { return toolbarView_; }
  const Ref<UILabel>& titleLabel() const { return titleLabel_; }
  const Ref<UIButton>& backButton() const { return backButton_; }
  const Ref<UIView>& searchBarView() const { return searchBarView_; }
  const Ref<UISearchBar>& searchBar() const { return searchBar_; }
  const Ref<UICollectionView>& mainCollectionView() const { return mainCollectionView_; }
  const Ref<NSMutableArray>& books() const { return books_; }

 private:
  Weak<SelectBookViewControllerDelegate> delegate_;
  Ref<UIView> toolbarView_, searchBarView_;
  Ref<UILabel> titleLabel_;
  Ref<UIButton> backButton_;
  Ref<UISearchBar> searchBar_;
  Ref<UICollectionView> mainCollectionView_;
  Ref<NSMutableArray> books_;
};
