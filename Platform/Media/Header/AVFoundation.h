// The sound half of AVFoundation the app uses: the shared audio session
// (category, activation, route, interruptions) and the audio player (from
// data or a file, current time, volume, loops, its delegate's finish,
// decode-error and interruption calls).
//
// Players decode with FFmpeg's libraries on the main run loop's clock: the
// sound goes to the audio output (AudioOutput.h), a null sink headless, so
// currentTime follows the virtual clock and a test moves it with advance().
// What the system would do to the session (interruptions, route changes)
// is done by calling the session's simulate... members.
#pragma once

#include <memory>
#include <vector>

#include "Platform/Foundation/Header/Foundation.h"

namespace media {
class MediaContainer;
}

inline constexpr NSConstantString AVAudioSessionCategoryAmbient{"AVAudioSessionCategoryAmbient"};
inline constexpr NSConstantString AVAudioSessionCategorySoloAmbient{"AVAudioSessionCategorySoloAmbient"};
inline constexpr NSConstantString AVAudioSessionCategoryPlayback{"AVAudioSessionCategoryPlayback"};
inline constexpr NSConstantString AVAudioSessionCategoryRecord{"AVAudioSessionCategoryRecord"};
inline constexpr NSConstantString AVAudioSessionCategoryPlayAndRecord{"AVAudioSessionCategoryPlayAndRecord"};

inline constexpr NSConstantString AVAudioSessionInterruptionNotification{"AVAudioSessionInterruptionNotification"};
inline constexpr NSConstantString AVAudioSessionInterruptionTypeKey{"AVAudioSessionInterruptionTypeKey"};
inline constexpr NSConstantString AVAudioSessionInterruptionOptionKey{"AVAudioSessionInterruptionOptionKey"};
inline constexpr NSConstantString AVAudioSessionRouteChangeNotification{"AVAudioSessionRouteChangeNotification"};
inline constexpr NSConstantString AVAudioSessionRouteChangeReasonKey{"AVAudioSessionRouteChangeReasonKey"};
inline constexpr NSConstantString AVAudioSessionRouteChangePreviousRouteKey{"AVAudioSessionRouteChangePreviousRouteKey"};

inline constexpr NSConstantString AVAudioSessionPortBuiltInSpeaker{"Speaker"};
inline constexpr NSConstantString AVAudioSessionPortHeadphones{"Headphones"};
inline constexpr NSConstantString AVAudioSessionPortBluetoothA2DP{"BluetoothA2DPOutput"};
inline constexpr NSConstantString AVAudioSessionPortAirPlay{"AirPlay"};

using AVAudioSessionInterruptionType = NSUInteger;
constexpr AVAudioSessionInterruptionType AVAudioSessionInterruptionTypeEnded = 0;
constexpr AVAudioSessionInterruptionType AVAudioSessionInterruptionTypeBegan = 1;
using AVAudioSessionInterruptionOptions = NSUInteger;
constexpr AVAudioSessionInterruptionOptions AVAudioSessionInterruptionOptionShouldResume = 1;
using AVAudioSessionRouteChangeReason = NSUInteger;
constexpr AVAudioSessionRouteChangeReason AVAudioSessionRouteChangeReasonUnknown = 0;
constexpr AVAudioSessionRouteChangeReason AVAudioSessionRouteChangeReasonNewDeviceAvailable = 1;
constexpr AVAudioSessionRouteChangeReason AVAudioSessionRouteChangeReasonOldDeviceUnavailable = 2;
constexpr AVAudioSessionRouteChangeReason AVAudioSessionRouteChangeReasonCategoryChange = 3;
constexpr AVAudioSessionRouteChangeReason AVAudioSessionRouteChangeReasonOverride = 4;
// The older flag of the end-of-interruption call.
constexpr NSUInteger AVAudioSessionInterruptionFlags_ShouldResume = 1;

inline constexpr NSConstantString AVFoundationErrorDomain{"AVFoundationErrorDomain"};
// Error codes of players that cannot be made or stop decoding.
constexpr NSInteger AVAudioPlayerErrorUnreadable = -11828;  // not a file of a known kind
constexpr NSInteger AVAudioPlayerErrorDecode = -11829;      // a packet did not decode
constexpr NSInteger AVAudioPlayerErrorNoFile = -11800;

class AVAudioSessionPortDescription : public NSObject {
  NS_CLASS(AVAudioSessionPortDescription, NSObject)
 public:
  static Ref<AVAudioSessionPortDescription> portWithType_name(const Ref<NSString>& type,
                                                              const Ref<NSString>& name);
  Ref<NSString> portType() const { return type_; }
  Ref<NSString> portName() const { return name_; }

 private:
  Ref<NSString> type_, name_;
};

class AVAudioSessionRouteDescription : public NSObject {
  NS_CLASS(AVAudioSessionRouteDescription, NSObject)
 public:
  static Ref<AVAudioSessionRouteDescription> routeWithOutputs(const Ref<NSArray>& outputs);
  Ref<NSArray> outputs() const { return outputs_; }
  Ref<NSArray> inputs() const { return NSArray::array(); }

 private:
  Ref<NSArray> outputs_;
};

class AVAudioPlayer;

class AVAudioSession : public NSObject {
  NS_CLASS(AVAudioSession, NSObject)
 public:
  static Ref<AVAudioSession> sharedInstance();

