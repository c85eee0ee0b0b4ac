// The overlay of automatic paging: a line sweeps over the swept view (the
// reading view) once per page time, hiding the current page behind it so
// the next one, laid underneath by the delegate, shows through. A display
// link advances the line one nominal frame per drawn frame; a tap and a
// one-finger pan reach the delegate. Knows nothing of books. Main thread.
#pragma once

#include "Platform/Graphics/Header/UIImage.h"
#include "Platform/UIKit/Header/CADisplayLink.h"
#include "Platform/UIKit/Header/CALayer.h"
#include "Platform/UIKit/Header/UIGestureRecognizer.h"
#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/UIKit/Header/UIView.h"

class AutoPageView;

class AutoPageViewDatasource : public virtual NSProtocol {
 public:
  virtual Ref<UIView> animationViewInAutoPageView(const Ref<AutoPageView>& view) = 0;
  virtual double animationDurationInAutoPageView(const Ref<AutoPageView>& view) = 0;
  // 0 sweeps top to bottom, 1 right to left (vertical writing); others do not sweep.
  virtual int32_t animationTypeInAutoPageView(const Ref<AutoPageView>& view) = 0;
  virtual bool isDoubleColumnInAutoPageView(const Ref<AutoPageView>& view) = 0;
  virtual UIEdgeInsets edgeInsetInAutoPageView(const Ref<AutoPageView>& view) = 0;
};

class AutoPageViewDelegate : public virtual NSProtocol {
 public:
  virtual void autoPageViewAnimationDidStart(const Ref<AutoPageView>& view) = 0;
  virtual void autoPageViewAnimationDidFinish(const Ref<AutoPageView>& view) = 0;
  // The answer is the position the sweep counts from after the drag step.
  virtual double autoPageView_panMoveFromPercent_toPercent(const Ref<AutoPageView>& view, double from,
                                                           double to) = 0;
  virtual void autoPageView_didTapGesture(const Ref<AutoPageView>& view, const Ref<UIGestureRecognizer>& g) = 0;
  virtual void autoPageView_didPanGesture(const Ref<AutoPageView>& view, const Ref<UIGestureRecognizer>& g) = 0;
};

class AutoPageView : public UIView, public UIGestureRecognizerDelegate {
  NS_CLASS(AutoPageView, UIView)
 public:
  static void registerMethods(NSMethodTable& t);
  Ref<AutoPageView> initWithFrame_dataSource_delegate(CGRect frame, const Weak<AutoPageViewDatasource>& dataSource,
                                                      const Weak<AutoPageViewDelegate>& delegate);
  ~AutoPageView() override;

  void startAnimations();
  void pauseAnimations();
  void resumeAnimations();
  bool isPaused() const { return displayLink_ ? displayLink_->isPaused() : false; }
  void stopAnimations(bool notify);
  void resetAnimations();
  void durationChanged(double seconds);
  void moveToPercent(double percent) { changedShapeLayerPathWithPercent(percent); }
  void toNextAnimationView();
  void toPrevAnimationView();
  void setPrevAnimarionViewMaskLayer(const Ref<UIView>& view);
  void autoPageViewOnPan(const Ref<UIGestureRecognizer>& pan);
  // One drag step; the recogniser's state and place, apart so the drag
  // rule can be driven without touches.
  void panWithState_location(UIGestureRecognizerState state, CGPoint location);
  void freshTopView(const Ref<CADisplayLink>& link);
  // One frame of the given length (the link's step without a link).
  void advanceFrame_timestamp(double frameDuration, double timestamp);
  void invalideDisplayLink();

  // Gesture recognisers' actions.
  void onTap(const Ref<UIGestureRecognizer>& g);
  void onPan(const Ref<UIGestureRecognizer>& g);

  int32_t animationType() const { return type_; }
  bool isAnimating() const { return isAnimating_; }
  double animationTime() const { return animationTime_; }
  double remainingTime() const { return remainingTime_; }
  double lastDrawTime() const { return lastDrawTime_; }
  double percent() const { return percent_; }
  bool isDoubleColumn() const { return doubleColumn_; }
  double startMargin() const { return startMargin_; }
  double endMargin() const { return endMargin_; }
  double allLength() const { return allLength_; }
  Weak<AutoPageViewDatasource> dataSource() const { return dataSource_; }
  Weak<AutoPageViewDelegate> delegate() const { return delegate_; }
  const Ref<CAShapeLayer>& shapeLayer() const { return shapeLayer_; }
  const Ref<CADisplayLink>& displayLink() const { return displayLink_; }
  const Ref<UIView>& animationView() const { return animationView_; }
  const Ref<UIImageView>& shadowView() const { return shadowView_; }
  const Ref<UITapGestureRecognizer>& tapGestureRecognizer() const { return tap_; }
  const Ref<UIPanGestureRecognizer>& panGestureRecognize() const { return pan_; }
  // The rectangles of the swept view left visible, as last placed.
  const std::vector<CGRect>& visibleRects() const { return visible_; }

 private:
  void changedShapeLayerPathWithPercent(double percent);
  void maskView(const Ref<UIView>& view);
  Ref<AutoPageView> me() { return std::static_pointer_cast<AutoPageView>(self()); }

  int32_t type_ = 0;
  bool isAnimating_ = false;
  double animationTime_ = 0, remainingTime_ = 0, lastDrawTime_ = 0;
  double percent_ = -1;
  bool doubleColumn_ = false;
  double startMargin_ = 0, endMargin_ = 0, allLength_ = 0;
  Weak<AutoPageViewDatasource> dataSource_;
  Weak<AutoPageViewDelegate> delegate_;
  Ref<CAShapeLayer> shapeLayer_;
  Ref<CADisplayLink> displayLink_;
  Ref<UIView> animationView_;
  Ref<UIImageView> shadowView_;
  Ref<UITapGestureRecognizer> tap_;
  Ref<UIPanGestureRecognizer> pan_;
  std::vector<CGRect> visible_;
};
