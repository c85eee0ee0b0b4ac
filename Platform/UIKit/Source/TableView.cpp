// The table view: section geometry from the data source, the cells that
// show (and one more below), reuse queues, floating headers, selection by
// touch and swipe to delete.
#include <algorithm>
#include <cmath>

#include "Platform/Graphics/Header/UIBezierPath.h"
#include "Platform/UIKit/Header/UITableView.h"
#include "Platform/UIKit/Source/Internal.h"
#include "Platform/UIKit/Source/Touches.h"

namespace {

constexpr CGFloat kMargin = 15;
constexpr CGFloat kAccessoryWidth = 18;
constexpr CGFloat kDeleteButtonWidth = 82;
constexpr CGFloat kGroupedGap = 18;
constexpr double kRowAnimation = 0.3;

std::string ReuseKey(const Ref<NSString>& s) { return s ? s->utf8() : std::string(); }

Ref<UIColor> SeparatorGrey() { return UIColor::colorWithRed_green_blue_alpha(0.78, 0.78, 0.8, 1); }

// The drawn accessories: a chevron, a check mark or an info ring.
class AccessoryGlyph : public UIView {
  NS_CLASS(AccessoryGlyph, UIView)
 public:
  UITableViewCellAccessoryType type = UITableViewCellAccessoryNone;
  void drawRect(CGRect r) override {
    auto path = UIBezierPath::bezierPath();
    const CGFloat cx = CGRectGetMidX(r), cy = CGRectGetMidY(r);
    switch (type) {
      case UITableViewCellAccessoryDisclosureIndicator:
        UIColor::colorWithWhite_alpha(0.78, 1)->setStroke();
        path->moveToPoint(CGPointMake(cx - 3, cy - 6.5));
        path->addLineToPoint(CGPointMake(cx + 3, cy));
        path->addLineToPoint(CGPointMake(cx - 3, cy + 6.5));
        path->setLineWidth(2);
        path->stroke();
        break;
      case UITableViewCellAccessoryCheckmark:
        UIColor::colorWithRed_green_blue_alpha(0, 0.48, 1, 1)->setStroke();
        path->moveToPoint(CGPointMake(cx - 6, cy));
        path->addLineToPoint(CGPointMake(cx - 2, cy + 4.5));
        path->addLineToPoint(CGPointMake(cx + 6, cy - 5));
        path->setLineWidth(2);
        path->stroke();
        break;
      case UITableViewCellAccessoryDetailButton:
      case UITableViewCellAccessoryDetailDisclosureButton: {
        UIColor::colorWithRed_green_blue_alpha(0, 0.48, 1, 1)->setStroke();
        auto ring = UIBezierPath::bezierPathWithOvalInRect(CGRectMake(cx - 8, cy - 8, 16, 16));
        ring->setLineWidth(1);
        ring->stroke();
        path->moveToPoint(CGPointMake(cx, cy - 1));
        path->addLineToPoint(CGPointMake(cx, cy + 4));
        path->setLineWidth(1.5);
        path->stroke();
        break;
      }
      default:
        break;
    }
  }
};

}  // namespace

// ------------------------------------------------------------------ cells

Ref<UITableViewCell> UITableViewCell::initWithFrame(CGRect frame) {
  if (!initWithStyle_reuseIdentifier(UITableViewCellStyleDefault, nullptr)) return nullptr;
  setFrame(frame);
  return self();
}

Ref<UITableViewCell> UITableViewCell::initWithStyle_reuseIdentifier(UITableViewCellStyle style,
                                                                   const Ref<NSString>& identifier) {
  if (!UIView::initWithFrame(CGRectMake(0, 0, 320, 44))) return nullptr;
  style_ = style;
  reuseIdentifier_ = identifier;
  setBackgroundColor(UIColor::whiteColor());
  contentView_ = UIView::alloc()->initWithFrame(bounds());
  addSubview(contentView_);
  return self();
}

void UITableViewCell::registerMethods(NSMethodTable&) {}

Ref<UILabel> UITableViewCell::textLabel() {
  if (!textLabel_) {
    textLabel_ = UILabel::new_();
    textLabel_->setFont(style_ == UITableViewCellStyleValue2 ? UIFont::boldSystemFontOfSize(12)
                                                             : UIFont::systemFontOfSize(style_ == UITableViewCellStyleSubtitle ? 16 : 17));
    if (style_ == UITableViewCellStyleValue2) {
      textLabel_->setTextColor(UIColor::colorWithRed_green_blue_alpha(0, 0.48, 1, 1));
      textLabel_->setTextAlignment(NSTextAlignmentRight);
    }
    textLabel_->setHighlightedTextColor(UIColor::whiteColor());
    contentView_->addSubview(textLabel_);
    setNeedsLayout();
  }
  return textLabel_;
}

Ref<UILabel> UITableViewCell::detailTextLabel() {
  if (style_ == UITableViewCellStyleDefault) return nullptr;
  if (!detailTextLabel_) {
    detailTextLabel_ = UILabel::new_();
    switch (style_) {
      case UITableViewCellStyleValue1:
        detailTextLabel_->setFont(UIFont::systemFontOfSize(17));
        detailTextLabel_->setTextColor(UIColor::colorWithWhite_alpha(0.56, 1));
        detailTextLabel_->setTextAlignment(NSTextAlignmentRight);
        break;
      case UITableViewCellStyleValue2:
        detailTextLabel_->setFont(UIFont::boldSystemFontOfSize(15));
        break;
      default:
        detailTextLabel_->setFont(UIFont::systemFontOfSize(12));
        break;
    }
    contentView_->addSubview(detailTextLabel_);
    setNeedsLayout();
  }
  return detailTextLabel_;
}

Ref<UIImageView> UITableViewCell::imageView() {
  if (!imageView_) {
    imageView_ = UIImageView::new_();
    contentView_->addSubview(imageView_);
    setNeedsLayout();
  }
  return imageView_;
}

void UITableViewCell::setBackgroundView(const Ref<UIView>& v) {
  if (backgroundView_) backgroundView_->removeFromSuperview();
  backgroundView_ = v;
  if (v) insertSubview_atIndex(v, 0);
  setNeedsLayout();
}

Ref<UIView> UITableViewCell::selectedBackgroundView() {
  if (!selectedBackgroundView_ && selectionStyle_ != UITableViewCellSelectionStyleNone) {
    selectedBackgroundView_ = UIView::new_();
    selectedBackgroundView_->setBackgroundColor(UIColor::colorWithWhite_alpha(0.85, 1));
    updateSelectionLook();
  }
  return selectedBackgroundView_;
}

void UITableViewCell::setSelectedBackgroundView(const Ref<UIView>& v) {
  if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
  selectedBackgroundView_ = v;
  updateSelectionLook();
}

