// The collection view and the flow layout: attributes from the layout for
// what shows, reuse queues, selection by touch, and batch updates that
// move the cells that stay and fade the rest over the clock.
#include <algorithm>
#include <cmath>
#include <set>

#include "Platform/UIKit/Header/UICollectionView.h"
#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/UIKit/Header/UIRender.h"
#include "Platform/UIKit/Header/UIScreen.h"
#include "Platform/UIKit/Source/Internal.h"
#include "Platform/UIKit/Source/Touches.h"

namespace {

constexpr double kUpdateDuration = 0.3;

std::string Str(const Ref<NSString>& s) { return s ? s->utf8() : std::string(); }

Ref<NSIndexPath> Path(NSInteger item, NSInteger section) { return NSIndexPath::indexPathForItem_inSection(item, section); }

}  // namespace

// ------------------------------------------------------------- snapshots

Ref<UIView> UIView::snapshotViewAfterScreenUpdates(bool) {
  layoutIfNeeded();
  auto image = renderView(self(), UIScreen::mainScreen()->scale(), false);
  auto v = UIImageView::alloc()->initWithImage(image);
  v->setFrame(CGRectMake(0, 0, bounds().size.width, bounds().size.height));
  return v;
}

// ------------------------------------------------------------ attributes

Ref<UICollectionViewLayoutAttributes> UICollectionViewLayoutAttributes::layoutAttributesForCellWithIndexPath(
    const Ref<NSIndexPath>& p) {
  auto a = UICollectionViewLayoutAttributes::new_();
  a->indexPath_ = p;
  return a;
}

Ref<UICollectionViewLayoutAttributes> UICollectionViewLayoutAttributes::layoutAttributesForSupplementaryViewOfKind_withIndexPath(
    const Ref<NSString>& kind, const Ref<NSIndexPath>& p) {
  auto a = UICollectionViewLayoutAttributes::new_();
  a->indexPath_ = p;
  a->category_ = UICollectionElementCategorySupplementaryView;
  a->kind_ = kind;
  return a;
}

void UICollectionViewLayoutAttributes::setCenter(CGPoint c) {
  frame_.origin = CGPointMake(c.x - frame_.size.width / 2, c.y - frame_.size.height / 2);
}

void UICollectionViewLayoutAttributes::setSize(CGSize s) {
  const CGPoint c = center();
  frame_.size = s;
  setCenter(c);
}

id UICollectionViewLayoutAttributes::copy() const {
  auto a = UICollectionViewLayoutAttributes::new_();
  a->frame_ = frame_;
  a->transform_ = transform_;
  a->alpha_ = alpha_;
  a->zIndex_ = zIndex_;
  a->hidden_ = hidden_;
  a->indexPath_ = indexPath_;
  a->category_ = category_;
  a->kind_ = kind_;
  return a;
}

// ------------------------------------------------------------------ cells

Ref<UICollectionViewCell> UICollectionViewCell::initWithFrame(CGRect frame) {
  if (!UIView::initWithFrame(frame)) return nullptr;
  contentView_ = UIView::alloc()->initWithFrame(bounds());
  contentView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  addSubview(contentView_);
  return self();
}

void UICollectionViewCell::setBackgroundView(const Ref<UIView>& v) {
  if (backgroundView_) backgroundView_->removeFromSuperview();
  backgroundView_ = v;
  if (v) insertSubview_atIndex(v, 0);
  setNeedsLayout();
}

void UICollectionViewCell::setSelectedBackgroundView(const Ref<UIView>& v) {
  if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
  selectedBackgroundView_ = v;
  updateLook();
}

void UICollectionViewCell::setSelected(bool s) {
  selected_ = s;
  updateLook();
}

void UICollectionViewCell::setHighlighted(bool h) {
  highlighted_ = h;
  updateLook();
}

void UICollectionViewCell::updateLook() {
  if (!selectedBackgroundView_) return;
  if (selected_ || highlighted_) {
    if (selectedBackgroundView_->superview().get() != this) {
      if (backgroundView_) insertSubview_aboveSubview(selectedBackgroundView_, backgroundView_);
      else insertSubview_atIndex(selectedBackgroundView_, 0);
    }
    selectedBackgroundView_->setFrame(bounds());
  } else {
    selectedBackgroundView_->removeFromSuperview();
  }
}

void UICollectionViewCell::prepareForReuse() {
  highlighted_ = false;
  updateLook();
}

void UICollectionViewCell::layoutSubviews() {
  contentView_->setFrame(bounds());
  if (backgroundView_) backgroundView_->setFrame(bounds());
  if (selectedBackgroundView_ && selectedBackgroundView_->superview().get() == this) selectedBackgroundView_->setFrame(bounds());
}

// ----------------------------------------------------------------- layout

void UICollectionViewLayout::invalidateLayout() {
  if (auto v = collectionView()) v->layoutInvalidated();
}

bool UICollectionViewLayout::shouldInvalidateLayoutForBoundsChange(CGRect newBounds) {
  auto v = collectionView();
  return v && v->bounds().size != newBounds.size;
}

