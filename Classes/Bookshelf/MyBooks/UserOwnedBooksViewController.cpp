#include "Classes/Bookshelf/MyBooks/Header/UserOwnedBooksViewController.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Categories/Header/NSString_QvExtend.h"
#include "Classes/BaseModule/Categories/Header/QVUtility.h"
#include "Classes/BaseModule/Categories/Header/QVTextControls_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/UIButton_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/UIScrollView_FetchDataViews.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Controls/Header/QVRefreshControls.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/BaseModule/Utilities/Header/QVStringUtilities.h"
#include "Classes/Bookshelf/MyBooks/HideTips.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Classes/Store/Header/QVViewController_NavigateToNewWebPage.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"

namespace {

namespace Fetch = UIScrollView_FetchDataViews;

// Posted by the app when the status bar is touched.
constexpr NSConstantString kStatusBarTapped{"StatusBarTappedNotification"};

Ref<NSString> L(const char* key) { return NSLocalizedString(NSString::fromUTF8(key), nullptr); }
bool IsPad() { return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad; }
CGFloat V(CGFloat iPhone, CGFloat iPad) { return QVLayoutBase::getValuebyIPhone_iPad(iPhone, iPad); }
Ref<UIColor> Grey(int level, CGFloat alpha = 1) { return UIColor::colorWithWhite_alpha(level / 255.0, alpha); }
std::mutex gAnswersMutex;
UserOwnedBooksViewController::CloudSpaceAnswers gAnswers;

Ref<UserSettings> Settings() {
  auto hub = AccountManager::sharedManager();
  return hub ? hub->userSetting() : nullptr;
}

}  // namespace

CGSize UserOwnedBooksViewFlowLayout::collectionViewContentSize() {
  CGSize size = UICollectionViewFlowLayout::collectionViewContentSize();
  if (auto view = collectionView()) size.height = std::max(size.height, view->bounds().size.height);
  return size;
}

void UserOwnedBooksViewController::registerMethods(NSMethodTable& t) {
  t.add("onHideButtonClicked:", &UserOwnedBooksViewController::onHideButtonClicked);
  t.add("onStatusBarTapped:", &UserOwnedBooksViewController::onStatusBarTapped);
  t.add("onBackButtonClick:", &UserOwnedBooksViewController::onBackButtonClick);
  t.add("onCloudSpaceButtonClick:", &UserOwnedBooksViewController::onCloudSpaceButtonClick);
}

Ref<UserOwnedBooksViewController> UserOwnedBooksViewController::init() {
  QVViewController::init();
  implements(&UICollectionViewDelegateFlowLayout::collectionView_layout_sizeForItemAtIndexPath,
             &UICollectionViewDelegateFlowLayout::collectionView_layout_referenceSizeForHeaderInSection,
             &UICollectionViewDelegate::collectionView_didSelectItemAtIndexPath,
             &UICollectionViewDelegate::collectionView_didDeselectItemAtIndexPath,
             &UICollectionViewDataSource::numberOfSectionsInCollectionView,
             &UICollectionViewDataSource::collectionView_viewForSupplementaryElementOfKind_atIndexPath,
             &UIScrollViewDelegate::scrollViewDidScroll,
             &UserOwnedBookViewCellDelegate::userOwnedBookViewCellOnLongPressed);
  return self();
}

UserOwnedBooksViewController::~UserOwnedBooksViewController() {
  removeDownloadNotification();
  id me(id(), static_cast<NSObject*>(this));
  NSNotificationCenter::defaultCenter()->removeObserver(me);
}

Ref<QVUserOwnedBooksModel> UserOwnedBooksViewController::bookModel() {
  if (!bookModel_) bookModel_ = QVUserOwnedBooksModel::alloc()->init();
  return bookModel_;
}

bool UserOwnedBooksViewController::canEdit() const {
  if (isEditMode_) return false;
  auto model = const_cast<UserOwnedBooksViewController*>(this)->bookModel();
  if (model->searchMode()) return true;
  return !model->isCategoryMode();
}

