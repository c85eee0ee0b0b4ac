#include "Classes/Reader/ImageBrowser/Header/QVImageBrowser.h"

#include <algorithm>
#include <cmath>

#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"

namespace {

constexpr double kEpsilon = 1e-4;

// One pinch is followed at a time, whichever browser it is on.
struct PinchState {
  float startDistance = 0;
  double lastScale = 1;
  Weak<UIView> panel;
  CGSize imageSize = CGSizeZero;
  CGSize initSize = CGSizeZero;
  double radius = 0;
  double angle = 0;
};

PinchState& Pinch() {
  static PinchState state;
  return state;
}

bool IsOne(double s) { return std::fabs(s - 1) < kEpsilon; }

CGPoint CentreOf(const Ref<UIView>& v) {
  const CGRect f = v->frame();
  return CGPointMake(CGRectGetMidX(f), CGRectGetMidY(f));
}

}  // namespace

void QVImageBrowser::registerMethods(NSMethodTable& t) {
  t.add("collapseButtonClicked", &QVImageBrowser::collapseButtonClicked);
  t.add("zoom:", &QVImageBrowser::zoom);
  // What the reading view runs on the browsers of the pages it shows.
  t.add("startAnimating", &QVImageBrowser::startAnimating);
  t.add("pauseAnimating", &QVImageBrowser::pauseAnimating);
  t.add("resumeAnimating", &QVImageBrowser::resumeAnimating);
  t.add("resetToInitStatus", &QVImageBrowser::resetToInitStatus);
}

Ref<QVImageBrowser> QVImageBrowser::initWithFrame(CGRect frame) {
  UIView::initWithFrame(frame);
  resetImageFrame_ = true;
  btnRectInset_ = CGPointMake(-10, -10);
  shadowWidth_ = 19;
  isThumb_ = true;
  zoomScale_ = 1;
  oldFrame_ = frame;
  isBigShadow_ = false;
  enableZoom_ = true;

  clipView_ = UIView::alloc()->initWithFrame(bounds());
  clipView_->setClipsToBounds(true);
  clipView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  addSubview(clipView_);
  shadowView_ = UIImageView::alloc()->initWithFrame(CGRectInset(bounds(), -shadowWidth_, -shadowWidth_));
  shadowView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  shadowView_->setImage(shadowImage());
  addSubview(shadowView_);
  return std::static_pointer_cast<QVImageBrowser>(self());
}

QVImageBrowser::~QVImageBrowser() { delegate_.reset(); }

Ref<UIImage> QVImageBrowser::shadowImage() const {
  auto image = QVResourceObjects::imageForName(isBigShadow_ ? "shadow_pressed"_ns : "shadow_normal"_ns);
  if (!image) return nullptr;
  return image->stretchableImageWithLeftCapWidth_topCapHeight(static_cast<NSInteger>(image->size().width / 2),
                                                              static_cast<NSInteger>(image->size().height / 2));
}

void QVImageBrowser::initialize() {
  const CGFloat W = bounds().size.width, H = bounds().size.height;
  auto me = std::static_pointer_cast<QVImageBrowser>(self());
  titlePanel_ = QVImageTitleView::alloc()->initWithFrame(CGRectMake(0, 0, W, 100));
  titlePanel_->setDatasource(Weak<QVImageTitleViewDatasource>(me));
  titlePanel_->setDelegate(Weak<QVImageTitleViewDelegate>(me));
  titlePanel_->addShadowView();
  titlePanel_->setBackgroundColor(UIColor::clearColor());
  titlePanel_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
  titlePanel_->setAlpha(0);
  addSubview(titlePanel_);

  expandButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
  auto open = QVResourceObjects::imageForName("button_picview_open"_ns);
  expandButton_->setImage_forState(open, UIControlStateNormal);
  expandButton_->setImage_forState(QVResourceObjects::imageForName("button_picview_open_pressed"_ns),
                                   UIControlStateHighlighted);
  const CGSize s = open ? open->size() : CGSizeZero;
  expandButton_->setFrame(CGRectMake(W - 55 + (55 - s.width) / 2, H, s.width, s.height));
  expandButton_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleTopMargin);
  expandButton_->setAlpha(0);
  expandButton_->addTarget_action_forControlEvents(self(), "collapseButtonClicked", UIControlEventTouchUpInside);
  addSubview(expandButton_);
}

