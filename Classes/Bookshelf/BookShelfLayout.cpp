#include "Classes/Bookshelf/Header/BookShelfLayout.h"

#include <cmath>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/Bookshelf/Header/BookCoverCellView.h"
#include "Classes/Bookshelf/Header/BookShelfCollectionViewCell.h"
#include "Classes/Bookshelf/Header/GroupCellView.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Foundation/Header/NSRunLoop.h"
#include "Platform/UIKit/Header/UIApplication.h"

namespace {
const char kScrollInfoKey = 0;
const Ref<NSString> kDirectionKey = "kScrollingDirectionKey"_ns;
constexpr double kLift = 1.1;
constexpr double kHover = 0.3;

CGPoint Add(CGPoint a, CGPoint b) { return CGPointMake(a.x + b.x, a.y + b.y); }
CGPoint Sub(CGPoint a, CGPoint b) { return CGPointMake(a.x - b.x, a.y - b.y); }

NSInteger DirectionOf(const Ref<CADisplayLink>& link) {
  auto info = CADisplayLink_Scroll::scrollUserInfo(link);
  auto n = info ? as<NSNumber>(info->objectForKey(kDirectionKey)) : nullptr;
  return n ? n->integerValue() : kShelfScrollNone;
}
}  // namespace

void CADisplayLink_Scroll::setScrollUserInfo(const Ref<CADisplayLink>& link, const Ref<NSDictionary>& info) {
  if (link) link->setAssociatedObject(&kScrollInfoKey, info);
}

Ref<NSDictionary> CADisplayLink_Scroll::scrollUserInfo(const Ref<CADisplayLink>& link) {
  return link ? as<NSDictionary>(link->associatedObject(&kScrollInfoKey)) : nullptr;
}

Ref<UIView> UICollectionViewCell_Shelf::cellSnapshotView(const Ref<UICollectionViewCell>& cell) {
  if (!cell) return nullptr;
  if (auto shelf = as<BookShelfCollectionViewCell>(cell)) {
    if (auto cover = std::dynamic_pointer_cast<BookCoverCellView>(shelf->coverCell());
        cover && shelf->cellType() != kShelfCellTypeGroup) {
      return cover->getBookCoverCellView();
    }
    if (auto group = std::dynamic_pointer_cast<GroupCellView>(shelf->groupCell());
        group && shelf->cellType() == kShelfCellTypeGroup)
      return group->getGroupCellView();
  }
  return cell->snapshotViewAfterScreenUpdates(true);
}

void BookShelfLayout::registerMethods(NSMethodTable& t) {
  t.add("handleLongPressGesture:", &BookShelfLayout::handleLongPressGesture);
  t.add("handleScroll:", &BookShelfLayout::handleScroll);
}

Ref<BookShelfLayout> BookShelfLayout::init() {
  UICollectionViewFlowLayout::init();
  setDefaults();
  return self();
}

BookShelfLayout::~BookShelfLayout() {
  if (displayLink_) displayLink_->invalidate();
  if (cellStatusTimer_) cellStatusTimer_->invalidate();
  if (resignObserver_) NSNotificationCenter::defaultCenter()->removeObserver(resignObserver_);
}

void BookShelfLayout::setDefaults() {
  scrollingSpeed_ = 300;
  scrollingTriggerEdgeInsets_ = UIEdgeInsetsMake(50, 50, 50, 50);
}

Ref<ShelfCollectionViewDelegateFlowLayout> BookShelfLayout::delegate() const {
  if (auto d = delegate_.lock()) return d;
  auto cv = collectionView();
  return cv ? std::dynamic_pointer_cast<ShelfCollectionViewDelegateFlowLayout>(cv->collectionDelegate().lock()) : nullptr;
}

Ref<ShelfCollectionViewDataSource> BookShelfLayout::dataSource() const {
  auto cv = collectionView();
  return cv ? std::dynamic_pointer_cast<ShelfCollectionViewDataSource>(cv->dataSource().lock()) : nullptr;
}

