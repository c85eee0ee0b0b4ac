#include "Classes/Reader/Panels/Header/QVTrimMarginView.h"

#include <algorithm>
#include <cmath>

#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/UIKit/Header/CALayer.h"

namespace {

constexpr double kHandleSize = 30;

Ref<NSString> text(const char* key) {
  return NSBundle::mainBundle()->localizedStringForKey_value_table(nsstr(key), ""_ns, nullptr);
}

Ref<UIColor> boxColor() { return UIColor::colorWithRed_green_blue_alpha(237 / 255.0, 67 / 255.0, 0, 1); }

bool movesTop(int32_t t) { return t == 1 || t == 2 || t == 8; }
bool movesBottom(int32_t t) { return t == 4 || t == 5 || t == 6; }
bool movesLeft(int32_t t) { return t == 6 || t == 7 || t == 8; }
bool movesRight(int32_t t) { return t == 2 || t == 3 || t == 4; }

// Where a handle's centre sits on the box, as fractions of its size.
CGPoint handleAnchor(int32_t tag) {
  switch (tag) {
    case 1: return CGPointMake(0.5, 0);
    case 2: return CGPointMake(1, 0);
    case 3: return CGPointMake(1, 0.5);
    case 4: return CGPointMake(1, 1);
    case 5: return CGPointMake(0.5, 1);
    case 6: return CGPointMake(0, 1);
    case 7: return CGPointMake(0, 0.5);
    default: return CGPointMake(0, 0);
  }
}

// A handle: a touch area with a small knob in its middle, a bar along
// the box for the edges.
Ref<UIView> makeHandle(int32_t tag) {
  auto handle = UIView::alloc()->initWithFrame(CGRectMake(0, 0, kHandleSize, kHandleSize));
  handle->setTag(tag);
  bool corner = tag % 2 == 0;
  bool horizontal = tag == 1 || tag == 5;
  CGSize knob = corner ? CGSizeMake(10, 10) : (horizontal ? CGSizeMake(20, 6) : CGSizeMake(6, 20));
  auto mark = UIView::alloc()->initWithFrame(
      CGRectMake((kHandleSize - knob.width) / 2, (kHandleSize - knob.height) / 2, knob.width, knob.height));
  mark->setBackgroundColor(boxColor());
  mark->layer()->setBorderColor(UIColor::whiteColor()->CGColor());
  mark->layer()->setBorderWidth(1);
  mark->setUserInteractionEnabled(false);
  handle->addSubview(mark);
  return handle;
}

double noNegativeZero(double v) { return v == 0 ? 0.0 : v; }

}  // namespace

void QVTrimMarginView::registerMethods(NSMethodTable& t) {
  t.add("onPageCorpMirrorButtonClick:", &QVTrimMarginView::onPageCorpMirrorButtonClick);
  t.add("onRestoreButtonClick:", &QVTrimMarginView::onRestoreButtonClick);
  t.add("onCancelButtonClick:", &QVTrimMarginView::onCancelButtonClick);
  t.add("onCompleteButtonClick:", &QVTrimMarginView::onCompleteButtonClick);
  t.add("selfOnPan:", &QVTrimMarginView::selfOnPan);
}

double QVTrimMarginView::pageMargin() { return QVLayoutBase::getValuebyIPhone_iPad(20, 40); }
double QVTrimMarginView::smallestBoxSize() { return QVLayoutBase::getValuebyIPhone_iPad(100, 150); }

CGRect QVTrimMarginView::clampedCrop(CGRect r) {
  if (!std::isfinite(r.origin.x) || !std::isfinite(r.origin.y) || !std::isfinite(r.size.width) ||
      !std::isfinite(r.size.height) || !(r.size.width > 0) || !(r.size.height > 0))
    return CGRectMake(0, 0, 1, 1);
  r.origin.x = std::min(r.origin.x, 0.0);
  r.origin.y = std::min(r.origin.y, 0.0);
  r.size.width = std::min(r.size.width, 1.0);
  r.size.height = std::min(r.size.height, 1.0);
  return r;
}

