#include "Classes/BaseModule/Views/Header/UIView_GeometryExtension.h"

#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Foundation/Header/NSValue.h"
#include "Platform/Graphics/Header/UIGraphics.h"

namespace UIView_GeometryExtension {

namespace {

CGRect F(const Ref<UIView>& v) { return v->frame(); }

void Visit(const Ref<UIView>& v, const ViewPredicate& predicate, const std::function<bool(const Ref<UIView>&)>& take) {
  // take answers false to stop the walk.
  struct Walker {
    const ViewPredicate& predicate;
    const std::function<bool(const Ref<UIView>&)>& take;
    bool walk(const Ref<UIView>& view) const {
      if (predicate(view) && !take(view)) return false;
      // A copy: a predicate may change the tree.
      const std::vector<Ref<UIView>> subs = view->subviewList();
      for (const auto& s : subs)
        if (!walk(s)) return false;
      return true;
    }
  };
  if (v) Walker{predicate, take}.walk(v);
}

}  // namespace

CGPoint origin(const Ref<UIView>& v) { return F(v).origin; }
void setOrigin(const Ref<UIView>& v, CGPoint o) {
  CGRect f = F(v);
  f.origin = o;
  v->setFrame(f);
}
CGSize size(const Ref<UIView>& v) { return F(v).size; }
void setSize(const Ref<UIView>& v, CGSize s) {
  CGRect f = F(v);
  f.size = s;
  v->setFrame(f);
}
CGFloat left(const Ref<UIView>& v) { return F(v).origin.x; }
void setLeft(const Ref<UIView>& v, CGFloat value) {
  CGRect f = F(v);
  f.origin.x = value;
  v->setFrame(f);
}
CGFloat top(const Ref<UIView>& v) { return F(v).origin.y; }
void setTop(const Ref<UIView>& v, CGFloat value) {
  CGRect f = F(v);
  f.origin.y = value;
  v->setFrame(f);
}
CGFloat right(const Ref<UIView>& v) { return F(v).origin.x + F(v).size.width; }
void setRight(const Ref<UIView>& v, CGFloat value) {
  CGRect f = F(v);
  f.origin.x = value - f.size.width;
  v->setFrame(f);
}
CGFloat bottom(const Ref<UIView>& v) { return F(v).origin.y + F(v).size.height; }
void setBottom(const Ref<UIView>& v, CGFloat value) {
  CGRect f = F(v);
  f.origin.y = value - f.size.height;
  v->setFrame(f);
}
CGFloat width(const Ref<UIView>& v) { return F(v).size.width; }
void setWidth(const Ref<UIView>& v, CGFloat value) {
  CGRect f = F(v);
  f.size.width = value;
  v->setFrame(f);
}
CGFloat height(const Ref<UIView>& v) { return F(v).size.height; }
void setHeight(const Ref<UIView>& v, CGFloat value) {
  CGRect f = F(v);
  f.size.height = value;
  v->setFrame(f);
}
CGFloat x(const Ref<UIView>& v) { return v->center().x; }
void setX(const Ref<UIView>& v, CGFloat value) { v->setCenter(CGPointMake(value, v->center().y)); }
CGFloat y(const Ref<UIView>& v) { return v->center().y; }
void setY(const Ref<UIView>& v, CGFloat value) { v->setCenter(CGPointMake(v->center().x, value)); }
CGSize boundsSize(const Ref<UIView>& v) { return v->bounds().size; }
void setBoundsSize(const Ref<UIView>& v, CGSize s) {
  CGRect b = v->bounds();
  b.size = s;
  v->setBounds(b);
}
CGFloat boundsWidth(const Ref<UIView>& v) { return v->bounds().size.width; }
void setBoundsWidth(const Ref<UIView>& v, CGFloat value) {
  CGRect b = v->bounds();
  b.size.width = value;
  v->setBounds(b);
}
CGFloat boundsHeight(const Ref<UIView>& v) { return v->bounds().size.height; }
void setBoundsHeight(const Ref<UIView>& v, CGFloat value) {
  CGRect b = v->bounds();
  b.size.height = value;
  v->setBounds(b);
}
CGRect contentBounds(const Ref<UIView>& v) { return CGRectMake(0, 0, boundsWidth(v), boundsHeight(v)); }
CGPoint contentCenter(const Ref<UIView>& v) { return CGPointMake(boundsWidth(v) * 0.5, boundsHeight(v) * 0.5); }

Ref<UIView> viewMatchingPredicate(const Ref<UIView>& v, const ViewPredicate& predicate) {
  Ref<UIView> found;
  Visit(v, predicate, [&](const Ref<UIView>& hit) {
    found = hit;
    return false;
  });
  return found;
}

Ref<NSArray> viewsMatchingPredicate(const Ref<UIView>& v, const ViewPredicate& predicate) {
  auto all = NSMutableArray::array();
  Visit(v, predicate, [&](const Ref<UIView>& hit) {
    all->addObject(hit);
    return true;
  });
  return all;
}

Ref<UIView> viewWithTag_type(const Ref<UIView>& v, NSInteger tag, Class cls) {
  return viewMatchingPredicate(v, [&](const Ref<UIView>& c) { return c->tag() == tag && c->isKindOfClass(cls); });
}
Ref<UIView> viewOfType(const Ref<UIView>& v, Class cls) {
  return viewMatchingPredicate(v, [&](const Ref<UIView>& c) { return c->isKindOfClass(cls); });
}
Ref<NSArray> viewsWithTag(const Ref<UIView>& v, NSInteger tag) {
  return viewsMatchingPredicate(v, [&](const Ref<UIView>& c) { return c->tag() == tag; });
}
Ref<NSArray> viewsWithTag_type(const Ref<UIView>& v, NSInteger tag, Class cls) {
  return viewsMatchingPredicate(v, [&](const Ref<UIView>& c) { return c->tag() == tag && c->isKindOfClass(cls); });
}
Ref<NSArray> viewsOfType(const Ref<UIView>& v, Class cls) {
  return viewsMatchingPredicate(v, [&](const Ref<UIView>& c) { return c->isKindOfClass(cls); });
}
Ref<UIView> firstResponder(const Ref<UIView>& v) {
  return viewMatchingPredicate(v, [](const Ref<UIView>& c) { return c->isFirstResponder(); });
}

UIViewAnimationOptions animationOptionsForCurve(NSInteger curve) {
  if (curve < 0 || curve > 3) return 0;
  return static_cast<UIViewAnimationOptions>(curve) << 16;
}

void removeWithTransition_duration(const Ref<UIView>& v, UIViewAnimationTransition transition, float duration) {
  UIView::beginAnimations_context(nullptr, nullptr);
  UIView::setAnimationDuration(duration);
  UIView::setAnimationTransition_forView_cache(transition, v->superview(), true);
  v->removeFromSuperview();
  UIView::commitAnimations();
}

void addSubview_withTransition_duration(const Ref<UIView>& v, const Ref<UIView>& subview,
                                        UIViewAnimationTransition transition, float duration) {
  UIView::beginAnimations_context(nullptr, nullptr);
  UIView::setAnimationDuration(duration);
  UIView::setAnimationTransition_forView_cache(transition, v, true);
  v->addSubview(subview);
  UIView::commitAnimations();
}

void setFrame_duration(const Ref<UIView>& v, CGRect frame, float duration) {
  UIView::beginAnimations_context(nullptr, nullptr);
  UIView::setAnimationDuration(duration);
  v->setFrame(frame);
  UIView::commitAnimations();
}

void setAlpha_duration(const Ref<UIView>& v, float alpha, float duration) {
  UIView::beginAnimations_context(nullptr, nullptr);
  UIView::setAnimationDuration(duration);
  v->setAlpha(alpha);
  UIView::commitAnimations();
}

void setCornerRadius_borderWidth_borderColor(const Ref<UIView>& v, CGFloat radius, CGFloat width,
                                             const Ref<UIColor>& color) {
  const auto& l = v->layer();
  l->setMasksToBounds(true);
  l->setCornerRadius(radius);
  l->setBorderWidth(width);
  l->setBorderColor(color ? color->CGColor() : nullptr);
}

void setShadowOffset_radius_opacity(const Ref<UIView>& v, CGSize offset, CGFloat radius, CGFloat opacity) {
  const auto& l = v->layer();
  l->setMasksToBounds(false);
  l->setShadowOffset(offset);
  l->setShadowRadius(radius);
  l->setShadowOpacity(static_cast<float>(opacity));
}

void setGradientBackgroundWithStartColor_endColor(const Ref<UIView>& v, const Ref<UIColor>& start,
                                                  const Ref<UIColor>& end) {
  if (!start || !end) return;
  auto gradient = CAGradientLayer::layer();
  gradient->setFrame(v->bounds());
  gradient->setColors(NSArray::of({start->CGColor(), end->CGColor()}));
  v->layer()->insertSublayer_atIndex(gradient, 0);
}

Ref<UIImage> getViewScreenImage(const Ref<UIView>& v) {
  UIGraphicsBeginImageContextWithOptions(v->bounds().size, false, 1);
  CGContextRef c = UIGraphicsGetCurrentContext();
  if (!c) return nullptr;
  v->layer()->renderInContext(c);
  Ref<UIImage> image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return image;
}

void animationDidStart(const Ref<UIView>&) {
  NSNotificationCenter::defaultCenter()->postNotificationName_object(
      NSString::fromUTF8(kAnimationDidStartNotification), nullptr);
}

void animationDidStop(const Ref<UIView>&, bool finished) {
  NSNotificationCenter::defaultCenter()->postNotificationName_object(
      NSString::fromUTF8(kAnimationDidStopNotification), NSNumber::numberWithBool(finished));
}

void flyOut_delegate_startSelector_stopSelector(const Ref<UIView>& v, NSTimeInterval duration, const id& delegate,
                                                SEL start, SEL stop) {
  if (delegate) {
    const SEL s = start ? start : SEL("animationDidStart");
    if (delegate->respondsToSelector(s)) delegate->performSelector(s);
  } else {
    animationDidStart(v);
  }
  const SEL stopSel = stop ? stop : SEL("animationDidStop:");
  UIView::animateWithDuration_delay_options_animations_completion(
      duration, 0, UIViewAnimationOptionAllowUserInteraction, [v] { v->setAlpha(0); },
      [v, delegate, stopSel](bool finished) {
        if (!delegate) {
          animationDidStop(v, finished);
        } else if (delegate->respondsToSelector(stopSel)) {
          delegate->performSelector_withObject(stopSel, NSNumber::numberWithBool(finished));
        }
      });
}

}  // namespace UIView_GeometryExtension