Ref<UIView> UserOwnedBooksViewController::searchViews() {
  if (!searchViews_) {
    const CGFloat W = view()->bounds().size.width, H = V(44, 54);
    searchViews_ = UIView::alloc()->initWithFrame(CGRectMake(0, 0, W, H));
    searchViews_->setBackgroundColor(UIColor::whiteColor());
    searchViews_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleBottomMargin);
    UIView_QVExtend::setBorderWithColor_style(searchViews_, Grey(194), 4);
    searchBar_ = UISearchBar::alloc()->initWithFrame(CGRectMake(6, 0, W - 12, H));
    searchBar_->setBarTintColor(UIColor::whiteColor());
    if (auto field = searchBar_->searchField()) {
      field->setAutocorrectionType(UITextAutocorrectionTypeNo);
      // The app's font, which has the Chinese glyphs the placeholder needs.
      UITextField_QVExtend::changeFontFzlth(field);
    }
    searchBar_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    searchBar_->setPlaceholder(L("STRING_PERSONAL_SEARCH_BOOKS"));
    searchBar_->setDelegate(std::static_pointer_cast<UISearchBarDelegate>(self()));
    searchViews_->addSubview(searchBar_);
  }
  return searchViews_;
}

Ref<UIView> UserOwnedBooksViewController::viewSegmentedControl() {
  if (viewSegmentedControl_) return viewSegmentedControl_;
  const CGFloat W = view()->bounds().size.width, H = kSortBarHeight;
  viewSegmentedControl_ = UIView::alloc()->initWithFrame(CGRectMake(0, -H, W, H));
  viewSegmentedControl_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleBottomMargin);
  CGFloat w = std::round(W - 30);
  if (IsPad()) w = std::min<CGFloat>(w, 600);
  const CGFloat x = std::round((W - w) / 2);
  auto settings = Settings();
  auto titles = NSArray::of({L("STRING_PERSONAL_BOOKS_BY_TIME"), L("STRING_PERSONAL_BOOKS_BY_NAME"),
                             L("STRING_PERSONAL_BOOKS_BY_CATEGORY")});
  segmentedControl_ = QVSegmentedControl::alloc()->initWithFrame_andTitles_andSelectdIndex_andR_style_autoFitWidth_masked(
      CGRectMake(x, 10, w, H - 20), titles, settings ? settings->sortTypePurchased() : 0, 5, 0, false, false);
  segmentedControl_->setAutoresizingMask(IsPad() ? (UIViewAutoresizingFlexibleLeftMargin |
                                                    UIViewAutoresizingFlexibleRightMargin |
                                                    UIViewAutoresizingFlexibleHeight)
                                                 : (UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight));
  segmentedControl_->setDelegate(std::static_pointer_cast<QVSegmentedControlDelegate>(self()));
  auto buttons = segmentedControl_->buttons();
  const NSUInteger n = buttons ? buttons->count() : 0;
  struct Look {
    UIControlState state;
    Ref<UIColor> fill, stroke;
  } looks[] = {{UIControlStateNormal, UIColor::clearColor(), Grey(153)},
               {UIControlStateSelected, Grey(238), Grey(153)},
               {UIControlStateHighlighted, Grey(238, 0.8), Grey(153)},
               {UIControlStateDisabled, Grey(221), Grey(221)},
               {UIControlStateDisabled | UIControlStateSelected, Grey(221), Grey(221)}};
  for (NSUInteger i = 0; i < n; ++i) {
    auto b = as<UIButton>(buttons->objectAtIndex(i));
    if (!b) continue;
    b->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleWidth |
                           UIViewAutoresizingFlexibleRightMargin);
    CGRect f = b->frame();
    if (i == 0) {
      f.size.width += 1;
    } else if (i + 1 == n) {
      f.origin.x -= 1;
      f.size.width += 1;
    } else {
      segmentedControl_->bringSubviewToFront(b);
    }
    b->setFrame(f);
    for (const auto& look : looks) {
      Ref<UIImage> image =
          i == 0 ? UIButton_QVExtend::makeLeftRoundSegmentedButtonBackgroundWithFillColor_andStrokeColor(b, look.fill, look.stroke)
          : i + 1 == n
              ? UIButton_QVExtend::makeRightRoundSegmentedButtonBackgroundWithFillColor_andStrokeColor(b, look.fill, look.stroke)
              : UIButton_QVExtend::makeMiddleRoundSegmentedButtonBackgroundWithFillColor_andStrokeColor(b, look.fill,
                                                                                                       look.stroke);
      b->setBackgroundImage_forState(image, look.state);
    }
  }
  for (UIControlState s : {UIControlStateNormal, UIControlStateSelected, UIControlStateHighlighted})
    segmentedControl_->setAllTitleColor_forState(Grey(153), s);
  segmentedControl_->setAllTitleFont(
      QVResourceObjects::createFontNamedFzlthWithSize(QVLayoutBase::getValuebyIPhone6plus_other(14, 12)));
  viewSegmentedControl_->addSubview(segmentedControl_);
  return viewSegmentedControl_;
}

