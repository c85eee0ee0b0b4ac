// UIScrollView: a view whose bounds origin (the content offset) moves over
// a larger content. Its pan recogniser drags the content (rubber-banding
// past the edges when it bounces), a release decelerates it on the clock
// (the offset approaches its projected end by decelerationRate each
// millisecond), bounces back from the edges, or settles on a page when
// paging. Its pinch recogniser, made once the zoom range is wider than one
// scale, zooms the delegate's viewForZoomingInScrollView. Its
// gestureRecognizers list the pan first, then the pinch.
//
// Delegate calls come in the phone's order: a drag is willBeginDragging,
// didScroll..., willEndDragging (velocity in points per millisecond, the
// target offset writable), didEndDragging, then with deceleration
// willBeginDecelerating, didScroll..., didEndDecelerating. A touch that
// lands on moving content stops it and reaches no content view.
//
// A tap on the status bar scrolls to the top the one visible scroll view
// of the key window whose scrollsToTop is YES; with several, none moves.
//
// Content touches are not delayed: a drag that starts on content cancels
// the content's touches when it begins (delaysContentTouches is kept as
// state only).
#pragma once

#include "Platform/UIKit/Header/UIGestureRecognizer.h"
#include "Platform/UIKit/Header/UIView.h"

class UIScrollView;

class UIScrollViewDelegate : public virtual NSProtocol {
 public:
  // All optional.
  virtual void scrollViewDidScroll(const Ref<UIScrollView>&) {}
  virtual void scrollViewDidZoom(const Ref<UIScrollView>&) {}
  virtual void scrollViewWillBeginDragging(const Ref<UIScrollView>&) {}
  virtual void scrollViewWillEndDragging_withVelocity_targetContentOffset(const Ref<UIScrollView>&, CGPoint /*velocity*/,
                                                                         CGPoint* /*targetContentOffset*/) {}
  virtual void scrollViewDidEndDragging_willDecelerate(const Ref<UIScrollView>&, bool /*decelerate*/) {}
  virtual void scrollViewWillBeginDecelerating(const Ref<UIScrollView>&) {}
  virtual void scrollViewDidEndDecelerating(const Ref<UIScrollView>&) {}
  virtual void scrollViewDidEndScrollingAnimation(const Ref<UIScrollView>&) {}
  virtual Ref<UIView> viewForZoomingInScrollView(const Ref<UIScrollView>&) { return nullptr; }
  virtual void scrollViewWillBeginZooming_withView(const Ref<UIScrollView>&, const Ref<UIView>&) {}
  virtual void scrollViewDidEndZooming_withView_atScale(const Ref<UIScrollView>&, const Ref<UIView>&, CGFloat) {}
  virtual bool scrollViewShouldScrollToTop(const Ref<UIScrollView>&) { return true; }
  virtual void scrollViewDidScrollToTop(const Ref<UIScrollView>&) {}
};

enum UIScrollViewIndicatorStyle : NSInteger {
  UIScrollViewIndicatorStyleDefault = 0,
  UIScrollViewIndicatorStyleBlack = 1,
  UIScrollViewIndicatorStyleWhite = 2,
};

enum UIScrollViewKeyboardDismissMode : NSInteger {
  UIScrollViewKeyboardDismissModeNone = 0,
  UIScrollViewKeyboardDismissModeOnDrag = 1,
  UIScrollViewKeyboardDismissModeInteractive = 2,
};

// Per millisecond: what is left of the velocity after each one.
constexpr CGFloat UIScrollViewDecelerationRateNormal = 0.998;
constexpr CGFloat UIScrollViewDecelerationRateFast = 0.99;

class UIScrollView : public UIView {
  NS_CLASS(UIScrollView, UIView)
 public:
  UIScrollView();
  ~UIScrollView() override;
  Ref<UIScrollView> init() { return initWithFrame(CGRectZero); }
  Ref<UIScrollView> initWithFrame(CGRect frame);

  Weak<UIScrollViewDelegate> delegate() const { return delegate_; }
  virtual void setDelegate(const Weak<UIScrollViewDelegate>& d) { delegate_ = d; }

