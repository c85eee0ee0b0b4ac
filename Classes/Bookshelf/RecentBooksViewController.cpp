#include "Classes/Bookshelf/Header/RecentBooksViewController.h"

#include <cmath>
#include <deque>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Categories/Header/NSBundle_QvLocalized.h"
#include "Classes/BaseModule/Categories/Header/QVControls_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/Bookshelf/Header/BookShelfViewController.h"
#include "Classes/Bookshelf/ShelfItems.h"
#include "Classes/Cloud/Header/LocalBookUploadManager.h"
#include "Classes/Library/Header/BookManager.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Graphics/Header/UIColor.h"
#include "Platform/UIKit/Header/UIApplication.h"
#include "Platform/UIKit/Header/UILabel.h"

namespace {

using NSBundle_QvLocalized::Localized;
bool Portrait(UIInterfaceOrientation o) {
  return o == UIInterfaceOrientationPortrait || o == UIInterfaceOrientationPortraitUpsideDown;
}
}  // namespace

// ------------------------------------------------------------ one cover

void RecentBookCoverView::buildWithBookInfo(const Ref<BookInfo>& book) {
  bookInfo_ = book;
  if (coverCellView_) coverCellView_->removeFromSuperview();
  const CGSize s = bounds().size;
  coverCellView_ = BookCoverCellView::alloc();
  coverCellView_->initWithFrame(CGRectMake(-4, -2, s.width + 8, s.height + 8));
  coverCellView_->setUserInteractionEnabled(false);
  coverCellView_->buildWithBookInfo(book);
  if (coverCellView_->maskView()) coverCellView_->maskView()->setHidden(true);
  setClipsToBounds(true);
  addSubview(coverCellView_);
}

Ref<UIView> RecentBookCoverView::coverView() const { return coverCellView_ ? coverCellView_->coverView() : nullptr; }
void RecentBookCoverView::updateStatus() {
  if (coverCellView_) coverCellView_->setStatusIndicator();
}
void RecentBookCoverView::reloadCover() {
  if (coverCellView_) coverCellView_->reloadCover();
}

// ------------------------------------------------------------ the strip

void RecentBooksViewController::registerMethods(NSMethodTable& t) {
  t.add("onTap:", &RecentBooksViewController::onTap);
  t.add("onLongPress:", &RecentBooksViewController::onLongPress);
  t.add("onRecentBooksUpdated:", &RecentBooksViewController::onRecentBooksUpdated);
  t.add("onAddDownloadTaskToQueue:", &RecentBooksViewController::onAddDownloadTaskToQueue);
  t.add("onDownloadTaskDidStart:", &RecentBooksViewController::onDownloadTaskDidStart);
  t.add("onDownloadTaskDidReceiveBytes:", &RecentBooksViewController::onDownloadTaskDidReceiveBytes);
  t.add("onDownloadTaskDidFinish:", &RecentBooksViewController::onDownloadTaskDidFinish);
  t.add("onDownloadTaskDidFailed:", &RecentBooksViewController::onDownloadTaskDidFailed);
  t.add("onUploadingStatusChanged:", &RecentBooksViewController::onUploadingStatusChanged);
}

Ref<RecentBooksViewController> RecentBooksViewController::init() {
  UIViewController::init();
  auto center = NSNotificationCenter::defaultCenter();
  const std::pair<const char*, Ref<NSString>> names[] = {
      {"onRecentBooksUpdated:", kSorvelRecentBooksSynchronized},
      {"onAddDownloadTaskToQueue:", DownloadManagerWillAddDownloadToQueueNotification},
      {"onDownloadTaskDidStart:", DownloadManagerDidStartDownloadNotification},
      {"onDownloadTaskDidReceiveBytes:", DownloadManagerDidReceiveBytesNotification},
      {"onDownloadTaskDidFinish:", DownloadManagerDidFinishDownloadNotification},
      {"onDownloadTaskDidFailed:", DownloadManagerDidFailedDownloadNotification},
      {"onUploadingStatusChanged:", kCloudShelfUploadedFile},
  };
  for (const auto& [sel, name] : names) center->addObserver_selector_name_object(self(), sel, name, nullptr);
  return self();
}

RecentBooksViewController::~RecentBooksViewController() = default;