void BookShelfLayout::attach(const Ref<UICollectionView>& view) {
  const bool had = collectionView() != nullptr;
  UICollectionViewFlowLayout::attach(view);
  if (view) {
    if (!had) setupCollectionView();
  } else if (had) {
    invalidatesScrollTimer();
    tearDownCollectionView();
  }
}

void BookShelfLayout::setupCollectionView() {
  if (resignObserver_) return;
  Weak<BookShelfLayout> weak = self();
  resignObserver_ = NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
      UIApplicationWillResignActiveNotification, nullptr, nullptr, [weak](const Ref<NSNotification>& n) {
        if (auto me = weak.lock()) me->handleApplicationWillResignActive(n);
      });
}

void BookShelfLayout::tearDownCollectionView() {
  if (!resignObserver_) return;
  NSNotificationCenter::defaultCenter()->removeObserver(resignObserver_);
  resignObserver_ = nullptr;
}

// ------------------------------------------------------------------ grid

BookShelfLayout::Grid BookShelfLayout::computeGrid() {
  auto settings = AccountManager::sharedManager()->userSetting();
  const bool progress = settings && settings->showReadingProgress();
  const float cw = QVLayoutBase::getValueByIPhone_iphone6_iphone6plus_ipad(84, 90, 96, 135);
  const float ch = QVLayoutBase::getValueByIPhone_iphone6_iphone6plus_ipad(112, 120, 128, 180);
  const float tb = QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(30, 36, 46);
  Grid g;
  g.item = CGSizeMake(cw + 8, ch + 8 + 4 + (progress ? 1.5f : 1.0f) * tb);
  auto cv = collectionView();
  const float W = cv ? static_cast<float>(cv->frame().size.width) : 0;
  const float w = static_cast<float>(g.item.width);
  float n = std::floor(W / w);
  float s = std::floor((W - w * n) / (n + 1)) - 1;
  const float m = QVLayoutBase::getValuebyIPhone_iPad(7, 15);
  // Too tight: one column fewer, spread wider.
  if (s < m && n > 1) {
    s = std::floor((W - w * (n - 1)) / n) - 1;
    n -= 1;
  }
  if (s < 0) s = 0;
  g.spacing = s;
  g.columns = static_cast<NSInteger>(n);
  if (auto d = delegate()) g.base = d->baseEdgeIntsets();
  return g;
}

void BookShelfLayout::prepareLayout() {
  UICollectionViewFlowLayout::prepareLayout();
  const Grid g = computeGrid();
  const float s = g.spacing;
  const UIEdgeInsets& b = g.base;
  setItemSize(g.item);
  setSectionInset(UIEdgeInsetsMake(s + b.top + 2, s + b.left, s + b.bottom, s + b.right));
  setMinimumLineSpacing(QVLayoutBase::getValuebyIPhone_iPad(4, 10));
}

void BookShelfLayout::applyLayoutAttributes(const Ref<UICollectionViewLayoutAttributes>& a) {
  if (a && selectedItemIndexPath_ && a->indexPath() && a->indexPath()->isEqual(selectedItemIndexPath_)) a->setAlpha(0.3);
}

Ref<NSArray> BookShelfLayout::layoutAttributesForElementsInRect(CGRect rect) {
  auto all = UICollectionViewFlowLayout::layoutAttributesForElementsInRect(rect);
  if (!selectedItemIndexPath_ || !all) return all;
  for (const id& item : *all) {
    auto a = as<UICollectionViewLayoutAttributes>(item);
    if (a && a->representedElementCategory() == UICollectionElementCategoryCell) applyLayoutAttributes(a);
  }
  return all;
}

Ref<UICollectionViewLayoutAttributes> BookShelfLayout::layoutAttributesForItemAtIndexPath(const Ref<NSIndexPath>& p) {
  auto a = UICollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(p);
  applyLayoutAttributes(a);
  return a;
}

