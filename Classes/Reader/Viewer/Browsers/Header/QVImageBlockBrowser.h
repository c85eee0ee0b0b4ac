// The viewer of an image block: a picture with numbered callouts. On the
// page it covers the picture and a strip below it (previous, whole image,
// one button per callout, next); full screen it fits the picture with a
// darker bar at the bottom and the title bar above that. Choosing a callout
// zooms to it and opens its bubble; choosing it again or the whole-image
// button goes back. The reading controller drives the gestures. Main thread.
#pragma once

#include <cstdint>
#include <functional>

#include "Classes/Reader/ImageBrowser/Header/QVImageBrowser.h"
#include "Classes/Reader/Viewer/Header/QVImgBlockTitleView.h"

class QVImageBlockBrowser : public QVImageBrowser {
  NS_CLASS(QVImageBlockBrowser, QVImageBrowser)
 public:
  Ref<QVImageBlockBrowser> initWithFrame(CGRect frame);
  void initialize() override;
  void prepareImages();
  void setImageBlockRect(CGRect rect);
  void setNavigationRect(CGRect rect);
  void initNavigationPanel();
  void initFullNavigationPanel();
  void initImageBlock() override;
  double getTitlePanelBottomMargin() override;

  Ref<QVImgBlockTitleView> getBlockTitleViewByIndex(int64_t index) const;
  bool imageBlockIsExpand(int64_t index) const;
  int64_t getExpandIndex() override { return expandIndex_; }

  // Points in the browser's coordinates.
  bool pointOnImageBlockActiveArea(CGPoint point) override;
  int64_t getImageBlockIndexByPoint(CGPoint point) override;
  int64_t pointOnImageBlockTitleView(CGPoint point);
  int64_t pointOnImageBlockIndicatorView(CGPoint point);
  bool pointOnPrevImageButton(CGPoint point);
  bool pointOnNextImageButton(CGPoint point);
  bool pointOnInitImageButton(CGPoint point);

  void focusInImageBlock(int64_t index) override;
  void hideImageBlockTitleView(std::function<void()> completion) override;
  void setImageBlockNotExpand() override;
  void didExpandActionAtIndex(int64_t index) override;
  void updateBtnHighlight(int64_t index);
  void updateExpandStatus();
  void resetExpandStatus();
  void imageBlockTitlePrepareToZoom();
  void imageBlockTitleFinishFromZoom();
  void imageBlockTitleStopExpand();
  void setImageBlockTitleThumb(bool thumb);

  void prepareToZoom() override;
  void finishFromZoom() override;
  void prepareToFullScreen() override;
  void startFullScreen() override;
  void stopFullScreen() override;
  void finishFromFullScreen() override;
  void didExitFullscreen() override;
  void prepareToRotation() override;
  bool panAtState_beginPoint_currentPoint(UIGestureRecognizerState state, CGPoint begin, CGPoint current) override;
  void resetView() override;
  // The expanded callout's title and caption feed the title bar.
  Ref<NSString> mainTitle() override;
  Ref<NSString> subTitle() override;
  void movePanelViewToScrollView() override;
  void movePanelViewToClipView() override;

  int64_t expandIndex() const { return expandIndex_; }
  CGRect imageBlockRect() const { return imageBlockRect_; }
  CGRect navigationRect() const { return navigationRect_; }

  QV_PROPERTY(Ref<UIView>, navigationPanel, setNavigationPanel)
  QV_PROPERTY(Ref<UIView>, fullNavigationPanel, setFullNavigationPanel)
  QV_PROPERTY(Ref<UIView>, indicatorPanel, setIndicatorPanel)
  QV_PROPERTY(Ref<UIView>, fullIndicatorPanel, setFullIndicatorPanel)
  QV_PROPERTY(Ref<UIButton>, btnPrevBlock, setBtnPrevBlock)
  QV_PROPERTY(Ref<UIButton>, btnNextBlock, setBtnNextBlock)
  QV_PROPERTY(Ref<UIButton>, btnInitImage, setBtnInitImage)
  QV_PROPERTY(Ref<UIButton>, btnFullPrevBlock, setBtnFullPrevBlock)
  QV_PROPERTY(Ref<UIButton>, btnFullNextBlock, setBtnFullNextBlock)
  QV_PROPERTY(Ref<UIButton>, btnFullInitImage, setBtnFullInitImage)
  QV_PROPERTY(Ref<NSMutableDictionary>, btnBlocks, setBtnBlocks)
  QV_PROPERTY(Ref<NSMutableDictionary>, btnFullBlocks, setBtnFullBlocks)
  QV_PROPERTY(Ref<NSMutableDictionary>, titleViews, setTitleViews)

 private:
  // The callout's zoom; a scale that is not finite and positive is 1.
  double calloutScale(int64_t index);
  Ref<UIButton> numberedButton(const Ref<NSMutableDictionary>& table, int64_t index) const;
  int64_t calloutCount() const;
  int64_t expandIndex_ = -1;
  CGRect imageBlockRect_ = CGRectZero;
  CGRect navigationRect_ = CGRectZero;
};
