#include "Classes/Reader/ImageBrowser/Header/QVGifBrowser.h"

#include <algorithm>
#include <cmath>

#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/Reader/Viewer/Media/Header/QVGifView.h"

namespace {

class WrapperFrames : public QVGifFrameSource {
 public:
  explicit WrapperFrames(Ref<QVEGifElementWrapper> w) : w_(std::move(w)) {}
  uint64_t frameCount() override { return w_ ? w_->getFrameCount() : 0; }
  Ref<UIImage> frameImage(uint64_t index, double scale) override {
    return w_ ? w_->getImageByIndex_withScale(index, scale) : nullptr;
  }
  uint64_t frameDelay(uint64_t index) override {
    auto info = w_ ? w_->getFrameInfoByIndex(index) : nullptr;
    return info ? info->duration() : 0;
  }

 private:
  Ref<QVEGifElementWrapper> w_;
};

// The player's delegate, weak on the browser so the player never keeps it.
class PlayerEnd : public NSObject, public QVGifViewDelegate {
  NS_CLASS(PlayerEnd, NSObject)
 public:
  Weak<QVGifBrowser> browser;
  void animationDidFinish() override {
    if (auto b = browser.lock()) b->animationDidFinish();
  }
};

}  // namespace

Ref<QVGifBrowser> QVGifBrowser::initWithFrame_andQVEObjectInfo_gifWrapper(CGRect frame,
                                                                         const Ref<QVEHitTestObjectInfo>& info,
                                                                         const Ref<QVEGifElementWrapper>& wrapper) {
  wrapper_ = wrapper;
  return initWithFrame_andQVEObjectInfo_frameSource(frame, info,
                                                    wrapper ? std::make_shared<WrapperFrames>(wrapper) : nullptr);
}

Ref<QVGifBrowser> QVGifBrowser::initWithFrame_andQVEObjectInfo_frameSource(CGRect frame,
                                                                          const Ref<QVEHitTestObjectInfo>& info,
                                                                          std::shared_ptr<QVGifFrameSource> source) {
  QVImageBrowser::initWithFrame(frame);
  source_ = std::move(source);
  setUp(info);
  return std::static_pointer_cast<QVGifBrowser>(self());
}

void QVGifBrowser::setUp(const Ref<QVEHitTestObjectInfo>& info) {
  fetchAllOnce_ = false;
  scale_ = info ? info->matrix().m11 : 0;
  frameCount_ = source_ ? source_->frameCount() : 0;
  if (info && info->imageInfo()) {
    mainTitle_ = info->imageInfo()->mainTitle();
    subTitle_ = info->imageInfo()->subTitle();
  }
  firstImage_ = source_ && frameCount_ > 0 ? source_->frameImage(0, 1) : nullptr;
  queue_ = dispatch_queue_create("createImageQueue", DISPATCH_QUEUE_SERIAL);
  setEnableZoom(false);
}

QVGifBrowser::~QVGifBrowser() {
  // No decode outlives the browser: the queue is drained first.
  if (queue_) dispatch_sync(queue_, [] {});
  if (player_) {
    player_->stopAnimating();
    player_->setDelegate(Weak<QVGifViewDelegate>());
  }
}

void QVGifBrowser::initialize() {
  QVImageBrowser::initialize();
  player_ = QVGifView::alloc()->initWithFrame(bounds());
  auto end = PlayerEnd::new_();
  end->browser = std::static_pointer_cast<QVGifBrowser>(self());
  playerDelegate_ = end;
  player_->setDelegate(Weak<QVGifViewDelegate>(end));
  clipView()->addSubview(player_);
  firstImageView_ = UIImageView::alloc()->initWithImage(firstImage_);
  firstImageView_->setFrame(bounds());
  clipView()->addSubview(firstImageView_);
  player_->setHidden(true);
}

void QVGifBrowser::resetView() {
  QVImageBrowser::resetView();
  if (!firstImage_ || !player_) return;
  const CGSize clip = clipView()->bounds().size, f = firstImage_->size();
  if (f.width <= 0 || f.height <= 0) return;
  const double k = std::min(clip.width / f.width, clip.height / f.height);
  const CGRect r = CGRectMake(std::floor((clip.width - f.width * k) / 2), std::floor((clip.height - f.height * k) / 2),
                              f.width * k, f.height * k);
  player_->setFrame(r);
  firstImageView_->setFrame(r);
}

uint64_t QVGifBrowser::startIndex() const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return startIndex_;
}

bool QVGifBrowser::fetchAllOnce() const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return fetchAllOnce_;
}

size_t QVGifBrowser::pendingFrames() const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return curGifInfo_ ? curGifInfo_->images.size() : 0;
}

uint64_t QVGifBrowser::batchesDecoded() const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return batches_;
}

