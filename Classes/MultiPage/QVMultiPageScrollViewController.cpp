#include "Classes/MultiPage/Header/QVMultiPageScrollViewController.h"

#include <cmath>

#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Foundation/Header/NSDate.h"
#include "Platform/Graphics/Header/UIColor.h"
#include "Platform/UIKit/Header/UIDevice.h"
#include "Platform/UIKit/Header/UIScreen.h"

// ------------------------------------------------------------ TimePointPair

Ref<TimePointPair> TimePointPair::timePointWithTime_andPoint(double time, CGPoint point) {
  auto p = TimePointPair::new_();
  p->time_ = time;
  p->point_ = point;
  return p;
}

Ref<NSString> TimePointPair::description() const {
  return NSString::stringWithFormat("%.2f %.2f %.2f", time_, point_.x, point_.y);
}

// ------------------------------------------------------------ wrapper

Ref<QVMultiPageWrapperView> QVMultiPageWrapperView::initWithPage_type(const Ref<UIView>& page, NSInteger type) {
  CGRect frame = page ? CGRectMake(0, 0, page->bounds().size.width, page->bounds().size.height) : CGRectZero;
  if (!UIView::initWithFrame(frame)) return nullptr;
  type_ = type;
  contentView_ = page;
  if (page) {
    page->setFrame(bounds());
    page->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    addSubview(page);
  }
  return self();
}

void QVMultiPageWrapperView::prepareForAnimation() {
  endAnimation();
  if (contentView_) {
    contentView_->layer()->setShouldRasterize(true);
    contentView_->layer()->setRasterizationScale(UIScreen::mainScreen()->scale());
  }
  maskView_ = UIView::alloc()->initWithFrame(bounds());
  maskView_->setBackgroundColor(UIColor::blackColor());
  maskView_->setAlpha(0);
  maskView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  addSubview(maskView_);
}

void QVMultiPageWrapperView::endAnimation() {
  if (contentView_) contentView_->layer()->setShouldRasterize(false);
  if (maskView_) maskView_->removeFromSuperview();
  maskView_ = nullptr;
}

// ------------------------------------------------------------ container

namespace {

// One drag runs at a time, so its state is kept once.
struct DragState {
  double startTime = 0;
  CGPoint anchor{};
  int direction = 0;  // 0 undecided, 1 horizontal, 2 vertical
  double lastX = 0;
  Ref<NSMutableArray> samples;
  bool ignore = false;
};
DragState& drag() {
  static DragState s;
  return s;
}

double absoluteNow() { return CFAbsoluteTimeGetCurrent(); }

bool isPad() { return UI_USER_INTERFACE_IDIOM() == UIUserInterfaceIdiomPad; }

}  // namespace

void QVMultiPageScrollViewController::registerMethods(NSMethodTable& t) {
  t.add("onPanGesture:", &QVMultiPageScrollViewController::onPanGesture);
}

double QVMultiPageScrollViewController::slideFactor() { return isPad() ? 0.4 : 0.25; }

Ref<QVMultiPageScrollViewController> QVMultiPageScrollViewController::initWithPages_pageSize(const Ref<NSArray>& pages,
                                                                                         CGSize size) {
  return initWithPages_pageSize_containerInsets(pages, size, UIEdgeInsets{0, 0, 0, 0});
}

Ref<QVMultiPageScrollViewController> QVMultiPageScrollViewController::initWithPages_pageSize_containerInsets(
    const Ref<NSArray>& pages, CGSize size, UIEdgeInsets insets) {
  if (!QVForSettingViewController::init()) return nullptr;
  pageControllers_ = pages ? pages : NSArray::array();
  pageSize_ = size;
  containerInsets_ = insets;
  bSupportPanBack_ = false;
  return self();
}

Ref<UIViewController> QVMultiPageScrollViewController::topOf(const Ref<UIViewController>& page) {
  if (auto nav = as<UINavigationController>(page)) return nav->topViewController();
  return page;
}

Ref<UIViewController> QVMultiPageScrollViewController::selectedViewController() const {
  if (currentPage_ < 0 || currentPage_ >= static_cast<NSInteger>(pageControllers_->count())) return nullptr;
  return pageControllers_->objectAtIndexAs<UIViewController>(static_cast<NSUInteger>(currentPage_));
}

