// Bar items, toolbars and navigation bars.
#include <algorithm>
#include <cmath>

#include "Platform/UIKit/Header/UIApplication.h"
#include "Platform/UIKit/Header/UINavigationBar.h"
#include "Platform/UIKit/Header/UIToolbar.h"
#include "Platform/UIKit/Source/Internal.h"

namespace {

constexpr CGFloat kBarHeight = 44;
constexpr CGFloat kEdge = 12;       // items stand this far in from a bar's ends
constexpr CGFloat kGap = 8;         // between items
constexpr CGFloat kItemFont = 17;
constexpr CGFloat kItemMinWidth = 30;  // a tappable item is at least this wide

const char* SystemTitle(UIBarButtonSystemItem s) {
  switch (s) {
    case UIBarButtonSystemItemDone: return "Done";
    case UIBarButtonSystemItemCancel: return "Cancel";
    case UIBarButtonSystemItemEdit: return "Edit";
    case UIBarButtonSystemItemSave: return "Save";
    case UIBarButtonSystemItemAdd: return "+";
    case UIBarButtonSystemItemUndo: return "Undo";
    case UIBarButtonSystemItemRedo: return "Redo";
    case UIBarButtonSystemItemCompose: return "Compose";
    case UIBarButtonSystemItemReply: return "Reply";
    case UIBarButtonSystemItemAction: return "Share";
    case UIBarButtonSystemItemOrganize: return "Organize";
    case UIBarButtonSystemItemBookmarks: return "Bookmarks";
    case UIBarButtonSystemItemSearch: return "Search";
    case UIBarButtonSystemItemRefresh: return "Refresh";
    case UIBarButtonSystemItemStop: return "Stop";
    case UIBarButtonSystemItemCamera: return "Camera";
    case UIBarButtonSystemItemTrash: return "Trash";
    case UIBarButtonSystemItemPlay: return "Play";
    case UIBarButtonSystemItemPause: return "Pause";
    case UIBarButtonSystemItemRewind: return "Rewind";
    case UIBarButtonSystemItemFastForward: return "Forward";
    case UIBarButtonSystemItemPageCurl: return "Curl";
    default: return "";
  }
}

Ref<UIColor> BarColor(UIBarStyle style, const Ref<UIColor>& tint, bool translucent) {
  if (tint) return tint;
  const bool dark = style != UIBarStyleDefault;
  return UIColor::colorWithWhite_alpha(dark ? 0.1 : 0.97, translucent ? 0.94 : 1.0);
}

std::vector<Ref<UIBarButtonItem>> ItemsOf(const Ref<NSArray>& a) {
  std::vector<Ref<UIBarButtonItem>> out;
  if (!a) return out;
  for (const id& o : *a)
    if (auto i = as<UIBarButtonItem>(o)) out.push_back(i);
  return out;
}

}  // namespace

// -------------------------------------------------------------- UIBarItem

void UIBarItem::setTitle(const Ref<NSString>& t) {
  title_ = t;
  itemChanged();
}
void UIBarItem::setImage(const Ref<UIImage>& i) {
  image_ = i;
  itemChanged();
}
void UIBarItem::setEnabled(bool e) {
  enabled_ = e;
  itemChanged();
}

void UIBarItem::setTitleTextAttributes_forState(const Ref<NSDictionary>& attributes, UIControlState state) {
  for (auto& p : attributes_)
    if (p.first == state) {
      p.second = attributes;
      itemChanged();
      return;
    }
  attributes_.emplace_back(state, attributes);
  itemChanged();
}

Ref<NSDictionary> UIBarItem::titleTextAttributesForState(UIControlState state) const {
  for (auto& p : attributes_)
    if (p.first == state) return p.second;
  return nullptr;
}

// -------------------------------------------------------- UIBarButtonItem

Ref<UIBarButtonItem> UIBarButtonItem::init() { return self(); }

void UIBarButtonItem::registerMethods(NSMethodTable& t) {
  t.add("title", &UIBarButtonItem::title);
  t.add("setTitle:", &UIBarButtonItem::setTitle);
  t.add("activate", &UIBarButtonItem::activate);
}