void QVImageBrowser::tellFullscreenState() {
  if (isThumb_) {
    didExitFullscreen();
  } else {
    didEnterFullscreen();
  }
}

void QVImageBrowser::didEnterFullscreen() {
  if (auto d = delegate_.lock()) d->imageBrowserDidEnterFullscreen();
}

void QVImageBrowser::didExitFullscreen() {
  if (auto d = delegate_.lock()) d->imageBrowserDidExitFullscreen();
}

void QVImageBrowser::prepareToShow() {
  imageObj_ = QVImageBrowserObject::alloc()->initWithImageModel_childIndex(imageModel_, 0);
  imageObj_->setDatasource(Weak<QVImageBrowserObjectDatasource>(std::static_pointer_cast<QVImageBrowser>(self())));
  initImageBlock();
  if (imageObj_->panelView()) clipView_->addSubview(imageObj_->panelView());
  resetView();
  tellFullscreenState();
  updateTitlePanel();
}

void QVImageBrowser::resetView() {
  if (imageObj_) imageObj_->updatePanelViews();
  zoomScale_ = 1;
}

void QVImageBrowser::setFrame_forThumb(CGRect frame, bool thumb) {
  setFrame(frame);
  isThumb_ = thumb;
  if (!resetImageFrame_) return;
  resetView();
  tellFullscreenState();
}

void QVImageBrowser::setIsBigShadow(bool big) {
  isBigShadow_ = big;
  shadowView_->setImage(shadowImage());
}

void QVImageBrowser::setShadowAlpha(double alpha) {
  shadowAlpha_ = alpha;
  shadowView_->setAlpha(alpha);
}

// ---- full screen

void QVImageBrowser::prepareToFullScreen() {
  movePanelViewToClipView();
  shadowView_->setHidden(true);
}

void QVImageBrowser::startFullScreen() { showTitle(); }

void QVImageBrowser::stopFullScreen() {
  movePanelViewToClipView();
  hideTitleNoAnimation();
}

void QVImageBrowser::finishFromFullScreen() { shadowView_->setHidden(false); }

// ---- gestures

