// First-use help overlays of the reading screen: the tap-zone overlay over
// the whole reading view, and a small gesture panel that nudges three
// times and retires. The help manager here is the least the overlays
// need: showing them, recording them as seen and fading them out.
#pragma once

#include <functional>

#include "Platform/Foundation/Header/NSRunLoop.h"
#include "Platform/UIKit/Header/UIGestureRecognizer.h"
#include "Platform/UIKit/Header/UILabel.h"
#include "Platform/UIKit/Header/UIView.h"

enum ReadingGestureType : int32_t {
  ReadingGestureTwoFingersRight = 0,
  ReadingGestureTwoFingersUpAndDown = 1,
  ReadingGestureFingerDown = 2,
  ReadingGestureComicDoubleClick = 3,
};

inline constexpr NSInteger kReadingGestureHelpTag = 5645;
inline constexpr NSInteger kReadingHelpViewTag = 9527;

class BaseReadingHelpView : public UIView {
  NS_CLASS(BaseReadingHelpView, UIView)
 public:
  static void registerMethods(NSMethodTable& t);
  Ref<BaseReadingHelpView> initWithFrame(CGRect frame);
  bool isReflow() const { return isReflow_; }
  void setIsReflow(bool r) { isReflow_ = r; }
  void setCloseBlock(std::function<void()> b) { closeBlock_ = std::move(b); }
  void onTap(const id& sender);
  void otherGesture(const id& sender);
  // The three zone boxes, left to right.
  const std::vector<Ref<UIView>>& zoneBoxes() const { return boxes_; }

 private:
  void initialize();
  bool isReflow_ = false;
  std::function<void()> closeBlock_;
  std::vector<Ref<UIView>> boxes_;
};

class ReadingGestureHelpView : public UIView {
  NS_CLASS(ReadingGestureHelpView, UIView)
 public:
  static void registerMethods(NSMethodTable& t);
  Ref<ReadingGestureHelpView> initWithFrame_andGestureType(CGRect frame, int32_t type);
  ~ReadingGestureHelpView() override;
  int32_t readingGestureType() const { return type_; }
  void startAnimation();
  void stopAnimation();
  void onTimer(const id& timer);
  int64_t step() const { return step_; }
  const Ref<UILabel>& textLabel() const { return label_; }
  const Ref<UIView>& imageView() const { return image_; }

 private:
  void initialize();
  int32_t type_ = 0;
  Ref<NSTimer> timer_;
  int64_t step_ = 0;
  Ref<UILabel> label_;
  Ref<UIView> image_;
};

class HelpManager {
 public:
  static void showReadingHelpForView_isReflow_onClose(const Ref<UIView>& view, bool isReflow,
                                                      std::function<void()> onClose);
  static void completeReadingHelpView_isReflow(const Ref<BaseReadingHelpView>& help, bool isReflow);
  static void showReadingGestureHelpWithType_forView(int32_t type, const Ref<UIView>& view);
  static void completeReadingGestureHelpWithType_time_forView(int32_t type, double time, const Ref<UIView>& view);
  static void completeReadingGestureHelpWithType_forView(int32_t type, const Ref<UIView>& view) {
    completeReadingGestureHelpWithType_time_forView(type, 0.3, view);
  }
  static bool hasOtherReadingHelpForView(const Ref<UIView>& view);
  // A help overlay tagged 9527 (the reading help) is in the view.
  static bool isHelpViewInView(const Ref<UIView>& view);
  // Where a gesture help enters (final NO) and settles (final YES) in a host of that size.
  static CGRect gestureHelpFrameForType_inSize_final(int32_t type, CGSize size, bool final);
  // The user-settings flag of a gesture help; false for other types.
  static bool gestureHelpSeen(int32_t type);
};