Ref<UIViewController> QVMultiPageScrollViewController::selectedTopViewController() const {
  return topOf(selectedViewController());
}

void QVMultiPageScrollViewController::enableScroll(bool enabled) {
  if (panGesture_) panGesture_->setEnabled(enabled);
}

void QVMultiPageScrollViewController::viewDidLoad() {
  QVForSettingViewController::viewDidLoad();
  auto v = view();
  panGesture_ = std::static_pointer_cast<UIPanGestureRecognizer>(
      UIPanGestureRecognizer::alloc()->initWithTarget_action(self(), SEL("onPanGesture:")));
  panGesture_->setMinimumNumberOfTouches(1);
  panGesture_->setMaximumNumberOfTouches(1);
  panGesture_->setDelegate(std::static_pointer_cast<UIGestureRecognizerDelegate>(self()));
  CGRect b = v->bounds();
  containerView_ = UIView::alloc()->initWithFrame(
      CGRectMake(b.origin.x + containerInsets_.left, b.origin.y + containerInsets_.top,
                 b.size.width - containerInsets_.left - containerInsets_.right,
                 b.size.height - containerInsets_.top - containerInsets_.bottom));
  containerView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  v->addSubview(containerView_);
  containerView_->addGestureRecognizer(panGesture_);
  pageWrappers_ = NSMutableArray::array();
  pageMasks_ = NSMutableArray::array();
  for (NSUInteger i = 0; i < pageControllers_->count(); ++i) {
    auto page = pageControllers_->objectAtIndexAs<UIViewController>(i);
    auto wrapper = std::static_pointer_cast<QVMultiPageWrapperView>(
        QVMultiPageWrapperView::alloc()->initWithPage_type(page->view(), static_cast<NSInteger>(i)));
    pageWrappers_->addObject(wrapper);
    containerView_->addSubview(wrapper);
  }
  // With fewer than three pages the last one is first.
  NSInteger first = pageControllers_->count() > 2 ? 2 : static_cast<NSInteger>(pageControllers_->count()) - 1;
  changeCurrentPageFrom_to_userOperation(-1, first, false);
  relayout();
  Weak<QVMultiPageScrollViewController> weak = self();
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(0.1 * NSEC_PER_SEC)), dispatch_get_main_queue(),
                 [weak] {
                   if (auto me = weak.lock()) me->relayout();
                 });
}

void QVMultiPageScrollViewController::viewDidUnload() {
  QVForSettingViewController::viewDidUnload();
  pageWrappers_ = nullptr;
  pageMasks_ = nullptr;
  panGesture_ = nullptr;
  containerView_ = nullptr;
}

void QVMultiPageScrollViewController::relayoutWithOffset_animateTime_easeInOut_withCompletion(
    double offset, double time, bool easeInOut, std::function<void()> completion) {
  if (!containerView_ || !pageWrappers_) {
    if (completion) completion();
    return;
  }
  pageSize_ = containerView_->bounds().size;
  Ref<QVMultiPageScrollViewController> me = self();
  auto step = [me, offset] {
    for (NSUInteger i = 0; i < me->pageWrappers_->count(); ++i) {
      auto w = me->pageWrappers_->objectAtIndexAs<UIView>(i);
      w->setFrame(CGRectMake(offset + (static_cast<double>(i) - static_cast<double>(me->currentPage_)) * me->pageSize_.width,
                             0, me->pageSize_.width, me->pageSize_.height));
    }
  };
  if (time <= 0) {
    step();
    if (completion) completion();
  } else {
    Weak<QVMultiPageScrollViewController> weak = self();
    UIView::animateWithDuration_delay_options_animations_completion(
        time, 0,
        UIViewAnimationOptionAllowUserInteraction |
            (easeInOut ? UIViewAnimationOptionCurveEaseInOut : UIViewAnimationOptionCurveEaseOut),
        step, [weak, completion](bool) {
          auto m = weak.lock();
          if (!m) return;
          if (m->pageWrappers_)
            for (NSUInteger i = 0; i < m->pageWrappers_->count(); ++i)
              m->pageWrappers_->objectAtIndexAs<QVMultiPageWrapperView>(i)->endAnimation();
          m->relayout();
          if (completion) completion();
        });
  }
  if (offset == 0) {
    for (NSUInteger i = 0; i < pageWrappers_->count(); ++i) {
      auto w = pageWrappers_->objectAtIndexAs<UIView>(i);
      auto n = static_cast<NSInteger>(i);
      UIView_QVExtend::enableAllScrollsToTop(w, n == currentPage_);
      if (n < currentPage_)
        w->setAutoresizingMask(UIViewAutoresizingFlexibleRightMargin | UIViewAutoresizingFlexibleHeight);
      else if (n > currentPage_)
        w->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleHeight);
      else
        w->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    }
  }
}

