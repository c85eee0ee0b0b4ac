#include "Classes/Bookshelf/Header/BookShelfViewController.h"
#include "Classes/Bookshelf/ShelfItems.h"

#include <cmath>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/AccountSettings.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Categories/Header/NSBundle_QvLocalized.h"
#include "Classes/BaseModule/Categories/Header/NSObject_PerformBlockAfterDelay.h"
#include "Classes/BaseModule/Categories/Header/QVControls_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/UIButton_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/UIScrollView_FetchDataViews.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/Bookshelf/Header/BookCoverCellView.h"
#include "Classes/Bookshelf/Header/BookShelfAddMoreViewController.h"
#include "Classes/Bookshelf/Header/BookShelfGroupViewController.h"
#include "Classes/Bookshelf/Header/GroupCellView.h"
#include "Classes/Cloud/Header/CloudShelfManager.h"
#include "Platform/Graphics/Header/UIColor.h"

namespace {

using NSBundle_QvLocalized::Localized;
BookShelfShellAnswers& Shell() {
  static BookShelfShellAnswers answers;
  return answers;
}
Ref<UIColor> RGB(double r, double g, double b) { return UIColor::colorWithRed_green_blue_alpha(r / 255, g / 255, b / 255, 1); }
}  // namespace

void BookShelfViewController::installShell(BookShelfShellAnswers answers) { Shell() = std::move(answers); }
const BookShelfShellAnswers& BookShelfViewController::shell() { return Shell(); }

void ShelfCollectionView::reloadData() {
  QVCollectionView::reloadData();
  updateFecthStatus();
}
void ShelfCollectionView::deleteSections(const Ref<NSIndexSet>& s) {
  QVCollectionView::deleteSections(s);
  updateFecthStatus();
}
void ShelfCollectionView::reloadSections(const Ref<NSIndexSet>& s) {
  QVCollectionView::reloadSections(s);
  updateFecthStatus();
}
void ShelfCollectionView::deleteItemsAtIndexPaths(const Ref<NSArray>& p) {
  QVCollectionView::deleteItemsAtIndexPaths(p);
  updateFecthStatus();
}
void ShelfCollectionView::reloadItemsAtIndexPaths(const Ref<NSArray>& p) {
  QVCollectionView::reloadItemsAtIndexPaths(p);
  updateFecthStatus();
}
void ShelfCollectionView::updateFecthStatus() {
  auto source = std::dynamic_pointer_cast<BookShelfDataSource>(dataSource().lock());
  if (source) UIScrollView_FetchDataViews::setFetchStatus(self(), source->currentFetchStatus());
}

void BottomBarView::layoutSubviews() {
  UIView::layoutSubviews();
  if (!addMoreButton_) return;
  const CGRect b = bounds();
  addMoreButton_->setCenter(CGPointMake(std::round(b.size.width / 2), std::round(b.size.height / 2)));
}

