#include "Classes/Reader/Viewer/Media/Header/ComicFrameView.h"

#include <algorithm>
#include <cmath>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Categories/Header/UIView_Flip3D.h"

namespace {

bool Finite(const CGRect& r) {
  return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
         std::isfinite(r.size.height);
}

}  // namespace

void ComicFrameView::registerMethods(NSMethodTable& t) {
  t.add("onTapGesture:", &ComicFrameView::onTapGesture);
  t.add("onDoubleTapGesture:", &ComicFrameView::onDoubleTapGesture);
  t.add("onPanGesture:", &ComicFrameView::onPanGesture);
  t.add("onLongPressGesture:", &ComicFrameView::onLongPressGesture);
}

bool ComicFrameView::animationOn() {
  auto hub = AccountManager::sharedManager();
  auto settings = hub ? hub->userSetting() : nullptr;
  return settings && settings->comicSwitchAnim();
}

Ref<ComicFrameView> ComicFrameView::initWithFrame(CGRect frame) {
  UIView::initWithFrame(frame);
  auto me = std::static_pointer_cast<ComicFrameView>(self());
  implements(&UIScrollViewDelegate::viewForZoomingInScrollView,
             &UIScrollViewDelegate::scrollViewWillBeginZooming_withView,
             &UIScrollViewDelegate::scrollViewDidEndZooming_withView_atScale, &UIScrollViewDelegate::scrollViewDidZoom);
  setBackgroundColor(UIColor::colorWithWhite_alpha(11 / 255.0, 1));
  const CGRect b = bounds();
  scrollContainer_ = UIScrollView::alloc()->initWithFrame(b);
  scrollContainer_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  scrollContainer_->setDelegate(Weak<UIScrollViewDelegate>(me));
  scrollContainer_->setMinimumZoomScale(1);
  scrollContainer_->setMaximumZoomScale(2);
  addSubview(scrollContainer_);
  imgContainer_ = UIView::alloc()->initWithFrame(b);
  imgContainer_->setBackgroundColor(UIColor::whiteColor());
  imgContainer_->setClipsToBounds(true);
  scrollContainer_->addSubview(imgContainer_);
  imgView_ = UIImageView::alloc()->initWithFrame(b);
  imgView_->setContentMode(UIViewContentModeScaleAspectFill);
  imgContainer_->addSubview(imgView_);

  auto doubleTap = UITapGestureRecognizer::alloc()->initWithTarget_action(me, SEL("onDoubleTapGesture:"));
  std::static_pointer_cast<UITapGestureRecognizer>(doubleTap)->setNumberOfTapsRequired(2);
  addGestureRecognizer(doubleTap);
  auto tap = UITapGestureRecognizer::alloc()->initWithTarget_action(me, SEL("onTapGesture:"));
  tap->requireGestureRecognizerToFail(doubleTap);
  addGestureRecognizer(tap);
  auto pan = UIPanGestureRecognizer::alloc()->initWithTarget_action(me, SEL("onPanGesture:"));
  std::static_pointer_cast<UIPanGestureRecognizer>(pan)->setMinimumNumberOfTouches(1);
  std::static_pointer_cast<UIPanGestureRecognizer>(pan)->setMaximumNumberOfTouches(1);
  addGestureRecognizer(pan);
  addGestureRecognizer(UILongPressGestureRecognizer::alloc()->initWithTarget_action(me, SEL("onLongPressGesture:")));
  normalGestureRecognizers_ = NSArray::of({doubleTap, pan});
  currentFrameIndex_ = -1;
  built_ = true;
  return me;
}

void ComicFrameView::setCurrentFrameIndex(int64_t index) {
  auto ds = dataSource_.lock();
  if (index < 0 || index == currentFrameIndex_ || !ds || index >= ds->comicFrameViewTotalFrameCount()) return;
  switchComicFrame(index);
  currentFrameIndex_ = index;
}