void QVImageBrowser::zoom(const Ref<UIPinchGestureRecognizer>& pinch) {
  if (!enableZoom_ || !pinch || !imageObj_) return;
  PinchState& st = Pinch();
  const UIGestureRecognizerState state = pinch->state();
  const bool began = state == UIGestureRecognizerStateBegan;
  double r = st.lastScale;
  if (began || state == UIGestureRecognizerStateChanged) {
    if (pinch->numberOfTouches() != 2) {
      // A lost finger cancels; the cancel comes back as the pinch's end.
      pinch->setEnabled(false);
      pinch->setEnabled(true);
      return;
    }
    const CGPoint a = pinch->locationOfTouch_inView(0, nullptr), b = pinch->locationOfTouch_inView(1, nullptr);
    const float d = std::hypot(static_cast<float>(a.x - b.x), static_cast<float>(a.y - b.y));
    if (began) {
      st.startDistance = d;
      r = 1;
    } else {
      r = st.startDistance > 0 ? d / st.startDistance : 1;
    }
    st.lastScale = r;
  }
  double s = r * zoomScale_;
  if (s < 1) {
    s = 1 - (1 - s) / 3;
  } else if (s > 2) {
    s = 2 + std::pow(s - 2, 0.3);
  }

  if (began) {
    prepareToZoom();
    auto panel = imageObj_->panelView();
    st.panel = panel;
    st.imageSize = imageObj_->imageSize();
    st.initSize = imageObj_->initSize();
    const CGPoint p = pinch->locationInView(clipView_);
    const CGPoint c = panel ? CentreOf(panel) : p;
    st.radius = std::hypot(c.x - p.x, c.y - p.y) / zoomScale_;
    st.angle = std::atan2(c.x - p.x, c.y - p.y);
    return;
  }
  auto panel = imageObj_->panelView();
  if (!panel) return;
  auto parent = panel->superview();
  if (state == UIGestureRecognizerStateChanged) {
    const CGPoint p = pinch->locationInView(parent);
    imageObj_->focusInPanelView_newCenter_needLayout(
        CGSizeMake(s * st.initSize.width, s * st.initSize.height),
        CGPointMake(p.x + s * st.radius * std::sin(st.angle), p.y + s * st.radius * std::cos(st.angle)), false);
    return;
  }
  // Ended, cancelled or failed: settle between 1 and twice the natural size.
  const CGSize bs = bounds().size;
  double M = 1;
  if (bs.width > 0) M = std::max(M, st.imageSize.width / bs.width);
  if (bs.height > 0) M = std::max(M, st.imageSize.height / bs.height);
  M *= 2;
  s = std::clamp(s, 1.0, M);
  zoomScale_ = s;
  const CGPoint p = pinch->locationInView(parent);
  const CGSize init = st.initSize;
  const double radius = st.radius, angle = st.angle;
  auto me = std::static_pointer_cast<QVImageBrowser>(self());
  auto obj = imageObj_;
  UIView::animateWithDuration_delay_options_animations_completion(
      0.4, 0, UIViewAnimationOptionCurveEaseOut,
      [obj, s, p, init, radius, angle] {
        if (IsOne(s)) {
          obj->updatePanelViews();
        } else {
          obj->focusInPanelView_newCenter_needLayout(
              CGSizeMake(s * init.width, s * init.height),
              CGPointMake(p.x + s * radius * std::sin(angle), p.y + s * radius * std::cos(angle)), true);
        }
      },
      [me](bool) { me->finishFromZoom(); });
  st.lastScale = 1;
}

void QVImageBrowser::toggleZoom(CGPoint point) {
  if (!enableZoom_ || !imageObj_) return;
  const CGSize image = imageObj_->imageSize(), clip = clipView_->bounds().size;
  double k = 0;
  if (clip.width > 0) k = std::max(k, image.width / clip.width);
  if (clip.height > 0) k = std::max(k, image.height / clip.height);
  double target = 1;
  if (IsOne(zoomScale_)) {
    if (k <= 1) return;
    target = k;
  }
  prepareToZoom();
  zoomScale_ = target;
  auto me = std::static_pointer_cast<QVImageBrowser>(self());
  auto obj = imageObj_;
  auto panel = obj->panelView();
  const CGPoint inPanel = panel ? convertPoint_toView(point, panel) : point;
  UIView::animateWithDuration_delay_options_animations_completion(
      0.3, 0, UIViewAnimationOptionCurveEaseOut,
      [obj, target, inPanel] {
        if (IsOne(target)) {
          obj->updatePanelViews();
        } else {
          obj->focusInPanelView_scale(inPanel, target);
        }
      },
      [me](bool) { me->finishFromZoom(); });
}

bool QVImageBrowser::pointOnCloseButton(CGPoint point) {
  return zoomScale_ <= 1 && CGRectContainsPoint(bounds(), point) && !pointOnImageBlockActiveArea(point);
}

void QVImageBrowser::toggleTitle(CGPoint point) {
  if (IsOne(zoomScale_)) {
    if (titlePanel_ && titlePanel_->alpha() != 0) {
      hideTitle();
    } else {
      showTitle();
    }
    return;
  }
  toggleZoom(point);
  showTitle();
}

bool QVImageBrowser::isRotated90Deg() const { return QVLayoutBase::equalToZero(static_cast<float>(transform().a)); }

