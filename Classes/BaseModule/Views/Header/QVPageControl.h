// A row of dots showing the current page of a small set; a touch on the
// row picks the page under it. Main thread.
#pragma once

#include "Platform/UIKit/Header/UIView.h"

class QVPageControl;

class PageControlDelegate : public virtual NSProtocol {
 public:
  virtual void pageControlPageDidChange(const Ref<QVPageControl>& /*control*/) {}
};

class QVPageControl : public UIView {
  NS_CLASS(QVPageControl, UIView)
 public:
  Ref<QVPageControl> init() { return initWithFrame(CGRectZero); }
  Ref<QVPageControl> initWithFrame(CGRect frame);

  NSInteger currentPage() const { return currentPage_; }
  // Clamped to [0, pages - 1]: -1 when there are no pages.
  void setCurrentPage(NSInteger page);
  NSInteger numberOfPages() const { return numberOfPages_; }
  void setNumberOfPages(NSInteger count);
  // These setters do not redraw.
  const Ref<UIColor>& dotColorCurrentPage() const { return dotColorCurrentPage_; }
  void setDotColorCurrentPage(const Ref<UIColor>& c) { dotColorCurrentPage_ = c; }
  const Ref<UIColor>& dotColorOtherPage() const { return dotColorOtherPage_; }
  void setDotColorOtherPage(const Ref<UIColor>& c) { dotColorOtherPage_ = c; }
  double dotDiameter() const { return dotDiameter_; }
  void setDotDiameter(double d) { dotDiameter_ = d; }
  double dotSpacer() const { return dotSpacer_; }
  void setDotSpacer(double s) { dotSpacer_ = s; }
  Weak<PageControlDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<PageControlDelegate>& d) { delegate_ = d; }

  void drawRect(CGRect rect) override;
  void touchesBegan_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>& event) override;
  // The touch handling at a point of the control.
  void touchAtPoint(CGPoint point);

 private:
  NSInteger currentPage_ = 0;
  NSInteger numberOfPages_ = 0;
  Ref<UIColor> dotColorCurrentPage_;
  Ref<UIColor> dotColorOtherPage_;
  Weak<PageControlDelegate> delegate_;
  double dotDiameter_ = 5;
  double dotSpacer_ = 7;
};
