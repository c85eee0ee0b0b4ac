#include "Classes/Reader/Viewer/Media/Header/QVMediaOverlayPlayer.h"

#include <cmath>
#include <filesystem>
#include <system_error>

#include "Classes/Reader/Viewer/Media/Header/MediaCache.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Foundation/Header/NSURL.h"
#include "Platform/UIKit/Header/UIApplication.h"

namespace {

// Book times are outside data: a delay or seek is never negative or NaN.
double Sane(double seconds) { return std::isfinite(seconds) && seconds > 0 ? seconds : 0; }

}  // namespace

Ref<QVMediaOverlayPlayer> QVMediaOverlayPlayer::init() {
  implements(&AVAudioPlayerDelegate::audioPlayerDecodeErrorDidOccur_error,
             &AVAudioPlayerDelegate::audioPlayerBeginInterruption,
             &AVAudioPlayerDelegate::audioPlayerEndInterruption_withOptions,
             &AVAudioPlayerDelegate::audioPlayerEndInterruption_withFlags,
             &AVAudioPlayerDelegate::audioPlayerDidFinishPlaying_successfully);
  state_ = kStopped;
  return std::static_pointer_cast<QVMediaOverlayPlayer>(self());
}

QVMediaOverlayPlayer::~QVMediaOverlayPlayer() {
  // As stop, without a delegate to tell: it may be going too.
  cancelTimer();
  if (player_) {
    player_->stop();
    player_->setDelegate(Weak<AVAudioPlayerDelegate>());
  }
  if (cachedFile_) {
    std::error_code ec;
    std::filesystem::remove(cachedFile_->utf8(), ec);
  }
}

float QVMediaOverlayPlayer::currentOverlayTime() const {
  if (state_ == kStopped || !player_) return -1;
  return static_cast<float>(player_->currentTime());
}

Ref<QVESmilParInfo> QVMediaOverlayPlayer::clipAt(uint64_t index) const {
  if (!overlays_ || index >= overlays_->count()) return nullptr;
  return as<QVESmilParInfo>(overlays_->objectAtIndex(index));
}

void QVMediaOverlayPlayer::setOverlays_forChapter(const Ref<NSArray>& overlays, int64_t chapter) {
  overlays_ = overlays;
  chapterIndex_ = chapter;
  AVAudioSession::sharedInstance()->setCategory_error(AVAudioSessionCategoryPlayback, nullptr);
  if (auto app = UIApplication::sharedApplication()) app->beginReceivingRemoteControlEvents();
  if (auto d = delegate_.lock()) d->mediaOverlayWillBeginPlayChapter(chapter);
}

void QVMediaOverlayPlayer::play() { playOverlayIndex(currentOverlayIndex_); }

void QVMediaOverlayPlayer::playOverlayBeginChapter() {
  auto first = clipAt(0);
  if (!first) {
    // Nothing to read in this chapter: it is done.
    stop();
    if (auto d = delegate_.lock()) d->mediaOverlayFinishPlayChapter();
    return;
  }
  playOverlayIndex_atTime(0, first->clipBegin());
}

void QVMediaOverlayPlayer::playOverlayIndex(uint64_t index) { playOverlayIndex_atTime(index, -1); }

void QVMediaOverlayPlayer::playOverlayIndex_atTime(uint64_t index, float time) {
  auto self_ = std::static_pointer_cast<QVMediaOverlayPlayer>(self());  // the delegate may drop us
  auto clip = clipAt(index);
  if (!clip) {
    stop();
    if (auto d = delegate_.lock()) d->mediaOverlayFinishPlayChapter();
    return;
  }
  const double begin = Sane(clip->clipBegin());
  auto url = clip->audioURL();
  if (url && url->length() > 0 && !(curAudioURL_ && curAudioURL_->isEqualToString(url))) {
    stop();
    curAudioURL_ = url;
    player_ = createPlayerForUrl(url);
    if (player_) player_->setCurrentTime(begin);
  }
  const bool timeGiven = std::isfinite(time) && time >= 0;
  if (timeGiven) {
    if (player_ && !player_->isPlaying()) {
      player_->stop();
      player_->setCurrentTime(time);
    }
    currentOverlayIndex_ = index;
  } else if (index != currentOverlayIndex_) {
    // Clips of one recording that follow each other play on without a seek.
    if (player_ && std::fabs(player_->currentTime() - begin) > 1.0) {
      player_->stop();
      player_->setCurrentTime(begin);
    }
    currentOverlayIndex_ = index;
  }
  if (player_) player_->play();
  state_ = kPlaying;
  // A clip without sound lasts as long as it says.
  const double now = player_ ? player_->currentTime() : begin;
  scheduleNext(Sane(static_cast<double>(clip->clipEnd()) - now));
  NSNotificationCenter::defaultCenter()->postNotificationName_object(kAnyMediaBeginToPlay,
                                                                     player_ ? id(player_) : id(self_));
  if (auto d = delegate_.lock()) d->mediaOverlayBeginPlayTextStart_textEnd(clip->textStartPos(), clip->textEndPos());
}