bool QVImageBrowser::subView_containsPoint(const Ref<UIView>& view, CGPoint point) {
  if (!viewIsVisible(view)) return false;
  const CGPoint p = convertPoint_toView(point, view);
  return CGRectContainsPoint(CGRectInset(view->bounds(), btnRectInset_.x, btnRectInset_.y), p);
}

bool QVImageBrowser::viewIsVisible(const Ref<UIView>& view) {
  if (view.get() == this) return true;
  if (!view || view->isHidden() || view->alpha() == 0) return false;
  return viewIsVisible(view->superview());
}

// ---- callout text

Ref<QVETextContentData> QVImageBrowser::getSelectRectArrWithPoint(CGPoint point) {
  return imageModel_ ? imageModel_->hitTestTextByPoint(point) : nullptr;
}

Ref<QVETextContentData> QVImageBrowser::getSelectRectArrWithBeginPoint_andEndPoint(CGPoint begin, CGPoint end) {
  return imageModel_ ? imageModel_->hitTestTextByBeginPoint_endPoint(begin, end) : nullptr;
}

Ref<QVEHitTestObjectInfo> QVImageBrowser::hitTestWithPoint(CGPoint point) {
  return imageModel_ ? imageModel_->hitTestFootnoteWithPoint(point) : nullptr;
}

Ref<QVELinkInfo> QVImageBrowser::hitTestLinkWithPoint(CGPoint point) {
  return imageModel_ ? imageModel_->hitTestLinkWithPoint(point) : nullptr;
}

// ---- titles

Ref<NSString> QVImageBrowser::mainTitle() {
  return imageModel_ ? imageModel_->getMainTitleByIndex(imageModel_->getCellIndex()) : nullptr;
}

Ref<NSString> QVImageBrowser::subTitle() {
  return imageModel_ ? imageModel_->getSubTitleByIndex(imageModel_->getCellIndex()) : nullptr;
}

bool QVImageBrowser::enableShare() { return !(imageModel_ && imageModel_->objType() == 20); }

void QVImageBrowser::shareButtonClicked() {
  if (auto d = delegate_.lock()) d->imageBrowserShouldShare();
}

void QVImageBrowser::collapseButtonClicked() { toggleCollapseTitle(); }

Ref<UIImage> QVImageBrowser::getCurrentImage() {
  return imageObj_ && imageObj_->imageView() ? imageObj_->imageView()->image() : nullptr;
}

int64_t QVImageBrowser::getChildCount() const { return imageModel_ ? imageModel_->getCellCount() : 0; }

void QVImageBrowser::showTitle() {
  auto panel = titlePanel_;
  auto button = expandButton_;
  if (!panel) return;
  UIView::animateWithDuration_animations(0.2, [panel, button] {
    if (!panel->titleCollapsed()) panel->setAlpha(1);
    if (button) button->setAlpha(1);
  });
}

void QVImageBrowser::hideTitle() {
  auto panel = titlePanel_;
  auto button = expandButton_;
  if (!panel) return;
  UIView::animateWithDuration_animations(0.2, [panel, button] {
    panel->setAlpha(0);
    if (button) button->setAlpha(0);
  });
}

void QVImageBrowser::hideTitleNoAnimation() {
  if (titlePanel_) titlePanel_->setAlpha(0);
  if (expandButton_) expandButton_->setAlpha(0);
}

