#include "Classes/Personal/Header/UserReadedBooksViewController.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Categories/Header/NSDictionary_QvAnswer.h"
#include "Classes/BaseModule/Categories/Header/NSString_QvExtend.h"
#include "Classes/BaseModule/Categories/Header/QVControls_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/QVUtility.h"
#include "Classes/BaseModule/Categories/Header/UIScrollView_FetchDataViews.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVToolbar.h"
#include "Classes/BaseModule/Controls/Header/QVRefreshControls.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/Personal/Header/DiscoverManager.h"
#include "Classes/Personal/Header/UserReadingStats.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Graphics/Header/NSAttributedString.h"
#include "Platform/URLImage/Header/URLImage.h"

namespace {

using NSDictionary_QvAnswer::idTextOf;

namespace Fetch = UIScrollView_FetchDataViews;

constexpr const char* kOlderReads = "2015-07";

Ref<NSString> L(const char* key) { return NSLocalizedString(NSString::fromUTF8(key), nullptr); }
Ref<UIColor> RGB(int r, int g, int b) { return UIColor::colorWithRed_green_blue_alpha(r / 255.0, g / 255.0, b / 255.0, 1); }
CGFloat V(CGFloat iPhone, CGFloat iPad) { return QVLayoutBase::getValuebyIPhone_iPad(iPhone, iPad); }
Ref<UIFont> AppFont(CGFloat s) { return QVResourceObjects::createFontNamedFzlthWithSize(s); }

std::mutex gOpenerMutex;
UserReadedBooksViewController::PageOpener gOpener;

double ReadTime(const Ref<NSDictionary>& item) {
  auto n = item ? as<NSNumber>(item->objectForKey("read_time"_ns)) : nullptr;
  const double v = n && !n->isBool() ? n->doubleValue() : 0;
  return std::isfinite(v) ? v : 0;
}


}  // namespace

// ------------------------------------------------------------- month head

Ref<UserReadedBooksSectionCell> UserReadedBooksSectionCell::initWithFrame(CGRect frame) {
  if (!UICollectionReusableView::initWithFrame(frame)) return nullptr;
  setBackgroundColor(UIColor::whiteColor());
  labelTitle_ = UILabel::alloc()->initWithFrame(CGRectZero);
  labelTitle_->setBackgroundColor(UIColor::clearColor());
  addSubview(labelTitle_);
  return self();
}

void UserReadedBooksSectionCell::layoutSubviews() {
  UICollectionReusableView::layoutSubviews();
  labelTitle_->setFrame(CGRectMake(15, 0, bounds().size.width - 30, bounds().size.height));
}

void UserReadedBooksSectionCell::setText(const Ref<NSString>& key) {
  auto parts = key ? key->componentsSeparatedByString("-"_ns) : nullptr;
  if (!parts || parts->count() != 2) {
    labelTitle_->setText(NSString::string());
    return;
  }
  auto year = as<NSString>(parts->objectAtIndex(0));
  auto month = NSString::stringWithFormat("%d", as<NSString>(parts->objectAtIndex(1))->intValue());
  auto text = NSString::stringWithFormat("%@%@%@%@%@", year, L("STRING_PERSONAL_READED_BOOKS_YEAR"), month,
                                         L("STRING_PERSONAL_READED_BOOKS_MONTH"),
                                         key->utf8() == kOlderReads ? L("STRING_PERSONAL_READED_BOOKS_OLDER")
                                                                    : NSString::string());
  auto s = NSMutableAttributedString::alloc()->initWithString_attributes(
      text, NSDictionary::of({{NSFontAttributeName, AppFont(V(14, 16))}, {NSForegroundColorAttributeName, RGB(153, 153, 153)}}));
  NSRange y = text->rangeOfString(year);
  if (y.location != NSNotFound)
    s->addAttribute_value_range(NSFontAttributeName, QVResourceObjects::createFontNamedHelveticaNeueWithSize(V(16, 18)), y);
  NSRange m = text->rangeOfString_options(month, NSBackwardsSearch);
  if (m.location != NSNotFound)
    s->addAttribute_value_range(NSFontAttributeName, QVResourceObjects::createFontNamedHelveticaNeueWithSize(V(24, 26)), m);
  labelTitle_->setAttributedText(s);
}

