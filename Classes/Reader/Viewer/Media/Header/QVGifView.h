// Plays a batch of GIF frames as a key-frame animation of its layer's
// contents: per-frame durations, a repeat count, pause and resume in place.
// Its owner (the GIF browser) hands over each decoded batch. Main thread.
#pragma once

#include "Platform/Foundation/Header/NSArray.h"
#include "Platform/UIKit/Header/CAAnimation.h"
#include "Platform/UIKit/Header/UIView.h"

class QVGifViewDelegate : public virtual NSProtocol {
 public:
  virtual void animationDidFinish() = 0;
};

class QVGifView : public UIView {
  NS_CLASS(QVGifView, UIView)
 public:
  static constexpr NSInteger kEndlessRepeats = 100000;

  Ref<QVGifView> initWithFrame(CGRect frame);
  ~QVGifView() override;

  // Frame pictures: CGImage objects (UIImages are taken by their CGImage).
  const Ref<NSArray>& animationImages() const { return images_; }
  void setAnimationImages(const Ref<NSArray>& images) { images_ = images ? NSArray::arrayWithArray(images) : nullptr; }
  // Seconds each frame shows.
  const Ref<NSArray>& animationDuration() const { return durations_; }
  void setAnimationDuration(const Ref<NSArray>& d) { durations_ = d ? NSArray::arrayWithArray(d) : nullptr; }
  double totalTime() const { return totalTime_; }
  void setTotalTime(double t) { totalTime_ = t; }
  NSInteger animationRepeatCount() const { return repeatCount_; }
  // 0 or less plays without end (100000 passes).
  void setAnimationRepeatCount(NSInteger n) { repeatCount_ = n <= 0 ? kEndlessRepeats : n; }
  bool isAnimating() const { return animating_; }
  bool isPaused() const { return paused_; }
  Weak<QVGifViewDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<QVGifViewDelegate>& d) { delegate_ = d; }

  void startAnimating();
  void stopAnimating();
  void pauseAnimating();
  void resumeAnimating();
  void animationDidStop_finished(const Ref<CAAnimation>& anim, bool finished);

 private:
  Ref<NSArray> images_, durations_;
  double totalTime_ = 0;
  NSInteger repeatCount_ = kEndlessRepeats;
  bool animating_ = false, paused_ = false;
  Weak<QVGifViewDelegate> delegate_;
};