Ref<UIButton> UserOwnedBooksViewController::btnHide() {
  if (!btnHide_) {
    const CGFloat H = QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(40, 46, 50);
    const CGRect b = view()->bounds();
    btnHide_ = UIButton::buttonWithType(UIButtonTypeSystem);
    btnHide_->setFrame(CGRectMake(0, b.size.height - H, b.size.width, H));
    btnHide_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    btnHide_->setTitle_forState(L("WEB_DETAIL_HIDE_PURCHASE"), UIControlStateNormal);
    btnHide_->titleLabel()->setFont(QVResourceObjects::createFontNamedFzlthWithSize(V(14, 16)));
    UIButton_QVExtend::makeFlatButtonWithStyle(btnHide_, 15);
    btnHide_->addTarget_action_forControlEvents(self(), "onHideButtonClicked:", UIControlEventTouchUpInside);
    btnHide_->setHidden(true);
    btnHide_->setEnabled(false);
  }
  return btnHide_;
}

void UserOwnedBooksViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  firstLoad_ = true;
  auto v = view();
  v->setBackgroundColor(UIColor::whiteColor());
  v->addSubview(searchViews());
  if (!mainCollectionView_) {
    layout_ = UserOwnedBooksViewFlowLayout::new_();
    layout_->setHeaderReferenceSize(CGSizeZero);
    layout_->setFooterReferenceSize(CGSizeZero);
    layout_->setMinimumLineSpacing(0);
    layout_->setMinimumInteritemSpacing(0);
    layout_->setSectionInset(UIEdgeInsetsZero);
    const CGFloat top = searchViews()->frame().size.height;
    mainCollectionView_ = UICollectionView::alloc()->initWithFrame_collectionViewLayout(
        CGRectMake(0, top, v->bounds().size.width, v->bounds().size.height - top), layout_);
    mainCollectionView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    mainCollectionView_->setBackgroundColor(UIColor::whiteColor());
    mainCollectionView_->setAlwaysBounceVertical(true);
    mainCollectionView_->setContentInset(UIEdgeInsets{kSortBarHeight, 0, 0, 0});
    setAutomaticallyAdjustsScrollViewInsets(false);
    mainCollectionView_->setDataSource(std::static_pointer_cast<UICollectionViewDataSource>(self()));
    mainCollectionView_->setDelegate(std::static_pointer_cast<UIScrollViewDelegate>(
        std::static_pointer_cast<UICollectionViewDelegateFlowLayout>(self())));
    mainCollectionView_->registerClass_forCellWithReuseIdentifier<PurchasedBookViewCell>(kUserOwnedBookCellIndentifier);
    mainCollectionView_->registerClass_forCellWithReuseIdentifier<BookCategoryViewCell>(kBookCateoryCellIndentifier);
    mainCollectionView_->registerClass_forSupplementaryViewOfKind_withReuseIdentifier<BookCategoryHeader>(
        UICollectionElementKindSectionHeader, kBookCateoryHeaderIndentifier);
    v->insertSubview_atIndex(mainCollectionView_, 0);
  }
  mainCollectionView_->addSubview(viewSegmentedControl());

  auto me = self();
  auto header = QVRefreshHeader::refreshHeaderWithRefreshBlock([me = Weak<UserOwnedBooksViewController>(me)] {
    // The pull holds the page until the refresh answers.
    if (auto page = me.lock()) page->refreshPurchasedBooks();
  });
  header->setIgnoredScrollViewContentInsetTop(kSortBarHeight);
  Fetch::setRefreshHeader(mainCollectionView_, header);
  Fetch::setResultDefault(mainCollectionView_);
  Fetch::setResultTitle_forStatus(mainCollectionView_, L("STRING_FETCH_DATA_OWNER_BOOKS_EMPTY_TITLE"), 2);
  Fetch::setFetchStatus(mainCollectionView_, 0);

  v->addSubview(btnHide());
  addDownloadNotification();
}

void UserOwnedBooksViewController::viewWillAppear(bool animated) {
  QVViewController::viewWillAppear(animated);
  if (firstLoad_) {
    firstLoad_ = false;
    mainCollectionView_->setContentOffset(CGPointMake(0, 0));
    UIView_QVExtend::qvShowHUD(view(), L("STRING_LOADING"));
    Weak<UserOwnedBooksViewController> weak = self();
    bookModel()->asyncPurchasedBooks([weak] {
      auto me = weak.lock();
      if (!me) return;
      UIView_QVExtend::qvHideHUD(me->view());
      me->setFetchStatusByCount();
      me->mainCollectionView_->reloadData();
    });
  }
  auto center = NSNotificationCenter::defaultCenter();
  center->removeObserver_name_object(self(), kStatusBarTapped, nullptr);
  center->addObserver_selector_name_object(self(), "onStatusBarTapped:", kStatusBarTapped, nullptr);
}

