#include "Classes/Reader/Viewer/Media/Header/QVGifView.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Platform/Graphics/Header/UIImage.h"
#include "Platform/UIKit/Header/CAMediaTiming.h"

namespace {

inline constexpr NSConstantString kGifAnimationKey{"gifAnimation"};

// The animation holds its delegate; a weak hop keeps it from holding the
// view (an endless pass would never let it go).
class GifAnimationEnd : public NSObject, public CAAnimationDelegate {
  NS_CLASS(GifAnimationEnd, NSObject)
 public:
  Weak<QVGifView> view;
  Ref<GifAnimationEnd> init() {
    implements(&CAAnimationDelegate::animationDidStop_finished);
    return std::static_pointer_cast<GifAnimationEnd>(self());
  }
  void animationDidStop_finished(const Ref<CAAnimation>& anim, bool finished) override {
    if (auto v = view.lock()) v->animationDidStop_finished(anim, finished);
  }
};

id Contents(const id& frame) {
  if (auto image = as<UIImage>(frame)) return image->CGImage();
  return frame;
}

}  // namespace

Ref<QVGifView> QVGifView::initWithFrame(CGRect frame) {
  UIView::initWithFrame(frame);
  setAnimationRepeatCount(0);
  animating_ = false;
  paused_ = false;
  return std::static_pointer_cast<QVGifView>(self());
}

QVGifView::~QVGifView() {
  images_ = nullptr;
  durations_ = nullptr;
}

void QVGifView::startAnimating() {
  auto l = layer();
  l->setSpeed(1);
  l->setTimeOffset(0);
  l->setBeginTime(0);
  const NSUInteger n = std::min(images_ ? images_->count() : 0, durations_ ? durations_->count() : 0);
  std::vector<id> keyTimes, values;
  double sum = 0;
  for (NSUInteger i = 0; i < n; ++i) {
    const double k = totalTime_ > 0 ? sum / totalTime_ : 0;
    keyTimes.push_back(NSNumber::numberWithFloat(static_cast<float>(k)));
    auto d = durations_->objectAtIndexAs<NSNumber>(i);
    sum += d ? static_cast<double>(d->floatValue()) : 0;
  }
  for (NSUInteger i = 0; images_ && i < images_->count(); ++i) values.push_back(Contents(images_->objectAtIndex(i)));
  auto anim = CAKeyframeAnimation::animationWithKeyPath("contents"_ns);
  anim->setKeyTimes(NSArray::arrayWithVector(keyTimes));
  anim->setValues(NSArray::arrayWithVector(values));
  anim->setTimingFunction(CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionLinear));
  anim->setDuration(totalTime_);
  anim->setRepeatCount(static_cast<float>(repeatCount_));
  anim->setFillMode(kCAFillModeForwards);
  anim->setRemovedOnCompletion(false);
  auto end = GifAnimationEnd::new_();
  end->view = std::static_pointer_cast<QVGifView>(self());
  anim->setDelegate(end);
  l->addAnimation_forKey(anim, kGifAnimationKey);
  animating_ = true;
  paused_ = false;
}

void QVGifView::stopAnimating() {
  auto l = layer();
  l->setSpeed(1);
  l->setTimeOffset(0);
  l->setBeginTime(0);
  l->setContents(nullptr);
  l->removeAllAnimations();
  animating_ = false;
  paused_ = false;
}

void QVGifView::pauseAnimating() {
  if (paused_) return;
  auto l = layer();
  const CFTimeInterval at = l->convertTime_fromLayer(CACurrentMediaTime(), nullptr);
  l->setSpeed(0);
  l->setTimeOffset(at);
  animating_ = false;
  paused_ = true;
}

void QVGifView::resumeAnimating() {
  if (!paused_) return;
  auto l = layer();
  const CFTimeInterval frozen = l->timeOffset();
  l->setSpeed(1);
  l->setTimeOffset(0);
  l->setBeginTime(0);
  l->setBeginTime(l->convertTime_fromLayer(CACurrentMediaTime(), nullptr) - frozen);
  animating_ = true;
  paused_ = false;
}

void QVGifView::animationDidStop_finished(const Ref<CAAnimation>&, bool finished) {
  // Only a pass that ran out: a removed one is the owner's doing.
  if (!finished) return;
  layer()->setContents(nullptr);
  layer()->removeAllAnimations();
  if (auto d = delegate_.lock()) d->animationDidFinish();
}