  bool setCategory_error(const Ref<NSString>& category, Ref<NSError>* error);
  bool setCategory_withOptions_error(const Ref<NSString>& category, NSUInteger options,
                                     Ref<NSError>* error);
  Ref<NSString> category() const { return category_; }
  bool setActive_error(bool active, Ref<NSError>* error);
  bool setActive_withOptions_error(bool active, NSUInteger options, Ref<NSError>* error);
  bool isActive() const { return active_; }
  Ref<AVAudioSessionRouteDescription> currentRoute() const { return route_; }
  bool isOtherAudioPlaying() const { return false; }
  float outputVolume() const { return 1.0f; }

  // What the system does. Began: playing players pause, their delegates hear
  // audioPlayerBeginInterruption, then the notification. Ended: the
  // interrupted players' delegates hear the end (with options, else flags,
  // else the plain form), then the notification.
  void simulateInterruptionBegan();
  void simulateInterruptionEnded(bool shouldResume);
  bool isInterrupted() const { return interrupted_; }
  // A new output route; with the old device gone (reason 2) playing players
  // pause, as the system does when headphones are pulled out.
  void simulateRouteChange(const Ref<NSString>& portType, AVAudioSessionRouteChangeReason reason);

  // Back to the start state (tests).
  void reset();

  // For the players.
  void addPlayer(const Ref<AVAudioPlayer>& player);
  void removePlayer(const AVAudioPlayer* player);

 private:
  std::vector<Ref<AVAudioPlayer>> livePlayers();
  Ref<NSString> category_ = AVAudioSessionCategorySoloAmbient;
  bool active_ = false;
  bool interrupted_ = false;
  Ref<AVAudioSessionRouteDescription> route_;
  std::vector<Weak<AVAudioPlayer>> players_;
  std::vector<Weak<AVAudioPlayer>> interruptedPlayers_;
};

class AVAudioPlayerDelegate : public virtual NSProtocol {
 public:
  virtual void audioPlayerDidFinishPlaying_successfully(const Ref<AVAudioPlayer>&, bool) {}
  virtual void audioPlayerDecodeErrorDidOccur_error(const Ref<AVAudioPlayer>&, const Ref<NSError>&) {}
  virtual void audioPlayerBeginInterruption(const Ref<AVAudioPlayer>&) {}
  virtual void audioPlayerEndInterruption_withOptions(const Ref<AVAudioPlayer>&, NSUInteger) {}
  virtual void audioPlayerEndInterruption_withFlags(const Ref<AVAudioPlayer>&, NSUInteger) {}
  virtual void audioPlayerEndInterruption(const Ref<AVAudioPlayer>&) {}
};

class AVAudioPlayer : public NSObject {
  NS_CLASS(AVAudioPlayer, NSObject)
 public:
  AVAudioPlayer();
  ~AVAudioPlayer() override;

  // Nil with the error set when the bytes are no sound of a known kind.
  Ref<AVAudioPlayer> initWithData_error(const Ref<NSData>& data, Ref<NSError>* error);
  // File URLs only: nothing is fetched from the network.
  Ref<AVAudioPlayer> initWithContentsOfURL_error(const Ref<NSURL>& url, Ref<NSError>* error);

  bool prepareToPlay();
  bool play();
  void pause();
  // Stops and undoes prepareToPlay; the current time stays where it is.
  void stop();
  bool isPlaying() const { return playing_; }

  NSTimeInterval duration() const { return duration_; }
  NSTimeInterval currentTime() const;
  void setCurrentTime(NSTimeInterval t);
  float volume() const { return volume_; }
  void setVolume(float v);
  float pan() const { return pan_; }
  void setPan(float p) { pan_ = p < -1 ? -1 : p > 1 ? 1 : p; }
  // Further plays after the first; negative plays for ever.
  NSInteger numberOfLoops() const { return loops_; }
  void setNumberOfLoops(NSInteger n) { loops_ = n; }
  bool enableRate() const { return enableRate_; }
  void setEnableRate(bool e) { enableRate_ = e; }
  float rate() const { return rate_; }
  void setRate(float r);
  NSUInteger numberOfChannels() const { return channels_; }
  Ref<NSURL> url() const { return url_; }
  Ref<NSData> data() const { return data_; }
  Weak<AVAudioPlayerDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<AVAudioPlayerDelegate>& d) { delegate_ = d; }

  // For the session.
  void interruptionBegan();
  void interruptionEnded(NSUInteger options);

 private:
  bool openContainer(Ref<NSError>* error);
  void tick();
  void schedule(double delay);
  void finishPlaying();
  void decodeFailed();
  double clockTime() const;

  std::unique_ptr<media::MediaContainer> container_;
  std::shared_ptr<const std::vector<uint8_t>> bytes_;
  std::string path_;
  Ref<NSURL> url_;
  Ref<NSData> data_;
  Weak<AVAudioPlayerDelegate> delegate_;
  NSTimeInterval duration_ = 0;
  NSUInteger channels_ = 0;
  bool prepared_ = false;
  bool playing_ = false;
  double position_ = 0;       // current time while not playing
  double startClock_ = 0;     // the clock when the current run began
  double startPosition_ = 0;  // current time then
  double decodedEnd_ = -1;    // where the sound ends, once the decoder met it
  float volume_ = 1.0f, pan_ = 0, rate_ = 1.0f;
  bool enableRate_ = false;
  NSInteger loops_ = 0;
  NSInteger loopsLeft_ = 0;
  uint64_t timer_ = 0;
  uint64_t sink_ = 0;
};
