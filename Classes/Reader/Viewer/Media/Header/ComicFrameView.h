// Frame-by-frame comics: one frame of a page image at a time, enlarged to
// fit the view, and a window that slides and resizes from frame to frame
// (the old page fades out when the next frame is on another page).
#pragma once

#include <cstdint>

#include "Platform/Foundation/Header/NSArray.h"
#include "Platform/UIKit/Header/UIGestureRecognizer.h"
#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/UIKit/Header/UIScrollView.h"

class ComicFrameViewDataSource : public virtual NSProtocol {
 public:
  virtual int64_t comicFrameViewTotalFrameCount() = 0;
  virtual Ref<UIImage> comicFrameViewGetImageForFrame(int64_t index) = 0;
  // In the image's units; empty when the book has no such frame.
  virtual CGRect comicFrameViewGetRectForFrame(int64_t index) = 0;
  virtual bool comicFrameViewCompareImageForFrame_andFrame(int64_t a, int64_t b) = 0;
};

class ComicFrameViewDelegate : public virtual NSProtocol {
 public:
  virtual void comicFrameClearAll() = 0;
  virtual void comicFrameOnTapGesture(const Ref<UIGestureRecognizer>& g) = 0;
  virtual void comicFrameOnDoubleTapGesture(const Ref<UIGestureRecognizer>& g) = 0;
  virtual void comicFrameOnPanGesture(const Ref<UIGestureRecognizer>& g) = 0;
  virtual void comicFrameOnLongPressGesture(const Ref<UIGestureRecognizer>& g) = 0;
};

class ComicFrameView : public UIView, public UIScrollViewDelegate {
  NS_CLASS(ComicFrameView, UIView)
 public:
  static constexpr double kMaxFrameScale = 1.4;
  static constexpr double kSwitchDuration = 0.7;

  static void registerMethods(NSMethodTable& t);
  Ref<ComicFrameView> initWithFrame(CGRect frame);

  Weak<ComicFrameViewDataSource> dataSource() const { return dataSource_; }
  void setDataSource(const Weak<ComicFrameViewDataSource>& d) { dataSource_ = d; }
  Weak<ComicFrameViewDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<ComicFrameViewDelegate>& d) { delegate_ = d; }

  int64_t currentFrameIndex() const { return currentFrameIndex_; }
  void setCurrentFrameIndex(int64_t index);
  void switchComicFrame(int64_t index);
  void setFrame(CGRect frame) override;
  void shakeImageFrame();
  bool tryResetZoom();
  void enableNormalGesturesAtZoom(double scale);

  void onTapGesture(const Ref<UIGestureRecognizer>& g);
  void onDoubleTapGesture(const Ref<UIGestureRecognizer>& g);
  void onPanGesture(const Ref<UIGestureRecognizer>& g);
  void onLongPressGesture(const Ref<UIGestureRecognizer>& g);

  Ref<UIView> viewForZoomingInScrollView(const Ref<UIScrollView>&) override { return imgContainer_; }
  void scrollViewWillBeginZooming_withView(const Ref<UIScrollView>&, const Ref<UIView>&) override;
  void scrollViewDidEndZooming_withView_atScale(const Ref<UIScrollView>&, const Ref<UIView>&, CGFloat) override;
  void scrollViewDidZoom(const Ref<UIScrollView>&) override;

  const Ref<UIScrollView>& scrollContainer() const { return scrollContainer_; }
  const Ref<UIView>& imgContainer() const { return imgContainer_; }
  const Ref<UIImageView>& imgView() const { return imgView_; }
  const Ref<NSArray>& normalGestureRecognizers() const { return normalGestureRecognizers_; }
  // The fading picture of the last page while a switch runs (tests).
  const Ref<UIImageView>& snapshotView() const { return snapshot_; }

 private:
  static bool animationOn();
  Weak<ComicFrameViewDataSource> dataSource_;
  Weak<ComicFrameViewDelegate> delegate_;
  int64_t currentFrameIndex_ = -1;
  Ref<UIScrollView> scrollContainer_;
  Ref<UIView> imgContainer_;
  Ref<UIImageView> imgView_;
  Ref<NSArray> normalGestureRecognizers_;
  Ref<UIImageView> snapshot_;
  bool built_ = false;
};
