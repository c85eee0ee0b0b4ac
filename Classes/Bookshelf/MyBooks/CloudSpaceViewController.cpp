#include "Classes/Bookshelf/MyBooks/Header/CloudSpaceViewController.h"

#include <algorithm>
#include <cmath>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/BaseModule/Categories/Header/NSDictionary_QvAnswer.h"
#include "Classes/BaseModule/Categories/Header/QVControls_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/QVTextControls_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/QVUtility.h"
#include "Classes/BaseModule/Categories/Header/UIButton_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/UIImage_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/UIScrollView_FetchDataViews.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Controls/Header/QVRefreshControls.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/BaseModule/Utilities/Header/QVStringUtilities.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Server/Header/QvAppURLProtocol.h"
#include "Classes/Server/Header/VelkanPassport.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSThread.h"
#include "Platform/UIKit/Header/UIApplication.h"

namespace {

namespace Answer = NSDictionary_QvAnswer;
namespace Fetch = UIScrollView_FetchDataViews;

inline constexpr NSConstantString kStatusBarTapped{"StatusBarTappedNotification"};
inline constexpr NSConstantString kUploadChange{"CloudShelfUploadChange"};

Ref<NSString> L(const char* key) { return NSLocalizedString(NSString::fromUTF8(key), nullptr); }
Ref<UIColor> Grey(int level) { return UIColor::colorWithRed_green_blue_alpha(level / 255.0, level / 255.0, level / 255.0, 1); }
CGFloat V(CGFloat iPhone, CGFloat iPad) { return QVLayoutBase::getValuebyIPhone_iPad(iPhone, iPad); }
CGFloat V3(CGFloat iPhone, CGFloat plus, CGFloat iPad) {
  return QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(iPhone, plus, iPad);
}

double ModifyTime(const id& entry) {
  auto d = as<NSDictionary>(entry);
  auto n = d ? as<NSNumber>(d->objectForKey("modify_time"_ns)) : nullptr;
  const double v = n && !n->isBool() ? n->doubleValue() : 0;
  return std::isfinite(v) ? v : 0;
}

// The name without its extension, for the confirmation.
Ref<NSString> BaseName(const Ref<NSString>& name) {
  if (!name) return NSString::string();
  return name->stringByDeletingPathExtension();
}

}  // namespace

// ------------------------------------------------------------------ layout

void CloudSpaceBooksLayout::prepareLayout() {
  auto view = collectionView();
  const CGFloat width = view ? view->bounds().size.width : 0;
  const bool pad = QVLayoutBase::isPadIdiom();
  setItemSize(CGSizeMake(pad ? std::floor(width / 2) : width, V(65, 80) + 30));
  setHeaderReferenceSize(CGSizeZero);
  setFooterReferenceSize(CGSizeZero);
  setMinimumLineSpacing(0);
  setMinimumInteritemSpacing(0);
  setSectionInset(UIEdgeInsetsZero);
  UICollectionViewFlowLayout::prepareLayout();
}

// ------------------------------------------------------------------ screen

void CloudSpaceViewController::registerMethods(NSMethodTable& t) {
  t.add("onDeleteButtonClicked:", &CloudSpaceViewController::onDeleteButtonClicked);
  t.add("onStatusBarTapped:", &CloudSpaceViewController::onStatusBarTapped);
}

Ref<CloudSpaceViewController> CloudSpaceViewController::init() {
  QVViewController::init();
  implements(&UIScrollViewDelegate::scrollViewDidScroll, &UICollectionViewDelegate::collectionView_didSelectItemAtIndexPath,
             &UICollectionViewDelegate::collectionView_didDeselectItemAtIndexPath,
             &UserOwnedBookViewCellDelegate::userOwnedBookViewCellOnLongPressed);
  return self();
}

CloudSpaceViewController::~CloudSpaceViewController() {
  id me(id(), static_cast<NSObject*>(this));
  NSNotificationCenter::defaultCenter()->removeObserver(me);
  delegate_.reset();
}

Ref<NSArray> CloudSpaceViewController::showBooks() const {
  if (searchString_ && searchString_->length() > 0) return searchBooks_ ? searchBooks_ : NSArray::array();
  return books_;
}

void CloudSpaceViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  isEditMode_ = false;
  selectAll_ = false;
  auto v = view();
  v->setBackgroundColor(UIColor::whiteColor());
  const CGFloat W = v->bounds().size.width, H = v->bounds().size.height;

  const CGFloat strip = V(44, 54);
  searchViews_ = UIView::alloc()->initWithFrame(CGRectMake(0, 0, W, strip));
  searchViews_->setBackgroundColor(UIColor::whiteColor());
  searchViews_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  UIView_QVExtend::setBorderWithColor_style(searchViews_, Grey(194), 4);
  searchBar_ = UISearchBar::alloc()->initWithFrame(CGRectMake(6, 0, W - 12, strip));
  searchBar_->setDelegate(std::static_pointer_cast<UISearchBarDelegate>(self()));
  searchBar_->setBackgroundImage(UIImage_QVExtend::imageWithColor(UIColor::whiteColor()));
  searchBar_->searchField()->setAutocorrectionType(UITextAutocorrectionTypeNo);
  // The app's font, which has the Chinese glyphs the placeholder needs.
  UITextField_QVExtend::changeFontFzlth(searchBar_->searchField());
  searchBar_->setPlaceholder(L("STRING_PERSONAL_SEARCH_CLOUD_BOOKS"));
  searchBar_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  searchViews_->addSubview(searchBar_);
  v->addSubview(searchViews_);

  const CGFloat T = V3(40, 50, 54), Yl = V3(6, 10, 10);
  cloudSpaceToolbarView_ = UIView::alloc()->initWithFrame(CGRectMake(0, H - T, W, T));
  cloudSpaceToolbarView_->setBackgroundColor(UIColor::whiteColor());
  cloudSpaceToolbarView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
  UIView_QVExtend::setBorderWithColor_style(cloudSpaceToolbarView_, Grey(194), 1);
  cloudSpaceLabel_ = UILabel::alloc()->initWithFrame(CGRectMake(15, Yl, W - 30, 18));
  UILabel_QVExtend::changeFontFzlth(cloudSpaceLabel_);
  UILabel_QVExtend::changeFontSize(cloudSpaceLabel_, 14);
  cloudSpaceLabel_->setTextColor(Grey(153));
  cloudSpaceLabel_->setShadowOffset(CGSizeZero);
  cloudSpaceLabel_->setTextAlignment(NSTextAlignmentLeft);
  cloudSpaceLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  cloudSpaceToolbarView_->addSubview(cloudSpaceLabel_);
  progressView_ = UIView::alloc()->initWithFrame(CGRectMake(15, Yl + 23, W - 30, 5));
  progressView_->layer()->setCornerRadius(4);
  progressView_->setClipsToBounds(true);
  progressView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  progressBackgroundView_ = UIView::alloc()->initWithFrame(progressView_->bounds());
  progressBackgroundView_->setBackgroundColor(Grey(204));
  progressBackgroundView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  progressView_->addSubview(progressBackgroundView_);
  progressForegroundView_ = UIView::alloc()->initWithFrame(progressView_->bounds());
  progressForegroundView_->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(1, 101 / 255.0, 24 / 255.0, 1));
  progressView_->addSubview(progressForegroundView_);
  cloudSpaceToolbarView_->addSubview(progressView_);
  v->addSubview(cloudSpaceToolbarView_);

  flowLayout_ = CloudSpaceBooksLayout::alloc();
  mainCollectionView_ = UICollectionView::alloc()->initWithFrame_collectionViewLayout(
      CGRectMake(0, strip, W, H - strip - T), flowLayout_);
  mainCollectionView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  mainCollectionView_->setDataSource(std::static_pointer_cast<UICollectionViewDataSource>(self()));
  mainCollectionView_->setDelegate(
      std::static_pointer_cast<UIScrollViewDelegate>(std::static_pointer_cast<UICollectionViewDelegate>(self())));
  mainCollectionView_->setBackgroundColor(UIColor::whiteColor());
  mainCollectionView_->setContentInset(UIEdgeInsetsZero);
  mainCollectionView_->setAlwaysBounceVertical(true);
  setAutomaticallyAdjustsScrollViewInsets(false);
  mainCollectionView_->registerClass_forCellWithReuseIdentifier<CloudBookViewCell>(NSString::fromUTF8(kCellIdentifier));
  v->addSubview(mainCollectionView_);
  Weak<CloudSpaceViewController> weak = self();
  Fetch::setRefreshHeader(mainCollectionView_, QVRefreshHeader::refreshHeaderWithRefreshBlock([weak] {
                            if (auto me = weak.lock()) me->refreshCloudBooks();
                          }));
  Fetch::setResultDefault(mainCollectionView_);
  setEmptyTexts(false);
  Fetch::setResultTitle_forStatus(mainCollectionView_, L("STRING_BOOKSHELF_CLOUDSPACE_PLEASE_LOGIN"), 5);
  Fetch::setResultInfo_forStatus(mainCollectionView_, nullptr, 5);
  setFetchStatus(0);

  const CGFloat D = V3(40, 46, 50);
  btnDelete_ = UIButton::buttonWithType(UIButtonTypeCustom);
  btnDelete_->setFrame(CGRectMake(0, H - D, W, D));
  btnDelete_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
  btnDelete_->setTitle_forState(L("STRING_BOOKSHELF_DELETE_SELECT"), UIControlStateNormal);
  btnDelete_->titleLabel()->setFont(QVResourceObjects::createFontNamedFzlthWithSize(V(14, 16)));
  UIButton_QVExtend::makeFlatButtonWithStyle(btnDelete_, 15);
  btnDelete_->addTarget_action_forControlEvents(self(), "onDeleteButtonClicked:", UIControlEventTouchUpInside);
  btnDelete_->setHidden(true);
  btnDelete_->setEnabled(false);
  v->addSubview(btnDelete_);

  addDownloadNotification();
  if (auto header = as<QVPullRefreshComponent>(Fetch::refreshHeader(mainCollectionView_))) header->beginRefreshing();
}

