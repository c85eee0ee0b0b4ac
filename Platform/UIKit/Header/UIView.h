// UIView: a rectangle of the screen backed by a layer. Geometry (frame,
// bounds, center, transform) lives in the layer; the view adds the
// hierarchy of subviews, autoresizing, drawing through drawRect, layout
// through layoutSubviews (once a run-loop turn for a view that needs it),
// hit testing, coordinate conversion, gesture recognisers and the block and
// begin/commit animations.
//
// Main thread only: a call from another thread is a counted fault.
#pragma once

#include <vector>

#include "Platform/Graphics/Header/UIColor.h"
#include "Platform/Graphics/Header/UIImage.h"
#include "Platform/UIKit/Header/CAAnimation.h"
#include "Platform/UIKit/Header/UIResponder.h"

class UIWindow;
class UIGestureRecognizer;
class NSCoder;

using UIViewAutoresizing = NSUInteger;
constexpr UIViewAutoresizing UIViewAutoresizingNone = 0;
constexpr UIViewAutoresizing UIViewAutoresizingFlexibleLeftMargin = 1 << 0;
constexpr UIViewAutoresizing UIViewAutoresizingFlexibleWidth = 1 << 1;
constexpr UIViewAutoresizing UIViewAutoresizingFlexibleRightMargin = 1 << 2;
constexpr UIViewAutoresizing UIViewAutoresizingFlexibleTopMargin = 1 << 3;
constexpr UIViewAutoresizing UIViewAutoresizingFlexibleHeight = 1 << 4;
constexpr UIViewAutoresizing UIViewAutoresizingFlexibleBottomMargin = 1 << 5;

enum UIViewContentMode : NSInteger {
  UIViewContentModeScaleToFill = 0,
  UIViewContentModeScaleAspectFit = 1,
  UIViewContentModeScaleAspectFill = 2,
  UIViewContentModeRedraw = 3,
  UIViewContentModeCenter = 4,
  UIViewContentModeTop = 5,
  UIViewContentModeBottom = 6,
  UIViewContentModeLeft = 7,
  UIViewContentModeRight = 8,
  UIViewContentModeTopLeft = 9,
  UIViewContentModeTopRight = 10,
  UIViewContentModeBottomLeft = 11,
  UIViewContentModeBottomRight = 12,
};

enum UIViewAnimationCurve : NSInteger {
  UIViewAnimationCurveEaseInOut = 0,
  UIViewAnimationCurveEaseIn = 1,
  UIViewAnimationCurveEaseOut = 2,
  UIViewAnimationCurveLinear = 3,
};

enum UIViewAnimationTransition : NSInteger {
  UIViewAnimationTransitionNone = 0,
  UIViewAnimationTransitionFlipFromLeft = 1,
  UIViewAnimationTransitionFlipFromRight = 2,
  UIViewAnimationTransitionCurlUp = 3,
  UIViewAnimationTransitionCurlDown = 4,
};

using UIViewAnimationOptions = NSUInteger;
constexpr UIViewAnimationOptions UIViewAnimationOptionLayoutSubviews = 1 << 0;
constexpr UIViewAnimationOptions UIViewAnimationOptionAllowUserInteraction = 1 << 1;
constexpr UIViewAnimationOptions UIViewAnimationOptionBeginFromCurrentState = 1 << 2;
constexpr UIViewAnimationOptions UIViewAnimationOptionRepeat = 1 << 3;
constexpr UIViewAnimationOptions UIViewAnimationOptionAutoreverse = 1 << 4;
constexpr UIViewAnimationOptions UIViewAnimationOptionOverrideInheritedDuration = 1 << 5;
constexpr UIViewAnimationOptions UIViewAnimationOptionOverrideInheritedCurve = 1 << 6;
constexpr UIViewAnimationOptions UIViewAnimationOptionAllowAnimatedContent = 1 << 7;
constexpr UIViewAnimationOptions UIViewAnimationOptionShowHideTransitionViews = 1 << 8;
constexpr UIViewAnimationOptions UIViewAnimationOptionOverrideInheritedOptions = 1 << 9;
constexpr UIViewAnimationOptions UIViewAnimationOptionCurveEaseInOut = 0 << 16;
constexpr UIViewAnimationOptions UIViewAnimationOptionCurveEaseIn = 1 << 16;
constexpr UIViewAnimationOptions UIViewAnimationOptionCurveEaseOut = 2 << 16;
constexpr UIViewAnimationOptions UIViewAnimationOptionCurveLinear = 3 << 16;
constexpr UIViewAnimationOptions UIViewAnimationOptionTransitionNone = 0 << 20;
constexpr UIViewAnimationOptions UIViewAnimationOptionTransitionFlipFromLeft = 1 << 20;
constexpr UIViewAnimationOptions UIViewAnimationOptionTransitionFlipFromRight = 2 << 20;
constexpr UIViewAnimationOptions UIViewAnimationOptionTransitionCurlUp = 3 << 20;
constexpr UIViewAnimationOptions UIViewAnimationOptionTransitionCurlDown = 4 << 20;
constexpr UIViewAnimationOptions UIViewAnimationOptionTransitionCrossDissolve = 5 << 20;
constexpr UIViewAnimationOptions UIViewAnimationOptionTransitionFlipFromTop = 6 << 20;
constexpr UIViewAnimationOptions UIViewAnimationOptionTransitionFlipFromBottom = 7 << 20;

