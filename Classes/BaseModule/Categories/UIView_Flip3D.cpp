#include "Classes/BaseModule/Categories/Header/UIView_Flip3D.h"

#include <cmath>
#include <numbers>

#include "Platform/UIKit/Header/CAAnimation.h"

namespace UIView_Flip3D {

namespace {

constexpr double kPi = std::numbers::pi;

CATransform3D Book(double angle, double sx = 1, double sy = 1) {
  CATransform3D t = perspective(kBookPerspective);
  if (angle != 0) t = CATransform3DRotate(t, angle, 0, 1, 0);
  if (sx != 1 || sy != 1) t = CATransform3DScale(t, sx, sy, 1);
  return t;
}

// One page or cover: where its spine sits and how it stands at the start.
void Place(const Ref<UIView>& view, double spineX, CGPoint position, const CATransform3D& transform) {
  if (!view) return;
  CALayer* layer = view->layer().get();
  layer->setAnchorPoint(CGPointMake(spineX, 0.5));
  layer->setPosition(position);
  layer->setTransform(transform);
}

void Stand(const Ref<UIView>& view, CGPoint position, const CATransform3D& transform) {
  if (!view) return;
  view->layer()->setPosition(position);
  view->layer()->setTransform(transform);
}

void SingleSided(const Ref<UIView>& view) {
  if (view) view->layer()->setDoubleSided(false);
}

void ShowAt(const Ref<UIView>& view, CGRect frame) {
  if (!view) return;
  view->setFrame(frame);
  view->setHidden(false);
}

CGFloat SpineEdge(CGRect r, bool atRight) { return atRight ? r.origin.x + r.size.width : r.origin.x; }
CGFloat MidY(CGRect r) { return r.origin.y + r.size.height / 2; }
double Ratio(double a, double b) { return b != 0 ? a / b : 1; }

}  // namespace

CATransform3D perspective(double m34) {
  CATransform3D t = CATransform3DIdentity;
  t.m34 = m34;
  return t;
}

void openFlipWithLeftView(const Ref<UIView>& cover, const Ref<UIView>& leftView, const Ref<UIView>& rightView,
                          const Ref<UIView>& backgroundMaskView, NSTimeInterval halfDuration, bool isDoublePage,
                          bool isRTL, CGRect fromRect, CGRect toRect, std::function<void(bool)> completion) {
  const Ref<UIView>& nearPage = isRTL ? leftView : rightView;
  const Ref<UIView>& farPage = isRTL ? rightView : leftView;
  const double spine = isRTL ? 1 : 0, farSpine = isRTL ? 0 : 1;
  ShowAt(cover, toRect);
  ShowAt(farPage, toRect);
  ShowAt(nearPage, toRect);

  const double sx = Ratio(fromRect.size.width, toRect.size.width);
  const double sy = Ratio(fromRect.size.height, toRect.size.height);
  const CGPoint start = CGPointMake(SpineEdge(fromRect, isRTL), MidY(fromRect));
  const CGPoint end = CGPointMake(SpineEdge(toRect, isRTL), MidY(toRect));
  const CATransform3D closed = Book(isRTL ? kNearlyFlat : -kNearlyFlat, sx, sy);

  Place(cover, spine, start, closed);
  SingleSided(cover);
  Place(nearPage, spine, start, closed);
  if (backgroundMaskView) backgroundMaskView->setAlpha(0);

  auto finish = [backgroundMaskView, completion = std::move(completion)](bool finished) {
    if (backgroundMaskView) backgroundMaskView->setHidden(true);
    if (completion) completion(finished);
  };
  if (isDoublePage) {
    Place(farPage, farSpine, start, Book(isRTL ? -kNearlyTurned : kNearlyTurned, sx, sy));
    SingleSided(farPage);
    UIView::animateWithDuration_delay_options_animations_completion(
        halfDuration * 2, 0, 0,
        [&] {
          Stand(cover, end, Book(kPi));
          Stand(farPage, end, Book(0));
          Stand(nearPage, end, Book(0));
          if (backgroundMaskView) backgroundMaskView->setAlpha(1);
        },
        std::move(finish));
    return;
  }
  UIView::animateWithDuration_delay_options_animations_completion(
      halfDuration, 0, 0,
      [&] {
        Stand(cover, end, Book(isRTL ? kPi / 2 : -kPi / 2));
        Stand(nearPage, end, Book(0));
        if (backgroundMaskView) backgroundMaskView->setAlpha(1);
      },
      std::move(finish));
}

void closeFlipWithLeftView(const Ref<UIView>& cover, const Ref<UIView>& leftView, const Ref<UIView>& rightView,
                           const Ref<UIView>& backgroundMaskView, NSTimeInterval halfDuration, bool isDoublePage,
                           bool isRTL, CGRect fromRect, CGRect toRect, std::function<void(bool)> completion) {
  const Ref<UIView>& nearPage = isRTL ? leftView : rightView;
  const Ref<UIView>& farPage = isRTL ? rightView : leftView;
  const double spine = isRTL ? 1 : 0, farSpine = isRTL ? 0 : 1;
  ShowAt(cover, fromRect);
  ShowAt(farPage, fromRect);
  ShowAt(nearPage, fromRect);

  const double sx = Ratio(toRect.size.width, fromRect.size.width);
  const double sy = Ratio(toRect.size.height, fromRect.size.height);
  // A right-to-left spread starts from the left edge of the page rectangle.
  const CGPoint start = CGPointMake(SpineEdge(fromRect, isRTL && !isDoublePage), MidY(fromRect));
  const CGPoint end = CGPointMake(SpineEdge(toRect, isRTL), MidY(toRect));

  Place(nearPage, spine, start, Book(0));
  auto finish = [nearPage, completion = std::move(completion)](bool finished) {
    if (nearPage) nearPage->setHidden(true);
    if (completion) completion(finished);
  };
  if (isDoublePage) {
    Place(cover, spine, start, Book(isRTL ? kNearlyTurned : -kNearlyTurned));
    SingleSided(cover);
    Place(farPage, farSpine, start, Book(isRTL ? -kNearlyFlat : kNearlyFlat));
    SingleSided(farPage);
    UIView::animateWithDuration_delay_options_animations_completion(
        halfDuration * 2, 0, 0,
        [&] {
          Stand(cover, end, Book(0, sx, sy));
          Stand(farPage, end, Book(kPi, sx, sy));
          Stand(nearPage, end, Book(0, sx, sy));
          if (backgroundMaskView) backgroundMaskView->setAlpha(0);
        },
        std::move(finish));
    return;
  }
  Place(cover, spine, start, Book(isRTL ? kPi / 2 : -kPi / 2));
  UIView::animateWithDuration_delay_options_animations_completion(
      halfDuration, 0, 0,
      [&] {
        Stand(cover, end, Book(0, sx, sy));
        Stand(nearPage, end, Book(0, sx, sy));
        if (backgroundMaskView) backgroundMaskView->setAlpha(0);
      },
      std::move(finish));
}

void shakeViewWithDuration_maxDistance_shakeTimes(const Ref<UIView>& view, NSTimeInterval duration,
                                                   CGFloat maxDistance, int64_t shakeTimes) {
  if (!view || shakeTimes < 2) return;
  const CGPoint c = view->center();
  const double step = maxDistance / static_cast<double>(shakeTimes);
  auto path = CGPathCreateMutable();
  CGPathMoveToPoint(path, nullptr, c.x, c.y);
  for (int64_t n = shakeTimes - 1; n >= 0; --n) {
    const double x = n % 2 ? c.x - step * static_cast<double>(n) : c.x + step * static_cast<double>(n);
    CGPathAddLineToPoint(path, nullptr, x, c.y);
  }
  auto shake = CAKeyframeAnimation::animationWithKeyPath("position"_ns);
  shake->setPath(path);
  shake->setDuration(duration);
  shake->setRepeatCount(1);
  shake->setRemovedOnCompletion(true);
  shake->setTimingFunction(CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseOut));
  view->layer()->addAnimation_forKey(shake, nullptr);
}

