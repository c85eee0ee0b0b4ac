// The circular progress indicator: a percentage in the middle of an orange
// ring (or a white pie) on a dark translucent disc, turning with the
// interface when laid straight on a window. Main thread.
#pragma once

#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/UIKit/Header/UILabel.h"
#include "Platform/UIKit/Header/UIView.h"

class QVCircleProgressView : public UIView {
  NS_CLASS(QVCircleProgressView, UIView)
 public:
  Ref<QVCircleProgressView> init() { return initWithFrame(CGRectMake(0, 0, 37, 37)); }
  Ref<QVCircleProgressView> initWithFrame(CGRect frame);
  float progress() const { return progress_; }
  void setProgress(float p);
  bool isAnnular() const { return isAnnular_; }
  void setIsAnnular(bool a) { isAnnular_ = a; }
  bool showBoundary() const { return showBoundary_; }
  void setShowBoundary(bool b) { showBoundary_ = b; }
  bool isPaused() const { return isPaused_; }
  float lineWidth() const { return lineWidth_; }
  void setLineWidth(float w) { lineWidth_ = w; }
  const Ref<UIImageView>& pauseView() const { return pauseView_; }
  void setPaused(bool paused);
  void setFailed(bool failed);
  void drawRect(CGRect rect) override;

 private:
  float progress_ = 0;
  bool isAnnular_ = false, showBoundary_ = false, isPaused_ = false;
  float lineWidth_ = 3;
  Ref<UIImageView> pauseView_;
};

class QVDownloadIndicator : public UIView {
  NS_CLASS(QVDownloadIndicator, UIView)
 public:
  Ref<QVDownloadIndicator> initWithFrame(CGRect frame);
  // The view's bounds; on a window it turns with the interface at once.
  Ref<QVDownloadIndicator> initWithView(const Ref<UIView>& view);
  ~QVDownloadIndicator() override;

  // A percent of 0 or more is taken; a negative one only refreshes.
  void show(float percent);
  void updateProgress();
  void setPaused(bool paused);
  void setFailed(bool failed);
  void setShowBoundary(bool b);
  void setLineWidth(float w);
  void setFont(const Ref<UIFont>& font) { progressLabel_->setFont(font); }
  void setTextColor(const Ref<UIColor>& colour) { progressLabel_->setTextColor(colour); }
  void setBackgroundRed(float v) { backgroundRed_ = v; }
  void setBackgroundGreen(float v) { backgroundGreen_ = v; }
  void setBackgroundBlue(float v) { backgroundBlue_ = v; }
  void setBackgroundAlpha(float v) { backgroundAlpha_ = v; }
  void deviceOrientationDidChange(const Ref<NSNotification>& note);
  void setTransformForCurrentOrientation(bool animated);

  float progress() const { return progress_; }
  CGAffineTransform rotationTransform() const { return rotationTransform_; }
  const Ref<QVCircleProgressView>& indicator() const { return indicator_; }
  const Ref<UILabel>& progressLabel() const { return progressLabel_; }
  const Ref<NSString>& labelText() const { return labelText_; }

  void layoutSubviews() override;
  void drawRect(CGRect rect) override;
  static void registerMethods(NSMethodTable& t);

 private:
  void observe();

  CGAffineTransform rotationTransform_ = CGAffineTransformIdentity;
  bool showBoundary_ = false;
  float progress_ = 0;
  float lineWidth_ = 3;
  float backgroundRed_ = 0.3f, backgroundGreen_ = 0.3f, backgroundBlue_ = 0.3f, backgroundAlpha_ = 0.7f;
  Ref<QVCircleProgressView> indicator_;
  Ref<UILabel> progressLabel_;
  Ref<NSString> labelText_;
};
