// The shelf search screen: a search field with Cancel over the user's
// matching books (one row first, then all on request), the store's hints
// under them, a panel of hot words and search history while nothing is
// typed, and the store's search page over the results once a search is
// sent to the store. A shelf screen built its own way: the shelf's taps,
// downloads and notices stay, its bars and buttons are not made.
#pragma once

#include "Classes/Account/Header/SearchWords.h"
#include "Classes/Bookshelf/Header/BookShelfSearchDataSource.h"
#include "Classes/Bookshelf/Header/BookShelfSearchLayout.h"
#include "Classes/Bookshelf/Header/BookShelfViewController.h"
#include "Classes/Bookshelf/Header/QueryCompletionDataSource.h"
#include "Platform/Net/Header/HTTPRequest.h"
#include "Platform/UIKit/Header/UISearchBar.h"
#include "Platform/UIKit/Header/UITableView.h"

// The results grid, with the hint area kept after its last row.
class ShelfSearchCollectionView : public ShelfCollectionView {
  NS_CLASS(ShelfSearchCollectionView, ShelfCollectionView)
 public:
  const Ref<UIView>& extraInfoView() const { return extraInfoView_; }
  void setExtraInfoView(const Ref<UIView>& v) { extraInfoView_ = v; }
  void layoutSubviews() override;

 private:
  Ref<UIView> extraInfoView_;
};