void CloudSpaceViewController::setEmptyTexts(bool searching) {
  Fetch::setResultTitle_forStatus(mainCollectionView_,
                                  L(searching ? "STRING_FETCH_DATA_CLOUD_SEARCH_BOOKS_EMPTY_TITLE"
                                              : "STRING_FETCH_DATA_CLOUD_BOOKS_EMPTY_TITLE"),
                                  2);
  Fetch::setResultInfo_forStatus(mainCollectionView_,
                                 L(searching ? "STRING_FETCH_DATA_CLOUD_SEARCH_BOOKS_EMPTY_INFO"
                                             : "STRING_FETCH_DATA_CLOUD_BOOKS_EMPTY_INFO"),
                                 2);
}

Ref<NSMutableArray> CloudSpaceViewController::sortedByModifyTime(const Ref<NSArray>& entries) {
  std::vector<id> list;
  if (entries)
    for (const id& o : *entries)
      if (as<NSDictionary>(o)) list.push_back(o);
  std::stable_sort(list.begin(), list.end(), [](const id& a, const id& b) { return ModifyTime(a) > ModifyTime(b); });
  auto out = NSMutableArray::arrayWithCapacity(list.size());
  for (const id& o : list) out->addObject(o);
  return out;
}

void CloudSpaceViewController::refreshCloudBooks() {
  auto me = std::static_pointer_cast<CloudSpaceViewController>(self());
  // The listing blocks on the network: never on the main thread.
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_BACKGROUND, 0), [me] {
    QvAppURLProtocol::clearCloudBooksCache();
    QvAppURLProtocol::syncUpdateBooksOnCloudSpace();
    auto sorted = sortedByModifyTime(QvAppURLProtocol::getJsonForCloudShelfBooks(nullptr));
    dispatch_async(dispatch_get_main_queue(), [me, sorted] {
      me->setSelectAll(false);
      if (auto d = me->delegate_.lock()) d->cloudSpaceViewController_selectChanged(me, false);
      me->books_ = sorted;
      if (auto h = as<QVPullRefreshComponent>(Fetch::refreshHeader(me->mainCollectionView_))) h->endRefreshing();
      me->mainCollectionView_->reloadData();
      auto hub = AccountManager::sharedManager();
      const bool signedIn = hub && hub->isLoggedIn();
      me->cloudSpaceToolbarView_->setHidden(!signedIn);
      me->searchBar_->setPlaceholder(NSString::stringWithFormat(
          L("STRING_PERSONAL_SEARCH_CLOUD_BOOKS_WITH_COUNT")->utf8(), box(static_cast<long long>(me->books_->count()))));
      NSInteger status = 4;
      if (QVUtility::isConnectToNetwork()) status = !signedIn ? 5 : me->showBooks()->count() == 0 ? 2 : 1;
      me->setFetchStatus(status);
      ++me->refreshes_;
    });
  });
}

// ------------------------------------------------------------------- quota

