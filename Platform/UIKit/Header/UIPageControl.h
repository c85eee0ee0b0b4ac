// UIPageControl: a row of dots, the current page's filled. A tap on the
// right of the current dot goes a page on, on the left a page back, and
// sends ValueChanged when the page did change.
#pragma once

#include "Platform/UIKit/Header/UIControl.h"

class UIPageControl : public UIControl {
  NS_CLASS(UIPageControl, UIControl)
 public:
  Ref<UIPageControl> init() { return initWithFrame(CGRectZero); }
  Ref<UIPageControl> initWithFrame(CGRect frame);

  NSInteger numberOfPages() const { return pages_; }
  void setNumberOfPages(NSInteger n);
  // Clamped to the pages.
  NSInteger currentPage() const { return current_; }
  void setCurrentPage(NSInteger page);
  bool hidesForSinglePage() const { return hidesForSingle_; }
  void setHidesForSinglePage(bool h);
  // With deferral the dots keep the old page after a tap until
  // updateCurrentPageDisplay.
  bool defersCurrentPageDisplay() const { return defers_; }
  void setDefersCurrentPageDisplay(bool d) { defers_ = d; }
  void updateCurrentPageDisplay();
  Ref<UIColor> pageIndicatorTintColor() const { return dotColor_; }
  void setPageIndicatorTintColor(const Ref<UIColor>& c);
  Ref<UIColor> currentPageIndicatorTintColor() const { return currentColor_; }
  void setCurrentPageIndicatorTintColor(const Ref<UIColor>& c);
  CGSize sizeForNumberOfPages(NSInteger pageCount) const;

  void drawRect(CGRect rect) override;
  CGSize sizeThatFits(CGSize size) override;
  void endTrackingWithTouch_withEvent(const Ref<UITouch>& touch, const Ref<UIEvent>& event) override;
  static void registerMethods(NSMethodTable& t);

 private:
  void refreshHidden();
  NSInteger pages_ = 0, current_ = 0, shown_ = 0;
  bool hidesForSingle_ = false;
  bool defers_ = false;
  Ref<UIColor> dotColor_, currentColor_;
};
