#include "Classes/Reader/ImageBrowser/GifBatchPlayer.h"

#include "Platform/Foundation/Header/RunLoop.h"

namespace {
double Now() { return RunLoop::main().now(); }
}  // namespace

Ref<GifBatchPlayer> GifBatchPlayer::initWithFrame(CGRect frame) {
  UIImageView::initWithFrame(frame);
  repeatCount_ = 0;
  return std::static_pointer_cast<GifBatchPlayer>(self());
}

GifBatchPlayer::~GifBatchPlayer() {
  if (timer_) timer_->invalidate();
}

void GifBatchPlayer::show(int64_t frame) {
  frame_ = frame;
  setImage(frame >= 0 && frame < static_cast<int64_t>(images_.size()) ? images_[static_cast<size_t>(frame)] : nullptr);
}

void GifBatchPlayer::schedule(double seconds) {
  if (timer_) timer_->invalidate();
  frameDue_ = Now() + seconds;
  Weak<GifBatchPlayer> weak = std::static_pointer_cast<GifBatchPlayer>(self());
  timer_ = NSTimer::scheduledTimerWithTimeInterval_repeats_block(seconds, false, [weak](const Ref<NSTimer>&) {
    if (auto me = weak.lock()) me->step();
  });
}

void GifBatchPlayer::startAnimating() {
  if (images_.empty()) return;
  animating_ = true;
  paused_ = false;
  runsLeft_ = repeatCount_ <= 0 ? 100000 : repeatCount_;
  show(0);
  schedule(delays_.empty() ? 0.1 : delays_[0]);
}

void GifBatchPlayer::step() {
  timer_ = nullptr;
  if (!animating_) return;
  int64_t next = frame_ + 1;
  if (next >= static_cast<int64_t>(images_.size())) {
    if (--runsLeft_ <= 0) {
      // The run is over; the last frame stays until the next batch.
      if (auto d = delegate_.lock()) d->animationDidFinish();
      return;
    }
    next = 0;
  }
  show(next);
  const size_t i = static_cast<size_t>(next);
  schedule(i < delays_.size() ? delays_[i] : 0.1);
}

void GifBatchPlayer::stopAnimating() {
  if (timer_) timer_->invalidate();
  timer_ = nullptr;
  animating_ = false;
  paused_ = false;
  show(-1);
}

void GifBatchPlayer::pauseAnimating() {
  if (!animating_) return;
  remaining_ = timer_ ? std::max(0.0, frameDue_ - Now()) : 0;
  if (timer_) timer_->invalidate();
  timer_ = nullptr;
  animating_ = false;
  paused_ = true;
}

void GifBatchPlayer::resumeAnimating() {
  if (animating_ || !paused_) return;
  animating_ = true;
  paused_ = false;
  schedule(remaining_);
}
