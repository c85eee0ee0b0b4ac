#include "Classes/Bookshelf/Header/BookShelfTransferIndicator.h"

#include <algorithm>
#include <cmath>

#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/Bookshelf/Header/ShelfResource.h"

namespace {
constexpr CGFloat kDisc = 16;
constexpr CGFloat kWindow = 12;
}  // namespace

Ref<BookShelfUploadIndicator> BookShelfUploadIndicator::initWithFrame(CGRect frame) {
  if (!UIView::initWithFrame(frame)) return nullptr;
  setup();
  return self();
}

Ref<BookShelfDownloadIndicator> BookShelfDownloadIndicator::initWithFrame(CGRect frame) {
  if (!UIView::initWithFrame(frame)) return nullptr;
  setup();
  return self();
}

void BookShelfUploadIndicator::setup() {
  const CGRect b = bounds();
  const CGFloat x0 = QVLayoutBase::getValuebyIPhone_iPad(2, 2);
  const CGFloat y0 = b.size.height - QVLayoutBase::getValuebyIPhone_iPad(2, 2) - kDisc;
  auto res = ShelfResource::shareInstance();
  const bool download = isDownload();
  if (download) {
    auto veil = UIView::alloc()->initWithFrame(b);
    veil->setBackgroundColor(UIColor::colorWithWhite_alpha(0, 0.3));
    veil->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    addSubview(veil);
    static_cast<BookShelfDownloadIndicator*>(this)->blackView_ = veil;
  }
  backBageView_ = UIView::alloc()->initWithFrame(CGRectMake(x0, y0, kDisc, kDisc));
  backBageView_->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin);
  auto light = UIImageView::alloc()->initWithFrame(backBageView_->bounds());
  light->setImage(download ? res->lightGreenBageImage() : res->lightBlueBageImage());
  backBageView_->addSubview(light);
  addSubview(backBageView_);

  frontBageView_ = UIView::alloc()->initWithFrame(CGRectMake(x0, y0, kDisc, kDisc));
  frontBageView_->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin);
  frontBageView_->setClipsToBounds(true);
  auto dark = UIImageView::alloc()->initWithFrame(frontBageView_->bounds());
  dark->setImage(download ? res->darkGreenBageImage() : res->darkBlueBageImage());
  // Pinned to the bottom: a shorter container shows the disc's lower part.
  dark->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin);
  frontBageView_->addSubview(dark);
  addSubview(frontBageView_);

  arrowView_ = UIView::alloc()->initWithFrame(CGRectMake(x0 + 2, y0 + 2, kWindow, kWindow));
  arrowView_->setClipsToBounds(true);
  auto arrow = UIImage::imageNamed(download ? "v4_bookshelf_arrow_down"_ns : "v4_bookshelf_arrow_up"_ns);
  const CGSize a = arrow ? arrow->size() : CGSizeZero;
  arrowImageView_ = UIImageView::alloc()->initWithFrame(
      CGRectMake(std::round((kWindow - a.width) / 2), std::round((kWindow - a.height) / 2), a.width, a.height));
  arrowImageView_->setImage(arrow);
  arrowView_->addSubview(arrowImageView_);
  addSubview(arrowView_);
  if (download) static_cast<BookShelfDownloadIndicator*>(this)->setProgress(0);
}

void BookShelfUploadIndicator::startAnimation() {
  if (animating_) return;
  animating_ = true;
  doAnimation();
}

void BookShelfUploadIndicator::stopAnimation() { animating_ = false; }

void BookShelfUploadIndicator::centreArrow() {
  CGRect f = arrowImageView_->frame();
  f.origin = CGPointMake(std::round((kWindow - f.size.width) / 2), std::round((kWindow - f.size.height) / 2));
  arrowImageView_->setFrame(f);
}

void BookShelfUploadIndicator::doAnimation() {
  CGRect f = arrowImageView_->frame();
  const CGFloat h = f.size.height;
  const bool down = isDownload();
  f.origin.y = down ? -h : h;
  arrowImageView_->setFrame(f);
  const CGFloat endY = down ? kWindow : -kWindow;
  auto weak = Weak<BookShelfUploadIndicator>(self());
  UIView::animateWithDuration_animations_completion(
      1.0,
      [weak, endY] {
        if (auto me = weak.lock()) {
          CGRect g = me->arrowImageView_->frame();
          g.origin.y = endY;
          me->arrowImageView_->setFrame(g);
        }
      },
      [weak](bool) {
        auto me = weak.lock();
        if (!me) return;
        if (me->animating_) me->doAnimation();
        else me->centreArrow();
      });
}

void BookShelfDownloadIndicator::setProgress(float progress) {
  progress_ = std::clamp(progress, 0.0f, 1.0f);
  updateProgress();
}

void BookShelfDownloadIndicator::updateProgress() {
  const float p = progress_;
  auto weak = Weak<BookShelfDownloadIndicator>(self());
  UIView::animateWithDuration_animations(0.2, [weak, p] {
    auto me = weak.lock();
    if (!me) return;
    const CGFloat v = std::round(me->bounds().size.height * (1 - p));
    me->blackView_->setHidden(v <= 0);
    if (v > 0) {
      CGRect f = me->blackView_->frame();
      f.size.height = v;
      me->blackView_->setFrame(f);
    }
    const CGRect back = me->backBageView_->frame();
    const CGFloat c = std::round(back.size.height * p);
    me->frontBageView_->setHidden(c <= 0);
    if (c > 0) {
      CGRect f = me->frontBageView_->frame();
      me->frontBageView_->setFrame(CGRectMake(f.origin.x, CGRectGetMaxY(back) - c, f.size.width, c));
    }
  });
}