void UICollectionViewFlowLayout::setItemSize(CGSize s) {
  if (itemSize_ == s) return;
  itemSize_ = s;
  dirty_ = true;
  invalidateLayout();
}
void UICollectionViewFlowLayout::setMinimumLineSpacing(CGFloat s) {
  if (lineSpacing_ == s) return;
  lineSpacing_ = s;
  dirty_ = true;
  invalidateLayout();
}
void UICollectionViewFlowLayout::setMinimumInteritemSpacing(CGFloat s) {
  if (interitemSpacing_ == s) return;
  interitemSpacing_ = s;
  dirty_ = true;
  invalidateLayout();
}
void UICollectionViewFlowLayout::setSectionInset(UIEdgeInsets i) {
  if (sectionInset_ == i) return;
  sectionInset_ = i;
  dirty_ = true;
  invalidateLayout();
}
void UICollectionViewFlowLayout::setHeaderReferenceSize(CGSize s) {
  if (headerSize_ == s) return;
  headerSize_ = s;
  dirty_ = true;
  invalidateLayout();
}
void UICollectionViewFlowLayout::setScrollDirection(UICollectionViewScrollDirection d) {
  if (direction_ == d) return;
  direction_ = d;
  dirty_ = true;
  invalidateLayout();
}
void UICollectionViewFlowLayout::setFooterReferenceSize(CGSize s) {
  if (footerSize_ == s) return;
  footerSize_ = s;
  dirty_ = true;
  invalidateLayout();
}

// Frames are worked out on first use after a prepare, so a subclass may
// set its sizes after the flow's own prepareLayout.
void UICollectionViewFlowLayout::prepareLayout() { dirty_ = true; }

void UICollectionViewFlowLayout::compute() {
  if (!dirty_) return;
  dirty_ = false;
  sections_.clear();
  contentSize_ = CGSizeZero;
  auto cv = collectionView();
  if (!cv) return;
  auto me = std::static_pointer_cast<UICollectionViewLayout>(self());
  auto d = std::dynamic_pointer_cast<UICollectionViewDelegateFlowLayout>(cv->collectionDelegate().lock());
  using F = UICollectionViewDelegateFlowLayout;
  auto has = [&](auto member) { return d && d->respondsTo(member); };
  // A horizontal flow is the vertical one with the axes swapped: lines
  // become columns filled top to bottom, the view's height their length.
  const bool across = direction_ == UICollectionViewScrollDirectionHorizontal;
  auto flip = [across](CGSize s) { return across ? CGSizeMake(s.height, s.width) : s; };
  auto flipInsets = [across](UIEdgeInsets i) { return across ? UIEdgeInsets{i.left, i.top, i.right, i.bottom} : i; };
  const CGFloat width = across ? cv->bounds().size.height : cv->bounds().size.width;
  CGFloat y = 0;
  for (NSInteger s = 0; s < cv->numberOfSections(); ++s) {
    Section sec;
    sec.top = y;
    const UIEdgeInsets in = flipInsets(has(&F::collectionView_layout_insetForSectionAtIndex)
                                           ? d->collectionView_layout_insetForSectionAtIndex(cv, me, s)
                                           : sectionInset_);
    const CGFloat lineGap = has(&F::collectionView_layout_minimumLineSpacingForSectionAtIndex)
                                ? d->collectionView_layout_minimumLineSpacingForSectionAtIndex(cv, me, s)
                                : lineSpacing_;
    const CGFloat itemGap = has(&F::collectionView_layout_minimumInteritemSpacingForSectionAtIndex)
                                ? d->collectionView_layout_minimumInteritemSpacingForSectionAtIndex(cv, me, s)
                                : interitemSpacing_;
    const CGSize header = flip(has(&F::collectionView_layout_referenceSizeForHeaderInSection)
                                   ? d->collectionView_layout_referenceSizeForHeaderInSection(cv, me, s)
                                   : headerSize_);
    const CGSize footer = flip(has(&F::collectionView_layout_referenceSizeForFooterInSection)
                                   ? d->collectionView_layout_referenceSizeForFooterInSection(cv, me, s)
                                   : footerSize_);
    if (header.height > 0) {
      sec.header = CGRectMake(0, y, width, header.height);
      y += header.height;
    }
    y += in.top;
    const NSInteger n = cv->numberOfItemsInSection(s);
    std::vector<CGSize> sizes(static_cast<size_t>(n));
    for (NSInteger i = 0; i < n; ++i)
      sizes[static_cast<size_t>(i)] = flip(has(&F::collectionView_layout_sizeForItemAtIndexPath)
                                               ? d->collectionView_layout_sizeForItemAtIndexPath(cv, me, Path(i, s))
                                               : itemSize_);
    sec.items.resize(static_cast<size_t>(n));
    const CGFloat avail = std::max<CGFloat>(0, width - in.left - in.right);
    CGFloat lastGap = itemGap;
    size_t i = 0;
    bool firstLine = true;
    while (i < sizes.size()) {
      // As many as fit with the minimum gap; at least one.
      size_t j = i;
      CGFloat used = 0;
      while (j < sizes.size()) {
        const CGFloat add = (j == i ? 0 : itemGap) + sizes[j].width;
        if (j > i && used + add > avail + 1e-6) break;
        used += add;
        ++j;
      }
      const size_t count = j - i;
      const bool last = j == sizes.size();
      CGFloat lineH = 0, widths = 0;
      for (size_t k = i; k < j; ++k) {
        lineH = std::max(lineH, sizes[k].height);
        widths += sizes[k].width;
      }
      if (!firstLine) y += lineGap;
      CGFloat x = in.left, gap = itemGap;
      if (!last && count > 1) {
        gap = (avail - widths) / static_cast<CGFloat>(count - 1);
        lastGap = gap;
      } else if (!last && count == 1) {
        x = in.left + (avail - widths) / 2;
      } else {
        gap = lastGap;
      }
      for (size_t k = i; k < j; ++k) {
        sec.items[k] = CGRectMake(x, y + (lineH - sizes[k].height) / 2, sizes[k].width, sizes[k].height);
        x += sizes[k].width + gap;
      }
      y += lineH;
      firstLine = false;
      i = j;
    }
    y += in.bottom;
    if (footer.height > 0) {
      sec.footer = CGRectMake(0, y, width, footer.height);
      y += footer.height;
    }
    sec.bottom = y;
    if (across) {
      auto swap = [](CGRect r) { return CGRectMake(r.origin.y, r.origin.x, r.size.height, r.size.width); };
      sec.header = swap(sec.header);
      sec.footer = swap(sec.footer);
      for (auto& r : sec.items) r = swap(r);
    }
    sections_.push_back(std::move(sec));
  }
  contentSize_ = across ? CGSizeMake(y, width) : CGSizeMake(width, y);
}