// -------------------------------------------------------------- book cell

void UserReadedBooksCell::registerMethods(NSMethodTable& t) { t.add("onLongPressed:", &UserReadedBooksCell::onLongPressed); }

Ref<UserReadedBooksCell> UserReadedBooksCell::initWithFrame(CGRect frame) {
  if (!QvBorderCollectionViewCell::initWithFrame(frame)) return nullptr;
  auto back = UIView::alloc()->initWithFrame(bounds());
  back->setBackgroundColor(UIColor::whiteColor());
  setBackgroundView(back);
  cover_ = UIImageView::alloc()->initWithFrame(CGRectZero);
  cover_->setContentMode(UIViewContentModeScaleAspectFill);
  cover_->setClipsToBounds(true);
  contentView()->addSubview(cover_);
  title_ = UILabel::alloc()->initWithFrame(CGRectZero);
  title_->setFont(AppFont(V(14, 16)));
  title_->setTextColor(RGB(51, 51, 51));
  contentView()->addSubview(title_);
  subTitle_ = UILabel::alloc()->initWithFrame(CGRectZero);
  subTitle_->setFont(AppFont(V(12, 14)));
  subTitle_->setTextColor(RGB(153, 153, 153));
  contentView()->addSubview(subTitle_);
  noRate_ = UILabel::alloc()->initWithFrame(CGRectZero);
  noRate_->setFont(AppFont(V(12, 14)));
  noRate_->setTextColor(RGB(153, 153, 153));
  noRate_->setText(L("STRING_PERSONAL_READED_BOOKS_NO_RATE"));
  contentView()->addSubview(noRate_);
  score_ = QVScorecard::alloc()->initWithFrame(CGRectMake(0, 0, 60, 10));
  score_->setStarSize(CGSizeMake(10, 10));
  score_->setup();
  score_->setUserInteractionEnabled(false);
  contentView()->addSubview(score_);
  auto press = UILongPressGestureRecognizer::alloc()->initWithTarget_action(self(), "onLongPressed:");
  addGestureRecognizer(press);
  return self();
}

void UserReadedBooksCell::layoutSubviews() {
  QvBorderCollectionViewCell::layoutSubviews();
  const CGSize size = bounds().size;
  cover_->setFrame(CGRectMake(15, std::round((size.height - 80) / 2), 60, 80));
  const CGFloat titleH = V(14, 16) + 4, subH = V(12, 14) + 4, rateH = V(12, 14) + 4;
  const CGFloat total = titleH + 8 + subH + 8 + rateH;
  const CGFloat top = std::round((size.height - total) / 2), w = std::max<CGFloat>(0, size.width - 15 - 90);
  title_->setFrame(CGRectMake(90, top, w, titleH));
  subTitle_->setFrame(CGRectMake(90, top + titleH + 8, w, subH));
  noRate_->setFrame(CGRectMake(90, top + titleH + 8 + subH + 8, w, rateH));
  score_->setFrame(CGRectMake(90, top + titleH + 8 + subH + 8, 60, 10));
}

Ref<NSString> UserReadedBooksCell::rolesText(const Ref<NSDictionary>& item) {
  std::string out;
  auto roles = item ? as<NSArray>(item->objectForKey("role"_ns)) : nullptr;
  if (roles)
    for (const id& o : *roles) {
      auto pair = as<NSArray>(o);
      if (!pair || pair->count() != 2) continue;
      auto name = idTextOf(pair->lastObject());
      if (name) out += name->utf8() + " ";
    }
  return NSString::fromUTF8(out);
}