void UserOwnedBooksViewController::viewWillDisappear(bool animated) {
  QVViewController::viewWillDisappear(animated);
  NSNotificationCenter::defaultCenter()->removeObserver_name_object(self(), kStatusBarTapped, nullptr);
  if (mainCollectionView_) mainCollectionView_->setContentOffset_animated(mainCollectionView_->contentOffset(), false);
  setIsEditMode(false);
  setSelectAll(false);
  endEditingSearch();
}

void UserOwnedBooksViewController::endEditingSearch() {
  if (searchBar_ && searchBar_->isFirstResponder()) searchBar_->resignFirstResponder();
}

void UserOwnedBooksViewController::setFetchStatusByCount() {
  Fetch::setFetchStatus(mainCollectionView_, bookModel()->bookCount() <= 0 ? 2 : 1);
}

void UserOwnedBooksViewController::updatePlaceholderWithCount() {
  searchBar_->setPlaceholder(NSString::stringWithFormat(L("STRING_PERSONAL_SEARCH_BOOKS_WITH_COUNT"),
                                                        NSNumber::numberWithInteger(bookModel()->bookCount())));
}

// --------------------------------------------------------------- refresh

void UserOwnedBooksViewController::refreshPurchasedBooks() {
  auto me = self();
  bookModel()->refreshPurchasedBook([me](bool ok) {
    auto header = as<QVPullRefreshComponent>(Fetch::refreshHeader(me->mainCollectionView_));
    if (ok) {
      me->setSelectAll(false);
      me->setFetchStatusByCount();
      if (header) header->endRefreshing();
      me->mainCollectionView_->reloadData();
      me->updatePlaceholderWithCount();
      UIView_QVExtend::qvHideHUD(me->view());
    } else if (me->bookModel()->bookCount() > 0) {
      if (header) header->endRefreshing();
      UIView_QVExtend::qvShowStaticHUD_duration(
          me->view(), L(QVUtility::isConnectToNetwork() ? "STRING_FETCH_DATA_FAILED_TITLE" : "STRING_FETCH_DATA_NETWORK_ERROR_TITLE"),
          1.5);
    } else {
      UIView_QVExtend::qvHideHUD(me->view());
      Fetch::setFetchStatus(me->mainCollectionView_, QVUtility::isConnectToNetwork() ? 3 : 4);
      if (header) header->endRefreshing();
    }
    if (auto d = me->delegate_.lock()) d->userOwnedBooksViewControllerSelectChanged(me);
  });
}

// ---------------------------------------------------------------- search

void UserOwnedBooksViewController::searchBar_textDidChange(const Ref<UISearchBar>&, const Ref<NSString>& text) {
  updateSearchResult(NSString_QVExtend::normalizedSearchText(text));
}

void UserOwnedBooksViewController::updateSearchResult(const Ref<NSString>& text) {
  auto model = bookModel();
  model->updateSearchKey(text);
  const bool searching = text && text->length();
  Fetch::setResultTitle_forStatus(
      mainCollectionView_,
      L(searching ? "STRING_FETCH_DATA_OWNER_SEARCH_BOOKS_EMPTY_TITLE" : "STRING_FETCH_DATA_OWNER_BOOKS_EMPTY_TITLE"), 2);
  mainCollectionView_->reloadData();
  mainCollectionView_->setContentOffset_animated(CGPointMake(0, 0), true);
  segmentedControl_->setAllButtonEnabled(!searching);
  if (QVUtility::isConnectToNetwork()) setFetchStatusByCount();
  else Fetch::setFetchStatus(mainCollectionView_, 4);
  if (auto d = delegate_.lock()) d->userOwnedBooksViewControllerSearchModeChanged(self());
}

void UserOwnedBooksViewController::searchBarSearchButtonClicked(const Ref<UISearchBar>&) { endEditingSearch(); }

void UserOwnedBooksViewController::scrollViewDidScroll(const Ref<UIScrollView>&) { endEditingSearch(); }

// ------------------------------------------------------------------ sort