CGSize RecentBooksViewController::coverSize() {
  return CGSizeMake(QVLayoutBase::getValueByIPhone_iphone6_iphone6plus_ipad(84, 90, 96, 135),
                    QVLayoutBase::getValueByIPhone_iphone6_iphone6plus_ipad(112, 120, 128, 180));
}

CGFloat RecentBooksViewController::scaleForIndex(NSUInteger i) {
  return 1 - 0.15 * (std::ceil(i / 2.0) - 1);
}

void RecentBooksViewController::viewDidLoad() {
  UIViewController::viewDidLoad();
  view()->setBackgroundColor(UIColor::colorWithWhite_alpha(229 / 255.0, 1));
  UIView_QVExtend::setBorderWithColor_style(view(), UIColor::colorWithWhite_alpha(194 / 255.0, 1), 4);
  containerView_ = UIView::alloc()->initWithFrame(view()->bounds());
  containerView_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                                      UIViewAutoresizingFlexibleTopMargin);
  view()->insertSubview_atIndex(containerView_, 0);
  shadowView_ = UIView::alloc()->initWithFrame(containerView_->bounds());
  shadowView_->setUserInteractionEnabled(false);
  containerView_->addSubview(shadowView_);
  tapGesture_ = std::static_pointer_cast<UITapGestureRecognizer>(
      UITapGestureRecognizer::alloc()->initWithTarget_action(self(), "onTap:"));
  tapGesture_->setDelegate(Weak<UIGestureRecognizerDelegate>(self()));
  containerView_->addGestureRecognizer(tapGesture_);
  longGesture_ = std::static_pointer_cast<UILongPressGestureRecognizer>(
      UILongPressGestureRecognizer::alloc()->initWithTarget_action(self(), "onLongPress:"));
  longGesture_->setDelegate(Weak<UIGestureRecognizerDelegate>(self()));
  containerView_->addGestureRecognizer(longGesture_);
  if (QVLayoutBase::isPadIdiom())
    maxNumberOfItems_ = Portrait(UIApplication::sharedApplication()->statusBarOrientation()) ? 5 : 6;
  else
    maxNumberOfItems_ = 4;
}

void RecentBooksViewController::viewDidLayoutSubviews() {
  UIViewController::viewDidLayoutSubviews();
  layoutRecentBooks();
}

void RecentBooksViewController::willRotateToInterfaceOrientation_duration(UIInterfaceOrientation o, NSTimeInterval) {
  if (!QVLayoutBase::isPadIdiom()) return;
  maxNumberOfItems_ = Portrait(o) ? 5 : 6;
  loadData();
}

void RecentBooksViewController::loadData() {
  ++loads_;
  view();
  for (const id& c : *cells_) as<UIView>(c)->removeFromSuperview();
  cells_ = NSMutableArray::array();
  auto d = delegate_.lock();
  auto books = d ? d->recentBookInfosForRecentBooksViewController(self()) : nullptr;
  const CGSize s = coverSize();
  if (books) {
    for (const id& item : *books) {
      if (static_cast<int64_t>(cells_->count()) >= maxNumberOfItems_) break;
      auto book = as<BookInfo>(item);
      if (!book) continue;
      auto cover = RecentBookCoverView::alloc();
      cover->initWithFrame(CGRectMake(0, 0, s.width, s.height));
      cover->buildWithBookInfo(book);
      cells_->addObject(cover);
      containerView_->addSubview(cover);
    }
  }
  layoutRecentBooks();
  if (cells_->count() == 0 && !emptyView_) buildEmptyView();
  if (emptyView_) emptyView_->setHidden(cells_->count() != 0);
}

void RecentBooksViewController::buildEmptyView() {
  const CGRect b = view()->bounds();
  emptyView_ = UIView::alloc()->initWithFrame(b);
  emptyView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  auto image = UIImage::imageNamed("v4_bookshelf_no_recent"_ns);
  const CGSize is = image ? image->size() : CGSizeZero;
  auto picture = UIImageView::alloc()->initWithImage(image);
  const CGFloat x = std::round((b.size.width - is.width) / 2), y = std::round((b.size.height - is.height) / 2);
  picture->setFrame(CGRectMake(x, y, is.width, is.height));
  picture->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
  emptyView_->addSubview(picture);
  auto label = UILabel::alloc()->initWithFrame(CGRectMake(0, y + is.height, b.size.width, b.size.height - y - is.height));
  label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  label->setTextAlignment(NSTextAlignmentCenter);
  UILabel_QVExtend::changeFontFzlth(label);
  UILabel_QVExtend::changeFontSize(label, QVLayoutBase::getValuebyIPhone_iPad(14, 16));
  label->setTextColor(UIColor::colorWithWhite_alpha(0.6, 1));
  label->setText(Localized("STRING_BOOKSHELF_RECENT_BOOKS_LABEL"));
  emptyView_->addSubview(label);
  view()->addSubview(emptyView_);
}