void UserReadedBooksCell::buildCell(const Ref<NSDictionary>& item) {
  data_ = item;
  const bool blank = !item;
  for (const Ref<UIView>& v : std::initializer_list<Ref<UIView>>{cover_, title_, subTitle_}) v->setHidden(blank);
  if (blank) {
    noRate_->setHidden(true);
    score_->setHidden(true);
    return;
  }
  auto cover = as<NSString>(item->objectForKey("cover"_ns));
  auto placeholder = UIImage::imageNamed("bookcover_default"_ns);
  if (cover && cover->length())
    UIImageView_URLImage::setImageWithURL_placeholderImage(cover_, NSURL::URLWithString(cover), placeholder);
  else
    cover_->setImage(placeholder);
  cover_->setBackgroundColor(RGB(230, 230, 230));
  auto title = idTextOf(item->objectForKey("title"_ns));
  title_->setText(title ? title : NSString::string());
  subTitle_->setText(rolesText(item));
  auto rate = as<NSNumber>(item->objectForKey("rate"_ns));
  const bool rated = rate && !rate->isBool() && std::isfinite(rate->doubleValue());
  if (rated) score_->setScore(rate->integerValue());
  score_->setHidden(!rated);
  noRate_->setHidden(rated);
}

void UserReadedBooksCell::onLongPressed(const Ref<UIGestureRecognizer>& gesture) {
  if (!gesture || gesture->state() != UIGestureRecognizerStateBegan) return;
  if (auto d = delegate_.lock()) d->userReadedBooksCell_didLongPressed(self(), data_);
}

// ----------------------------------------------------------------- screen

void UserReadedBooksViewController::setPageOpener(PageOpener opener) {
  std::lock_guard lock(gOpenerMutex);
  gOpener = std::move(opener);
}

void UserReadedBooksViewController::registerMethods(NSMethodTable& t) {
  t.add("discoverUserReadedCountChanged:", &UserReadedBooksViewController::discoverUserReadedCountChanged);
  t.add("onBackButtonClick:", &UserReadedBooksViewController::onBackButtonClick);
}

Ref<UserReadedBooksViewController> UserReadedBooksViewController::init() {
  QVViewController::init();
  implements(&UICollectionViewDelegateFlowLayout::collectionView_layout_sizeForItemAtIndexPath,
             &UICollectionViewDelegateFlowLayout::collectionView_layout_referenceSizeForHeaderInSection,
             &UICollectionViewDelegateFlowLayout::collectionView_layout_minimumLineSpacingForSectionAtIndex,
             &UICollectionViewDelegateFlowLayout::collectionView_layout_minimumInteritemSpacingForSectionAtIndex,
             &UICollectionViewDelegate::collectionView_didSelectItemAtIndexPath,
             &UICollectionViewDataSource::numberOfSectionsInCollectionView,
             &UICollectionViewDataSource::collectionView_viewForSupplementaryElementOfKind_atIndexPath);
  return self();
}

UserReadedBooksViewController::~UserReadedBooksViewController() {
  id me(id(), static_cast<NSObject*>(this));
  NSNotificationCenter::defaultCenter()->removeObserver(me);
}

CGFloat UserReadedBooksViewController::userStateViewHeight() const {
  auto hub = AccountManager::sharedManager();
  auto settings = hub ? hub->userSetting() : nullptr;
  auto me = const_cast<UserReadedBooksViewController*>(this);
  const CGFloat w = isViewLoaded() ? me->view()->bounds().size.width : 0;
  return std::round(w / 2) + (settings && settings->autoSyncCloudShelf() ? 0 : 44);
}

void UserReadedBooksViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  percent_ = -1;
  auto v = view();
  v->setBackgroundColor(RGB(28, 49, 73));
  UIApplication::sharedApplication()->setStatusBarStyle(UIStatusBarStyleLightContent);
  const CGFloat W = v->bounds().size.width;
  const CGFloat B = QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(44, 56, 58) + 20;
  auto bar = UIView::alloc()->initWithFrame(CGRectMake(0, 0, W, B));
  bar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  v->addSubview(bar);
  const CGFloat S = V(38, 58);
  auto back = UIButton::buttonWithType(UIButtonTypeCustom);
  back->setFrame(CGRectMake(0, std::floor((B - 20 - S) / 2 + 20), S, S));
  back->setImage_forState(UIImage::imageNamed("v3_menu_back_normal"_ns), UIControlStateNormal);
  back->addTarget_action_forControlEvents(self(), "onBackButtonClick:", UIControlEventTouchUpInside);
  bar->addSubview(back);
  labelTitle_ = UILabel::alloc()->initWithFrame(CGRectMake(S, std::floor((B - 20 - S) / 2 + 20), W - S - V(60, 76), S));
  UILabel_QVExtend::changeFontFzlth(labelTitle_);
  labelTitle_->setTextAlignment(NSTextAlignmentCenter);
  labelTitle_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  auto hub = AccountManager::sharedManager();
  auto discover = hub ? hub->discoverManager() : nullptr;
  const long long count = discover ? std::max<long long>(0, discover->readedCount()) : 0;
  labelTitle_->setText(NSString::stringWithFormat(L("STRING_PERSONAL_READED_BOOKS")->utf8().c_str(), static_cast<long>(count)));
  bar->addSubview(labelTitle_);
  // The dark bar of the night-blue page, under the light status bar.
  UIView_QVExtend::makeGeneralToolbar_title_backButton(bar, 1, labelTitle_, back);

  layout_ = UICollectionViewFlowLayout::alloc()->init();
  layout_->setHeaderReferenceSize(CGSizeZero);
  layout_->setFooterReferenceSize(CGSizeZero);
  layout_->setMinimumLineSpacing(0);
  layout_->setMinimumInteritemSpacing(0);
  layout_->setSectionInset(UIEdgeInsetsZero);
  collectionView_ = UICollectionView::alloc()->initWithFrame_collectionViewLayout(
      CGRectMake(0, B, W, v->bounds().size.height - B), layout_);
  collectionView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  collectionView_->setBackgroundColor(UIColor::whiteColor());
  collectionView_->setAlwaysBounceVertical(true);
  collectionView_->setDataSource(std::static_pointer_cast<UICollectionViewDataSource>(self()));
  collectionView_->setDelegate(std::static_pointer_cast<UIScrollViewDelegate>(
      std::static_pointer_cast<UICollectionViewDelegateFlowLayout>(self())));
  collectionView_->registerClass_forCellWithReuseIdentifier<UserReadedBooksCell>(kUserReadedBooksCellReusedIdentifier);
  collectionView_->registerClass_forCellWithReuseIdentifier<UserReadedStatCell>(kUserReadedStatCellReusedIdentifier);
  collectionView_->registerClass_forSupplementaryViewOfKind_withReuseIdentifier<UserReadedBooksSectionCell>(
      UICollectionElementKindSectionHeader, kUserReadedBooksSectionCellReusedIdentifier);
  v->insertSubview_belowSubview(collectionView_, bar);
  auto pulled = UIView::alloc()->initWithFrame(CGRectMake(0, -collectionView_->bounds().size.height, W,
                                                          collectionView_->bounds().size.height));
  pulled->setBackgroundColor(RGB(28, 49, 73));
  pulled->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  collectionView_->addSubview(pulled);

  Weak<UserReadedBooksViewController> weak = self();
  Fetch::setRefreshHeader(collectionView_, QVRefreshHeader::refreshHeaderWithRefreshBlock([weak] {
                            if (auto me = weak.lock()) me->refreshReadedBooks();
                          }));
  auto footer = QVRefreshFooter::refreshFooterWithRefreshBlock([weak] {
    if (auto me = weak.lock()) me->asyncReadedBooks();
  });
  Fetch::setRefreshFooter(collectionView_, footer);
  footer->setHidden(true);
  Fetch::setResultDefault(collectionView_);
  Fetch::setResultInsets(collectionView_, UIEdgeInsets{userStateViewHeight(), 0, 0, 0});
  struct {
    NSInteger status;
    const char *title, *info;
  } texts[] = {{2, "STRING_PERSONAL_READED_BOOKS_EMPTY_MAIN_INFO", "STRING_PERSONAL_READED_BOOKS_EMPTY_SUB_INFO"},
               {3, "SOCIAL_DATA_LOADING_FAILED", "SOCIAL_DATA_LOADING_RETRY_NOTICE"},
               {4, "STRING_FETCH_DATA_NETWORK_ERROR_TITLE", "STRING_FETCH_DATA_NETWORK_ERROR_INFO"}};
  for (const auto& t : texts) {
    Fetch::setResultTitle_forStatus(collectionView_, L(t.title), t.status);
    Fetch::setResultInfo_forStatus(collectionView_, L(t.info), t.status);
  }
  Fetch::setFetchStatus(collectionView_, 0);
  NSNotificationCenter::defaultCenter()->addObserver_selector_name_object(
      self(), "discoverUserReadedCountChanged:", DiscoverUserReadedCountChangedNotification, nullptr);
  if (auto header = as<QVRefreshHeader>(Fetch::refreshHeader(collectionView_))) header->beginRefreshing();
}