void BookShelfLayout::setSelectedItemIndexPath(const Ref<NSIndexPath>& p) {
  selectedItemIndexPath_ = p;
  invalidateLayout();
}

// ------------------------------------------------------------------ drag

void BookShelfLayout::handleLongPressGesture(const Ref<UIGestureRecognizer>& recognizer) {
  auto cv = collectionView();
  if (!recognizer || !cv) return;
  switch (recognizer->state()) {
    case UIGestureRecognizerStateBegan:
      began(cv, recognizer->locationInView(cv));
      break;
    case UIGestureRecognizerStateChanged:
      changed(cv, recognizer->locationInView(cv));
      break;
    case UIGestureRecognizerStateEnded:
    case UIGestureRecognizerStateCancelled:
      ended(cv);
      break;
    default:
      break;
  }
}

void BookShelfLayout::began(const Ref<UICollectionView>& cv, CGPoint at) {
  auto p = cv->indexPathForItemAtPoint(at);
  if (!p) return;
  auto source = dataSource();
  if (source && !source->collectionView_canMoveItemAtIndexPath(cv, p)) return;
  beginPoint_ = at;
  setSelectedItemIndexPath(p);
  auto me = self();
  if (auto d = delegate()) d->collectionView_layout_willBeginDraggingItemAtIndexPath(cv, me, p);
  // The delegate may have reloaded: the drag goes on with the item now there.
  auto cell = cv->cellForItemAtIndexPath(selectedItemIndexPath_);
  auto host = cv->superview();
  if (!cell || !host) {
    setSelectedItemIndexPath(nullptr);
    return;
  }
  auto lifted = UIView::alloc()->initWithFrame(cell->frame());
  cell->setHighlighted(false);
  if (auto snap = UICollectionViewCell_Shelf::cellSnapshotView(cell)) {
    // A cover copy is drawn from its corner at no size of its own: stretching
    // it would spread its parts; anything else fills the lifted view.
    const CGSize own = snap->bounds().size;
    if (own.width > 0 && own.height > 0) snap->setFrame(lifted->bounds());
    else snap->setFrame(CGRectMake(0, 0, own.width, own.height));
    snap->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    lifted->addSubview(snap);
  }
  host->addSubview(lifted);
  currentView_ = lifted;
  currentViewCenter_ = lifted->center();
  // Over the cell on screen: content point less the scroll, from where the
  // grid sits in its superview.
  lifted->setCenter(Add(cv->frame().origin, Sub(currentViewCenter_, cv->contentOffset())));
  Weak<BookShelfLayout> weak = me;
  UIView::animateWithDuration_delay_options_animations_completion(
      0.3, 0, UIViewAnimationOptionBeginFromCurrentState,
      [lifted] { lifted->setTransform(CGAffineTransformMakeScale(kLift, kLift)); },
      [weak](bool) {
        auto l = weak.lock();
        auto grid = l ? l->collectionView() : nullptr;
        if (!grid) return;
        if (auto d = l->delegate()) d->collectionView_layout_didBeginDraggingItemAtIndexPath(grid, l, l->selectedItemIndexPath_);
      });
  invalidateLayout();
}

