// The bookshelf page of the main screen: the user's books and groups in a
// grid, the recent-books strip above it in classic mode, a login bar for a
// signed-out user, the night-mode and add-more buttons in the bottom
// corners, edit mode with its two bars, moving into groups, the
// notifications it follows, and opening books through the coordinator.
// The group view and the shelf search are its subclasses. Main thread:
// handlers of notifications posted elsewhere hop to main first.
#pragma once

#include "Classes/Purchase/Header/DownloadManager.h"

#include <functional>

#include "Classes/BaseModule/Controls/Header/QVListRows.h"
#include "Classes/BaseModule/Controls/Header/QVTextField.h"
#include "Classes/BaseModule/Header/QVViewController.h"
#include "Classes/Bookshelf/Header/BookShelfDataSource.h"
#include "Classes/Bookshelf/Header/BookShelfEditTopBar.h"
#include "Classes/Bookshelf/Header/BookShelfLayout.h"
#include "Classes/Bookshelf/Header/RecentBooksViewController.h"
#include "Platform/Foundation/Header/NSOperation.h"
#include "Platform/Foundation/Header/NSRunLoop.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/UIKit/Header/UITextField.h"

class BookShelfGroupViewController;
class BookShelfAddMoreViewController;

inline constexpr NSConstantString kCloseNightModeClicked{"kCloseNightModeClicked"};
inline constexpr NSConstantString kBookShelfModeChanged{"BookShelfModeChanged"};
inline constexpr NSConstantString kBookShelfShowReadingProgressChanged{"BookShelfShowReadingProgressChanged"};
inline constexpr NSConstantString kSorvelCCTRequestHideCell{"kSorvelCCTRequestHideCell"};
inline constexpr NSConstantString kSorvelCCTNoticeNonExistBook{"kSorvelCCTNoticeNonExistBook"};
inline constexpr NSConstantString kSorvelCCTHasClosedBook{"kSorvelCCTHasClosedBook"};
inline constexpr NSConstantString kSorvelBookOpenAnimationComplete{"kSorvelBookOpenAnimationComplete"};
inline constexpr NSConstantString kBookShelfNeedReloadData{"BookShelfNeedReloadData"};
inline constexpr NSConstantString kCloudSpaceBookHasBeenRemoved{"CloudSpaceBookHasBeenRemoved"};
inline constexpr NSConstantString kFictionBookDetailInfoUpdatedNotification{"FictionBookDetailInfoUpdatedNotification"};
inline constexpr NSConstantString kApplicationWillResignActive{"sorvel_notify_application_will_resign_active"};
inline constexpr NSConstantString kApplicationDidBecomeActive{"sorvel_notify_application_did_become_active"};

// What the shelf asks of the shell (the coordinator and the main screen),
// which sits above it; installed at start. A missing answer is nil, 0 or
// does nothing.
struct BookShelfShellAnswers {
  std::function<void(int32_t tag, const Ref<NSDictionary>& parameters)> requestViewChange;
  std::function<int32_t()> activeControllerType;
  std::function<Ref<UIViewController>()> mainViewController;
  std::function<Ref<UIView>()> mainToolbarView;
  std::function<NSInteger()> mainSelectedIndex;
  std::function<void(bool)> enableMainScroll;
  // A style, or -1 to reset it.
  std::function<void(int32_t)> setMainStatusBarStyle;
  std::function<Ref<UIView>()> defaultNavView;
  std::function<void(bool animated)> hideAllPopControllers;
  std::function<void(const Ref<UIViewController>&)> pushOnMainNavigation;
  // The store's search page (its module sits above this one): made marked
  // as a channel root page, then loaded with an address (and refreshed) or
  // told of a new search through its script bridge.
  std::function<Ref<UIViewController>(const Weak<NSObject>& delegate)> makeStoreSearchPage;
  std::function<void(const Ref<UIViewController>& page, const Ref<NSString>& url)> loadStorePage;
  std::function<void(const Ref<UIViewController>& page, const Ref<NSString>& text)> notifyStorePageSearch;
  // Makes the main screen's shelf load its books again.
  std::function<void()> reloadMainShelf;
};

// The grid: after every change of its items it shows its data source's
// fetch status (the empty-shelf texts for an empty shelf).
class ShelfCollectionView : public QVCollectionView {
  NS_CLASS(ShelfCollectionView, QVCollectionView)
 public:
  void reloadData() override;
  void deleteSections(const Ref<NSIndexSet>& sections) override;
  void reloadSections(const Ref<NSIndexSet>& sections) override;
  void deleteItemsAtIndexPaths(const Ref<NSArray>& paths) override;
  void reloadItemsAtIndexPaths(const Ref<NSArray>& paths) override;
  void updateFecthStatus();
};