void UserOwnedBooksViewController::qvSegmentedControl_didSelectedIndex_fromIndex(const Ref<QVSegmentedControl>&,
                                                                                 int64_t index, int64_t) {
  auto settings = Settings();
  if (!settings || index == settings->sortTypePurchased()) return;
  settings->setSortTypePurchased(static_cast<NSInteger>(index));
  settings->save();
  bookModel()->setSortType(static_cast<NSInteger>(index));
  if (auto d = delegate_.lock()) d->userOwnedBooksViewController_sortTypeChanged(self(), static_cast<NSInteger>(index));
  mainCollectionView_->reloadData();
}

// ------------------------------------------------------------- edit mode

void UserOwnedBooksViewController::setIsEditMode(bool edit) {
  isEditMode_ = edit;
  if (!isViewLoaded()) return;
  auto me = self();
  UIView::animateWithDuration_animations_completion(
      0.2,
      [me, edit] {
        me->btnHide()->setHidden(!edit);
        CGRect f = me->mainCollectionView_->frame();
        const CGFloat bottom = edit ? me->btnHide()->frame().origin.y : CGRectGetMaxY(me->btnHide()->frame());
        f.size.height = bottom - f.origin.y;
        me->mainCollectionView_->setFrame(f);
      },
      [me, edit](bool) {
        me->mainCollectionView_->setAllowsMultipleSelection(edit);
        me->mainCollectionView_->reloadData();
      });
}

void UserOwnedBooksViewController::setSelectAll(bool all) {
  selectAll_ = all;
  if (!isViewLoaded()) return;
  btnHide()->setEnabled(all);
  if (all) {
    for (NSInteger s : {2, 3}) {
      const NSInteger n = bookModel()->itemCountInSection(s);
      for (NSInteger i = 0; i < n; ++i)
        mainCollectionView_->selectItemAtIndexPath_animated_scrollPosition(NSIndexPath::indexPathForItem_inSection(i, s),
                                                                            false, UICollectionViewScrollPositionNone);
    }
  } else if (auto selected = mainCollectionView_->indexPathsForSelectedItems()) {
    for (const id& p : *selected) mainCollectionView_->deselectItemAtIndexPath_animated(as<NSIndexPath>(p), false);
  }
}

// ------------------------------------------------------------------ grid

NSInteger UserOwnedBooksViewController::numberOfSectionsInCollectionView(const Ref<UICollectionView>&) {
  return bookModel()->sectionCount();
}

NSInteger UserOwnedBooksViewController::collectionView_numberOfItemsInSection(const Ref<UICollectionView>&,
                                                                              NSInteger section) {
  return bookModel()->itemCountInSection(section);
}

Ref<UIColor> UserOwnedBooksViewController::itemColorForIndexPath(const Ref<NSIndexPath>& path) {
  static const Ref<NSArray> palette = [] {
    const int rgb[8][3] = {{246, 188, 125}, {227, 155, 169}, {151, 212, 217}, {137, 178, 208},
                           {148, 196, 242}, {192, 216, 190}, {190, 175, 206}, {254, 161, 144}};
    auto list = NSMutableArray::array();
    for (const auto& c : rgb)
      list->addObject(UIColor::colorWithRed_green_blue_alpha(c[0] / 255.0, c[1] / 255.0, c[2] / 255.0, 1));
    return Ref<NSArray>(list);
  }();
  const NSInteger row = path ? path->row() : 0;
  return as<UIColor>(palette->objectAtIndex(static_cast<NSUInteger>(((row % 8) + 8) % 8)));
}

Ref<UICollectionViewCell> UserOwnedBooksViewController::collectionView_cellForItemAtIndexPath(
    const Ref<UICollectionView>& view, const Ref<NSIndexPath>& path) {
  Ref<QvBorderCollectionViewCell> out;
  if (path->section() >= 2) {
    auto cell = as<PurchasedBookViewCell>(
        view->dequeueReusableCellWithReuseIdentifier_forIndexPath(kUserOwnedBookCellIndentifier, path));
    cell->setDelegate(std::static_pointer_cast<UserOwnedBookViewCellDelegate>(std::static_pointer_cast<QVViewController_UserOwnedBookViewCellDelegate>(self())));
    cell->setCanEdit(isEditMode_);
    cell->buildCell(as<NSDictionary>(bookModel()->itemInfoForIndexPath(path)));
    out = cell;
  } else {
    auto cell = as<BookCategoryViewCell>(
        view->dequeueReusableCellWithReuseIdentifier_forIndexPath(kBookCateoryCellIndentifier, path));
    cell->setDelegate(std::static_pointer_cast<BookCategoryViewCellDelegate>(self()));
    auto item = as<NSDictionary>(bookModel()->itemInfoForIndexPath(path));
    cell->buildCell_forCategory(item ? as<NSArray>(item->objectForKey("booknames"_ns)) : nullptr,
                                item ? as<NSString>(item->objectForKey("category"_ns)) : nullptr);
    cell->setItemColor(itemColorForIndexPath(path));
    out = cell;
  }
  out->setCellBorder(IsPad() && path->row() % 2 == 0 ? 12 : 4);
  return out;
}