  CGPoint contentOffset() const { return bounds().origin; }
  // Tells the delegate (didScroll) and the key-value observers of
  // "contentOffset" when the offset changes.
  virtual void setContentOffset(CGPoint offset);
  // Animated: 0.3 s on the clock, didScroll each frame, then
  // didEndScrollingAnimation.
  void setContentOffset_animated(CGPoint offset, bool animated);
  CGSize contentSize() const { return contentSize_; }
  virtual void setContentSize(CGSize size);
  UIEdgeInsets contentInset() const { return contentInset_; }
  virtual void setContentInset(UIEdgeInsets inset);
  UIEdgeInsets scrollIndicatorInsets() const { return indicatorInsets_; }
  void setScrollIndicatorInsets(UIEdgeInsets i);
  // Scrolls the least needed to show the rectangle (of the content).
  void scrollRectToVisible_animated(CGRect rect, bool animated);

  bool isScrollEnabled() const { return scrollEnabled_; }
  void setScrollEnabled(bool e);
  bool isPagingEnabled() const { return paging_; }
  void setPagingEnabled(bool p) { paging_ = p; }
  bool bounces() const { return bounces_; }
  void setBounces(bool b) { bounces_ = b; }
  bool alwaysBounceVertical() const { return alwaysBounceV_; }
  void setAlwaysBounceVertical(bool b) { alwaysBounceV_ = b; }
  bool alwaysBounceHorizontal() const { return alwaysBounceH_; }
  void setAlwaysBounceHorizontal(bool b) { alwaysBounceH_ = b; }
  bool isDirectionalLockEnabled() const { return directionalLock_; }
  void setDirectionalLockEnabled(bool d) { directionalLock_ = d; }
  CGFloat decelerationRate() const { return rate_; }
  void setDecelerationRate(CGFloat r);
  bool scrollsToTop() const { return scrollsToTop_; }
  void setScrollsToTop(bool s) { scrollsToTop_ = s; }
  bool delaysContentTouches() const { return delaysContentTouches_; }
  void setDelaysContentTouches(bool d) { delaysContentTouches_ = d; }
  bool canCancelContentTouches() const { return canCancelContentTouches_; }
  void setCanCancelContentTouches(bool c) { canCancelContentTouches_ = c; }
  UIScrollViewKeyboardDismissMode keyboardDismissMode() const { return keyboardDismiss_; }
  void setKeyboardDismissMode(UIScrollViewKeyboardDismissMode m) { keyboardDismiss_ = m; }

  bool showsHorizontalScrollIndicator() const { return showsH_; }
  void setShowsHorizontalScrollIndicator(bool s);
  bool showsVerticalScrollIndicator() const { return showsV_; }
  void setShowsVerticalScrollIndicator(bool s);
  UIScrollViewIndicatorStyle indicatorStyle() const { return indicatorStyle_; }
  void setIndicatorStyle(UIScrollViewIndicatorStyle s);
  // Shows the indicators for a moment.
  void flashScrollIndicators();

  bool isTracking() const { return tracking_; }
  bool isDragging() const { return dragging_; }
  bool isDecelerating() const { return decelerating_; }
  bool isZooming() const { return zooming_; }
  bool isZoomBouncing() const { return zoomBouncing_; }

  CGFloat zoomScale() const { return zoomScale_; }
  void setZoomScale(CGFloat s) { setZoomScale_animated(s, false); }
  void setZoomScale_animated(CGFloat s, bool animated);
  CGFloat minimumZoomScale() const { return minZoom_; }
  void setMinimumZoomScale(CGFloat s);
  CGFloat maximumZoomScale() const { return maxZoom_; }
  void setMaximumZoomScale(CGFloat s);
  bool bouncesZoom() const { return bouncesZoom_; }
  void setBouncesZoom(bool b) { bouncesZoom_ = b; }
  void zoomToRect_animated(CGRect rect, bool animated);

  Ref<UIPanGestureRecognizer> panGestureRecognizer() const { return pan_; }
  // nil until the zoom range allows zooming.
  Ref<UIPinchGestureRecognizer> pinchGestureRecognizer() const { return pinch_; }

  // For subclasses: whether content may take a touch, and whether a drag
  // may take a touch away from a content view (not from controls).
  virtual bool touchesShouldBegin_withEvent_inContentView(const Ref<NSSet>& touches, const Ref<UIEvent>& event,
                                                          const Ref<UIView>& view);
  virtual bool touchesShouldCancelInContentView(const Ref<UIView>& view);

  void setFrame(CGRect frame) override;
  void setBounds(CGRect bounds) override;
  void layoutSubviews() override;
  bool gestureRecognizerShouldBegin(const Ref<UIGestureRecognizer>& recognizer) override;
  void didMoveToWindow() override;
  static void registerMethods(NSMethodTable& t);