void CloudSpaceViewController::updateQuota() {
  if (retrievingQuota_ || !progressView_ || progressView_->isHidden()) return;
  retrievingQuota_ = true;
  cloudSpaceLabel_->setText(L("WEB_CLOUDSHELF_GETTING_QUOTA"));
  CGRect f = progressForegroundView_->frame();
  f.size.width = 0;
  progressForegroundView_->setFrame(f);
  auto me = std::static_pointer_cast<CloudSpaceViewController>(self());
  NSThread::detachNewThreadWithBlock([me] { me->getQuota(); });
}

void CloudSpaceViewController::getQuota() {
  auto quota = VelkanPassport::defaultPassport()->syncDrvGetQuota();
  auto me = std::static_pointer_cast<CloudSpaceViewController>(self());
  dispatch_async(dispatch_get_main_queue(), [me, quota] {
    me->quota_ = quota;
    me->updateViewByQuota(quota);
  });
}

double CloudSpaceViewController::usedShareOfQuota(const Ref<NSDictionary>& quota) {
  const long long available = Answer::wholeNumberOr(quota, "available", 0);
  const long long total = Answer::wholeNumberOr(quota, "total", 0);
  if (total == 0) return 0;
  const double share = 1.0 - static_cast<double>(available) / static_cast<double>(total);
  // An answer with more available than in all, or less than nothing,
  // would draw the bar outside its track.
  if (!std::isfinite(share)) return 0;
  return std::clamp(share, 0.0, 1.0);
}

int CloudSpaceViewController::shownPercentOfShare(double share) {
  const double p = 100 * share;
  if (p >= 0.5 && p < 1) return 1;
  if (p < 0.5) return 0;
  return static_cast<int>(std::trunc(p));
}

void CloudSpaceViewController::updateViewByQuota(const Ref<NSDictionary>& quota) {
  if (!quota) {
    cloudSpaceLabel_->setText(L("WEB_CLOUDSHELF_GETTING_QUOTA_FAILED"));
    retrievingQuota_ = false;
    return;
  }
  const double share = usedShareOfQuota(quota);
  const long long total = Answer::wholeNumberOr(quota, "total", 0);
  auto text = NSString::stringWithFormat("%@%@%@%@ %@", L("WEB_CLOUDSHELF_SPACE_YOU_USED1"),
                                         QVUtility::getSizeText(static_cast<float>(total)),
                                         L("WEB_CLOUDSHELF_SPACE_YOU_USED2"), L("WEB_CLOUDSHELF_SPACE_YOU_USED3"),
                                         NSString::stringWithFormat("%d%%", shownPercentOfShare(share)));
  cloudSpaceLabel_->setText(text);
  CGRect f = progressForegroundView_->frame();
  f.size.width = 0;
  progressForegroundView_->setFrame(f);
  const CGFloat width = std::trunc(share * progressView_->bounds().size.width);
  auto fill = progressForegroundView_;
  UIView::animateWithDuration_delay_options_animations_completion(
      0.5, 0.3, UIViewAnimationOptionCurveEaseOut,
      [fill, width] {
        CGRect r = fill->frame();
        r.size.width = width;
        fill->setFrame(r);
      },
      nullptr);
  retrievingQuota_ = false;
}

// ------------------------------------------------------------------ search

void CloudSpaceViewController::searchBar_textDidChange(const Ref<UISearchBar>&, const Ref<NSString>& text) {
  auto normalized = NSString_QVExtend::normalizedSearchText(text ? text : NSString::string());
  const bool same = (!searchString_ || searchString_->length() == 0)
                        ? normalized->length() == 0
                        : normalized->isEqualToString(searchString_);
  if (!same) updateSearchResult(normalized);
}

void CloudSpaceViewController::searchBarSearchButtonClicked(const Ref<UISearchBar>&) { endTyping(); }

void CloudSpaceViewController::updateSearchResult(const Ref<NSString>& text) {
  searchString_ = text;
  const bool searching = searchString_ && searchString_->length() > 0;
  searchBooks_ = searching ? filterArrayWithSearchText() : nullptr;
  setEmptyTexts(searching);
  mainCollectionView_->reloadData();
  NSInteger status = 4;
  if (QVUtility::isConnectToNetwork()) status = showBooks()->count() == 0 ? 2 : 1;
  setFetchStatus(status);
}

void CloudSpaceViewController::setFetchStatus(NSInteger status) {
  fetchStatus_ = status;
  Fetch::setFetchStatus(mainCollectionView_, status);
}

