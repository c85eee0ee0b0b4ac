// UIPageViewController: pages that are controllers, turned by curl or by
// scroll. Its data source hands out the neighbours of a shown page; a turn
// begun by the user asks it, tells the delegate willTransition, and ends
// with didFinishAnimating (completed NO when the turn is dropped halfway,
// and nothing changes).
//
// Curl: a straight fold. A leaf folds about a line parallel to the spine;
// the part beyond the fold shows the leaf's back, which is the next
// controller of a double-sided set, or the leaf itself mirrored under a
// white veil when single-sided. The spine is at the left (min), in the
// middle (mid, two pages side by side, always double-sided) or at the
// right (max). A finger moving left asks for the page after, moving right
// the page before, whatever the spine. The view's gestureRecognizers are
// its pan and its tap (taps on the outer fifths turn).
//
// A set (viewControllers) is one controller, two for the mid spine, or two
// for an animated double-sided turn at the min or max spine (the leaf's
// back, then the page that ends up showing). The last controller of a set
// is the page that shows; a wrong count is a counted fault and changes
// nothing. A double-sided turn asks the data source twice: for the back of
// the turning leaf, then for the page under it.
//
// Scroll: the pages lie side by side in a paging scroll view (a subview of
// the controller's view, whose delegate the app may take); a drag asks for
// the neighbour it moves towards.
#pragma once

#include "Platform/UIKit/Header/UIScrollView.h"
#include "Platform/UIKit/Header/UIViewController.h"

enum UIPageViewControllerTransitionStyle : NSInteger {
  UIPageViewControllerTransitionStylePageCurl = 0,
  UIPageViewControllerTransitionStyleScroll = 1,
};

enum UIPageViewControllerNavigationOrientation : NSInteger {
  UIPageViewControllerNavigationOrientationHorizontal = 0,
  UIPageViewControllerNavigationOrientationVertical = 1,
};

enum UIPageViewControllerSpineLocation : NSInteger {
  UIPageViewControllerSpineLocationNone = 0,
  UIPageViewControllerSpineLocationMin = 1,
  UIPageViewControllerSpineLocationMid = 2,
  UIPageViewControllerSpineLocationMax = 3,
};

enum UIPageViewControllerNavigationDirection : NSInteger {
  UIPageViewControllerNavigationDirectionForward = 0,
  UIPageViewControllerNavigationDirectionReverse = 1,
};

inline constexpr NSConstantString UIPageViewControllerOptionSpineLocationKey{"UIPageViewControllerOptionSpineLocationKey"};
inline constexpr NSConstantString UIPageViewControllerOptionInterPageSpacingKey{"UIPageViewControllerOptionInterPageSpacingKey"};

class UIPageViewController;

class UIPageViewControllerDataSource : public virtual NSProtocol {
 public:
  virtual Ref<UIViewController> pageViewController_viewControllerBeforeViewController(const Ref<UIPageViewController>&,
                                                                                      const Ref<UIViewController>&) = 0;
  virtual Ref<UIViewController> pageViewController_viewControllerAfterViewController(const Ref<UIPageViewController>&,
                                                                                     const Ref<UIViewController>&) = 0;
};

class UIPageViewControllerDelegate : public virtual NSProtocol {
 public:
  virtual void pageViewController_willTransitionToViewControllers(const Ref<UIPageViewController>&, const Ref<NSArray>&) {}
  virtual void pageViewController_didFinishAnimating_previousViewControllers_transitionCompleted(
      const Ref<UIPageViewController>&, bool /*finished*/, const Ref<NSArray>& /*previous*/, bool /*completed*/) {}
  virtual UIPageViewControllerSpineLocation pageViewController_spineLocationForInterfaceOrientation(
      const Ref<UIPageViewController>&, UIInterfaceOrientation) {
    return UIPageViewControllerSpineLocationMin;
  }
};

class UIPageViewController : public UIViewController {
  NS_CLASS(UIPageViewController, UIViewController)
 public:
  Ref<UIPageViewController> init() {
    return initWithTransitionStyle_navigationOrientation_options(UIPageViewControllerTransitionStylePageCurl,
                                                                 UIPageViewControllerNavigationOrientationHorizontal, nullptr);
  }
  Ref<UIPageViewController> initWithTransitionStyle_navigationOrientation_options(
      UIPageViewControllerTransitionStyle style, UIPageViewControllerNavigationOrientation orientation,
      const Ref<NSDictionary>& options);