Ref<UIBarButtonItem> UIBarButtonItem::initWithTitle_style_target_action(const Ref<NSString>& title,
                                                                        UIBarButtonItemStyle style, const id& target,
                                                                        SEL action) {
  title_ = title;
  style_ = style;
  target_ = target;
  action_ = action;
  return self();
}

Ref<UIBarButtonItem> UIBarButtonItem::initWithImage_style_target_action(const Ref<UIImage>& image,
                                                                        UIBarButtonItemStyle style, const id& target,
                                                                        SEL action) {
  image_ = image;
  style_ = style;
  target_ = target;
  action_ = action;
  return self();
}

Ref<UIBarButtonItem> UIBarButtonItem::initWithBarButtonSystemItem_target_action(UIBarButtonSystemItem item,
                                                                                const id& target, SEL action) {
  if (item < UIBarButtonSystemItemDone || item > UIBarButtonSystemItemPageCurl) {
    ProgrammingFaults::report("uikit", "initWithBarButtonSystemItem: an unknown system item");
    item = UIBarButtonSystemItemFlexibleSpace;
  }
  system_ = item;
  style_ = item == UIBarButtonSystemItemDone ? UIBarButtonItemStyleDone : UIBarButtonItemStylePlain;
  target_ = target;
  action_ = action;
  return self();
}

Ref<UIBarButtonItem> UIBarButtonItem::initWithCustomView(const Ref<UIView>& view) {
  customView_ = view;
  return self();
}

void UIBarButtonItem::setStyle(UIBarButtonItemStyle s) {
  style_ = s;
  itemChanged();
}
void UIBarButtonItem::setCustomView(const Ref<UIView>& v) {
  customView_ = v;
  itemChanged();
}
void UIBarButtonItem::setWidth(CGFloat w) {
  width_ = std::max(0.0, w);
  itemChanged();
}
void UIBarButtonItem::setTintColor(const Ref<UIColor>& c) {
  tint_ = c;
  itemChanged();
}

void UIBarButtonItem::setBackgroundImage_forState_barMetrics(const Ref<UIImage>& image, UIControlState state,
                                                             UIBarMetrics) {
  for (auto& p : backgrounds_)
    if (p.first == state) {
      p.second = image;
      itemChanged();
      return;
    }
  backgrounds_.emplace_back(state, image);
  itemChanged();
}

Ref<UIImage> UIBarButtonItem::backgroundImageForState_barMetrics(UIControlState state, UIBarMetrics) const {
  for (auto& p : backgrounds_)
    if (p.first == state) return p.second;
  return nullptr;
}

void UIBarButtonItem::itemChanged() {
  if (button_) configureButton();
  if (ownerChanged_) ownerChanged_();
}

void UIBarButtonItem::configureButton() {
  auto b = button_;
  b->setEnabled(enabled_);
  const Ref<NSString> t = isSystemItem() ? nsstr(SystemTitle(systemItem())) : title_;
  if (image_ && !isSystemItem()) {
    b->setImage_forState(image_, UIControlStateNormal);
    b->setTitle_forState(nullptr, UIControlStateNormal);
  } else {
    b->setImage_forState(nullptr, UIControlStateNormal);
    b->setTitle_forState(t, UIControlStateNormal);
  }
  Ref<UIFont> font = style_ == UIBarButtonItemStyleDone ? UIFont::boldSystemFontOfSize(kItemFont)
                                                        : UIFont::systemFontOfSize(kItemFont);
  if (auto a = titleTextAttributesForState(UIControlStateNormal)) {
    if (auto f = as<UIFont>(a->objectForKey(NSFontAttributeName))) font = f;
    if (auto c = as<UIColor>(a->objectForKey(NSForegroundColorAttributeName)))
      b->setTitleColor_forState(c, UIControlStateNormal);
  }
  b->titleLabel()->setFont(font);
  for (auto& p : backgrounds_) b->setBackgroundImage_forState(p.second, p.first);
  if (tint_) b->setTintColor(tint_);
  b->sizeToFit();
  CGRect f = b->frame();
  f.size.width = width_ > 0 ? width_ : std::max(kItemMinWidth, f.size.width);
  f.size.height = std::max(f.size.height, kItemMinWidth);
  b->setFrame(f);
}