class BookShelfSearchViewController : public BookShelfViewController,
                                      public BookShelfSearchLayoutDelegate,
                                      public UISearchBarDelegate,
                                      public UITableViewDataSource,
                                      public UITableViewDelegate {
  NS_CLASS(BookShelfSearchViewController, BookShelfViewController)
 public:
  static constexpr NSInteger kHistoryLimit = 6;
  // The hint service is asked at most this often.
  static constexpr NSTimeInterval kHintInterval = 1.0;
  // Answers bigger than this are not read.
  static constexpr NSUInteger kMaxAnswerBytes = 256 * 1024;

  Ref<BookShelfSearchViewController> init();
  ~BookShelfSearchViewController() override;

  void initializeBookShelf() override;
  void setNightModeButtonHidden(bool) override {}
  // The search has no strip, whatever the shelf's mode.
  void setRecentBooksViewHidden(bool) override {}
  long long currentGroupId() override { return 0; }
  UIEdgeInsets baseEdgeIntsets() override;
  Ref<NSMutableDictionary> prepareForOpeningBook_andBookInfo(const Ref<BookShelfCollectionViewCell>& cell,
                                                             const Ref<BookInfo>& book) override;
  void didRotateFromInterfaceOrientation(UIInterfaceOrientation from) override;
  Ref<BookShelfSearchDataSource> searchDataSource() const;

  // Search field
  Ref<UISearchBar> searchBar() override { return searchBar_; }
  void searchBar_textDidChange(const Ref<UISearchBar>& bar, const Ref<NSString>& text) override;
  void searchBarSearchButtonClicked(const Ref<UISearchBar>& bar) override;

  // Controls and steps
  void onCancelButtonClick(const id& sender);
  void onMoreResultButtonClick(const id& sender);
  void onTimer(const Ref<NSTimer>& timer);
  void refreshQueryCompletion();
  void searchWithWebPageForSearchText(const Ref<NSString>& text);

  // Hot words and history
  NSInteger numberOfSectionsInTableView(const Ref<UITableView>& tv) override;
  NSInteger tableView_numberOfRowsInSection(const Ref<UITableView>& tv, NSInteger section) override;
  Ref<UITableViewCell> tableView_cellForRowAtIndexPath(const Ref<UITableView>& tv, const Ref<NSIndexPath>& p) override;
  Ref<NSString> tableView_titleForHeaderInSection(const Ref<UITableView>& tv, NSInteger section) override;
  Ref<UIView> tableView_viewForHeaderInSection(const Ref<UITableView>& tv, NSInteger section) override;
  CGFloat tableView_heightForHeaderInSection(const Ref<UITableView>&, NSInteger) override { return 30; }
  CGFloat tableView_heightForRowAtIndexPath(const Ref<UITableView>&, const Ref<NSIndexPath>&) override { return 44; }
  UITableViewCellEditingStyle tableView_editingStyleForRowAtIndexPath(const Ref<UITableView>& tv,
                                                                      const Ref<NSIndexPath>& p) override;
  void tableView_commitEditingStyle_forRowAtIndexPath(const Ref<UITableView>& tv, UITableViewCellEditingStyle style,
                                                      const Ref<NSIndexPath>& p) override;
  void tableView_didSelectRowAtIndexPath(const Ref<UITableView>& tv, const Ref<NSIndexPath>& p) override;

  // Scrolling takes the keyboard away.
  void scrollViewDidScroll(const Ref<UIScrollView>& sv) override;
  void webPageDidScroll(const Ref<UIViewController>& page);

  // Group chooser
  void bookShelfSelectGroupViewControllerDidClickCancelButton(const Ref<BookShelfSelectGroupViewController>& c) override;
  void bookShelfSelectGroupViewController_didSelectGroup(const Ref<BookShelfSelectGroupViewController>& c,
                                                         long long groupId) override;
  Ref<NSString> suggestedNewGroupNameForBookShelfSelectGroupViewController(
      const Ref<BookShelfSelectGroupViewController>& c) override;

  // Fields
  bool hasContent() const { return hasContent_; }
  const Ref<NSTimer>& timer() const { return timer_; }
  const Ref<UIView>& toolbarView() const { return toolbarView_; }
  const Ref<UIButton>& cancelButton() const { return cancelButton_; }
  const Ref<UIView>& emptySearchView() const { return emptySearchView_; }
  const Ref<NSString>& queryKeyword() const { return queryKeyword_; }
  const Ref<UITableView>& hotAndHistoryTableView() const { return hotAndHistoryTableView_; }
  const Ref<UITableView>& hotTableView() const { return hotTableView_; }
  const Ref<UITableView>& historyTableView() const { return historyTableView_; }
  const Ref<UIView>& extraInfoView() const { return extraInfoView_; }
  const Ref<UIButton>& moreResultButton() const { return moreResultButton_; }
  const Ref<UITableView>& queryCompletionTableView() const { return queryCompletionTableView_; }
  const Ref<UICollectionView>& queryCompletionCollectionView() const { return queryCompletionCollectionView_; }
  const Ref<QueryCompletionDataSource>& queryCompletionDataSource() const { return queryCompletionDataSource_; }
  const Ref<NSArray>& hotWords() const { return hotWords_; }
  const Ref<UIViewController>& searchPageViewController() const { return searchPageViewController_; }

  // The items of a hot-word or hint answer: the strings of "items" when
  // "result" is the number 0; nil for anything else.
  static Ref<NSArray> wordsFromAnswer(const Ref<NSData>& body);
  // UTF-8 percent-encoding that leaves only letters, digits and "-._~".
  static Ref<NSString> percentEncoded(const Ref<NSString>& text);

  static void registerMethods(NSMethodTable& t);

 private:
  Ref<UIView> hintList() const;
  Ref<NSArray> history() const;
  SearchWords::WordTables wordTables(const Ref<UITableView>& tv) const;
  bool isHistoryTable(const Ref<UITableView>& tv, NSInteger section) const;
  void fetchHotWords();
  void reloadHotWordTables();

  bool hasContent_ = false;
  Ref<NSTimer> timer_;
  Ref<UIView> toolbarView_;
  Ref<UIButton> cancelButton_;
  Ref<UISearchBar> searchBar_;
  Ref<UIView> emptySearchView_;
  Ref<NSString> queryKeyword_;
  Ref<UITableView> hotAndHistoryTableView_, hotTableView_, historyTableView_;
  Ref<UIView> extraInfoView_;
  Ref<UIButton> moreResultButton_;
  Ref<UITableView> queryCompletionTableView_;
  Ref<UICollectionView> queryCompletionCollectionView_;
  Ref<QueryCompletionDataSource> queryCompletionDataSource_;
  Ref<NSArray> hotWords_;
  Ref<UIViewController> searchPageViewController_;
  Ref<HTTPRequest> hotRequest_, hintRequest_;
};