void ComicFrameView::switchComicFrame(int64_t index) {
  auto ds = dataSource_.lock();
  if (!ds || index < 0 || !built_) return;
  const bool animate = animationOn();
  const bool same = currentFrameIndex_ >= 0 && ds->comicFrameViewCompareImageForFrame_andFrame(currentFrameIndex_, index);
  auto old = imgView_->image();
  Ref<UIImageView> snap;
  if (!same) {
    if (old && animate) {
      snap = UIImageView::alloc()->initWithFrame(imgView_->frame());
      snap->setImage(old);
      snap->setContentMode(UIViewContentModeScaleAspectFill);
      imgContainer_->addSubview(snap);
      if (snapshot_) snapshot_->removeFromSuperview();
      snapshot_ = snap;
    }
    imgView_->setImage(ds->comicFrameViewGetImageForFrame(index));
  }
  const CGRect r = ds->comicFrameViewGetRectForFrame(index);
  auto image = imgView_->image();
  auto dropSnapshot = [this, snap](bool) {
    if (!snap) return;
    snap->removeFromSuperview();
    if (snapshot_ == snap) snapshot_ = nullptr;
  };
  const CGRect b = bounds();
  if (!Finite(r) || r.size.width <= 0 || r.size.height <= 0 || !image || b.size.width <= 0 || b.size.height <= 0) {
    // Nothing to frame: the page stays as it is.
    if (snap)
      UIView::animateWithDuration_animations_completion(
          kSwitchDuration, [snap] { snap->setAlpha(0); }, dropSnapshot);
    return;
  }
  const double s = std::min({b.size.width / r.size.width, b.size.height / r.size.height, kMaxFrameScale});
  const double W = std::trunc(r.size.width * s), H = std::trunc(r.size.height * s);
  const CGRect box = CGRectMake(std::trunc((b.size.width - W) * 0.5), std::trunc((b.size.height - H) * 0.5), W, H);
  const CGSize is = image->size();
  const CGRect picture =
      CGRectMake(-std::trunc(r.origin.x * s), -std::trunc(r.origin.y * s), std::trunc(is.width * s), std::trunc(is.height * s));
  scrollContainer_->setZoomScale(1);
  scrollContainer_->setContentOffset(CGPointZero);
  double maxZoom = std::max(kMaxFrameScale / s, static_cast<double>(scrollContainer_->minimumZoomScale()));
  if (maxZoom < 1.06) maxZoom = 1;
  scrollContainer_->setMaximumZoomScale(maxZoom);
  enableNormalGesturesAtZoom(1);
  if (snap) imgView_->setFrame(picture);
  if (old && animate) {
    auto img = imgView_;
    auto container = imgContainer_;
    UIView::animateWithDuration_delay_options_animations_completion(
        kSwitchDuration, 0, 0,
        [snap, img, container, picture, box] {
          if (snap) snap->setAlpha(0);
          img->setFrame(picture);
          container->setFrame(box);
        },
        dropSnapshot);
  } else {
    imgView_->setFrame(picture);
    imgContainer_->setFrame(box);
  }
}

void ComicFrameView::setFrame(CGRect frame) {
  UIView::setFrame(frame);
  if (built_ && currentFrameIndex_ >= 0) switchComicFrame(currentFrameIndex_);
}

void ComicFrameView::shakeImageFrame() {
  UIView_Flip3D::shakeViewWithDuration_maxDistance_shakeTimes(imgContainer_, 0.3, 30, 6);
}

bool ComicFrameView::tryResetZoom() {
  if (scrollContainer_->zoomScale() <= 1) return false;
  scrollContainer_->zoomToRect_animated(scrollContainer_->bounds(), true);
  return true;
}

void ComicFrameView::enableNormalGesturesAtZoom(double scale) {
  for (NSUInteger i = 0; normalGestureRecognizers_ && i < normalGestureRecognizers_->count(); ++i)
    if (auto g = normalGestureRecognizers_->objectAtIndexAs<UIGestureRecognizer>(i)) g->setEnabled(scale <= 1);
}

void ComicFrameView::onTapGesture(const Ref<UIGestureRecognizer>& g) {
  if (tryResetZoom()) return;
  if (auto d = delegate_.lock()) d->comicFrameOnTapGesture(g);
}

void ComicFrameView::onDoubleTapGesture(const Ref<UIGestureRecognizer>& g) {
  if (tryResetZoom()) return;
  if (auto d = delegate_.lock()) d->comicFrameOnDoubleTapGesture(g);
}

void ComicFrameView::onPanGesture(const Ref<UIGestureRecognizer>& g) {
  if (tryResetZoom()) return;
  if (auto d = delegate_.lock()) d->comicFrameOnPanGesture(g);
}

void ComicFrameView::onLongPressGesture(const Ref<UIGestureRecognizer>& g) {
  if (auto d = delegate_.lock()) d->comicFrameOnLongPressGesture(g);
}

void ComicFrameView::scrollViewWillBeginZooming_withView(const Ref<UIScrollView>&, const Ref<UIView>&) {
  if (auto d = delegate_.lock()) d->comicFrameClearAll();
}

void ComicFrameView::scrollViewDidEndZooming_withView_atScale(const Ref<UIScrollView>& s, const Ref<UIView>&, CGFloat) {
  enableNormalGesturesAtZoom(s->zoomScale());
}

void ComicFrameView::scrollViewDidZoom(const Ref<UIScrollView>& s) {
  const CGSize content = s->contentSize();
  const CGSize size = s->bounds().size;
  const double dx = size.width > content.width ? (size.width - content.width) * 0.5 : 0;
  const double dy = size.height > content.height ? (size.height - content.height) * 0.5 : 0;
  imgContainer_->setCenter(CGPointMake(content.width * 0.5 + dx, content.height * 0.5 + dy));
}
