#include "Classes/BaseModule/Views/Header/QVPageControl.h"

#include <algorithm>
#include <cmath>

#include "Platform/Graphics/Header/UIGraphics.h"

Ref<QVPageControl> QVPageControl::initWithFrame(CGRect frame) {
  UIView::initWithFrame(frame);
  setBackgroundColor(UIColor::clearColor());
  dotColorCurrentPage_ = UIColor::blackColor();
  dotColorOtherPage_ = UIColor::lightGrayColor();
  dotDiameter_ = 5;
  dotSpacer_ = 7;
  return self();
}

void QVPageControl::setNumberOfPages(NSInteger count) {
  numberOfPages_ = std::max<NSInteger>(0, count);
  currentPage_ = std::min(std::max<NSInteger>(0, currentPage_), numberOfPages_ - 1);
  setNeedsDisplay();
}

void QVPageControl::setCurrentPage(NSInteger page) {
  currentPage_ = std::min(std::max<NSInteger>(0, page), numberOfPages_ - 1);
  setNeedsDisplay();
}

void QVPageControl::drawRect(CGRect) {
  const NSInteger n = numberOfPages_;
  if (n < 1) return;
  CGContextRef c = UIGraphicsGetCurrentContext();
  if (!c) return;
  CGContextSetAllowsAntialiasing(c, true);
  const double d = dotDiameter_, s = dotSpacer_;
  const double rowWidth = n * d + std::max<NSInteger>(n - 1, 0) * s;
  const CGRect b = bounds();
  double x = CGRectGetMidX(b) - rowWidth / 2;
  const double y = CGRectGetMidY(b) - d / 2;
  for (NSInteger i = 0; i < n; ++i) {
    const Ref<UIColor>& color = i == currentPage_ ? dotColorCurrentPage_ : dotColorOtherPage_;
    if (color) {
      CGContextSetFillColorWithColor(c, color->CGColor());
      CGContextFillEllipseInRect(c, CGRectMake(x, y, d, d));
    }
    x += d + s;
  }
}

void QVPageControl::touchesBegan_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>& event) {
  auto touch = std::dynamic_pointer_cast<UITouch>(touches ? touches->anyObject() : nullptr);
  if (touch) touchAtPoint(touch->locationInView(self()));
  UIView::touchesBegan_withEvent(touches, event);
}

void QVPageControl::touchAtPoint(CGPoint p) {
  auto delegate = delegate_.lock();
  // Nothing to pick from: an empty row has no band.
  if (!delegate || numberOfPages_ < 1) return;
  const double cell = dotDiameter_ + dotSpacer_;
  const double rowWidth = numberOfPages_ * cell;
  const CGRect b = bounds();
  const double dx = p.x + rowWidth / 2 - CGRectGetMidX(b);
  const double dy = p.y + cell / 2 - CGRectGetMidY(b);
  if (!(dx >= 0 && dx <= rowWidth && dy >= 0 && dy <= cell)) return;
  setCurrentPage(static_cast<NSInteger>(std::floor(dx / cell)));
  if (delegate->respondsTo(&PageControlDelegate::pageControlPageDidChange)) delegate->pageControlPageDidChange(self());
}
