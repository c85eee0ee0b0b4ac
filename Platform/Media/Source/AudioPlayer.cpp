#include <algorithm>
#include <cmath>

#include "Platform/Foundation/Header/RunLoop.h"
#include "Platform/Media/Header/AVFoundation.h"
#include "Platform/Media/Header/AudioOutput.h"
#include "Platform/Media/Source/MediaContainer.h"

namespace {

// The player decodes this far ahead of what is heard, and looks again this
// often while it plays.
constexpr double kLookAhead = 0.25;
constexpr double kTick = 0.1;

Ref<NSError> PlayerError(NSInteger code, const std::string& why) {
  return NSError::errorWithDomain_code_description(AVFoundationErrorDomain, code,
                                                   NSString::stringWithUTF8String(why.c_str()));
}

}  // namespace

// ---------------------------------------------------------------- session

Ref<AVAudioSessionPortDescription> AVAudioSessionPortDescription::portWithType_name(
    const Ref<NSString>& type, const Ref<NSString>& name) {
  auto p = AVAudioSessionPortDescription::new_();
  p->type_ = type;
  p->name_ = name;
  return p;
}

Ref<AVAudioSessionRouteDescription> AVAudioSessionRouteDescription::routeWithOutputs(
    const Ref<NSArray>& outputs) {
  auto r = AVAudioSessionRouteDescription::new_();
  r->outputs_ = outputs ? outputs : NSArray::array();
  return r;
}

namespace {
Ref<AVAudioSessionRouteDescription> RouteOf(const Ref<NSString>& port) {
  Ref<NSString> name = port;
  if (port && port->isEqualToString(AVAudioSessionPortBuiltInSpeaker)) name = "Speaker"_ns;
  return AVAudioSessionRouteDescription::routeWithOutputs(
      NSArray::of({AVAudioSessionPortDescription::portWithType_name(port, name)}));
}
}  // namespace

Ref<AVAudioSession> AVAudioSession::sharedInstance() {
  static Ref<AVAudioSession> session = [] {
    auto s = AVAudioSession::new_();
    s->route_ = RouteOf(AVAudioSessionPortBuiltInSpeaker);
    return s;
  }();
  return session;
}

bool AVAudioSession::setCategory_error(const Ref<NSString>& category, Ref<NSError>* error) {
  return setCategory_withOptions_error(category, 0, error);
}

bool AVAudioSession::setCategory_withOptions_error(const Ref<NSString>& category, NSUInteger,
                                                   Ref<NSError>* error) {
  for (const NSConstantString* known :
       {&AVAudioSessionCategoryAmbient, &AVAudioSessionCategorySoloAmbient, &AVAudioSessionCategoryPlayback,
        &AVAudioSessionCategoryRecord, &AVAudioSessionCategoryPlayAndRecord}) {
    if (category && category->isEqualToString(*known)) {
      category_ = category;
      return true;
    }
  }
  NSSetError(error, NSError::errorWithDomain_code_description(NSOSStatusErrorDomain, -50,
                                                              "unknown audio session category"_ns));
  return false;
}

bool AVAudioSession::setActive_error(bool active, Ref<NSError>* error) {
  return setActive_withOptions_error(active, 0, error);
}

bool AVAudioSession::setActive_withOptions_error(bool active, NSUInteger, Ref<NSError>*) {
  active_ = active;
  return true;
}

std::vector<Ref<AVAudioPlayer>> AVAudioSession::livePlayers() {
  std::vector<Ref<AVAudioPlayer>> out;
  std::erase_if(players_, [](const Weak<AVAudioPlayer>& w) { return w.expired(); });
  for (auto& w : players_)
    if (auto p = w.lock()) out.push_back(p);
  return out;
}

void AVAudioSession::addPlayer(const Ref<AVAudioPlayer>& player) { players_.push_back(player); }

void AVAudioSession::removePlayer(const AVAudioPlayer* player) {
  std::erase_if(players_, [player](const Weak<AVAudioPlayer>& w) {
    auto p = w.lock();
    return !p || p.get() == player;
  });
}

void AVAudioSession::simulateInterruptionBegan() {
  if (interrupted_) return;
  interrupted_ = true;
  interruptedPlayers_.clear();
  for (auto& p : livePlayers()) {
    if (!p->isPlaying()) continue;
    interruptedPlayers_.push_back(p);
    p->interruptionBegan();
  }
  NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(
      AVAudioSessionInterruptionNotification, self(),
      NSDictionary::of({{AVAudioSessionInterruptionTypeKey, box(AVAudioSessionInterruptionTypeBegan)}}));
}