  UIPageViewControllerTransitionStyle transitionStyle() const { return style_; }
  UIPageViewControllerNavigationOrientation navigationOrientation() const { return orientation_; }
  UIPageViewControllerSpineLocation spineLocation() const { return spine_; }
  bool isDoubleSided() const { return doubleSided_ || spine_ == UIPageViewControllerSpineLocationMid; }
  void setDoubleSided(bool d) { doubleSided_ = d; }
  Weak<UIPageViewControllerDataSource> dataSource() const { return dataSource_; }
  void setDataSource(const Weak<UIPageViewControllerDataSource>& d) { dataSource_ = d; }
  Weak<UIPageViewControllerDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<UIPageViewControllerDelegate>& d) { delegate_ = d; }

  Ref<NSArray> viewControllers() const;
  void setViewControllers_direction_animated_completion(const Ref<NSArray>& controllers,
                                                        UIPageViewControllerNavigationDirection direction, bool animated,
                                                        std::function<void(bool)> completion);
  // Curl: its pan and tap. Scroll: none (the scroll view has its own).
  Ref<NSArray> gestureRecognizers();

  void loadView() override;
  Ref<NSArray> shownChildren() const override;
  static void registerMethods(NSMethodTable& t);

  // Kit-internal: the recognisers' actions, the scroll view's hooks and
  // the curl's state, for tests of what shows.
  void handlePan(const Ref<UIPanGestureRecognizer>& pan);
  void handleTap(const Ref<UITapGestureRecognizer>& tap);
  void scrollMoved();
  void scrollSettled();
  bool isTurning() const { return turn_.active; }
  // The fold's distance from the spine, over the leaf's width (1 flat).
  CGFloat foldFraction() const;
  void layoutPages();

 private:
  struct Turn {
    bool active = false;
    bool forward = true;    // towards the page after
    bool folding = true;    // the shown leaf folds away (else one comes in)
    bool interactive = false;
    CGFloat sign = 1;       // the leaf lies at +x (1) or -x (-1) of the spine
    CGFloat spineX = 0, width = 0, d = 0;
    Ref<UIViewController> leaf, back, under;
    std::vector<Ref<UIViewController>> next;  // the set once completed
    std::vector<Ref<UIViewController>> previous;
    std::function<void(bool)> completion;
    bool notifyDelegate = false;
  };
  bool checkCount(size_t n, bool animated) const;
  bool beginTurn(bool forward, bool interactive);
  bool prepareTurn(bool forward, std::vector<Ref<UIViewController>> next, Ref<UIViewController> back);
  void applyFold();
  void animateFold(CGFloat to, bool complete);
  void foldTick();
  void endTurn(bool completed);
  void install(const std::vector<Ref<UIViewController>>& set);
  void showSet();
  CGRect pageFrame(size_t index, size_t count) const;
  Ref<UIViewController> ask(bool after, const Ref<UIViewController>& from);

  UIPageViewControllerTransitionStyle style_ = UIPageViewControllerTransitionStylePageCurl;
  UIPageViewControllerNavigationOrientation orientation_ = UIPageViewControllerNavigationOrientationHorizontal;
  UIPageViewControllerSpineLocation spine_ = UIPageViewControllerSpineLocationMin;
  CGFloat spacing_ = 0;
  bool doubleSided_ = false;
  Weak<UIPageViewControllerDataSource> dataSource_;
  Weak<UIPageViewControllerDelegate> delegate_;
  std::vector<Ref<UIViewController>> shown_;
  Ref<UIPanGestureRecognizer> pan_;
  Ref<UITapGestureRecognizer> tap_;
  Ref<UIScrollView> scroll_;
  Ref<UIView> flatClip_, backClip_, veil_, backMirror_;
  Turn turn_;
  RunLoop::Token foldToken_ = 0;
  CGFloat foldFrom_ = 0, foldTo_ = 0;
  double foldStart_ = 0, foldDuration_ = 0;
  bool foldComplete_ = false;
  // Scroll: the neighbour the drag goes to (-1 before, 1 after, 0 none).
  int scrollSide_ = 0;
  Ref<UIViewController> scrollPending_;
  bool recentring_ = false;
  bool scrollAnimating_ = false;
  std::function<void(bool)> scrollCompletion_;
};