Ref<NSArray> CloudSpaceViewController::entriesMatching(const Ref<NSArray>& entries, const Ref<NSString>& text) {
  if (!text || text->length() == 0) return nullptr;
  auto out = NSMutableArray::array();
  if (entries)
    for (const id& o : *entries) {
      auto name = Answer::idTextOf(as<NSDictionary>(o), "name");
      if (name && name->rangeOfString_options(text, NSCaseInsensitiveSearch).location != NSNotFound) out->addObject(o);
    }
  return out;
}

Ref<NSArray> CloudSpaceViewController::filterArrayWithSearchText() { return entriesMatching(books_, searchString_); }

void CloudSpaceViewController::endTyping() {
  if (searchBar_ && searchBar_->isFirstResponder()) searchBar_->resignFirstResponder();
}

void CloudSpaceViewController::scrollViewDidScroll(const Ref<UIScrollView>&) { endTyping(); }

// -------------------------------------------------------------------- list

NSInteger CloudSpaceViewController::collectionView_numberOfItemsInSection(const Ref<UICollectionView>&, NSInteger) {
  const NSInteger n = static_cast<NSInteger>(showBooks()->count());
  // The blank filler completes the last row of two.
  return QVLayoutBase::isPadIdiom() && n % 2 ? n + 1 : n;
}

Ref<UICollectionViewCell> CloudSpaceViewController::collectionView_cellForItemAtIndexPath(
    const Ref<UICollectionView>& view, const Ref<NSIndexPath>& path) {
  auto cell = as<CloudBookViewCell>(
      view->dequeueReusableCellWithReuseIdentifier_forIndexPath(NSString::fromUTF8(kCellIdentifier), path));
  if (!cell) return nullptr;
  cell->setDelegate(std::static_pointer_cast<UserOwnedBookViewCellDelegate>(self()));
  cell->setCanEdit(isEditMode_);
  auto list = showBooks();
  const NSInteger row = path->item();
  cell->buildCell(row < static_cast<NSInteger>(list->count()) ? as<NSDictionary>(list->objectAtIndex(row)) : nullptr);
  if (QVLayoutBase::isPadIdiom())
    cell->setCellBorder(4 | (row < 2 ? 1 : 0) | (row % 2 == 0 ? 8 : 0));
  else
    cell->setCellBorder(row == 0 ? 5 : 4);
  if (selectAll_) cell->setSelected(true);
  return cell;
}

void CloudSpaceViewController::collectionView_didSelectItemAtIndexPath(const Ref<UICollectionView>& view,
                                                                      const Ref<NSIndexPath>&) {
  auto paths = view->indexPathsForSelectedItems();
  btnDelete_->setEnabled(paths->count() > 0);
  endTyping();
  // The iPad's blank filler is no entry: it does not count towards all.
  const NSUInteger entries = showBooks()->count();
  NSUInteger selected = 0;
  for (const id& p : *paths) selected += static_cast<NSUInteger>(as<NSIndexPath>(p)->item()) < entries;
  const bool all = entries > 0 && selected == entries;
  if (all != selectAll_) {
    selectAll_ = all;
    if (auto d = delegate_.lock())
      d->cloudSpaceViewController_selectChanged(std::static_pointer_cast<CloudSpaceViewController>(self()), all);
  }
}

void CloudSpaceViewController::collectionView_didDeselectItemAtIndexPath(const Ref<UICollectionView>& view,
                                                                        const Ref<NSIndexPath>& path) {
  collectionView_didSelectItemAtIndexPath(view, path);
}

// --------------------------------------------------------------- edit mode

void CloudSpaceViewController::setIsEditMode(bool editMode) {
  isEditMode_ = editMode;
  if (!isViewLoaded()) return;
  auto me = std::static_pointer_cast<CloudSpaceViewController>(self());
  UIView::animateWithDuration_animations_completion(
      0.2,
      [me, editMode] {
        me->btnDelete_->setHidden(!editMode);
        CGRect f = me->mainCollectionView_->frame();
        const CGFloat bottom = editMode ? me->btnDelete_->frame().origin.y : me->cloudSpaceToolbarView_->frame().origin.y;
        f.size.height = std::max<CGFloat>(0, bottom - f.origin.y);
        me->mainCollectionView_->setFrame(f);
      },
      [me, editMode](bool) {
        me->mainCollectionView_->setAllowsMultipleSelection(editMode);
        me->mainCollectionView_->reloadItemsAtIndexPaths(me->mainCollectionView_->indexPathsForVisibleItems());
      });
}

