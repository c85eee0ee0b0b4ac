// A horizontally paged container of whole screens: the page controllers'
// views sit side by side, one shows at a time, and pages change by an
// animated slide on request or by a one-finger drag (with flick detection
// and rubber-banding at the ends). Appearance calls go to the pages; a
// subclass may take over drags through the hooks. Main thread.
#pragma once

#include <functional>

#include "Classes/Reader/SettingBase/Header/QVForSettingViewController.h"
#include "Platform/UIKit/Header/UIGestureRecognizer.h"

// One drag sample: absolute time in seconds and the point.
class TimePointPair : public NSObject {
  NS_CLASS(TimePointPair, NSObject)
 public:
  static Ref<TimePointPair> timePointWithTime_andPoint(double time, CGPoint point);
  double time() const { return time_; }
  CGPoint point() const { return point_; }
  // "%.2f %.2f %.2f": time, x, y.
  Ref<NSString> description() const override;

 private:
  double time_ = 0;
  CGPoint point_{};
};

// Holds one page's view; while a slide runs, the page is rasterized and
// under a clear black mask.
class QVMultiPageWrapperView : public UIView {
  NS_CLASS(QVMultiPageWrapperView, UIView)
 public:
  Ref<QVMultiPageWrapperView> initWithPage_type(const Ref<UIView>& page, NSInteger type);
  Ref<UIView> contentView() const { return contentView_; }
  NSInteger type() const { return type_; }
  Ref<UIView> maskView() const { return maskView_; }
  void prepareForAnimation();
  void endAnimation();

 private:
  Ref<UIView> contentView_;
  Ref<UIView> maskView_;
  NSInteger type_ = 0;
};

class QVMultiPageScrollViewController : public QVForSettingViewController {
  NS_CLASS(QVMultiPageScrollViewController, QVForSettingViewController)
 public:
  Ref<QVMultiPageScrollViewController> initWithPages_pageSize(const Ref<NSArray>& pages, CGSize size);
  Ref<QVMultiPageScrollViewController> initWithPages_pageSize_containerInsets(const Ref<NSArray>& pages, CGSize size,
                                                                              UIEdgeInsets insets);

  const Ref<NSArray>& pageControllers() const { return pageControllers_; }
  const Ref<NSMutableArray>& pageWrappers() const { return pageWrappers_; }
  const Ref<UIView>& containerView() const { return containerView_; }
  const Ref<UIPanGestureRecognizer>& panGesture() const { return panGesture_; }
  CGSize pageSize() const { return pageSize_; }
  UIEdgeInsets containerInsets() const { return containerInsets_; }
  bool bSupportPanBack() const { return bSupportPanBack_; }
  void setBSupportPanBack(bool b) { bSupportPanBack_ = b; }

  NSInteger selectedIndex() const { return currentPage_; }
  void setSelectedIndex(NSInteger index) { setSelectedIndex_withCompletion(index, nullptr); }
  void setSelectedIndex_withCompletion(NSInteger index, std::function<void()> completion);
  Ref<UIViewController> selectedViewController() const;
  // The page, or its top controller when it is a navigation controller.
  Ref<UIViewController> selectedTopViewController() const;
  void enableScroll(bool enabled);

  void relayout() { relayoutWithOffset_animateTime(0, 0); }
  void relayoutWithOffset_animateTime(double offset, double time) {
    relayoutWithOffset_animateTime_easeInOut_withCompletion(offset, time, false, nullptr);
  }
  void relayoutWithOffset_animateTime_easeInOut_withCompletion(double offset, double time, bool easeInOut,
                                                               std::function<void()> completion);
  void resetPagePosAnimated() { resetPagePosAnimatedWithScale_easeInOut_withCompletion(1.0, false, nullptr); }
  void resetPagePosAnimatedWithScale_easeInOut_withCompletion(double scale, bool easeInOut,
                                                              std::function<void()> completion);
  void prepareLayout();
  void changeCurrentPageFrom_to_userOperation(NSInteger from, NSInteger to, bool userOperation);

  // ---- hooks, empty here
  virtual void onSelectIndexChange() {}
  virtual void refreshCurrentpPage() {}
  virtual bool shouldHandlePanGestrueWithBeginPoint_currentPoint(CGPoint, CGPoint) { return false; }
  virtual void onPanGesture_outside(const Ref<UIGestureRecognizer>&, double) {}
  virtual void onPanGestureEnded_timePointQueue(const Ref<UIGestureRecognizer>&, const Ref<NSMutableArray>&) {}

  bool gestureRecognizer_shouldReceiveTouch(const Ref<UIGestureRecognizer>& recognizer,
                                            const Ref<UITouch>& touch) override;
  void onPanGesture(const Ref<UIGestureRecognizer>& recognizer);

  void viewDidLoad() override;
  void viewDidUnload() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void didRotateFromInterfaceOrientation(UIInterfaceOrientation from) override;

  // The page-slide time for one page: 0.4 s on iPad, 0.25 s elsewhere.
  static double slideFactor();

 protected:
  static void registerMethods(NSMethodTable& t);
  // Subclasses choosing another first page set this after the view loads.
  NSInteger currentPage_ = -1;

 private:
  static Ref<UIViewController> topOf(const Ref<UIViewController>& page);
  Ref<NSArray> pageControllers_;
  Ref<NSMutableArray> pageWrappers_;
  Ref<NSMutableArray> pageMasks_;
  CGSize pageSize_{};
  UIEdgeInsets containerInsets_{0, 0, 0, 0};
  Ref<UIView> containerView_;
  Ref<UIPanGestureRecognizer> panGesture_;
  bool bSupportPanBack_ = false;
};
