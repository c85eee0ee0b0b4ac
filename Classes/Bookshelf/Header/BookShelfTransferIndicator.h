// The transfer badges laid over a shelf cover. The download badge veils
// the part of the cover not yet downloaded, fills a green disc from the
// bottom as the download goes on and runs an arrow down through it while
// active; the upload badge shows a blue disc with an arrow running up.
// Main thread.
#pragma once

#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/UIKit/Header/UIView.h"

class BookShelfUploadIndicator : public UIView {
  NS_CLASS(BookShelfUploadIndicator, UIView)
 public:
  Ref<BookShelfUploadIndicator> initWithFrame(CGRect frame);
  void startAnimation();
  // The running pass ends, then the arrow stands in the middle.
  void stopAnimation();
  bool animating() const { return animating_; }

  const Ref<UIView>& backBageView() const { return backBageView_; }
  const Ref<UIView>& frontBageView() const { return frontBageView_; }
  const Ref<UIView>& arrowView() const { return arrowView_; }
  const Ref<UIImageView>& arrowImageView() const { return arrowImageView_; }

 protected:
  virtual bool isDownload() const { return false; }
  void setup();
  void doAnimation();
  void centreArrow();

  bool animating_ = false;
  Ref<UIView> backBageView_, frontBageView_, arrowView_;
  Ref<UIImageView> arrowImageView_;
};

class BookShelfDownloadIndicator : public BookShelfUploadIndicator {
  NS_CLASS(BookShelfDownloadIndicator, BookShelfUploadIndicator)
 public:
  Ref<BookShelfDownloadIndicator> initWithFrame(CGRect frame);
  float progress() const { return progress_; }
  // Clamped to 0..1.
  void setProgress(float progress);
  const Ref<UIView>& blackView() const { return blackView_; }

 protected:
  bool isDownload() const override { return true; }
  void updateProgress();

 private:
  friend class BookShelfUploadIndicator;
  float progress_ = 0;
  Ref<UIView> blackView_;
};