Ref<QVTrimMarginView> QVTrimMarginView::me() { return std::static_pointer_cast<QVTrimMarginView>(self()); }

Ref<QVTrimMarginView> QVTrimMarginView::initWithFrame(CGRect frame) {
  if (!UIView::initWithFrame(frame)) return nullptr;
  setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  setBackgroundColor(UIColor::colorWithWhite_alpha(0.15, 1));
  containerView_ = UIView::alloc()->initWithFrame(CGRectZero);
  containerView_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                                      UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
  addSubview(containerView_);
  backgroundImage_ = UIImageView::alloc()->initWithFrame(CGRectZero);
  containerView_->addSubview(backgroundImage_);
  // The page outside the box is dimmed; the box shows it bright.
  backgroundMaskView_ = UIView::alloc()->initWithFrame(CGRectZero);
  backgroundMaskView_->setBackgroundColor(UIColor::colorWithWhite_alpha(0, 0.55));
  backgroundMaskView_->setUserInteractionEnabled(false);
  containerView_->addSubview(backgroundMaskView_);
  imagePageContainerView_ = UIView::alloc()->initWithFrame(CGRectZero);
  imagePageContainerView_->setClipsToBounds(true);
  containerView_->addSubview(imagePageContainerView_);
  imagePageView_ = UIImageView::alloc()->initWithFrame(CGRectZero);
  imagePageContainerView_->addSubview(imagePageView_);
  operationPointsContainerView_ = UIView::alloc()->initWithFrame(CGRectZero);
  containerView_->addSubview(operationPointsContainerView_);
  for (int32_t tag = 1; tag <= 8; ++tag) operationPointsContainerView_->addSubview(makeHandle(tag));
  awakeFromNib();
  return me();
}

void QVTrimMarginView::awakeFromNib() {
  if (!pan_) {
    pan_ = std::static_pointer_cast<UIPanGestureRecognizer>(
        UIPanGestureRecognizer::alloc()->initWithTarget_action(self(), SEL("selfOnPan:")));
    pan_->setMinimumNumberOfTouches(1);
    pan_->setMaximumNumberOfTouches(1);
    pan_->setDelegate(std::static_pointer_cast<UIGestureRecognizerDelegate>(me()));
    addGestureRecognizer(pan_);
  }
  imagePageContainerView_->layer()->setBorderColor(boxColor()->CGColor());
  imagePageContainerView_->layer()->setBorderWidth(1);
}

CGSize QVTrimMarginView::fittedPageSize() const {
  auto d = delegate();
  if (!d) return CGSizeZero;
  double a = d->getCurrentPageAspectRatioForIndex();
  CGSize b = bounds().size;
  double M = pageMargin();
  double w = b.width - 2 * M, h = b.height - 2 * M;
  // The fit divides by the aspect and the view: a page of zero height or a
  // view inside its margins has no size to fit.
  if (!std::isfinite(a) || !(a > 0) || !(w > 0) || !(h > 0)) return CGSizeZero;
  CGSize size;
  if (a > b.width / b.height) {
    double sw = std::round(w);
    size = CGSizeMake(sw, std::round(sw / a));
  } else {
    double sh = std::round(h);
    size = CGSizeMake(std::round(a * sh), sh);
  }
  if (!(size.width >= 1) || !(size.height >= 1)) return CGSizeZero;
  return size;
}

Ref<UIImage> QVTrimMarginView::getCurrentPage() {
  CGSize size = fittedPageSize();
  auto d = delegate();
  if (!d || !(size.width > 0)) return nullptr;
  return d->trimMarginViewGetCurrentPageWithSize(size);
}

void QVTrimMarginView::beginTrimMargins_pageCropMirror(CGRect crop, bool mirror) {
  beginTrimMargins_pageCropMirror_showMenu(crop, mirror, true);
}