void CloudSpaceViewController::setSelectAll(bool all) {
  selectAll_ = all;
  if (!isViewLoaded()) return;
  btnDelete_->setEnabled(all);
  if (all) {
    const NSInteger n = collectionView_numberOfItemsInSection(mainCollectionView_, 0);
    for (NSInteger i = 0; i < n; ++i)
      mainCollectionView_->selectItemAtIndexPath_animated_scrollPosition(NSIndexPath::indexPathForItem_inSection(i, 0),
                                                                         false, UICollectionViewScrollPositionNone);
  } else {
    auto selected = mainCollectionView_->indexPathsForSelectedItems();
    for (const id& p : *selected) mainCollectionView_->deselectItemAtIndexPath_animated(as<NSIndexPath>(p), false);
  }
}

// ---------------------------------------------------------------- deletion

void CloudSpaceViewController::onDeleteButtonClicked(const id&) {
  auto list = showBooks();
  auto picked = NSMutableArray::array();
  auto selected = mainCollectionView_->indexPathsForSelectedItems();
  for (const id& p : *selected) {
    const NSInteger row = as<NSIndexPath>(p)->item();
    if (row >= 0 && row < static_cast<NSInteger>(list->count())) picked->addObject(list->objectAtIndex(row));
  }
  if (picked->count() == 0)
    return UIView_QVExtend::qvShowStaticHUD_duration(view(), L("STRING_PERSONAL_CLOUD_DELETE_NONE_TIPS"), 1.5f);
  deleteSelectedCloudBooks(picked);
}

void CloudSpaceViewController::userOwnedBookViewCellOnLongPressed(const Ref<UserOwnedBookViewCell>& cell) {
  auto entry = cell ? as<NSDictionary>(cell->data()) : nullptr;
  if (entry) deleteSelectedCloudBooks(NSArray::of({entry}));
}