Ref<UIView> UIBarButtonItem::barView() {
  if (customView_) return customView_;
  if (isSpace()) return nullptr;
  if (!button_) {
    button_ = UIButton::buttonWithType(UIButtonTypeSystem);
    button_->addTarget_action_forControlEvents(self(), "activate", UIControlEventTouchUpInside);
    configureButton();
  }
  return button_;
}

void UIBarButtonItem::activate() {
  if (!enabled_ || !action_) return;
  auto keep = self();
  auto target = target_.lock();
  if (target && !target->respondsToSelector(action_)) {
    ProgrammingFaults::report("uikit", std::string("a bar item's target does not answer ") + action_.name());
    return;
  }
  UIApplication::sharedApplication()->sendAction_to_from_forEvent(action_, target, keep, nullptr);
}

// ---------------------------------------------------------- bar layout

CGFloat UIKitLayoutBarItems(const std::vector<Ref<UIBarButtonItem>>& items, CGRect row, bool fromRight, CGFloat gap) {
  // Widths first: views and fixed spaces take theirs, flexible spaces
  // share the rest evenly.
  std::vector<CGFloat> widths(items.size(), 0);
  CGFloat used = 0;
  int flexible = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    auto& it = items[i];
    if (it->isSystemItem() && it->systemItem() == UIBarButtonSystemItemFlexibleSpace) {
      ++flexible;
      continue;
    }
    if (it->isSystemItem() && it->systemItem() == UIBarButtonSystemItemFixedSpace) {
      widths[i] = it->width();
    } else if (auto v = it->barView()) {
      widths[i] = v->frame().size.width;
    }
    used += widths[i];
  }
  // A space takes the place of the gaps around it.
  size_t viewCount = 0;
  for (auto& it : items)
    if (!it->isSpace()) ++viewCount;
  const CGFloat gaps = viewCount > 1 ? gap * static_cast<double>(viewCount - 1) : 0;
  const CGFloat share = flexible ? std::max(0.0, (row.size.width - used - gaps) / flexible) : 0;
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i]->isSystemItem() && items[i]->systemItem() == UIBarButtonSystemItemFlexibleSpace) widths[i] = share;
  CGFloat x = fromRight ? CGRectGetMaxX(row) : row.origin.x;
  bool first = true;
  for (size_t i = 0; i < items.size(); ++i) {
    auto& it = items[i];
    auto v = it->barView();
    if (v) {
      if (!first) x += fromRight ? -gap : gap;
      first = false;
    }
    const CGFloat w = widths[i];
    const CGFloat left = fromRight ? x - w : x;
    if (v) {
      const CGFloat h = std::min(v->frame().size.height, row.size.height);
      v->setFrame(CGRectMake(std::round(left), std::round(CGRectGetMidY(row) - h / 2), w, h));
    }
    x += fromRight ? -w : w;
  }
  return x;
}

// ---------------------------------------------------------------- toolbar

Ref<UIToolbar> UIToolbar::initWithFrame(CGRect frame) {
  if (!UIView::initWithFrame(frame)) return nullptr;
  background_ = UIImageView::alloc()->initWithFrame(bounds());
  background_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  addSubview(background_);
  shadow_ = UIImageView::alloc()->initWithFrame(CGRectMake(0, -0.5, bounds().size.width, 0.5));
  shadow_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  addSubview(shadow_);
  refreshBackground();
  return self();
}

void UIToolbar::registerMethods(NSMethodTable& t) { t.add("items", &UIToolbar::items); }

void UIToolbar::setItems_animated(const Ref<NSArray>& items, bool) {
  for (auto& v : shown_) v->removeFromSuperview();
  shown_.clear();
  items_ = items;
  Weak<UIToolbar> weak = self();
  for (auto& it : ItemsOf(items)) {
    it->setOwner([weak] {
      if (auto me = weak.lock()) me->setNeedsLayout();
    });
    if (auto v = it->barView()) {
      addSubview(v);
      shown_.push_back(v);
    }
  }
  setNeedsLayout();
}

void UIToolbar::setBarStyle(UIBarStyle s) {
  barStyle_ = s;
  refreshBackground();
}
void UIToolbar::setBarTintColor(const Ref<UIColor>& c) {
  barTint_ = c;
  refreshBackground();
}
void UIToolbar::setTranslucent(bool t) {
  translucent_ = t;
  refreshBackground();
}

