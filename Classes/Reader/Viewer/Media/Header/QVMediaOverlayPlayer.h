// Plays the recorded clips of one chapter of a book with media overlays,
// one after another, and tells its delegate when each clip starts, when it
// pauses, stops and when the chapter's clips are done. It knows clips and
// times only; pages and highlights are the delegate's. Main thread.
#pragma once

#include <cstdint>

#include "Classes/EngineBridge/Header/QVEResultRecords.h"
#include "Classes/EngineBridge/Header/QVFlowPosition.h"
#include "Classes/EngineBridge/Header/QVStreamWrapper.h"
#include "Platform/Foundation/Header/NSArray.h"
#include "Platform/Foundation/Header/NSRunLoop.h"
#include "Platform/Media/Header/AVFoundation.h"

inline constexpr NSConstantString kAnyMediaBeginToPlay{"AnyMediaBeginToPlay"};

class QVMediaOverlayPlayer;

class QVMediaOverlayPlayerDelegate : public virtual NSProtocol {
 public:
  // The book's stream of an audio resource of a chapter; nil when missing.
  virtual Ref<QVStreamWrapper> mediaOverlayGetAudioStreamForURL_chapterIndex(const Ref<NSString>& url,
                                                                             int64_t chapter) = 0;
  virtual void mediaOverlayWillBeginPlayChapter(int64_t chapter) = 0;
  virtual void mediaOverlayBeginPlayTextStart_textEnd(const QVFlowPosition& start, const QVFlowPosition& end) = 0;
  virtual void mediaOverlayPausePlay() = 0;
  virtual void mediaOverlayStopPlay() = 0;
  virtual void mediaOverlayFinishPlayChapter() = 0;
};

class QVMediaOverlayPlayer : public NSObject, public AVAudioPlayerDelegate {
  NS_CLASS(QVMediaOverlayPlayer, NSObject)
 public:
  enum State : int32_t { kStopped = 0, kPlaying = 1, kPaused = 2 };

  Ref<QVMediaOverlayPlayer> init();
  ~QVMediaOverlayPlayer() override;

  Weak<QVMediaOverlayPlayerDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<QVMediaOverlayPlayerDelegate>& d) { delegate_ = d; }

  int32_t state() const { return state_; }
  int64_t chapterIndex() const { return chapterIndex_; }
  const Ref<NSArray>& overlays() const { return overlays_; }
  uint64_t currentOverlayIndex() const { return currentOverlayIndex_; }
  const Ref<AVAudioPlayer>& player() const { return player_; }
  const Ref<NSString>& curAudioURL() const { return curAudioURL_; }
  // -1 when stopped or without a player, else the time in the audio file.
  float currentOverlayTime() const;

  void setOverlays_forChapter(const Ref<NSArray>& overlays, int64_t chapter);
  void play();
  void playOverlayBeginChapter();
  void playOverlayIndex(uint64_t index);
  void playOverlayIndex_atTime(uint64_t index, float time);
  void playFromPosition(const QVFlowPosition& position);
  void advanceToNextPar();
  void pause();
  void stop();
  Ref<AVAudioPlayer> createPlayerForUrl(const Ref<NSString>& url);

  // The cache file the current player plays, when this player wrote it.
  const Ref<NSString>& cachedFile() const { return cachedFile_; }

  void audioPlayerDecodeErrorDidOccur_error(const Ref<AVAudioPlayer>&, const Ref<NSError>&) override;
  void audioPlayerBeginInterruption(const Ref<AVAudioPlayer>&) override;
  void audioPlayerEndInterruption_withOptions(const Ref<AVAudioPlayer>&, NSUInteger) override;
  void audioPlayerEndInterruption_withFlags(const Ref<AVAudioPlayer>&, NSUInteger) override;
  void audioPlayerDidFinishPlaying_successfully(const Ref<AVAudioPlayer>&, bool) override {}

 private:
  Ref<QVESmilParInfo> clipAt(uint64_t index) const;
  void cancelTimer();
  void scheduleNext(double seconds);

  Weak<QVMediaOverlayPlayerDelegate> delegate_;
  int32_t state_ = kStopped;
  int64_t chapterIndex_ = 0;
  Ref<NSArray> overlays_;
  uint64_t currentOverlayIndex_ = 0;
  Ref<AVAudioPlayer> player_;
  Ref<NSString> curAudioURL_;
  Ref<NSString> cachedFile_;
  Ref<NSTimer> timer_;
};