void QVMediaOverlayPlayer::playFromPosition(const QVFlowPosition& position) {
  if (!overlays_) return;
  for (NSUInteger i = 0; i < overlays_->count(); ++i) {
    auto clip = clipAt(i);
    if (!clip) continue;
    if (!(position < clip->textStartPos()) && position < clip->textEndPos()) {
      playOverlayIndex(i);
      return;
    }
  }
}

void QVMediaOverlayPlayer::advanceToNextPar() { playOverlayIndex(currentOverlayIndex_ + 1); }

void QVMediaOverlayPlayer::pause() {
  cancelTimer();
  if (player_) player_->pause();
  state_ = kPaused;
  if (auto d = delegate_.lock()) d->mediaOverlayPausePlay();
}

void QVMediaOverlayPlayer::stop() {
  cancelTimer();
  if (player_) {
    player_->stop();
    player_->setDelegate(Weak<AVAudioPlayerDelegate>());
  }
  state_ = kStopped;
  // Only a copy this player made goes; a file it found is someone else's.
  if (cachedFile_) {
    std::error_code ec;
    std::filesystem::remove(cachedFile_->utf8(), ec);
    cachedFile_ = nullptr;
  }
  player_ = nullptr;
  curAudioURL_ = nullptr;
  currentOverlayIndex_ = 0;
  if (auto d = delegate_.lock()) d->mediaOverlayStopPlay();
}

Ref<AVAudioPlayer> QVMediaOverlayPlayer::createPlayerForUrl(const Ref<NSString>& url) {
  auto d = delegate_.lock();
  auto stream = d ? d->mediaOverlayGetAudioStreamForURL_chapterIndex(url, chapterIndex_) : nullptr;
  if (!stream) return nullptr;
  Ref<AVAudioPlayer> player;
  const uint64_t length = MediaCache::lengthOf(stream);
  if (length <= MediaCache::kAudioInMemoryLimit) {
    Ref<NSData> data;
    if (stream->open()) {
      data = stream->readAll();
      stream->close();
    }
    if (data) player = AVAudioPlayer::alloc()->initWithData_error(data, nullptr);
  } else {
    auto path = MediaCache::pathFor(MediaCache::kAudioFolder, url);
    bool wrote = false;
    if (path && MediaCache::extract(stream, path, length, &wrote)) {
      if (wrote) cachedFile_ = path;
      player = AVAudioPlayer::alloc()->initWithContentsOfURL_error(NSURL::fileURLWithPath(path), nullptr);
    }
  }
  if (!player) return nullptr;
  player->setDelegate(Weak<AVAudioPlayerDelegate>(std::static_pointer_cast<QVMediaOverlayPlayer>(self())));
  player->setVolume(1.0f);
  player->prepareToPlay();
  return player;
}

void QVMediaOverlayPlayer::cancelTimer() {
  if (timer_) timer_->invalidate();
  timer_ = nullptr;
}

void QVMediaOverlayPlayer::scheduleNext(double seconds) {
  cancelTimer();
  Weak<QVMediaOverlayPlayer> weak = std::static_pointer_cast<QVMediaOverlayPlayer>(self());
  timer_ = NSTimer::scheduledTimerWithTimeInterval_repeats_block(seconds, false, [weak](const Ref<NSTimer>&) {
    if (auto me = weak.lock()) {
      me->timer_ = nullptr;
      me->advanceToNextPar();
    }
  });
}

void QVMediaOverlayPlayer::audioPlayerDecodeErrorDidOccur_error(const Ref<AVAudioPlayer>&, const Ref<NSError>&) {
  stop();
}

void QVMediaOverlayPlayer::audioPlayerBeginInterruption(const Ref<AVAudioPlayer>&) { pause(); }

void QVMediaOverlayPlayer::audioPlayerEndInterruption_withOptions(const Ref<AVAudioPlayer>&, NSUInteger) { play(); }

void QVMediaOverlayPlayer::audioPlayerEndInterruption_withFlags(const Ref<AVAudioPlayer>&, NSUInteger) { play(); }
