#include <algorithm>
#include <cmath>

#include "Platform/Graphics/Header/CGContextCairo.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/UIKit/Header/UIViewController.h"
#include "Platform/UIKit/Header/UIApplication.h"
#include "Platform/UIKit/Header/UIGestureRecognizer.h"
#include "Platform/UIKit/Header/UIScreen.h"
#include "Platform/UIKit/Source/Internal.h"

namespace {

const void* gBaseDrawRect = nullptr;
size_t DrawRectSlot() {
  static const size_t slot = uikit::VirtualSlot(&UIView::drawRect);
  return slot;
}

uikit::Gravity GravityOf(UIViewContentMode m) {
  using G = uikit::Gravity;
  switch (m) {
    case UIViewContentModeScaleAspectFit:
      return G::ResizeAspect;
    case UIViewContentModeScaleAspectFill:
      return G::ResizeAspectFill;
    case UIViewContentModeCenter:
      return G::Center;
    case UIViewContentModeTop:
      return G::Top;
    case UIViewContentModeBottom:
      return G::Bottom;
    case UIViewContentModeLeft:
      return G::Left;
    case UIViewContentModeRight:
      return G::Right;
    case UIViewContentModeTopLeft:
      return G::TopLeft;
    case UIViewContentModeTopRight:
      return G::TopRight;
    case UIViewContentModeBottomLeft:
      return G::BottomLeft;
    case UIViewContentModeBottomRight:
      return G::BottomRight;
    default:
      return G::Resize;
  }
}

// A point of a superview's bounds space in a subview's.
CGPoint IntoSubview(const UIView& sub, CGPoint p) {
  double h[9], inv[9];
  sub.layer()->mapToSuperlayer(h, false);
  if (!uikit::InvertH(h, inv)) return CGPointMake(INFINITY, INFINITY);
  return uikit::ApplyH(inv, p);
}

void NotifyWillMoveToWindow(UIView* v, const Ref<UIWindow>& w) {
  v->willMoveToWindow(w);
  auto subs = v->subviewList();
  for (auto& s : subs) NotifyWillMoveToWindow(s.get(), w);
}

}  // namespace

UIView::UIView() {
  if (!gBaseDrawRect) gBaseDrawRect = uikit::VirtualEntry(this, DrawRectSlot());
  implements(&CALayerDelegate::layoutSublayersOfLayer, &CALayerDelegate::actionForLayer_forKey);
}

UIView::~UIView() {
  for (auto& s : subviews_)
    if (s->superview_ == this) {
      s->superview_ = nullptr;
      std::vector<UIView*> moved;
      setWindowOfTree(s.get(), nullptr, 0, &moved);
    }
  if (layer_) layer_->setDelegate(Weak<CALayerDelegate>());
}

bool UIView::drawsRect() const { return uikit::OverridesVirtual(this, gBaseDrawRect, DrawRectSlot()); }

Ref<UIView> UIView::initWithFrame(CGRect frame) {
  UIKIT_MAIN_THREAD("UIView::initWithFrame");
  layer_ = makeLayer();
  if (!layer_) layer_ = CALayer::new_();
  if (drawsRect()) implements(&CALayerDelegate::drawLayer_inContext);
  auto me = self();
  layer_->setDelegate(std::static_pointer_cast<CALayerDelegate>(me));
  layer_->setContentsScale(UIScreen::mainScreen()->scale());
  setFrame(frame);
  return me;
}