void UIToolbar::setBackgroundImage_forToolbarPosition_barMetrics(const Ref<UIImage>& image, UIToolbarPosition,
                                                                 UIBarMetrics) {
  backgroundImage_ = image;
  refreshBackground();
}
Ref<UIImage> UIToolbar::backgroundImageForToolbarPosition_barMetrics(UIToolbarPosition, UIBarMetrics) const {
  return backgroundImage_;
}
void UIToolbar::setShadowImage_forToolbarPosition(const Ref<UIImage>& image, UIToolbarPosition) {
  shadowImage_ = image;
  refreshBackground();
}
Ref<UIImage> UIToolbar::shadowImageForToolbarPosition(UIToolbarPosition) const { return shadowImage_; }

void UIToolbar::refreshBackground() {
  background_->setImage(backgroundImage_);
  background_->setBackgroundColor(backgroundImage_ ? nullptr : BarColor(barStyle_, barTint_, translucent_));
  shadow_->setImage(shadowImage_);
  shadow_->setBackgroundColor(shadowImage_ || backgroundImage_ ? nullptr : UIColor::colorWithWhite_alpha(0, 0.3));
}

void UIToolbar::layoutSubviews() {
  const CGRect b = bounds();
  shadow_->setFrame(CGRectMake(0, -0.5, b.size.width, shadowImage_ ? shadowImage_->size().height : 0.5));
  UIKitLayoutBarItems(ItemsOf(items_), CGRectInset(b, kEdge, 0), false, kGap);
}

CGSize UIToolbar::sizeThatFits(CGSize size) { return CGSizeMake(size.width > 0 ? size.width : bounds().size.width, kBarHeight); }

// ------------------------------------------------------- navigation item

Ref<UINavigationItem> UINavigationItem::initWithTitle(const Ref<NSString>& title) {
  title_ = title;
  return self();
}

void UINavigationItem::changed() {
  if (changed_) changed_();
}

void UINavigationItem::setTitle(const Ref<NSString>& t) {
  title_ = t;
  changed();
}
void UINavigationItem::setTitleView(const Ref<UIView>& v) {
  titleView_ = v;
  changed();
}
void UINavigationItem::setBackBarButtonItem(const Ref<UIBarButtonItem>& i) {
  backItem_ = i;
  changed();
}
void UINavigationItem::setHidesBackButton_animated(bool h, bool) {
  hidesBack_ = h;
  changed();
}
void UINavigationItem::setLeftItemsSupplementBackButton(bool s) {
  supplementBack_ = s;
  changed();
}
Ref<UIBarButtonItem> UINavigationItem::leftBarButtonItem() const {
  return left_ && left_->count() ? as<UIBarButtonItem>(left_->objectAtIndex(0)) : nullptr;
}
Ref<UIBarButtonItem> UINavigationItem::rightBarButtonItem() const {
  return right_ && right_->count() ? as<UIBarButtonItem>(right_->objectAtIndex(0)) : nullptr;
}
void UINavigationItem::setLeftBarButtonItem_animated(const Ref<UIBarButtonItem>& i, bool) {
  left_ = i ? NSArray::of({i}) : nullptr;
  changed();
}
void UINavigationItem::setRightBarButtonItem_animated(const Ref<UIBarButtonItem>& i, bool) {
  right_ = i ? NSArray::of({i}) : nullptr;
  changed();
}
void UINavigationItem::setLeftBarButtonItems_animated(const Ref<NSArray>& items, bool) {
  left_ = items;
  changed();
}
void UINavigationItem::setRightBarButtonItems_animated(const Ref<NSArray>& items, bool) {
  right_ = items;
  changed();
}

// -------------------------------------------------------- navigation bar

Ref<UINavigationBar> UINavigationBar::initWithFrame(CGRect frame) {
  if (!UIView::initWithFrame(frame)) return nullptr;
  background_ = UIImageView::alloc()->initWithFrame(bounds());
  background_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  addSubview(background_);
  shadow_ = UIImageView::new_();
  addSubview(shadow_);
  titleLabel_ = UILabel::new_();
  titleLabel_->setFont(UIFont::boldSystemFontOfSize(kItemFont));
  titleLabel_->setTextAlignment(NSTextAlignmentCenter);
  addSubview(titleLabel_);
  backButton_ = UIButton::buttonWithType(UIButtonTypeSystem);
  backButton_->titleLabel()->setFont(UIFont::systemFontOfSize(kItemFont));
  backButton_->addTarget_action_forControlEvents(self(), "backTapped", UIControlEventTouchUpInside);
  backButton_->setHidden(true);
  addSubview(backButton_);
  refreshBackground();
  return self();
}