void BookShelfLayout::changed(const Ref<UICollectionView>& cv, CGPoint at) {
  if (!selectedItemIndexPath_ || !currentView_) return;
  panTranslation_ = Sub(at, beginPoint_);
  const CGPoint c = Add(currentViewCenter_, panTranslation_);
  const CGPoint off = cv->contentOffset();
  currentView_->setCenter(Add(cv->frame().origin, Sub(c, off)));
  const CGFloat r = at.y - off.y;
  auto me = self();
  if (r < -20 || r > cv->frame().size.height + 20) {
    if (auto d = delegate()) d->collectionView_layout_itemDragOutside(cv, me, selectedItemIndexPath_);
    // Handed to another grid: this one lets go of the drag, its scroll
    // and hover included.
    if (!currentView_) {
      invalidatesScrollTimer();
      if (cellStatusTimer_) cellStatusTimer_->invalidate();
      cellStatusTimer_ = nullptr;
      targetItemIndexPath_ = nullptr;
      setSelectedItemIndexPath(nullptr);
      return;
    }
  }
  invalidateLayoutIfNecessary();
  if (!selectedItemIndexPath_) return;
  auto source = dataSource();
  if (source && !source->collectionView_canScrollItemAtIndexPath(cv, selectedItemIndexPath_)) return;
  const CGRect b = cv->bounds();
  const UIEdgeInsets& t = scrollingTriggerEdgeInsets_;
  if (scrollDirection() == UICollectionViewScrollDirectionVertical) {
    if (c.y < b.origin.y + t.top) setupScrollTimerInDirection(kShelfScrollUp);
    else if (c.y > b.origin.y + b.size.height - t.bottom) setupScrollTimerInDirection(kShelfScrollDown);
    else invalidatesScrollTimer();
  } else {
    if (c.x < b.origin.x + t.left) setupScrollTimerInDirection(kShelfScrollLeft);
    else if (c.x > b.origin.x + b.size.width - t.right) setupScrollTimerInDirection(kShelfScrollRight);
    else invalidatesScrollTimer();
  }
}

void BookShelfLayout::ended(const Ref<UICollectionView>& cv) {
  invalidatesScrollTimer();
  auto d = selectedItemIndexPath_;
  if (!d) return;
  auto me = self();
  auto t = targetItemIndexPath_;
  auto source = dataSource();
  if (t) {
    const NSInteger before = source ? source->collectionView_numberOfItemsInSection(cv, d->section()) : 0;
    if (source) source->collectionView_itemAtIndexPath_willDragToIndexPath(cv, d, t);
    const NSInteger after = source ? source->collectionView_numberOfItemsInSection(cv, d->section()) : before - 1;
    // A drop the model did not take (no group could be made) leaves the
    // items as they were; deleting the dragged one would break the grid.
    if (after != before - 1) {
      invalidatesCellStatus();
      if (auto del = delegate()) del->collectionView_layout_willEndDraggingItemAtIndexPath(cv, me, d);
      settle(cv, d);
      return;
    }
    currentViewCenter_ = CGPointZero;
    auto attrs = layoutAttributesForItemAtIndexPath(t);
    auto lifted = currentView_;
    const CGPoint to = Add(cv->frame().origin, Sub(attrs ? attrs->center() : lifted->center(), cv->contentOffset()));
    Weak<BookShelfLayout> weak = me;
    UIView::animateWithDuration_delay_options_animations_completion(
        0.3, 0, UIViewAnimationOptionBeginFromCurrentState,
        [lifted, to] {
          if (!lifted) return;
          lifted->setTransform(CGAffineTransformIdentity);
          lifted->setCenter(to);
        },
        [weak, d, t](bool) {
          auto l = weak.lock();
          auto grid = l ? l->collectionView() : nullptr;
          if (!grid) return;
          grid->performBatchUpdates_completion(
              [grid, d, t] {
                grid->deleteItemsAtIndexPaths(NSArray::of({d}));
                grid->reloadItemsAtIndexPaths(NSArray::of({t}));
              },
              [weak](bool) {
                auto l = weak.lock();
                auto grid = l ? l->collectionView() : nullptr;
                if (!l) return;
                if (l->currentView_) l->currentView_->removeFromSuperview();
                l->currentView_ = nullptr;
                l->invalidateLayout();
                auto s = l->selectedItemIndexPath_, target = l->targetItemIndexPath_;
                if (grid) {
                  if (auto src = l->dataSource()) src->collectionView_itemAtIndexPath_didGragToIndexPath(grid, s, target);
                  if (auto del = l->delegate()) del->collectionView_layout_itemAtIndexPath_dragInsideToIndexPath(grid, l, s, target);
                }
                l->selectedItemIndexPath_ = nullptr;
                l->targetItemIndexPath_ = nullptr;
              });
        });
    return;
  }
  if (auto del = delegate()) del->collectionView_layout_willEndDraggingItemAtIndexPath(cv, me, d);
  invalidatesCellStatus();
  settle(cv, d);
}

