// One image inside a viewer: a clipping panel that holds the image view,
// placed for the page (only the part the page shows, at the page's scale),
// for full screen (the whole image fitted) and while zooming. Main thread.
#pragma once

#include <cstdint>

#include "Classes/Reader/Viewer/Header/QVReadingImageModel.h"
#include "Classes/EngineBridge/Header/QVProperty.h"
#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/UIKit/Header/UIView.h"

// The viewer that holds the object.
class QVImageBrowserObjectDatasource : public virtual NSProtocol {
 public:
  // The viewer sits on the page.
  virtual bool superViewIsThumb() = 0;
  // The area the panel lives in.
  virtual CGSize superViewSize() = 0;
};

class QVImageBrowserObject : public NSObject {
  NS_CLASS(QVImageBrowserObject, NSObject)
 public:
  Ref<QVImageBrowserObject> initWithImageModel_childIndex(const Ref<QVReadingImageModel>& model,
                                                          int64_t childIndex);

  Ref<QVImageBrowserObjectDatasource> datasource() const { return datasource_.lock(); }
  void setDatasource(const Weak<QVImageBrowserObjectDatasource>& d) { datasource_ = d; }

  // Places panel and image for the viewer's state.
  void updatePanelViews();
  // Gives the view the size and puts its own point (cx, cy) at the middle of
  // the container, then keeps the container covered (or the view centred)
  // on each axis; on the page the frame is whole points.
  void resetViewFrame_newCenter_newSize_superSize(const Ref<UIView>& view, CGPoint center, CGSize size,
                                                  CGSize superSize);
  // Zooms to scale x initScale around a point of the image.
  void focusInInitImage_scale(CGPoint point, double scale);
  // Scales the panel by the factor around a point of the panel.
  void focusInPanelView_scale(CGPoint point, double scale);
  // Size and centre as given (a pinch follows the fingers); clamped with
  // needLayout.
  void focusInPanelView_newCenter_needLayout(CGSize size, CGPoint center, bool needLayout);
  void setPanelFrame(CGRect frame);

  CGSize imageSize() const;
  // A scale that is not finite and positive (an empty image or box) is 1.
  double initScale();
  CGSize initSize();
  CGSize thumbSize();
  CGPoint thumbCenter();

  QV_PROPERTY(Ref<QVReadingImageModel>, imageModel, setImageModel)
  QV_PROPERTY(int64_t, childIndex, setChildIndex, 0)
  QV_PROPERTY(CGRect, boundingBox, setBoundingBox, CGRectZero)
  QV_PROPERTY(CGRect, clipBox, setClipBox, CGRectZero)
  QV_PROPERTY(Ref<UIView>, panelView, setPanelView)
  QV_PROPERTY(Ref<UIImageView>, imageView, setImageView)

 private:
  bool isThumb();
  CGSize containerSize();
  CGRect clamped(CGRect frame, CGSize container) const;
  Weak<QVImageBrowserObjectDatasource> datasource_;
};
