// The viewer of a picture that runs across two facing pages. On the page
// it lies over the whole picture with a small icon in the page's corner;
// when the picture is wide enough it splits it into this page's part and
// the other part, which is folded away along the seam and swings open while
// the viewer grows to full screen. Full screen it is a plain zoomable
// picture. No frame shadow, no title bar. Main thread.
#pragma once

#include "Classes/Reader/ImageBrowser/Header/QVImageBrowser.h"

class QVImageSpreadBrowser : public QVImageBrowser {
  NS_CLASS(QVImageSpreadBrowser, QVImageBrowser)
 public:
  Ref<QVImageSpreadBrowser> initWithFrame(CGRect frame);
  void initialize() override;
  // The picture is at least as wide, for its height, as the reading view
  // (and its page transform scales by a finite, positive amount).
  bool spreadActivity();
  // This page shows the picture's right part.
  bool topIsRightImage() const { return matrix().dx != 0; }
  void resetTopViewTransform(double scale);
  void resetBottomViewTransformToHide();
  void resetBottomViewTransformToShow();

  void didExitFullscreen() override;
  void didEnterFullscreen() override;
  void startFullScreen() override;
  void stopFullScreen() override;
  void prepareToFullScreen() override;
  void finishFromFullScreen() override;
  CGRect getInteractiveRect() const override;

  QV_PROPERTY(QVEMatrix, matrix, setMatrix)
  QV_PROPERTY(CGRect, pageFrame, setPageFrame, CGRectZero)
  QV_PROPERTY(CGRect, panelBounds, setPanelBounds, CGRectZero)
  QV_PROPERTY(Ref<UIImageView>, iconView, setIconView)
  QV_PROPERTY(CGRect, topFrame, setTopFrame, CGRectZero)
  QV_PROPERTY(CGRect, bottomFrame, setBottomFrame, CGRectZero)
  QV_PROPERTY(Ref<UIImageView>, topImageView, setTopImageView)
  QV_PROPERTY(Ref<UIImageView>, bottomImageView, setBottomImageView)

 private:
  void placeBottom(const CATransform3D& transform, double scale);
};