void QVTrimMarginView::beginTrimMargins_pageCropMirror_showMenu(CGRect crop, bool mirror, bool showMenu) {
  pageCropMirror_ = mirror;
  crop = clampedCrop(crop);
  if (!page_) page_ = getCurrentPage();
  CGSize ps = page_ ? page_->size() : CGSizeZero;
  CGSize b = bounds().size;
  double M = pageMargin();
  double s = ps.width > 0 && ps.height > 0 ? std::min((b.width - 2 * M) / ps.width, (b.height - 2 * M) / ps.height) : 0;
  double U = std::round(s * ps.width), V = std::round(s * ps.height);
  if (!(s > 0) || !(U >= 1) || !(V >= 1)) {
    // Nothing to trim: no page, no box, and trimming ends as cancelled
    // once the caller has put the view up.
    containerView_->setHidden(true);
    Weak<QVTrimMarginView> weak = me();
    dispatch_async(dispatch_get_main_queue(), [weak] {
      auto view = weak.lock();
      if (!view) return;
      if (auto d = view->delegate()) d->trimMarginViewDidClickCancelButton();
    });
    return;
  }
  containerView_->setHidden(false);
  backgroundImage_->setImage(page_);
  containerView_->setFrame(CGRectMake(std::round((b.width - U) / 2), std::round((b.height - V) / 2), U, V));
  backgroundImage_->setFrame(CGRectMake(0, 0, U, V));
  backgroundMaskView_->setFrame(CGRectMake(0, 0, U, V));

  double m = smallestBoxSize();
  double bw = std::max(crop.size.width * U, m), bh = std::max(crop.size.height * V, m);
  double left = std::min(-crop.origin.x * U, U - bw), top = std::min(-crop.origin.y * V, V - bh);
  if (left < 0) {
    left = 0;
    bw = U;
  }
  if (top < 0) {
    top = 0;
    bh = V;
  }
  imagePageView_->setImage(page_);
  setBox(CGRectMake(left, top, bw, bh));

  if (!menubar_) buildMenubar();
  if (showMenu)
    if (auto d = delegate()) {
      auto handle = getOperationPointView(4);
      d->trimMarginViewShowMenu_toArea_useImagePointer(me(), handle->convertRect_toView(handle->bounds(), self()),
                                                       false);
    }
}

void QVTrimMarginView::buildMenubar() {
  auto d = delegate();
  bool restore = d && d->trimMarginViewNeedShowResotreMenuBarItem();
  menubar_ = QVMenubar::alloc()->initWithObject_width_rowCount(self(), restore ? 315 : 255, 1);
  menubar_->setRowsHeight(NSArray::arrayWithObject(NSNumber::numberWithInt(25)));
  menubar_->setItemsSpaceX(0);
  menubar_->addMenuByRadioButton_target_sel_atRowIndex_selected_fixedWidth(
      text("STRING_CROP_MIRROR"), self(), SEL("onPageCorpMirrorButtonClick:"), 0, pageCropMirror_, 130);
  if (restore)
    menubar_->addMenuByTitle_target_sel_atRowIndex_fixedWidth(text("STRING_CROP_RESOTRE"), self(),
                                                              SEL("onRestoreButtonClick:"), 0, 60);
  menubar_->addMenuByImageName_target_sel_atRowIndex_selected_fixedWidth(
      "v3_yuedu_qiebianquxiao"_ns, self(), SEL("onCancelButtonClick:"), 0, false, 55);
  menubar_->addMenuByImageName_target_sel_atRowIndex_selected_fixedWidth(
      "v3_yuedu_qiebianqueding"_ns, self(), SEL("onCompleteButtonClick:"), 0, false, 70);
  menubar_->reLayoutViews();
}

void QVTrimMarginView::setBox(CGRect box) {
  imagePageContainerView_->setFrame(box);
  operationPointsContainerView_->setFrame(box);
  CGRect page = backgroundImage_->frame();
  imagePageView_->setFrame(CGRectMake(page.origin.x - box.origin.x, page.origin.y - box.origin.y, page.size.width,
                                      page.size.height));
  placeHandles();
}