void QVImageBrowser::toggleCollapseTitle() {
  if (!titlePanel_ || !expandButton_) return;
  auto panel = titlePanel_;
  auto button = expandButton_;
  const bool collapse = !panel->titleCollapsed();
  panel->setTitleCollapsed(collapse);
  const CGFloat H = bounds().size.height;
  const CGFloat b = H - getTitlePanelBottomMargin();
  if (collapse) {
    UIView::animateWithDuration_animations_completion(
        0.2,
        [panel, b] {
          CGRect f = panel->frame();
          f.origin.y = b;
          panel->setFrame(f);
          panel->setAlpha(0);
        },
        [button, b](bool) {
          UIView::animateWithDuration_animations(0.1, [button, b] {
            CGRect f = button->frame();
            f.origin.y = b - 16 - f.size.height;
            button->setFrame(f);
          });
        });
  } else {
    UIView::animateWithDuration_animations_completion(
        0.1,
        [button, H] {
          CGRect f = button->frame();
          f.origin.y = H;
          button->setFrame(f);
        },
        [panel, b](bool) {
          UIView::animateWithDuration_animations(0.2, [panel, b] {
            CGRect f = panel->frame();
            f.origin.y = b - f.size.height;
            panel->setFrame(f);
            panel->setAlpha(1);
          });
        });
  }
}

void QVImageBrowser::updateTitlePanelAnimated(bool animated) {
  if (isThumb_ || !titlePanel_) return;
  titlePanel_->layoutTitleViews();
  const CGFloat h = titlePanel_->getMinHeight();
  const CGFloat b = bounds().size.height - getTitlePanelBottomMargin();
  auto panel = titlePanel_;
  // A collapsed title stays below the edge.
  const CGFloat y = panel->titleCollapsed() ? b : b - h;
  auto place = [panel, h, y] {
    CGRect f = panel->frame();
    f.origin.y = y;
    f.size.height = h;
    panel->setFrame(f);
  };
  if (animated) {
    UIView::animateWithDuration_animations(0.2, place);
  } else {
    place();
  }
}

void QVImageBrowser::layoutSubviews() {
  UIView::layoutSubviews();
  updateTitlePanel();
}

// ---- around a zoom

void QVImageBrowser::prepareToZoom() {
  if (!isThumb_ && IsOne(zoomScale_)) hideTitle();
  movePanelViewToClipView();
}

void QVImageBrowser::finishFromZoom() {
  if (!isThumb_ && IsOne(zoomScale_)) showTitle();
  movePanelViewToScrollView();
}

void QVImageBrowser::movePanelViewToScrollView() {
  auto panel = imageObj_ ? imageObj_->panelView() : nullptr;
  if (!panel) return;
  if (IsOne(zoomScale_)) {
    if (curScrollView_) curScrollView_->setContentOffset(CGPointZero);
    movePanelViewToClipView();
    return;
  }
  if (curScrollView_) return;
  const CGRect clip = clipView_->bounds();
  curScrollView_ = UIScrollView::alloc()->initWithFrame(clip);
  curScrollView_->setDecelerationRate(UIScrollViewDecelerationRateFast);
  addSubview(curScrollView_);
  CGRect f = panel->frame();
  CGSize content = clip.size;
  CGPoint offset = CGPointZero;
  // Where the panel is larger than the clip it scrolls; the offset keeps it
  // where it was on screen.
  if (f.size.width > clip.size.width) {
    offset.x = -f.origin.x;
    f.origin.x = 0;
    content.width = f.size.width;
  }
  if (f.size.height > clip.size.height) {
    offset.y = -f.origin.y;
    f.origin.y = 0;
    content.height = f.size.height;
  }
  curScrollView_->addSubview(panel);
  panel->setFrame(f);
  curScrollViewChild_ = panel;
  curScrollView_->setContentSize(content);
  curScrollView_->setContentOffset(offset);
  if (titlePanel_) bringSubviewToFront(titlePanel_);
}

void QVImageBrowser::movePanelViewToClipView() {
  if (!curScrollView_) return;
  auto panel = curScrollViewChild_ ? curScrollViewChild_ : (imageObj_ ? imageObj_->panelView() : nullptr);
  if (panel) {
    const CGRect f = panel->convertRect_toView(panel->bounds(), std::static_pointer_cast<UIView>(self()));
    clipView_->addSubview(panel);
    panel->setFrame(f);
  }
  curScrollView_->removeFromSuperview();
  curScrollView_ = nullptr;
  curScrollViewChild_ = nullptr;
  if (titlePanel_) bringSubviewToFront(titlePanel_);
}
