// The title bar at the bottom of a full-screen image viewer: the image's
// title and caption in book type, with a share and a collapse button in a
// column on the right. Main thread.
#pragma once

#include "Classes/BaseModule/Labels/Header/QVLabels.h"
#include "Classes/EngineBridge/Header/QVProperty.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UIView.h"

class QVImageTitleViewDatasource : public virtual NSProtocol {
 public:
  virtual Ref<NSString> mainTitle() = 0;
  virtual Ref<NSString> subTitle() = 0;
  virtual bool enableShare() = 0;
};

class QVImageTitleViewDelegate : public virtual NSProtocol {
 public:
  virtual void shareButtonClicked() = 0;
  virtual void collapseButtonClicked() = 0;
};

class QVImageTitleView : public UIView {
  NS_CLASS(QVImageTitleView, UIView)
 public:
  Ref<QVImageTitleView> initWithFrame(CGRect frame);
  // The bar's picture and the shadow above its top edge.
  void addShadowView();
  // Book fonts, white on clear, for a label of the bar.
  static void InitQVMultiFontLabel_fontsize(const Ref<QVMultiFontLabel>& label, double fontSize);
  // Fills and places labels and buttons and works out minHeight; without a
  // data source the bar keeps its layout.
  void layoutTitleViews();
  double getMinHeight() const { return minHeight(); }
  void shareButtonClick(const id& sender);
  void collapseButtonClick(const id& sender);

  Ref<QVImageTitleViewDatasource> datasource() const { return datasource_.lock(); }
  void setDatasource(const Weak<QVImageTitleViewDatasource>& d) { datasource_ = d; }
  Ref<QVImageTitleViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const Weak<QVImageTitleViewDelegate>& d) { delegate_ = d; }

  QV_PROPERTY(Ref<QVMultiFontLabel>, mainTitleLabel, setMainTitleLabel)
  QV_PROPERTY(Ref<QVMultiFontLabel>, subTitleLabel, setSubTitleLabel)
  QV_PROPERTY(Ref<UIButton>, shareButton, setShareButton)
  QV_PROPERTY(Ref<UIButton>, collapseButton, setCollapseButton)
  QV_PROPERTY(Ref<UIView>, lineView, setLineView)
  QV_PROPERTY(bool, titleCollapsed, setTitleCollapsed, false)
  QV_PROPERTY(double, minHeight, setMinHeight, 0)

 public:
  static void registerMethods(NSMethodTable& t);

 private:
  Weak<QVImageTitleViewDatasource> datasource_;
  Weak<QVImageTitleViewDelegate> delegate_;
};
