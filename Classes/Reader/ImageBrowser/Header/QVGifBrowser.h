// An animated GIF of a book page, on the page and full screen. Frames are
// decoded in batches of about 2 s of play or 10 MB of pixels on the
// browser's own serial queue while the GIF view shows the batch before; a GIF
// that fits one batch is decoded once and loops. Zoom is off. Main thread,
// but for the decoding.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "Classes/EngineBridge/Header/QVEPageObjectWrappers.h"
#include "Classes/EngineBridge/Header/QVEResultRecords.h"
#include "Classes/Reader/ImageBrowser/Header/QVImageBrowser.h"
#include "Platform/Foundation/Header/Dispatch.h"

class QVGifView;
class QVGifViewDelegate;

// Where the frames come from: the page's GIF element, or a test's frames.
// Called on the decode queue.
class QVGifFrameSource {
 public:
  virtual ~QVGifFrameSource() = default;
  virtual uint64_t frameCount() = 0;
  // nil for a frame that cannot be composed.
  virtual Ref<UIImage> frameImage(uint64_t index, double scale) = 0;
  // Milliseconds.
  virtual uint64_t frameDelay(uint64_t index) = 0;
};

class QVGifBrowser : public QVImageBrowser {
  NS_CLASS(QVGifBrowser, QVImageBrowser)
 public:
  static constexpr uint64_t kThresholdMemory = 10485760;
  static constexpr double kThresholdSeconds = 2.0;

  Ref<QVGifBrowser> initWithFrame_andQVEObjectInfo_gifWrapper(CGRect frame, const Ref<QVEHitTestObjectInfo>& info,
                                                              const Ref<QVEGifElementWrapper>& wrapper);
  // The same over any frame source.
  Ref<QVGifBrowser> initWithFrame_andQVEObjectInfo_frameSource(CGRect frame, const Ref<QVEHitTestObjectInfo>& info,
                                                               std::shared_ptr<QVGifFrameSource> source);
  ~QVGifBrowser() override;

  void initialize() override;
  void resetView() override;
  Ref<UIImage> getCurrentImage() override { return firstImage_; }
  Ref<NSString> mainTitle() override { return mainTitle_; }
  Ref<NSString> subTitle() override { return subTitle_; }

  void startAnimating() override;
  void pauseAnimating() override;
  void resumeAnimating() override;
  void stopAnimating();
  // Whether the frames are running now.
  bool isPlaying() const;
  void resetToInitStatus() override;
  void waitStopingThread();
  void resetGifInfoAsync();
  void setGifToView();
  void animationDidFinish();

  void prepareToFullScreen() override;
  void startFullScreen() override;
  void stopFullScreen() override;
  void finishFromFullScreen() override;

  const Ref<QVEGifElementWrapper>& gifElementWrapper() const { return wrapper_; }
  const Ref<QVGifView>& gifImageView() const { return player_; }
  const Ref<UIImage>& firstImage() const { return firstImage_; }
  const Ref<UIImageView>& firstImageView() const { return firstImageView_; }
  double scale() const { return scale_; }
  uint64_t frameCount() const { return frameCount_; }
  uint64_t startIndex() const;
  bool fetchAllOnce() const;
  // Frames of the batch waiting for the player (0 for none).
  size_t pendingFrames() const;
  // Batches decoded so far.
  uint64_t batchesDecoded() const;

 private:
  struct Batch {
    std::vector<Ref<UIImage>> images;
    std::vector<double> durations;
    double total = 0;
  };
  void decodeBatch(double frameScale);
  void setUp(const Ref<QVEHitTestObjectInfo>& info);

  Ref<QVEGifElementWrapper> wrapper_;
  std::shared_ptr<QVGifFrameSource> source_;
  Ref<QVGifView> player_;
  Ref<UIImage> firstImage_;
  Ref<UIImageView> firstImageView_;
  double scale_ = 0;
  uint64_t frameCount_ = 0;
  Ref<NSString> mainTitle_, subTitle_;
  dispatch_queue_t queue_;
  // Guards the batch, the next frame and fetchAllOnce; held for a whole
  // decode and for a hand-over to the player.
  mutable std::recursive_mutex lock_;
  uint64_t startIndex_ = 0;
  bool fetchAllOnce_ = false;
  std::optional<Batch> curGifInfo_;
  uint64_t batches_ = 0;
  std::shared_ptr<QVGifViewDelegate> playerDelegate_;
};
