// The movie player (inline in a view or full screen, its states, loop,
// AirPlay flag and notifications), the now-playing information centre and
// artwork. Movies play from files only; pictures are decoded on the main
// run loop's clock and scaled by swscale into the player's layer, the
// sound goes through an audio player of the same file.
#pragma once

#include <memory>
#include <vector>

#include "Platform/Foundation/Header/Foundation.h"
#include "Platform/Graphics/Header/UIImage.h"
#include "Platform/UIKit/Header/UIView.h"
#include "Platform/UIKit/Header/UIWindow.h"

class AVAudioPlayer;
namespace media {
class MediaContainer;
}

using MPMoviePlaybackState = NSInteger;
constexpr MPMoviePlaybackState MPMoviePlaybackStateStopped = 0;
constexpr MPMoviePlaybackState MPMoviePlaybackStatePlaying = 1;
constexpr MPMoviePlaybackState MPMoviePlaybackStatePaused = 2;
constexpr MPMoviePlaybackState MPMoviePlaybackStateInterrupted = 3;
constexpr MPMoviePlaybackState MPMoviePlaybackStateSeekingForward = 4;
constexpr MPMoviePlaybackState MPMoviePlaybackStateSeekingBackward = 5;

using MPMovieLoadState = NSUInteger;
constexpr MPMovieLoadState MPMovieLoadStateUnknown = 0;
constexpr MPMovieLoadState MPMovieLoadStatePlayable = 1 << 0;
constexpr MPMovieLoadState MPMovieLoadStatePlaythroughOK = 1 << 1;
constexpr MPMovieLoadState MPMovieLoadStateStalled = 1 << 2;

using MPMovieControlStyle = NSInteger;
constexpr MPMovieControlStyle MPMovieControlStyleNone = 0;
constexpr MPMovieControlStyle MPMovieControlStyleEmbedded = 1;
constexpr MPMovieControlStyle MPMovieControlStyleFullscreen = 2;
constexpr MPMovieControlStyle MPMovieControlStyleDefault = MPMovieControlStyleEmbedded;

using MPMovieRepeatMode = NSInteger;
constexpr MPMovieRepeatMode MPMovieRepeatModeNone = 0;
constexpr MPMovieRepeatMode MPMovieRepeatModeOne = 1;

using MPMovieSourceType = NSInteger;
constexpr MPMovieSourceType MPMovieSourceTypeUnknown = 0;
constexpr MPMovieSourceType MPMovieSourceTypeFile = 1;
constexpr MPMovieSourceType MPMovieSourceTypeStreaming = 2;

using MPMovieScalingMode = NSInteger;
constexpr MPMovieScalingMode MPMovieScalingModeNone = 0;
constexpr MPMovieScalingMode MPMovieScalingModeAspectFit = 1;
constexpr MPMovieScalingMode MPMovieScalingModeAspectFill = 2;
constexpr MPMovieScalingMode MPMovieScalingModeFill = 3;

using MPMovieFinishReason = NSInteger;
constexpr MPMovieFinishReason MPMovieFinishReasonPlaybackEnded = 0;
constexpr MPMovieFinishReason MPMovieFinishReasonPlaybackError = 1;
constexpr MPMovieFinishReason MPMovieFinishReasonUserExited = 2;