void BookShelfViewController::registerMethods(NSMethodTable& t) {
  t.add("onReloadBooksTimerFired:", &BookShelfViewController::onReloadBooksTimerFired);
  t.add("onNightModeButtonClick:", &BookShelfViewController::onNightModeButtonClick);
  t.add("onLoginButtonClick:", &BookShelfViewController::onLoginButtonClick);
  t.add("onAddMoreButtonClick:", &BookShelfViewController::onAddMoreButtonClick);
  t.add("onDownloadButtonClick:", &BookShelfViewController::onDownloadButtonClick);
  t.add("onUploadButtonClick:", &BookShelfViewController::onUploadButtonClick);
  t.add("onClearButtonClick:", &BookShelfViewController::onClearButtonClick);
  t.add("onDeleteButtonClick:", &BookShelfViewController::onDeleteButtonClick);
  t.add("onGroupButtonClick:", &BookShelfViewController::onGroupButtonClick);
  t.add("preOpeningBook:", &BookShelfViewController::preOpeningBook);
  t.add("preOpeningRecentBook:", &BookShelfViewController::preOpeningRecentBook);
  t.add("hideCellAfterOpeningBook:", &BookShelfViewController::hideCellAfterOpeningBook);
  t.add("cancelOpeningRecentBook:", &BookShelfViewController::cancelOpeningRecentBook);
  t.add("restoreByOpeningContext:", &BookShelfViewController::restoreByOpeningContext);
  t.add("prepareDataForClosingBook:", &BookShelfViewController::prepareDataForClosingBook);
  t.add("onNotifyBookCountChange:", &BookShelfViewController::onNotifyBookCountChange);
  t.add("sorvelAccountLogoutFinish:", &BookShelfViewController::sorvelAccountLogoutFinish);
  t.add("sorvelAccountLoginFinish:", &BookShelfViewController::sorvelAccountLoginFinish);
  t.add("onRecentBookAdded:", &BookShelfViewController::onRecentBookAdded);
  t.add("onBookShelfModeChanged:", &BookShelfViewController::onBookShelfModeChanged);
  t.add("onBookShelfShowReadingProgressChanged:", &BookShelfViewController::onBookShelfShowReadingProgressChanged);
  t.add("onCoverImageDidSetImage:", &BookShelfViewController::onCoverImageDidSetImage);
  t.add("onDownloadTaskDidStart:", &BookShelfViewController::onDownloadTaskDidStart);
  t.add("onDownloadTaskDidFinish:", &BookShelfViewController::onDownloadTaskDidFinish);
  t.add("onDownloadTaskDidFailed:", &BookShelfViewController::onDownloadTaskDidFailed);
  t.add("onDownloadTaskDidReceiveBytes:", &BookShelfViewController::onDownloadTaskDidReceiveBytes);
  t.add("onAddDownloadTaskToQueue:", &BookShelfViewController::onAddDownloadTaskToQueue);
  t.add("onFicitonAdded:", &BookShelfViewController::onFicitonAdded);
  t.add("onUploadingProgressUpdated:", &BookShelfViewController::onUploadingProgressUpdated);
  t.add("onUploadingStatusChanged:", &BookShelfViewController::onUploadingStatusChanged);
  t.add("onFictionBookDetailInfoUpdated:", &BookShelfViewController::onFictionBookDetailInfoUpdated);
  t.add("onBookShelfNeedReloadData:", &BookShelfViewController::onBookShelfNeedReloadData);
  t.add("onCloudBookShelfUpdated:", &BookShelfViewController::onCloudBookShelfUpdated);
  t.add("onLocalBookShelfUpdated:", &BookShelfViewController::onLocalBookShelfUpdated);
  t.add("onUploadCountChanged:", &BookShelfViewController::onUploadCountChanged);
  t.add("onCCTRequestRemoveBook:", &BookShelfViewController::onCCTRequestRemoveBook);
  t.add("onCCTRequestHideCell:", &BookShelfViewController::onCCTRequestHideCell);
  t.add("onCCTReloadForNonExistBook:", &BookShelfViewController::onCCTReloadForNonExistBook);
  t.add("onCCTHasClosedBook:", &BookShelfViewController::onCCTHasClosedBook);
  t.add("onApplicationWillResignActive:", &BookShelfViewController::onApplicationWillResignActive);
  t.add("onApplicationDidBecomeActive:", &BookShelfViewController::onApplicationDidBecomeActive);
  t.add("onBookShelfBooksCountChanged:", &BookShelfViewController::onBookShelfBooksCountChanged);
  t.add("onCloudBooksRemoved:", &BookShelfViewController::onCloudBooksRemoved);
  t.add("bookShelfReload:", &BookShelfViewController::bookShelfReload);
}

