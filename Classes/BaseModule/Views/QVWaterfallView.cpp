#include "Classes/BaseModule/Views/Header/QVWaterfallView.h"

#include <algorithm>
#include <cmath>

#include "Platform/Foundation/Header/NSValue.h"

Ref<QVWaterfallView> QVWaterfallView::initWithFrame(CGRect frame) {
  UIScrollView::initWithFrame(frame);
  columnHeights_ = NSMutableArray::array();
  itemRects_ = NSMutableArray::array();
  return self();
}

void QVWaterfallView::awakeFromNib() {
  if (tapGesture_) return;
  tapGesture_ = std::static_pointer_cast<UITapGestureRecognizer>(
      UITapGestureRecognizer::alloc()->initWithTarget_action(self(), SEL("tapPress:")));
  tapGesture_->setDelegate(std::static_pointer_cast<UIGestureRecognizerDelegate>(self()));
  addGestureRecognizer(tapGesture_);
}

QVWaterfallView::~QVWaterfallView() { footerView_ = nullptr; }

void QVWaterfallView::registerMethods(NSMethodTable& t) { t.add("tapPress:", &QVWaterfallView::tapPress); }

Ref<QVWaterfallViewDelegate> QVWaterfallView::waterfallDelegate() const {
  return std::dynamic_pointer_cast<QVWaterfallViewDelegate>(delegate().lock());
}

void QVWaterfallView::setHeaderView(const Ref<UIView>& view) {
  if (headerView_ && headerView_->superview().get() == this) headerView_->removeFromSuperview();
  headerView_ = view;
  if (view) addSubview(view);
}

void QVWaterfallView::setFooterView(const Ref<UIView>& view) {
  if (footerView_ && footerView_->superview().get() == this) footerView_->removeFromSuperview();
  footerView_ = view;
  if (view) addSubview(view);
}

NSInteger QVWaterfallView::shortestColumnIndex() const {
  NSInteger best = 0;
  float lowest = 0;
  for (NSUInteger i = 0; i < columnHeights_->count(); ++i) {
    const float h = std::static_pointer_cast<NSNumber>(columnHeights_->objectAtIndex(i))->floatValue();
    if (i == 0 || h < lowest) {
      lowest = h;
      best = static_cast<NSInteger>(i);
    }
  }
  return best;
}

void QVWaterfallView::prepareLayout() {
  auto d = waterfallDelegate();
  itemRects_ = NSMutableArray::array();
  columnHeights_ = NSMutableArray::array();
  if (!d) return;
  auto me = self();
  const NSInteger count = d->numberOfWaterfallView(me);
  const double top = d->waterfallViewTopMargin();
  const double bottomMargin = d->waterfallViewBottomMargin();
  const double gap = d->waterfallViewCellSpaceY();
  double itemWidth = d->waterfallviewItemWith();
  const NSInteger columns = d->waterfallViewColumnCount();
  const UIEdgeInsets inset = contentInset();
  const double available = bounds().size.width - inset.left - inset.right;
  if (d->waterfallViewCellAutoWidth() && columns >= 1)
    itemWidth = std::floor(static_cast<float>(available / columns));
  // Fewer than one column has no place for an item.
  if (columns < 1) {
    interitemSpacing_ = 0;
  } else {
    interitemSpacing_ = std::floor(static_cast<float>((available - columns * itemWidth) / (columns + 1)));
    for (NSInteger c = 0; c < columns; ++c) columnHeights_->addObject(NSNumber::numberWithDouble(top));
    for (NSInteger i = 0; i < count; ++i) {
      const double h = d->waterfallView_heightForItemAtIndex(me, i);
      const NSInteger c = shortestColumnIndex();
      const double x = itemWidth * c + inset.left + (c + 1) * interitemSpacing_;
      const double y = std::static_pointer_cast<NSNumber>(columnHeights_->objectAtIndex(c))->floatValue();
      double w = itemWidth;
      if (columns >= 2 && (i + 1) % columns == 0) w = available - x;
      itemRects_->addObject(NSValue::valueWithCGRect(CGRectMake(x, y, w, h)));
      columnHeights_->replaceObjectAtIndex_withObject(c, NSNumber::numberWithDouble(gap + h + y));
    }
  }
  double total = 0;
  for (NSUInteger i = 0; i < columnHeights_->count(); ++i)
    total = std::max(total, std::static_pointer_cast<NSNumber>(columnHeights_->objectAtIndex(i))->doubleValue());
  if (footerView_) {
    double h = footerView_->frame().size.height;
    const SEL measure("calculateHeightByWidth:");
    if (footerView_->respondsToSelector(measure)) {
      auto answer = std::dynamic_pointer_cast<NSNumber>(footerView_->performSelector_withObject(
          measure, NSNumber::numberWithFloat(static_cast<float>(bounds().size.width))));
      if (answer) h = answer->floatValue();
    }
    footerView_->setFrame(CGRectMake(footerView_->frame().origin.x, total + 4, bounds().size.width, h));
    total += h + 4;
  }
  setContentSize(CGSizeMake(contentSize().width, bottomMargin + total));
}

void QVWaterfallView::layoutWithAnimate(bool animate) {
  if (animate) UIView::beginAnimations_context(nullptr, nullptr);
  prepareLayout();
  auto me = self();
  if (auto d = waterfallDelegate()) {
    for (NSUInteger i = 0; i < itemRects_->count(); ++i) {
      Ref<UIView> cell = d->waterfallView_cellForIndex(me, static_cast<NSInteger>(i));
      if (!cell) continue;
      if (cell->superview().get() != this) insertSubview_atIndex(cell, 0);
      const CGRect r = std::static_pointer_cast<NSValue>(itemRects_->objectAtIndex(i))->CGRectValue();
      if (!CGRectEqualToRect(cell->frame(), r)) cell->setFrame(r);
    }
  }
  if (animate) UIView::commitAnimations();
  if (auto d = waterfallDelegate())
    if (d->respondsTo(&QVWaterfallViewDelegate::waterfallViewDidlayoutSubviews)) d->waterfallViewDidlayoutSubviews(me);
}

void QVWaterfallView::layoutSubviews() {
  UIScrollView::layoutSubviews();
  if (CGRectEqualToRect(frame(), currentFrame_)) return;
  currentFrame_ = frame();
  layoutWithAnimate(true);
}

void QVWaterfallView::tapPress(const Ref<UIGestureRecognizer>& recognizer) {
  if (recognizer) tapAtPoint(recognizer->locationInView(self()));
}

void QVWaterfallView::tapAtPoint(CGPoint point) {
  auto d = waterfallDelegate();
  if (!d || !d->respondsTo(&QVWaterfallViewDelegate::waterfallView_tapInView)) return;
  if (auto hit = hitTest_withEvent(point, nullptr)) d->waterfallView_tapInView(self(), hit);
}
