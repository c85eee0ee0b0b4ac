// The page view controller that turns reflowed pages, the pan that reports
// its direction on the slide style's scroll view, and the back side shown
// while a double-sided page curls. Main thread.
#pragma once

#include <functional>

#include "Platform/UIKit/Header/UIGestureRecognizer.h"
#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/UIKit/Header/UIPageViewController.h"

// Asked touch by touch whether the controller's own recognisers may take
// it; both optional (an absent answer is YES).
class QVPageViewControllerGestureDelegate : public virtual NSProtocol {
 public:
  virtual bool QVPageViewControllerTapGesture_shouldReceiveTouch(const Ref<UIGestureRecognizer>&, const Ref<UITouch>&) {
    return true;
  }
  virtual bool QVPageViewControllerPanGesture_shouldReceiveTouch(const Ref<UIGestureRecognizer>&, const Ref<UITouch>&) {
    return true;
  }
};

class QVPageViewController : public UIPageViewController, public UIGestureRecognizerDelegate, public UIScrollViewDelegate {
  NS_CLASS(QVPageViewController, UIPageViewController)
 public:
  QVPageViewController();
  Ref<QVPageViewControllerGestureDelegate> gestureDelegate() const { return gestureDelegate_.lock(); }
  void setGestureDelegate(const Weak<QVPageViewControllerGestureDelegate>& d) { gestureDelegate_ = d; }

  void loadView() override;
  bool gestureRecognizer_shouldReceiveTouch(const Ref<UIGestureRecognizer>& r, const Ref<UITouch>& touch) override;
  bool gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(const Ref<UIGestureRecognizer>&,
                                                                          const Ref<UIGestureRecognizer>&) override {
    return false;
  }

 private:
  Weak<QVPageViewControllerGestureDelegate> gestureDelegate_;
};

class QVReadingPageViewController : public QVPageViewController {
  NS_CLASS(QVReadingPageViewController, QVPageViewController)
};

// A pan that calls callBack with the direction of every change (1 up,
// 2 down, 3 right, 4 left) and stateCallBack with every state.
class QVPanDirectorGuestureRecongnizer : public UIPanGestureRecognizer {
  NS_CLASS(QVPanDirectorGuestureRecongnizer, UIPanGestureRecognizer)
 public:
  using DirectionBlock = std::function<void(int64_t direction, CGPoint beginPoint)>;
  using StateBlock = std::function<void(UIGestureRecognizerState state, CGPoint point)>;
  ~QVPanDirectorGuestureRecongnizer() override;
  Ref<QVPanDirectorGuestureRecongnizer> initWithCurrentView(const Ref<UIView>& view);

  int64_t direction() const { return direction_; }
  CGPoint beginPoint() const { return beginPoint_; }
  Ref<UIView> currentView() const { return currentView_.lock(); }
  void setCurrentView(const Weak<UIView>& v) { currentView_ = v; }
  const DirectionBlock& callBack() const { return callBack_; }
  void setCallBack(DirectionBlock b) { callBack_ = std::move(b); }
  const StateBlock& stateCallBack() const { return stateCallBack_; }
  void setStateCallBack(StateBlock b) { stateCallBack_ = std::move(b); }

  void panGuesture(const Ref<UIGestureRecognizer>& recogniser);
  void determineCameraDirectionIfNeeded(CGPoint translation);
  static void registerMethods(NSMethodTable& t);

 private:
  int64_t direction_ = 0;
  CGPoint beginPoint_{};
  Weak<UIView> currentView_;
  DirectionBlock callBack_;
  StateBlock stateCallBack_;
};

// The back of a curling page: the page mirrored left to right under the
// reading background colour at 40 %.
class BackViewController : public UIViewController {
  NS_CLASS(BackViewController, UIViewController)
 public:
  void viewDidLoad() override;
  void updateWithViewController(const Ref<UIViewController>& controller);
  static Ref<UIImage> captureView(const Ref<UIView>& view);

  Ref<UIViewController> currentViewController() const { return currentViewController_.lock(); }
  void setCurrentViewController(const Weak<UIViewController>& c) { currentViewController_ = c; }
  const Ref<UIImage>& backgroundImage() const { return backgroundImage_; }
  void setBackgroundImage(const Ref<UIImage>& i) { backgroundImage_ = i; }
  const Ref<UIImageView>& backImageView() const { return backImageView_; }
  void setBackImageView(const Ref<UIImageView>& v) { backImageView_ = v; }
  const Ref<UIView>& maskView() const { return maskView_; }
  void setMaskView(const Ref<UIView>& v) { maskView_ = v; }

 private:
  Weak<UIViewController> currentViewController_;
  Ref<UIImage> backgroundImage_;
  Ref<UIImageView> backImageView_;
  Ref<UIView> maskView_;
};