void AVAudioSession::simulateInterruptionEnded(bool shouldResume) {
  if (!interrupted_) return;
  interrupted_ = false;
  const NSUInteger options = shouldResume ? AVAudioSessionInterruptionOptionShouldResume : 0;
  auto players = std::move(interruptedPlayers_);
  interruptedPlayers_.clear();
  for (auto& w : players)
    if (auto p = w.lock()) p->interruptionEnded(options);
  NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(
      AVAudioSessionInterruptionNotification, self(),
      NSDictionary::of({{AVAudioSessionInterruptionTypeKey, box(AVAudioSessionInterruptionTypeEnded)},
                        {AVAudioSessionInterruptionOptionKey, box(options)}}));
}

void AVAudioSession::simulateRouteChange(const Ref<NSString>& portType,
                                         AVAudioSessionRouteChangeReason reason) {
  auto previous = route_;
  route_ = RouteOf(portType ? portType : Ref<NSString>(AVAudioSessionPortBuiltInSpeaker));
  if (reason == AVAudioSessionRouteChangeReasonOldDeviceUnavailable)
    for (auto& p : livePlayers())
      if (p->isPlaying()) p->pause();
  NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(
      AVAudioSessionRouteChangeNotification, self(),
      NSDictionary::of({{AVAudioSessionRouteChangeReasonKey, box(reason)},
                        {AVAudioSessionRouteChangePreviousRouteKey, previous}}));
}

void AVAudioSession::reset() {
  category_ = AVAudioSessionCategorySoloAmbient;
  active_ = false;
  interrupted_ = false;
  interruptedPlayers_.clear();
  route_ = RouteOf(AVAudioSessionPortBuiltInSpeaker);
}

// ---------------------------------------------------------------- player

AVAudioPlayer::AVAudioPlayer() = default;

AVAudioPlayer::~AVAudioPlayer() {
  if (timer_) RunLoop::main().cancel(timer_);
  if (sink_) AudioOutput::close(sink_);
  AVAudioSession::sharedInstance()->removePlayer(this);
}

bool AVAudioPlayer::openContainer(Ref<NSError>* error) {
  std::string why;
  container_ = bytes_ ? media::MediaContainer::openData(bytes_, &why)
                      : media::MediaContainer::openFile(path_, &why);
  if (!container_ || !container_->info().hasAudio) {
    container_.reset();
    NSSetError(error, PlayerError(AVAudioPlayerErrorUnreadable, why.empty() ? "no sound in the file" : why));
    return false;
  }
  duration_ = container_->info().duration;
  channels_ = static_cast<NSUInteger>(container_->info().channels);
  return true;
}

Ref<AVAudioPlayer> AVAudioPlayer::initWithData_error(const Ref<NSData>& data, Ref<NSError>* error) {
  if (!data || data->length() == 0) {
    NSSetError(error, PlayerError(AVAudioPlayerErrorUnreadable, "no data"));
    return nullptr;
  }
  const auto* b = static_cast<const uint8_t*>(data->bytes());
  bytes_ = std::make_shared<const std::vector<uint8_t>>(b, b + data->length());
  data_ = data;
  if (!openContainer(error)) return nullptr;
  AVAudioSession::sharedInstance()->addPlayer(self());
  return self();
}

Ref<AVAudioPlayer> AVAudioPlayer::initWithContentsOfURL_error(const Ref<NSURL>& url, Ref<NSError>* error) {
  if (!url || !url->isFileURL() || !url->path()) {
    NSSetError(error, PlayerError(AVAudioPlayerErrorNoFile, "only files are played"));
    return nullptr;
  }
  path_ = url->path()->UTF8String();
  url_ = url;
  if (!openContainer(error)) return nullptr;
  AVAudioSession::sharedInstance()->addPlayer(self());
  return self();
}

double AVAudioPlayer::clockTime() const { return RunLoop::main().now(); }

NSTimeInterval AVAudioPlayer::currentTime() const {
  if (!playing_) return position_;
  const double r = enableRate_ ? rate_ : 1.0;
  double t = startPosition_ + (clockTime() - startClock_) * r;
  const double end = decodedEnd_ >= 0 ? decodedEnd_ : duration_;
  if (end > 0) t = std::min(t, end);
  return t;
}

bool AVAudioPlayer::prepareToPlay() {
  if (!container_) return false;
  if (!sink_) sink_ = AudioOutput::open();
  prepared_ = true;
  return true;
}

void AVAudioPlayer::schedule(double delay) {
  if (timer_) RunLoop::main().cancel(timer_);
  Weak<AVAudioPlayer> weak = self();
  timer_ = RunLoop::main().schedule(std::max(delay, 0.0), [weak] {
    if (auto p = weak.lock()) {
      p->timer_ = 0;
      p->tick();
    }
  });
}