void UIView::registerMethods(NSMethodTable& t) {
  t.add("setNeedsLayout", &UIView::setNeedsLayout);
  t.add("setNeedsDisplay", &UIView::setNeedsDisplay);
  t.add("layoutIfNeeded", &UIView::layoutIfNeeded);
  t.add("layoutSubviews", &UIView::layoutSubviews);
  t.add("removeFromSuperview", &UIView::removeFromSuperview);
  t.add("sizeToFit", &UIView::sizeToFit);
  t.add("alpha", &UIView::alpha);
  t.add("setAlpha:", &UIView::setAlpha);
  t.add("isHidden", &UIView::isHidden);
  t.add("hidden", &UIView::isHidden);
  t.add("setHidden:", &UIView::setHidden);
  t.add("tag", &UIView::tag);
  t.add("setTag:", &UIView::setTag);
  t.add("frame", &UIView::frame);
  t.add("setFrame:", &UIView::setFrame);
  t.add("bounds", &UIView::bounds);
  t.add("setBounds:", &UIView::setBounds);
  t.add("center", &UIView::center);
  t.add("setCenter:", &UIView::setCenter);
  t.add("backgroundColor", &UIView::backgroundColor);
  t.add("setBackgroundColor:", &UIView::setBackgroundColor);
  t.add("userInteractionEnabled", &UIView::isUserInteractionEnabled);
  t.add("setUserInteractionEnabled:", &UIView::setUserInteractionEnabled);
}

Ref<NSString> UIView::description() const {
  const CGRect f = frame();
  return NSString::stringWithFormat("<%s: %p; frame = (%g %g; %g %g)%s>", className()->UTF8String(),
                                    static_cast<const void*>(this), f.origin.x, f.origin.y, f.size.width,
                                    f.size.height, isHidden() ? "; hidden = YES" : "");
}

// ------------------------------------------------------------ geometry

CGRect UIView::frame() const { return layer_ ? layer_->frame() : CGRectZero; }

void UIView::setFrame(CGRect frame) {
  UIKIT_MAIN_THREAD("UIView::setFrame");
  if (!layer_) return;
  frame = CGRectStandardize(frame);
  const CGSize old = layer_->bounds().size;
  layer_->setFrame(frame);
  if (layer_->bounds().size != old) boundsSizeChanged(old);
}

CGRect UIView::bounds() const { return layer_ ? layer_->bounds() : CGRectZero; }

void UIView::setBounds(CGRect bounds) {
  UIKIT_MAIN_THREAD("UIView::setBounds");
  if (!layer_) return;
  bounds = CGRectStandardize(bounds);
  const CGSize old = layer_->bounds().size;
  layer_->setBounds(bounds);
  if (bounds.size != old) boundsSizeChanged(old);
}

CGPoint UIView::center() const { return layer_ ? layer_->position() : CGPointZero; }

void UIView::setCenter(CGPoint c) {
  UIKIT_MAIN_THREAD("UIView::setCenter");
  if (layer_) layer_->setPosition(c);
}

CGAffineTransform UIView::transform() const {
  return layer_ ? layer_->affineTransform() : CGAffineTransformIdentity;
}

void UIView::setTransform(CGAffineTransform t) {
  UIKIT_MAIN_THREAD("UIView::setTransform");
  if (layer_) layer_->setAffineTransform(t);
}

CGFloat UIView::contentScaleFactor() const { return layer_ ? layer_->contentsScale() : 1; }
void UIView::setContentScaleFactor(CGFloat s) {
  if (layer_) layer_->setContentsScale(s);
}

void UIView::boundsSizeChanged(CGSize oldSize) {
  if (autoresizesSubviews_) resizeSubviewsWithOldSize(oldSize);
  setNeedsLayout();
}

void UIView::resizeSubviewsWithOldSize(CGSize oldSize) {
  auto subs = subviews_;
  for (auto& s : subs) s->resizeWithOldSuperviewSize(oldSize);
}

namespace {
// Spreads a change of the superview's length over the flexible parts of
// one axis (margin before, length, margin after), in proportion to their
// sizes, or evenly when those are all 0.
void Distribute(double delta, double before, double length, double after, bool fb, bool fl, bool fa,
                double* newBefore, double* newLength) {
  *newBefore = before;
  *newLength = length;
  const int count = (fb ? 1 : 0) + (fl ? 1 : 0) + (fa ? 1 : 0);
  if (count == 0 || delta == 0) return;
  const double sum = (fb ? before : 0) + (fl ? length : 0) + (fa ? after : 0);
  auto share = [&](double v) { return sum != 0 ? delta * v / sum : delta / count; };
  if (fb) *newBefore = before + share(before);
  if (fl) *newLength = std::max(0.0, length + share(length));
}
}  // namespace

