#include <cmath>

#include "Platform/Graphics/Header/UIBezierPath.h"
#include "Platform/UIKit/Header/UIActivityIndicatorView.h"
#include "Platform/UIKit/Source/Internal.h"

namespace {
constexpr NSConstantString kSpinKey{"UIActivityIndicatorSpin"};
constexpr int kSpokes = 12;
// The spokes step round once a second.
constexpr double kTurn = 1.0;

CGFloat SideOf(UIActivityIndicatorViewStyle s) { return s == UIActivityIndicatorViewStyleWhiteLarge ? 37 : 20; }
}  // namespace

Ref<UIActivityIndicatorView> UIActivityIndicatorView::initWithFrame(CGRect frame) {
  if (!UIView::initWithFrame(frame)) return nullptr;
  setUserInteractionEnabled(false);
  setContentMode(UIViewContentModeRedraw);
  setHidden(hidesWhenStopped_);
  return self();
}

Ref<UIActivityIndicatorView> UIActivityIndicatorView::initWithActivityIndicatorStyle(UIActivityIndicatorViewStyle style) {
  style_ = style;
  const CGFloat s = SideOf(style);
  return initWithFrame(CGRectMake(0, 0, s, s));
}

void UIActivityIndicatorView::registerMethods(NSMethodTable& t) {
  t.add("startAnimating", &UIActivityIndicatorView::startAnimating);
  t.add("stopAnimating", &UIActivityIndicatorView::stopAnimating);
  t.add("isAnimating", &UIActivityIndicatorView::isAnimating);
}

void UIActivityIndicatorView::setActivityIndicatorViewStyle(UIActivityIndicatorViewStyle style) {
  style_ = style;
  setNeedsDisplay();
}

Ref<UIColor> UIActivityIndicatorView::color() const {
  if (color_) return color_;
  return style_ == UIActivityIndicatorViewStyleGray ? UIColor::grayColor() : UIColor::whiteColor();
}

void UIActivityIndicatorView::setColor(const Ref<UIColor>& c) {
  color_ = c;
  setNeedsDisplay();
}

void UIActivityIndicatorView::setHidesWhenStopped(bool h) {
  hidesWhenStopped_ = h;
  if (!animating_) setHidden(h);
}

void UIActivityIndicatorView::startAnimating() {
  if (animating_) return;
  animating_ = true;
  setHidden(false);
  std::vector<id> angles;
  for (int i = 0; i < kSpokes; ++i) angles.push_back(box(2 * M_PI * i / kSpokes));
  auto spin = CAKeyframeAnimation::animationWithKeyPath("transform.rotation.z"_ns);
  spin->setValues(NSArray::arrayWithVector(std::move(angles)));
  spin->setCalculationMode(kCAAnimationDiscrete);
  spin->setDuration(kTurn);
  spin->setRepeatCount(HUGE_VALF);
  layer()->addAnimation_forKey(spin, kSpinKey);
}

void UIActivityIndicatorView::stopAnimating() {
  if (!animating_) return;
  animating_ = false;
  layer()->removeAnimationForKey(kSpinKey);
  if (hidesWhenStopped_) setHidden(true);
}

void UIActivityIndicatorView::drawRect(CGRect) {
  const CGRect b = bounds();
  const CGFloat r = std::min(b.size.width, b.size.height) / 2;
  const CGPoint c = CGPointMake(CGRectGetMidX(b), CGRectGetMidY(b));
  const CGFloat width = style_ == UIActivityIndicatorViewStyleWhiteLarge ? 3.5 : 2;
  for (int i = 0; i < kSpokes; ++i) {
    // The newest spoke is the darkest; the rest fade behind it.
    const double a = -M_PI / 2 + 2 * M_PI * i / kSpokes;
    auto p = UIBezierPath::bezierPath();
    p->moveToPoint(CGPointMake(c.x + std::cos(a) * r * 0.5, c.y + std::sin(a) * r * 0.5));
    p->addLineToPoint(CGPointMake(c.x + std::cos(a) * (r - width / 2), c.y + std::sin(a) * (r - width / 2)));
    p->setLineWidth(width);
    p->setLineCapStyle(kCGLineCapRound);
    color()->colorWithAlphaComponent(0.25 + 0.75 * (i + 1) / kSpokes)->setStroke();
    p->stroke();
  }
}

CGSize UIActivityIndicatorView::sizeThatFits(CGSize) {
  const CGFloat s = SideOf(style_);
  return CGSizeMake(s, s);
}

CGSize UIActivityIndicatorView::intrinsicContentSize() { return sizeThatFits(CGSizeZero); }