bool AVAudioPlayer::play() {
  if (!container_) return false;
  if (playing_) return true;
  if (AVAudioSession::sharedInstance()->isInterrupted()) return false;
  if (!prepareToPlay()) return false;
  if (duration_ > 0 && position_ >= duration_) position_ = 0;
  if (std::fabs(container_->audioTime() - position_) > 1e-6) {
    container_->seek(position_);
    decodedEnd_ = -1;
  }
  loopsLeft_ = loops_;
  playing_ = true;
  startClock_ = clockTime();
  startPosition_ = position_;
  tick();
  return true;
}

void AVAudioPlayer::pause() {
  if (!playing_) return;
  position_ = currentTime();
  playing_ = false;
  if (timer_) RunLoop::main().cancel(timer_);
  timer_ = 0;
  if (sink_) AudioOutput::flush(sink_);
  container_->seek(position_);
  decodedEnd_ = -1;
}

void AVAudioPlayer::stop() {
  pause();
  prepared_ = false;
  if (sink_) {
    AudioOutput::close(sink_);
    sink_ = 0;
  }
}

void AVAudioPlayer::setCurrentTime(NSTimeInterval t) {
  if (!container_) return;
  if (!(t >= 0)) t = 0;
  if (duration_ > 0) t = std::min(t, duration_);
  if (sink_) AudioOutput::flush(sink_);
  container_->seek(t);
  decodedEnd_ = -1;
  position_ = t;
  if (playing_) {
    startClock_ = clockTime();
    startPosition_ = t;
    tick();
  }
}

void AVAudioPlayer::setVolume(float v) { volume_ = std::clamp(v, 0.0f, 1.0f); }

void AVAudioPlayer::setRate(float r) {
  if (playing_) {
    startPosition_ = currentTime();
    startClock_ = clockTime();
  }
  rate_ = std::clamp(r, 0.5f, 2.0f);
}

void AVAudioPlayer::tick() {
  if (!playing_ || !container_) return;
  const double now = currentTime();
  // Decode what will be heard until the next look.
  int16_t buffer[4096 * 2];
  while (decodedEnd_ < 0 && container_->audioTime() < now + kLookAhead) {
    bool failed = false;
    const size_t n = container_->readAudio(buffer, 4096, &failed);
    if (failed) {
      decodeFailed();
      return;
    }
    if (n == 0) {
      decodedEnd_ = container_->audioTime();
      duration_ = decodedEnd_;  // what is heard, encoder padding left out
      break;
    }
    AudioOutput::write(sink_, buffer, n, volume_);
  }
  const double end = decodedEnd_ >= 0 ? decodedEnd_ : duration_;
  if (end > 0 && now >= end - 1e-9) {
    finishPlaying();
    return;
  }
  double next = kTick;
  if (end > 0) {
    const double r = enableRate_ ? rate_ : 1.0;
    next = std::min(next, (end - now) / r);
  }
  schedule(next);
}

void AVAudioPlayer::finishPlaying() {
  if (loopsLeft_ != 0) {
    if (loopsLeft_ > 0) --loopsLeft_;
    container_->seek(0);
    decodedEnd_ = -1;
    startClock_ = clockTime();
    startPosition_ = 0;
    tick();
    return;
  }
  playing_ = false;
  position_ = 0;
  container_->seek(0);
  decodedEnd_ = -1;
  auto me = self();
  sendOptional(delegate_, &AVAudioPlayerDelegate::audioPlayerDidFinishPlaying_successfully, me, true);
}

void AVAudioPlayer::decodeFailed() {
  position_ = currentTime();
  playing_ = false;
  if (timer_) RunLoop::main().cancel(timer_);
  timer_ = 0;
  if (sink_) AudioOutput::flush(sink_);
  auto me = self();
  sendOptional(delegate_, &AVAudioPlayerDelegate::audioPlayerDecodeErrorDidOccur_error, me,
               PlayerError(AVAudioPlayerErrorDecode, "a packet of the sound does not decode"));
}

void AVAudioPlayer::interruptionBegan() {
  pause();
  auto me = self();
  sendOptional(delegate_, &AVAudioPlayerDelegate::audioPlayerBeginInterruption, me);
}

void AVAudioPlayer::interruptionEnded(NSUInteger options) {
  auto me = self();
  auto d = delegate_.lock();
  if (!d) return;
  if (d->respondsTo(&AVAudioPlayerDelegate::audioPlayerEndInterruption_withOptions))
    d->audioPlayerEndInterruption_withOptions(me, options);
  else if (d->respondsTo(&AVAudioPlayerDelegate::audioPlayerEndInterruption_withFlags))
    d->audioPlayerEndInterruption_withFlags(me, options ? AVAudioSessionInterruptionFlags_ShouldResume : 0);
  else if (d->respondsTo(&AVAudioPlayerDelegate::audioPlayerEndInterruption))
    d->audioPlayerEndInterruption(me);
}
