// UIControl: a view that tracks a touch and sends target-action messages
// for control events. A touch that goes down starts tracking (highlighted,
// TouchDown); moving reports drag events, the touch counting as inside
// while it stays within the bounds grown by 70 points; lifting sends
// TouchUpInside or TouchUpOutside; a cancelled touch sends TouchCancel.
// Controls keep their touches: nothing reaches the next responder.
//
// Actions take (), (sender) or (sender, event); a nil target goes up the
// first responder's chain. A target without the action is a counted fault.
#pragma once

#include "Platform/UIKit/Header/UIView.h"

using UIControlState = NSUInteger;
constexpr UIControlState UIControlStateNormal = 0;
constexpr UIControlState UIControlStateHighlighted = 1 << 0;
constexpr UIControlState UIControlStateDisabled = 1 << 1;
constexpr UIControlState UIControlStateSelected = 1 << 2;
constexpr UIControlState UIControlStateFocused = 1 << 3;
constexpr UIControlState UIControlStateApplication = 0x00FF0000;
constexpr UIControlState UIControlStateReserved = 0xFF000000;

using UIControlEvents = NSUInteger;
constexpr UIControlEvents UIControlEventTouchDown = 1 << 0;
constexpr UIControlEvents UIControlEventTouchDownRepeat = 1 << 1;
constexpr UIControlEvents UIControlEventTouchDragInside = 1 << 2;
constexpr UIControlEvents UIControlEventTouchDragOutside = 1 << 3;
constexpr UIControlEvents UIControlEventTouchDragEnter = 1 << 4;
constexpr UIControlEvents UIControlEventTouchDragExit = 1 << 5;
constexpr UIControlEvents UIControlEventTouchUpInside = 1 << 6;
constexpr UIControlEvents UIControlEventTouchUpOutside = 1 << 7;
constexpr UIControlEvents UIControlEventTouchCancel = 1 << 8;
constexpr UIControlEvents UIControlEventValueChanged = 1 << 12;
constexpr UIControlEvents UIControlEventPrimaryActionTriggered = 1 << 13;
constexpr UIControlEvents UIControlEventEditingDidBegin = 1 << 16;
constexpr UIControlEvents UIControlEventEditingChanged = 1 << 17;
constexpr UIControlEvents UIControlEventEditingDidEnd = 1 << 18;
constexpr UIControlEvents UIControlEventEditingDidEndOnExit = 1 << 19;
constexpr UIControlEvents UIControlEventAllTouchEvents = 0x00000FFF;
constexpr UIControlEvents UIControlEventAllEditingEvents = 0x000F0000;
constexpr UIControlEvents UIControlEventApplicationReserved = 0x0F000000;
constexpr UIControlEvents UIControlEventSystemReserved = 0xF0000000;
constexpr UIControlEvents UIControlEventAllEvents = 0xFFFFFFFF;

enum UIControlContentHorizontalAlignment : NSInteger {
  UIControlContentHorizontalAlignmentCenter = 0,
  UIControlContentHorizontalAlignmentLeft = 1,
  UIControlContentHorizontalAlignmentRight = 2,
  UIControlContentHorizontalAlignmentFill = 3,
};

enum UIControlContentVerticalAlignment : NSInteger {
  UIControlContentVerticalAlignmentCenter = 0,
  UIControlContentVerticalAlignmentTop = 1,
  UIControlContentVerticalAlignmentBottom = 2,
  UIControlContentVerticalAlignmentFill = 3,
};

class UIControl : public UIView {
  NS_CLASS(UIControl, UIView)
 public:
  Ref<UIControl> init() { return initWithFrame(CGRectZero); }
  Ref<UIControl> initWithFrame(CGRect frame);

  bool isEnabled() const { return enabled_; }
  virtual void setEnabled(bool enabled);
  bool isSelected() const { return selected_; }
  virtual void setSelected(bool selected);
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool highlighted);
  // Highlighted | Disabled | Selected as they stand.
  virtual UIControlState state() const;
  bool isTracking() const { return tracking_; }
  bool isTouchInside() const { return touchInside_; }
  UIControlContentHorizontalAlignment contentHorizontalAlignment() const { return hAlign_; }
  void setContentHorizontalAlignment(UIControlContentHorizontalAlignment a);
  UIControlContentVerticalAlignment contentVerticalAlignment() const { return vAlign_; }
  void setContentVerticalAlignment(UIControlContentVerticalAlignment a);

  // Target-action. Adding the same target, action and events again adds
  // nothing; the target is held weakly.
  void addTarget_action_forControlEvents(const id& target, SEL action, UIControlEvents events);
  // A nil target removes the action for every target, a nil action every
  // action of the target.
  void removeTarget_action_forControlEvents(const id& target, SEL action, UIControlEvents events);
  Ref<NSSet> allTargets() const;
  UIControlEvents allControlEvents() const;
  // The action names (NSString) for a target and one event, or nil.
  Ref<NSArray> actionsForTarget_forControlEvent(const id& target, UIControlEvents event) const;
  void sendActionsForControlEvents(UIControlEvents events);
  virtual void sendAction_to_forEvent(SEL action, const id& target, const Ref<UIEvent>& event);

  // Tracking, for subclasses. begin and continue answer whether tracking
  // goes on.
  virtual bool beginTrackingWithTouch_withEvent(const Ref<UITouch>& touch, const Ref<UIEvent>& event);
  virtual bool continueTrackingWithTouch_withEvent(const Ref<UITouch>& touch, const Ref<UIEvent>& event);
  virtual void endTrackingWithTouch_withEvent(const Ref<UITouch>& touch, const Ref<UIEvent>& event);
  virtual void cancelTrackingWithEvent(const Ref<UIEvent>& event);

  void touchesBegan_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>& event) override;
  void touchesMoved_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>& event) override;
  void touchesEnded_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>& event) override;
  void touchesCancelled_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>& event) override;

  static void registerMethods(NSMethodTable& t);

 protected:
  // The state changed (enabled, selected or highlighted): redraw, relayout.
  virtual void stateDidChange();
  // The content rectangle an alignment places a size of content in.
  CGRect alignedRect(CGSize content, CGRect area) const;

 private:
  struct Action {
    Weak<NSObject> target;
    bool nilTarget = false;
    SEL action;
    UIControlEvents events = 0;
  };
  bool inside(const Ref<UITouch>& touch) const;
  std::vector<Action> actions_;
  Weak<UITouch> trackedTouch_;
  UIControlContentHorizontalAlignment hAlign_ = UIControlContentHorizontalAlignmentCenter;
  UIControlContentVerticalAlignment vAlign_ = UIControlContentVerticalAlignmentCenter;
  bool enabled_ = true;
  bool selected_ = false;
  bool highlighted_ = false;
  bool tracking_ = false;
  bool touchInside_ = false;
};