Ref<BookShelfViewController> BookShelfViewController::init() {
  QVViewController::init();
  // The grid asks only the optional answers a delegate says it has: without
  // these a tap selected the cell instead of opening its book.
  implements(&UICollectionViewDelegate::collectionView_shouldSelectItemAtIndexPath,
             &UICollectionViewDelegate::collectionView_shouldDeselectItemAtIndexPath,
             &UICollectionViewDelegate::collectionView_didSelectItemAtIndexPath,
             &UICollectionViewDelegate::collectionView_didDeselectItemAtIndexPath);
  lazyLoadOption_ |= 4;
  registNotify();
  Weak<BookShelfViewController> weak = self();
  CloudShelfManager::setShelfStateAnswer([weak]() -> NSInteger {
    auto me = weak.lock();
    return me ? me->shelfState() : 0;
  });
  return self();
}

BookShelfViewController::~BookShelfViewController() {
  // Observers are held weakly, so a freed screen is never called.
  if (reloadBookTimer_) reloadBookTimer_->invalidate();
  if (syncTimer_) syncTimer_->invalidate();
  if (shelfLayout_) shelfLayout_->invalidatesScrollTimer();
}

void BookShelfViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  initializeBookShelf();
}

CGRect BookShelfViewController::bottomRightSquare(CGRect b) const {
  const float s = QVLayoutBase::getValuebyIPhone_iPad(57, 61), M = QVLayoutBase::getValuebyIPhone_iPad(12, 20);
  const float m = std::round((58 - s) / 2);
  return CGRectMake(b.size.width - s - m - M, b.size.height - s - m - M, s, s);
}

CGRect BookShelfViewController::bottomLeftSquare(CGRect b) const {
  const float s = QVLayoutBase::getValuebyIPhone_iPad(57, 61), M = QVLayoutBase::getValuebyIPhone_iPad(12, 20);
  const float m = std::round((58 - s) / 2);
  return CGRectMake(m + M, b.size.height - s - m - M, s, s);
}

