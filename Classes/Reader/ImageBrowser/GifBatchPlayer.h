// The least player the GIF browser needs: shows one batch of frames, each
// for its delay, a number of times, and tells its delegate when a run of the
// batch has played through. Private to the browsers; main thread.
#pragma once

#include <vector>

#include "Platform/Foundation/Header/NSRunLoop.h"
#include "Platform/UIKit/Header/UIImageView.h"

class GifBatchPlayerDelegate : public virtual NSProtocol {
 public:
  virtual void animationDidFinish() = 0;
};

class GifBatchPlayer : public UIImageView {
  NS_CLASS(GifBatchPlayer, UIImageView)
 public:
  Ref<GifBatchPlayer> initWithFrame(CGRect frame);
  ~GifBatchPlayer() override;

  void setAnimationImages(const std::vector<Ref<UIImage>>& images) { images_ = images; }
  void setAnimationDuration(const std::vector<double>& delays) { delays_ = delays; }
  void setTotalTime(double seconds) { totalTime_ = seconds; }
  // 0 or less: without end.
  void setAnimationRepeatCount(int64_t n) { repeatCount_ = n; }
  void startAnimating();
  void stopAnimating();
  void pauseAnimating();
  void resumeAnimating();
  bool isAnimating() const { return animating_; }

  const std::vector<Ref<UIImage>>& animationImages() const { return images_; }
  double totalTime() const { return totalTime_; }
  int64_t animationRepeatCount() const { return repeatCount_; }
  // The frame on show, -1 for none.
  int64_t currentFrame() const { return frame_; }
  bool isPaused() const { return paused_; }
  Weak<GifBatchPlayerDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<GifBatchPlayerDelegate>& d) { delegate_ = d; }

 private:
  void show(int64_t frame);
  void schedule(double seconds);
  void step();

  std::vector<Ref<UIImage>> images_;
  std::vector<double> delays_;
  double totalTime_ = 0;
  int64_t repeatCount_ = 0;
  int64_t runsLeft_ = 0;
  int64_t frame_ = -1;
  bool animating_ = false;
  bool paused_ = false;
  double frameDue_ = 0;   // clock time the shown frame ends
  double remaining_ = 0;  // of the shown frame, while paused
  Ref<NSTimer> timer_;
  Weak<GifBatchPlayerDelegate> delegate_;
};