UIViewAnimationOptions flipTransition(NSInteger orientation, bool rightToLeft) {
  switch (orientation) {
    case UIInterfaceOrientationPortrait:
      return rightToLeft ? UIViewAnimationOptionTransitionFlipFromRight : UIViewAnimationOptionTransitionFlipFromLeft;
    case UIInterfaceOrientationPortraitUpsideDown:
      return rightToLeft ? UIViewAnimationOptionTransitionFlipFromLeft : UIViewAnimationOptionTransitionFlipFromRight;
    case UIInterfaceOrientationLandscapeRight:
      return rightToLeft ? UIViewAnimationOptionTransitionFlipFromTop : UIViewAnimationOptionTransitionFlipFromBottom;
    case UIInterfaceOrientationLandscapeLeft:
      return rightToLeft ? UIViewAnimationOptionTransitionFlipFromBottom : UIViewAnimationOptionTransitionFlipFromTop;
    default:
      return UIViewAnimationOptionTransitionNone;
  }
}

void flipToView(const Ref<UIView>& view, const Ref<UIView>& toView, NSTimeInterval duration, NSInteger orientation,
                bool rightToLeft, std::function<void(bool)> completion) {
  if (!view || !toView) return;
  UIView::transitionFromView_toView_duration_options_completion(view, toView, duration,
                                                                flipTransition(orientation, rightToLeft),
                                                                std::move(completion));
  view->setHidden(true);
  toView->setHidden(false);
}