class UIView : public UIResponder, public CALayerDelegate {
  NS_CLASS(UIView, UIResponder)
 public:
  UIView();
  ~UIView() override;
  Ref<UIView> init() { return initWithFrame(CGRectZero); }
  Ref<UIView> initWithFrame(CGRect frame);

  // What +layerClass names: a new layer of the kind that backs the view.
  virtual Ref<CALayer> makeLayer() const { return CALayer::new_(); }
  const Ref<CALayer>& layer() const { return layer_; }

  // Geometry. Setting a new size resizes autoresizing subviews at once and
  // asks for layout (and for display with UIViewContentModeRedraw).
  CGRect frame() const;
  virtual void setFrame(CGRect frame);
  CGRect bounds() const;
  virtual void setBounds(CGRect bounds);
  CGPoint center() const;
  virtual void setCenter(CGPoint center);
  CGAffineTransform transform() const;
  virtual void setTransform(CGAffineTransform t);
  CGFloat contentScaleFactor() const;
  void setContentScaleFactor(CGFloat s);
  UIViewAutoresizing autoresizingMask() const { return autoresizingMask_; }
  void setAutoresizingMask(UIViewAutoresizing m) { autoresizingMask_ = m; }
  bool autoresizesSubviews() const { return autoresizesSubviews_; }
  void setAutoresizesSubviews(bool a) { autoresizesSubviews_ = a; }
  virtual CGSize sizeThatFits(CGSize size);
  virtual void sizeToFit();
  virtual CGSize intrinsicContentSize();

  // The tree.
  Ref<UIView> superview() const;
  Ref<NSArray> subviews() const;
  const std::vector<Ref<UIView>>& subviewList() const { return subviews_; }
  Ref<UIWindow> window() const;
  void addSubview(const Ref<UIView>& view);
  void insertSubview_atIndex(const Ref<UIView>& view, NSInteger index);
  void insertSubview_aboveSubview(const Ref<UIView>& view, const Ref<UIView>& sibling);
  void insertSubview_belowSubview(const Ref<UIView>& view, const Ref<UIView>& sibling);
  void removeFromSuperview();
  void bringSubviewToFront(const Ref<UIView>& view);
  void sendSubviewToBack(const Ref<UIView>& view);
  void exchangeSubviewAtIndex_withSubviewAtIndex(NSInteger a, NSInteger b);
  bool isDescendantOfView(const Ref<UIView>& view) const;
  // This view or the first of its descendants (depth first) with the tag.
  Ref<UIView> viewWithTag(NSInteger tag);
  virtual void didAddSubview(const Ref<UIView>& /*subview*/) {}
  virtual void willRemoveSubview(const Ref<UIView>& /*subview*/) {}
  virtual void willMoveToSuperview(const Ref<UIView>& /*newSuperview*/) {}
  virtual void didMoveToSuperview() {}
  virtual void willMoveToWindow(const Ref<UIWindow>& /*newWindow*/) {}
  virtual void didMoveToWindow() {}
  // Interface files (UINib.h): once the file's objects are made and wired.
  virtual void awakeFromNib() {}
  // A view a file made may hand back another in its place.
  virtual Ref<UIView> awakeAfterUsingCoder(const Ref<NSCoder>& /*coder*/) { return self(); }