inline constexpr NSConstantString MPMoviePlayerWillEnterFullscreenNotification{"MPMoviePlayerWillEnterFullscreenNotification"};
inline constexpr NSConstantString MPMoviePlayerDidEnterFullscreenNotification{"MPMoviePlayerDidEnterFullscreenNotification"};
inline constexpr NSConstantString MPMoviePlayerWillExitFullscreenNotification{"MPMoviePlayerWillExitFullscreenNotification"};
inline constexpr NSConstantString MPMoviePlayerDidExitFullscreenNotification{"MPMoviePlayerDidExitFullscreenNotification"};
inline constexpr NSConstantString MPMoviePlayerPlaybackStateDidChangeNotification{"MPMoviePlayerPlaybackStateDidChangeNotification"};
inline constexpr NSConstantString MPMoviePlayerPlaybackDidFinishNotification{"MPMoviePlayerPlaybackDidFinishNotification"};
inline constexpr NSConstantString MPMoviePlayerIsAirPlayVideoActiveDidChangeNotification{"MPMoviePlayerIsAirPlayVideoActiveDidChangeNotification"};
inline constexpr NSConstantString MPMoviePlayerLoadStateDidChangeNotification{"MPMoviePlayerLoadStateDidChangeNotification"};
inline constexpr NSConstantString MPMediaPlaybackIsPreparedToPlayDidChangeNotification{"MPMediaPlaybackIsPreparedToPlayDidChangeNotification"};
inline constexpr NSConstantString MPMoviePlayerPlaybackDidFinishReasonUserInfoKey{"MPMoviePlayerPlaybackDidFinishReasonUserInfoKey"};
inline constexpr NSConstantString MPMoviePlayerFullscreenAnimationDurationUserInfoKey{"MPMoviePlayerFullscreenAnimationDurationUserInfoKey"};
// The error of a finish for a playback error.
inline constexpr NSConstantString MPMoviePlayerPlaybackErrorUserInfoKey{"error"};

class MPMoviePlayerController;

// The view that shows the movie's pictures: its layer's contents are the
// current picture, aspect fitted on black.
class MPMovieView : public UIView {
  NS_CLASS(MPMovieView, UIView)
 public:
  Ref<MPMovieView> initWithFrame(CGRect frame);
  void showFrame(const CGImageRef& image);
};

class MPMoviePlayerController : public NSObject {
  NS_CLASS(MPMoviePlayerController, NSObject)
 public:
  MPMoviePlayerController();
  ~MPMoviePlayerController() override;

  Ref<MPMoviePlayerController> init();
  // File URLs play; any other kind fails when prepared, with a finish
  // notification of reason 1.
  Ref<MPMoviePlayerController> initWithContentURL(const Ref<NSURL>& url);
  Ref<NSURL> contentURL() const { return url_; }
  void setContentURL(const Ref<NSURL>& url);

  Ref<UIView> view() const { return view_; }
  Ref<UIView> backgroundView() const { return backgroundView_; }

  MPMovieControlStyle controlStyle() const { return controlStyle_; }
  void setControlStyle(MPMovieControlStyle s) { controlStyle_ = s; }
  MPMovieRepeatMode repeatMode() const { return repeatMode_; }
  void setRepeatMode(MPMovieRepeatMode m) { repeatMode_ = m; }
  MPMovieSourceType movieSourceType() const { return sourceType_; }
  void setMovieSourceType(MPMovieSourceType t) { sourceType_ = t; }
  MPMovieScalingMode scalingMode() const { return scalingMode_; }
  void setScalingMode(MPMovieScalingMode m) { scalingMode_ = m; }
  bool shouldAutoplay() const { return shouldAutoplay_; }
  void setShouldAutoplay(bool a) { shouldAutoplay_ = a; }
  bool allowsAirPlay() const { return allowsAirPlay_; }
  void setAllowsAirPlay(bool a) { allowsAirPlay_ = a; }
  bool isAirPlayVideoActive() const { return airPlayActive_; }

  bool isFullscreen() const { return fullscreen_; }
  void setFullscreen(bool f) { setFullscreen_animated(f, false); }
  // Will... is posted at once, did... after the animation (0.3 s on the
  // clock when animated, else at once).
  void setFullscreen_animated(bool f, bool animated);

  void prepareToPlay();
  bool isPreparedToPlay() const { return prepared_; }
  void play();
  void pause();
  void stop();
  MPMoviePlaybackState playbackState() const { return state_; }
  MPMovieLoadState loadState() const { return loadState_; }
  NSTimeInterval duration() const { return duration_; }
  NSTimeInterval currentPlaybackTime() const;
  void setCurrentPlaybackTime(NSTimeInterval t);
  CGSize naturalSize() const { return naturalSize_; }
  // The picture at a time, at its natural size (nil when it cannot be had).
  Ref<UIImage> thumbnailImageAtTime(NSTimeInterval t);

