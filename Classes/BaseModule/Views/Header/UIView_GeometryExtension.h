// Short frame and bounds accessors, subtree searches, begin/commit
// transition shortcuts, layer shortcuts and the fade-out with start and stop
// reports, for every view. Every setter writes the frame (or bounds) once
// with one component changed and never animates. Main thread.
#pragma once

#include <functional>

#include "Platform/Foundation/Header/NSArray.h"
#include "Platform/UIKit/Header/UIView.h"

namespace UIView_GeometryExtension {

inline constexpr const char* kAnimationDidStartNotification = "kAnimationDidStartNotification";
inline constexpr const char* kAnimationDidStopNotification = "kAnimationDidStopNotification";

CGPoint origin(const Ref<UIView>& v);
void setOrigin(const Ref<UIView>& v, CGPoint origin);
CGSize size(const Ref<UIView>& v);
void setSize(const Ref<UIView>& v, CGSize size);
CGFloat left(const Ref<UIView>& v);
void setLeft(const Ref<UIView>& v, CGFloat left);
CGFloat top(const Ref<UIView>& v);
void setTop(const Ref<UIView>& v, CGFloat top);
CGFloat right(const Ref<UIView>& v);
// Moves the view so that its right edge is there; the width stays.
void setRight(const Ref<UIView>& v, CGFloat right);
CGFloat bottom(const Ref<UIView>& v);
void setBottom(const Ref<UIView>& v, CGFloat bottom);
CGFloat width(const Ref<UIView>& v);
void setWidth(const Ref<UIView>& v, CGFloat width);
CGFloat height(const Ref<UIView>& v);
void setHeight(const Ref<UIView>& v, CGFloat height);
// The centre, not the origin.
CGFloat x(const Ref<UIView>& v);
void setX(const Ref<UIView>& v, CGFloat x);
CGFloat y(const Ref<UIView>& v);
void setY(const Ref<UIView>& v, CGFloat y);
CGSize boundsSize(const Ref<UIView>& v);
void setBoundsSize(const Ref<UIView>& v, CGSize size);
CGFloat boundsWidth(const Ref<UIView>& v);
void setBoundsWidth(const Ref<UIView>& v, CGFloat width);
CGFloat boundsHeight(const Ref<UIView>& v);
void setBoundsHeight(const Ref<UIView>& v, CGFloat height);
CGRect contentBounds(const Ref<UIView>& v);
CGPoint contentCenter(const Ref<UIView>& v);

// Depth first: the view itself, then each subview's subtree in order.
using ViewPredicate = std::function<bool(const Ref<UIView>&)>;
Ref<UIView> viewMatchingPredicate(const Ref<UIView>& v, const ViewPredicate& predicate);
Ref<NSArray> viewsMatchingPredicate(const Ref<UIView>& v, const ViewPredicate& predicate);
Ref<UIView> viewWithTag_type(const Ref<UIView>& v, NSInteger tag, Class cls);
Ref<UIView> viewOfType(const Ref<UIView>& v, Class cls);
Ref<NSArray> viewsWithTag(const Ref<UIView>& v, NSInteger tag);
Ref<NSArray> viewsWithTag_type(const Ref<UIView>& v, NSInteger tag, Class cls);
Ref<NSArray> viewsOfType(const Ref<UIView>& v, Class cls);
Ref<UIView> firstResponder(const Ref<UIView>& v);

// A curve 0 to 3 as its animation option; 0 for any other value.
UIViewAnimationOptions animationOptionsForCurve(NSInteger curve);
void removeWithTransition_duration(const Ref<UIView>& v, UIViewAnimationTransition transition, float duration);
void addSubview_withTransition_duration(const Ref<UIView>& v, const Ref<UIView>& subview,
                                        UIViewAnimationTransition transition, float duration);
void setFrame_duration(const Ref<UIView>& v, CGRect frame, float duration);
void setAlpha_duration(const Ref<UIView>& v, float alpha, float duration);
void setCornerRadius_borderWidth_borderColor(const Ref<UIView>& v, CGFloat radius, CGFloat width,
                                             const Ref<UIColor>& color);
void setShadowOffset_radius_opacity(const Ref<UIView>& v, CGSize offset, CGFloat radius, CGFloat opacity);
// A gradient layer over the bounds, top to bottom, below every sublayer.
void setGradientBackgroundWithStartColor_endColor(const Ref<UIView>& v, const Ref<UIColor>& start,
                                                  const Ref<UIColor>& end);
// The layer rendered at scale 1.
Ref<UIImage> getViewScreenImage(const Ref<UIView>& v);

// Fades the view to alpha 0 (it stays in place). Without a delegate the
// start and stop notifications are posted; with one, the selectors (or
// "animationDidStart" and "animationDidStop:") are sent when it answers
// them, the stop one with the finished flag as an NSNumber.
void flyOut_delegate_startSelector_stopSelector(const Ref<UIView>& v, NSTimeInterval duration, const id& delegate,
                                                SEL start, SEL stop);
void animationDidStart(const Ref<UIView>& v);
void animationDidStop(const Ref<UIView>& v, bool finished);

}  // namespace UIView_GeometryExtension
