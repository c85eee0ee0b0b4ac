// A book's video element on its page: the poster and a play button; a tap
// plays it inline in its box, a pinch full screen. The video is taken out
// of the book into "VideoCache" first (large seekable ones in the
// background, with progress). Main thread.
#pragma once

#include "Classes/EngineBridge/Header/QVEResultRecords.h"
#include "Classes/EngineBridge/Header/QVStreamWrapper.h"
#include "Classes/Reader/Viewer/Media/Header/MediaCache.h"
#include "Platform/Media/Header/MediaPlayer.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UIImageView.h"

// What a media browser tells the reader that keeps it as its current one.
class QVMediaBrowserReader : public virtual NSProtocol {
 public:
  // The browser at that address is going: forget it if it is the current one.
  virtual void mediaBrowserWillGo(const NSObject* browser) = 0;
};

class QVVideoBrowser : public UIView {
  NS_CLASS(QVVideoBrowser, UIView)
 public:
  static void registerMethods(NSMethodTable& t);
  Ref<QVVideoBrowser> initWithFrame_andQVEObjectInfo(CGRect frame, const Ref<QVEHitTestObjectInfo>& info);
  ~QVVideoBrowser() override;

  void setFrame(CGRect frame) override;
  CGRect orginalFrame() const { return orginalFrame_; }
  void setOrginalFrame(CGRect frame);
  void resetFrame() { setFrame(orginalFrame_); }
  void setShadowForImageView(const Ref<UIImageView>& view);
  void onPlayButtonClick(const id& sender);
  void addToReadingPageAndPlay(bool fullScreen);
  // temporary folder / "VideoCache" / the path; nil when the path leaves it.
  static Ref<NSString> videoUrl(const Ref<NSString>& src);
  // Only a large video that can seek is copied in the background.
  static bool extractsInBackground(uint64_t length, bool seekable) {
    return length > MediaCache::kVideoSyncLimit && seekable;
  }
  void pause();
  void resetMediaPalyer();
  void airPlayVideoActiveDidChange() {}

  const Ref<QVStreamWrapper>& srcData() const { return srcData_; }
  const Ref<NSString>& srcUrl() const { return srcUrl_; }
  const Ref<NSString>& title() const { return title_; }
  bool loop() const { return loop_; }
  bool autoPlay() const { return autoPlay_; }
  bool controls() const { return controls_; }
  bool muted() const { return muted_; }
  const Ref<UIImage>& poster() const { return poster_; }
  const Ref<MPMoviePlayerController>& mediaPlayer() const { return mediaPlayer_; }
  const Ref<UIButton>& playBtn() const { return playBtn_; }
  const Ref<NSURL>& videoFileUrl() const { return videoFileUrl_; }
  const Ref<UIImageView>& posterView() const { return posterView_; }
  bool isBigShadow() const { return isBigShadow_; }
  void setIsBigShadow(bool b);
  Weak<QVMediaBrowserReader> readingViewController() const { return reader_; }
  void setReadingViewController(const Weak<QVMediaBrowserReader>& r) { reader_ = r; }
  // Copies made from the book so far (tests).
  int extractions() const { return extractions_; }

 private:
  void startPlayback(bool fullScreen);
  void showFailure();

  CGRect orginalFrame_ = CGRectZero;
  Ref<QVStreamWrapper> srcData_;
  Ref<NSString> srcUrl_, title_;
  bool loop_ = false, autoPlay_ = false, controls_ = false, muted_ = false;
  Ref<UIImage> poster_;
  Ref<MPMoviePlayerController> mediaPlayer_;
  Ref<UIButton> playBtn_;
  Ref<NSURL> videoFileUrl_;
  Ref<UIImageView> posterView_, shadowView_;
  bool isBigShadow_ = false;
  bool extracting_ = false;
  int extractions_ = 0;
  Weak<QVMediaBrowserReader> reader_;
};