Ref<UICollectionReusableView> UserOwnedBooksViewController::collectionView_viewForSupplementaryElementOfKind_atIndexPath(
    const Ref<UICollectionView>& view, const Ref<NSString>& kind, const Ref<NSIndexPath>& path) {
  auto header = as<BookCategoryHeader>(
      view->dequeueReusableSupplementaryViewOfKind_withReuseIdentifier_forIndexPath(kind, kBookCateoryHeaderIndentifier, path));
  if (header) header->titleLabel()->setText(bookModel()->headerTitleForIndexPath(path));
  return header;
}

CGSize UserOwnedBooksViewController::collectionView_layout_sizeForItemAtIndexPath(const Ref<UICollectionView>& view,
                                                                                  const Ref<UICollectionViewLayout>&,
                                                                                  const Ref<NSIndexPath>&) {
  const CGFloat W = view->bounds().size.width;
  return CGSizeMake(IsPad() ? W / 2 : W, V(65, 80) + 30);
}

CGSize UserOwnedBooksViewController::collectionView_layout_referenceSizeForHeaderInSection(
    const Ref<UICollectionView>& view, const Ref<UICollectionViewLayout>&, NSInteger section) {
  if (section > 1 || bookModel()->itemCountInSection(section) == 0) return CGSizeZero;
  const CGFloat W = view->bounds().size.width;
  return CGSizeMake(IsPad() ? W / 2 : W, 30);
}

void UserOwnedBooksViewController::collectionView_didSelectItemAtIndexPath(const Ref<UICollectionView>& view,
                                                                           const Ref<NSIndexPath>& path) {
  if (path->section() >= 2) return collectionView_didDeselectItemAtIndexPath(view, path);
  if (bookModel()->itemCountInSection(path->section()) == 0) return;
  view->deselectItemAtIndexPath_animated(path, false);
  auto item = as<NSDictionary>(bookModel()->itemInfoForIndexPath(path));
  auto screen = CategoryBooksViewController::alloc()->init();
  screen->setDataSource(std::static_pointer_cast<CategoryBooksViewControllerDatasource>(self()));
  screen->setDelegate(std::static_pointer_cast<CategoryBooksViewControllerDelegate>(self()));
  screen->setIsFiction(path->section() == 1);
  screen->setMainCategory(item ? as<NSString>(item->objectForKey("category"_ns)) : nullptr);
  if (auto nav = navigationController()) nav->pushViewController_animated(screen, true);
}

void UserOwnedBooksViewController::collectionView_didDeselectItemAtIndexPath(const Ref<UICollectionView>& view,
                                                                             const Ref<NSIndexPath>& path) {
  if (path->section() < 2) return;
  auto selected = view->indexPathsForSelectedItems();
  const NSInteger n = selected ? static_cast<NSInteger>(selected->count()) : 0;
  btnHide()->setEnabled(n > 0);
  endEditingSearch();
  const bool all = n == bookModel()->bookCount();
  if (all != selectAll_) {
    selectAll_ = all;
    if (auto d = delegate_.lock()) d->userOwnedBooksViewControllerSelectChanged(self());
  }
}

// ------------------------------------------------------------------ rows

void UserOwnedBooksViewController::userOwnedBookViewCellOnCoverClick(const Ref<UserOwnedBookViewCell>& cell) {
  auto record = cell ? cell->data() : nullptr;
  if (!record || record->objectForKey("cloud_id"_ns)) return;
  auto bookID = QVUserOwnedBooksModel::idText(record->objectForKey("book_id"_ns));
  auto source = "1"_ns;
  if (!bookID || !bookID->length()) {
    bookID = QVUserOwnedBooksModel::idText(record->objectForKey("fiction_id"_ns));
    source = "2"_ns;
  }
  if (!bookID || !bookID->length()) return;
  if (auto d = delegate_.lock()) d->userOwnedBooksViewController_editModeChanged(self(), false);
  auto url = NSString::stringWithFormat(IsPad() ? "%@hd/book/0?source=%@&source_id=%@" : "%@hs/book/0?source=%@&source_id=%@",
                                        QVServerURL::sharedInstance()->apiRoot(), source,
                                        NSString::fromUTF8(NSString_QvExtend::qvUnreservedEscaped(bookID)));
  QVViewController_NavigateToNewWebPage::navigateToNewWebPage_withTitle(self(), url, NSString::string());
}

