#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Platform/Foundation/Header/RunLoop.h"
#include "Platform/Media/Header/AVFoundation.h"
#include "Platform/Media/Header/MediaPlayer.h"
#include "Platform/Media/Source/MediaContainer.h"
#include "Platform/UIKit/Header/CALayer.h"
#include "Platform/UIKit/Header/UIScreen.h"

namespace {

constexpr double kFullscreenAnimation = 0.3;

CGImageRef ImageOf(media::VideoFrame& f) {
  const size_t bytes = f.pixels.size();
  void* p = std::malloc(bytes);
  if (!p) return nullptr;
  std::memcpy(p, f.pixels.data(), bytes);
  auto img = CGImageCreateByAdoptingPixels(p, static_cast<size_t>(f.width), static_cast<size_t>(f.height),
                                           static_cast<size_t>(f.width) * 4, 0x2006, [](void* d) { std::free(d); });
  if (!img) std::free(p);
  return img;
}

}  // namespace

// ---------------------------------------------------------------- view

Ref<MPMovieView> MPMovieView::initWithFrame(CGRect frame) {
  UIView::initWithFrame(frame);
  setBackgroundColor(UIColor::blackColor());
  layer()->setContentsGravity(kCAGravityResizeAspect);
  setClipsToBounds(true);
  return self();
}

void MPMovieView::showFrame(const CGImageRef& image) { layer()->setContents(image); }

// ---------------------------------------------------------------- player

MPMoviePlayerController::MPMoviePlayerController() = default;

MPMoviePlayerController::~MPMoviePlayerController() {
  if (timer_) RunLoop::main().cancel(timer_);
  if (fullscreenTimer_) RunLoop::main().cancel(fullscreenTimer_);
  if (fullscreenWindow_) fullscreenWindow_->setHidden(true);
}

Ref<MPMoviePlayerController> MPMoviePlayerController::init() { return initWithContentURL(nullptr); }

Ref<MPMoviePlayerController> MPMoviePlayerController::initWithContentURL(const Ref<NSURL>& url) {
  // The view holds the background behind the picture.
  view_ = UIView::alloc()->initWithFrame(CGRectMake(0, 0, 320, 240));
  view_->setClipsToBounds(true);
  backgroundView_ = UIView::alloc()->initWithFrame(view_->bounds());
  backgroundView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  backgroundView_->setBackgroundColor(UIColor::blackColor());
  view_->addSubview(backgroundView_);
  picture_ = MPMovieView::alloc()->initWithFrame(view_->bounds());
  picture_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  picture_->setBackgroundColor(nullptr);
  view_->addSubview(picture_);
  url_ = url;
  return self();
}

void MPMoviePlayerController::setContentURL(const Ref<NSURL>& url) {
  if (state_ != MPMoviePlaybackStateStopped) stop();
  container_.reset();
  sound_.reset();
  prepared_ = failed_ = false;
  duration_ = 0;
  position_ = 0;
  shownTime_ = -1;
  url_ = url;
}

void MPMoviePlayerController::post(const NSConstantString& name, const Ref<NSDictionary>& info) {
  NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(name, self(), info);
}

bool MPMoviePlayerController::open() {
  if (container_) return true;
  if (failed_) return false;
  std::string why = "only files play";
  if (url_ && url_->isFileURL() && url_->path()) {
    const std::string path = url_->path()->UTF8String();
    container_ = media::MediaContainer::openFile(path, &why);
    if (container_ && !container_->info().hasVideo && !container_->info().hasAudio) container_.reset();
  }
  if (!container_) {
    failed_ = true;
    finish(MPMovieFinishReasonPlaybackError,
           NSError::errorWithDomain_code_description("MPMoviePlayerErrorDomain"_ns, 1,
                                                     NSString::stringWithUTF8String(why.c_str())));
    return false;
  }
  const auto& info = container_->info();
  duration_ = info.duration;
  naturalSize_ = CGSizeMake(info.width, info.height);
  if (info.hasAudio) sound_ = AVAudioPlayer::alloc()->initWithContentsOfURL_error(url_, nullptr);
  if (sound_) sound_->prepareToPlay();
  return true;
}

void MPMoviePlayerController::prepareToPlay() {
  if (prepared_) return;
  if (!open()) return;
  prepared_ = true;
  loadState_ = MPMovieLoadStatePlayable | MPMovieLoadStatePlaythroughOK;
  showCurrentFrame();
  post(MPMediaPlaybackIsPreparedToPlayDidChangeNotification);
  post(MPMoviePlayerLoadStateDidChangeNotification);
  if (shouldAutoplay_) play();
}

double MPMoviePlayerController::clockPosition() const {
  double t = startPosition_ + (RunLoop::main().now() - startClock_);
  if (duration_ > 0) t = std::min(t, duration_);
  return t;
}

