// The store search screen, a store page screen whose toolbar carries a
// search bar instead of a title: before the first search a white panel
// over the page lists the store's hot words and the user's search history;
// while the user types, hints are asked once a second and shown in a
// popover under the bar; a search loads the store's result page in the
// inherited web view, and later searches go to that page as "search"
// events instead of reloading it.
//
// The toolbar, its back button, the web view with the page's bridge and
// the tap recogniser are the store page's; the creator sets the navigator
// (`setDelegate`) as for any store page.
#pragma once

#include "Classes/Account/Header/SearchWords.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Views/Header/QVSearchBar.h"
#include "Classes/Store/Header/WebPageViewController.h"
#include "Classes/Store/Search/Header/HotSearchViewController.h"
#include "Platform/Foundation/Header/NSRunLoop.h"
#include "Platform/Net/Header/HTTPRequest.h"

class WebStoreSearchViewController : public WebPageViewController,
                                     public QVSearchBarDelegate,
                                     public HotSearchViewControllerDelegate,
                                     public UITableViewDataSource,
                                     public UITableViewDelegate {
  NS_CLASS(WebStoreSearchViewController, WebPageViewController)
 public:
  static constexpr NSTimeInterval kHintInterval = 1.0;
  // Answers bigger than this are not read.
  static constexpr NSUInteger kMaxAnswerBytes = 256 * 1024;

  Ref<WebStoreSearchViewController> initWithNibName_bundle(const Ref<NSString>& nib, const id& bundle);
  Ref<WebStoreSearchViewController> init() { return initWithNibName_bundle(nullptr, nullptr); }
  ~WebStoreSearchViewController() override;

  // ------------------------------------------------------------ the page
  // Inherited handling (the error page unless cancelled), then the next
  // search loads the result page again.
  void webView_didFailLoadWithError(const Ref<UIWebView>& webView, const Ref<NSError>& error) override;

  // ------------------------------------------------------------ lifecycle
  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void willRotateToInterfaceOrientation_duration(UIInterfaceOrientation to, NSTimeInterval duration) override;
  void didRotateFromInterfaceOrientation(UIInterfaceOrientation from) override;

  // ------------------------------------------------------------ searching
  void searchText(const Ref<NSString>& keyword);
  void showHotSearch();
  void needsHideHotSearch();
  bool isShowingHotWords() const;
  void onTimer(const Ref<NSTimer>& timer);

  void searchBarTextDidBeginEditing(const Ref<QVSearchBar>& bar) override;
  void searchBar_textDidChange(const Ref<QVSearchBar>& bar, const Ref<NSString>& text) override;
  void searchBarSearchButtonClicked(const Ref<QVSearchBar>& bar) override;
  void hotSearchViewController_didSelectHotWord(const Ref<HotSearchViewController>& list,
                                                const Ref<NSString>& word) override;

  // ------------------------------------------------------------ tables
  NSInteger numberOfSectionsInTableView(const Ref<UITableView>& tv) override;
  NSInteger tableView_numberOfRowsInSection(const Ref<UITableView>& tv, NSInteger section) override;
  Ref<UITableViewCell> tableView_cellForRowAtIndexPath(const Ref<UITableView>& tv, const Ref<NSIndexPath>& p) override;
  Ref<NSString> tableView_titleForHeaderInSection(const Ref<UITableView>& tv, NSInteger section) override;
  Ref<UIView> tableView_viewForHeaderInSection(const Ref<UITableView>& tv, NSInteger section) override;
  CGFloat tableView_heightForHeaderInSection(const Ref<UITableView>&, NSInteger) override { return 50; }
  CGFloat tableView_heightForRowAtIndexPath(const Ref<UITableView>&, const Ref<NSIndexPath>&) override { return 44; }
  UITableViewCellEditingStyle tableView_editingStyleForRowAtIndexPath(const Ref<UITableView>& tv,
                                                                      const Ref<NSIndexPath>& p) override;
  void tableView_commitEditingStyle_forRowAtIndexPath(const Ref<UITableView>& tv, UITableViewCellEditingStyle style,
                                                      const Ref<NSIndexPath>& p) override;
  void tableView_didSelectRowAtIndexPath(const Ref<UITableView>& tv, const Ref<NSIndexPath>& p) override;

  bool gestureRecognizer_shouldReceiveTouch(const Ref<UIGestureRecognizer>& g, const Ref<UITouch>& t) override;

  // ------------------------------------------------------------ fields
  bool hasContent() const { return hasContent_; }
  const Ref<NSTimer>& timer() const { return timer_; }
  const Ref<UserSettings>& userSetting() const { return userSetting_; }
  const Ref<QVSearchBar>& searchBar() const { return searchBar_; }
  const Ref<UIView>& emptySearchView() const { return emptySearchView_; }
  const Ref<UITableView>& hotAndHistoryTableView() const { return hotAndHistoryTableView_; }
  const Ref<UITableView>& hotTableView() const { return hotTableView_; }
  const Ref<UITableView>& historyTableView() const { return historyTableView_; }
  const Ref<NSArray>& hotWords() const { return hotWords_; }
  const Ref<NSArray>& queryCompletionWords() const { return queryCompletionWords_; }
  const Ref<NSString>& queryKeyword() const { return queryKeyword_; }

  // The words of a hot-word or hint answer: the strings of "items" when
  // "result" is the number 0; nil for anything else.
  static Ref<NSArray> wordsFromAnswer(int status, const Ref<NSData>& body);
  // UTF-8 percent-encoding that keeps only letters, digits and "-._~", so
  // no keyword can add a query field, a fragment or a path segment.
  static Ref<NSString> percentEncoded(const Ref<NSString>& text);
  // The result page's address for a keyword on this device.
  static Ref<NSString> resultPageURL(const Ref<NSString>& keyword);

 private:
  Ref<NSArray> history() const;
  SearchWords::WordTables wordTables(const Ref<UITableView>& tv) const;
  bool isHistoryTable(const Ref<UITableView>& tv, NSInteger section) const;
  void fetchHotWords();
  void startTimer();
  void stopTimer();
  void reloadPanelTables();

  bool hasContent_ = false;
  Ref<NSTimer> timer_;
  Ref<UserSettings> userSetting_;
  Ref<QVSearchBar> searchBar_;
  Ref<UIView> emptySearchView_;
  Ref<UITableView> hotAndHistoryTableView_, hotTableView_, historyTableView_;
  Ref<NSArray> hotWords_;
  Ref<NSArray> queryCompletionWords_;
  Ref<NSString> queryKeyword_;
  Ref<HTTPRequest> hotRequest_, hintRequest_;
};
