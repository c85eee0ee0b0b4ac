// Margin trimming of fixed pages: the current page drawn whole with a crop
// box over it; eight handles (tags 1 to 8, clockwise from the top edge)
// resize the box, a drag inside moves it, and a small menu bar offers
// mirroring, restoring, cancelling and completing. The crop is exchanged
// in fractions of the page, (0, 0, 1, 1) being the whole page; the view
// stores nothing itself. Main thread.
#pragma once

#include "Classes/BaseModule/Header/QVMenubar.h"
#include "Platform/UIKit/Header/UIGestureRecognizer.h"
#include "Platform/UIKit/Header/UIImageView.h"

class QVTrimMarginView;

class QVTrimMarginViewDelegate : public virtual NSProtocol {
 public:
  // Width over height of the current page; 0 when there is none.
  virtual double getCurrentPageAspectRatioForIndex() = 0;
  // The current page whole (no crop, normal colours) at that size.
  virtual Ref<UIImage> trimMarginViewGetCurrentPageWithSize(CGSize size) = 0;
  virtual bool trimMarginViewNeedShowResotreMenuBarItem() = 0;
  virtual void trimMarginViewShowMenu_toArea_useImagePointer(const Ref<QVTrimMarginView>& view, CGRect area,
                                                             bool useImagePointer) = 0;
  virtual void trimMarginViewHideMenu() = 0;
  virtual void trimMarginViewDidClickCancelButton() = 0;
  virtual void trimMarginViewDidClickRestoreButton() = 0;
  virtual void trimMarginViewDidClickCompleteButton_pageCropMirror(CGRect crop, bool mirror) = 0;
};

class QVTrimMarginView : public UIView, public UIGestureRecognizerDelegate {
  NS_CLASS(QVTrimMarginView, UIView)
 public:
  static void registerMethods(NSMethodTable& t);
  // Builds the page area, the box and its handles (the layout).
  Ref<QVTrimMarginView> initWithFrame(CGRect frame);
  void awakeFromNib();

  void beginTrimMargins_pageCropMirror(CGRect crop, bool mirror);
  // A page that cannot be fitted (no aspect, or a view smaller than its
  // margins) shows no page and no box and ends as cancelled.
  void beginTrimMargins_pageCropMirror_showMenu(CGRect crop, bool mirror, bool showMenu);
  Ref<UIImage> getCurrentPage();
  Ref<UIView> getOperationPointView(int32_t tag) const;
  CGRect pageCropRect() const;
  void shouldRotate();
  void didRotate();
  void endTrimMargins();
  void cancelTrimMargins();

  void onPageCorpMirrorButtonClick(const id& sender);
  void onRestoreButtonClick(const id& sender);
  void onCancelButtonClick(const id& sender);
  void onCompleteButtonClick(const id& sender);
  void selfOnPan(const Ref<UIGestureRecognizer>& recognizer);
  bool gestureRecognizer_shouldReceiveTouch(const Ref<UIGestureRecognizer>& recognizer,
                                            const Ref<UITouch>& touch) override;

  // The crop as read from a settings file: not finite or not above 0 in
  // size gives the whole page; origins above 0 become 0, sizes above 1 1.
  static CGRect clampedCrop(CGRect crop);
  // Points around the page (20 / 40) and the smallest box side (100 / 150).
  static double pageMargin();
  static double smallestBoxSize();

  Ref<QVTrimMarginViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const Weak<QVTrimMarginViewDelegate>& d) { delegate_ = d; }
  const Ref<UIImage>& page() const { return page_; }
  void setPage(const Ref<UIImage>& p) { page_ = p; }
  bool pageCropMirror() const { return pageCropMirror_; }
  const Ref<UIPanGestureRecognizer>& panGesureRecognizer() const { return pan_; }
  const Ref<QVMenubar>& menubar() const { return menubar_; }
  const Ref<UIView>& containerView() const { return containerView_; }
  const Ref<UIImageView>& backgroundImage() const { return backgroundImage_; }
  const Ref<UIView>& backgroundMaskView() const { return backgroundMaskView_; }
  const Ref<UIView>& imagePageContainerView() const { return imagePageContainerView_; }
  const Ref<UIImageView>& imagePageView() const { return imagePageView_; }
  const Ref<UIView>& operationPointsContainerView() const { return operationPointsContainerView_; }
  // The handle or body being dragged (0 the body, -1 none).
  int32_t activeTag() const { return activeTag_; }

 private:
  // The page's size fitted into the bounds; zero when it cannot be.
  CGSize fittedPageSize() const;
  void buildMenubar();
  void setBox(CGRect box);
  void placeHandles();
  Ref<QVTrimMarginView> me();

  Weak<QVTrimMarginViewDelegate> delegate_;
  Ref<UIImage> page_;
  Ref<UIPanGestureRecognizer> pan_;
  bool pageCropMirror_ = false;
  Ref<QVMenubar> menubar_;
  Ref<UIView> containerView_;
  Ref<UIImageView> backgroundImage_;
  Ref<UIView> backgroundMaskView_;
  Ref<UIView> imagePageContainerView_;
  Ref<UIImageView> imagePageView_;
  Ref<UIView> operationPointsContainerView_;
  int32_t activeTag_ = -1;
  CGPoint offset_{};
  CGPoint lastPosition_{};
};
