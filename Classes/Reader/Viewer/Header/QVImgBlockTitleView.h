// One callout of an image block over the block's image: a numbered badge at
// the callout's target and, while the callout is open, a bubble with its
// rendered title pointing at the target, with a ring around it. The view
// covers the image in the image's own coordinates, so it follows every zoom.
// Main thread.
#pragma once

#include <cstdint>

#include "Classes/EngineBridge/Header/QVEPageObjectWrappers.h"
#include "Classes/EngineBridge/Header/QVProperty.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/UIKit/Header/UIView.h"

class QVImgBlockTitleView : public UIView {
  NS_CLASS(QVImgBlockTitleView, UIView)
 public:
  ~QVImgBlockTitleView() override;
  Ref<QVImgBlockTitleView> initWithFrame(CGRect frame);

  // Builds badge, ring and bubble; once, after the title page and the
  // callout record are set.
  void prepareImageBlockView(int64_t index);
  // Within 20 points of the badge, shown or not.
  bool pointOnImageBlockTitleView(CGPoint point) const;
  void setExpand(bool expand);
  void setExpandAnimated(bool expand);
  // The small on-page badge or the full-screen one, about the same centre.
  void setThumb(bool thumb);
  void prepareToZoom();
  void finishFromZoom();
  void layoutSubviews() override;

  Ref<QVEFlexPageWrapper> titlePageWrapper() const { return titlePageWrapper_.lock(); }
  void setTitlePageWrapper(const Weak<QVEFlexPageWrapper>& w) { titlePageWrapper_ = w; }
  bool thumb() const { return thumb_; }
  bool expand() const { return expand_; }

  QV_PROPERTY(Ref<QVECalloutInfo>, calloutInfo, setCalloutInfo)
  QV_PROPERTY(CGPoint, targetCenter, setTargetCenter, CGPointZero)
  QV_PROPERTY(Ref<UIButton>, btnTarget, setBtnTarget)
  QV_PROPERTY(Ref<UIView>, totalTitleView, setTotalTitleView)
  QV_PROPERTY(Ref<UIButton>, titleView, setTitleView)
  QV_PROPERTY(Ref<UIImageView>, circleTargetView, setCircleTargetView)

 public:
  // Where the bubble went when it was built.
  bool bubbleAbove() const { return above_; }
  bool bubbleExtendsLeft() const { return left_; }

 private:
  Weak<QVEFlexPageWrapper> titlePageWrapper_;
  bool thumb_ = true;
  bool expand_ = false;
  bool above_ = true;
  bool left_ = false;
};
