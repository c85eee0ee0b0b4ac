#include "Classes/Reader/Viewer/Media/Header/QVAudioBrowser.h"

#include <cmath>
#include <mutex>

#include "Classes/BaseModule/Categories/Header/QVControls_QVExtend.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/Reader/Viewer/Media/Header/MediaCache.h"
#include "Classes/Reader/Viewer/Media/Header/QVMediaOverlayPlayer.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/UIKit/Header/UINib.h"

namespace {

inline constexpr NSConstantString kAudioPlayerView{"AudioPlayerView"};

double Finite(double v) { return std::isfinite(v) && v > 0 ? v : 0; }

}  // namespace

// ------------------------------------------------------------------ browser

void QVAudioBrowser::registerMethods(NSMethodTable& t) {
  t.add("appicationDidEnterBackground:", &QVAudioBrowser::appicationDidEnterBackground);
}

Ref<QVAudioBrowser> QVAudioBrowser::initWithFrame_andQVEObjectInfo(CGRect frame, const Ref<QVEHitTestObjectInfo>& info) {
  UIView::initWithFrame(frame);
  implements(&AVAudioPlayerDelegate::audioPlayerDidFinishPlaying_successfully,
             &AVAudioPlayerDelegate::audioPlayerDecodeErrorDidOccur_error);
  if (auto media = info ? info->mediaInfo() : nullptr) {
    srcData_ = media->stream();
    srcUrl_ = media->srcUrl();
    if (media->title() && media->title()->length() > 0) title_ = media->title();
    loop_ = media->loop();
    autoPlay_ = media->autoplay();
    controls_ = media->controls();
    muted_ = media->muted();
    poster_ = media->poster();
    activeStatePoster_ = media->activeStatePoster();
  }
  posterView_ = UIImageView::alloc()->initWithFrame(bounds());
  posterView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  posterView_->setBackgroundColor(UIColor::clearColor());
  posterView_->setContentMode(UIViewContentModeScaleAspectFit);
  posterView_->setImage(poster_);
  addSubview(posterView_);
  NSNotificationCenter::defaultCenter()->addObserver_selector_name_object(
      self(), SEL("appicationDidEnterBackground:"), kAppDidEnterBackgroundNotification, nullptr);
  return std::static_pointer_cast<QVAudioBrowser>(self());
}

QVAudioBrowser::~QVAudioBrowser() {
  if (audioPlayer_) {
    audioPlayer_->stop();
    audioPlayer_->setDelegate(Weak<AVAudioPlayerDelegate>());
  }
  if (auto r = reader_.lock()) r->mediaBrowserWillGo(this);
}

Ref<NSURL> QVAudioBrowser::audioUrl(const Ref<NSString>& src) {
  auto path = MediaCache::pathFor(MediaCache::kAudioFolder, src);
  if (!path || !srcData_) return nullptr;
  if (!MediaCache::extract(srcData_, path, MediaCache::lengthOf(srcData_))) return nullptr;
  return NSURL::fileURLWithPath(path);
}

Ref<AVAudioPlayer> QVAudioBrowser::audioPlayer() {
  if (audioPlayer_ || triedPlayer_) return audioPlayer_;
  triedPlayer_ = true;
  if (!srcData_) return nullptr;
  const uint64_t length = MediaCache::lengthOf(srcData_);
  Ref<AVAudioPlayer> player;
  if (length <= MediaCache::kAudioInMemoryLimit) {
    if (srcData_->open()) {
      audioData_ = srcData_->readAll();
      srcData_->close();
    }
    if (audioData_) player = AVAudioPlayer::alloc()->initWithData_error(audioData_, nullptr);
  } else {
    audioUrl_ = audioUrl(srcUrl_);
    if (audioUrl_) player = AVAudioPlayer::alloc()->initWithContentsOfURL_error(audioUrl_, nullptr);
  }
  if (!player) return nullptr;
  player->setDelegate(Weak<AVAudioPlayerDelegate>(std::static_pointer_cast<QVAudioBrowser>(self())));
  player->setVolume(1.0f);
  if (loop_) player->setNumberOfLoops(-1);
  player->prepareToPlay();
  audioPlayer_ = player;
  return audioPlayer_;
}