Ref<NSArray> UICollectionViewFlowLayout::layoutAttributesForElementsInRect(CGRect rect) {
  compute();
  auto out = NSMutableArray::array();
  for (size_t s = 0; s < sections_.size(); ++s) {
    const Section& sec = sections_[s];
    const bool across = direction_ == UICollectionViewScrollDirectionHorizontal;
    const CGFloat from = across ? rect.origin.x : rect.origin.y, to = across ? CGRectGetMaxX(rect) : CGRectGetMaxY(rect);
    if (sec.bottom <= from || sec.top >= to) continue;
    const NSInteger si = static_cast<NSInteger>(s);
    if (!CGRectIsEmpty(sec.header) && CGRectIntersectsRect(sec.header, rect))
      out->addObject(layoutAttributesForSupplementaryViewOfKind_atIndexPath(UICollectionElementKindSectionHeader, Path(0, si)));
    for (size_t i = 0; i < sec.items.size(); ++i)
      if (CGRectIntersectsRect(sec.items[i], rect))
        out->addObject(layoutAttributesForItemAtIndexPath(Path(static_cast<NSInteger>(i), si)));
    if (!CGRectIsEmpty(sec.footer) && CGRectIntersectsRect(sec.footer, rect))
      out->addObject(layoutAttributesForSupplementaryViewOfKind_atIndexPath(UICollectionElementKindSectionFooter, Path(0, si)));
  }
  return out;
}

Ref<UICollectionViewLayoutAttributes> UICollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(const Ref<NSIndexPath>& p) {
  compute();
  if (!p || p->section() < 0 || static_cast<size_t>(p->section()) >= sections_.size()) return nullptr;
  const auto& items = sections_[static_cast<size_t>(p->section())].items;
  if (p->item() < 0 || static_cast<size_t>(p->item()) >= items.size()) return nullptr;
  auto a = UICollectionViewLayoutAttributes::layoutAttributesForCellWithIndexPath(p);
  a->setFrame(items[static_cast<size_t>(p->item())]);
  return a;
}

Ref<UICollectionViewLayoutAttributes> UICollectionViewFlowLayout::layoutAttributesForSupplementaryViewOfKind_atIndexPath(
    const Ref<NSString>& kind, const Ref<NSIndexPath>& p) {
  compute();
  if (!p || p->section() < 0 || static_cast<size_t>(p->section()) >= sections_.size() || !kind) return nullptr;
  const Section& sec = sections_[static_cast<size_t>(p->section())];
  const bool header = kind->isEqualToString(UICollectionElementKindSectionHeader);
  const CGRect f = header ? sec.header : sec.footer;
  if (CGRectIsEmpty(f)) return nullptr;
  auto a = UICollectionViewLayoutAttributes::layoutAttributesForSupplementaryViewOfKind_withIndexPath(kind, p);
  a->setFrame(f);
  a->setZIndex(10);
  return a;
}

// ------------------------------------------------------------------- view

Ref<UICollectionView> UICollectionView::initWithFrame_collectionViewLayout(CGRect frame, const Ref<UICollectionViewLayout>& layout) {
  if (!UIScrollView::initWithFrame(frame)) return nullptr;
  setBackgroundColor(UIColor::blackColor());
  layout_ = layout ? layout : Ref<UICollectionViewLayout>(UICollectionViewFlowLayout::new_());
  layout_->attach(self());
  return self();
}

void UICollectionView::setCollectionViewLayout_animated(const Ref<UICollectionViewLayout>& layout, bool) {
  if (!layout || layout == layout_) return;
  layout_->attach(nullptr);
  layout_ = layout;
  layout_->attach(self());
  layoutInvalidated();
}

void UICollectionView::setDataSource(const Weak<UICollectionViewDataSource>& d) {
  dataSource_ = d;
  if (loaded_) reloadData();
}

void UICollectionView::setDelegate(const Weak<UIScrollViewDelegate>& d) {
  UIScrollView::setDelegate(d);
  collectionDelegate_ = std::dynamic_pointer_cast<UICollectionViewDelegate>(d.lock());
  if (loaded_) layoutInvalidated();
}

void UICollectionView::setBackgroundView(const Ref<UIView>& v) {
  if (backgroundView_) backgroundView_->removeFromSuperview();
  backgroundView_ = v;
  if (v) {
    v->setUserInteractionEnabled(false);
    insertSubview_atIndex(v, 0);
  }
  setNeedsLayout();
}

void UICollectionView::registerCellFactory(const Ref<NSString>& identifier, std::function<Ref<UICollectionViewCell>()> make) {
  cellFactories_[Str(identifier)] = std::move(make);
}

