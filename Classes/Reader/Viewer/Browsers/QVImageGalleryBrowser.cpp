#include "Classes/Reader/Viewer/Browsers/Header/QVImageGalleryBrowser.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "Platform/Foundation/Header/NSDate.h"

namespace {

// One swipe sample: the clock's time and the point after the browser's
// transform is taken off.
struct Sample {
  double time;
  CGPoint point;
};

// Shared by every gallery: one swipe at a time, on the main thread.
std::deque<Sample>& Samples() {
  static std::deque<Sample> samples;
  return samples;
}

constexpr size_t kMaxSamples = 5;

}  // namespace

QVImageGalleryBrowser::~QVImageGalleryBrowser() {
  if (images()) removeAllImages();
}

void QVImageGalleryBrowser::registerMethods(NSMethodTable& t) {
  t.add("setTitleView:", &QVImageGalleryBrowser::setTitleStrip);
}

Ref<QVImageGalleryBrowser> QVImageGalleryBrowser::initWithFrame(CGRect frame) {
  QVImageBrowser::initWithFrame(frame);
  setImages(NSMutableDictionary::dictionary());
  return self();
}

Ref<QVImageBrowserObject> QVImageGalleryBrowser::imageAt(int64_t index) {
  NSSynchronized lock(images());
  return images()->objectForKeyAs<QVImageBrowserObject>(NSNumber::numberWithInteger(index));
}

std::vector<int64_t> QVImageGalleryBrowser::loadedCells() {
  std::vector<int64_t> cells;
  NSSynchronized lock(images());
  auto keys = images()->allKeys();
  for (NSUInteger i = 0; i < keys->count(); ++i)
    if (auto n = as<NSNumber>(keys->objectAtIndex(i))) cells.push_back(n->integerValue());
  std::sort(cells.begin(), cells.end());
  return cells;
}

void QVImageGalleryBrowser::prepareToShow() {
  QVImageBrowser::prepareToShow();
  {
    NSSynchronized lock(images());
    if (imageObj()) images()->setObject_forKey(imageObj(), NSNumber::numberWithInteger(0));
  }
  prepareOtherImages();
}

int64_t QVImageGalleryBrowser::getChildIndex() { return imageModel() ? imageModel()->getCellIndex() : 0; }

void QVImageGalleryBrowser::loadImageForIndex(int64_t index) {
  NSSynchronized lock(images());
  if (imageAt(index)) return;
  auto object = QVImageBrowserObject::alloc()->initWithImageModel_childIndex(imageModel(), index);
  object->setDatasource(Weak<QVImageBrowserObjectDatasource>(self()));
  images()->setObject_forKey(object, NSNumber::numberWithInteger(index));
  clipView()->addSubview(object->panelView());
  object->updatePanelViews();
}

void QVImageGalleryBrowser::prepareOtherImages() {
  const int64_t c = getChildIndex(), n = getChildCount();
  if (c > 0) loadImageForIndex(c - 1);
  if (c < n - 1) loadImageForIndex(c + 1);
  layoutImages();
}

void QVImageGalleryBrowser::clearUselessImages() {
  const int64_t c = getChildIndex(), n = getChildCount();
  NSSynchronized lock(images());
  for (int64_t i = c - 2; i >= 0; --i) removeImageAtIndex(i);
  for (int64_t i = c + 2; i < n; ++i) removeImageAtIndex(i);
}

void QVImageGalleryBrowser::removeImageAtIndex(int64_t index) {
  NSSynchronized lock(images());
  auto object = imageAt(index);
  if (!object) return;
  object->panelView()->removeFromSuperview();
  images()->removeObjectForKey(NSNumber::numberWithInteger(index));
}

void QVImageGalleryBrowser::removeAllImages() {
  NSSynchronized lock(images());
  for (int64_t i : loadedCells()) removeImageAtIndex(i);
}

void QVImageGalleryBrowser::layoutImages(double offset) {
  const float W = static_cast<float>(clipView()->bounds().size.width);
  const int64_t c = getChildIndex();
  NSSynchronized lock(images());
  for (int64_t i : loadedCells()) {
    auto panel = imageAt(i)->panelView();
    CGRect f = panel->frame();
    const float w = static_cast<float>(f.size.width);
    f.origin.x = std::floor(static_cast<float>(offset) + W * static_cast<float>(i - c) + (W - w) * 0.5f);
    panel->setFrame(f);
    if (panel->isHidden()) panel->setHidden(false);
  }
}