void UIView::resizeWithOldSuperviewSize(CGSize oldSize) {
  const UIViewAutoresizing m = autoresizingMask_;
  if (m == UIViewAutoresizingNone || !superview_) return;
  const CGSize now = superview_->bounds().size;
  CGRect f = frame();
  double x, w, y, h;
  Distribute(now.width - oldSize.width, f.origin.x, f.size.width, oldSize.width - f.origin.x - f.size.width,
             m & UIViewAutoresizingFlexibleLeftMargin, m & UIViewAutoresizingFlexibleWidth,
             m & UIViewAutoresizingFlexibleRightMargin, &x, &w);
  Distribute(now.height - oldSize.height, f.origin.y, f.size.height, oldSize.height - f.origin.y - f.size.height,
             m & UIViewAutoresizingFlexibleTopMargin, m & UIViewAutoresizingFlexibleHeight,
             m & UIViewAutoresizingFlexibleBottomMargin, &y, &h);
  const CGRect nf = CGRectMake(x, y, w, h);
  if (nf != f) setFrame(nf);
}

CGSize UIView::sizeThatFits(CGSize) { return bounds().size; }

void UIView::sizeToFit() {
  const CGRect f = frame();
  const CGSize s = sizeThatFits(f.size);
  setFrame(CGRectMake(f.origin.x, f.origin.y, s.width, s.height));
}

CGSize UIView::intrinsicContentSize() { return CGSizeMake(-1, -1); }

// ---------------------------------------------------------------- tree

Ref<UIView> UIView::superview() const { return superview_ ? superview_->self() : nullptr; }

Ref<NSArray> UIView::subviews() const {
  std::vector<id> v(subviews_.begin(), subviews_.end());
  return NSArray::arrayWithVector(std::move(v));
}

Ref<UIWindow> UIView::window() const {
  return window_ ? std::static_pointer_cast<UIWindow>(static_cast<UIView*>(window_)->self()) : nullptr;
}

void UIView::setWindowOfTree(UIView* v, UIWindow* w, CGFloat scale, std::vector<UIView*>* moved) {
  moved->push_back(v);
  v->window_ = w;
  if (w && scale > 0 && v->drawsRect()) v->setContentScaleFactor(scale);
  for (auto& s : v->subviews_) setWindowOfTree(s.get(), w, scale, moved);
}

void UIView::moveToWindow(const Ref<UIWindow>& window) {
  UIWindow* w = window.get();
  if (w == window_) return;
  auto keep = self();
  NotifyWillMoveToWindow(this, window);
  // A first responder that leaves its window stops being it.
  if (!w) {
    auto fr = UIResponder::currentFirstResponder();
    if (auto v = as<UIView>(fr); v && (v.get() == this || v->isDescendantOfView(keep))) v->resignFirstResponder();
  }
  std::vector<UIView*> moved;
  setWindowOfTree(this, w, w ? UIScreen::mainScreen()->scale() : 0, &moved);
  for (UIView* v : moved) {
    auto hold = v->self();
    v->didMoveToWindow();
  }
}