void UITableViewCell::setAccessoryType(UITableViewCellAccessoryType t) {
  accessoryType_ = t;
  if (accessoryDefault_) accessoryDefault_->removeFromSuperview();
  accessoryDefault_ = nullptr;
  if (t != UITableViewCellAccessoryNone) {
    auto glyph = AccessoryGlyph::alloc();
    glyph->initWithFrame(CGRectMake(0, 0, kAccessoryWidth + 6, 24));
    glyph->type = t;
    glyph->setBackgroundColor(UIColor::clearColor());
    accessoryDefault_ = glyph;
    if (!accessoryView_) addSubview(glyph);
  }
  setNeedsLayout();
}

void UITableViewCell::setAccessoryView(const Ref<UIView>& v) {
  if (accessoryView_) accessoryView_->removeFromSuperview();
  accessoryView_ = v;
  if (v) {
    if (accessoryDefault_) accessoryDefault_->removeFromSuperview();
    addSubview(v);
  } else if (accessoryDefault_) {
    addSubview(accessoryDefault_);
  }
  setNeedsLayout();
}

void UITableViewCell::setSelected_animated(bool s, bool) {
  selected_ = s;
  updateSelectionLook();
}

void UITableViewCell::setHighlighted_animated(bool h, bool) {
  highlighted_ = h;
  updateSelectionLook();
}

void UITableViewCell::updateSelectionLook() {
  const bool on = (selected_ || highlighted_) && selectionStyle_ != UITableViewCellSelectionStyleNone;
  if (on) {
    auto bg = selectedBackgroundView();
    if (bg && bg->superview().get() != this) {
      if (backgroundView_) insertSubview_aboveSubview(bg, backgroundView_);
      else insertSubview_atIndex(bg, 0);
    }
    if (bg) bg->setFrame(bounds());
  } else if (selectedBackgroundView_) {
    selectedBackgroundView_->removeFromSuperview();
  }
  if (textLabel_) textLabel_->setHighlighted(on);
  if (detailTextLabel_) detailTextLabel_->setHighlighted(on);
  if (imageView_) imageView_->setHighlighted(on);
}

void UITableViewCell::setEditing_animated(bool editing, bool) {
  editing_ = editing;
  if (!editing) hideDeleteConfirmation();
  setNeedsLayout();
}

void UITableViewCell::prepareForReuse() {
  hideDeleteConfirmation();
  highlighted_ = false;
  updateSelectionLook();
}

void UITableViewCell::showDeleteConfirmation(const Ref<NSString>& title, const id& target, SEL action) {
  if (!deleteButton_) {
    deleteButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
    deleteButton_->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(1, 0.23, 0.19, 1));
    deleteButton_->setTitleColor_forState(UIColor::whiteColor(), UIControlStateNormal);
    deleteButton_->titleLabel()->setFont(UIFont::systemFontOfSize(17));
    addSubview(deleteButton_);
  }
  deleteButton_->setTitle_forState(title, UIControlStateNormal);
  deleteButton_->addTarget_action_forControlEvents(target, action, UIControlEventTouchUpInside);
  setNeedsLayout();
  layoutIfNeeded();
}

void UITableViewCell::setSeparator(bool shown, const Ref<UIColor>& color, UIEdgeInsets inset, CGFloat thickness) {
  if (!separator_) {
    separator_ = UIView::new_();
    separator_->setUserInteractionEnabled(false);
    addSubview(separator_);
  }
  separator_->setHidden(!shown);
  separator_->setBackgroundColor(color);
  if (separatorInset_ != inset || separatorThickness_ != thickness) {
    separatorInset_ = inset;
    separatorThickness_ = thickness;
    setNeedsLayout();
  }
}

void UITableViewCell::hideDeleteConfirmation() {
  if (!deleteButton_) return;
  deleteButton_->removeFromSuperview();
  deleteButton_ = nullptr;
  setNeedsLayout();
}

void UITableViewCell::layoutSubviews() {
  const CGRect b = bounds();
  if (backgroundView_) backgroundView_->setFrame(b);
  if (selectedBackgroundView_ && selectedBackgroundView_->superview().get() == this) selectedBackgroundView_->setFrame(b);
  const CGFloat shift = deleteButton_ ? kDeleteButtonWidth : 0;
  if (deleteButton_) deleteButton_->setFrame(CGRectMake(b.size.width - kDeleteButtonWidth, 0, kDeleteButtonWidth, b.size.height));
  // The accessory sits at the right, the content fills what is left.
  CGFloat right = b.size.width - shift;
  Ref<UIView> accessory = accessoryView_ ? accessoryView_ : accessoryDefault_;
  if (accessory && !editing_) {
    accessory->setHidden(deleteButton_ != nullptr);
    const CGSize s = accessory->bounds().size;
    accessory->setFrame(CGRectMake(right - kMargin - s.width + 6, std::round((b.size.height - s.height) / 2), s.width, s.height));
    right -= kMargin + s.width;
  } else if (accessory) {
    accessory->setHidden(true);
  }
  contentView_->setFrame(CGRectMake(-shift, 0, std::max<CGFloat>(0, right), b.size.height));
  const CGSize c = contentView_->bounds().size;
  if (separator_) {
    separator_->setFrame(CGRectMake(separatorInset_.left, b.size.height - separatorThickness_,
                                    std::max<CGFloat>(0, b.size.width - separatorInset_.left - separatorInset_.right),
                                    separatorThickness_));
  }

  CGFloat x = kMargin;
  if (imageView_ && imageView_->image()) {
    const CGSize s = imageView_->image()->size();
    imageView_->setFrame(CGRectMake(kMargin, std::round((c.height - s.height) / 2), s.width, s.height));
    x = kMargin + s.width + kMargin;
  } else if (imageView_) {
    imageView_->setFrame(CGRectZero);
  }
  const CGFloat width = std::max<CGFloat>(0, c.width - x - kMargin);
  switch (style_) {
    case UITableViewCellStyleDefault:
      if (textLabel_) textLabel_->setFrame(CGRectMake(x, 0, width, c.height));
      break;
    case UITableViewCellStyleValue1: {
      CGSize d = detailTextLabel_ ? detailTextLabel_->sizeThatFits(CGSizeMake(width, c.height)) : CGSizeZero;
      d.width = std::min(d.width, width);
      if (detailTextLabel_) detailTextLabel_->setFrame(CGRectMake(c.width - kMargin - d.width, 0, d.width, c.height));
      if (textLabel_) textLabel_->setFrame(CGRectMake(x, 0, std::max<CGFloat>(0, width - d.width - 6), c.height));
      break;
    }
    case UITableViewCellStyleValue2: {
      const CGFloat w = std::min<CGFloat>(67, width);
      if (textLabel_) textLabel_->setFrame(CGRectMake(x, 0, w, c.height));
      if (detailTextLabel_) detailTextLabel_->setFrame(CGRectMake(x + w + 6, 0, std::max<CGFloat>(0, width - w - 6), c.height));
      break;
    }
    case UITableViewCellStyleSubtitle: {
      const CGFloat t = textLabel_ ? textLabel_->sizeThatFits(CGSizeMake(width, c.height)).height : 0;
      const CGFloat d = detailTextLabel_ && detailTextLabel_->text() && detailTextLabel_->text()->length()
                            ? detailTextLabel_->sizeThatFits(CGSizeMake(width, c.height)).height
                            : 0;
      const CGFloat top = std::round((c.height - t - d) / 2);
      if (textLabel_) textLabel_->setFrame(CGRectMake(x, top, width, t));
      if (detailTextLabel_) detailTextLabel_->setFrame(CGRectMake(x, top + t, width, d));
      break;
    }
  }
}