void QVGifBrowser::decodeBatch(double frameScale) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (fetchAllOnce_ && curGifInfo_) return;
  curGifInfo_.reset();
  if (!source_ || frameCount_ == 0) return;
  Batch batch;
  const uint64_t begin = startIndex_;
  uint64_t i = begin, bytes = 0;
  // Play time is summed in whole milliseconds, so ten 200 ms frames make
  // exactly 2 s.
  uint64_t ms = 0;
  double carried = 0;
  const uint64_t limitMs = static_cast<uint64_t>(kThresholdSeconds * 1000);
  while (ms < limitMs && bytes < kThresholdMemory && i < frameCount_) {
    uint64_t delayMs = source_->frameDelay(i);
    if (delayMs == 0) delayMs = 100;
    const double delay = static_cast<double>(delayMs) / 1000.0;
    auto image = source_->frameImage(i, frameScale);
    if (image) {
      batch.images.push_back(image);
      batch.durations.push_back(delay + carried);
      carried = 0;
      auto cg = image->CGImage();
      bytes += cg ? static_cast<uint64_t>(cg->width()) * cg->height() * 4 : 0;
    } else if (!batch.durations.empty()) {
      // A frame that cannot be composed keeps its time on the frame before.
      batch.durations.back() += delay;
    } else {
      carried += delay;
    }
    ms += delayMs;
    ++i;
  }
  const double seconds = static_cast<double>(ms) / 1000.0;
  fetchAllOnce_ = begin == 0 && i == frameCount_;
  startIndex_ = i % frameCount_;
  batch.total = seconds;
  curGifInfo_ = std::move(batch);
  ++batches_;
}

void QVGifBrowser::resetGifInfoAsync() {
  // The frame scale is read here, on main, for the queue.
  const double frameScale = isThumb() ? std::min(scale_, 1.0) : 1.0;
  Weak<QVGifBrowser> weak = std::static_pointer_cast<QVGifBrowser>(self());
  // The queue holds the browser only while a batch decodes.
  dispatch_async(queue_, [weak, frameScale] {
    auto me = weak.lock();
    if (!me) return;
    if (QVEngineWork work; work) me->decodeBatch(frameScale);
    // The last reference may be this one: let it go on main.
    dispatch_async(dispatch_get_main_queue(), [me] {});
  });
}

void QVGifBrowser::setGifToView() {
  if (!player_) return;
  // The batch queued last is decoded before the player takes it, so a
  // batch already played is never shown again.
  waitStopingThread();
  {
    // Waits for a batch being decoded.
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (curGifInfo_) {
      std::vector<id> images(curGifInfo_->images.begin(), curGifInfo_->images.end()), durations;
      for (double d : curGifInfo_->durations) durations.push_back(box(d));
      player_->setAnimationImages(NSArray::arrayWithVector(images));
      player_->setAnimationDuration(NSArray::arrayWithVector(durations));
      player_->setTotalTime(curGifInfo_->total);
    } else {
      player_->setAnimationImages(nullptr);
      player_->setAnimationDuration(nullptr);
      player_->setTotalTime(0);
    }
    player_->setAnimationRepeatCount(fetchAllOnce_ ? 0 : 1);
    player_->startAnimating();
  }
  resetGifInfoAsync();
}

void QVGifBrowser::animationDidFinish() {
  if (!fetchAllOnce() && player_ && player_->isAnimating()) {
    setGifToView();
  } else {
    stopAnimating();
  }
}

void QVGifBrowser::startAnimating() {
  if (!player_ || player_->isAnimating()) return;
  firstImageView_->setHidden(true);
  player_->setHidden(false);
  resetGifInfoAsync();
  setGifToView();
}

bool QVGifBrowser::isPlaying() const { return player_ && player_->isAnimating(); }

void QVGifBrowser::pauseAnimating() {
  if (player_ && player_->isAnimating()) player_->pauseAnimating();
}

void QVGifBrowser::resumeAnimating() {
  if (!player_ || player_->isAnimating()) return;
  if (!firstImageView_->isHidden()) {
    startAnimating();
  } else {
    player_->resumeAnimating();
  }
}

void QVGifBrowser::stopAnimating() {
  {
    std::lock_guard<std::recursive_mutex> g(lock_);
    startIndex_ = 0;
  }
  if (!player_) return;
  player_->stopAnimating();
  player_->setAnimationImages(nullptr);
  player_->setAnimationDuration(nullptr);
  player_->setTotalTime(0);
  player_->setAnimationRepeatCount(1);
  firstImageView_->setHidden(false);
  player_->setHidden(true);
}

void QVGifBrowser::waitStopingThread() {
  if (queue_) dispatch_sync(queue_, [] {});
}

void QVGifBrowser::resetToInitStatus() {
  stopAnimating();
  waitStopingThread();
}

void QVGifBrowser::prepareToFullScreen() {
  QVImageBrowser::prepareToFullScreen();
  resetToInitStatus();
}

void QVGifBrowser::startFullScreen() {
  {
    std::lock_guard<std::recursive_mutex> g(lock_);
    fetchAllOnce_ = false;
  }
  startAnimating();
  QVImageBrowser::startFullScreen();
}

void QVGifBrowser::stopFullScreen() {
  hideTitleNoAnimation();
  resetToInitStatus();
}

void QVGifBrowser::finishFromFullScreen() {
  QVImageBrowser::finishFromFullScreen();
  {
    std::lock_guard<std::recursive_mutex> g(lock_);
    fetchAllOnce_ = false;
  }
  startAnimating();
}