  // Kit-internal.
  void handlePan(const Ref<UIPanGestureRecognizer>& pan);
  void handlePinch(const Ref<UIPinchGestureRecognizer>& pinch);
  // A touch went down: moving content stops (answers whether it moved).
  bool touchDown();
  // Every touch is up.
  void touchUp();
  // Scrolls the key window's one scroll-to-top view (the status bar tap).
  static void scrollKeyWindowToTop();
  // The limits of the offset: from -inset to content + inset - bounds.
  CGPoint minimumContentOffset() const;
  CGPoint maximumContentOffset() const;
  // Whether the content scrolls (or always bounces) along an axis.
  bool canScrollHorizontally() const;
  bool canScrollVertically() const;
  // Stops any motion (deceleration, animation) where it is, silently.
  void stopMotion();
  bool isMoving() const { return motionToken_ != 0; }

 protected:
  // The offset moved (after the delegate heard): subclasses lay out.
  virtual void contentOffsetDidChange() {}
  // A drag, deceleration or animation ended with the content at rest.
  virtual void scrollingDidSettle() {}

 private:
  struct Axis {
    enum Kind { Idle, Approach, Spring, ApproachThenSpring } kind = Idle;
    double start = 0, target = 0, raw = 0, edge = 0;
    double rate = 0.998;
    double v0 = 0;        // points a second (springs)
    double t0 = 0;        // when it started (or reached the edge)
    double crossAt = -1;  // ApproachThenSpring: seconds until the edge
    bool done = true;
    double at(double t, bool* finished) const;
  };
  enum class Motion { None, Decelerate, Animate, ScrollToTop, ZoomBounce, ZoomAnimate };
  void startMotion(Motion kind);
  void tick();
  void endMotion(bool notify);
  void setupAxis(Axis& a, double x, double target, double raw, double minV, double maxV, double velocity,
                 bool bounces, double rate);
  void applyOffsetWithoutClamp(CGPoint p);
  CGPoint rubberBanded(CGPoint raw) const;
  void showIndicators();
  void hideIndicatorsSoon();
  void placeIndicators();
  void applyZoom(CGFloat scale, CGPoint contentAnchor, CGPoint viewAnchor);
  Ref<UIView> zoomView();
  void ensurePinch();

  Weak<UIScrollViewDelegate> delegate_;
  CGSize contentSize_{};
  UIEdgeInsets contentInset_{}, indicatorInsets_{};
  Ref<UIPanGestureRecognizer> pan_;
  Ref<UIPinchGestureRecognizer> pinch_;
  Ref<UIView> hIndicator_, vIndicator_;
  RunLoop::Token hideToken_ = 0;
  RunLoop::Token motionToken_ = 0;
  Motion motion_ = Motion::None;
  Axis ax_, ay_;
  // Animated scrolls and zooms: from, to, over a duration.
  CGPoint animFrom_{}, animTo_{};
  CGFloat zoomFrom_ = 1, zoomTo_ = 1;
  CGPoint zoomContentAnchor_{}, zoomViewAnchor_{};
  double animStart_ = 0, animDuration_ = 0;
  CGPoint dragStart_{};
  int lock_ = 0;  // 0 free, 1 horizontal, 2 vertical
  CGFloat zoomScale_ = 1, minZoom_ = 1, maxZoom_ = 1;
  CGFloat pinchStartScale_ = 1;
  CGPoint pinchContentAnchor_{};
  CGFloat rate_ = UIScrollViewDecelerationRateNormal;
  UIScrollViewIndicatorStyle indicatorStyle_ = UIScrollViewIndicatorStyleDefault;
  UIScrollViewKeyboardDismissMode keyboardDismiss_ = UIScrollViewKeyboardDismissModeNone;
  bool scrollEnabled_ = true;
  bool paging_ = false;
  bool bounces_ = true;
  bool alwaysBounceV_ = false, alwaysBounceH_ = false;
  bool directionalLock_ = false;
  bool scrollsToTop_ = true;
  bool delaysContentTouches_ = true;
  bool canCancelContentTouches_ = true;
  bool showsH_ = true, showsV_ = true;
  bool tracking_ = false, dragging_ = false, decelerating_ = false;
  bool zooming_ = false, zoomBouncing_ = false, bouncesZoom_ = true;
  bool inSetOffset_ = false;
};
