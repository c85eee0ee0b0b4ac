#include "Classes/Reader/Viewer/Media/Header/QVVideoBrowser.h"

#include <filesystem>
#include <system_error>

#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/Reader/Viewer/Media/Header/MediaCache.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Net/Header/Reachability.h"

namespace {

Ref<NSString> text(const char* key) {
  return NSBundle::mainBundle()->localizedStringForKey_value_table(nsstr(key), ""_ns, nullptr);
}

constexpr double kPlaySide = 66;

}  // namespace

void QVVideoBrowser::registerMethods(NSMethodTable& t) {
  t.add("onPlayButtonClick:", &QVVideoBrowser::onPlayButtonClick);
  t.add("pause", &QVVideoBrowser::pause);
}

Ref<QVVideoBrowser> QVVideoBrowser::initWithFrame_andQVEObjectInfo(CGRect frame, const Ref<QVEHitTestObjectInfo>& info) {
  UIView::initWithFrame(frame);
  orginalFrame_ = frame;
  if (auto media = info ? info->mediaInfo() : nullptr) {
    srcData_ = media->stream();
    srcUrl_ = media->srcUrl();
    if (media->title() && media->title()->length() > 0) title_ = media->title();
    loop_ = media->loop();
    autoPlay_ = media->autoplay();
    controls_ = media->controls();
    muted_ = media->muted();
    poster_ = media->poster();
  }
  const double W = frame.size.width, H = frame.size.height;
  posterView_ = UIImageView::alloc()->initWithFrame(bounds());
  if (poster_)
    posterView_->setImage(poster_);
  else
    posterView_->setBackgroundColor(UIColor::blackColor());
  posterView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  shadowView_ = UIImageView::alloc()->initWithFrame(CGRectMake(-19, -19, W + 38, H + 38));
  shadowView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  setShadowForImageView(shadowView_);
  addSubview(shadowView_);
  addSubview(posterView_);
  playBtn_ = UIButton::buttonWithType(UIButtonTypeCustom);
  playBtn_->setFrame(CGRectMake((W - kPlaySide) * 0.5, (H - kPlaySide) * 0.5, kPlaySide, kPlaySide));
  playBtn_->setBackgroundImage_forState(UIImage::imageNamed("icon_play_video"_ns), UIControlStateNormal);
  playBtn_->setBackgroundImage_forState(UIImage::imageNamed("icon_play_video_pressed"_ns), UIControlStateHighlighted);
  playBtn_->addTarget_action_forControlEvents(self(), SEL("onPlayButtonClick:"), UIControlEventTouchUpInside);
  addSubview(playBtn_);
  return std::static_pointer_cast<QVVideoBrowser>(self());
}

QVVideoBrowser::~QVVideoBrowser() {
  if (mediaPlayer_) {
    mediaPlayer_->stop();
    if (auto v = mediaPlayer_->view()) v->removeFromSuperview();
  }
  if (auto r = reader_.lock()) r->mediaBrowserWillGo(this);
}

void QVVideoBrowser::setFrame(CGRect frame) {
  if (playBtn_)
    playBtn_->setFrame(CGRectMake((frame.size.width - kPlaySide) * 0.5, (frame.size.height - kPlaySide) * 0.5,
                                  kPlaySide, kPlaySide));
  UIView::setFrame(frame);
}

void QVVideoBrowser::setOrginalFrame(CGRect frame) {
  orginalFrame_ = frame;
  setFrame(frame);
}

void QVVideoBrowser::setIsBigShadow(bool b) {
  isBigShadow_ = b;
  if (shadowView_) setShadowForImageView(shadowView_);
}

void QVVideoBrowser::setShadowForImageView(const Ref<UIImageView>& view) {
  auto image = UIImage::imageNamed(isBigShadow_ ? "shadow_pressed"_ns : "shadow_normal"_ns);
  if (image) {
    const CGSize s = image->size();
    image = image->stretchableImageWithLeftCapWidth_topCapHeight(static_cast<NSInteger>(s.width / 2),
                                                                  static_cast<NSInteger>(s.height / 2));
  }
  view->setImage(image);
}

