// Three-dimensional flips: the book that opens from its shelf cover and
// closes back onto it, a sideways shake, general view-to-view flips and
// navigation pushes and pops inside a flip of the navigation view. Nothing
// is kept here: the state lives in the views' layers and the animations.
// Main thread.
#pragma once

#include <functional>

#include "Platform/UIKit/Header/UIView.h"
#include "Platform/UIKit/Header/UIViewController.h"

namespace UIView_Flip3D {

// Perspective of the book flips (an eye 2,500 points away) and of the
// two-stage flip.
inline constexpr double kBookPerspective = -0.0004;
inline constexpr double kTwoStagePerspective = 0.0007;
// Start angles stay off 0 and pi so the turn goes the intended way round.
inline constexpr double kNearlyFlat = 0.01;
inline constexpr double kNearlyTurned = 3.1315926535897933;

// The identity with m34 set.
CATransform3D perspective(double m34);

// The receiver is the cover. The near page lies under the cover and grows
// with it (the right view of a left-to-right book), the far page is across
// the spine on a spread; either may be none. Rectangles are in the views'
// common parent: fromRect the cover's, toRect the page's. The backdrop
// fades in and is hidden before the completion runs. Returns at once.
void openFlipWithLeftView(const Ref<UIView>& cover, const Ref<UIView>& leftView, const Ref<UIView>& rightView,
                          const Ref<UIView>& backgroundMaskView, NSTimeInterval halfDuration, bool isDoublePage,
                          bool isRTL, CGRect fromRect, CGRect toRect, std::function<void(bool)> completion);
// The way back: fromRect the page's, toRect the cover's. The near page is
// hidden before the completion runs; the backdrop is left transparent.
void closeFlipWithLeftView(const Ref<UIView>& cover, const Ref<UIView>& leftView, const Ref<UIView>& rightView,
                           const Ref<UIView>& backgroundMaskView, NSTimeInterval halfDuration, bool isDoublePage,
                           bool isRTL, CGRect fromRect, CGRect toRect, std::function<void(bool)> completion);

// Swings of shrinking width about the centre, ending on it; fewer than two
// swings do nothing.
void shakeViewWithDuration_maxDistance_shakeTimes(const Ref<UIView>& view, NSTimeInterval duration,
                                                   CGFloat maxDistance, int64_t shakeTimes);

// The flip transition for an interface orientation (1-4) and reading
// direction; none for any other orientation.
UIViewAnimationOptions flipTransition(NSInteger orientation, bool rightToLeft);

// The other view takes the receiver's place in its parent with the flip;
// the receiver ends hidden, the other view shown.
void flipToView(const Ref<UIView>& view, const Ref<UIView>& toView, NSTimeInterval duration, NSInteger orientation,
                bool rightToLeft, std::function<void(bool)> completion);
// Turns the receiver away in the first half and the other view in during
// the second, moving between the two centres and scales; with depth, the
// mid-way point lies half the receiver's width towards the viewer.
void flipWithView(const Ref<UIView>& view, const Ref<UIView>& toView, NSTimeInterval duration, bool rightToLeft,
                  bool withDepth, CGPoint fromCenterPoint, CGPoint toCenterPoint, CGPoint fromScale, CGPoint toScale,
                  std::function<void(bool)> completion);

}  // namespace UIView_Flip3D

namespace UINavigationController_Flip3D {

// Each runs the stack change without the kit's own animation inside a flip
// of the navigation view (by the controller's interface orientation), then
// lets the top screen lay itself out again and calls the completion.
void pushViewControllerFlip3D(const Ref<UINavigationController>& nav, const Ref<UIViewController>& controller,
                              NSTimeInterval duration, bool rightToLeft, std::function<void(bool)> completion);
void popViewControllerFlip3DWithDuration(const Ref<UINavigationController>& nav, NSTimeInterval duration,
                                         bool rightToLeft, std::function<void(bool)> completion);
void popToRootViewControllerFlip3DWithDuration(const Ref<UINavigationController>& nav, NSTimeInterval duration,
                                               bool rightToLeft, std::function<void(bool)> completion);
// Sets the top screen's view to its own frame, so it lays itself out again.
void qvUnfreezeTopViewController(const Ref<UINavigationController>& nav);

}  // namespace UINavigationController_Flip3D