void QVMultiPageScrollViewController::resetPagePosAnimatedWithScale_easeInOut_withCompletion(
    double scale, bool easeInOut, std::function<void()> completion) {
  relayoutWithOffset_animateTime_easeInOut_withCompletion(0, slideFactor() * scale, easeInOut, std::move(completion));
}

void QVMultiPageScrollViewController::prepareLayout() {
  if (isViewLoaded()) view()->endEditing(true);
  if (!pageWrappers_) return;
  for (NSUInteger i = 0; i < pageWrappers_->count(); ++i)
    pageWrappers_->objectAtIndexAs<QVMultiPageWrapperView>(i)->prepareForAnimation();
}

void QVMultiPageScrollViewController::changeCurrentPageFrom_to_userOperation(NSInteger from, NSInteger to, bool) {
  if (from == to) return;
  auto count = static_cast<NSInteger>(pageControllers_->count());
  if (from >= 0 && from < count) {
    auto page = topOf(pageControllers_->objectAtIndexAs<UIViewController>(static_cast<NSUInteger>(from)));
    if (page) {
      page->viewWillDisappear(true);
      page->viewDidDisappear(true);
    }
  }
  currentPage_ = to;
  if (to >= 0 && to < count) {
    auto page = topOf(pageControllers_->objectAtIndexAs<UIViewController>(static_cast<NSUInteger>(to)));
    if (page) {
      page->viewWillAppear(true);
      page->viewDidAppear(true);
    }
  }
}

void QVMultiPageScrollViewController::setSelectedIndex_withCompletion(NSInteger index, std::function<void()> completion) {
  // The first page is chosen when the view loads; a request comes after it.
  if (!isViewLoaded()) view();
  auto count = static_cast<NSInteger>(pageControllers_->count());
  if (index >= 0 && index < count && index != currentPage_) {
    NSInteger from = currentPage_;
    prepareLayout();
    changeCurrentPageFrom_to_userOperation(from, index, false);
    double pages = from >= 0 ? std::fabs(static_cast<double>(index - from)) : 1;
    relayoutWithOffset_animateTime_easeInOut_withCompletion(0, slideFactor() * pages, true, std::move(completion));
    onSelectIndexChange();
  } else {
    if (completion) completion();
    refreshCurrentpPage();
  }
}

bool QVMultiPageScrollViewController::gestureRecognizer_shouldReceiveTouch(const Ref<UIGestureRecognizer>& recognizer,
                                                                          const Ref<UITouch>& touch) {
  (void)recognizer;
  (void)touch;
  if (UIViewController_QVExtend::isModaling(self())) return false;
  if (auto top = selectedTopViewController(); top && UIViewController_QVExtend::isModaling(top)) return false;
  if (containerView_ && UIView_QVExtend::qvIsShowingHUD(containerView_)) return false;
  return true;
}