bool QVImageGalleryBrowser::panAtState_beginPoint_currentPoint(UIGestureRecognizerState state, CGPoint begin, CGPoint current) {
  // The browser may be scaled or turned full screen.
  const CGAffineTransform inverse = CGAffineTransformInvert(transform());
  begin = CGPointApplyAffineTransform(begin, inverse);
  current = CGPointApplyAffineTransform(current, inverse);
  double dx = current.x - begin.x;
  const double W = bounds().size.width;
  const int64_t c = getChildIndex(), n = getChildCount();
  // A gallery of no width has nowhere to swipe to.
  if (!(std::isfinite(W) && W > 0) || !std::isfinite(dx)) return false;
  const double L = std::trunc(W * static_cast<double>(c + 1 - n));
  const double U = std::trunc(W * static_cast<double>(c));
  bool taken = true;
  if (dx < L) {
    if (isThumb()) {
      dx = L;
      taken = false;
    } else {
      dx = L - std::pow(static_cast<float>(L - dx), 0.75f);
    }
  } else if (dx > U) {
    if (isThumb()) {
      dx = U;
      taken = false;
    } else {
      dx = U + std::pow(static_cast<float>(dx - U), 0.75f);
    }
  }

  auto& samples = Samples();
  if (state == 1) {
    samples.clear();
    return taken;
  }
  if (state == 2) {
    if (samples.size() >= kMaxSamples) samples.pop_front();
    samples.push_back({CFAbsoluteTimeGetCurrent(), current});
    loadImageForIndex(c);
    const float step = static_cast<float>(-dx) / static_cast<float>(W);
    const int64_t k = static_cast<int64_t>(dx <= 0 ? std::ceil(step) : std::floor(step));
    const int64_t t = std::clamp<int64_t>(c + k, 0, std::max<int64_t>(n - 1, 0));
    for (int64_t i = c; i != t; i += (t > c ? 1 : -1)) loadImageForIndex(i);
    loadImageForIndex(t);
    layoutImages(dx);
    return taken;
  }

  // Ended: whole widths, one more past a quarter or for a quick flick.
  const double distance = std::fabs(dx);
  int64_t m = static_cast<int64_t>(std::floor(distance / W));
  const int64_t whole = static_cast<int64_t>(W);
  const int64_t rest = whole > 0 ? static_cast<int64_t>(distance) % whole : 0;
  if (rest > W * 0.25) {
    ++m;
  } else if (samples.size() >= 4) {
    const double now = CFAbsoluteTimeGetCurrent();
    if (now - samples.front().time < 0.3 && std::fabs(samples.back().point.x - samples.front().point.x) > 7) ++m;
  }
  const int64_t target = std::clamp<int64_t>(dx > 0 ? c - m : c + m, 0, std::max<int64_t>(n - 1, 0));
  if (target != c) {
    if (auto object = imageAt(target)) setImageObj(object);
    imageModel()->setCellIndex(target);
    if (titleView()) titleView()->setTitles_forIndex(imageModel()->getCurrentImageTitles(), target);
    updateTitlePanelAnimated(true);
  }
  Weak<QVImageGalleryBrowser> weak = self();
  UIView::animateWithDuration_delay_options_animations_completion(
      0.25, 0, UIViewAnimationOptionCurveEaseOut,
      [weak] {
        if (auto me = weak.lock()) me->layoutImages();
      },
      [weak](bool) {
        auto me = weak.lock();
        if (!me) return;
        me->clearUselessImages();
        me->prepareOtherImages();
      });
  return taken;
}

bool QVImageGalleryBrowser::isReachSideSwipLeft(bool left) {
  const int64_t c = getChildIndex();
  return left ? c >= getChildCount() - 1 : c <= 0;
}

Ref<QVEHitTestObjectInfo> QVImageGalleryBrowser::hitTestWithPoint(CGPoint point) {
  auto result = imageModel() ? imageModel()->hitTestFootnoteWithPoint(point) : nullptr;
  auto strip = titleView();
  if (strip && CGRectContainsPoint(strip->frame(), point) && result &&
      result->objType() == QVEHitTestObjectInfo::kNoObject) {
    result->setBoundingBox(strip->frame());
    result->setClipBox(clipBox());
    result->setObjType(kQVImageObjTypeGallery);
    result->setOtherPoint(self());
  }
  return result;
}

void QVImageGalleryBrowser::resetView() {
  for (int64_t i : loadedCells()) {
    auto object = imageAt(i);
    if (object && object != imageObj()) object->updatePanelViews();
  }
  QVImageBrowser::resetView();
}

void QVImageGalleryBrowser::showOnlyCurrent() {
  for (int64_t i : loadedCells()) {
    auto object = imageAt(i);
    if (object && object != imageObj()) object->panelView()->setHidden(true);
  }
}

void QVImageGalleryBrowser::showAll() {
  for (int64_t i : loadedCells())
    if (auto object = imageAt(i)) object->panelView()->setHidden(false);
}

void QVImageGalleryBrowser::didEnterFullscreen() {
  layoutImages();
  showOnlyCurrent();
  QVImageBrowser::didEnterFullscreen();
}

void QVImageGalleryBrowser::didExitFullscreen() {
  layoutImages();
  showOnlyCurrent();
  QVImageBrowser::didExitFullscreen();
}

void QVImageGalleryBrowser::prepareToZoom() {
  QVImageBrowser::prepareToZoom();
  if (!isThumb()) showOnlyCurrent();
}

void QVImageGalleryBrowser::finishFromZoom() {
  QVImageBrowser::finishFromZoom();
  if (!isThumb() && zoomScale() == 1) showAll();
}