void QVAudioBrowser::play() {
  NSNotificationCenter::defaultCenter()->postNotificationName_object(kAnyMediaBeginToPlay, self());
  if (auto p = audioPlayer()) p->play();
  if (activeStatePoster_) posterView_->setImage(activeStatePoster_);
}

void QVAudioBrowser::pause() {
  if (audioPlayer_) audioPlayer_->pause();
  posterView_->setImage(poster_);
}

void QVAudioBrowser::stop() {
  if (audioPlayer_) audioPlayer_->stop();
  posterView_->setImage(poster_);
  if (auto r = reader_.lock()) r->mediaBrowserWillGo(this);
  reader_.reset();
}

bool QVAudioBrowser::isPlaying() const { return audioPlayer_ && audioPlayer_->isPlaying(); }

double QVAudioBrowser::duration() const { return audioPlayer_ ? Finite(audioPlayer_->duration()) : 0; }

float QVAudioBrowser::progress() const {
  const double d = duration();
  if (d <= 0 || !audioPlayer_) return 0;
  return static_cast<float>(Finite(audioPlayer_->currentTime()) / d);
}

void QVAudioBrowser::setProgress(float p) {
  if (!audioPlayer_ || !std::isfinite(p)) return;
  audioPlayer_->setCurrentTime(std::fmin(std::fmax(p, 0.0f), 1.0f) * duration());
}

Ref<NSString> QVAudioBrowser::timeLineFor(double current, double total) {
  const long c = static_cast<long>(Finite(current)), t = static_cast<long>(Finite(total));
  return NSString::stringWithFormat("%02ld:%02ld / %02ld:%02ld", c / 60, c % 60, t / 60, t % 60);
}

Ref<NSString> QVAudioBrowser::timeLine() const {
  return timeLineFor(audioPlayer_ ? audioPlayer_->currentTime() : 0, duration());
}

void QVAudioBrowser::appicationDidEnterBackground(const Ref<NSNotification>&) { pause(); }

void QVAudioBrowser::audioPlayerDidFinishPlaying_successfully(const Ref<AVAudioPlayer>& p, bool ok) {
  stop();
  sendOptional(delegate_, &AVAudioPlayerDelegate::audioPlayerDidFinishPlaying_successfully, p, ok);
}

void QVAudioBrowser::audioPlayerDecodeErrorDidOccur_error(const Ref<AVAudioPlayer>& p, const Ref<NSError>& e) {
  stop();
  sendOptional(delegate_, &AVAudioPlayerDelegate::audioPlayerDecodeErrorDidOccur_error, p, e);
}

// -------------------------------------------------------------------- panel

namespace {

// The interface file: a 300 x 90 panel of play/pause, slider, time line
// and title, wired to its owner.
Ref<NSArray> BuildAudioPlayerView(const Ref<NSCoder>&, const id& owner, const Ref<NSDictionary>&) {
  auto view = UIView::alloc()->initWithFrame(CGRectMake(0, 0, 300, 90));
  auto panel = as<AudioPlayerViewController>(owner);
  auto play = UIButton::buttonWithType(UIButtonTypeCustom);
  play->setFrame(CGRectMake(10, 25, 40, 40));
  auto pause = UIButton::buttonWithType(UIButtonTypeCustom);
  pause->setFrame(CGRectMake(10, 25, 40, 40));
  auto border = UIView::alloc()->initWithFrame(CGRectMake(58, 10, 1, 70));
  border->setBackgroundColor(UIColor::colorWithWhite_alpha(1, 0.15));
  auto title = UILabel::alloc()->initWithFrame(CGRectMake(68, 8, 222, 24));
  title->setFont(UIFont::systemFontOfSize(15));
  auto slider = UISlider::alloc()->initWithFrame(CGRectMake(68, 36, 222, 20));
  auto time = UILabel::alloc()->initWithFrame(CGRectMake(68, 60, 222, 20));
  time->setFont(UIFont::systemFontOfSize(12));
  time->setTextAlignment(NSTextAlignmentRight);
  for (const Ref<UIView>& v : std::initializer_list<Ref<UIView>>{play, pause, border, title, slider, time})
    view->addSubview(v);
  view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  if (panel) {
    panel->btnPlay = play;
    panel->btnPause = pause;
    panel->borderView = border;
    panel->lblTitle = title;
    panel->lblTimeline = time;
    panel->sdProgress = slider;
    play->addTarget_action_forControlEvents(panel, SEL("btnPlayClick:"), UIControlEventTouchUpInside);
    pause->addTarget_action_forControlEvents(panel, SEL("btnPauseClick:"), UIControlEventTouchUpInside);
    slider->addTarget_action_forControlEvents(panel, SEL("sdProgressValueChanged:"), UIControlEventValueChanged);
  }
  return NSArray::of({view});
}

}  // namespace

