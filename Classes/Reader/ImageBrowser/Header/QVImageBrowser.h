// One interactive image of a book page: on the page with a drop shadow, and
// lifted full screen with pinch and double-tap zoom and a title panel with
// share and collapse buttons. The base of the GIF, image-block, gallery and
// spread browsers, which override the hooks. Main thread.
#pragma once

#include <cstdint>
#include <functional>

#include "Classes/Reader/Viewer/Header/QVImageBrowserObject.h"
#include "Classes/Reader/Viewer/Header/QVImageTitleView.h"
#include "Classes/Reader/Viewer/Header/QVReadingImageModel.h"
#include "Classes/Reader/Viewer/Header/ReadingPageHitTargets.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UIGestureRecognizer.h"
#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/UIKit/Header/UIScrollView.h"

class QVImageBrowser;

class QVImageBrowserDelegate : public virtual NSProtocol {
 public:
  virtual void imageBrowserShouldClose() {}
  virtual void imageBrowserShouldShare() {}
  virtual void imageBrowserDidEnterFullscreen() {}
  virtual void imageBrowserDidExitFullscreen() {}
};

class QVImageBrowser : public UIView,
                       public QVImageTitleViewDatasource,
                       public QVImageTitleViewDelegate,
                       public QVImageBrowserObjectDatasource,
                       public ReadingPageImageBrowser {
  NS_CLASS(QVImageBrowser, UIView)
 public:
  Ref<QVImageBrowser> initWithFrame(CGRect frame);
  ~QVImageBrowser() override;

  virtual void initialize();
  virtual void prepareToShow();
  virtual void resetView();
  void setFrame_forThumb(CGRect frame, bool thumb);
  void setIsBigShadow(bool big);
  void setShadowAlpha(double alpha);

  // Full screen, in the reading screen's order.
  virtual void prepareToFullScreen();
  virtual void startFullScreen();
  virtual void stopFullScreen();
  virtual void finishFromFullScreen();

  // Gestures, points in the browser's coordinates.
  void zoom(const Ref<UIPinchGestureRecognizer>& pinch);
  void toggleZoom(CGPoint point);
  bool pointOnCloseButton(CGPoint point);
  void toggleTitle(CGPoint point);
  bool canScroll() const { return zoomScale_ > 1; }
  bool isRotated90Deg() const;
  CGRect getInteractiveRect() const override { return bounds(); }
  CGRect browserClipBox() override { return clipBox_; }
  uint64_t imageModelObjType() override { return imageModel_ ? imageModel_->objType() : 0; }
  bool subView_containsPoint(const Ref<UIView>& view, CGPoint point);
  bool viewIsVisible(const Ref<UIView>& view);

  // Text, footnotes and links inside the picture, from the image model;
  // points on the page that holds the browser.
  Ref<QVETextContentData> getSelectRectArrWithPoint(CGPoint point) override;
  Ref<QVETextContentData> getSelectRectArrWithBeginPoint_andEndPoint(CGPoint begin, CGPoint end) override;
  Ref<QVEHitTestObjectInfo> hitTestWithPoint(CGPoint point) override;
  Ref<QVELinkInfo> hitTestLinkWithPoint(CGPoint point) override;

  // Titles and sharing.
  Ref<NSString> mainTitle() override;
  Ref<NSString> subTitle() override;
  bool enableShare() override;
  void shareButtonClicked() override;
  void collapseButtonClicked() override;
  virtual Ref<UIImage> getCurrentImage();
  Ref<NSString> getCurrentMainTitle() { return mainTitle(); }
  Ref<NSString> getCurrentSubTitle() { return subTitle(); }
  int64_t getChildCount() const;
  void showTitle();
  void hideTitle();
  void hideTitleNoAnimation();
  void toggleCollapseTitle();
  void updateTitlePanel() { updateTitlePanelAnimated(false); }
  void updateTitlePanelAnimated(bool animated);
  void layoutSubviews() override;

  bool superViewIsThumb() override { return isThumb_; }
  CGSize superViewSize() override { return clipView_ ? clipView_->bounds().size : CGSizeZero; }

  // Hooks.
  virtual void initImageBlock() {}
  virtual double getTitlePanelBottomMargin() { return 0; }
  virtual bool panAtState_beginPoint_currentPoint(UIGestureRecognizerState, CGPoint, CGPoint) { return false; }
  virtual bool isReachSideSwipLeft(bool) { return false; }
  virtual bool pointOnImageBlockActiveArea(CGPoint) { return false; }
  virtual int64_t getImageBlockIndexByPoint(CGPoint) { return -1; }
  virtual int64_t getExpandIndex() { return -1; }
  virtual void focusInImageBlock(int64_t) {}
  virtual void setImageBlockNotExpand() {}
  virtual void didExpandActionAtIndex(int64_t) {}
  virtual void hideImageBlockTitleView(std::function<void()>) {}
  virtual void prepareToRotation() {}
  virtual void startAnimating() {}
  virtual void pauseAnimating() {}
  virtual void resumeAnimating() {}
  virtual void resetToInitStatus() {}

  // Around a zoom.
  virtual void prepareToZoom();
  virtual void finishFromZoom();
  virtual void movePanelViewToScrollView();
  virtual void movePanelViewToClipView();
  // What setFrame_forThumb and prepareToShow tell the delegate.
  virtual void didEnterFullscreen();
  virtual void didExitFullscreen();

  Weak<QVImageBrowserDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<QVImageBrowserDelegate>& d) { delegate_ = d; }
  const Ref<QVReadingImageModel>& imageModel() const { return imageModel_; }
  void setImageModel(const Ref<QVReadingImageModel>& m) { imageModel_ = m; }
  const Ref<QVImageBrowserObject>& imageObj() const { return imageObj_; }
  bool isThumb() const { return isThumb_; }
  void setIsThumb(bool t) { isThumb_ = t; }
  void setImageObj(const Ref<QVImageBrowserObject>& o) { imageObj_ = o; }
  void setZoomScale(double s) { zoomScale_ = s; }
  void setShadowWidth(double w) { shadowWidth_ = w; }
  void setTitlePanel(const Ref<QVImageTitleView>& t) { titlePanel_ = t; }
  double zoomScale() const { return zoomScale_; }
  bool enableZoom() const { return enableZoom_; }
  void setEnableZoom(bool e) { enableZoom_ = e; }
  bool resetImageFrame() const { return resetImageFrame_; }
  void setResetImageFrame(bool r) { resetImageFrame_ = r; }
  const Ref<UIView>& clipView() const { return clipView_; }
  const Ref<UIImageView>& shadowView() const { return shadowView_; }
  double shadowWidth() const { return shadowWidth_; }
  bool isBigShadow() const { return isBigShadow_; }
  double shadowAlpha() const { return shadowAlpha_; }
  const Ref<QVImageTitleView>& titlePanel() const { return titlePanel_; }
  const Ref<UIButton>& expandButton() const { return expandButton_; }
  Ref<UIView> oldView() const { return oldView_.lock(); }
  void setOldView(const Ref<UIView>& v) { oldView_ = v; }
  CGRect oldFrame() const { return oldFrame_; }
  void setOldFrame(CGRect f) { oldFrame_ = f; }
  CGRect clipBox() const { return clipBox_; }
  void setClipBox(CGRect c) { clipBox_ = c; }
  const Ref<UIScrollView>& curScrollView() const { return curScrollView_; }
  const Ref<UIView>& curScrollViewChild() const { return curScrollViewChild_; }
  CGPoint btnRectInset() const { return btnRectInset_; }
  void setBtnRectInset(CGPoint p) { btnRectInset_ = p; }

  static void registerMethods(NSMethodTable& t);

 protected:
  void tellFullscreenState();

 private:
  Ref<UIImage> shadowImage() const;

  Weak<QVImageBrowserDelegate> delegate_;
  Ref<QVReadingImageModel> imageModel_;
  Ref<QVImageBrowserObject> imageObj_;
  bool isThumb_ = true;
  double zoomScale_ = 1;
  bool enableZoom_ = true;
  bool resetImageFrame_ = true;
  Ref<UIView> clipView_;
  Ref<UIImageView> shadowView_;
  double shadowWidth_ = 19;
  bool isBigShadow_ = false;
  double shadowAlpha_ = 1;
  Ref<QVImageTitleView> titlePanel_;
  Ref<UIButton> expandButton_;
  Weak<UIView> oldView_;
  CGRect oldFrame_ = CGRectZero;
  CGRect clipBox_ = CGRectZero;
  Ref<UIScrollView> curScrollView_;
  Ref<UIView> curScrollViewChild_;
  CGPoint btnRectInset_ = CGPointMake(-10, -10);
};