// ------------------------------------------------------ headers, footers

Ref<UITableViewHeaderFooterView> UITableViewHeaderFooterView::initWithReuseIdentifier(const Ref<NSString>& identifier) {
  if (!UIView::initWithFrame(CGRectMake(0, 0, 320, 22))) return nullptr;
  reuseIdentifier_ = identifier;
  setBackgroundColor(UIColor::colorWithWhite_alpha(0.97, 1));
  contentView_ = UIView::alloc()->initWithFrame(bounds());
  addSubview(contentView_);
  return self();
}

Ref<UILabel> UITableViewHeaderFooterView::textLabel() {
  if (!textLabel_) {
    textLabel_ = UILabel::new_();
    textLabel_->setFont(UIFont::boldSystemFontOfSize(14));
    textLabel_->setTextColor(UIColor::colorWithWhite_alpha(0.3, 1));
    contentView_->addSubview(textLabel_);
  }
  return textLabel_;
}

void UITableViewHeaderFooterView::layoutSubviews() {
  contentView_->setFrame(bounds());
  if (textLabel_) textLabel_->setFrame(CGRectMake(kMargin, 0, std::max<CGFloat>(0, bounds().size.width - 2 * kMargin), bounds().size.height));
}

// ------------------------------------------------------------------ table

Ref<UITableView> UITableView::initWithFrame_style(CGRect frame, UITableViewStyle style) {
  if (!UIScrollView::initWithFrame(frame)) return nullptr;
  style_ = style;
  if (style == UITableViewStyleGrouped) {
    headerHeight_ = footerHeight_ = 28;
    setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(0.94, 0.94, 0.96, 1));
  } else {
    setBackgroundColor(UIColor::whiteColor());
  }
  setAlwaysBounceVertical(true);
  setShowsHorizontalScrollIndicator(false);
  separatorColor_ = SeparatorGrey();
  swipe_ = UISwipeGestureRecognizer::new_();
  swipe_->setDirection(UISwipeGestureRecognizerDirectionLeft);
  swipe_->addTarget_action(self(), "handleSwipe:");
  addGestureRecognizer(swipe_);
  return self();
}

void UITableView::registerMethods(NSMethodTable& t) {
  t.add("handleSwipe:", &UITableView::handleSwipe);
  t.add("deleteConfirmed:", &UITableView::deleteConfirmed);
  t.add("reloadData", &UITableView::reloadData);
}

void UITableView::setDataSource(const Weak<UITableViewDataSource>& d) {
  dataSource_ = d;
  if (loaded_) reloadData();
}

void UITableView::setDelegate(const Weak<UIScrollViewDelegate>& d) {
  UIScrollView::setDelegate(d);
  tableDelegate_ = std::dynamic_pointer_cast<UITableViewDelegate>(d.lock());
  if (loaded_) reloadData();
}

void UITableView::setRowHeight(CGFloat h) {
  rowHeight_ = h > 0 ? h : 44;
  if (loaded_) reloadData();
}

void UITableView::setSectionHeaderHeight(CGFloat h) {
  headerHeight_ = std::max<CGFloat>(0, h);
  if (loaded_) reloadData();
}

void UITableView::setSectionFooterHeight(CGFloat h) {
  footerHeight_ = std::max<CGFloat>(0, h);
  if (loaded_) reloadData();
}

void UITableView::setTableHeaderView(const Ref<UIView>& v) {
  if (tableHeaderView_) tableHeaderView_->removeFromSuperview();
  tableHeaderView_ = v;
  if (v) addSubview(v);
  if (loaded_) {
    recompute();
    layoutCells();
  }
}

void UITableView::setTableFooterView(const Ref<UIView>& v) {
  if (tableFooterView_) tableFooterView_->removeFromSuperview();
  tableFooterView_ = v;
  if (v) addSubview(v);
  if (loaded_) {
    recompute();
    layoutCells();
  }
}

void UITableView::setBackgroundView(const Ref<UIView>& v) {
  if (backgroundView_) backgroundView_->removeFromSuperview();
  backgroundView_ = v;
  if (v) {
    v->setUserInteractionEnabled(false);
    insertSubview_atIndex(v, 0);
  }
  setNeedsLayout();
}

void UITableView::setSeparatorStyle(UITableViewCellSeparatorStyle s) {
  separatorStyle_ = s;
  setNeedsLayout();
}

void UITableView::setSeparatorColor(const Ref<UIColor>& c) {
  separatorColor_ = c ? c : SeparatorGrey();
  setNeedsLayout();
}

void UITableView::setSeparatorInset(UIEdgeInsets i) {
  separatorInset_ = i;
  setNeedsLayout();
}

void UITableView::setEditing_animated(bool editing, bool animated) {
  if (editing_ == editing) return;
  editing_ = editing;
  hideDeleteConfirmation();
  for (auto& s : shown_) s.cell->setEditing_animated(editing, animated);
}

// ------------------------------------------------------------- geometry

CGFloat UITableView::headerHeightFor(NSInteger section, const Ref<NSString>& title) const {
  auto d = tableDelegate_.lock();
  if (d && d->respondsTo(&UITableViewDelegate::tableView_heightForHeaderInSection))
    return std::max<CGFloat>(0, d->tableView_heightForHeaderInSection(std::const_pointer_cast<UITableView>(self()), section));
  const bool hasView = d && d->respondsTo(&UITableViewDelegate::tableView_viewForHeaderInSection);
  if (title || hasView) return headerHeight_;
  return style_ == UITableViewStyleGrouped ? kGroupedGap : 0;
}

CGFloat UITableView::footerHeightFor(NSInteger section, const Ref<NSString>& title) const {
  auto d = tableDelegate_.lock();
  if (d && d->respondsTo(&UITableViewDelegate::tableView_heightForFooterInSection))
    return std::max<CGFloat>(0, d->tableView_heightForFooterInSection(std::const_pointer_cast<UITableView>(self()), section));
  const bool hasView = d && d->respondsTo(&UITableViewDelegate::tableView_viewForFooterInSection);
  if (title || hasView) return footerHeight_;
  return 0;
}

