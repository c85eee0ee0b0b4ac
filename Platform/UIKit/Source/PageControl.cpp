#include <algorithm>

#include "Platform/Graphics/Header/UIBezierPath.h"
#include "Platform/UIKit/Header/UIPageControl.h"
#include "Platform/UIKit/Source/Internal.h"

namespace {
constexpr CGFloat kDot = 7;     // a dot's diameter
constexpr CGFloat kPitch = 16;  // from one dot's centre to the next
constexpr CGFloat kHeight = 37;
}  // namespace

Ref<UIPageControl> UIPageControl::initWithFrame(CGRect frame) {
  if (!UIControl::initWithFrame(frame)) return nullptr;
  setContentMode(UIViewContentModeRedraw);
  return self();
}

void UIPageControl::registerMethods(NSMethodTable& t) {
  t.add("currentPage", &UIPageControl::currentPage);
  t.add("setCurrentPage:", &UIPageControl::setCurrentPage);
  t.add("numberOfPages", &UIPageControl::numberOfPages);
  t.add("setNumberOfPages:", &UIPageControl::setNumberOfPages);
}

void UIPageControl::setNumberOfPages(NSInteger n) {
  pages_ = std::max<NSInteger>(0, n);
  current_ = std::clamp<NSInteger>(current_, 0, std::max<NSInteger>(0, pages_ - 1));
  shown_ = current_;
  refreshHidden();
  setNeedsDisplay();
}

void UIPageControl::setCurrentPage(NSInteger page) {
  current_ = std::clamp<NSInteger>(page, 0, std::max<NSInteger>(0, pages_ - 1));
  shown_ = current_;
  setNeedsDisplay();
}

void UIPageControl::setHidesForSinglePage(bool h) {
  hidesForSingle_ = h;
  refreshHidden();
}

void UIPageControl::refreshHidden() {
  if (hidesForSingle_) setHidden(pages_ <= 1);
}

void UIPageControl::updateCurrentPageDisplay() {
  shown_ = current_;
  setNeedsDisplay();
}

void UIPageControl::setPageIndicatorTintColor(const Ref<UIColor>& c) {
  dotColor_ = c;
  setNeedsDisplay();
}

void UIPageControl::setCurrentPageIndicatorTintColor(const Ref<UIColor>& c) {
  currentColor_ = c;
  setNeedsDisplay();
}

CGSize UIPageControl::sizeForNumberOfPages(NSInteger n) const {
  if (n <= 0) return CGSizeMake(0, kHeight);
  return CGSizeMake(kDot + kPitch * static_cast<double>(n - 1) + 2 * (kPitch - kDot), kHeight);
}

CGSize UIPageControl::sizeThatFits(CGSize) { return sizeForNumberOfPages(pages_); }

void UIPageControl::drawRect(CGRect) {
  if (pages_ <= 0) return;
  const CGRect b = bounds();
  const CGFloat row = kDot + kPitch * static_cast<double>(pages_ - 1);
  const CGFloat x0 = CGRectGetMidX(b) - row / 2;
  const CGFloat y = CGRectGetMidY(b) - kDot / 2;
  auto other = dotColor_ ? dotColor_ : UIColor::colorWithWhite_alpha(1, 0.2);
  auto current = currentColor_ ? currentColor_ : UIColor::whiteColor();
  for (NSInteger i = 0; i < pages_; ++i) {
    (i == shown_ ? current : other)->setFill();
    UIBezierPath::bezierPathWithOvalInRect(CGRectMake(x0 + kPitch * static_cast<double>(i), y, kDot, kDot))->fill();
  }
}

void UIPageControl::endTrackingWithTouch_withEvent(const Ref<UITouch>& touch, const Ref<UIEvent>&) {
  const CGPoint p = touch->locationInView(ref());
  if (!CGRectContainsPoint(bounds(), p) || pages_ <= 0) return;
  const CGFloat row = kDot + kPitch * static_cast<double>(pages_ - 1);
  const CGFloat dot = CGRectGetMidX(bounds()) - row / 2 + kDot / 2 + kPitch * static_cast<double>(shown_);
  const NSInteger next = std::clamp<NSInteger>(current_ + (p.x > dot ? 1 : -1), 0, pages_ - 1);
  if (next == current_) return;
  current_ = next;
  if (!defers_) shown_ = current_;
  setNeedsDisplay();
  sendActionsForControlEvents(UIControlEventValueChanged);
}
