// A book's audio element on its page, and the small panel that plays it.
// Audio up to 4 MiB plays from memory; a longer one is copied into
// "AudioCache" first. Main thread.
#pragma once

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Classes/EngineBridge/Header/QVEResultRecords.h"
#include "Classes/EngineBridge/Header/QVStreamWrapper.h"
#include "Classes/Reader/Viewer/Media/Header/QVVideoBrowser.h"
#include "Platform/Foundation/Header/NSRunLoop.h"
#include "Platform/Media/Header/AVFoundation.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/UIKit/Header/UILabel.h"
#include "Platform/UIKit/Header/UISlider.h"

inline constexpr NSConstantString kAppDidEnterBackgroundNotification{"sorvel_notify_application_did_enter_background"};

class QVAudioBrowser : public UIView, public AVAudioPlayerDelegate {
  NS_CLASS(QVAudioBrowser, UIView)
 public:
  static void registerMethods(NSMethodTable& t);
  Ref<QVAudioBrowser> initWithFrame_andQVEObjectInfo(CGRect frame, const Ref<QVEHitTestObjectInfo>& info);
  ~QVAudioBrowser() override;

  // Made on first call; nil when the sound cannot be had.
  Ref<AVAudioPlayer> audioPlayer();
  // Copies the stream to temporary folder / "AudioCache" / the path; nil
  // when the path leaves the folder or the copy fails.
  Ref<NSURL> audioUrl(const Ref<NSString>& src);
  void play();
  void pause();
  void stop();
  bool isPlaying() const;
  double duration() const;
  float progress() const;
  void setProgress(float p);
  Ref<NSString> timeLine() const;
  static Ref<NSString> timeLineFor(double current, double total);
  void appicationDidEnterBackground(const Ref<NSNotification>& n);

  void audioPlayerDidFinishPlaying_successfully(const Ref<AVAudioPlayer>& p, bool ok) override;
  void audioPlayerDecodeErrorDidOccur_error(const Ref<AVAudioPlayer>& p, const Ref<NSError>& e) override;

  const Ref<QVStreamWrapper>& srcData() const { return srcData_; }
  const Ref<NSString>& srcUrl() const { return srcUrl_; }
  const Ref<NSString>& title() const { return title_; }
  bool loop() const { return loop_; }
  bool autoPlay() const { return autoPlay_; }
  bool controls() const { return controls_; }
  bool muted() const { return muted_; }
  const Ref<UIImage>& poster() const { return poster_; }
  const Ref<UIImage>& activeStatePoster() const { return activeStatePoster_; }
  const Ref<NSData>& audioData() const { return audioData_; }
  const Ref<NSURL>& audioFileUrl() const { return audioUrl_; }
  const Ref<UIImageView>& posterView() const { return posterView_; }
  Weak<AVAudioPlayerDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<AVAudioPlayerDelegate>& d) { delegate_ = d; }
  Weak<QVMediaBrowserReader> readingViewController() const { return reader_; }
  void setReadingViewController(const Weak<QVMediaBrowserReader>& r) { reader_ = r; }

 private:
  Ref<QVStreamWrapper> srcData_;
  Ref<NSString> srcUrl_, title_;
  bool loop_ = false, autoPlay_ = false, controls_ = false, muted_ = false;
  Ref<UIImage> poster_, activeStatePoster_;
  Ref<AVAudioPlayer> audioPlayer_;
  bool triedPlayer_ = false;
  Ref<NSData> audioData_;
  Ref<NSURL> audioUrl_;
  Ref<UIImageView> posterView_;
  Weak<AVAudioPlayerDelegate> delegate_;
  Weak<QVMediaBrowserReader> reader_;
};

// The panel of an audio element with controls: play and pause, a slider
// and the time line, in a popover at the element.
class AudioPlayerViewController : public QVViewController, public AVAudioPlayerDelegate {
  NS_CLASS(AudioPlayerViewController, QVViewController)
 public:
  static void registerMethods(NSMethodTable& t);
  // The interface file's builder ("AudioPlayerView").
  static void registerInterfaceFile();
  Ref<AudioPlayerViewController> initWithNibName_bundle_andAudioBrowser(const Ref<NSString>& nib, const id& bundle,
                                                                        const Ref<QVAudioBrowser>& browser);
  ~AudioPlayerViewController() override;

  void loadView() override;
  void viewDidLoad() override;
  void viewDidDisappear(bool animated) override;
  void viewDidUnload();
  bool supportsNightTheme() override { return true; }
  bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation o) override;

  void play();
  void onTimer(const Ref<NSTimer>& timer);
  void btnPlayClick(const id& sender);
  void btnPauseClick(const id& sender);
  void sdProgressValueChanged(const id& sender);
  void audioPlayerDidFinishPlaying_successfully(const Ref<AVAudioPlayer>& p, bool ok) override;
  void audioPlayerDecodeErrorDidOccur_error(const Ref<AVAudioPlayer>& p, const Ref<NSError>& e) override;

  const Ref<QVAudioBrowser>& audioBrowser() const { return audioBrowser_; }
  const Ref<NSTimer>& timer() const { return timer_; }
  // Outlets of the interface file.
  Ref<UIButton> btnPlay, btnPause;
  Ref<UIView> borderView;
  Ref<UILabel> lblTimeline, lblTitle;
  Ref<UISlider> sdProgress;

 private:
  void stopTimer();
  void showPlay();
  Ref<QVAudioBrowser> audioBrowser_;
  Ref<NSTimer> timer_;
};