void UIView::insertAt(const Ref<UIView>& view, size_t index) {
  UIKIT_MAIN_THREAD("UIView::addSubview");
  if (!view || view.get() == this) return;
  for (UIView* p = this; p; p = p->superview_)
    if (p == view.get()) {
      ProgrammingFaults::report("uikit", "a view added to its own subtree");
      return;
    }
  auto keep = view;
  auto me = self();
  if (view->superview_ == this) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    const size_t at = static_cast<size_t>(it - subviews_.begin());
    subviews_.erase(it);
    if (index > at) --index;
    index = std::min(index, subviews_.size());
    if (index == subviews_.size())
      layer_->addSublayer(view->layer_);
    else
      layer_->insertSublayer_below(view->layer_, subviews_[index]->layer_);
    subviews_.insert(subviews_.begin() + static_cast<ptrdiff_t>(index), view);
    return;
  }
  Ref<UIWindow> newWindow = window();
  const bool windowChanges = view->window_ != window_;
  view->willMoveToSuperview(me);
  if (windowChanges) NotifyWillMoveToWindow(view.get(), newWindow);
  if (UIView* old = view->superview_) {
    old->willRemoveSubview(view);
    auto& v = old->subviews_;
    v.erase(std::remove(v.begin(), v.end(), view), v.end());
    view->layer_->removeFromSuperlayer();
    view->superview_ = nullptr;
  }
  index = std::min(index, subviews_.size());
  if (index == subviews_.size())
    layer_->addSublayer(view->layer_);
  else
    layer_->insertSublayer_below(view->layer_, subviews_[index]->layer_);
  subviews_.insert(subviews_.begin() + static_cast<ptrdiff_t>(index), view);
  view->superview_ = this;
  if (windowChanges) {
    if (!window_) {
      auto fr = UIResponder::currentFirstResponder();
      if (auto v = as<UIView>(fr); v && (v == view || v->isDescendantOfView(view))) v->resignFirstResponder();
    }
    std::vector<UIView*> moved;
    setWindowOfTree(view.get(), window_, window_ ? UIScreen::mainScreen()->scale() : 0, &moved);
    for (UIView* v : moved) {
      auto hold = v->self();
      v->didMoveToWindow();
    }
  }
  view->didMoveToSuperview();
  didAddSubview(view);
}

void UIView::addSubview(const Ref<UIView>& view) { insertAt(view, SIZE_MAX); }

void UIView::insertSubview_atIndex(const Ref<UIView>& view, NSInteger index) {
  insertAt(view, index < 0 ? 0 : static_cast<size_t>(index));
}

void UIView::insertSubview_aboveSubview(const Ref<UIView>& view, const Ref<UIView>& sibling) {
  auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
  if (it == subviews_.end()) return addSubview(view);
  size_t at = static_cast<size_t>(it - subviews_.begin()) + 1;
  insertAt(view, at);
}

void UIView::insertSubview_belowSubview(const Ref<UIView>& view, const Ref<UIView>& sibling) {
  auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
  if (it == subviews_.end()) return addSubview(view);
  insertAt(view, static_cast<size_t>(it - subviews_.begin()));
}

void UIView::removeFromSuperview() {
  UIKIT_MAIN_THREAD("UIView::removeFromSuperview");
  UIView* old = superview_;
  if (!old) return;
  auto keep = self();
  const bool hadWindow = window_ != nullptr;
  if (hadWindow) {
    NotifyWillMoveToWindow(this, nullptr);
    auto fr = UIResponder::currentFirstResponder();
    if (auto v = as<UIView>(fr); v && (v.get() == this || v->isDescendantOfView(keep))) v->resignFirstResponder();
  }
  willMoveToSuperview(nullptr);
  old->willRemoveSubview(keep);
  auto& v = old->subviews_;
  v.erase(std::remove(v.begin(), v.end(), keep), v.end());
  layer_->removeFromSuperlayer();
  superview_ = nullptr;
  if (hadWindow) {
    std::vector<UIView*> moved;
    setWindowOfTree(this, nullptr, 0, &moved);
    for (UIView* m : moved) {
      auto hold = m->self();
      m->didMoveToWindow();
    }
  }
  didMoveToSuperview();
}

void UIView::bringSubviewToFront(const Ref<UIView>& view) {
  if (!view || view->superview_ != this) return;
  insertAt(view, subviews_.size());
}

void UIView::sendSubviewToBack(const Ref<UIView>& view) {
  if (!view || view->superview_ != this) return;
  auto it = std::find(subviews_.begin(), subviews_.end(), view);
  subviews_.erase(it);
  subviews_.insert(subviews_.begin(), view);
  layer_->insertSublayer_atIndex(view->layer_, 0);
}