void UITableView::recompute() {
  auto me = self();
  auto ds = dataSource_.lock();
  auto d = tableDelegate_.lock();
  sections_.clear();
  NSInteger n = 0;
  if (ds) n = ds->respondsTo(&UITableViewDataSource::numberOfSectionsInTableView) ? ds->numberOfSectionsInTableView(me) : 1;
  n = std::max<NSInteger>(0, n);
  const bool heights = d && d->respondsTo(&UITableViewDelegate::tableView_heightForRowAtIndexPath);
  CGFloat y = tableHeaderView_ ? tableHeaderView_->bounds().size.height : 0;
  if (tableHeaderView_) tableHeaderView_->setFrame(CGRectMake(0, 0, bounds().size.width, y));
  sections_.resize(static_cast<size_t>(n));
  for (NSInteger s = 0; s < n; ++s) {
    Section& sec = sections_[static_cast<size_t>(s)];
    sec.top = y;
    if (ds->respondsTo(&UITableViewDataSource::tableView_titleForHeaderInSection))
      sec.headerTitle = ds->tableView_titleForHeaderInSection(me, s);
    if (ds->respondsTo(&UITableViewDataSource::tableView_titleForFooterInSection))
      sec.footerTitle = ds->tableView_titleForFooterInSection(me, s);
    sec.header = headerHeightFor(s, sec.headerTitle);
    sec.footer = footerHeightFor(s, sec.footerTitle);
    const NSInteger rows = std::max<NSInteger>(0, ds->tableView_numberOfRowsInSection(me, s));
    sec.rowTops.resize(static_cast<size_t>(rows));
    sec.heights.resize(static_cast<size_t>(rows));
    CGFloat r = 0;
    for (NSInteger i = 0; i < rows; ++i) {
      CGFloat h = rowHeight_;
      if (heights) {
        h = d->tableView_heightForRowAtIndexPath(me, NSIndexPath::indexPathForRow_inSection(i, s));
        if (!(h >= 0) || !std::isfinite(h)) h = rowHeight_;
      }
      sec.rowTops[static_cast<size_t>(i)] = r;
      sec.heights[static_cast<size_t>(i)] = h;
      r += h;
    }
    sec.rowsHeight = r;
    y += sec.header + r + sec.footer;
  }
  if (tableFooterView_) {
    tableFooterView_->setFrame(CGRectMake(0, y, bounds().size.width, tableFooterView_->bounds().size.height));
    y += tableFooterView_->bounds().size.height;
  }
  contentHeight_ = y;
  setContentSize(CGSizeMake(bounds().size.width, y));
}

NSInteger UITableView::numberOfRowsInSection(NSInteger section) const {
  if (section < 0 || section >= numberOfSections()) return 0;
  return static_cast<NSInteger>(sections_[static_cast<size_t>(section)].heights.size());
}

bool UITableView::validPath(const Ref<NSIndexPath>& p) const {
  return p && p->section() >= 0 && p->section() < numberOfSections() && p->row() >= 0 &&
         p->row() < numberOfRowsInSection(p->section());
}

CGRect UITableView::rectForSection(NSInteger section) const {
  if (section < 0 || section >= numberOfSections()) return CGRectZero;
  const Section& s = sections_[static_cast<size_t>(section)];
  return CGRectMake(0, s.top, bounds().size.width, s.header + s.rowsHeight + s.footer);
}

CGRect UITableView::rectForHeaderInSection(NSInteger section) const {
  if (section < 0 || section >= numberOfSections()) return CGRectZero;
  const Section& s = sections_[static_cast<size_t>(section)];
  return CGRectMake(0, s.top, bounds().size.width, s.header);
}

CGRect UITableView::rectForFooterInSection(NSInteger section) const {
  if (section < 0 || section >= numberOfSections()) return CGRectZero;
  const Section& s = sections_[static_cast<size_t>(section)];
  return CGRectMake(0, s.top + s.header + s.rowsHeight, bounds().size.width, s.footer);
}

CGRect UITableView::rectForRowAtIndexPath(const Ref<NSIndexPath>& p) const {
  if (!validPath(p)) return CGRectZero;
  const Section& s = sections_[static_cast<size_t>(p->section())];
  const size_t r = static_cast<size_t>(p->row());
  return CGRectMake(0, s.top + s.header + s.rowTops[r], bounds().size.width, s.heights[r]);
}

Ref<NSIndexPath> UITableView::indexPathForRowAtPoint(CGPoint point) const {
  if (point.x < 0 || point.x >= bounds().size.width) return nullptr;
  for (size_t si = 0; si < sections_.size(); ++si) {
    const Section& s = sections_[si];
    const CGFloat rows = s.top + s.header;
    if (point.y < rows || point.y >= rows + s.rowsHeight) continue;
    const CGFloat y = point.y - rows;
    auto it = std::upper_bound(s.rowTops.begin(), s.rowTops.end(), y);
    if (it == s.rowTops.begin()) return nullptr;
    const size_t r = static_cast<size_t>(it - s.rowTops.begin()) - 1;
    return NSIndexPath::indexPathForRow_inSection(static_cast<NSInteger>(r), static_cast<NSInteger>(si));
  }
  return nullptr;
}

Ref<NSArray> UITableView::indexPathsForRowsInRect(CGRect rect) const {
  auto out = NSMutableArray::array();
  for (size_t si = 0; si < sections_.size(); ++si) {
    const Section& s = sections_[si];
    const CGFloat rows = s.top + s.header;
    if (rows + s.rowsHeight <= rect.origin.y || rows >= CGRectGetMaxY(rect)) continue;
    const CGFloat y0 = rect.origin.y - rows;
    auto it = std::upper_bound(s.rowTops.begin(), s.rowTops.end(), y0);
    size_t r = it == s.rowTops.begin() ? 0 : static_cast<size_t>(it - s.rowTops.begin()) - 1;
    for (; r < s.rowTops.size() && rows + s.rowTops[r] < CGRectGetMaxY(rect); ++r)
      if (s.heights[r] > 0 || rows + s.rowTops[r] >= rect.origin.y)
        out->addObject(NSIndexPath::indexPathForRow_inSection(static_cast<NSInteger>(r), static_cast<NSInteger>(si)));
  }
  return out;
}

// ---------------------------------------------------------------- reuse

void UITableView::registerCellFactory(const Ref<NSString>& identifier,
                                      std::function<Ref<UITableViewCell>(const Ref<NSString>&)> make) {
  factories_[ReuseKey(identifier)] = std::move(make);
}