// The bottom-right corner square holding the add-more button.
class BottomBarView : public UIView {
  NS_CLASS(BottomBarView, UIView)
 public:
  const Ref<UIButton>& addMoreButton() const { return addMoreButton_; }
  void setAddMoreButton(const Ref<UIButton>& b) { addMoreButton_ = b; }
  void layoutSubviews() override;

 private:
  Ref<UIButton> addMoreButton_;
};

class BookShelfGroupViewControllerDelegate : public virtual NSProtocol {
 public:
  virtual void groupViewControllerDidTapOutside(const Ref<BookShelfGroupViewController>& group) = 0;
};

class BookShelfAddMoreViewControllerDelegate : public virtual NSProtocol {
 public:
  virtual void addMoreControllerDidClickShowLocalBooksOnlyButton() = 0;
  virtual void addMoreControllerDidClickPurchasedButton() = 0;
  virtual void addMoreControllerDidClickWifiTransferButton() = 0;
  virtual void addMoreControllerDidClickSettingButton() = 0;
  virtual void addMoreControllerDidClickCloseButton() = 0;
};

class BookShelfViewController : public QVViewController,
                                public BookShelfDataSourceOwner,
                                public BookShelfDataSourceDelegate,
                                public BookShelfGroupShowing,
                                public UICollectionViewDelegateFlowLayout,
                                public virtual BookShelfLayoutDelegate,
                                public BookShelfEditTopBarDelegate,
                                public BookShelfGroupViewControllerDelegate,
                                public BookShelfAddMoreViewControllerDelegate,
                                public RecentBooksViewControllerDelegate,
                                public UITextFieldDelegate {
  NS_CLASS(BookShelfViewController, QVViewController)
 public:
  static void installShell(BookShelfShellAnswers answers);
  static const BookShelfShellAnswers& shell();

  Ref<BookShelfViewController> init();
  ~BookShelfViewController() override;

  // ----------------------------------------------------------- building
  void viewDidLoad() override;
  virtual void initializeBookShelf();
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void willRotateToInterfaceOrientation_duration(UIInterfaceOrientation o, NSTimeInterval d) override;

  // ------------------------------------------------------------ queries
  int32_t shelfMode() override;
  long long currentGroupId() override { return 0; }
  bool needsShowRecentBooks();
  UIEdgeInsets baseEdgeIntsets() override;
  // Nil unless the book is in the list of the grid it serves (the open
  // group's, else the shelf's).
  Ref<NSIndexPath> indexPathForBookInfo(const Ref<BookInfo>& book);
  Ref<UICollectionViewCell> cellOnLocation(CGPoint point);

  // ------------------------------------------------------------- fields
  NSInteger shelfState() override { return shelfState_; }
  void setShelfState(NSInteger s) override { shelfState_ = s; }
  Ref<UICollectionView> collectionView() override { return collectionView_; }
  const Ref<ShelfCollectionView>& shelfCollectionView() const { return collectionView_; }
  const Ref<BookShelfDataSource>& shelfDataSource() const { return shelfDataSource_; }
  void setShelfDataSource(const Ref<BookShelfDataSource>& s) { shelfDataSource_ = s; }
  const Ref<BookShelfLayout>& shelfLayout() const { return shelfLayout_; }
  // The layout a long press drags on: the open group's, else this one's.
  Ref<BookShelfLayout> currentShelfLayout() const;
  const Ref<BookShelfGroupViewController>& groupViewController() const { return groupViewController_; }
  const Ref<UIView>& bottomBar() const { return bottomBar_; }
  const Ref<UIView>& actionBar() const { return actionBar_; }
  const Ref<UIButton>& addMoreButton() const { return addMoreButton_; }
  const Ref<UIButton>& nightModeButton() const { return nightModeButton_; }
  const Ref<BookShelfAddMoreViewController>& addMoreViewController() const { return addMoreViewController_; }
  const Ref<UIButton>& deleteButton() const { return deleteButton_; }
  const Ref<UIButton>& groupButton() const { return groupButton_; }
  const Ref<UIButton>& downloadButton() const { return downloadButton_; }
  const Ref<UIButton>& uploadButton() const { return uploadButton_; }
  const Ref<UIButton>& clearButton() const { return clearButton_; }
  const Ref<BookShelfEditTopBar>& topBar() const { return topBar_; }
  Ref<UIView> loginBarView() override { return loginBarView_; }
  const Ref<UIButton>& loginButton() const { return loginButton_; }
  const Ref<UILabel>& loginHintLabel() const { return loginHintLabel_; }
  NSUInteger lazyLoadOption() const { return lazyLoadOption_; }
  void setLazyLoadOption(NSUInteger o) { lazyLoadOption_ = o; }
  const Ref<NSTimer>& reloadBookTimer() const { return reloadBookTimer_; }
  const Ref<UIView>& topBackgroundView() const { return topBackgroundView_; }
  bool addMoreButtonAnimation() const { return addMoreButtonAnimation_; }
  const Ref<UIImageView>& arrow1() const { return arrow1_; }
  const Ref<UIImageView>& arrow2() const { return arrow2_; }
  const Ref<QVTextField>& groupNameField() const { return groupNameField_; }

  // BookShelfDataSourceOwner
  Ref<BookGroup> openedGroup() override;
  Ref<UICollectionView> openedGroupCollectionView() override;
  void reloadRecentBooks() override;
  bool isDraggingItem() override;

  // ---------------------------------------------------------- reloading
  void delayReloadBooks();
  void onReloadBooksTimerFired(const Ref<NSTimer>& timer);
  void refreshStatus();

  // ---------------------------------------------------- recent books strip
  Ref<RecentBooksViewController> recentBooksViewController();
  Ref<RecentBooksViewController> existingRecentBooksViewController() const { return recentBooksViewController_; }
  virtual void setRecentBooksViewHidden(bool hidden);
  Ref<NSArray> recentBookInfosForRecentBooksViewController(const Ref<RecentBooksViewController>& strip) override;
  void recentBooksViewController_didClickCell_withBookInfo(const Ref<RecentBooksViewController>& strip,
                                                           const Ref<RecentBookCoverView>& cell,
                                                           const Ref<BookInfo>& book) override;
  void recentBooksViewController_didLongPressCell_withBookInfo(const Ref<RecentBooksViewController>& strip,
                                                               const Ref<RecentBookCoverView>& cell,
                                                               const Ref<BookInfo>& book) override;

  // ------------------------------------------------------ night and login
  virtual void setNightModeButtonHidden(bool hidden);
  void onNightModeButtonClick(const id& sender);
  void onLoginButtonClick(const id& sender);

  // --------------------------------------------------------- cloud shelf
  void syncWithCloudInBackground();
  void syncCloudShelf();
  void pushClouShelfInBackground();
  void pushToCloudShelfAndSyncIfFailed();
  void attachWithCloudShelf();

  // -------------------------------------------------------- cell content
  Ref<BookShelfCellContentView> bookContentForBookInfo_andFrame(const Ref<BookInfo>& book, CGRect frame);
  Ref<BookShelfCellContentView> bookContentForCell(const Ref<BookShelfCollectionViewCell>& cell) override;
  Ref<BookShelfCellContentView> groupContentForBookGroup_andFrame(const Ref<BookGroup>& group, CGRect frame);
  Ref<BookShelfCellContentView> groupContentForCell(const Ref<BookShelfCollectionViewCell>& cell) override;
  void scrollViewDidScroll(const Ref<UIScrollView>&) override {}
  void setBottomBarHidden(bool) {}
  void setShowRecycleView(bool) {}

  // ----------------------------------------------------------- edit mode
  virtual void beginEditableStatus();
  void endEditableStatus();
  virtual void updateSelectBookCount();
  void setActionBarHidden_withAnimation(bool hidden, bool animated);
  void setTopBarHidden(bool hidden);
  void onDownloadButtonClick(const id& sender);
  void onUploadButtonClick(const id& sender);
  void onClearButtonClick(const id& sender);
  void onDeleteButtonClick(const id& sender);
  void deleteSelectedItemsLocalOnley(bool localOnly);
  bool collectionView_shouldSelectItemAtIndexPath(const Ref<UICollectionView>& cv, const Ref<NSIndexPath>& p) override;
  bool collectionView_shouldDeselectItemAtIndexPath(const Ref<UICollectionView>& cv,
                                                    const Ref<NSIndexPath>& p) override;
  void collectionView_didSelectItemAtIndexPath(const Ref<UICollectionView>& cv, const Ref<NSIndexPath>& p) override;
  void collectionView_didDeselectItemAtIndexPath(const Ref<UICollectionView>& cv, const Ref<NSIndexPath>& p) override;
  void collectionView_layout_willBeginDraggingItemAtIndexPath(const Ref<UICollectionView>& cv,
                                                              const Ref<BookShelfLayout>& layout,
                                                              const Ref<NSIndexPath>& p) override;
  void collectionView_layout_didEndDraggingItemAtIndexPath(const Ref<UICollectionView>& cv,
                                                           const Ref<BookShelfLayout>& layout,
                                                           const Ref<NSIndexPath>& p) override;
  void collectionView_layout_itemAtIndexPath_dragInsideToIndexPath(const Ref<UICollectionView>& cv,
                                                                   const Ref<BookShelfLayout>& layout,
                                                                   const Ref<NSIndexPath>& from,
                                                                   const Ref<NSIndexPath>& to) override;
  void collectionView_layout_itemAtIndexPath_dragEnterToIndexPath(const Ref<UICollectionView>& cv,
                                                                  const Ref<BookShelfLayout>& layout,
                                                                  const Ref<NSIndexPath>& from,
                                                                  const Ref<NSIndexPath>& to) override;
  void collectionView_layout_itemAtIndexPath_dragExitToIndexPath(const Ref<UICollectionView>& cv,
                                                                 const Ref<BookShelfLayout>& layout,
                                                                 const Ref<NSIndexPath>& from,
                                                                 const Ref<NSIndexPath>& to) override;
  void bookShelfEditTopBarDidClickCancelButton(const Ref<BookShelfEditTopBar>& bar) override;
  void bookShelfEditTopBarDidClickDoneButton(const Ref<BookShelfEditTopBar>& bar) override;
  void bookShelfEditTopBarDidClickSelectAllButton(const Ref<BookShelfEditTopBar>& bar) override;

  // ------------------------------------------------------ group choosing
  void beginSelectGroupStatus();
  void endSelectGroupStatusWithCompletion(std::function<void()> completion);
  void onGroupButtonClick(const id& sender);
  void moveSelectedItemsToGroupCell(const Ref<BookShelfCollectionViewCell>& cell);
  bool textFieldShouldReturn(const Ref<UITextField>& field) override;
  void openGroupWithCell(const Ref<BookShelfCollectionViewCell>& cell) { openGroupWithCell_completion(cell, nullptr); }
  void openGroupWithCell_completion(const Ref<BookShelfCollectionViewCell>& cell, std::function<void()> completion);
  void openGroupWithNewGroup(const Ref<BookGroup>& group) override;
  void groupViewControllerDidTapOutside(const Ref<BookShelfGroupViewController>& group) override;
  void dragItemOutsideGroup();
  // Closes the open group; its view goes and the field is cleared, then
  // the block runs.
  void closeOpenGroup(bool animated, std::function<void()> then);

  // -------------------------------------------------------------- events
  void registNotify();
  Ref<BookShelfCollectionViewCell> cellForNotification(const Ref<NSNotification>& note);
  Ref<BookShelfCollectionViewCell> cellForFileName(const Ref<NSString>& name);
  void onNotifyBookCountChange(const Ref<NSNotification>& note);
  void sorvelAccountLogoutFinish(const Ref<NSNotification>& note);
  void sorvelAccountLoginFinish(const Ref<NSNotification>& note);
  void onRecentBookAdded(const Ref<NSNotification>& note);
  void onBookShelfModeChanged(const Ref<NSNotification>& note);
  void onBookShelfShowReadingProgressChanged(const Ref<NSNotification>& note);
  void onCoverImageDidSetImage(const Ref<NSNotification>& note);
  void onDownloadTaskDidStart(const Ref<NSNotification>& note);
  void onDownloadTaskDidFinish(const Ref<NSNotification>& note);
  void onDownloadTaskDidFailed(const Ref<NSNotification>& note);
  void onDownloadTaskDidReceiveBytes(const Ref<NSNotification>& note);
  void onAddDownloadTaskToQueue(const Ref<NSNotification>& note);
  void onFicitonAdded(const Ref<NSNotification>& note);
  void onUploadingProgressUpdated(const Ref<NSNotification>&) {}
  void onUploadingStatusChanged(const Ref<NSNotification>& note);
  void onFictionBookDetailInfoUpdated(const Ref<NSNotification>& note);
  void onBookShelfNeedReloadData(const Ref<NSNotification>& note);
  void onCloudBookShelfUpdated(const Ref<NSNotification>& note);
  void onLocalBookShelfUpdated(const Ref<NSNotification>& note);
  void onUploadCountChanged(const Ref<NSNotification>& note);
  void onCCTRequestRemoveBook(const Ref<NSNotification>& note);
  void onCCTRequestHideCell(const Ref<NSNotification>& note);
  void onCCTReloadForNonExistBook(const Ref<NSNotification>& note);
  void onCCTHasClosedBook(const Ref<NSNotification>& note);
  void onBookShelfBooksCountChanged(const Ref<NSNotification>& note);
  void onCloudBooksRemoved(const Ref<NSNotification>& note);
  void bookShelfReload(const Ref<NSNotification>& note);
  void onApplicationWillResignActive(const Ref<NSNotification>&) { pushClouShelfInBackground(); }
  void onApplicationDidBecomeActive(const Ref<NSNotification>&) { syncWithCloudInBackground(); }

  // ------------------------------------------------------ opening books
  virtual Ref<NSMutableDictionary> prepareForOpeningBook_andBookInfo(const Ref<BookShelfCollectionViewCell>& cell,
                                                                     const Ref<BookInfo>& book);
  Ref<NSMutableDictionary> prepareForOpeningWithRecentBookCell_andBookInfo(const Ref<RecentBookCoverView>& cell,
                                                                          const Ref<BookInfo>& book);
  void preOpeningBook(const Ref<NSDictionary>& context);
  void preOpeningRecentBook(const Ref<NSDictionary>& context);
  void hideCellAfterOpeningBook(const Ref<NSDictionary>& context);
  void cancelOpeningRecentBook(const Ref<NSDictionary>&) {}
  void restoreByOpeningContext(const Ref<NSOperation>& operation);
  Ref<NSDictionary> prepareDataForClosingBook(const Ref<NSDictionary>& request);
  void resumeDownloadingWithBookInfo(const Ref<BookInfo>& book) { resumeDownloadingWithBookInfo_autoOpenBook(book, false); }
  void resumeDownloadingWithBookInfo_autoOpenBook(const Ref<BookInfo>& book, bool autoOpen);
  void cancelDownloadingWithBookInfo(const Ref<BookInfo>& book);
  // The tap rule for a shelf cell in normal state.
  void tapBookCell(const Ref<BookShelfCollectionViewCell>& cell, const Ref<NSIndexPath>& path);

  // ------------------------------------------------------------ add more
  void onAddMoreButtonClick(const id&) { toggleAddMoreMenu(); }
  void toggleAddMoreMenu();
  void checkBookShelfHelp();
  void startAddMoreButtonAnimation();
  void doAddMoreButtonAnimation();
  void stopAddMoreButtonAnimation();
  void addMoreControllerDidClickShowLocalBooksOnlyButton() override;
  void addMoreControllerDidClickPurchasedButton() override;
  void addMoreControllerDidClickWifiTransferButton() override;
  void addMoreControllerDidClickSettingButton() override;
  void addMoreControllerDidClickCloseButton() override;
  // Who makes the Wi-Fi transfer screen (its module sits beside this one);
  // without one the entry only closes the menu.
  static void setWiFiTransferMaker(std::function<Ref<QVViewController>()> make);

  static void registerMethods(NSMethodTable& t);

 protected:
  // The grid that serves a book: the open group's, else this one.
  Ref<UICollectionView> gridServingBooks();
  Ref<BookShelfDataSource> sourceServingBooks();
  Ref<UIView> mainView();
  CGRect bottomRightSquare(CGRect bounds) const;
  CGRect bottomLeftSquare(CGRect bounds) const;
  void presentFromMenu(const Ref<QVViewController>& controller, CGFloat padWidth, bool customBackground);

  NSInteger shelfState_ = 0;
  Ref<BookShelfGroupViewController> groupViewController_;
  Ref<ShelfCollectionView> collectionView_;
  Ref<BookShelfDataSource> shelfDataSource_;
  Ref<BookShelfLayout> shelfLayout_;
  Ref<UIView> bottomBar_, actionBar_;
  Ref<UIButton> addMoreButton_, nightModeButton_;
  Ref<BookShelfAddMoreViewController> addMoreViewController_;
  Ref<UIButton> deleteButton_, groupButton_, downloadButton_, uploadButton_, clearButton_;
  Ref<BookShelfEditTopBar> topBar_;
  Ref<UIView> loginBarView_;
  Ref<UIButton> loginButton_;
  Ref<UILabel> loginHintLabel_;
  NSUInteger lazyLoadOption_ = 0;
  Ref<NSTimer> reloadBookTimer_;
  Ref<NSTimer> syncTimer_;
  Ref<RecentBooksViewController> recentBooksViewController_;
  Ref<UIView> topBackgroundView_;
  bool addMoreButtonAnimation_ = false;
  Ref<UIImageView> arrow1_, arrow2_;
  Ref<QVTextField> groupNameField_;
  bool isShelfPage_ = true;
};
