#include "Classes/Reader/Viewer/Header/QVImgBlockTitleView.h"

#include <algorithm>
#include <cmath>

#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/Graphics/Header/UIFont.h"
#include "Platform/UIKit/Header/UIScreen.h"

namespace {

constexpr char kBadgeThumb[] = "v3_yuedu_imageblock_number_thumb_normal";
constexpr char kBadgeFull[] = "v3_yuedu_imageblock_number_normal";
constexpr UIViewAutoresizing kKeepRelative = UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                                             UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin;

Ref<UIImage> Named(const char* name) { return QVResourceObjects::imageForName(NSString::fromUTF8(name)); }
CGSize SizeOf(const Ref<UIImage>& image) { return image ? image->size() : CGSizeZero; }
double Finite(double v) { return std::isfinite(v) ? v : 0; }

// The picture turned by half a turn, for a bubble below its target.
Ref<UIImage> TurnedDown(const Ref<UIImage>& image) {
  if (!image || !image->CGImage()) return image;
  return UIImage::imageWithCGImage_scale_orientation(image->CGImage(), UIScreen::mainScreen()->scale(),
                                                     UIImageOrientationDown);
}

}  // namespace

QVImgBlockTitleView::~QVImgBlockTitleView() { titlePageWrapper_.reset(); }

Ref<QVImgBlockTitleView> QVImgBlockTitleView::initWithFrame(CGRect frame) {
  UIView::initWithFrame(frame);
  return self();
}

void QVImgBlockTitleView::prepareImageBlockView(int64_t index) {
  thumb_ = true;
  setBackgroundColor(UIColor::clearColor());
  setClipsToBounds(true);
  auto info = calloutInfo() ? calloutInfo() : QVECalloutInfo::new_();
  const CGPoint target = CGPointMake(Finite(info->target().x), Finite(info->target().y));
  const CGPoint position = CGPointMake(Finite(info->position().x), Finite(info->position().y));
  const double least = QVLayoutBase::getValuebyIPhone_iPad(5, 8);
  setTargetCenter(CGPointMake(std::max(target.x, least), std::max(target.y, least)));
  const CGPoint tc = targetCenter();

  auto badgeImage = Named(kBadgeThumb);
  const CGSize bs = SizeOf(badgeImage);
  auto badge = UIButton::alloc()->initWithFrame(CGRectMake(tc.x - bs.width / 2, tc.y - bs.height / 2, bs.width, bs.height));
  badge->setAutoresizingMask(kKeepRelative);
  badge->setEnabled(false);
  badge->setBackgroundImage_forState(badgeImage, UIControlStateDisabled);
  badge->setTitle_forState(NSString::stringWithFormat("%d", static_cast<int>(index + 1)), UIControlStateNormal);
  badge->titleLabel()->setFont(UIFont::fontWithName_size("HelveticaNeue-Light"_ns,
                                                         QVLayoutBase::getValuebyIPhone6plus_other(12, 10)));
  badge->setAlpha(1);
  addSubview(badge);
  setBtnTarget(badge);

  const double K = QVLayoutBase::getValuebyIPhone_iPad(8, 15);
  auto circleImage = Named("v3_yuedu_imageblock_circle");
  auto circle = UIImageView::alloc()->initWithImage(circleImage);
  circle->setClipsToBounds(true);
  circle->setCenter(tc);
  const double r = SizeOf(circleImage).height / 2;
  setCircleTargetView(circle);

  // The rendered title; a callout without one gets an empty bubble.
  Ref<UIImage> title;
  if (auto page = titlePageWrapper()) {
    page->setFontSize(QVLayoutBase::getValueWithScaleByIPhone_ipad_ipadMini(18, 18, 20));
    // The free page lays out in the screen's pixels (its type follows the
    // screen's resolution) and draws at the screen's scale.
    const double px = std::max(1.0, UIScreen::mainScreen()->scale());
    const double inset = QVLayoutBase::getValueWithScale(5);
    page->setPageWidth((static_cast<double>(info->width()) + 2 * inset) * px);
    page->setMargins(UIEdgeInsetsMake(inset * px, inset * px, inset * px, inset * px));
    title = page->renderPageWithScale(1);
  }
  const CGSize T = SizeOf(title);

  auto bg = Named("v3_yuedu_imageblock_titlebg");
  const double gw = std::round(SizeOf(bg).width), gh = SizeOf(bg).height;
  const double M = std::round(gw / 2);
  const double N = std::round(std::max(gw, T.width));
  const double Hb = std::round(T.height + 5);
  const double H = bounds().size.height, W = bounds().size.width;

  if (position.y < target.y)
    above_ = target.y - r - K - Hb > 0;
  else
    above_ = target.y + r + K + Hb > H;
  if (position.x < target.x)
    left_ = target.x + M - N > 0;
  else
    left_ = target.x - M + N > W;

  Ref<UIImage> background = above_ ? bg : TurnedDown(bg);
  double x;
  if (gw > T.width) {
    x = target.x - M;
  } else {
    const bool capLeft = (above_ && left_) || (!above_ && !left_);
    if (background)
      background = background->stretchableImageWithLeftCapWidth_topCapHeight(
          static_cast<NSInteger>(capLeft ? 8 : gw - 8), static_cast<NSInteger>(std::round(std::round(gh) / 2)));
    x = left_ ? target.x + M - N : target.x - M;
  }

  const double top = std::floor(target.y - r - K - Hb);
  const double y = above_ ? top : std::floor(target.y + r + K);
  auto bubble = UIButton::alloc()->initWithFrame(CGRectMake(std::floor(x), y, N, Hb));
  bubble->setImage_forState(title, UIControlStateDisabled);
  bubble->setBackgroundImage_forState(background, UIControlStateDisabled);
  bubble->setEnabled(false);
  bubble->setBackgroundColor(UIColor::clearColor());
  bubble->setImageEdgeInsets(above_ ? UIEdgeInsetsMake(0, 0, 5, 0) : UIEdgeInsetsMake(5, 0, -5, 0));
  setTitleView(bubble);

  const double bx = bubble->frame().origin.x;
  const double m = std::max(target.x - bx, bx + N - target.x);
  const double cx = left_ ? bx : std::floor(target.x - m);
  const double bottom = std::floor(target.y + r + K + Hb);
  auto container = UIView::alloc()->initWithFrame(CGRectMake(cx, top, 2 * m, bottom - top));
  container->setAutoresizingMask(kKeepRelative);
  CGRect bf = bubble->frame();
  bf.origin.x -= cx;
  bf.origin.y -= top;
  bubble->setFrame(bf);
  container->addSubview(circle);
  container->addSubview(bubble);
  circle->setCenter(CGPointMake(std::round(target.x) - cx, std::round(target.y) - top));
  container->setAlpha(0);
  addSubview(container);
  setTotalTitleView(container);
}