void UINavigationBar::registerMethods(NSMethodTable& t) {
  t.add("backTapped", &UINavigationBar::backTapped);
  t.add("topItem", &UINavigationBar::topItem);
}

Ref<NSArray> UINavigationBar::items() const {
  std::vector<id> v(items_.begin(), items_.end());
  return NSArray::arrayWithVector(std::move(v));
}

Ref<UINavigationItem> UINavigationBar::topItem() const { return items_.empty() ? nullptr : items_.back(); }
Ref<UINavigationItem> UINavigationBar::backItem() const {
  return items_.size() < 2 ? nullptr : items_[items_.size() - 2];
}

void UINavigationBar::setItems_animated(const Ref<NSArray>& items, bool) {
  items_.clear();
  if (items)
    for (const id& o : *items)
      if (auto i = as<UINavigationItem>(o)) items_.push_back(i);
  refresh();
}

void UINavigationBar::pushNavigationItem_animated(const Ref<UINavigationItem>& item, bool) {
  if (!item) return;
  auto me = self();
  auto d = delegate_.lock();
  if (d && d->respondsTo(&UINavigationBarDelegate::navigationBar_shouldPushItem) &&
      !d->navigationBar_shouldPushItem(me, item))
    return;
  items_.push_back(item);
  refresh();
  sendOptional(delegate_, &UINavigationBarDelegate::navigationBar_didPushItem, me, item);
}

Ref<UINavigationItem> UINavigationBar::popNavigationItemAnimated(bool) {
  if (items_.empty()) return nullptr;
  auto me = self();
  auto top = items_.back();
  auto d = delegate_.lock();
  if (d && d->respondsTo(&UINavigationBarDelegate::navigationBar_shouldPopItem) &&
      !d->navigationBar_shouldPopItem(me, top))
    return nullptr;
  items_.pop_back();
  refresh();
  sendOptional(delegate_, &UINavigationBarDelegate::navigationBar_didPopItem, me, top);
  return top;
}

void UINavigationBar::backTapped() {
  if (items_.size() < 2) return;
  popNavigationItemAnimated(true);
}

void UINavigationBar::setBarStyle(UIBarStyle s) {
  barStyle_ = s;
  refreshBackground();
  refresh();
}
void UINavigationBar::setBarTintColor(const Ref<UIColor>& c) {
  barTint_ = c;
  refreshBackground();
}
void UINavigationBar::setTranslucent(bool t) {
  translucent_ = t;
  refreshBackground();
}
void UINavigationBar::setTitleTextAttributes(const Ref<NSDictionary>& a) {
  titleAttributes_ = a;
  refresh();
}
void UINavigationBar::setBackgroundImage_forBarMetrics(const Ref<UIImage>& image, UIBarMetrics) {
  backgroundImage_ = image;
  refreshBackground();
}
Ref<UIImage> UINavigationBar::backgroundImageForBarMetrics(UIBarMetrics) const { return backgroundImage_; }
void UINavigationBar::setShadowImage(const Ref<UIImage>& i) {
  shadowImage_ = i;
  refreshBackground();
}
void UINavigationBar::setBackIndicatorImage(const Ref<UIImage>& i) {
  backIndicator_ = i;
  refresh();
}
void UINavigationBar::tintColorDidChange() { refresh(); }

void UINavigationBar::refreshBackground() {
  background_->setImage(backgroundImage_);
  background_->setBackgroundColor(backgroundImage_ ? nullptr : BarColor(barStyle_, barTint_, translucent_));
  shadow_->setImage(shadowImage_);
  shadow_->setBackgroundColor(shadowImage_ || backgroundImage_ ? nullptr : UIColor::colorWithWhite_alpha(0, 0.3));
  setNeedsLayout();
}