void UITableView::registerHeaderFooterFactory(const Ref<NSString>& identifier,
                                              std::function<Ref<UITableViewHeaderFooterView>(const Ref<NSString>&)> make) {
  headerFactories_[ReuseKey(identifier)] = std::move(make);
}

Ref<UITableViewCell> UITableView::dequeueReusableCellWithIdentifier(const Ref<NSString>& identifier) {
  auto& q = queue_[ReuseKey(identifier)];
  if (!q.empty()) {
    auto cell = q.back();
    q.pop_back();
    cell->prepareForReuse();
    return cell;
  }
  auto f = factories_.find(ReuseKey(identifier));
  if (f != factories_.end()) return f->second(identifier);
  return nullptr;
}

Ref<UITableViewCell> UITableView::dequeueReusableCellWithIdentifier_forIndexPath(const Ref<NSString>& identifier,
                                                                                const Ref<NSIndexPath>&) {
  if (auto c = dequeueReusableCellWithIdentifier(identifier)) return c;
  ProgrammingFaults::report("uikit", "no cell class registered for reuse identifier '" + ReuseKey(identifier) + "'");
  return UITableViewCell::alloc()->initWithStyle_reuseIdentifier(UITableViewCellStyleDefault, identifier);
}

Ref<UITableViewHeaderFooterView> UITableView::dequeueReusableHeaderFooterViewWithIdentifier(const Ref<NSString>& identifier) {
  auto& q = headerQueue_[ReuseKey(identifier)];
  if (!q.empty()) {
    auto v = q.back();
    q.pop_back();
    v->prepareForReuse();
    return v;
  }
  auto f = headerFactories_.find(ReuseKey(identifier));
  if (f != headerFactories_.end()) return f->second(identifier);
  return nullptr;
}

Ref<UITableViewCell> UITableView::makeCell(const Ref<NSIndexPath>& path) {
  auto me = self();
  auto ds = dataSource_.lock();
  Ref<UITableViewCell> cell = ds ? ds->tableView_cellForRowAtIndexPath(me, path) : nullptr;
  if (!cell) {
    ProgrammingFaults::report("uikit", "the table's data source answered no cell for " + path->description()->utf8());
    cell = UITableViewCell::alloc()->initWithStyle_reuseIdentifier(UITableViewCellStyleDefault, nullptr);
  }
  if (cell->table.expired()) ++cellsMade_;
  cell->table = me;
  cell->indexPath = path;
  cell->setHidden(false);
  cell->setAlpha(1);
  if (cell->superview().get() != this) insertSubview_atIndex(cell, backgroundView_ ? 1 : 0);
  cell->setEditing_animated(editing_, false);
  cell->setSelected(isSelected(path));
  auto d = tableDelegate_.lock();
  if (d && d->respondsTo(&UITableViewDelegate::tableView_willDisplayCell_forRowAtIndexPath))
    d->tableView_willDisplayCell_forRowAtIndexPath(me, cell, path);
  return cell;
}

void UITableView::enqueue(const Ref<UITableViewCell>& cell, const Ref<NSIndexPath>& path) {
  if (cell == confirming_) hideDeleteConfirmation();
  cell->setHidden(true);
  cell->setHighlighted(false);
  cell->indexPath = nullptr;
  if (cell->reuseIdentifier()) queue_[ReuseKey(cell->reuseIdentifier())].push_back(cell);
  else cell->removeFromSuperview();
  auto d = tableDelegate_.lock();
  if (d && d->respondsTo(&UITableViewDelegate::tableView_didEndDisplayingCell_forRowAtIndexPath))
    d->tableView_didEndDisplayingCell_forRowAtIndexPath(self(), cell, path);
}

// ---------------------------------------------------------------- layout

void UITableView::reloadData() {
  auto keep = self();
  loaded_ = true;
  hideDeleteConfirmation();
  auto old = std::move(shown_);
  shown_.clear();
  for (auto& s : old) enqueue(s.cell, s.path);
  for (auto* m : {&headers_, &footers_}) {
    for (auto& [section, v] : *m) {
      v->removeFromSuperview();
      if (auto h = as<UITableViewHeaderFooterView>(v); h && h->reuseIdentifier())
        headerQueue_[ReuseKey(h->reuseIdentifier())].push_back(h);
    }
    m->clear();
  }
  selected_.clear();
  highlighted_ = nullptr;
  recompute();
  // An offset past the new end comes back within it.
  const CGPoint hi = maximumContentOffset(), lo = minimumContentOffset();
  if (!isDragging() && !isDecelerating() && contentOffset().y > hi.y) setContentOffset(CGPointMake(contentOffset().x, std::max(lo.y, hi.y)));
  layoutCells();
}

void UITableView::setFrame(CGRect frame) {
  const CGFloat oldWidth = bounds().size.width;
  UIScrollView::setFrame(frame);
  if (loaded_ && oldWidth != bounds().size.width) {
    setContentSize(CGSizeMake(bounds().size.width, contentHeight_));
    setNeedsLayout();
  }
}

void UITableView::layoutSubviews() {
  UIScrollView::layoutSubviews();
  if (!loaded_) {
    reloadData();
    return;
  }
  if (backgroundView_) backgroundView_->setFrame(bounds());
  layoutCells();
}

void UITableView::contentOffsetDidChange() {
  if (loaded_) layoutCells();
}

void UITableView::layoutCells() {
  if (inLayout_) return;
  inLayout_ = true;
  auto keep = self();
  const CGRect b = bounds();
  const CGFloat w = b.size.width;
  // What shows, and one row more below it.
  std::vector<Ref<NSIndexPath>> want;
  {
    auto paths = indexPathsForRowsInRect(b);
    for (const id& o : *paths) want.push_back(std::static_pointer_cast<NSIndexPath>(o));
    Ref<NSIndexPath> last = want.empty() ? indexPathForRowAtPoint(CGPointMake(0, std::max<CGFloat>(0, b.origin.y))) : want.back();
    if (last) {
      NSInteger s = last->section(), r = last->row() + 1;
      while (s < numberOfSections() && r >= numberOfRowsInSection(s)) {
        ++s;
        r = 0;
      }
      if (s < numberOfSections() && (want.empty() || !want.back()->isEqual(NSIndexPath::indexPathForRow_inSection(r, s))))
        want.push_back(NSIndexPath::indexPathForRow_inSection(r, s));
    }
  }
  // Cells that left go to the queue first, so the new rows reuse them.
  std::vector<Shown> keepShown;
  for (auto& s : shown_) {
    const bool still = std::any_of(want.begin(), want.end(), [&](const Ref<NSIndexPath>& p) { return p->isEqual(s.path); });
    if (still) keepShown.push_back(s);
    else enqueue(s.cell, s.path);
  }
  shown_ = std::move(keepShown);
  std::vector<Shown> next;
  next.reserve(want.size());
  for (auto& p : want) {
    auto it = std::find_if(shown_.begin(), shown_.end(), [&](const Shown& s) { return s.path->isEqual(p); });
    Ref<UITableViewCell> cell = it != shown_.end() ? it->cell : makeCell(p);
    cell->setFrame(rectForRowAtIndexPath(p));
    next.push_back({p, cell});
  }
  shown_ = std::move(next);
  const CGFloat scale = std::max<CGFloat>(1, layer()->contentsScale());
  for (auto& s : shown_)
    s.cell->setSeparator(separatorStyle_ != UITableViewCellSeparatorStyleNone, separatorColor_, separatorInset_, 1 / scale);
  (void)w;
  placeHeaders();
  inLayout_ = false;
}