// The lifted view flies back to the item's place and goes.
void BookShelfLayout::settle(const Ref<UICollectionView>& cv, const Ref<NSIndexPath>& d) {
  selectedItemIndexPath_ = nullptr;
  targetItemIndexPath_ = nullptr;
  currentViewCenter_ = CGPointZero;
  auto attrs = layoutAttributesForItemAtIndexPath(d);
  auto lifted = currentView_;
  const CGPoint to = attrs ? Add(cv->frame().origin, Sub(attrs->center(), cv->contentOffset()))
                           : (lifted ? lifted->center() : CGPointZero);
  Weak<BookShelfLayout> weak = self();
  UIView::animateWithDuration_delay_options_animations_completion(
      0.3, 0, UIViewAnimationOptionBeginFromCurrentState,
      [lifted, to] {
        if (!lifted) return;
        lifted->setTransform(CGAffineTransformIdentity);
        lifted->setCenter(to);
      },
      [weak, lifted, d](bool) {
        auto l = weak.lock();
        if (lifted) lifted->removeFromSuperview();
        if (!l) return;
        if (l->currentView_ == lifted) l->currentView_ = nullptr;
        l->invalidateLayout();
        auto grid = l->collectionView();
        if (!grid) return;
        if (auto del = l->delegate()) del->collectionView_layout_didEndDraggingItemAtIndexPath(grid, l, d);
      });
}

void BookShelfLayout::invalidateLayoutIfNecessary() {
  auto cv = collectionView();
  if (!cv || !currentView_ || !selectedItemIndexPath_) return;
  const CGPoint q = Add(Sub(currentView_->center(), cv->frame().origin), cv->contentOffset());
  auto p = cv->indexPathForItemAtPoint(q);
  auto s = selectedItemIndexPath_;
  auto source = dataSource();
  if (p) {
    if (source && !source->collectionView_itemAtIndexPath_canDragToIndexPath(cv, s, p)) {
      invalidatesCellStatus();
      return;
    }
    if (p->isEqual(s)) {
      invalidatesCellStatus();
      return;
    }
    if (!cellStatusTimer_ && !targetItemIndexPath_) {
      Weak<BookShelfLayout> weak = self();
      cellStatusTimer_ = NSTimer::scheduledTimerWithTimeInterval_repeats_block(kHover, false, [weak](const Ref<NSTimer>& t) {
        if (auto l = weak.lock()) l->onCellStatusTimer(t);
      });
    }
    return;
  }
  const CGFloat v = currentView_->frame().size.width;
  const CGPoint probe = q.x > v ? CGPointMake(q.x - v, q.y) : CGPointMake(q.x + v, q.y);
  auto o = cv->indexPathForItemAtPoint(probe);
  if (!o) return;
  invalidatesCellStatus();
  if (o->isEqual(s)) return;
  if (source && !source->collectionView_itemAtIndexPath_canMoveToIndexPath(cv, s, o)) return;
  setSelectedItemIndexPath(o);
  if (source) source->collectionView_itemAtIndexPath_willMoveToIndexPath(cv, s, o);
  Weak<BookShelfLayout> weak = self();
  cv->performBatchUpdates_completion(
      [cv, s, o] {
        cv->deleteItemsAtIndexPaths(NSArray::of({s}));
        cv->insertItemsAtIndexPaths(NSArray::of({o}));
      },
      [weak, s, o](bool) {
        auto l = weak.lock();
        auto grid = l ? l->collectionView() : nullptr;
        if (!grid) return;
        if (auto src = l->dataSource()) src->collectionView_itemAtIndexPath_didMoveToIndexPath(grid, s, o);
      });
}