void RecentBooksViewController::layoutRecentBooks() {
  if (!isViewLoaded()) return;
  const NSUInteger n = cells_->count();
  if (n == 0) {
    regenerateShadow();
    return;
  }
  const CGSize s = coverSize();
  const CGFloat H = view()->bounds().size.height, Wv = view()->bounds().size.width;
  const CGFloat g = QVLayoutBase::getValueByIPhone_iphone6_iphone6plus_ipad_ipadMini(-20, -12, -8, -20, -20);
  // Odd covers go on the right, even ones on the left, each further out.
  std::deque<NSUInteger> order;
  for (NSUInteger i = 0; i < n; ++i) {
    if (i % 2) order.push_back(i);
    else order.push_front(i);
  }
  for (NSUInteger i = 0; i < n; ++i) containerView_->sendSubviewToBack(cells_->objectAtIndexAs<UIView>(i));
  CGFloat x = 0, total = 0;
  for (NSUInteger k = 0; k < order.size(); ++k) {
    const NSUInteger i = order[k];
    auto cover = cells_->objectAtIndexAs<UIView>(i);
    const CGFloat scale = scaleForIndex(i);
    const CGFloat w = s.width * scale, h = s.height * scale;
    cover->setTransform(CGAffineTransformIdentity);
    cover->setFrame(CGRectMake(0, 0, s.width, s.height));
    cover->setTransform(CGAffineTransformMakeScale(scale, scale));
    cover->setCenter(CGPointMake(x + w / 2, H - h / 2));
    x += w + g;
    total += w;
  }
  total += (static_cast<CGFloat>(n) - 1) * g;
  containerView_->setFrame(CGRectMake(std::round((Wv - total) / 2), 0, total, H));
  regenerateShadow();
}

CGRect RecentBooksViewController::coverRectInContainer(const Ref<RecentBookCoverView>& cover) const {
  auto image = cover->coverView();
  if (!image) return cover->frame();
  return image->convertRect_toView(image->bounds(), containerView_);
}

void RecentBooksViewController::regenerateShadow() {
  ++shadowRegenerations_;
  if (!shadowView_) return;
  for (const id& v : ShelfItems(shadowView_->subviews())) as<UIView>(v)->removeFromSuperview();
  shadowView_->setFrame(containerView_->bounds());
  auto left = UIImage::imageNamed("v4_bookshelf_shadow_left"_ns);
  auto right = UIImage::imageNamed("v4_bookshelf_shadow_right"_ns);
  if (left) left = left->stretchableImageWithLeftCapWidth_topCapHeight(0, 0);
  if (right) right = right->stretchableImageWithLeftCapWidth_topCapHeight(0, 0);
  const CGFloat sw = right ? right->size().width : 10;
  const NSUInteger n = cells_->count();
  auto coverOf = [this](NSUInteger i) { return cells_->objectAtIndexAs<RecentBookCoverView>(i); };
  for (NSUInteger i = 0; i < n; ++i) {
    auto cover = coverOf(i);
    if (cover->isHidden()) continue;
    const CGRect C = coverRectInContainer(cover);
    const NSUInteger j = i % 2 == 0 ? i + 1 : i + 2;
    if (j < n) {
      auto next = coverOf(j);
      if (next->isHidden()) continue;
      const CGRect hit = CGRectIntersection(CGRectMake(CGRectGetMaxX(C), C.origin.y, sw, C.size.height),
                                            coverRectInContainer(next));
      if (!CGRectIsNull(hit) && !CGRectIsEmpty(hit)) {
        auto v = UIImageView::alloc()->initWithImage(left);
        v->setFrame(hit);
        shadowView_->addSubview(v);
      }
    }
    const NSUInteger k = i % 2 == 0 ? i + 2 : i + 1;
    if (k < n && !coverOf(k)->isHidden()) {
      const CGRect hit = CGRectIntersection(CGRectMake(C.origin.x - sw, C.origin.y, sw, C.size.height),
                                            coverRectInContainer(coverOf(k)));
      if (!CGRectIsNull(hit) && !CGRectIsEmpty(hit)) {
        auto v = UIImageView::alloc()->initWithImage(right);
        v->setFrame(hit);
        shadowView_->addSubview(v);
      }
    }
  }
  containerView_->bringSubviewToFront(shadowView_);
}