bool QVImgBlockTitleView::pointOnImageBlockTitleView(CGPoint point) const {
  if (!btnTarget()) return false;
  return CGRectContainsPoint(CGRectInset(btnTarget()->frame(), -20, -20), point);
}

void QVImgBlockTitleView::setExpand(bool expand) {
  expand_ = expand;
  if (totalTitleView()) totalTitleView()->setAlpha(expand ? 1 : 0);
  if (btnTarget()) btnTarget()->setAlpha(expand ? 0 : 1);
}

void QVImgBlockTitleView::setExpandAnimated(bool expand) {
  Weak<QVImgBlockTitleView> weak = self();
  UIView::animateWithDuration_animations(0.2, [weak, expand] {
    if (auto v = weak.lock()) v->setExpand(expand);
  });
}

void QVImgBlockTitleView::setThumb(bool thumb) {
  if (thumb == thumb_) return;
  thumb_ = thumb;
  auto badge = btnTarget();
  if (!badge) return;
  const CGSize s = SizeOf(Named(thumb ? kBadgeThumb : kBadgeFull));
  const CGPoint c = badge->center();
  badge->setFrame(CGRectMake(std::floor(c.x - s.width / 2), std::floor(c.y - s.height / 2), s.width, s.height));
}

void QVImgBlockTitleView::prepareToZoom() {
  if (totalTitleView()) totalTitleView()->setAlpha(0);
  if (btnTarget()) btnTarget()->setAlpha(0);
}

void QVImgBlockTitleView::finishFromZoom() { setExpand(expand_); }

void QVImgBlockTitleView::layoutSubviews() {
  if (totalTitleView() && btnTarget()) totalTitleView()->setCenter(btnTarget()->center());
  UIView::layoutSubviews();
}