void BookShelfViewController::initializeBookShelf() {
  view()->setBackgroundColor(RGB(242, 242, 242));
  if (!shelfDataSource_) {
    shelfDataSource_ = BookShelfDataSource::new_();
    shelfDataSource_->setDelegate(Weak<BookShelfDataSourceDelegate>(self()));
    shelfDataSource_->setBookShlefController(Weak<BookShelfDataSourceOwner>(self()));
  }
  shelfLayout_ = BookShelfLayout::new_();
  shelfLayout_->setDelegate(Weak<BookShelfLayoutDelegate>(self()));

  collectionView_ = ShelfCollectionView::alloc();
  collectionView_->initWithFrame_collectionViewLayout(view()->bounds(), shelfLayout_);
  collectionView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  collectionView_->setDataSource(Weak<UICollectionViewDataSource>(shelfDataSource_));
  collectionView_->setDelegate(Weak<UIScrollViewDelegate>(self()));
  collectionView_->setBackgroundColor(UIColor::clearColor());
  collectionView_->setContentInset(UIEdgeInsetsMake(0, 0, 58, 0));
  collectionView_->registerClass_forCellWithReuseIdentifier<BookShelfCollectionViewCell>(
      BookShelfDataSource::kCellIdentifier);
  collectionView_->setAlwaysBounceVertical(true);
  collectionView_->setAllowsMultipleSelection(true);
  UIScrollView_FetchDataViews::setResultInsets(collectionView_, UIEdgeInsetsMake(60, 0, 0, 0));
  UIScrollView_FetchDataViews::setResultDefault(collectionView_);
  UIScrollView_FetchDataViews::setResultTitle_forStatus(collectionView_, Localized("STRING_BOOKSHELF_EMPTY_HINT1"), 2);
  UIScrollView_FetchDataViews::setResultInfo_forStatus(collectionView_, Localized("STRING_BOOKSHELF_EMPTY_HINT2"), 2);
  collectionView_->setScrollsToTop(true);
  view()->addSubview(collectionView_);

  const CGRect gf = collectionView_->frame();
  topBackgroundView_ = UIView::alloc()->initWithFrame(CGRectMake(gf.origin.x, -gf.size.height, gf.size.width, gf.size.height));
  topBackgroundView_->setBackgroundColor(collectionView_->backgroundColor());
  topBackgroundView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  collectionView_->addSubview(topBackgroundView_);

  const CGRect gb = collectionView_->bounds();
  loginBarView_ = UIView::alloc()->initWithFrame(CGRectMake(gb.origin.x, gb.origin.y, gb.size.width, 58));
  loginBarView_->setBackgroundColor(RGB(242, 242, 242));
  UIView_QVExtend::setBorderWithColor_style(loginBarView_, RGB(194, 194, 194), 4);
  loginBarView_->setHidden(true);
  collectionView_->addSubview(loginBarView_);

  setRecentBooksViewHidden(!needsShowRecentBooks());

  loginButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
  loginButton_->setFrame(CGRectMake(30, 15, 70, 30));
  loginButton_->setTitle_forState(Localized("STRING_PERSONAL_ACCOUNT_LOGIN"), UIControlStateNormal);
  UIButton_QVExtend::makeRoundButtonWithStrockColor_fillColor_textCorlor(loginButton_, RGB(123, 195, 95),
                                                                        RGB(123, 195, 95), UIColor::whiteColor());
  UILabel_QVExtend::changeFontFzlth(loginButton_->titleLabel());
  UILabel_QVExtend::changeFontSize(loginButton_->titleLabel(), QVLayoutBase::getValuebyIPhone_iPad(14, 16));
  loginButton_->addTarget_action_forControlEvents(self(), "onLoginButtonClick:", UIControlEventTouchUpInside);
  loginBarView_->addSubview(loginButton_);

  loginHintLabel_ = UILabel::alloc()->initWithFrame(CGRectMake(115, 15, gf.size.width - 115, 30));
  loginHintLabel_->setText(Localized("STRING_PERSONAL_LOGIN_INFO"));
  loginHintLabel_->setFont(UIFont::systemFontOfSize(QVLayoutBase::getValuebyIPhone_iPad(12, 14)));
  UILabel_QVExtend::changeFontFzlth(loginHintLabel_);
  loginHintLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  loginHintLabel_->setTextColor(RGB(153, 153, 153));
  loginBarView_->addSubview(loginHintLabel_);

  // The bottom bar and its add-more button.
  auto bar = BottomBarView::alloc()->initWithFrame(bottomRightSquare(view()->bounds()));
  bar->setBackgroundColor(UIColor::whiteColor());
  bar->setBackgroundColor(UIColor::clearColor());
  bar->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleTopMargin);
  view()->addSubview(bar);
  bottomBar_ = bar;
  addMoreButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
  addMoreButton_->setFrame(bar->bounds());
  addMoreButton_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleTopMargin);
  addMoreButton_->setBackgroundImage_forState(UIImage::imageNamed("v4_bookshelf_menu_bg"_ns), UIControlStateNormal);
  addMoreButton_->setImage_forState(UIImage::imageNamed("v4_bookshelf_menu_arrow"_ns), UIControlStateNormal);
  addMoreButton_->addTarget_action_forControlEvents(self(), "onAddMoreButtonClick:", UIControlEventTouchUpInside);
  bar->addSubview(addMoreButton_);
}

void BookShelfViewController::viewWillAppear(bool animated) {
  QVViewController::viewWillAppear(animated);
  if (lazyLoadOption_ & 4) {
    delayReloadBooks();
  } else if (lazyLoadOption_ & 2) {
    refreshStatus();
    if (groupViewController_) groupViewController_->refreshStatus();
    lazyLoadOption_ = 1;
  }
  auto hub = AccountManager::sharedManager();
  auto cloud = hub->cloudShelfManager();
  if (cloud && !cloud->synchronizedAtLeastOnce()) syncWithCloudInBackground();
  if (groupViewController_) groupViewController_->viewWillAppear(animated);
  auto settings = hub->userSetting();
  setNightModeButtonHidden(!(settings && settings->isNightThemeInConfigFile()));
}

void BookShelfViewController::viewDidAppear(bool animated) {
  QVViewController::viewDidAppear(animated);
  if (groupViewController_) groupViewController_->viewDidAppear(animated);
  checkBookShelfHelp();
}