Ref<UIView> UITableView::makeHeaderFooter(NSInteger section, bool header) {
  auto me = self();
  auto d = tableDelegate_.lock();
  Ref<UIView> v;
  if (header && d && d->respondsTo(&UITableViewDelegate::tableView_viewForHeaderInSection))
    v = d->tableView_viewForHeaderInSection(me, section);
  if (!header && d && d->respondsTo(&UITableViewDelegate::tableView_viewForFooterInSection))
    v = d->tableView_viewForFooterInSection(me, section);
  if (v) return v;
  const Section& s = sections_[static_cast<size_t>(section)];
  Ref<NSString> title = header ? s.headerTitle : s.footerTitle;
  if (!title) return nullptr;
  static const Ref<NSString> kTitleView = "UITableViewTitleHeaderFooter"_ns;
  auto hv = dequeueReusableHeaderFooterViewWithIdentifier(kTitleView);
  if (!hv) hv = UITableViewHeaderFooterView::alloc()->initWithReuseIdentifier(kTitleView);
  hv->textLabel()->setText(style_ == UITableViewStyleGrouped && header ? title->uppercaseString() : title);
  if (style_ == UITableViewStyleGrouped) hv->setBackgroundColor(UIColor::clearColor());
  return hv;
}

void UITableView::placeHeaders() {
  const CGRect b = bounds();
  const CGFloat visibleTop = b.origin.y + contentInset().top;
  for (int pass = 0; pass < 2; ++pass) {
    const bool header = pass == 0;
    auto& m = header ? headers_ : footers_;
    for (NSInteger s = 0; s < numberOfSections(); ++s) {
      const CGRect r = header ? rectForHeaderInSection(s) : rectForFooterInSection(s);
      const CGRect section = rectForSection(s);
      const bool visible = r.size.height > 0 && CGRectGetMaxY(section) > b.origin.y && section.origin.y < CGRectGetMaxY(b);
      auto it = m.find(s);
      if (!visible) {
        if (it != m.end()) {
          it->second->removeFromSuperview();
          if (auto h = as<UITableViewHeaderFooterView>(it->second); h && h->reuseIdentifier())
            headerQueue_[ReuseKey(h->reuseIdentifier())].push_back(h);
          m.erase(it);
        }
        continue;
      }
      Ref<UIView> v = it != m.end() ? it->second : makeHeaderFooter(s, header);
      if (!v) continue;
      m[s] = v;
      CGRect f = r;
      // Plain tables float the header of the top section under its top
      // edge, and the footer above the bottom edge, inside their section.
      if (style_ == UITableViewStylePlain) {
        if (header) f.origin.y = std::min(std::max(r.origin.y, visibleTop), CGRectGetMaxY(section) - r.size.height);
        else {
          const CGFloat visibleBottom = CGRectGetMaxY(b) - contentInset().bottom;
          f.origin.y = std::max(std::min(r.origin.y, visibleBottom - r.size.height), section.origin.y + (s < numberOfSections() ? sections_[static_cast<size_t>(s)].header : 0));
        }
      }
      v->setFrame(f);
      // Cells go in at the bottom, so headers stay above them.
      if (v->superview().get() != this) addSubview(v);
    }
  }
}

Ref<UIView> UITableView::headerViewForSection(NSInteger section) const {
  auto it = headers_.find(section);
  return it == headers_.end() ? nullptr : it->second;
}

Ref<UIView> UITableView::footerViewForSection(NSInteger section) const {
  auto it = footers_.find(section);
  return it == footers_.end() ? nullptr : it->second;
}

Ref<UITableViewCell> UITableView::cellForRowAtIndexPath(const Ref<NSIndexPath>& path) {
  layoutIfNeeded();
  if (!path) return nullptr;
  for (auto& s : shown_)
    if (s.path->isEqual(path) && CGRectIntersectsRect(s.cell->frame(), bounds())) return s.cell;
  return nullptr;
}

Ref<NSArray> UITableView::visibleCells() {
  layoutIfNeeded();
  auto out = NSMutableArray::array();
  for (auto& s : shown_)
    if (CGRectIntersectsRect(s.cell->frame(), bounds())) out->addObject(s.cell);
  return out;
}

Ref<NSArray> UITableView::indexPathsForVisibleRows() {
  layoutIfNeeded();
  auto out = NSMutableArray::array();
  for (auto& s : shown_)
    if (CGRectIntersectsRect(s.cell->frame(), bounds())) out->addObject(s.path);
  return out;
}

Ref<NSIndexPath> UITableView::indexPathForCell(const Ref<UITableViewCell>& cell) const {
  for (auto& s : shown_)
    if (s.cell == cell) return s.path;
  return nullptr;
}

// ------------------------------------------------------------- selection

bool UITableView::isSelected(const Ref<NSIndexPath>& p) const {
  return std::any_of(selected_.begin(), selected_.end(), [&](const Ref<NSIndexPath>& s) { return s->isEqual(p); });
}

Ref<NSIndexPath> UITableView::indexPathForSelectedRow() const {
  if (selected_.empty()) return nullptr;
  return *std::min_element(selected_.begin(), selected_.end(),
                           [](const Ref<NSIndexPath>& a, const Ref<NSIndexPath>& b) { return a->compare(b) == NSOrderedAscending; });
}

Ref<NSArray> UITableView::indexPathsForSelectedRows() const {
  if (selected_.empty()) return nullptr;
  std::vector<id> v(selected_.begin(), selected_.end());
  return NSArray::arrayWithVector(std::move(v));
}

void UITableView::selectRowAtIndexPath_animated_scrollPosition(const Ref<NSIndexPath>& p, bool animated,
                                                               UITableViewScrollPosition position) {
  if (!p) {
    for (auto s : std::vector<Ref<NSIndexPath>>(selected_)) deselectRowAtIndexPath_animated(s, animated);
    return;
  }
  if (!validPath(p)) {
    ProgrammingFaults::report("uikit", "selecting a row the table does not have: " + p->description()->utf8());
    return;
  }
  if (!allowsMultiple_)
    for (auto s : std::vector<Ref<NSIndexPath>>(selected_))
      if (!s->isEqual(p)) deselectRowAtIndexPath_animated(s, animated);
  if (!isSelected(p)) selected_.push_back(p);
  for (auto& s : shown_)
    if (s.path->isEqual(p)) s.cell->setSelected_animated(true, animated);
  if (position != UITableViewScrollPositionNone) scrollToRowAtIndexPath_atScrollPosition_animated(p, position, animated);
}