void QVTrimMarginView::placeHandles() {
  CGSize s = operationPointsContainerView_->bounds().size;
  for (int32_t tag = 1; tag <= 8; ++tag) {
    auto h = getOperationPointView(tag);
    if (!h) continue;
    CGPoint a = handleAnchor(tag);
    h->setCenter(CGPointMake(a.x * s.width, a.y * s.height));
  }
}

Ref<UIView> QVTrimMarginView::getOperationPointView(int32_t tag) const {
  if (tag < 1 || !operationPointsContainerView_) return nullptr;
  for (const auto& v : operationPointsContainerView_->subviewList())
    if (v->tag() == tag) return v;
  return nullptr;
}

CGRect QVTrimMarginView::pageCropRect() const {
  CGRect page = backgroundImage_->frame(), box = imagePageContainerView_->frame();
  double U = page.size.width, V = page.size.height;
  if (!(U > 0) || !(V > 0)) return CGRectMake(0, 0, 1, 1);
  return CGRectMake(noNegativeZero(-box.origin.x / U), noNegativeZero(-box.origin.y / V),
                    std::min(box.size.width / U, 1.0), std::min(box.size.height / V, 1.0));
}

void QVTrimMarginView::shouldRotate() { beginTrimMargins_pageCropMirror_showMenu(pageCropRect(), pageCropMirror_, false); }

void QVTrimMarginView::didRotate() {
  auto d = delegate();
  if (d) d->trimMarginViewHideMenu();
  // The page is fitted to the bounds: new bounds want a page of their own
  // size, and the box is laid out again over it with the same crop.
  CGSize fitted = fittedPageSize();
  if (fitted.width > 0 && !CGSizeEqualToSize(fitted, backgroundImage_->frame().size)) {
    CGRect crop = pageCropRect();
    if (auto fresh = getCurrentPage()) {
      page_ = fresh;
      beginTrimMargins_pageCropMirror_showMenu(crop, pageCropMirror_, false);
    }
  }
  if (containerView_->isHidden() || !d) return;
  int32_t tag = activeTag_ >= 1 ? activeTag_ : 4;
  auto handle = getOperationPointView(tag);
  d->trimMarginViewShowMenu_toArea_useImagePointer(me(), handle->convertRect_toView(handle->bounds(), self()), true);
}

void QVTrimMarginView::endTrimMargins() { removeFromSuperview(); }
void QVTrimMarginView::cancelTrimMargins() { removeFromSuperview(); }

void QVTrimMarginView::onPageCorpMirrorButtonClick(const id& sender) {
  if (auto on = std::dynamic_pointer_cast<NSNumber>(sender)) pageCropMirror_ = on->boolValue();
}
void QVTrimMarginView::onRestoreButtonClick(const id&) {
  if (auto d = delegate()) d->trimMarginViewDidClickRestoreButton();
}
void QVTrimMarginView::onCancelButtonClick(const id&) {
  if (auto d = delegate()) d->trimMarginViewDidClickCancelButton();
}
void QVTrimMarginView::onCompleteButtonClick(const id&) {
  if (auto d = delegate()) d->trimMarginViewDidClickCompleteButton_pageCropMirror(pageCropRect(), pageCropMirror_);
}