NSTimeInterval MPMoviePlayerController::currentPlaybackTime() const {
  return state_ == MPMoviePlaybackStatePlaying ? clockPosition() : position_;
}

void MPMoviePlayerController::setState(MPMoviePlaybackState s) {
  if (state_ == s) return;
  state_ = s;
  post(MPMoviePlayerPlaybackStateDidChangeNotification);
}

void MPMoviePlayerController::play() {
  if (state_ == MPMoviePlaybackStatePlaying) return;
  if (!prepared_) {
    const bool autoplay = shouldAutoplay_;
    shouldAutoplay_ = false;
    prepareToPlay();
    shouldAutoplay_ = autoplay;
    if (!prepared_) return;
  }
  if (duration_ > 0 && position_ >= duration_) position_ = 0;
  startClock_ = RunLoop::main().now();
  startPosition_ = position_;
  if (sound_) {
    sound_->setCurrentTime(position_);
    sound_->play();
  }
  setState(MPMoviePlaybackStatePlaying);
  tick();
}

void MPMoviePlayerController::pause() {
  if (state_ != MPMoviePlaybackStatePlaying) return;
  position_ = clockPosition();
  if (timer_) RunLoop::main().cancel(timer_);
  timer_ = 0;
  if (sound_) sound_->pause();
  setState(MPMoviePlaybackStatePaused);
}

void MPMoviePlayerController::stop() {
  if (timer_) RunLoop::main().cancel(timer_);
  timer_ = 0;
  if (sound_) sound_->stop();
  position_ = 0;
  if (container_) container_->seek(0);
  shownTime_ = -1;
  if (state_ != MPMoviePlaybackStateStopped) {
    setState(MPMoviePlaybackStateStopped);
    finish(MPMovieFinishReasonUserExited, nullptr);
  }
}

void MPMoviePlayerController::setCurrentPlaybackTime(NSTimeInterval t) {
  if (!open()) return;
  if (!(t >= 0)) t = 0;
  if (duration_ > 0) t = std::min(t, duration_);
  container_->seek(t);
  shownTime_ = -1;
  position_ = t;
  startClock_ = RunLoop::main().now();
  startPosition_ = t;
  if (sound_) sound_->setCurrentTime(t);
  showCurrentFrame();
}

void MPMoviePlayerController::showCurrentFrame() {
  if (!container_ || !container_->info().hasVideo) return;
  const double target = currentPlaybackTime();
  const CGSize bounds = view_->bounds().size;
  const double scale = UIScreen::mainScreen()->scale();
  // Scaled once, here, to the layer's pixels (aspect fitted).
  int w = static_cast<int>(naturalSize_.width), h = static_cast<int>(naturalSize_.height);
  if (bounds.width > 0 && bounds.height > 0 && w > 0 && h > 0) {
    const double fit = std::min(bounds.width * scale / w, bounds.height * scale / h);
    w = std::max(1, static_cast<int>(std::lround(w * fit)));
    h = std::max(1, static_cast<int>(std::lround(h * fit)));
  }
  media::VideoFrame f;
  bool any = false;
  // Pictures whose time has come, the last of them shown.
  while (shownTime_ < 0 || shownTime_ + 1e-6 < target) {
    bool failed = false;
    media::VideoFrame next;
    if (!container_->readVideo(&next, w, h, &failed)) break;
    f = std::move(next);
    any = true;
    shownTime_ = f.time;
    if (f.time + 1e-6 >= target) break;
  }
  if (!any) return;
  lastFrame_ = ImageOf(f);
  picture_->showFrame(lastFrame_);
  if (fullscreenView_) fullscreenView_->showFrame(lastFrame_);
}

void MPMoviePlayerController::tick() {
  timer_ = 0;
  if (state_ != MPMoviePlaybackStatePlaying) return;
  showCurrentFrame();
  const double now = clockPosition();
  if (duration_ > 0 && now >= duration_ - 1e-9) {
    if (repeatMode_ == MPMovieRepeatModeOne) {
      container_->seek(0);
      shownTime_ = -1;
      position_ = 0;
      startClock_ = RunLoop::main().now();
      startPosition_ = 0;
      if (sound_) {
        sound_->setCurrentTime(0);
        sound_->play();
      }
      showCurrentFrame();
    } else {
      position_ = 0;
      container_->seek(0);
      shownTime_ = -1;
      if (sound_) sound_->stop();
      setState(MPMoviePlaybackStateStopped);
      finish(MPMovieFinishReasonPlaybackEnded, nullptr);
      return;
    }
  }
  const double fps = container_->info().frameRate > 0 ? container_->info().frameRate : 25;
  double next = 1.0 / fps;
  if (duration_ > 0) next = std::min(next, std::max(duration_ - clockPosition(), 0.0));
  Weak<MPMoviePlayerController> weak = self();
  timer_ = RunLoop::main().schedule(next, [weak] {
    if (auto p = weak.lock()) p->tick();
  });
}