void UICollectionView::registerSupplementaryFactory(const Ref<NSString>& kind, const Ref<NSString>& identifier,
                                                    std::function<Ref<UICollectionReusableView>()> make) {
  supplementaryFactories_[Str(kind) + "/" + Str(identifier)] = std::move(make);
}

Ref<UICollectionViewCell> UICollectionView::dequeueReusableCellWithReuseIdentifier_forIndexPath(const Ref<NSString>& identifier,
                                                                                               const Ref<NSIndexPath>& path) {
  // A cell comes with its place, so one that lays itself out while being
  // filled in sees its real size.
  auto placed = [&](const Ref<UICollectionViewCell>& c) {
    if (auto a = layout_ && path ? layout_->layoutAttributesForItemAtIndexPath(path) : nullptr) c->setFrame(a->frame());
    return c;
  };
  auto& q = queue_["cell/" + Str(identifier)];
  if (!q.empty()) {
    auto v = std::static_pointer_cast<UICollectionViewCell>(q.back());
    q.pop_back();
    v->prepareForReuse();
    return placed(v);
  }
  Ref<UICollectionViewCell> cell;
  auto f = cellFactories_.find(Str(identifier));
  if (f != cellFactories_.end()) {
    cell = f->second();
  } else {
    ProgrammingFaults::report("uikit", "no cell class registered for reuse identifier '" + Str(identifier) + "'");
    cell = UICollectionViewCell::alloc()->initWithFrame(CGRectZero);
  }
  cell->setReuseIdentifier(identifier);
  ++cellsMade_;
  return placed(cell);
}

Ref<UICollectionReusableView> UICollectionView::dequeueReusableSupplementaryViewOfKind_withReuseIdentifier_forIndexPath(
    const Ref<NSString>& kind, const Ref<NSString>& identifier, const Ref<NSIndexPath>& path) {
  auto placed = [&](const Ref<UICollectionReusableView>& v) {
    if (auto a = layout_ && path ? layout_->layoutAttributesForSupplementaryViewOfKind_atIndexPath(kind, path) : nullptr)
      v->setFrame(a->frame());
    return v;
  };
  const std::string key = Str(kind) + "/" + Str(identifier);
  auto& q = queue_[key];
  if (!q.empty()) {
    auto v = q.back();
    q.pop_back();
    v->prepareForReuse();
    return placed(v);
  }
  Ref<UICollectionReusableView> v;
  auto f = supplementaryFactories_.find(key);
  if (f != supplementaryFactories_.end()) {
    v = f->second();
  } else {
    ProgrammingFaults::report("uikit", "no supplementary view registered for '" + key + "'");
    v = UICollectionReusableView::alloc();
    v->initWithFrame(CGRectZero);
  }
  v->setReuseIdentifier(identifier);
  return placed(v);
}

std::string UICollectionView::keyOf(const Ref<UICollectionViewLayoutAttributes>& a) {
  const auto& p = a->indexPath();
  const std::string at = std::to_string(p ? p->section() : 0) + "." + std::to_string(p ? p->item() : 0);
  if (a->representedElementCategory() == UICollectionElementCategoryCell) return "c:" + at;
  return "s:" + Str(a->representedElementKind()) + ":" + at;
}

NSInteger UICollectionView::numberOfItemsInSection(NSInteger section) const {
  if (section < 0 || section >= numberOfSections()) return 0;
  return counts_[static_cast<size_t>(section)];
}

bool UICollectionView::validPath(const Ref<NSIndexPath>& p) const {
  return p && p->section() >= 0 && p->section() < numberOfSections() && p->item() >= 0 &&
         p->item() < numberOfItemsInSection(p->section());
}

void UICollectionView::loadCounts() {
  auto me = self();
  counts_.clear();
  auto ds = dataSource_.lock();
  if (!ds) return;
  NSInteger n = ds->respondsTo(&UICollectionViewDataSource::numberOfSectionsInCollectionView) ? ds->numberOfSectionsInCollectionView(me) : 1;
  for (NSInteger s = 0; s < std::max<NSInteger>(0, n); ++s)
    counts_.push_back(std::max<NSInteger>(0, ds->collectionView_numberOfItemsInSection(me, s)));
}

void UICollectionView::layoutInvalidated() {
  // A layout that sets its own sizes while it prepares needs no second pass.
  if (preparing_) return;
  needsPrepare_ = true;
  setNeedsLayout();
}

void UICollectionView::prepareIfNeeded() {
  if (!loaded_) {
    loaded_ = true;
    loadCounts();
    needsPrepare_ = true;
  }
  if (!needsPrepare_) return;
  needsPrepare_ = false;
  preparing_ = true;
  layout_->prepareLayout();
  preparing_ = false;
  const CGSize s = layout_->collectionViewContentSize();
  setContentSize(s);
}

void UICollectionView::reloadData() {
  auto keep = self();
  loaded_ = true;
  for (auto& [key, s] : shown_) enqueue(s.view);
  shown_.clear();
  selected_.clear();
  highlighted_ = nullptr;
  loadCounts();
  needsPrepare_ = true;
  setNeedsLayout();
}

void UICollectionView::setFrame(CGRect frame) {
  const CGRect nb = CGRectMake(bounds().origin.x, bounds().origin.y, frame.size.width, frame.size.height);
  if (layout_ && layout_->shouldInvalidateLayoutForBoundsChange(nb)) needsPrepare_ = true;
  UIScrollView::setFrame(frame);
}

