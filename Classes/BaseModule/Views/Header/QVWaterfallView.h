// A scroll view that lays item views out in columns, each new item under
// the lowest column, with a header the owner places and a footer under the
// items. Its scroll-view delegate supplies items and metrics and must also
// answer QVWaterfallViewDelegate. No reuse pool: every layout pass asks for
// every item's view. Main thread.
#pragma once

#include "Platform/UIKit/Header/UIGestureRecognizer.h"
#include "Platform/UIKit/Header/UIScrollView.h"

class QVWaterfallView;

// All measures in points.
class QVWaterfallViewDelegate : public virtual NSProtocol {
 public:
  virtual NSInteger numberOfWaterfallView(const Ref<QVWaterfallView>& view) = 0;
  virtual Ref<UIView> waterfallView_cellForIndex(const Ref<QVWaterfallView>& view, NSInteger index) = 0;
  virtual double waterfallView_heightForItemAtIndex(const Ref<QVWaterfallView>& view, NSInteger index) = 0;
  virtual double waterfallviewItemWith() = 0;
  virtual NSInteger waterfallViewColumnCount() = 0;
  virtual double waterfallViewTopMargin() { return 0; }
  virtual double waterfallViewBottomMargin() { return 0; }
  virtual double waterfallViewCellSpaceY() { return 0; }
  virtual bool waterfallViewCellAutoWidth() { return false; }
  virtual void waterfallView_tapInView(const Ref<QVWaterfallView>& /*view*/, const Ref<UIView>& /*tapped*/) {}
  virtual void waterfallViewDidlayoutSubviews(const Ref<QVWaterfallView>& /*view*/) {}
};

class QVWaterfallView : public UIScrollView, public UIGestureRecognizerDelegate {
  NS_CLASS(QVWaterfallView, UIScrollView)
 public:
  Ref<QVWaterfallView> init() { return initWithFrame(CGRectZero); }
  Ref<QVWaterfallView> initWithFrame(CGRect frame);
  // From an interface file: adds the tap recogniser.
  void awakeFromNib();
  ~QVWaterfallView() override;

  const Ref<UIView>& headerView() const { return headerView_; }
  void setHeaderView(const Ref<UIView>& view);
  // May answer "calculateHeightByWidth:" (the width as a number) with its
  // height; else it keeps its own height.
  const Ref<UIView>& footerView() const { return footerView_; }
  void setFooterView(const Ref<UIView>& view);
  double interitemSpacing() const { return interitemSpacing_; }
  const Ref<NSMutableArray>& columnHeights() const { return columnHeights_; }
  const Ref<NSMutableArray>& itemRects() const { return itemRects_; }
  const Ref<UITapGestureRecognizer>& tapGesture() const { return tapGesture_; }

  void layoutSubviews() override;
  void layoutWithAnimate(bool animate);
  void prepareLayout();
  // The lowest column; the leftmost on a tie.
  NSInteger shortestColumnIndex() const;
  void tapPress(const Ref<UIGestureRecognizer>& recognizer);
  // The tap's handling at a point of the view.
  void tapAtPoint(CGPoint point);
  static void registerMethods(NSMethodTable& t);

 private:
  Ref<QVWaterfallViewDelegate> waterfallDelegate() const;

  CGRect currentFrame_{};
  Ref<UIView> headerView_;
  Ref<UIView> footerView_;
  double interitemSpacing_ = 0;
  Ref<NSMutableArray> columnHeights_;
  Ref<NSMutableArray> itemRects_;
  Ref<UITapGestureRecognizer> tapGesture_;
};