void BookShelfViewController::viewWillDisappear(bool animated) {
  if (groupViewController_) groupViewController_->viewWillDisappear(animated);
  QVViewController::viewWillDisappear(animated);
}

void BookShelfViewController::viewDidDisappear(bool animated) {
  if (groupViewController_) groupViewController_->viewDidDisappear(animated);
  auto settings = AccountManager::sharedManager()->userSetting();
  if (settings && !settings->helpBookShelf()) {
    settings->setHelpBookShelf(true);
    settings->save();
  }
  stopAddMoreButtonAnimation();
  QVViewController::viewDidDisappear(animated);
}

void BookShelfViewController::willRotateToInterfaceOrientation_duration(UIInterfaceOrientation o, NSTimeInterval d) {
  QVViewController::willRotateToInterfaceOrientation_duration(o, d);
  if (recentBooksViewController_) recentBooksViewController_->willRotateToInterfaceOrientation_duration(o, d);
}

int32_t BookShelfViewController::shelfMode() {
  auto settings = AccountManager::sharedManager()->userSetting();
  return settings ? settings->bookShelfViewMode() : 1;
}

bool BookShelfViewController::needsShowRecentBooks() {
  return shelfMode() == 1 && currentGroupId() == 0 && shelfState_ != kShelfStateChoosingGroup;
}

namespace {
CGFloat StripHeight() { return QVLayoutBase::getValueByIPhone_iphone6_iphone6plus_ipad(150, 160, 180, 250); }
}  // namespace

UIEdgeInsets BookShelfViewController::baseEdgeIntsets() {
  const CGFloat top = (AccountManager::sharedManager()->isLoggedIn() ? 0 : 58) + (needsShowRecentBooks() ? StripHeight() : 0);
  return UIEdgeInsetsMake(top, 0, 0, 0);
}

Ref<UICollectionView> BookShelfViewController::gridServingBooks() {
  if (groupViewController_ && groupViewController_->collectionView()) return groupViewController_->collectionView();
  return collectionView_;
}

Ref<BookShelfDataSource> BookShelfViewController::sourceServingBooks() {
  return shelfDataSource_;
}

Ref<NSIndexPath> BookShelfViewController::indexPathForBookInfo(const Ref<BookInfo>& book) {
  if (!book || !shelfDataSource_) return nullptr;
  // The position in the list of the grid that serves the book: a book of a
  // closed group has no item of its own on the shelf.
  const long long group = groupViewController_ ? groupViewController_->currentGroupId() : currentGroupId();
  auto list = shelfDataSource_->cellsArrayWithGroupId(group);
  if (!list) return nullptr;
  const NSUInteger i = list->indexOfObjectIdenticalTo(book);
  if (i == NSNotFound) return nullptr;
  return NSIndexPath::indexPathForItem_inSection(static_cast<NSInteger>(i), 0);
}

Ref<UICollectionViewCell> BookShelfViewController::cellOnLocation(CGPoint point) {
  if (!collectionView_) return nullptr;
  for (const id& c : ShelfItems(collectionView_->visibleCells())) {
    auto cell = as<UICollectionViewCell>(c);
    if (cell && CGRectContainsPoint(cell->frame(), point)) return cell;
  }
  return nullptr;
}

Ref<BookGroup> BookShelfViewController::openedGroup() {
  return groupViewController_ ? groupViewController_->bookGroup() : nullptr;
}

Ref<UICollectionView> BookShelfViewController::openedGroupCollectionView() {
  return groupViewController_ ? groupViewController_->collectionView() : nullptr;
}

void BookShelfViewController::reloadRecentBooks() {
  if (recentBooksViewController_) recentBooksViewController_->loadData();
}

Ref<BookShelfLayout> BookShelfViewController::currentShelfLayout() const {
  if (groupViewController_ && groupViewController_->shelfLayout()) return groupViewController_->shelfLayout();
  return shelfLayout_;
}