void QVMultiPageScrollViewController::onPanGesture(const Ref<UIGestureRecognizer>& recognizer) {
  if (!recognizer || !recognizer->isEnabled() || !containerView_) return;
  auto& d = drag();
  CGPoint p = recognizer->locationInView(containerView_);
  auto state = recognizer->state();
  if (state == UIGestureRecognizerStateBegan) {
    if (!d.samples) d.samples = NSMutableArray::array();
    d.samples->removeAllObjects();
    d.startTime = absoluteNow();
    d.anchor = p;
    d.lastX = p.x;
    d.ignore = p.y <= 40;
    d.direction = 0;
    return;
  }
  if (state == UIGestureRecognizerStateChanged) {
    if (d.ignore) return;
    if (!d.samples) d.samples = NSMutableArray::array();
    if (d.samples->count() >= 5) d.samples->removeObjectAtIndex(0);
    d.samples->addObject(TimePointPair::timePointWithTime_andPoint(absoluteNow(), p));
    d.lastX = p.x;
    if (d.direction == 0) {
      if (std::fabs(p.x - d.anchor.x) > 10) {
        d.direction = 1;
        d.anchor = p;
        prepareLayout();
      } else if (std::fabs(p.y - d.anchor.y) > 10) {
        d.direction = 2;
        d.anchor = p;
      } else {
        d.startTime = absoluteNow();
      }
    } else if (d.direction == 1) {
      double dx = p.x - d.anchor.x;
      if (shouldHandlePanGestrueWithBeginPoint_currentPoint(d.anchor, p)) {
        onPanGesture_outside(recognizer, dx);
        return;
      }
      auto last = static_cast<NSInteger>(pageControllers_->count()) - 1;
      if ((dx > 0 && currentPage_ == 0) || (dx < 0 && currentPage_ == last)) {
        double h = pageSize_.width / 2;
        dx = dx * h * 0.5 / (std::fabs(dx) + h);
      }
      relayoutWithOffset_animateTime(dx, 0);
    }
    return;
  }
  if (state != UIGestureRecognizerStateEnded && state != UIGestureRecognizerStateCancelled &&
      state != UIGestureRecognizerStateFailed)
    return;
  if (d.ignore) return;
  if (shouldHandlePanGestrueWithBeginPoint_currentPoint(d.anchor, p)) {
    onPanGestureEnded_timePointQueue(recognizer, d.samples ? d.samples : NSMutableArray::array());
    return;
  }
  if (d.direction != 1) {
    resetPagePosAnimated();
    return;
  }
  double dx = d.lastX - d.anchor.x;
  double w = containerView_->bounds().size.width;
  double factor = slideFactor();
  double m;
  double now = absoluteNow();
  if (now - d.startTime < 0.3) {
    m = 7;
  } else {
    m = w * 0.25;
    if (std::fabs(dx) < m && d.samples && d.samples->count() >= 4) {
      auto oldest = d.samples->objectAtIndexAs<TimePointPair>(0);
      auto newest = d.samples->objectAtIndexAs<TimePointPair>(d.samples->count() - 1);
      if (now - oldest->time() < 0.3) {
        dx = newest->point().x - oldest->point().x;
        m = 7;
      }
    }
  }
  double t = std::fabs(dx) > w || w <= 0 ? 0 : factor * std::sqrt((w - std::fabs(dx)) / w);
  auto last = static_cast<NSInteger>(pageControllers_->count()) - 1;
  if (dx > m && currentPage_ > 0) {
    relayoutWithOffset_animateTime(pageSize_.width, t);
    changeCurrentPageFrom_to_userOperation(currentPage_, currentPage_ - 1, true);
    onSelectIndexChange();
  } else if (dx < -m && currentPage_ < last) {
    relayoutWithOffset_animateTime(-pageSize_.width, t);
    changeCurrentPageFrom_to_userOperation(currentPage_, currentPage_ + 1, true);
    onSelectIndexChange();
  } else if (dx > m && currentPage_ == 0 && bSupportPanBack_) {
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
  } else {
    resetPagePosAnimated();
  }
}

void QVMultiPageScrollViewController::viewWillAppear(bool animated) {
  QVForSettingViewController::viewWillAppear(animated);
}
void QVMultiPageScrollViewController::viewDidAppear(bool animated) { QVForSettingViewController::viewDidAppear(animated); }
void QVMultiPageScrollViewController::viewWillDisappear(bool animated) {
  QVForSettingViewController::viewWillDisappear(animated);
}
void QVMultiPageScrollViewController::viewDidDisappear(bool animated) {
  QVForSettingViewController::viewDidDisappear(animated);
}

void QVMultiPageScrollViewController::didRotateFromInterfaceOrientation(UIInterfaceOrientation from) {
  QVForSettingViewController::didRotateFromInterfaceOrientation(from);
  relayout();
}