void UICollectionView::setBounds(CGRect b) {
  if (layout_ && b.size != bounds().size && layout_->shouldInvalidateLayoutForBoundsChange(b)) needsPrepare_ = true;
  UIScrollView::setBounds(b);
}

void UICollectionView::layoutSubviews() {
  UIScrollView::layoutSubviews();
  if (backgroundView_) backgroundView_->setFrame(bounds());
  layoutVisible();
}

void UICollectionView::contentOffsetDidChange() {
  if (loaded_ && !needsPrepare_) layoutVisible();
}

Ref<UICollectionReusableView> UICollectionView::make(const Ref<UICollectionViewLayoutAttributes>& a) {
  auto me = self();
  auto ds = dataSource_.lock();
  Ref<UICollectionReusableView> v;
  if (a->representedElementCategory() == UICollectionElementCategoryCell) {
    Ref<UICollectionViewCell> cell = ds ? ds->collectionView_cellForItemAtIndexPath(me, a->indexPath()) : nullptr;
    if (!cell) {
      ProgrammingFaults::report("uikit", "the collection's data source answered no cell for " + a->indexPath()->description()->utf8());
      cell = UICollectionViewCell::alloc()->initWithFrame(CGRectZero);
    }
    cell->setSelected(isSelected(a->indexPath()));
    v = cell;
  } else {
    if (ds && ds->respondsTo(&UICollectionViewDataSource::collectionView_viewForSupplementaryElementOfKind_atIndexPath))
      v = ds->collectionView_viewForSupplementaryElementOfKind_atIndexPath(me, a->representedElementKind(), a->indexPath());
    if (!v) return nullptr;
  }
  v->owner = me;
  v->elementKind = a->representedElementKind();
  v->setHidden(false);
  if (v->superview().get() != this) insertSubview_atIndex(v, backgroundView_ ? 1 : 0);
  if (auto cell = as<UICollectionViewCell>(v)) {
    auto d = collectionDelegate_.lock();
    if (d && d->respondsTo(&UICollectionViewDelegate::collectionView_willDisplayCell_forItemAtIndexPath))
      d->collectionView_willDisplayCell_forItemAtIndexPath(me, cell, a->indexPath());
  }
  return v;
}

void UICollectionView::enqueue(const Ref<UICollectionReusableView>& v) {
  if (!v) return;
  v->setHidden(true);
  if (auto c = as<UICollectionViewCell>(v)) c->setHighlighted(false);
  if (!v->reuseIdentifier()) {
    v->removeFromSuperview();
    return;
  }
  const std::string key = as<UICollectionViewCell>(v) ? "cell/" + Str(v->reuseIdentifier())
                                                       : Str(v->elementKind) + "/" + Str(v->reuseIdentifier());
  queue_[key].push_back(v);
}

void UICollectionView::apply(const Ref<UICollectionReusableView>& v, const Ref<UICollectionViewLayoutAttributes>& a) {
  // Frames are set untransformed, then the transform goes on.
  v->setTransform(CGAffineTransformIdentity);
  v->setFrame(a->frame());
  v->setTransform(a->transform());
  v->setAlpha(a->alpha());
  v->setHidden(a->isHidden());
  v->layer()->setZPosition(static_cast<CGFloat>(a->zIndex()));
  v->applyLayoutAttributes(a);
}

void UICollectionView::layoutVisible() {
  if (inLayout_) return;
  inLayout_ = true;
  auto keep = self();
  prepareIfNeeded();
  auto attrs = layout_->layoutAttributesForElementsInRect(bounds());
  std::map<std::string, Shown> next;
  std::vector<Ref<UICollectionViewLayoutAttributes>> fresh;
  for (const id& o : *attrs) {
    auto a = as<UICollectionViewLayoutAttributes>(o);
    if (!a || !a->indexPath()) continue;
    if (a->representedElementCategory() == UICollectionElementCategoryCell && !validPath(a->indexPath())) continue;
    const std::string key = keyOf(a);
    auto it = shown_.find(key);
    if (it != shown_.end()) {
      next[key] = {a, it->second.view};
      shown_.erase(it);
    } else {
      fresh.push_back(a);
    }
  }
  // What left goes to the queues before anything new is asked for.
  for (auto& [key, s] : shown_) enqueue(s.view);
  shown_.clear();
  for (auto& a : fresh)
    if (auto v = make(a)) next[keyOf(a)] = {a, v};
  for (auto& [key, s] : next) apply(s.view, s.attrs);
  shown_ = std::move(next);
  inLayout_ = false;
}

// ------------------------------------------------------------ inspection

Ref<NSIndexPath> UICollectionView::indexPathForItemAtPoint(CGPoint point) {
  layoutIfNeeded();
  auto attrs = layout_->layoutAttributesForElementsInRect(CGRectMake(point.x - 0.5, point.y - 0.5, 1, 1));
  Ref<UICollectionViewLayoutAttributes> best;
  for (const id& o : *attrs) {
    auto a = as<UICollectionViewLayoutAttributes>(o);
    if (!a || a->representedElementCategory() != UICollectionElementCategoryCell || a->isHidden()) continue;
    if (!CGRectContainsPoint(a->frame(), point)) continue;
    if (!best || a->zIndex() >= best->zIndex()) best = a;
  }
  return best ? best->indexPath() : nullptr;
}

Ref<NSIndexPath> UICollectionView::indexPathForCell(const Ref<UICollectionViewCell>& cell) const {
  for (auto& [key, s] : shown_)
    if (s.view == cell) return s.attrs->indexPath();
  return nullptr;
}