bool BookShelfViewController::isDraggingItem() {
  return (shelfLayout_ && shelfLayout_->currentView()) ||
         (groupViewController_ && groupViewController_->shelfLayout() && groupViewController_->shelfLayout()->currentView());
}

// ---------------------------------------------------------------- reloading

void BookShelfViewController::delayReloadBooks() {
  if (reloadBookTimer_) return;
  reloadBookTimer_ = NSTimer::scheduledTimerWithTimeInterval_target_selector_userInfo_repeats(
      0.3, self(), "onReloadBooksTimerFired:", nullptr, false);
}

void BookShelfViewController::onReloadBooksTimerFired(const Ref<NSTimer>&) {
  auto keep = self();
  lazyLoadOption_ = 1;
  if (shelfDataSource_) shelfDataSource_->loadBooks();
  if (groupViewController_ && groupViewController_->shelfDataSource() &&
      groupViewController_->shelfDataSource() != shelfDataSource_)
    groupViewController_->shelfDataSource()->loadBooks();
  if (recentBooksViewController_ && recentBooksViewController_->isViewLoaded() &&
      recentBooksViewController_->view()->superview())
    recentBooksViewController_->loadData();
  reloadBookTimer_ = nullptr;
}

void BookShelfViewController::refreshStatus() {
  if (!collectionView_) return;
  for (const id& c : ShelfItems(collectionView_->visibleCells()))
    if (auto cell = as<BookShelfCollectionViewCell>(c)) cell->updateStatus();
}

// ------------------------------------------------------- recent-books strip

Ref<RecentBooksViewController> BookShelfViewController::recentBooksViewController() {
  if (!recentBooksViewController_ && needsShowRecentBooks()) {
    recentBooksViewController_ = RecentBooksViewController::new_();
    recentBooksViewController_->setDelegate(Weak<RecentBooksViewControllerDelegate>(self()));
  }
  return recentBooksViewController_;
}

void BookShelfViewController::setRecentBooksViewHidden(bool hidden) {
  if (!collectionView_) return;
  const CGFloat S = StripHeight();
  if (hidden) {
    if (recentBooksViewController_ && recentBooksViewController_->isViewLoaded())
      recentBooksViewController_->view()->removeFromSuperview();
    topBackgroundView_->setBackgroundColor(collectionView_->backgroundColor());
  } else if (auto strip = recentBooksViewController()) {
    auto v = strip->view();
    v->setFrame(CGRectMake(0, 0, collectionView_->bounds().size.width, S));
    v->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    collectionView_->addSubview(v);
    strip->loadData();
    topBackgroundView_->setBackgroundColor(v->backgroundColor());
  }
  if (loginBarView_) {
    CGRect f = loginBarView_->frame();
    f.origin.y = hidden ? 0 : S;
    loginBarView_->setFrame(f);
  }
}

Ref<NSArray> BookShelfViewController::recentBookInfosForRecentBooksViewController(const Ref<RecentBooksViewController>&) {
  auto settings = AccountManager::sharedManager()->userSetting();
  return settings ? settings->recentBooks() : NSArray::array();
}

// ------------------------------------------------------------ night, login

void BookShelfViewController::setNightModeButtonHidden(bool hidden) {
  if (!hidden && !nightModeButton_) {
    nightModeButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
    nightModeButton_->setFrame(bottomLeftSquare(view()->bounds()));
    nightModeButton_->setAutoresizingMask(UIViewAutoresizingFlexibleRightMargin | UIViewAutoresizingFlexibleTopMargin);
    nightModeButton_->setImage_forState(UIImage::imageNamed("v4_bookshelf_night_off"_ns), UIControlStateNormal);
    nightModeButton_->addTarget_action_forControlEvents(self(), "onNightModeButtonClick:", UIControlEventTouchUpInside);
    view()->addSubview(nightModeButton_);
  }
  if (nightModeButton_) nightModeButton_->setHidden(hidden);
}