  // What the system does when a route to a television comes and goes.
  void simulateAirPlayVideoActive(bool active);
  // The full-screen window while shown.
  Ref<UIWindow> fullscreenWindow() const { return fullscreenWindow_; }

 private:
  bool open();
  void setState(MPMoviePlaybackState s);
  void tick();
  void showCurrentFrame();
  void finish(MPMovieFinishReason reason, const Ref<NSError>& error);
  double clockPosition() const;
  void post(const NSConstantString& name, const Ref<NSDictionary>& info = nullptr);

  Ref<NSURL> url_;
  Ref<UIView> view_;
  Ref<MPMovieView> picture_;
  Ref<UIView> backgroundView_;
  Ref<UIWindow> fullscreenWindow_;
  Ref<MPMovieView> fullscreenView_;
  std::unique_ptr<media::MediaContainer> container_;
  Ref<AVAudioPlayer> sound_;
  MPMovieControlStyle controlStyle_ = MPMovieControlStyleDefault;
  MPMovieRepeatMode repeatMode_ = MPMovieRepeatModeNone;
  MPMovieSourceType sourceType_ = MPMovieSourceTypeUnknown;
  MPMovieScalingMode scalingMode_ = MPMovieScalingModeAspectFit;
  MPMoviePlaybackState state_ = MPMoviePlaybackStateStopped;
  MPMovieLoadState loadState_ = MPMovieLoadStateUnknown;
  bool shouldAutoplay_ = true;
  bool allowsAirPlay_ = true;
  bool airPlayActive_ = false;
  bool fullscreen_ = false;
  bool prepared_ = false;
  bool failed_ = false;
  double duration_ = 0;
  CGSize naturalSize_{0, 0};
  double position_ = 0;
  double startClock_ = 0, startPosition_ = 0;
  double shownTime_ = -1;
  uint64_t timer_ = 0;
  uint64_t fullscreenTimer_ = 0;
  CGImageRef lastFrame_;
};

// ---------------------------------------------------------------- now playing

inline constexpr NSConstantString MPMediaItemPropertyTitle{"title"};
inline constexpr NSConstantString MPMediaItemPropertyAlbumTitle{"albumTitle"};
inline constexpr NSConstantString MPMediaItemPropertyArtist{"artist"};
inline constexpr NSConstantString MPMediaItemPropertyArtwork{"artwork"};
inline constexpr NSConstantString MPMediaItemPropertyPlaybackDuration{"playbackDuration"};
inline constexpr NSConstantString MPNowPlayingInfoPropertyElapsedPlaybackTime{"MPNowPlayingInfoPropertyElapsedPlaybackTime"};
inline constexpr NSConstantString MPNowPlayingInfoPropertyPlaybackRate{"MPNowPlayingInfoPropertyPlaybackRate"};

class MPMediaItemArtwork : public NSObject {
  NS_CLASS(MPMediaItemArtwork, NSObject)
 public:
  Ref<MPMediaItemArtwork> initWithImage(const Ref<UIImage>& image);
  Ref<UIImage> imageWithSize(CGSize size) const;
  CGRect bounds() const;

 private:
  Ref<UIImage> image_;
};

// Records what the app tells the lock screen: the current dictionary and
// every dictionary set, in order.
class MPNowPlayingInfoCenter : public NSObject {
  NS_CLASS(MPNowPlayingInfoCenter, NSObject)
 public:
  static Ref<MPNowPlayingInfoCenter> defaultCenter();
  Ref<NSDictionary> nowPlayingInfo() const { return info_; }
  void setNowPlayingInfo(const Ref<NSDictionary>& info);
  const std::vector<Ref<NSDictionary>>& history() const { return history_; }
  void reset();

 private:
  Ref<NSDictionary> info_;
  std::vector<Ref<NSDictionary>> history_;
};