void AudioPlayerViewController::registerMethods(NSMethodTable& t) {
  t.add("btnPlayClick:", &AudioPlayerViewController::btnPlayClick);
  t.add("btnPauseClick:", &AudioPlayerViewController::btnPauseClick);
  t.add("sdProgressValueChanged:", &AudioPlayerViewController::sdProgressValueChanged);
  t.add("play", &AudioPlayerViewController::play);
}

void AudioPlayerViewController::registerInterfaceFile() {
  static std::once_flag once;
  std::call_once(once, [] { UINibLoading::registerBuilder(kAudioPlayerView, BuildAudioPlayerView); });
}

Ref<AudioPlayerViewController> AudioPlayerViewController::initWithNibName_bundle_andAudioBrowser(
    const Ref<NSString>&, const id&, const Ref<QVAudioBrowser>& browser) {
  implements(&AVAudioPlayerDelegate::audioPlayerDidFinishPlaying_successfully,
             &AVAudioPlayerDelegate::audioPlayerDecodeErrorDidOccur_error);
  audioBrowser_ = browser;
  if (browser) browser->setDelegate(Weak<AVAudioPlayerDelegate>(std::static_pointer_cast<AudioPlayerViewController>(self())));
  return std::static_pointer_cast<AudioPlayerViewController>(self());
}

AudioPlayerViewController::~AudioPlayerViewController() {
  if (timer_) timer_->invalidate();
  if (audioBrowser_) audioBrowser_->setDelegate(Weak<AVAudioPlayerDelegate>());
}

void AudioPlayerViewController::loadView() {
  registerInterfaceFile();
  auto objects = UINibLoading::loadNibNamed_owner_options(NSBundle::mainBundle(), kAudioPlayerView, self(), nullptr);
  auto v = objects && objects->count() ? as<UIView>(objects->objectAtIndex(0)) : nullptr;
  setView(v ? v : UIView::alloc()->initWithFrame(CGRectMake(0, 0, 300, 90)));
}

void AudioPlayerViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  view()->setBackgroundColor(UIColor::colorWithWhite_alpha(68 / 255.0, 1));
  if (sdProgress) {
    auto track = [](const char* name) {
      auto i = UIImage::imageNamed(nsstr(name));
      return i ? i->stretchableImageWithLeftCapWidth_topCapHeight(2, 0) : nullptr;
    };
    sdProgress->setMinimumTrackImage_forState(track("v3_yuedu_liangdutiao1"), UIControlStateNormal);
    sdProgress->setMaximumTrackImage_forState(track("v3_yuedu_liangdutiao2"), UIControlStateNormal);
    sdProgress->setMinimumValue(0);
    sdProgress->setMaximumValue(1);
    sdProgress->setValue(audioBrowser_ ? audioBrowser_->progress() : 0);
    auto thumb = UIImage::imageNamed("v3_yuedu_jinduquan"_ns);
    sdProgress->setThumbImage_forState(thumb, UIControlStateNormal);
    sdProgress->setThumbImage_forState(thumb, UIControlStateHighlighted);
  }
  if (btnPlay) {
    btnPlay->setImage_forState(UIImage::imageNamed("v3_yuedu_music"_ns), UIControlStateNormal);
    btnPlay->setImage_forState(UIImage::imageNamed("v3_yuedu_music_pressed"_ns), UIControlStateHighlighted);
  }
  if (btnPause) {
    btnPause->setImage_forState(UIImage::imageNamed("v3_yuedu_music_pause"_ns), UIControlStateNormal);
    btnPause->setImage_forState(UIImage::imageNamed("v3_yuedu_music_pause_pressed"_ns), UIControlStateHighlighted);
    btnPause->setHidden(true);
  }
  if (lblTimeline) {
    lblTimeline->setFont(QVResourceObjects::createFontNamedHelveticaNeueLightWithSize(lblTimeline->font()->pointSize()));
    lblTimeline->setTextColor(UIColor::colorWithRed_green_blue_alpha(124 / 255.0, 123 / 255.0, 121 / 255.0, 1));
    lblTimeline->setText(audioBrowser_ ? audioBrowser_->timeLine() : nullptr);
  }
  if (lblTitle) {
    lblTitle->setText(audioBrowser_ ? audioBrowser_->title() : nullptr);
    UILabel_QVExtend::changeFontFzlth(lblTitle);
    lblTitle->setTextColor(UIColor::whiteColor());
  }
  performSelector_withObject_afterDelay(SEL("play"), nullptr, 0.1);
}

void AudioPlayerViewController::play() {
  if (!audioBrowser_) return;
  if (!audioBrowser_->isPlaying()) audioBrowser_->play();
  if (btnPause) btnPause->setHidden(false);
  if (btnPlay) btnPlay->setHidden(true);
  if (!timer_) {
    Weak<AudioPlayerViewController> weak = std::static_pointer_cast<AudioPlayerViewController>(self());
    timer_ = NSTimer::scheduledTimerWithTimeInterval_repeats_block(0.5, true, [weak](const Ref<NSTimer>& t) {
      if (auto me = weak.lock()) me->onTimer(t);
    });
  }
}

void AudioPlayerViewController::onTimer(const Ref<NSTimer>&) {
  if (!audioBrowser_) return;
  if (sdProgress) sdProgress->setValue(audioBrowser_->progress());
  if (lblTimeline) lblTimeline->setText(audioBrowser_->timeLine());
}

void AudioPlayerViewController::btnPlayClick(const id&) { play(); }

void AudioPlayerViewController::btnPauseClick(const id&) {
  if (audioBrowser_) audioBrowser_->pause();
  stopTimer();
  showPlay();
}

void AudioPlayerViewController::sdProgressValueChanged(const id&) {
  if (!audioBrowser_ || !sdProgress) return;
  audioBrowser_->setProgress(sdProgress->value());
  if (!audioBrowser_->isPlaying() && lblTimeline) lblTimeline->setText(audioBrowser_->timeLine());
}

void AudioPlayerViewController::audioPlayerDidFinishPlaying_successfully(const Ref<AVAudioPlayer>&, bool) {
  showPlay();
  stopTimer();
}

void AudioPlayerViewController::audioPlayerDecodeErrorDidOccur_error(const Ref<AVAudioPlayer>&, const Ref<NSError>&) {
  showPlay();
  stopTimer();
}

void AudioPlayerViewController::viewDidDisappear(bool animated) {
  QVViewController::viewDidDisappear(animated);
  stopTimer();
}

void AudioPlayerViewController::viewDidUnload() {
  btnPlay = btnPause = nullptr;
  borderView = nullptr;
  lblTimeline = lblTitle = nullptr;
  sdProgress = nullptr;
  if (audioBrowser_) {
    audioBrowser_->stop();
    audioBrowser_->setDelegate(Weak<AVAudioPlayerDelegate>());
  }
}

bool AudioPlayerViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation o) {
  return o == UIInterfaceOrientationPortrait;
}

void AudioPlayerViewController::stopTimer() {
  if (timer_) timer_->invalidate();
  timer_ = nullptr;
}

void AudioPlayerViewController::showPlay() {
  if (btnPause) btnPause->setHidden(true);
  if (btnPlay) btnPlay->setHidden(false);
}