void BookShelfViewController::onNightModeButtonClick(const id&) {
  auto button = nightModeButton_;
  if (!button) return;
  UIView::animateWithDuration_animations_completion(
      0.3, [button] { button->setAlpha(0); },
      [button](bool) {
        button->setAlpha(1);
        button->setHidden(true);
      });
  NSNotificationCenter::defaultCenter()->postNotificationName_object(kCloseNightModeClicked, nullptr);
}

void BookShelfViewController::onLoginButtonClick(const id&) {
  if (Shell().requestViewChange) Shell().requestViewChange(6, nullptr);
}

// -------------------------------------------------------------- cloud shelf

void BookShelfViewController::syncWithCloudInBackground() {
  if (!AccountManager::sharedManager()->isLoggedIn()) return;
  // A new request replaces the pending one.
  if (syncTimer_) syncTimer_->invalidate();
  Weak<BookShelfViewController> weak = self();
  syncTimer_ = NSTimer::scheduledTimerWithTimeInterval_repeats_block(3.0, false, [weak](const Ref<NSTimer>&) {
    if (auto me = weak.lock()) {
      me->syncTimer_ = nullptr;
      me->syncCloudShelf();
    }
  });
}

void BookShelfViewController::syncCloudShelf() {
  if (auto cloud = AccountManager::sharedManager()->cloudShelfManager()) cloud->syncCloudShelf();
}

void BookShelfViewController::pushClouShelfInBackground() {
  auto hub = AccountManager::sharedManager();
  const int32_t active = Shell().activeControllerType ? Shell().activeControllerType() : 0;
  if (active != 1 || !hub->isLoggedIn()) return;
  auto account = hub->accountSetting();
  if (!account || !account->isVkAccount()) return;
  Weak<BookShelfViewController> weak = self();
  NSObject_PerformBlockAfterDelay::performBlock_afterDelay(
      self(),
      [weak] {
        if (auto me = weak.lock()) me->pushToCloudShelfAndSyncIfFailed();
      },
      0);
}

void BookShelfViewController::pushToCloudShelfAndSyncIfFailed() {
  if (auto cloud = AccountManager::sharedManager()->cloudShelfManager()) cloud->pushToCloudAndSyncIfFailed();
}

void BookShelfViewController::attachWithCloudShelf() {
  if (auto cloud = AccountManager::sharedManager()->cloudShelfManager()) cloud->attachWithLocalBooks();
}

// ------------------------------------------------------------- cell content

Ref<BookShelfCellContentView> BookShelfViewController::bookContentForBookInfo_andFrame(const Ref<BookInfo>& book,
                                                                                     CGRect frame) {
  auto v = BookCoverCellView::alloc();
  v->initWithFrame(frame);
  v->buildWithBookInfo(book);
  return v;
}

Ref<BookShelfCellContentView> BookShelfViewController::bookContentForCell(const Ref<BookShelfCollectionViewCell>& cell) {
  return bookContentForBookInfo_andFrame(cell->bookInfo(), cell->bounds());
}

Ref<BookShelfCellContentView> BookShelfViewController::groupContentForBookGroup_andFrame(const Ref<BookGroup>& group,
                                                                                       CGRect frame) {
  auto v = GroupCellView::alloc();
  v->initWithFrame(frame);
  v->buildWithBookGroupInfo_andChildren(group, shelfDataSource_ ? Ref<NSArray>(shelfDataSource_->cellsArrayWithGroupId(
                                                                      group->bookGroupID()))
                                                                : NSArray::array());
  return v;
}

Ref<BookShelfCellContentView> BookShelfViewController::groupContentForCell(const Ref<BookShelfCollectionViewCell>& cell) {
  return groupContentForBookGroup_andFrame(cell->groupInfo(), cell->bounds());
}

Ref<UIView> BookShelfViewController::mainView() {
  auto main = Shell().mainViewController ? Shell().mainViewController() : nullptr;
  if (main) return main->view();
  // Without a main screen the bars stand in this screen's own view.
  return view();
}