Ref<UICollectionViewCell> UICollectionView::cellForItemAtIndexPath(const Ref<NSIndexPath>& p) {
  layoutIfNeeded();
  if (!p) return nullptr;
  auto it = shown_.find("c:" + std::to_string(p->section()) + "." + std::to_string(p->item()));
  return it == shown_.end() ? nullptr : as<UICollectionViewCell>(it->second.view);
}

Ref<NSArray> UICollectionView::visibleCells() {
  layoutIfNeeded();
  auto out = NSMutableArray::array();
  for (auto& [key, s] : shown_)
    if (auto c = as<UICollectionViewCell>(s.view)) out->addObject(c);
  return out;
}

Ref<NSArray> UICollectionView::indexPathsForVisibleItems() {
  layoutIfNeeded();
  auto out = NSMutableArray::array();
  for (auto& [key, s] : shown_)
    if (s.attrs->representedElementCategory() == UICollectionElementCategoryCell) out->addObject(s.attrs->indexPath());
  return out;
}

Ref<UICollectionReusableView> UICollectionView::supplementaryViewForElementKind_atIndexPath(const Ref<NSString>& kind,
                                                                                          const Ref<NSIndexPath>& p) {
  layoutIfNeeded();
  auto it = shown_.find("s:" + Str(kind) + ":" + std::to_string(p->section()) + "." + std::to_string(p->item()));
  return it == shown_.end() ? nullptr : it->second.view;
}

Ref<UICollectionViewLayoutAttributes> UICollectionView::layoutAttributesForItemAtIndexPath(const Ref<NSIndexPath>& p) {
  prepareIfNeeded();
  return layout_->layoutAttributesForItemAtIndexPath(p);
}

// ------------------------------------------------------------- selection

bool UICollectionView::isSelected(const Ref<NSIndexPath>& p) const {
  return std::any_of(selected_.begin(), selected_.end(), [&](const Ref<NSIndexPath>& s) { return s->isEqual(p); });
}

Ref<NSArray> UICollectionView::indexPathsForSelectedItems() const {
  std::vector<id> v(selected_.begin(), selected_.end());
  return NSArray::arrayWithVector(std::move(v));
}

void UICollectionView::selectItemAtIndexPath_animated_scrollPosition(const Ref<NSIndexPath>& p, bool animated,
                                                                     UICollectionViewScrollPosition position) {
  if (!validPath(p)) return;
  if (!allowsMultiple_)
    for (auto s : std::vector<Ref<NSIndexPath>>(selected_))
      if (!s->isEqual(p)) deselectItemAtIndexPath_animated(s, false);
  if (!isSelected(p)) selected_.push_back(p);
  if (auto c = cellForItemAtIndexPath(p)) c->setSelected(true);
  if (position != UICollectionViewScrollPositionNone) scrollToItemAtIndexPath_atScrollPosition_animated(p, position, animated);
}

void UICollectionView::deselectItemAtIndexPath_animated(const Ref<NSIndexPath>& p, bool) {
  if (!p) return;
  selected_.erase(std::remove_if(selected_.begin(), selected_.end(), [&](const Ref<NSIndexPath>& s) { return s->isEqual(p); }),
                  selected_.end());
  if (auto c = cellForItemAtIndexPath(p)) c->setSelected(false);
}

void UICollectionView::scrollToItemAtIndexPath_atScrollPosition_animated(const Ref<NSIndexPath>& p,
                                                                         UICollectionViewScrollPosition position, bool animated) {
  auto a = layoutAttributesForItemAtIndexPath(p);
  if (!a) {
    ProgrammingFaults::report("uikit", "scrolling to an item the collection does not have");
    return;
  }
  const CGRect r = a->frame(), b = bounds();
  CGFloat y = b.origin.y;
  if (position & UICollectionViewScrollPositionTop) y = r.origin.y;
  else if (position & UICollectionViewScrollPositionCenteredVertically) y = CGRectGetMidY(r) - b.size.height / 2;
  else if (position & UICollectionViewScrollPositionBottom) y = CGRectGetMaxY(r) - b.size.height;
  else if (r.origin.y < b.origin.y) y = r.origin.y;
  else if (CGRectGetMaxY(r) > CGRectGetMaxY(b)) y = CGRectGetMaxY(r) - b.size.height;
  y = std::clamp(y, minimumContentOffset().y, maximumContentOffset().y);
  setContentOffset_animated(CGPointMake(b.origin.x, y), animated);
}

void UICollectionView::tapped(const Ref<NSIndexPath>& p) {
  auto me = self();
  auto d = collectionDelegate_.lock();
  if (allowsMultiple_ && isSelected(p)) {
    if (d && d->respondsTo(&UICollectionViewDelegate::collectionView_shouldDeselectItemAtIndexPath) &&
        !d->collectionView_shouldDeselectItemAtIndexPath(me, p))
      return;
    deselectItemAtIndexPath_animated(p, false);
    sendOptional(d, &UICollectionViewDelegate::collectionView_didDeselectItemAtIndexPath, me, p);
    return;
  }
  if (d && d->respondsTo(&UICollectionViewDelegate::collectionView_shouldSelectItemAtIndexPath) &&
      !d->collectionView_shouldSelectItemAtIndexPath(me, p))
    return;
  if (!allowsMultiple_)
    for (auto old : std::vector<Ref<NSIndexPath>>(selected_)) {
      if (old->isEqual(p)) continue;
      deselectItemAtIndexPath_animated(old, false);
      sendOptional(d, &UICollectionViewDelegate::collectionView_didDeselectItemAtIndexPath, me, old);
    }
  if (!isSelected(p)) selected_.push_back(p);
  if (auto c = cellForItemAtIndexPath(p)) c->setSelected(true);
  sendOptional(d, &UICollectionViewDelegate::collectionView_didSelectItemAtIndexPath, me, p);
}