void QVTrimMarginView::selfOnPan(const Ref<UIGestureRecognizer>& recognizer) {
  if (!recognizer || containerView_->isHidden()) return;
  CGPoint touch = recognizer->locationInView(self());
  switch (recognizer->state()) {
    case UIGestureRecognizerStateBegan: {
      activeTag_ = -1;
      offset_ = CGPointZero;
      // The pan begins a little way from where the finger went down: the
      // handle grabbed is the one under the finger's first point.
      if (auto pan = std::dynamic_pointer_cast<UIPanGestureRecognizer>(recognizer)) {
        CGPoint moved = pan->translationInView(self());
        touch = CGPointMake(touch.x - moved.x, touch.y - moved.y);
      }
      for (const auto& h : operationPointsContainerView_->subviewList()) {
        if (h->tag() < 1 || h->tag() > 8) continue;
        if (CGRectContainsPoint(h->bounds(), h->convertPoint_fromView(touch, self()))) {
          activeTag_ = static_cast<int32_t>(h->tag());
          CGPoint c = h->superview()->convertPoint_toView(h->center(), self());
          offset_ = CGPointMake(c.x - touch.x, c.y - touch.y);
          break;
        }
      }
      if (activeTag_ < 0 && CGRectContainsPoint(imagePageContainerView_->bounds(),
                                                imagePageContainerView_->convertPoint_fromView(touch, self())))
        activeTag_ = 0;
      lastPosition_ = CGPointMake(touch.x + offset_.x, touch.y + offset_.y);
      if (activeTag_ >= 0)
        if (auto d = delegate()) d->trimMarginViewHideMenu();
      break;
    }
    case UIGestureRecognizerStateChanged: {
      if (activeTag_ < 0) break;
      CGRect area = containerView_->frame();
      CGPoint P = CGPointMake(std::clamp(touch.x + offset_.x, area.origin.x, area.origin.x + area.size.width),
                              std::clamp(touch.y + offset_.y, area.origin.y, area.origin.y + area.size.height));
      double dx = P.x - lastPosition_.x, dy = P.y - lastPosition_.y;
      CGRect box = imagePageContainerView_->frame();
      CGRect page = backgroundImage_->frame();
      double X = box.origin.x, Y = box.origin.y, Wb = box.size.width, Hb = box.size.height;
      double Bx = page.origin.x, By = page.origin.y, U = page.size.width, V = page.size.height;
      double m = smallestBoxSize();
      int32_t t = activeTag_;
      if (t == 0) {
        double mx = std::min(std::max(dx, Bx - X), Bx + U - X - Wb);
        double my = std::min(std::max(dy, By - Y), By + V - Y - Hb);
        X += mx;
        Y += my;
      } else if (t <= 8) {
        if (movesTop(t)) {
          double d = std::min(std::max(dy, By - Y), Hb - m);
          Y += d;
          Hb -= d;
        }
        if (movesBottom(t)) Hb += std::max(std::min(dy, By + V - Y - Hb), m - Hb);
        if (movesLeft(t)) {
          double d = std::min(std::max(dx, Bx - X), Wb - m);
          X += d;
          Wb -= d;
        }
        if (movesRight(t)) Wb += std::max(std::min(dx, Bx + U - X - Wb), m - Wb);
      }
      setBox(CGRectMake(X, Y, Wb, Hb));
      lastPosition_ = P;
      break;
    }
    case UIGestureRecognizerStateEnded:
    case UIGestureRecognizerStateCancelled:
    case UIGestureRecognizerStateFailed: {
      auto d = delegate();
      if (activeTag_ < 0 || !d) break;
      if (activeTag_ == 0) {
        d->trimMarginViewShowMenu_toArea_useImagePointer(me(), CGRectMake(touch.x, touch.y, 0, 0), false);
      } else if (auto h = getOperationPointView(activeTag_)) {
        d->trimMarginViewShowMenu_toArea_useImagePointer(me(), h->convertRect_toView(h->bounds(), self()), true);
      }
      break;
    }
    default: break;
  }
}

bool QVTrimMarginView::gestureRecognizer_shouldReceiveTouch(const Ref<UIGestureRecognizer>&, const Ref<UITouch>& touch) {
  if (!menubar_ || !menubar_->isViewLoaded() || !touch) return true;
  auto bar = menubar_->view();
  if (!bar->window()) return true;
  return !CGRectContainsPoint(bar->bounds(), touch->locationInView(bar));
}