void CloudSpaceViewController::deleteSelectedCloudBooks(const Ref<NSArray>& entries) {
  if (!entries || entries->count() == 0) return;
  auto first = BaseName(Answer::idTextOf(as<NSDictionary>(entries->objectAtIndex(0)), "name"));
  auto message = entries->count() == 1
                     ? NSString::stringWithFormat(L("STRING_BOOKSHELF_DELETE_SELETED_ONE_BOOK")->utf8(), first)
                     : NSString::stringWithFormat(L("STRING_BOOKSHELF_DELETE_SELETED_MORE_BOOK")->utf8(), first,
                                                  box(static_cast<long long>(entries->count())));
  NSInteger width = 320;
  if (!QVLayoutBase::isPadIdiom()) {
    const auto o = UIApplication::sharedApplication()->statusBarOrientation();
    const bool landscape = o == UIInterfaceOrientationLandscapeLeft || o == UIInterfaceOrientationLandscapeRight;
    width = static_cast<NSInteger>(landscape ? QVLayoutBase::getViewHeightOfIPhone() : QVLayoutBase::getViewWidthOfIPhone());
  }
  Weak<CloudSpaceViewController> weak = std::static_pointer_cast<CloudSpaceViewController>(self());
  QVAlertViewController::
      alertViewWithMessage_title_alertViewWidth_iconType_cancelButtonTitle_otherButtonTitles_highlightButtonIndexSet_subViews_onDismiss_onCancel(
          message, nullptr, width, 1, L("STRING_BOOKSHELF_DELETE_NO"), NSArray::of({L("STRING_BOOKSHELF_DELELE_OK")}),
          NSIndexSet::indexSetWithIndex(1), nullptr,
          [weak, entries](int32_t) {
            auto ids = NSMutableArray::array();
            for (const id& o : *entries)
              if (auto fileID = Answer::idTextOf(as<NSDictionary>(o), "id"); fileID && fileID->length() > 0) ids->addObject(fileID);
            auto me = weak.lock();
            // Nothing to ask the storage for: no HUD is left waiting.
            if (ids->count() == 0) {
              if (me) UIView_QVExtend::qvShowStaticHUD_duration(me->view(), L("STRING_PERSONAL_CLOUD_DELETE_NONE_TIPS"), 1.5f);
              return;
            }
            if (me) UIView_QVExtend::qvShowHUD(me->view(), L("STRING_BOOKSHELF_DELETE_DELETING"));
            me = nullptr;
            VelkanPassport::defaultPassport()->drvDeleteFiles_withCompletion(ids, [weak, entries, ids](bool ok) {
              auto me = weak.lock();
              if (ok) {
                auto hub = AccountManager::sharedManager();
                auto library = hub ? hub->bookManager() : nullptr;
                for (const id& o : *entries) {
                  auto local = Answer::idTextOf(as<NSDictionary>(o), "local_book_id");
                  if (!library || !local || local->length() == 0) continue;
                  if (auto book = library->getBookInfoByBookID(local)) {
                    book->setNotAutoUpload(true);
                    library->updateBookInfo(book);
                  }
                }
                if (me) {
                  for (const id& o : *entries) me->books_->removeObjectIdenticalTo(o);
                  me->updateSearchResult(me->searchString_);
                  me->mainCollectionView_->reloadData();
                  me->btnDelete_->setEnabled(false);
                  me->searchBar_->setPlaceholder(NSString::stringWithFormat(
                      L("STRING_PERSONAL_SEARCH_CLOUD_BOOKS_WITH_COUNT")->utf8(),
                      box(static_cast<long long>(me->books_->count()))));
                  if (auto d = me->delegate_.lock()) d->cloudSpaceViewController_editModeChanged(me, false);
                  UIView_QVExtend::qvHideHUD(me->view());
                  UIView_QVExtend::qvShowStaticHUD_duration(me->view(), L("STRING_BOOKSHELF_DELETE_DONE"), 1.5f);
                }
                auto center = NSNotificationCenter::defaultCenter();
                center->postNotificationName_object_userInfo(kUploadChange, me,
                                                             NSDictionary::of({{"TotalCountChange"_ns, box(true)}}));
                center->postNotificationName_object_userInfo(CloudSpaceBookHasBeenRemoved, me,
                                                             NSDictionary::of({{"removed_books"_ns, ids}}));
              } else if (me) {
                UIView_QVExtend::qvHideHUD(me->view());
                Weak<CloudSpaceViewController> again = me;
                UIView_QVExtend::qvShowStaticHUD_duration_completion(me->view(), L("STRING_BOOKSHELF_DELETE_FAIL"), 2.5f,
                                                                     [again] {
                                                                       auto me = again.lock();
                                                                       auto d = me ? me->delegate_.lock() : nullptr;
                                                                       if (d) d->cloudSpaceViewController_editModeChanged(me, false);
                                                                     });
              }
              QvAppURLProtocol::clearCloudBooksCache();
            });
          },
          nullptr);
}

// -------------------------------------------------------------- row states

Ref<UserOwnedBookViewCell> CloudSpaceViewController::cellForNotification(const Ref<NSNotification>& note) {
  auto info = note ? note->userInfo() : nullptr;
  auto book = info ? as<BookInfo>(info->objectForKey("BookInfo"_ns)) : nullptr;
  if (!book || !mainCollectionView_) return nullptr;
  auto visible = mainCollectionView_->visibleCells();
  for (const id& o : *visible) {
    auto cell = as<CloudBookViewCell>(o);
    if (cell && cell->bookInfo() == book) return cell;
  }
  return nullptr;
}

void CloudSpaceViewController::onStatusBarTapped(const Ref<NSNotification>&) {
  if (modalController()) return;
  auto header = as<QVPullRefreshComponent>(Fetch::refreshHeader(mainCollectionView_));
  if (header && header->isRefreshing()) return;
  mainCollectionView_->setContentOffset_animated(CGPointZero, true);
}

// ------------------------------------------------------------- appearance

void CloudSpaceViewController::viewWillAppear(bool animated) {
  QVViewController::viewWillAppear(animated);
  updateQuota();
  NSNotificationCenter::defaultCenter()->addObserver_selector_name_object(self(), "onStatusBarTapped:", kStatusBarTapped,
                                                                          nullptr);
}

void CloudSpaceViewController::viewWillDisappear(bool animated) {
  QVViewController::viewWillDisappear(animated);
  if (mainCollectionView_) mainCollectionView_->setContentOffset(mainCollectionView_->contentOffset());
  setIsEditMode(false);
  setSelectAll(false);
  endTyping();
  id me(id(), static_cast<NSObject*>(this));
  NSNotificationCenter::defaultCenter()->removeObserver_name_object(me, kStatusBarTapped, nullptr);
}