void UINavigationBar::refresh() {
  for (auto& v : shown_) v->removeFromSuperview();
  shown_.clear();
  auto top = topItem();
  Weak<UINavigationBar> weak = self();
  auto relayout = [weak] {
    if (auto me = weak.lock()) me->refresh();
  };
  titleLabel_->setHidden(true);
  backButton_->setHidden(true);
  if (top) {
    top->setOwner(relayout);
    if (auto tv = top->titleView()) {
      addSubview(tv);
      shown_.push_back(tv);
    } else {
      titleLabel_->setHidden(false);
      titleLabel_->setText(top->title());
      Ref<UIColor> color = barStyle_ == UIBarStyleDefault ? UIColor::blackColor() : UIColor::whiteColor();
      if (titleAttributes_) {
        if (auto f = as<UIFont>(titleAttributes_->objectForKey(NSFontAttributeName))) titleLabel_->setFont(f);
        if (auto c = as<UIColor>(titleAttributes_->objectForKey(NSForegroundColorAttributeName))) color = c;
      }
      titleLabel_->setTextColor(color);
    }
    auto back = backItem();
    const bool showBack = back && !top->hidesBackButton() && (!top->leftBarButtonItems() || top->leftItemsSupplementBackButton());
    if (showBack) {
      Ref<NSString> title = back->backBarButtonItem() ? back->backBarButtonItem()->title() : back->title();
      if (!title || title->length() == 0) title = "Back"_ns;
      backButton_->setTitle_forState(NSString::stringWithFormat("‹ %@", title), UIControlStateNormal);
      backButton_->setImage_forState(backIndicator_, UIControlStateNormal);
      backButton_->sizeToFit();
      backButton_->setHidden(false);
    }
    for (const Ref<NSArray>& list : {top->leftBarButtonItems(), top->rightBarButtonItems()}) {
      for (auto& it : ItemsOf(list)) {
        it->setOwner(relayout);
        if (auto v = it->barView()) {
          addSubview(v);
          shown_.push_back(v);
        }
      }
    }
  }
  setNeedsLayout();
}

void UINavigationBar::layoutSubviews() {
  const CGRect b = bounds();
  shadow_->setFrame(CGRectMake(0, b.size.height, b.size.width, shadowImage_ ? shadowImage_->size().height : 0.5));
  auto top = topItem();
  if (!top) return;
  const CGRect row = CGRectInset(b, kEdge, 0);
  CGFloat left = row.origin.x;
  if (!backButton_->isHidden()) {
    const CGRect f = backButton_->frame();
    backButton_->setFrame(CGRectMake(left, std::round(CGRectGetMidY(b) - f.size.height / 2), f.size.width, f.size.height));
    left = CGRectGetMaxX(backButton_->frame()) + kGap;
  }
  auto leftItems = ItemsOf(top->leftBarButtonItems());
  if (!leftItems.empty()) left = UIKitLayoutBarItems(leftItems, CGRectMake(left, 0, row.size.width, b.size.height), false, kGap);
  auto rightItems = ItemsOf(top->rightBarButtonItems());
  CGFloat right = CGRectGetMaxX(row);
  if (!rightItems.empty()) right = UIKitLayoutBarItems(rightItems, CGRectMake(row.origin.x, 0, row.size.width, b.size.height), true, kGap);
  // The title is centred on the bar, kept clear of the side items.
  const CGFloat space = std::max(0.0, std::min(CGRectGetMidX(b) - left, right - CGRectGetMidX(b)) - kGap);
  if (auto tv = top->titleView()) {
    CGRect f = tv->frame();
    f.size.width = std::min(f.size.width, 2 * space);
    tv->setFrame(CGRectMake(std::round(CGRectGetMidX(b) - f.size.width / 2), std::round(CGRectGetMidY(b) - f.size.height / 2),
                            f.size.width, f.size.height));
  } else {
    const CGSize s = titleLabel_->sizeThatFits(CGSizeZero);
    const CGFloat w = std::min(s.width, 2 * space);
    titleLabel_->setFrame(CGRectMake(std::round(CGRectGetMidX(b) - w / 2), std::round(CGRectGetMidY(b) - s.height / 2), w, s.height));
  }
}

CGSize UINavigationBar::sizeThatFits(CGSize size) {
  return CGSizeMake(size.width > 0 ? size.width : bounds().size.width, kBarHeight);
}