Ref<UserOwnedBookViewCell> UserOwnedBooksViewController::cellForNotification(const Ref<NSNotification>& note) {
  auto info = note ? note->userInfo() : nullptr;
  auto book = info ? info->objectForKey("BookInfo"_ns) : nullptr;
  if (!book || bookModel()->isCategoryMode() || !mainCollectionView_) return nullptr;
  auto visible = mainCollectionView_->visibleCells();
  for (const id& o : *visible)
    if (auto cell = as<UserOwnedBookViewCell>(o); cell && cell->bookInfo() && id(cell->bookInfo()) == book) return cell;
  return nullptr;
}

void UserOwnedBooksViewController::onStatusBarTapped(const Ref<NSNotification>&) {
  auto header = as<QVPullRefreshComponent>(Fetch::refreshHeader(mainCollectionView_));
  if (modalController() || (header && header->isRefreshing())) return;
  mainCollectionView_->setContentOffset_animated(CGPointMake(0, 0), true);
}

void UserOwnedBooksViewController::installCloudSpaceAnswers(CloudSpaceAnswers answers) {
  std::lock_guard lock(gAnswersMutex);
  gAnswers = std::move(answers);
}

void UserOwnedBooksViewController::onCloudSpaceButtonClick(const id&) {
  CloudSpaceAnswers answers;
  {
    std::lock_guard lock(gAnswersMutex);
    answers = gAnswers;
  }
  auto hub = AccountManager::sharedManager();
  if (hub && hub->isLoggedIn()) {
    auto screen = answers.makeCloudSpace ? answers.makeCloudSpace() : nullptr;
    if (auto nav = navigationController(); nav && screen) nav->pushViewController_animated(screen, true);
  } else if (answers.requestViewChange) {
    answers.requestViewChange(7);
  }
}