void UICollectionView::touchesBegan_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>&) {
  auto list = uikit::TouchesOf(touches);
  if (list.empty() || !touch_.expired() || !allowsSelection_) return;
  auto p = indexPathForItemAtPoint(list.front()->locationInView(ref()));
  if (!p) return;
  auto d = collectionDelegate_.lock();
  if (d && d->respondsTo(&UICollectionViewDelegate::collectionView_shouldHighlightItemAtIndexPath) &&
      !d->collectionView_shouldHighlightItemAtIndexPath(self(), p))
    return;
  touch_ = list.front();
  highlighted_ = p;
  if (auto c = cellForItemAtIndexPath(p)) c->setHighlighted(true);
}

void UICollectionView::touchesMoved_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>&) {
  auto t = touch_.lock();
  if (!t || !touches->containsObject(t) || !highlighted_) return;
  auto p = indexPathForItemAtPoint(t->locationInView(ref()));
  if (!p || !p->isEqual(highlighted_)) {
    if (auto c = cellForItemAtIndexPath(highlighted_)) c->setHighlighted(false);
    highlighted_ = nullptr;
  }
}

void UICollectionView::touchesEnded_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>&) {
  auto t = touch_.lock();
  if (!t || !touches->containsObject(t)) return;
  touch_.reset();
  auto p = highlighted_;
  highlighted_ = nullptr;
  if (!p) return;
  if (auto c = cellForItemAtIndexPath(p)) c->setHighlighted(false);
  if (validPath(p)) tapped(p);
}

void UICollectionView::touchesCancelled_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>&) {
  auto t = touch_.lock();
  if (!t || !touches->containsObject(t)) return;
  touch_.reset();
  if (highlighted_)
    if (auto c = cellForItemAtIndexPath(highlighted_)) c->setHighlighted(false);
  highlighted_ = nullptr;
}

// --------------------------------------------------------------- updates

namespace {
void Collect(const Ref<NSArray>& paths, std::vector<Ref<NSIndexPath>>& out) {
  if (!paths) return;
  for (const id& o : *paths)
    if (auto p = as<NSIndexPath>(o)) out.push_back(p);
}
}  // namespace

void UICollectionView::insertItemsAtIndexPaths(const Ref<NSArray>& paths) {
  std::vector<Ref<NSIndexPath>> v;
  Collect(paths, v);
  for (auto& p : v) updates_.push_back({Update::Insert, p, nullptr, 0});
  if (updateDepth_ == 0) applyUpdates(nullptr);
}

void UICollectionView::deleteItemsAtIndexPaths(const Ref<NSArray>& paths) {
  std::vector<Ref<NSIndexPath>> v;
  Collect(paths, v);
  for (auto& p : v) updates_.push_back({Update::Delete, p, nullptr, 0});
  if (updateDepth_ == 0) applyUpdates(nullptr);
}

void UICollectionView::reloadItemsAtIndexPaths(const Ref<NSArray>& paths) {
  std::vector<Ref<NSIndexPath>> v;
  Collect(paths, v);
  for (auto& p : v) updates_.push_back({Update::Reload, p, nullptr, 0});
  if (updateDepth_ == 0) applyUpdates(nullptr);
}

void UICollectionView::moveItemAtIndexPath_toIndexPath(const Ref<NSIndexPath>& from, const Ref<NSIndexPath>& to) {
  if (!from || !to) return;
  updates_.push_back({Update::Move, from, to, 0});
  if (updateDepth_ == 0) applyUpdates(nullptr);
}

void UICollectionView::insertSections(const Ref<NSIndexSet>&) {
  updates_.push_back({Update::InsertSection, nullptr, nullptr, 0});
  if (updateDepth_ == 0) applyUpdates(nullptr);
}

void UICollectionView::deleteSections(const Ref<NSIndexSet>&) {
  updates_.push_back({Update::DeleteSection, nullptr, nullptr, 0});
  if (updateDepth_ == 0) applyUpdates(nullptr);
}

void UICollectionView::reloadSections(const Ref<NSIndexSet>&) {
  updates_.push_back({Update::ReloadSection, nullptr, nullptr, 0});
  if (updateDepth_ == 0) applyUpdates(nullptr);
}

void UICollectionView::performBatchUpdates_completion(const std::function<void()>& updates,
                                                      std::function<void(bool)> completion) {
  auto keep = self();
  prepareIfNeeded();
  ++updateDepth_;
  if (updates) updates();
  --updateDepth_;
  if (updateDepth_ == 0) applyUpdates(std::move(completion));
}