void UITableView::deselectRowAtIndexPath_animated(const Ref<NSIndexPath>& p, bool animated) {
  if (!p) return;
  selected_.erase(std::remove_if(selected_.begin(), selected_.end(), [&](const Ref<NSIndexPath>& s) { return s->isEqual(p); }),
                  selected_.end());
  for (auto& s : shown_)
    if (s.path->isEqual(p)) s.cell->setSelected_animated(false, animated);
}

void UITableView::scrollToRowAtIndexPath_atScrollPosition_animated(const Ref<NSIndexPath>& p,
                                                                   UITableViewScrollPosition position, bool animated) {
  if (!validPath(p)) {
    ProgrammingFaults::report("uikit", "scrolling to a row the table does not have");
    return;
  }
  const CGRect r = rectForRowAtIndexPath(p);
  const CGRect b = bounds();
  const UIEdgeInsets in = contentInset();
  const CGFloat visible = b.size.height - in.top - in.bottom;
  CGFloat y = b.origin.y;
  switch (position) {
    case UITableViewScrollPositionTop:
      y = r.origin.y - in.top;
      break;
    case UITableViewScrollPositionMiddle:
      y = CGRectGetMidY(r) - in.top - visible / 2;
      break;
    case UITableViewScrollPositionBottom:
      y = CGRectGetMaxY(r) - in.top - visible;
      break;
    case UITableViewScrollPositionNone:
      if (r.origin.y < b.origin.y + in.top) y = r.origin.y - in.top;
      else if (CGRectGetMaxY(r) > b.origin.y + in.top + visible) y = CGRectGetMaxY(r) - in.top - visible;
      break;
  }
  y = std::clamp(y, minimumContentOffset().y, maximumContentOffset().y);
  setContentOffset_animated(CGPointMake(b.origin.x, y), animated);
}

void UITableView::clearHighlight() {
  if (!highlighted_) return;
  for (auto& s : shown_)
    if (s.path->isEqual(highlighted_)) s.cell->setHighlighted(false);
  highlighted_ = nullptr;
}

void UITableView::selectFromTouch(const Ref<NSIndexPath>& path) {
  auto me = self();
  auto d = tableDelegate_.lock();
  Ref<NSIndexPath> p = path;
  if (allowsMultiple_ && isSelected(p)) {
    if (d && d->respondsTo(&UITableViewDelegate::tableView_willDeselectRowAtIndexPath))
      p = d->tableView_willDeselectRowAtIndexPath(me, p);
    if (!validPath(p)) return;
    deselectRowAtIndexPath_animated(p, false);
    sendOptional(d, &UITableViewDelegate::tableView_didDeselectRowAtIndexPath, me, p);
    return;
  }
  if (d && d->respondsTo(&UITableViewDelegate::tableView_willSelectRowAtIndexPath))
    p = d->tableView_willSelectRowAtIndexPath(me, p);
  if (!validPath(p)) return;
  if (!allowsMultiple_) {
    for (auto old : std::vector<Ref<NSIndexPath>>(selected_)) {
      if (old->isEqual(p)) continue;
      Ref<NSIndexPath> o = old;
      if (d && d->respondsTo(&UITableViewDelegate::tableView_willDeselectRowAtIndexPath))
        o = d->tableView_willDeselectRowAtIndexPath(me, old);
      if (!o) continue;
      deselectRowAtIndexPath_animated(o, false);
      sendOptional(d, &UITableViewDelegate::tableView_didDeselectRowAtIndexPath, me, o);
    }
  }
  if (!isSelected(p)) selected_.push_back(p);
  for (auto& s : shown_)
    if (s.path->isEqual(p)) s.cell->setSelected(true);
  sendOptional(d, &UITableViewDelegate::tableView_didSelectRowAtIndexPath, me, p);
}

void UITableView::touchesBegan_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>& event) {
  auto list = uikit::TouchesOf(touches);
  if (list.empty()) return;
  if (confirming_) {
    // A touch anywhere but on the delete button puts it away.
    hideDeleteConfirmation();
    touch_.reset();
    return;
  }
  if (!touch_.expired()) return;
  if (!allowsSelection_ || (editing_ && !allowsSelectionEditing_)) return;
  auto p = indexPathForRowAtPoint(list.front()->locationInView(ref()));
  if (!p) return;
  touch_ = list.front();
  auto d = tableDelegate_.lock();
  if (d && d->respondsTo(&UITableViewDelegate::tableView_shouldHighlightRowAtIndexPath) &&
      !d->tableView_shouldHighlightRowAtIndexPath(self(), p)) {
    touch_.reset();
    return;
  }
  highlighted_ = p;
  for (auto& s : shown_)
    if (s.path->isEqual(p)) s.cell->setHighlighted(true);
  (void)event;
}

void UITableView::touchesMoved_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>&) {
  auto t = touch_.lock();
  if (!t || !touches->containsObject(t)) return;
  auto p = indexPathForRowAtPoint(t->locationInView(ref()));
  if (!p || !highlighted_ || !p->isEqual(highlighted_)) clearHighlight();
}

void UITableView::touchesEnded_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>&) {
  auto t = touch_.lock();
  if (!t || !touches->containsObject(t)) return;
  touch_.reset();
  auto p = highlighted_;
  clearHighlight();
  if (p && validPath(p)) selectFromTouch(p);
}

void UITableView::touchesCancelled_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>&) {
  auto t = touch_.lock();
  if (!t || !touches->containsObject(t)) return;
  touch_.reset();
  clearHighlight();
}

// -------------------------------------------------------- swipe to delete

bool UITableView::gestureRecognizerShouldBegin(const Ref<UIGestureRecognizer>& r) {
  if (r != swipe_) return UIScrollView::gestureRecognizerShouldBegin(r);
  if (editing_ || confirming_) return false;
  auto ds = dataSource_.lock();
  if (!ds || !ds->respondsTo(&UITableViewDataSource::tableView_commitEditingStyle_forRowAtIndexPath)) return false;
  auto p = indexPathForRowAtPoint(r->locationInView(ref()));
  if (!p) return false;
  auto me = self();
  if (ds->respondsTo(&UITableViewDataSource::tableView_canEditRowAtIndexPath) && !ds->tableView_canEditRowAtIndexPath(me, p))
    return false;
  auto d = tableDelegate_.lock();
  if (d && d->respondsTo(&UITableViewDelegate::tableView_editingStyleForRowAtIndexPath) &&
      d->tableView_editingStyleForRowAtIndexPath(me, p) != UITableViewCellEditingStyleDelete)
    return false;
  return true;
}