void UserOwnedBooksViewController::onBackButtonClick(const id&) {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

// ---------------------------------------------------------------- hiding

void UserOwnedBooksViewController::onHideButtonClicked(const id&) {
  auto records = NSMutableArray::array();
  if (auto selected = mainCollectionView_->indexPathsForSelectedItems())
    for (const id& p : *selected)
      if (auto r = as<NSDictionary>(bookModel()->itemInfoForIndexPath(as<NSIndexPath>(p)))) records->addObject(r);
  if (records->count() == 0) {
    UIView_QVExtend::qvShowStaticHUD_duration(view(), L("STRING_PERSONAL_CLOUD_DELETE_NONE_TIPS"), 1.5);
    return;
  }
  auto first = as<NSDictionary>(records->objectAtIndex(0));
  auto title = as<NSString>(first->objectForKey("title"_ns));
  if (!title) title = NSString::string();
  auto message = records->count() == 1
                     ? NSString::stringWithFormat(L("WEB_DETAIL_HIDE_ONE_PURCHASE_CONFIRM_MSG"), title)
                     : NSString::stringWithFormat(L("WEB_DETAIL_HIDE_MORE_PURCHASE_CONFIRM_MSG"), title,
                                                  static_cast<unsigned long>(records->count()));
  Weak<UserOwnedBooksViewController> weak = self();
  QVAlertViewController::alertViewWithTitle_message_cancelButtonTitle_otherButtonTitles_onDismiss_onCancel(
      L("WEB_DETAIL_HIDE_PURCHASE_CONFIRM_TITLE"), message, L("STRING_CANCEL"), NSArray::of({L("STRING_OK")}),
      [weak, records](int32_t) {
        auto me = weak.lock();
        if (!me) return;
        UIView_QVExtend::qvShowHUD(me->view(), L("STRING_PROCESSING"));
        auto fictions = NSMutableArray::array(), books = NSMutableArray::array();
        for (const id& o : *records) {
          auto r = as<NSDictionary>(o);
          if (auto f = QVUserOwnedBooksModel::idText(r->objectForKey("fiction_id"_ns)); f && f->length())
            fictions->addObject(f);
          else if (auto b = QVUserOwnedBooksModel::idText(r->objectForKey("book_id"_ns)); b && b->length())
            books->addObject(b);
        }
        if (fictions->count() == 0 && books->count() == 0) {
          // No request goes out: the indicator must not stay up.
          UIView_QVExtend::qvHideHUD(me->view());
          UIView_QVExtend::qvShowStaticHUD_duration(me->view(), L("STRING_PERSONAL_CLOUD_DELETE_NONE_TIPS"), 1.5);
          return;
        }
        struct Counters {
          NSInteger fiction, publish;
        };
        auto counters = std::make_shared<Counters>(
            Counters{fictions->count() ? -1 : 0, books->count() ? -1 : 0});
        const NSInteger fictionAll = static_cast<NSInteger>(fictions->count());
        const NSInteger publishAll = static_cast<NSInteger>(books->count());
        auto report = [weak, counters, fictionAll, publishAll] {
          if (counters->fiction == -1 || counters->publish == -1) return;
          auto page = weak.lock();
          if (!page) return;
          page->hideBookFinish(NSDictionary::of({{"fiction_all_count"_ns, NSNumber::numberWithInteger(fictionAll)},
                                                 {"fiction_count"_ns, NSNumber::numberWithInteger(counters->fiction)},
                                                 {"publish_all_count"_ns, NSNumber::numberWithInteger(publishAll)},
                                                 {"publish_count"_ns, NSNumber::numberWithInteger(counters->publish)}}));
        };
        auto library = AccountManager::sharedManager()->bookManager();
        if (fictionAll) {
          auto done = [counters, fictionAll, report](bool ok) {
            counters->fiction = ok ? fictionAll : 0;
            report();
          };
          if (library) library->asyncHidePurchaseBooks_isFiction_withCompletion(fictions, true, done);
          else done(false);
        }
        if (publishAll) {
          auto done = [counters, publishAll, report](bool ok) {
            counters->publish = ok ? publishAll : 0;
            report();
          };
          if (library) library->asyncHidePurchaseBooks_isFiction_withCompletion(books, false, done);
          else done(false);
        }
      },
      nullptr);
}

void UserOwnedBooksViewController::hideBookFinish(const Ref<NSDictionary>& result) {
  const auto tips = my_books::HideTipsOf(result);
  auto text = tips.text;
  if (tips.hidden <= 0) {
    // The indicator of the request goes; the tips stay 1.5 s.
    UIView_QVExtend::qvHideHUD(view());
    UIView_QVExtend::qvShowStaticHUD_duration(view(), text, 1.5);
    return;
  }
  Weak<UserOwnedBooksViewController> weak = self();
  bookModel()->asyncPurchasedBooks([weak, text] {
    auto me = weak.lock();
    if (!me) return;
    UIView_QVExtend::qvHideHUD(me->view());
    UIView_QVExtend::qvShowStaticHUD_duration(me->view(), text, 1.5);
    me->setFetchStatusByCount();
    if (auto header = as<QVPullRefreshComponent>(Fetch::refreshHeader(me->mainCollectionView_))) header->endRefreshing();
    me->mainCollectionView_->reloadData();
    me->btnHide()->setEnabled(false);
    me->updatePlaceholderWithCount();
    if (auto d = me->delegate_.lock()) d->userOwnedBooksViewController_editModeChanged(me, false);
  });
}

// ------------------------------------------------- the category screen

Ref<NSArray> UserOwnedBooksViewController::subCategories(const Ref<CategoryBooksViewController>& screen) {
  return bookModel()->subCategoriesForMainCategory_isFiction(screen->mainCategory(), screen->isFiction());
}

Ref<NSArray> UserOwnedBooksViewController::booksOfSubCategories_forSubCategory(
    const Ref<CategoryBooksViewController>& screen, const Ref<NSString>& subCategory) {
  return bookModel()->bookIdsForMainCategory_subCategory_isFiction(screen->mainCategory(), subCategory,
                                                                   screen->isFiction());
}

Ref<NSDictionary> UserOwnedBooksViewController::bookInfo_forBookID(const Ref<CategoryBooksViewController>&,
                                                                   const Ref<NSString>& bookID) {
  return bookModel()->bookInfoForBookId(bookID);
}

void UserOwnedBooksViewController::categoryBooksViewController_hideBookWithCompletion(
    const Ref<CategoryBooksViewController>&, std::function<void()> completion) {
  Weak<UserOwnedBooksViewController> weak = self();
  bookModel()->asyncPurchasedBooks([weak, completion] {
    if (auto me = weak.lock()) {
      me->setFetchStatusByCount();
      me->mainCollectionView_->reloadData();
    }
    if (completion) completion();
  });
}
