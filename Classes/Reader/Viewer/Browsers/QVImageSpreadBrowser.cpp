#include "Classes/Reader/Viewer/Browsers/Header/QVImageSpreadBrowser.h"

#include <cmath>

#include "Classes/BaseModule/Categories/Header/UIImage_QVExtend.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/UIKit/Header/UIScreen.h"

namespace {

bool Usable(double v) { return std::isfinite(v) && v > 0; }
constexpr double kPerspective = -0.0004;

}  // namespace

Ref<QVImageSpreadBrowser> QVImageSpreadBrowser::initWithFrame(CGRect frame) {
  QVImageBrowser::initWithFrame(frame);
  return self();
}

bool QVImageSpreadBrowser::spreadActivity() {
  auto image = imageObj() ? imageObj()->imageView()->image() : nullptr;
  if (!image) return false;
  const CGSize s = image->size();
  const CGSize p = panelBounds().size;
  if (!Usable(s.width) || !Usable(s.height) || !Usable(p.width) || !Usable(p.height)) return false;
  // The split divides by the page transform's scale.
  if (!Usable(matrix().m11) || !std::isfinite(matrix().dx) || !std::isfinite(matrix().dy)) return false;
  return s.width / s.height >= p.width / p.height;
}

void QVImageSpreadBrowser::initialize() {
  if (shadowView()) shadowView()->removeFromSuperview();
  const double s = UIScreen::mainScreen()->scale();
  const QVEMatrix m = matrix();
  if (!iconView()) {
    auto icon = UIImageView::alloc()->initWithImage(QVResourceObjects::imageForName("v3_yuedu_spreadimage_normal"_ns));
    icon->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleTopMargin);
    addSubview(icon);
    setIconView(icon);
  }
  const CGSize icon = iconView()->frame().size;
  const CGRect page = pageFrame();
  if (spreadActivity()) {
    auto v = imageObj()->imageView();
    auto picture = v->image();
    const double W = picture->size().width, H = picture->size().height;
    const double pageScale = m.m11 / s;
    const double f = std::round(page.size.width / pageScale);
    CGRect top, bottom;
    if (topIsRightImage()) {
      const double h = -std::floor((m.dx / s) / pageScale);
      top = CGRectMake(h, 0, f, H);
      bottom = CGRectMake(0, 0, h, H);
    } else {
      top = CGRectMake(0, 0, f, H);
      bottom = CGRectMake(f, 0, W - f, H);
    }
    // Book transforms may point past the picture: the parts stay inside it.
    const CGRect whole = CGRectMake(0, 0, W, H);
    auto cut = [&](CGRect r) {
      const CGRect c = CGRectIntersection(CGRectStandardize(r), whole);
      return CGRectIsNull(c) ? CGRectZero : c;
    };
    setTopFrame(cut(top));
    setBottomFrame(cut(bottom));
    auto part = [&](CGRect r) {
      auto view = UIImageView::alloc()->initWithImage(
          CGRectIsEmpty(r) ? nullptr : UIImage_QVExtend::qvCroppedImage(picture, r));
      view->setFrame(r);
      return view;
    };
    setBottomImageView(part(bottomFrame()));
    v->addSubview(bottomImageView());
    setTopImageView(part(topFrame()));
    v->addSubview(topImageView());
    resetBottomViewTransformToHide();
    iconView()->setCenter(CGPointMake(page.size.width - m.dx / s - icon.width / 2 - 10,
                                      page.size.height - m.dy / s - icon.height / 2 - 10));
  } else {
    const CGRect f = frame();
    iconView()->setCenter(CGPointMake(page.size.width - f.origin.x - icon.width / 2 - 10,
                                      page.size.height - f.origin.y - icon.height / 2 - 10));
  }
}

void QVImageSpreadBrowser::resetTopViewTransform(double scale) {
  auto top = topImageView();
  if (!top) return;
  top->layer()->setTransform(CATransform3DMakeScale(scale, scale, 1));
  const CGRect t = topFrame();
  top->layer()->setPosition(
      CGPointMake((t.origin.x + t.size.width / 2) * scale, (t.origin.y + t.size.height / 2) * scale));
}

void QVImageSpreadBrowser::placeBottom(const CATransform3D& transform, double x) {
  auto bottom = bottomImageView();
  if (!bottom) return;
  const CGRect b = bottomFrame();
  bottom->layer()->setTransform(transform);
  bottom->layer()->setPosition(topIsRightImage()
                                   ? CGPointMake(x * (b.origin.x + b.size.width), x * (b.origin.y + b.size.height / 2))
                                   : CGPointMake(x * b.origin.x, x * (b.origin.y + b.size.height / 2)));
  resetTopViewTransform(x);
}

void QVImageSpreadBrowser::resetBottomViewTransformToHide() {
  auto bottom = bottomImageView();
  if (!bottom || !imageObj()) return;
  const double x = imageObj()->initScale();
  CATransform3D t = CATransform3DIdentity;
  t.m34 = kPerspective;
  t = CATransform3DRotate(t, topIsRightImage() ? -M_PI / 2 : M_PI / 2, 0, 1, 0);
  t = CATransform3DScale(t, x, x, 1);
  // Hinged on the seam, and invisible from behind while folded.
  bottom->layer()->setAnchorPoint(topIsRightImage() ? CGPointMake(1, 0.5) : CGPointMake(0, 0.5));
  bottom->layer()->setDoubleSided(false);
  placeBottom(t, x);
}

void QVImageSpreadBrowser::resetBottomViewTransformToShow() {
  if (!bottomImageView() || !imageObj()) return;
  const double x = imageObj()->initScale();
  CATransform3D t = CATransform3DIdentity;
  t.m34 = kPerspective;
  t = CATransform3DScale(t, x, x, 1);
  placeBottom(t, x);
}

void QVImageSpreadBrowser::didExitFullscreen() {
  if (spreadActivity()) resetBottomViewTransformToHide();
  QVImageBrowser::didExitFullscreen();
}

void QVImageSpreadBrowser::didEnterFullscreen() {
  if (spreadActivity()) resetBottomViewTransformToShow();
  QVImageBrowser::didEnterFullscreen();
}

void QVImageSpreadBrowser::startFullScreen() {
  if (spreadActivity()) {
    if (topImageView()) topImageView()->setHidden(true);
    if (bottomImageView()) bottomImageView()->setHidden(true);
  }
  QVImageBrowser::startFullScreen();
}

void QVImageSpreadBrowser::stopFullScreen() {
  if (spreadActivity()) {
    if (topImageView()) topImageView()->setHidden(false);
    if (bottomImageView()) bottomImageView()->setHidden(false);
  }
  QVImageBrowser::stopFullScreen();
}

void QVImageSpreadBrowser::prepareToFullScreen() {
  if (iconView()) iconView()->setHidden(true);
}

void QVImageSpreadBrowser::finishFromFullScreen() {
  if (iconView()) iconView()->setHidden(false);
}

CGRect QVImageSpreadBrowser::getInteractiveRect() const {
  return iconView() ? CGRectInset(iconView()->frame(), -10, -10) : CGRectZero;
}