void UITableView::handleSwipe(const Ref<UISwipeGestureRecognizer>& swipe) {
  if (swipe->state() != UIGestureRecognizerStateEnded) return;
  auto p = indexPathForRowAtPoint(swipe->locationInView(ref()));
  auto cell = cellForRowAtIndexPath(p);
  if (!cell) return;
  clearHighlight();
  touch_.reset();
  auto d = tableDelegate_.lock();
  Ref<NSString> title;
  if (d && d->respondsTo(&UITableViewDelegate::tableView_titleForDeleteConfirmationButtonForRowAtIndexPath))
    title = d->tableView_titleForDeleteConfirmationButtonForRowAtIndexPath(self(), p);
  if (!title) title = "Delete"_ns;
  confirming_ = cell;
  confirmingPath_ = p;
  cell->showDeleteConfirmation(title, self(), "deleteConfirmed:");
}

void UITableView::hideDeleteConfirmation() {
  if (!confirming_) return;
  auto cell = confirming_;
  confirming_ = nullptr;
  confirmingPath_ = nullptr;
  cell->hideDeleteConfirmation();
}

void UITableView::deleteConfirmed(const id&) {
  auto p = confirmingPath_;
  hideDeleteConfirmation();
  auto ds = dataSource_.lock();
  if (!p || !ds) return;
  ds->tableView_commitEditingStyle_forRowAtIndexPath(self(), UITableViewCellEditingStyleDelete, p);
}

// --------------------------------------------------------------- updates

void UITableView::beginUpdates() { ++updateDepth_; }

void UITableView::endUpdates() {
  if (updateDepth_ == 0) {
    ProgrammingFaults::report("uikit", "endUpdates without beginUpdates");
    return;
  }
  if (--updateDepth_ == 0 && pendingUpdate_) applyUpdates(pendingAnimated_);
}

void UITableView::applyUpdates(bool animated) {
  pendingUpdate_ = false;
  pendingAnimated_ = false;
  auto keep = self();
  hideDeleteConfirmation();
  // The rows that stay keep their cells; the rest are asked for again.
  auto old = std::move(shown_);
  shown_.clear();
  std::vector<std::pair<CGRect, Ref<UITableViewCell>>> leaving;
  for (auto& s : old) leaving.push_back({s.cell->frame(), s.cell});
  for (auto& s : old) enqueue(s.cell, s.path);
  selected_.clear();
  highlighted_ = nullptr;
  recompute();
  const CGPoint hi = maximumContentOffset();
  if (contentOffset().y > hi.y) setContentOffset(CGPointMake(contentOffset().x, std::max(minimumContentOffset().y, hi.y)));
  if (!animated || !UIView::areAnimationsEnabled()) {
    layoutCells();
    return;
  }
  // Rows that keep a cell stand at once; new ones fade in.
  layoutCells();
  for (auto& s : shown_) {
    const bool reused = std::any_of(leaving.begin(), leaving.end(), [&](auto& e) { return e.second == s.cell; });
    if (reused) continue;
    s.cell->setAlpha(0);
    UIView::animateWithDuration_animations(kRowAnimation, [cell = s.cell] { cell->setAlpha(1); });
  }
}

namespace {
void CheckPaths(const Ref<NSArray>& paths, const char* what) {
  if (!paths) ProgrammingFaults::report("uikit", std::string(what) + " with no index paths");
}
}  // namespace

void UITableView::reloadRowsAtIndexPaths_withRowAnimation(const Ref<NSArray>& paths, UITableViewRowAnimation a) {
  CheckPaths(paths, "reloadRows");
  pendingUpdate_ = true;
  pendingAnimated_ = pendingAnimated_ || a != UITableViewRowAnimationNone;
  if (updateDepth_ == 0) applyUpdates(pendingAnimated_);
}

void UITableView::reloadSections_withRowAnimation(const Ref<NSIndexSet>&, UITableViewRowAnimation a) {
  pendingUpdate_ = true;
  pendingAnimated_ = pendingAnimated_ || a != UITableViewRowAnimationNone;
  if (updateDepth_ == 0) applyUpdates(pendingAnimated_);
}

void UITableView::insertRowsAtIndexPaths_withRowAnimation(const Ref<NSArray>& paths, UITableViewRowAnimation a) {
  CheckPaths(paths, "insertRows");
  pendingUpdate_ = true;
  pendingAnimated_ = pendingAnimated_ || a != UITableViewRowAnimationNone;
  if (updateDepth_ == 0) applyUpdates(pendingAnimated_);
}

void UITableView::deleteRowsAtIndexPaths_withRowAnimation(const Ref<NSArray>& paths, UITableViewRowAnimation a) {
  CheckPaths(paths, "deleteRows");
  const std::vector<size_t> before = [&] {
    std::vector<size_t> v;
    for (auto& s : sections_) v.push_back(s.heights.size());
    return v;
  }();
  // The data source must already have dropped the rows.
  auto ds = dataSource_.lock();
  if (ds && paths && updateDepth_ == 0) {
    for (size_t s = 0; s < before.size(); ++s) {
      size_t gone = 0;
      for (const id& o : *paths)
        if (auto p = as<NSIndexPath>(o); p && p->section() == static_cast<NSInteger>(s)) ++gone;
      const NSInteger now = ds->tableView_numberOfRowsInSection(self(), static_cast<NSInteger>(s));
      if (gone && static_cast<size_t>(std::max<NSInteger>(0, now)) + gone != before[s])
        ProgrammingFaults::report("uikit", "deleteRows: section " + std::to_string(s) + " had " + std::to_string(before[s]) +
                                               " rows, deleted " + std::to_string(gone) + ", now has " + std::to_string(now));
    }
  }
  pendingUpdate_ = true;
  pendingAnimated_ = pendingAnimated_ || a != UITableViewRowAnimationNone;
  if (updateDepth_ == 0) applyUpdates(pendingAnimated_);
}

void UITableView::insertSections_withRowAnimation(const Ref<NSIndexSet>&, UITableViewRowAnimation a) {
  pendingUpdate_ = true;
  pendingAnimated_ = pendingAnimated_ || a != UITableViewRowAnimationNone;
  if (updateDepth_ == 0) applyUpdates(pendingAnimated_);
}

void UITableView::deleteSections_withRowAnimation(const Ref<NSIndexSet>&, UITableViewRowAnimation a) {
  pendingUpdate_ = true;
  pendingAnimated_ = pendingAnimated_ || a != UITableViewRowAnimationNone;
  if (updateDepth_ == 0) applyUpdates(pendingAnimated_);
}