Ref<RecentBookCoverView> RecentBooksViewController::coverAt(CGPoint p) const {
  for (const id& c : *cells_) {
    auto cover = as<RecentBookCoverView>(c);
    if (!cover || cover->isHidden()) continue;
    const CGPoint local = containerView_->convertPoint_toView(p, cover);
    if (CGRectContainsPoint(cover->bounds(), local)) return cover;
  }
  return nullptr;
}

void RecentBooksViewController::onTap(const Ref<UIGestureRecognizer>& g) {
  if (!g) return;
  auto cover = coverAt(g->locationInView(containerView_));
  if (auto d = delegate_.lock(); d && cover) d->recentBooksViewController_didClickCell_withBookInfo(self(), cover, cover->bookInfo());
}

void RecentBooksViewController::onLongPress(const Ref<UIGestureRecognizer>& g) {
  if (!g || g->state() != UIGestureRecognizerStateBegan) return;
  auto cover = coverAt(g->locationInView(containerView_));
  if (auto d = delegate_.lock(); d && cover)
    d->recentBooksViewController_didLongPressCell_withBookInfo(self(), cover, cover->bookInfo());
  // Ends this press.
  g->setEnabled(false);
  g->setEnabled(true);
}

Ref<RecentBookCoverView> RecentBooksViewController::cellForNotification(const Ref<NSNotification>& note) {
  auto info = note ? note->userInfo() : nullptr;
  auto book = info ? info->objectForKeyAs<BookInfo>("BookInfo"_ns) : nullptr;
  if (!book) return nullptr;
  for (const id& c : *cells_)
    if (auto cover = as<RecentBookCoverView>(c); cover && cover->bookInfo() == book) return cover;
  return nullptr;
}

Ref<RecentBookCoverView> RecentBooksViewController::cellForFileName(const Ref<NSString>& name) {
  if (!name) return nullptr;
  for (const id& c : *cells_)
    if (auto cover = as<RecentBookCoverView>(c); cover && cover->bookInfo() && NSStringsEqual(cover->bookInfo()->bookURL(), name))
      return cover;
  return nullptr;
}

void RecentBooksViewController::onRecentBooksUpdated(const Ref<NSNotification>&) { loadData(); }
void RecentBooksViewController::onAddDownloadTaskToQueue(const Ref<NSNotification>& note) {
  if (auto c = cellForNotification(note)) c->updateStatus();
}
void RecentBooksViewController::onDownloadTaskDidStart(const Ref<NSNotification>& note) {
  if (auto c = cellForNotification(note)) c->updateStatus();
}
void RecentBooksViewController::onDownloadTaskDidReceiveBytes(const Ref<NSNotification>& note) {
  if (auto c = cellForNotification(note)) c->updateStatus();
}
void RecentBooksViewController::onDownloadTaskDidFinish(const Ref<NSNotification>& note) {
  if (auto c = cellForNotification(note)) {
    c->reloadCover();
    c->updateStatus();
  }
}
void RecentBooksViewController::onDownloadTaskDidFailed(const Ref<NSNotification>& note) {
  if (auto c = cellForNotification(note)) c->updateStatus();
}

void RecentBooksViewController::onUploadingStatusChanged(const Ref<NSNotification>& note) {
  auto info = note ? note->userInfo() : nullptr;
  auto name = info ? info->objectForKeyAs<NSString>("name"_ns) : nullptr;
  auto status = info ? info->objectForKeyAs<NSNumber>("status"_ns) : nullptr;
  auto hub = AccountManager::sharedManager();
  auto lib = hub ? hub->bookManager() : nullptr;
  auto book = lib && name ? lib->getBookInfoByFileName(name) : nullptr;
  if (!book || !status) return;
  book->setUploadStatus(status->integerValue());
  if (auto c = cellForFileName(name)) c->updateStatus();
}