void UserReadedBooksViewController::viewWillLayoutSubviews() {
  if (layout_) layout_->invalidateLayout();
}

void UserReadedBooksViewController::refreshReadedBooks() {
  auto hub = AccountManager::sharedManager();
  if (auto stats = hub ? hub->readingStats() : nullptr) stats->checkCommitData();
  auto discover = hub ? hub->discoverManager() : nullptr;
  if (!discover) return fetchFailed();
  Weak<UserReadedBooksViewController> weak = self();
  discover->asyncGetReadedBookWithTimeStamp_completion(0, [weak](const Ref<NSDictionary>& answer) {
    auto me = weak.lock();
    if (!me) return;
    if (answer) me->processData_isAppend(answer, false);
    else me->fetchFailed();
  });
}

void UserReadedBooksViewController::asyncReadedBooks() {
  if (!hasMoreData_) return;
  auto hub = AccountManager::sharedManager();
  auto discover = hub ? hub->discoverManager() : nullptr;
  if (!discover) return fetchFailed();
  Weak<UserReadedBooksViewController> weak = self();
  discover->asyncGetReadedBookWithTimeStamp_completion(timeInterval_, [weak](const Ref<NSDictionary>& answer) {
    auto me = weak.lock();
    if (!me) return;
    if (answer) me->processData_isAppend(answer, true);
    else me->fetchFailed();
  });
}

Ref<NSString> UserReadedBooksViewController::timeKey(const Ref<NSDictionary>& item) {
  const double t = ReadTime(item);
  // Before year 10000: a month is "yyyy-MM".
  auto key = t > 0 && t < 253402300800.0 ? QVUtility::utcTime(t) : nullptr;
  if (key && key->compare(NSString::fromUTF8(kOlderReads)) == NSOrderedDescending) return key;
  return NSString::fromUTF8(kOlderReads);
}

