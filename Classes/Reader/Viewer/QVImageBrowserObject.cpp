#include "Classes/Reader/Viewer/Header/QVImageBrowserObject.h"

#include <algorithm>
#include <cmath>

namespace {

bool Usable(double v) { return std::isfinite(v) && v > 0; }
double OrOne(double scale) { return Usable(scale) ? scale : 1.0; }
double OrZero(double v) { return std::isfinite(v) && v > 0 ? v : 0.0; }

// Book boxes may hold anything; a frame only ever gets finite sizes.
CGRect Sane(CGRect r) {
  return CGRectMake(std::isfinite(r.origin.x) ? r.origin.x : 0, std::isfinite(r.origin.y) ? r.origin.y : 0,
                    OrZero(r.size.width), OrZero(r.size.height));
}

}  // namespace

Ref<QVImageBrowserObject> QVImageBrowserObject::initWithImageModel_childIndex(const Ref<QVReadingImageModel>& model,
                                                                              int64_t childIndex) {
  setImageModel(model);
  setChildIndex(childIndex);
  setBoundingBox(Sane(model ? model->getBoundingBoxByIndex(childIndex) : CGRectZero));
  setClipBox(Sane(model ? model->getClipBoxByIndex(childIndex) : CGRectZero));
  auto image = model ? model->getImageByIndex(childIndex) : nullptr;
  auto imageView = UIImageView::alloc()->initWithImage(image);
  imageView->setBackgroundColor(UIColor::whiteColor());
  imageView->setContentMode(UIViewContentModeScaleAspectFit);
  setImageView(imageView);
  auto panel = UIView::alloc()->initWithFrame(imageView->frame());
  panel->setBackgroundColor(UIColor::clearColor());
  panel->setClipsToBounds(true);
  panel->addSubview(imageView);
  setPanelView(panel);
  return self();
}

bool QVImageBrowserObject::isThumb() {
  auto ds = datasource();
  return ds ? ds->superViewIsThumb() : true;
}

CGSize QVImageBrowserObject::containerSize() {
  auto ds = datasource();
  const CGSize s = ds ? ds->superViewSize() : CGSizeZero;
  return CGSizeMake(OrZero(s.width), OrZero(s.height));
}

CGSize QVImageBrowserObject::imageSize() const {
  auto image = imageView() ? imageView()->image() : nullptr;
  if (!image) return CGSizeZero;
  const CGSize s = image->size();
  return CGSizeMake(OrZero(s.width), OrZero(s.height));
}

double QVImageBrowserObject::initScale() {
  if (isThumb()) {
    const CGRect box = boundingBox(), clip = clipBox();
    return OrOne(std::min(box.size.width / clip.size.width, box.size.height / clip.size.height));
  }
  const CGSize c = containerSize(), i = imageSize();
  return OrOne(std::min(c.width / i.width, c.height / i.height));
}

CGSize QVImageBrowserObject::initSize() {
  const double s = initScale();
  const CGSize i = imageSize();
  if (isThumb()) return CGSizeMake(std::round(s * i.width), std::round(s * i.height));
  return CGSizeMake(s * i.width, s * i.height);
}

CGSize QVImageBrowserObject::thumbSize() {
  const double s = initScale();
  const CGSize i = imageSize();
  return CGSizeMake(s * i.width, s * i.height);
}

CGPoint QVImageBrowserObject::thumbCenter() {
  const double s = initScale();
  return CGPointMake(s * CGRectGetMidX(clipBox()), s * CGRectGetMidY(clipBox()));
}

void QVImageBrowserObject::resetViewFrame_newCenter_newSize_superSize(const Ref<UIView>& view, CGPoint center,
                                                                      CGSize size, CGSize superSize) {
  if (!view) return;
  const double w = OrZero(size.width), h = OrZero(size.height);
  const double W = OrZero(superSize.width), H = OrZero(superSize.height);
  double x = W / 2 - (std::isfinite(center.x) ? center.x : w / 2);
  double y = H / 2 - (std::isfinite(center.y) ? center.y : h / 2);
  x = w > W ? std::clamp(x, W - w, 0.0) : (W - w) / 2;
  y = h > H ? std::clamp(y, H - h, 0.0) : (H - h) / 2;
  CGRect frame = CGRectMake(x, y, w, h);
  if (isThumb())
    frame = CGRectMake(std::round(x), std::round(y), std::round(w), std::round(h));
  view->setFrame(frame);
}

void QVImageBrowserObject::updatePanelViews() {
  auto panel = panelView();
  auto image = imageView();
  if (!panel || !image) return;
  const CGSize c = containerSize();
  if (isThumb()) {
    const double bw = boundingBox().size.width, bh = boundingBox().size.height;
    panel->setFrame(CGRectMake(std::round((c.width - bw) / 2), std::round((c.height - bh) / 2), bw, bh));
    resetViewFrame_newCenter_newSize_superSize(image, thumbCenter(), thumbSize(), CGSizeMake(bw, bh));
    return;
  }
  const CGSize i = imageSize();
  const double f = OrOne(std::min(c.width / i.width, c.height / i.height));
  panel->setFrame(CGRectMake(std::floor((c.width - i.width * f) / 2), std::floor((c.height - i.height * f) / 2),
                             i.width * f, i.height * f));
  image->setFrame(panel->bounds());
}

void QVImageBrowserObject::focusInInitImage_scale(CGPoint point, double scale) {
  if (!panelView()) return;
  const double f = initScale() * OrOne(scale);
  const CGSize i = imageSize();
  resetViewFrame_newCenter_newSize_superSize(panelView(), CGPointMake(point.x * f, point.y * f),
                                             CGSizeMake(i.width * f, i.height * f), containerSize());
  imageView()->setFrame(panelView()->bounds());
}

void QVImageBrowserObject::focusInPanelView_scale(CGPoint point, double scale) {
  if (!panelView()) return;
  const double s = OrOne(scale);
  const CGSize p = panelView()->bounds().size;
  resetViewFrame_newCenter_newSize_superSize(panelView(), CGPointMake(point.x * s, point.y * s),
                                             CGSizeMake(p.width * s, p.height * s), containerSize());
  imageView()->setFrame(panelView()->bounds());
}

CGRect QVImageBrowserObject::clamped(CGRect frame, CGSize c) const {
  const double w = frame.size.width, h = frame.size.height;
  double x = frame.origin.x, y = frame.origin.y;
  x = w > c.width ? std::min(std::max(c.width - w, std::round(x)), 0.0) : std::round((c.width - w) / 2);
  y = h > c.height ? std::min(std::max(c.height - h, std::round(y)), 0.0) : std::round((c.height - h) / 2);
  return CGRectMake(x, y, w, h);
}

void QVImageBrowserObject::focusInPanelView_newCenter_needLayout(CGSize size, CGPoint center, bool needLayout) {
  auto panel = panelView();
  if (!panel) return;
  if (!std::isfinite(center.x) || !std::isfinite(center.y)) return;
  panel->setBounds(CGRectMake(0, 0, OrZero(size.width), OrZero(size.height)));
  panel->setCenter(center);
  if (needLayout) panel->setFrame(clamped(panel->frame(), containerSize()));
  imageView()->setFrame(panel->bounds());
}

void QVImageBrowserObject::setPanelFrame(CGRect frame) {
  auto panel = panelView();
  if (!panel) return;
  panel->setFrame(clamped(Sane(frame), containerSize()));
  imageView()->setFrame(panel->bounds());
}
