#include "Classes/Reader/View/Header/QVPageViewController.h"

#include <cmath>

#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/Graphics/Header/CGContext.h"
#include "Platform/Graphics/Header/UIGraphics.h"

// ---------------------------------------------------------------- controller

QVPageViewController::QVPageViewController() {
  implements(&UIGestureRecognizerDelegate::gestureRecognizer_shouldReceiveTouch,
             &UIGestureRecognizerDelegate::gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer);
}

void QVPageViewController::loadView() {
  super::loadView();
  // The curl's own pan and tap ask this controller before taking a touch.
  auto recognisers = gestureRecognizers();
  for (NSUInteger i = 0; recognisers && i < recognisers->count(); ++i)
    recognisers->objectAtIndexAs<UIGestureRecognizer>(i)->setDelegate(
        std::static_pointer_cast<UIGestureRecognizerDelegate>(self()));
}

bool QVPageViewController::gestureRecognizer_shouldReceiveTouch(const Ref<UIGestureRecognizer>& r,
                                                                const Ref<UITouch>& touch) {
  using D = QVPageViewControllerGestureDelegate;
  auto d = gestureDelegate();
  if (isKind<UITapGestureRecognizer>(r)) {
    if (d && d->respondsTo(&D::QVPageViewControllerTapGesture_shouldReceiveTouch))
      return d->QVPageViewControllerTapGesture_shouldReceiveTouch(r, touch);
  } else if (isKind<UIPanGestureRecognizer>(r)) {
    if (d && d->respondsTo(&D::QVPageViewControllerPanGesture_shouldReceiveTouch))
      return d->QVPageViewControllerPanGesture_shouldReceiveTouch(r, touch);
  }
  return true;
}

// ----------------------------------------------------------- direction pan

QVPanDirectorGuestureRecongnizer::~QVPanDirectorGuestureRecongnizer() {
  // The blocks capture their owner; drop them before anything else goes.
  callBack_ = nullptr;
  stateCallBack_ = nullptr;
}

void QVPanDirectorGuestureRecongnizer::registerMethods(NSMethodTable& t) {
  t.add("panGuesture:", &QVPanDirectorGuestureRecongnizer::panGuesture);
}

Ref<QVPanDirectorGuestureRecongnizer> QVPanDirectorGuestureRecongnizer::initWithCurrentView(const Ref<UIView>& view) {
  init();
  addTarget_action(self(), "panGuesture:");
  currentView_ = view;
  return self();
}

void QVPanDirectorGuestureRecongnizer::panGuesture(const Ref<UIGestureRecognizer>&) {
  auto keep = self();
  CGPoint t = translationInView(this->view());
  CGPoint p = locationInView(currentView());
  switch (state()) {
    case UIGestureRecognizerStateBegan:
      beginPoint_ = p;
      direction_ = 0;
      break;
    case UIGestureRecognizerStateChanged:
      if (direction_ == 0) determineCameraDirectionIfNeeded(t);
      break;
    case UIGestureRecognizerStateEnded:
      beginPoint_ = CGPointZero;
      break;
    default:
      break;
  }
  if (stateCallBack_) stateCallBack_(state(), p);
}

void QVPanDirectorGuestureRecongnizer::determineCameraDirectionIfNeeded(CGPoint t) {
  if (std::fabs(t.x) > 2 && callBack_) callBack_(t.x > 0 ? 3 : 4, beginPoint_);
  // Steep enough to count as vertical too; both can be told for one move.
  if (std::fabs(t.y) > 2 && (t.x == 0 || std::fabs(t.y / t.x) > 5) && callBack_) callBack_(t.y > 0 ? 2 : 1, beginPoint_);
}

// --------------------------------------------------------------- page back

void BackViewController::viewDidLoad() {
  super::viewDidLoad();
  view()->setBackgroundColor(UIColor::whiteColor());
}

void BackViewController::updateWithViewController(const Ref<UIViewController>& controller) {
  auto v = view();
  if (!backImageView_) {
    backImageView_ = UIImageView::alloc()->initWithFrame(v->bounds());
    backImageView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    v->addSubview(backImageView_);
    maskView_ = UIView::alloc()->initWithFrame(v->bounds());
    maskView_->setAlpha(0.4);
    maskView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    v->addSubview(maskView_);
  }
  // Read every time, so a theme change shows on the next back.
  maskView_->setBackgroundColor(QVResourceObjects::shareObject()->currentReadingBgColor());
  backgroundImage_ = controller ? captureView(controller->view()) : nullptr;
  backImageView_->setImage(backgroundImage_);
  currentViewController_ = controller;
}

Ref<UIImage> BackViewController::captureView(const Ref<UIView>& view) {
  if (!view) return nullptr;
  CGSize size = view->bounds().size;
  UIGraphicsBeginImageContextWithOptions(size, view->isOpaque(), 0);
  auto c = UIGraphicsGetCurrentContext();
  if (!c) return nullptr;
  CGContextConcatCTM(c, CGAffineTransformMake(-1, 0, 0, 1, size.width, 0));
  view->layer()->renderInContext(c);
  auto image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return image;
}