void UICollectionView::applyUpdates(std::function<void(bool)> completion) {
  auto keep = self();
  auto ups = std::move(updates_);
  updates_.clear();
  const std::vector<NSInteger> oldCounts = counts_;
  loadCounts();
  Weak<UICollectionView> weak = std::static_pointer_cast<UICollectionView>(keep);
  auto finish = [weak, completion] {
    RunLoop::main().schedule(kUpdateDuration, [completion] {
      if (completion) completion(true);
    });
    (void)weak;
  };
  const bool sections = std::any_of(ups.begin(), ups.end(), [](const Update& u) { return u.kind >= Update::InsertSection; });
  // Item tokens of each old section; -1 marks an item that is new.
  using Token = std::pair<NSInteger, NSInteger>;
  std::vector<std::vector<Token>> lists;
  bool consistent = !sections && oldCounts.size() == counts_.size();
  std::set<Token> gone, reloaded;
  if (consistent) {
    for (auto& u : ups) {
      if (u.kind == Update::Delete) gone.insert({u.path->section(), u.path->item()});
      if (u.kind == Update::Move) gone.insert({u.path->section(), u.path->item()});
      if (u.kind == Update::Reload) reloaded.insert({u.path->section(), u.path->item()});
    }
    lists.resize(oldCounts.size());
    for (size_t s = 0; s < oldCounts.size(); ++s)
      for (NSInteger i = 0; i < oldCounts[s]; ++i)
        if (!gone.count({static_cast<NSInteger>(s), i})) lists[s].push_back({static_cast<NSInteger>(s), i});
    // Insertions and move targets go in at their new places, lowest first.
    std::vector<std::pair<Ref<NSIndexPath>, Token>> arrivals;
    for (auto& u : ups) {
      if (u.kind == Update::Insert) arrivals.push_back({u.path, {-1, -1}});
      if (u.kind == Update::Move) arrivals.push_back({u.to, {u.path->section(), u.path->item()}});
    }
    std::sort(arrivals.begin(), arrivals.end(), [](auto& a, auto& b) { return a.first->compare(b.first) == NSOrderedAscending; });
    for (auto& [p, token] : arrivals) {
      if (p->section() < 0 || static_cast<size_t>(p->section()) >= lists.size() ||
          p->item() > static_cast<NSInteger>(lists[static_cast<size_t>(p->section())].size())) {
        consistent = false;
        break;
      }
      auto& l = lists[static_cast<size_t>(p->section())];
      l.insert(l.begin() + p->item(), token);
    }
    for (size_t s = 0; consistent && s < lists.size(); ++s)
      if (static_cast<NSInteger>(lists[s].size()) != counts_[s]) {
        ProgrammingFaults::report("uikit", "batch update: section " + std::to_string(s) + " had " + std::to_string(oldCounts[s]) +
                                               " items and now has " + std::to_string(counts_[s]) +
                                               ", which the inserts and deletes do not explain");
        consistent = false;
      }
  }
  if (!consistent) {
    reloadData();
    layoutIfNeeded();
    finish();
    return;
  }
  // Cells that stay take their new index paths; the others fade out.
  std::map<Token, Ref<NSIndexPath>> moved;
  for (size_t s = 0; s < lists.size(); ++s)
    for (size_t i = 0; i < lists[s].size(); ++i)
      if (lists[s][i].first >= 0) moved[lists[s][i]] = Path(static_cast<NSInteger>(i), static_cast<NSInteger>(s));
  std::map<std::string, Shown> kept;
  std::vector<Ref<UICollectionReusableView>> leaving;
  for (auto& [key, sh] : shown_) {
    if (sh.attrs->representedElementCategory() != UICollectionElementCategoryCell) {
      kept[key] = sh;
      continue;
    }
    const Token t{sh.attrs->indexPath()->section(), sh.attrs->indexPath()->item()};
    auto it = moved.find(t);
    if (it == moved.end() || reloaded.count(t)) {
      leaving.push_back(sh.view);
      continue;
    }
    auto a = as<UICollectionViewLayoutAttributes>(sh.attrs->copy());
    a->setIndexPath(it->second);
    kept[keyOf(a)] = {a, sh.view};
  }
  for (auto& s : selected_) {
    auto it = moved.find({s->section(), s->item()});
    s = it == moved.end() ? nullptr : it->second;
  }
  selected_.erase(std::remove(selected_.begin(), selected_.end(), nullptr), selected_.end());
  shown_ = std::move(kept);
  needsPrepare_ = true;
  prepareIfNeeded();
  // New frames as the animation's end; new cells fade in.
  std::map<std::string, CGRect> before;
  std::map<std::string, CGFloat> alphaBefore;
  for (auto& [key, sh] : shown_) {
    before[key] = sh.view->frame();
    alphaBefore[key] = sh.view->alpha();
  }
  const bool animate = UIView::areAnimationsEnabled();
  UIView::performWithoutAnimation([&] { layoutVisible(); });
  if (animate) {
    std::vector<std::tuple<Ref<UIView>, CGRect, CGRect, CGFloat>> moves;
    for (auto& [key, sh] : shown_) {
      auto b = before.find(key);
      // A lambda takes the view, not the binding: clang 14 cannot capture one.
      const Ref<UIView>& view = sh.view;
      const CGRect to = view->frame();
      const CGFloat alpha = view->alpha();
      UIView::performWithoutAnimation([&] {
        if (b != before.end()) view->setFrame(b->second);
        else view->setAlpha(0);
      });
      moves.push_back({view, to, to, alpha});
    }
    UIView::animateWithDuration_animations(kUpdateDuration, [moves] {
      for (auto& [v, from, to, alpha] : moves) {
        v->setFrame(to);
        v->setAlpha(alpha);
      }
    });
    for (auto& v : leaving) {
      UIView::animateWithDuration_animations_completion(
          kUpdateDuration, [v] { v->setAlpha(0); },
          [weak, v](bool) {
            if (auto me = weak.lock()) {
              v->setAlpha(1);
              me->enqueue(v);
            }
          });
    }
  } else {
    for (auto& v : leaving) enqueue(v);
  }
  finish();
}