void MPMoviePlayerController::finish(MPMovieFinishReason reason, const Ref<NSError>& error) {
  auto info = NSMutableDictionary::dictionary();
  info->setObject_forKey(box(reason), MPMoviePlayerPlaybackDidFinishReasonUserInfoKey);
  if (error) info->setObject_forKey(error, MPMoviePlayerPlaybackErrorUserInfoKey);
  post(MPMoviePlayerPlaybackDidFinishNotification, info);
}

void MPMoviePlayerController::setFullscreen_animated(bool f, bool animated) {
  if (f == fullscreen_) return;
  if (fullscreenTimer_) RunLoop::main().cancel(fullscreenTimer_);
  fullscreenTimer_ = 0;
  const double duration = animated ? kFullscreenAnimation : 0;
  auto info = NSDictionary::of({{MPMoviePlayerFullscreenAnimationDurationUserInfoKey, box(duration)}});
  fullscreen_ = f;
  post(f ? MPMoviePlayerWillEnterFullscreenNotification : MPMoviePlayerWillExitFullscreenNotification, info);
  if (f) {
    // Full screen is a window of its own above the app's, so whatever the
    // app does with the inline view leaves the picture showing.
    fullscreenWindow_ = UIWindow::alloc()->initWithFrame(UIScreen::mainScreen()->bounds());
    fullscreenWindow_->setWindowLevel(UIWindowLevelNormal + 1);
    fullscreenWindow_->setBackgroundColor(UIColor::blackColor());
    fullscreenView_ = MPMovieView::alloc()->initWithFrame(fullscreenWindow_->bounds());
    fullscreenView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    if (lastFrame_) fullscreenView_->showFrame(lastFrame_);
    fullscreenWindow_->addSubview(fullscreenView_);
    fullscreenWindow_->setHidden(false);
  } else if (fullscreenWindow_) {
    fullscreenWindow_->setHidden(true);
  }
  auto done = [f, info](MPMoviePlayerController* p) {
    p->fullscreenTimer_ = 0;
    if (!f) {
      p->fullscreenWindow_.reset();
      p->fullscreenView_.reset();
    }
    p->post(f ? MPMoviePlayerDidEnterFullscreenNotification : MPMoviePlayerDidExitFullscreenNotification, info);
  };
  if (!animated) {
    done(this);
    return;
  }
  Weak<MPMoviePlayerController> weak = self();
  fullscreenTimer_ = RunLoop::main().schedule(duration, [weak, done] {
    if (auto p = weak.lock()) done(p.get());
  });
}

Ref<UIImage> MPMoviePlayerController::thumbnailImageAtTime(NSTimeInterval t) {
  if (!url_ || !url_->isFileURL() || !url_->path()) return nullptr;
  auto c = media::MediaContainer::openFile(url_->path()->UTF8String(), nullptr);
  if (!c || !c->info().hasVideo) return nullptr;
  if (t > 0) c->seek(t);
  media::VideoFrame f;
  bool failed = false;
  if (!c->readVideo(&f, 0, 0, &failed)) return nullptr;
  auto img = ImageOf(f);
  return img ? UIImage::imageWithCGImage(img) : nullptr;
}

void MPMoviePlayerController::simulateAirPlayVideoActive(bool active) {
  if (active == airPlayActive_ || (active && !allowsAirPlay_)) return;
  airPlayActive_ = active;
  post(MPMoviePlayerIsAirPlayVideoActiveDidChangeNotification);
}

// ---------------------------------------------------------------- now playing

Ref<MPMediaItemArtwork> MPMediaItemArtwork::initWithImage(const Ref<UIImage>& image) {
  image_ = image;
  return self();
}

Ref<UIImage> MPMediaItemArtwork::imageWithSize(CGSize) const { return image_; }

CGRect MPMediaItemArtwork::bounds() const {
  return image_ ? CGRectMake(0, 0, image_->size().width, image_->size().height) : CGRectZero;
}

Ref<MPNowPlayingInfoCenter> MPNowPlayingInfoCenter::defaultCenter() {
  static Ref<MPNowPlayingInfoCenter> center = MPNowPlayingInfoCenter::new_();
  return center;
}

void MPNowPlayingInfoCenter::setNowPlayingInfo(const Ref<NSDictionary>& info) {
  info_ = info ? as<NSDictionary>(info->copy()) : nullptr;
  history_.push_back(info_);
}

void MPNowPlayingInfoCenter::reset() {
  info_.reset();
  history_.clear();
}