void QVVideoBrowser::onPlayButtonClick(const id&) { addToReadingPageAndPlay(false); }

Ref<NSString> QVVideoBrowser::videoUrl(const Ref<NSString>& src) {
  return MediaCache::pathFor(MediaCache::kVideoFolder, src);
}

void QVVideoBrowser::addToReadingPageAndPlay(bool fullScreen) {
  if (extracting_) return;
  if (!mediaPlayer_) {
    mediaPlayer_ = MPMoviePlayerController::new_();
    mediaPlayer_->setControlStyle(MPMovieControlStyleEmbedded);
    mediaPlayer_->view()->setFrame(bounds());
    mediaPlayer_->setRepeatMode(loop_ ? MPMovieRepeatModeOne : MPMovieRepeatModeNone);
  }
  bool seekable = false;
  const uint64_t length = MediaCache::lengthOf(srcData_, &seekable);
  auto path = videoUrl(srcUrl_);
  if (!path || !srcData_) {
    // No file may be made for it: nothing to play.
    showFailure();
    return;
  }
  if (extractsInBackground(length, seekable) && !MediaCache::isComplete(path, length)) {
    playBtn_->setHidden(true);
    extracting_ = true;
    std::error_code ec;
    std::filesystem::remove(path->utf8(), ec);  // a copy cut short is made again
    ++extractions_;
    Weak<QVVideoBrowser> weak = std::static_pointer_cast<QVVideoBrowser>(self());
    srcData_->asyncSaveToFile_progressBlock_completeBlock_failedBlock(
        path,
        [weak](int percent) {
          if (auto me = weak.lock())
            UIView_QVExtend::qvShowHUD_detailText_stopAnimating_graceTime_offset(
                me, NSString::stringWithFormat("%ld%%", static_cast<long>(percent)), nullptr, true, 0,
                CGPointZero);
        },
        [weak, path, length, fullScreen] {
          auto me = weak.lock();
          if (!me) return;
          me->extracting_ = false;
          UIView_QVExtend::qvHideHUD(me);
          if (!MediaCache::isComplete(path, length)) {
            me->showFailure();
            return;
          }
          me->videoFileUrl_ = NSURL::fileURLWithPath(path);
          me->startPlayback(fullScreen);
          me->playBtn_->setHidden(false);
        },
        [weak] {
          auto me = weak.lock();
          if (!me) return;
          me->extracting_ = false;
          UIView_QVExtend::qvHideHUD(me);
          me->showFailure();
        });
    return;
  }
  if (!MediaCache::isComplete(path, length)) ++extractions_;
  if (!MediaCache::extract(srcData_, path, length)) {
    showFailure();
    return;
  }
  videoFileUrl_ = NSURL::fileURLWithPath(path);
  mediaPlayer_->setMovieSourceType(MPMovieSourceTypeFile);
  startPlayback(fullScreen);
}

void QVVideoBrowser::showFailure() {
  UIView_QVExtend::qvShowStaticHUD_duration(self(), text("STRING_VIDEO_EXTRAC_FAIELD"), 1.2f);
  if (playBtn_) playBtn_->setHidden(false);
}

void QVVideoBrowser::startPlayback(bool fullScreen) {
  if (!mediaPlayer_ || !videoFileUrl_) return;
  auto reach = Reachability::reachabilityForInternetConnection();
  mediaPlayer_->setAllowsAirPlay(reach && reach->isReachableViaWiFi());
  mediaPlayer_->setContentURL(videoFileUrl_);
  mediaPlayer_->view()->setFrame(bounds());
  addSubview(mediaPlayer_->view());
  mediaPlayer_->setShouldAutoplay(true);
  mediaPlayer_->prepareToPlay();
  if (fullScreen) mediaPlayer_->setFullscreen_animated(true, true);
}

void QVVideoBrowser::pause() {
  if (mediaPlayer_) mediaPlayer_->pause();
}

void QVVideoBrowser::resetMediaPalyer() {
  if (!mediaPlayer_) return;
  if (auto v = mediaPlayer_->view()) v->removeFromSuperview();
  mediaPlayer_ = nullptr;
}