void BookShelfLayout::onCellStatusTimer(const Ref<NSTimer>&) {
  cellStatusTimer_ = nullptr;
  auto cv = collectionView();
  if (!cv || !currentView_ || !selectedItemIndexPath_) return;
  const CGPoint q = Add(Sub(currentView_->center(), cv->frame().origin), cv->contentOffset());
  auto p = cv->indexPathForItemAtPoint(q);
  if (!p || p->isEqual(selectedItemIndexPath_)) return;
  targetItemIndexPath_ = p;
  auto lifted = currentView_;
  UIView::animateWithDuration_animations(0.25, [lifted] { lifted->setTransform(CGAffineTransformIdentity); });
  if (auto d = delegate()) d->collectionView_layout_itemAtIndexPath_dragEnterToIndexPath(cv, self(), selectedItemIndexPath_, p);
}

void BookShelfLayout::invalidatesCellStatus() {
  if (cellStatusTimer_) {
    cellStatusTimer_->invalidate();
    cellStatusTimer_ = nullptr;
  }
  if (!targetItemIndexPath_) return;
  if (auto lifted = currentView_)
    UIView::animateWithDuration_animations(0.25, [lifted] { lifted->setTransform(CGAffineTransformMakeScale(kLift, kLift)); });
  auto old = targetItemIndexPath_;
  auto cv = collectionView();
  if (auto d = delegate(); d && cv) d->collectionView_layout_itemAtIndexPath_dragExitToIndexPath(cv, self(), selectedItemIndexPath_, old);
  targetItemIndexPath_ = nullptr;
}

// ------------------------------------------------------------ auto-scroll

void BookShelfLayout::setupScrollTimerInDirection(NSInteger direction) {
  if (displayLink_ && DirectionOf(displayLink_) == direction) return;
  invalidatesScrollTimer();
  auto link = CADisplayLink::displayLinkWithTarget_selector(self(), SEL("handleScroll:"));
  CADisplayLink_Scroll::setScrollUserInfo(link, NSDictionary::of({{kDirectionKey, box(direction)}}));
  displayLink_ = link;
  link->addToRunLoop_forMode(NSRunLoop::mainRunLoop(), NSRunLoopCommonModes);
}

void BookShelfLayout::invalidatesScrollTimer() {
  if (!displayLink_) return;
  auto link = displayLink_;
  displayLink_ = nullptr;
  link->invalidate();
}

void BookShelfLayout::handleScroll(const Ref<CADisplayLink>& link) {
  const NSInteger dir = DirectionOf(link);
  auto cv = collectionView();
  if (dir == kShelfScrollNone || !cv) return;
  const double d = std::nearbyint(scrollingSpeed_ * link->duration());
  CGPoint off = cv->contentOffset();
  const CGSize B = cv->bounds().size;
  const CGSize C = collectionViewContentSize();
  const UIEdgeInsets in = cv->contentInset();
  switch (dir) {
    case kShelfScrollUp:
      off.y = off.y - d <= -in.top ? -in.top : off.y - d;
      break;
    case kShelfScrollDown: {
      const double L = std::max(C.height, B.height) - B.height + in.bottom;
      off.y = off.y + d >= L ? L : off.y + d;
      break;
    }
    case kShelfScrollLeft:
      off.x = off.x - d <= -in.left ? -in.left : off.x - d;
      break;
    case kShelfScrollRight: {
      const double L = std::max(C.width, B.width) - B.width + in.right;
      off.x = off.x + d >= L ? L : off.x + d;
      break;
    }
    default:
      return;
  }
  cv->setContentOffset(off);
}