void flipWithView(const Ref<UIView>& view, const Ref<UIView>& toView, NSTimeInterval duration, bool rightToLeft,
                  bool withDepth, CGPoint fromCenterPoint, CGPoint toCenterPoint, CGPoint fromScale, CGPoint toScale,
                  std::function<void(bool)> completion) {
  if (!view || !toView) return;
  const CGPoint c = view->center();
  const double dir = rightToLeft ? -1 : 1;
  const double depth = withDepth ? view->bounds().size.width / 2 : 0;
  const CGPoint u = CGPointMake(fromCenterPoint.x - c.x, fromCenterPoint.y - c.y);
  const CGPoint v = CGPointMake(toCenterPoint.x - c.x, toCenterPoint.y - c.y);
  const CGPoint m = CGPointMake((u.x + v.x) / 2, (u.y + v.y) / 2);
  const CGPoint sm = CGPointMake((fromScale.x + toScale.x) / 2, (fromScale.y + toScale.y) / 2);
  const CATransform3D q = perspective(kTwoStagePerspective);
  auto make = [&q](CGPoint offset, double z, double angle, CGPoint scale) {
    CATransform3D t = CATransform3DTranslate(q, offset.x, offset.y, z);
    if (angle != 0) t = CATransform3DRotate(t, angle, 0, 1, 0);
    return CATransform3DScale(t, scale.x, scale.y, 1);
  };
  const CATransform3D startT = make(u, 0, 0, fromScale);
  const CATransform3D awayT = make(m, depth, dir * -std::numbers::pi / 2, sm);
  const CATransform3D inT = make(m, depth, dir * std::numbers::pi / 2, sm);
  const CATransform3D endT = make(v, 0, 0, toScale);

  view->setHidden(false);
  toView->setHidden(true);
  view->layer()->setTransform(startT);
  toView->layer()->setTransform(startT);
  UIView::animateWithDuration_delay_options_animations_completion(
      duration / 2, 0, UIViewAnimationOptionCurveEaseIn, [&] { view->layer()->setTransform(awayT); },
      [view, toView, duration, inT, endT, completion = std::move(completion)](bool) mutable {
        view->setHidden(true);
        toView->setHidden(false);
        toView->layer()->setTransform(inT);
        UIView::animateWithDuration_delay_options_animations_completion(
            duration / 2, 0, UIViewAnimationOptionCurveEaseOut, [&] { toView->layer()->setTransform(endT); },
            std::move(completion));
      });
}

}  // namespace UIView_Flip3D

namespace UINavigationController_Flip3D {

namespace {

void InFlip(const Ref<UINavigationController>& nav, NSTimeInterval duration, bool rightToLeft,
            std::function<void()> change, std::function<void(bool)> completion) {
  if (!nav) return;
  const UIViewAnimationOptions transition = UIView_Flip3D::flipTransition(nav->interfaceOrientation(), rightToLeft);
  Weak<UINavigationController> weak = nav;
  UIView::transitionWithView_duration_options_animations_completion(
      nav->view(), duration, transition, std::move(change),
      [weak, completion = std::move(completion)](bool finished) {
        if (auto n = weak.lock()) qvUnfreezeTopViewController(n);
        if (completion) completion(finished);
      });
}

}  // namespace

void pushViewControllerFlip3D(const Ref<UINavigationController>& nav, const Ref<UIViewController>& controller,
                              NSTimeInterval duration, bool rightToLeft, std::function<void(bool)> completion) {
  if (!nav || !controller) return;
  InFlip(nav, duration, rightToLeft, [nav, controller] { nav->pushViewController_animated(controller, false); },
         std::move(completion));
}

void popViewControllerFlip3DWithDuration(const Ref<UINavigationController>& nav, NSTimeInterval duration,
                                         bool rightToLeft, std::function<void(bool)> completion) {
  InFlip(nav, duration, rightToLeft, [nav] { nav->popViewControllerAnimated(false); }, std::move(completion));
}

void popToRootViewControllerFlip3DWithDuration(const Ref<UINavigationController>& nav, NSTimeInterval duration,
                                               bool rightToLeft, std::function<void(bool)> completion) {
  InFlip(nav, duration, rightToLeft, [nav] { nav->popToRootViewControllerAnimated(false); }, std::move(completion));
}

void qvUnfreezeTopViewController(const Ref<UINavigationController>& nav) {
  if (!nav) return;
  auto top = nav->topViewController();
  if (!top || !top->isViewLoaded()) return;
  const Ref<UIView> view = top->view();
  view->setFrame(view->frame());
}

}  // namespace UINavigationController_Flip3D