void UserReadedBooksViewController::processData_isAppend(const Ref<NSDictionary>& answer, bool append) {
  // Grouped on copies: the shown months are not touched off the main thread.
  auto start = NSMutableDictionary::dictionary();
  if (append) {
    auto keys = dictBooks_->allKeys();
    for (const id& k : *keys) start->setObject_forKey(NSMutableArray::arrayWithArray(as<NSArray>(dictBooks_->objectForKey(k))), as<NSString>(k));
  }
  Weak<UserReadedBooksViewController> weak = self();
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_BACKGROUND, 0), [weak, answer, start] {
    auto data = as<NSArray>(answer->objectForKey("data"_ns));
    double last = 0;
    if (data)
      for (const id& o : *data) {
        auto item = as<NSDictionary>(o);
        if (!item) continue;
        auto key = timeKey(item);
        auto month = as<NSMutableArray>(start->objectForKey(key));
        if (!month) {
          month = NSMutableArray::array();
          start->setObject_forKey(month, key);
        }
        month->addObject(item);
        last = ReadTime(item);
      }
    auto more = as<NSNumber>(answer->objectForKey("more"_ns));
    const bool hasMore = more && more->boolValue();
    dispatch_async(dispatch_get_main_queue(), [weak, start, hasMore, last] {
      auto me = weak.lock();
      if (!me) return;
      auto hub = AccountManager::sharedManager();
      auto stats = hub ? hub->readingStats() : nullptr;
      me->percent_ = stats ? stats->rankingRatio() : 0;
      me->dictBooks_ = start;
      auto keys = start->allKeys();
      std::vector<std::string> sorted;
      for (const id& k : *keys) sorted.push_back(as<NSString>(k)->utf8());
      std::sort(sorted.rbegin(), sorted.rend());
      me->times_ = NSMutableArray::array();
      for (const auto& k : sorted) me->times_->addObject(NSString::fromUTF8(k));
      me->hasMoreData_ = hasMore;
      me->timeInterval_ = last - 1;
      ++me->answers_;
      UIView_QVExtend::qvHideHUD(me->view());
      if (auto h = as<QVPullRefreshComponent>(Fetch::refreshHeader(me->collectionView_))) h->endRefreshing();
      if (auto f = as<QVPullRefreshComponent>(Fetch::refreshFooter(me->collectionView_))) {
        f->endRefreshing();
        f->setHidden(!me->hasMoreData_);
      }
      me->collectionView_->reloadData();
      Fetch::setFetchStatus(me->collectionView_, me->times_->count() ? 1 : 2);
    });
  });
}

void UserReadedBooksViewController::fetchFailed() {
  ++answers_;
  UIView_QVExtend::qvHideHUD(view());
  if (dictBooks_->count() == 0) Fetch::setFetchStatus(collectionView_, QVUtility::isConnectToNetwork() ? 3 : 4);
  if (auto h = as<QVPullRefreshComponent>(Fetch::refreshHeader(collectionView_))) h->endRefreshing();
  if (auto f = as<QVPullRefreshComponent>(Fetch::refreshFooter(collectionView_))) {
    f->endRefreshing();
    f->setHidden(!hasMoreData_);
  }
  collectionView_->reloadData();
}

void UserReadedBooksViewController::discoverUserReadedCountChanged(const Ref<NSNotification>& note) {
  auto info = note ? note->userInfo() : nullptr;
  auto count = info ? as<NSNumber>(info->objectForKey("count"_ns)) : nullptr;
  labelTitle_->setText(NSString::stringWithFormat(L("STRING_PERSONAL_READED_BOOKS")->utf8().c_str(),
                                                  static_cast<long>(count ? std::max<long long>(0, count->longLongValue()) : 0)));
}