void UIView::exchangeSubviewAtIndex_withSubviewAtIndex(NSInteger a, NSInteger b) {
  const auto n = static_cast<NSInteger>(subviews_.size());
  if (a < 0 || b < 0 || a >= n || b >= n) {
    ProgrammingFaults::report("uikit", "exchangeSubviewAtIndex: an index past the subviews");
    return;
  }
  if (a == b) return;
  auto va = subviews_[static_cast<size_t>(a)], vb = subviews_[static_cast<size_t>(b)];
  std::swap(subviews_[static_cast<size_t>(a)], subviews_[static_cast<size_t>(b)]);
  // The layers swap places too.
  const auto& subs = layer_->sublayerList();
  auto ia = std::find(subs.begin(), subs.end(), va->layer_) - subs.begin();
  auto ib = std::find(subs.begin(), subs.end(), vb->layer_) - subs.begin();
  if (ia > ib) std::swap(ia, ib), std::swap(va, vb);
  // va sits at ia below vb at ib: each takes the other's place.
  layer_->insertSublayer_atIndex(vb->layer_, static_cast<unsigned>(ia));
  layer_->insertSublayer_atIndex(va->layer_, static_cast<unsigned>(ib));
}

bool UIView::isDescendantOfView(const Ref<UIView>& view) const {
  if (!view) return false;
  for (const UIView* p = this; p; p = p->superview_)
    if (p == view.get()) return true;
  return false;
}

Ref<UIView> UIView::viewWithTag(NSInteger tag) {
  if (tag_ == tag) return self();
  for (auto& s : subviews_)
    if (auto v = s->viewWithTag(tag)) return v;
  return nullptr;
}

// ---------------------------------------------------------- appearance

void UIView::setBackgroundColor(const Ref<UIColor>& color) {
  UIKIT_MAIN_THREAD("UIView::setBackgroundColor");
  backgroundColor_ = color;
  if (layer_) layer_->setBackgroundColor(color ? color->CGColor() : nullptr);
}

CGFloat UIView::alpha() const { return layer_ ? layer_->opacity() : 1; }