  // Appearance.
  Ref<UIColor> backgroundColor() const { return backgroundColor_; }
  virtual void setBackgroundColor(const Ref<UIColor>& color);
  CGFloat alpha() const;
  virtual void setAlpha(CGFloat alpha);
  bool isHidden() const;
  virtual void setHidden(bool hidden);
  bool isOpaque() const;
  void setOpaque(bool opaque);
  bool clipsToBounds() const;
  void setClipsToBounds(bool clips);
  bool clearsContextBeforeDrawing() const { return clearsContext_; }
  void setClearsContextBeforeDrawing(bool c) { clearsContext_ = c; }
  UIViewContentMode contentMode() const { return contentMode_; }
  void setContentMode(UIViewContentMode mode);
  // The nearest tint colour up the tree (a blue by default).
  Ref<UIColor> tintColor() const;
  void setTintColor(const Ref<UIColor>& color);
  virtual void tintColorDidChange() {}
  NSInteger tag() const { return tag_; }
  void setTag(NSInteger tag) { tag_ = tag; }
  // What the view stands for now, for assistive readers and view dumps.
  const Ref<NSString>& accessibilityValue() const { return accessibilityValue_; }
  void setAccessibilityValue(const Ref<NSString>& value) { accessibilityValue_ = value; }
  bool isUserInteractionEnabled() const { return userInteraction_; }
  virtual void setUserInteractionEnabled(bool e) { userInteraction_ = e; }
  bool isMultipleTouchEnabled() const { return multipleTouch_; }
  void setMultipleTouchEnabled(bool m) { multipleTouch_ = m; }
  bool isExclusiveTouch() const { return exclusiveTouch_; }
  void setExclusiveTouch(bool e) { exclusiveTouch_ = e; }

  // Drawing: a view whose class overrides drawRect draws into its layer's
  // backing once shown, then again only after setNeedsDisplay (or a new
  // size with UIViewContentModeRedraw). An override must not call this one.
  virtual void drawRect(CGRect rect);
  void setNeedsDisplay();
  void setNeedsDisplayInRect(CGRect rect);
  // Whether the view's class draws (overrides drawRect).
  bool drawsRect() const;

  // Layout: layoutSubviews runs once a turn for a view that needs layout,
  // parents before children; layoutIfNeeded runs it now.
  virtual void layoutSubviews() {}
  void setNeedsLayout();
  // A picture of the view as it stands, in a view of its size.
  Ref<UIView> snapshotViewAfterScreenUpdates(bool afterUpdates);
  void layoutIfNeeded();

  // Events. Hidden views, views with alpha under 0.01 and views that take
  // no interaction are never hit.
  virtual Ref<UIView> hitTest_withEvent(CGPoint point, const Ref<UIEvent>& event);
  virtual bool pointInside_withEvent(CGPoint point, const Ref<UIEvent>& event);
  // Through every transform on the way; a nil view stands for the window.
  CGPoint convertPoint_toView(CGPoint point, const Ref<UIView>& view) const;
  CGPoint convertPoint_fromView(CGPoint point, const Ref<UIView>& view) const;
  CGRect convertRect_toView(CGRect rect, const Ref<UIView>& view) const;
  CGRect convertRect_fromView(CGRect rect, const Ref<UIView>& view) const;
  Ref<NSArray> gestureRecognizers() const;
  void setGestureRecognizers(const Ref<NSArray>& recognizers);
  void addGestureRecognizer(const Ref<UIGestureRecognizer>& recognizer);
  void removeGestureRecognizer(const Ref<UIGestureRecognizer>& recognizer);
  const std::vector<Ref<UIGestureRecognizer>>& recognizerList() const { return recognizers_; }
  virtual bool gestureRecognizerShouldBegin(const Ref<UIGestureRecognizer>& /*recognizer*/) { return true; }
  Ref<UIResponder> nextResponder() const override;
  // Resigns the first responder found in this view's subtree.
  bool endEditing(bool force);

  // Draws the view's tree as shown now into the current context.
  bool drawViewHierarchyInRect_afterScreenUpdates(CGRect rect, bool afterUpdates);