void UserReadedBooksViewController::onBackButtonClick(const id&) {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

Ref<NSArray> UserReadedBooksViewController::booksOf(NSInteger section) const {
  if (section < 1 || static_cast<NSUInteger>(section) > times_->count()) return nullptr;
  return as<NSArray>(dictBooks_->objectForKey(times_->objectAtIndex(static_cast<NSUInteger>(section - 1))));
}

NSInteger UserReadedBooksViewController::numberOfSectionsInCollectionView(const Ref<UICollectionView>&) {
  return 1 + static_cast<NSInteger>(times_->count());
}

NSInteger UserReadedBooksViewController::collectionView_numberOfItemsInSection(const Ref<UICollectionView>&,
                                                                              NSInteger section) {
  if (section == 0) return 1;
  auto books = booksOf(section);
  const NSInteger n = books ? static_cast<NSInteger>(books->count()) : 0;
  // An even two-column grid on the iPad.
  return QVLayoutBase::isPadIdiom() && n % 2 ? n + 1 : n;
}

Ref<UICollectionViewCell> UserReadedBooksViewController::collectionView_cellForItemAtIndexPath(
    const Ref<UICollectionView>& view, const Ref<NSIndexPath>& path) {
  if (path->section() == 0) {
    auto cell = as<UserReadedStatCell>(
        view->dequeueReusableCellWithReuseIdentifier_forIndexPath(kUserReadedStatCellReusedIdentifier, path));
    if (cell) {
      cell->setDelegate(std::static_pointer_cast<UserReadedStatCellDelegate>(self()));
      cell->setPercent(percent_);
    }
    return cell;
  }
  auto cell = as<UserReadedBooksCell>(
      view->dequeueReusableCellWithReuseIdentifier_forIndexPath(kUserReadedBooksCellReusedIdentifier, path));
  if (!cell) return nullptr;
  auto books = booksOf(path->section());
  const NSInteger row = path->row();
  auto item = books && row < static_cast<NSInteger>(books->count()) ? as<NSDictionary>(books->objectAtIndex(row)) : nullptr;
  cell->buildCell(item);
  cell->setDelegate(std::static_pointer_cast<UserReadedCellDelegate>(self()));
  if (QVLayoutBase::isPadIdiom()) cell->setCellBorder(4 | (row < 2 ? 1 : 0) | (row % 2 == 0 ? 8 : 0));
  else cell->setCellBorder(0);
  return cell;
}

Ref<UICollectionReusableView> UserReadedBooksViewController::collectionView_viewForSupplementaryElementOfKind_atIndexPath(
    const Ref<UICollectionView>& view, const Ref<NSString>& kind, const Ref<NSIndexPath>& path) {
  auto head = as<UserReadedBooksSectionCell>(view->dequeueReusableSupplementaryViewOfKind_withReuseIdentifier_forIndexPath(
      kind, kUserReadedBooksSectionCellReusedIdentifier, path));
  if (head && path->section() >= 1 && static_cast<NSUInteger>(path->section()) <= times_->count())
    head->setText(as<NSString>(times_->objectAtIndex(static_cast<NSUInteger>(path->section() - 1))));
  return head;
}

CGSize UserReadedBooksViewController::collectionView_layout_sizeForItemAtIndexPath(const Ref<UICollectionView>& view,
                                                                                  const Ref<UICollectionViewLayout>&,
                                                                                  const Ref<NSIndexPath>& path) {
  const CGFloat w = view->bounds().size.width;
  if (path->section() == 0) return CGSizeMake(w, userStateViewHeight());
  return QVLayoutBase::isPadIdiom() ? CGSizeMake(std::floor(w / 2), 110) : CGSizeMake(w, 95);
}

CGSize UserReadedBooksViewController::collectionView_layout_referenceSizeForHeaderInSection(
    const Ref<UICollectionView>& view, const Ref<UICollectionViewLayout>&, NSInteger section) {
  return section == 0 ? CGSizeZero : CGSizeMake(view->bounds().size.width, 40);
}

Ref<NSString> UserReadedBooksViewController::storePageURL(const Ref<NSDictionary>& answer, bool pad) {
  auto root = QVServerURL::sharedInstance()->apiRoot();
  auto source = answer ? idTextOf(answer->objectForKey("source"_ns)) : nullptr;
  auto bookID = answer ? idTextOf(answer->objectForKey("id"_ns)) : nullptr;
  if (!root || !source || !bookID) return nullptr;
  return NSString::stringWithFormat(pad ? "%@hd/book/0?source=%@&source_id=%@" : "%@hs/book/0?source=%@&source_id=%@",
                                    root, NSString::fromUTF8(NSString_QvExtend::qvUnreservedEscaped(source)),
                                    NSString::fromUTF8(NSString_QvExtend::qvUnreservedEscaped(bookID)));
}

void UserReadedBooksViewController::collectionView_didSelectItemAtIndexPath(const Ref<UICollectionView>&,
                                                                           const Ref<NSIndexPath>& path) {
  auto books = booksOf(path->section());
  if (!books || path->row() >= static_cast<NSInteger>(books->count())) return;
  auto item = as<NSDictionary>(books->objectAtIndex(path->row()));
  auto bookID = item ? idTextOf(item->objectForKey("id"_ns)) : nullptr;
  auto hub = AccountManager::sharedManager();
  auto discover = hub ? hub->discoverManager() : nullptr;
  if (!bookID || !discover) return;
  UIView_QVExtend::qvShowHUD(view(), L("STRING_LOADING"));
  Weak<UserReadedBooksViewController> weak = self();
  discover->asyncGetBookUrlWithId_completion(bookID, [weak](const Ref<NSDictionary>& answer) {
    auto me = weak.lock();
    if (!me) return;
    UIView_QVExtend::qvHideHUD(me->view());
    auto url = storePageURL(answer, QVLayoutBase::isPadIdiom());
    if (!url) return;
    PageOpener opener;
    {
      std::lock_guard lock(gOpenerMutex);
      opener = gOpener;
    }
    if (opener) opener(me, url, NSString::string());
  });
}

void UserReadedBooksViewController::userReadedStatCell_didGotoStatClicked(const Ref<UserReadedStatCell>&, const id&) {
  if (auto nav = navigationController())
    nav->pushViewController_animated(UserReadingStatViewController::alloc()->init(), true);
}

void UserReadedBooksViewController::userReadedStatCell_didSyncDataClicked(const Ref<UserReadedStatCell>&, const id&) {
  auto hub = AccountManager::sharedManager();
  if (auto settings = hub ? hub->userSetting() : nullptr) {
    settings->setAutoSyncCloudShelf(!settings->autoSyncCloudShelf());
    settings->save();
  }
  layout_->invalidateLayout();
  collectionView_->reloadData();
}

void UserReadedBooksViewController::userReadedBooksCell_didLongPressed(const Ref<UserReadedBooksCell>&,
                                                                      const Ref<NSDictionary>& item) {
  if (!item || !idTextOf(item->objectForKey("id"_ns))) return;
  Weak<UserReadedBooksViewController> weak = self();
  QVAlertViewController::alertViewWithTitle_message_cancelButtonTitle_otherButtonTitles_onDismiss_onCancel(
      L("STRING_READED_DELETE_TITLE"), L("STRING_READED_DELETE_CONFIRM"), L("STRING_CANCEL"), NSArray::of({L("STRING_OK")}),
      [weak, item](int32_t) {
        if (auto me = weak.lock()) me->removeItem(item);
      },
      [] {});
}

void UserReadedBooksViewController::removeItem(const Ref<NSDictionary>& item) {
  auto hub = AccountManager::sharedManager();
  auto discover = hub ? hub->discoverManager() : nullptr;
  if (!discover) return;
  UIView_QVExtend::qvShowHUD(view(), L("STRING_DELETING"));
  Weak<UserReadedBooksViewController> weak = self();
  discover->asyncDeleteReadedBookWithId_completion(idTextOf(item->objectForKey("id"_ns)), [weak, item](bool ok) {
    auto me = weak.lock();
    if (!me) return;
    UIView_QVExtend::qvHideHUD(me->view());
    if (!ok) return UIView_QVExtend::qvShowStaticHUD_duration(me->view(), L("STRING_DELETE_FAILED"), 1.5f);
    auto key = timeKey(item);
    auto month = as<NSMutableArray>(me->dictBooks_->objectForKey(key));
    if (month && month->count() <= 1) {
      me->dictBooks_->removeObjectForKey(key);
      me->times_->removeObject(key);
    } else if (month) {
      month->removeObject(item);
    }
    me->collectionView_->reloadData();
  });
}