void UIView::setAlpha(CGFloat alpha) {
  UIKIT_MAIN_THREAD("UIView::setAlpha");
  if (layer_) layer_->setOpacity(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
}

bool UIView::isHidden() const { return layer_ && layer_->isHidden(); }

void UIView::setHidden(bool hidden) {
  UIKIT_MAIN_THREAD("UIView::setHidden");
  if (layer_) layer_->setHidden(hidden);
}

bool UIView::isOpaque() const { return layer_ && layer_->isOpaque(); }
void UIView::setOpaque(bool o) {
  if (layer_) layer_->setOpaque(o);
}

bool UIView::clipsToBounds() const { return layer_ && layer_->masksToBounds(); }
void UIView::setClipsToBounds(bool c) {
  UIKIT_MAIN_THREAD("UIView::setClipsToBounds");
  if (layer_) layer_->setMasksToBounds(c);
}

void UIView::setContentMode(UIViewContentMode mode) {
  contentMode_ = mode;
  if (!layer_) return;
  layer_->setContentsGravity(uikit::GravityName(GravityOf(mode)));
  layer_->setNeedsDisplayOnBoundsChange(mode == UIViewContentModeRedraw);
}

Ref<UIColor> UIView::tintColor() const {
  for (const UIView* v = this; v; v = v->superview_)
    if (v->tintColor_) return v->tintColor_;
  static const Ref<UIColor> kDefault = UIColor::colorWithRed_green_blue_alpha(0, 122.0 / 255, 1, 1);
  return kDefault;
}

void UIView::setTintColor(const Ref<UIColor>& color) {
  tintColor_ = color;
  tintColorDidChange();
}

// ------------------------------------------------------------- drawing

void UIView::drawRect(CGRect) {}

void UIView::setNeedsDisplay() {
  UIKIT_MAIN_THREAD("UIView::setNeedsDisplay");
  if (layer_ && drawsRect()) layer_->setNeedsDisplay();
}

void UIView::setNeedsDisplayInRect(CGRect) { setNeedsDisplay(); }

void UIView::drawLayer_inContext(const Ref<CALayer>& layer, const CGContextRef& ctx) {
  if (layer != layer_) return;
  UIGraphicsPushContext(ctx);
  drawRect(bounds());
  UIGraphicsPopContext();
}

void UIView::layoutSublayersOfLayer(const Ref<CALayer>& layer) {
  if (layer != layer_) return;
  auto keep = self();
  // A controller hears of its view's layout whatever view its loadView made.
  auto controller = std::dynamic_pointer_cast<UIViewController>(viewDelegate_.lock());
  if (controller) controller->viewLayoutWillRun();
  layoutSubviews();
  if (controller) controller->viewLayoutDidRun();
}

void UIView::setNeedsLayout() {
  UIKIT_MAIN_THREAD("UIView::setNeedsLayout");
  if (layer_) layer_->setNeedsLayout();
}

void UIView::layoutIfNeeded() {
  UIKIT_MAIN_THREAD("UIView::layoutIfNeeded");
  if (layer_) layer_->layoutIfNeeded();
}

bool UIView::drawViewHierarchyInRect_afterScreenUpdates(CGRect rect, bool) {
  CGContextRef ctx = UIGraphicsGetCurrentContext();
  cairo_t* cr = CGContextGetCairo(ctx);
  if (!cr || !layer_) return false;
  layer_->commitTree();
  const CGRect b = bounds();
  if (b.size.width <= 0 || b.size.height <= 0) return false;
  cairo_save(cr);
  cairo_translate(cr, rect.origin.x, rect.origin.y);
  cairo_scale(cr, rect.size.width / b.size.width, rect.size.height / b.size.height);
  cairo_translate(cr, -b.origin.x, -b.origin.y);
  double h[9];
  layer_->mapToSuperlayer(h, true);
  cairo_matrix_t own;
  if (std::fabs(h[2]) < 1e-12 && std::fabs(h[5]) < 1e-12 && h[8] != 0) {
    cairo_matrix_init(&own, h[0] / h[8], h[1] / h[8], h[3] / h[8], h[4] / h[8], h[6] / h[8], h[7] / h[8]);
    if (cairo_matrix_invert(&own) == CAIRO_STATUS_SUCCESS) cairo_transform(cr, &own);
  }
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  uikit::DrawLayerTree(cr, *layer_, true, std::max(1.0, std::sqrt(std::fabs(m.xx * m.yy - m.xy * m.yx))));
  cairo_restore(cr);
  CGContextCairoDidDraw(ctx);
  return true;
}

// -------------------------------------------------------------- events

bool UIView::pointInside_withEvent(CGPoint point, const Ref<UIEvent>&) {
  return CGRectContainsPoint(bounds(), point);
}

Ref<UIView> UIView::hitTest_withEvent(CGPoint point, const Ref<UIEvent>& event) {
  // Alpha is kept in single precision: 0.01 itself still takes touches.
  if (isHidden() || !userInteraction_ || alpha() < 0.01f) return nullptr;
  if (!pointInside_withEvent(point, event)) return nullptr;
  // A view in a block animation that did not allow interaction takes no
  // touches until it ends.
  if (layer_ && layer_->hasAnimations())
    for (const auto& e : layer_->animationList())
      if (e.second->blocksInteraction && !e.second->stopped) return nullptr;
  auto subs = subviews_;
  for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
    const CGPoint p = IntoSubview(**it, point);
    if (auto hit = (*it)->hitTest_withEvent(p, event)) return hit;
  }
  return self();
}

CGPoint UIView::convertPoint_toView(CGPoint point, const Ref<UIView>& view) const {
  if (!layer_) return point;
  UIWindow* mine = window_;
  UIWindow* theirs = view ? view->window_ : mine;
  if (view && mine && theirs && mine != theirs) {
    // Through the screen, between two windows.
    const CGPoint inMine = layer_->convertPoint_toLayer(point, nullptr);
    const CGPoint inTheirs = mine->convertPoint_toWindow(inMine, theirs->window());
    return view->layer_->convertPoint_fromLayer(inTheirs, nullptr);
  }
  return layer_->convertPoint_toLayer(point, view ? view->layer_ : nullptr);
}