  // Block animations: changes of frame, bounds, center, transform, alpha and
  // background colour made in the block animate from their old values
  // (their shown values with BeginFromCurrentState); the completion runs on
  // the clock after delay + duration with finished YES, or NO when a newer
  // animation of the same property replaced one first. With duration 0 or
  // animations off the changes are immediate and the completion comes on
  // the next turn.
  static void animateWithDuration_animations(NSTimeInterval duration, std::function<void()> animations);
  static void animateWithDuration_animations_completion(NSTimeInterval duration, std::function<void()> animations,
                                                        std::function<void(bool)> completion);
  static void animateWithDuration_delay_options_animations_completion(NSTimeInterval duration, NSTimeInterval delay,
                                                                      UIViewAnimationOptions options,
                                                                      std::function<void()> animations,
                                                                      std::function<void(bool)> completion);
  // The spring's settling is drawn with an ease-out curve over the duration.
  static void animateWithDuration_delay_usingSpringWithDamping_initialSpringVelocity_options_animations_completion(
      NSTimeInterval duration, NSTimeInterval delay, CGFloat damping, CGFloat velocity, UIViewAnimationOptions options,
      std::function<void()> animations, std::function<void(bool)> completion);
  // The view's content changes with the transition of the options (flips,
  // curls, cross dissolve); changes in the block itself are not animated
  // unless AllowAnimatedContent is given.
  static void transitionWithView_duration_options_animations_completion(const Ref<UIView>& view,
                                                                         NSTimeInterval duration,
                                                                         UIViewAnimationOptions options,
                                                                         std::function<void()> animations,
                                                                         std::function<void(bool)> completion);
  // fromView leaves its superview and toView takes its place (or they are
  // hidden and shown with ShowHideTransitionViews), with the transition.
  static void transitionFromView_toView_duration_options_completion(const Ref<UIView>& fromView,
                                                                   const Ref<UIView>& toView,
                                                                   NSTimeInterval duration,
                                                                   UIViewAnimationOptions options,
                                                                   std::function<void(bool)> completion);
  static void performWithoutAnimation(const std::function<void()>& actions);
  static void setAnimationsEnabled(bool enabled);
  static bool areAnimationsEnabled();

  // Begin/commit animations: the settings apply to every change made before
  // the commit. The delegate's will-start selector takes (animationID,
  // context) and the did-stop selector (animationID, finished as NSNumber,
  // context), or fewer; both are found by name in the delegate's methods.
  static void beginAnimations_context(const Ref<NSString>& animationID, void* context);
  static void commitAnimations();
  static void setAnimationDuration(NSTimeInterval duration);
  static void setAnimationDelay(NSTimeInterval delay);
  static void setAnimationCurve(UIViewAnimationCurve curve);
  static void setAnimationRepeatCount(float count);
  static void setAnimationRepeatAutoreverses(bool autoreverses);
  static void setAnimationBeginsFromCurrentState(bool fromCurrent);
  static void setAnimationDelegate(const id& delegate);
  static void setAnimationWillStartSelector(SEL selector);
  static void setAnimationDidStopSelector(SEL selector);
  static void setAnimationTransition_forView_cache(UIViewAnimationTransition transition, const Ref<UIView>& view,
                                                   bool cache);

  // CALayerDelegate.
  void drawLayer_inContext(const Ref<CALayer>& layer, const CGContextRef& ctx) override;
  void layoutSublayersOfLayer(const Ref<CALayer>& layer) override;
  id actionForLayer_forKey(const Ref<CALayer>& layer, const Ref<NSString>& key) override;

  Ref<NSString> description() const override;
  static void registerMethods(NSMethodTable& t);

  // Kit-internal.
  // The controller whose root view this is: the next responder (set by the
  // controller kit).
  void setViewDelegate(const Weak<UIResponder>& controller) { viewDelegate_ = controller; }
  Weak<UIResponder> viewDelegate() const { return viewDelegate_; }
  // Tells the view and its subtree that its window changes.
  void moveToWindow(const Ref<UIWindow>& window);
  UIWindow* cachedWindow() const { return window_; }

 protected:
  // Resizes subviews by their masks for the change from oldSize.
  void resizeSubviewsWithOldSize(CGSize oldSize);
  virtual void resizeWithOldSuperviewSize(CGSize oldSize);

 private:
  friend class UIWindow;
  void insertAt(const Ref<UIView>& view, size_t index);
  void boundsSizeChanged(CGSize oldSize);
  // Sets the window of a subtree (and the drawn views' scale), listing the
  // views it moved.
  static void setWindowOfTree(UIView* v, UIWindow* w, CGFloat scale, std::vector<UIView*>* moved);

  Ref<CALayer> layer_;
  UIView* superview_ = nullptr;
  UIWindow* window_ = nullptr;
  std::vector<Ref<UIView>> subviews_;
  std::vector<Ref<UIGestureRecognizer>> recognizers_;
  Ref<UIColor> backgroundColor_;
  Ref<UIColor> tintColor_;
  Weak<UIResponder> viewDelegate_;
  UIViewAutoresizing autoresizingMask_ = UIViewAutoresizingNone;
  UIViewContentMode contentMode_ = UIViewContentModeScaleToFill;
  NSInteger tag_ = 0;
  Ref<NSString> accessibilityValue_;
  bool autoresizesSubviews_ = true;
  bool clearsContext_ = true;
  bool userInteraction_ = true;
  bool multipleTouch_ = false;
  bool exclusiveTouch_ = false;
};