CGPoint UIView::convertPoint_fromView(CGPoint point, const Ref<UIView>& view) const {
  if (!layer_) return point;
  UIWindow* mine = window_;
  UIWindow* theirs = view ? view->window_ : mine;
  if (view && mine && theirs && mine != theirs) {
    const CGPoint inTheirs = view->layer_->convertPoint_toLayer(point, nullptr);
    const CGPoint inMine = mine->convertPoint_fromWindow(inTheirs, theirs->window());
    return layer_->convertPoint_fromLayer(inMine, nullptr);
  }
  return layer_->convertPoint_fromLayer(point, view ? view->layer_ : nullptr);
}

CGRect UIView::convertRect_toView(CGRect rect, const Ref<UIView>& view) const {
  const CGPoint c[4] = {
      convertPoint_toView(rect.origin, view),
      convertPoint_toView(CGPointMake(CGRectGetMaxX(rect), rect.origin.y), view),
      convertPoint_toView(CGPointMake(rect.origin.x, CGRectGetMaxY(rect)), view),
      convertPoint_toView(CGPointMake(CGRectGetMaxX(rect), CGRectGetMaxY(rect)), view),
  };
  double x0 = c[0].x, y0 = c[0].y, x1 = c[0].x, y1 = c[0].y;
  for (const auto& p : c) {
    x0 = std::min(x0, p.x);
    y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x);
    y1 = std::max(y1, p.y);
  }
  return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

CGRect UIView::convertRect_fromView(CGRect rect, const Ref<UIView>& view) const {
  const CGPoint c[4] = {
      convertPoint_fromView(rect.origin, view),
      convertPoint_fromView(CGPointMake(CGRectGetMaxX(rect), rect.origin.y), view),
      convertPoint_fromView(CGPointMake(rect.origin.x, CGRectGetMaxY(rect)), view),
      convertPoint_fromView(CGPointMake(CGRectGetMaxX(rect), CGRectGetMaxY(rect)), view),
  };
  double x0 = c[0].x, y0 = c[0].y, x1 = c[0].x, y1 = c[0].y;
  for (const auto& p : c) {
    x0 = std::min(x0, p.x);
    y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x);
    y1 = std::max(y1, p.y);
  }
  return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

Ref<NSArray> UIView::gestureRecognizers() const {
  if (recognizers_.empty()) return nullptr;
  std::vector<id> v(recognizers_.begin(), recognizers_.end());
  return NSArray::arrayWithVector(std::move(v));
}

void UIView::setGestureRecognizers(const Ref<NSArray>& recognizers) {
  auto old = recognizers_;
  for (auto& r : old) removeGestureRecognizer(r);
  if (!recognizers) return;
  for (const id& o : *recognizers)
    if (auto r = as<UIGestureRecognizer>(o)) addGestureRecognizer(r);
}

void UIView::addGestureRecognizer(const Ref<UIGestureRecognizer>& r) {
  UIKIT_MAIN_THREAD("UIView::addGestureRecognizer");
  if (!r) return;
  if (auto old = r->view(); old && old.get() != this) old->removeGestureRecognizer(r);
  if (std::find(recognizers_.begin(), recognizers_.end(), r) != recognizers_.end()) return;
  recognizers_.push_back(r);
  r->setView(self());
}

void UIView::removeGestureRecognizer(const Ref<UIGestureRecognizer>& r) {
  auto it = std::find(recognizers_.begin(), recognizers_.end(), r);
  if (it == recognizers_.end()) return;
  auto keep = *it;
  recognizers_.erase(it);
  keep->setView(nullptr);
}

Ref<UIResponder> UIView::nextResponder() const {
  if (auto c = viewDelegate_.lock()) return c;
  return superview();
}

bool UIView::endEditing(bool force) {
  auto fr = UIResponder::currentFirstResponder();
  auto v = as<UIView>(fr);
  if (!v || !v->isDescendantOfView(ref())) return false;
  if (!force && !v->canResignFirstResponder()) return false;
  return v->resignFirstResponder() || force;
}
