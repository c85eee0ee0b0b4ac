#include "Classes/Personal/Scorecard/Header/QVScorecard.h"

#include <algorithm>
#include <cmath>

#include "Platform/Foundation/Header/NSValue.h"
#include "Platform/Graphics/Header/CGContext.h"
#include "Platform/Graphics/Header/UIGraphics.h"

namespace {

// A five-pointed star, filled or outlined, in the app's orange.
Ref<UIImage> StarImage(bool filled) {
  const CGFloat side = 32;
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(side, side), false, 0);
  auto c = UIGraphicsGetCurrentContext();
  const double cx = 16, cy = 17, outer = 14, inner = 6;
  for (int i = 0; i < 10; ++i) {
    const double a = -M_PI / 2 + i * M_PI / 5, r = i % 2 ? inner : outer;
    const double x = cx + r * std::cos(a), y = cy + r * std::sin(a);
    if (i == 0)
      CGContextMoveToPoint(c, x, y);
    else
      CGContextAddLineToPoint(c, x, y);
  }
  CGContextClosePath(c);
  if (filled) {
    CGContextSetRGBFillColor(c, 1, 181 / 255.0, 24 / 255.0, 1);
    CGContextFillPath(c);
  } else {
    CGContextSetRGBStrokeColor(c, 204 / 255.0, 204 / 255.0, 204 / 255.0, 1);
    CGContextSetLineWidth(c, 1.5);
    CGContextStrokePath(c);
  }
  auto image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return image;
}

const Ref<UIImage>& Star(bool filled) {
  static Ref<UIImage> on = StarImage(true), off = StarImage(false);
  return filled ? on : off;
}

}  // namespace

void QVScorecard::registerMethods(NSMethodTable& t) { t.add("onStarClick:", &QVScorecard::onStarClick); }

void QVScorecard::setScore(NSInteger score) {
  score_ = std::clamp<NSInteger>(score, 0, kStars);
  refresh();
}

void QVScorecard::setup() {
  for (auto& s : stars_) s->removeFromSuperview();
  stars_.clear();
  for (NSInteger i = 0; i < kStars; ++i) {
    auto star = UIButton::buttonWithType(UIButtonTypeCustom);
    star->setTag(i + 1);
    star->addTarget_action_forControlEvents(self(), "onStarClick:", UIControlEventTouchUpInside);
    addSubview(star);
    stars_.push_back(star);
  }
  refresh();
  setNeedsLayout();
  layoutSubviews();
}

void QVScorecard::layoutSubviews() {
  UIView::layoutSubviews();
  const CGRect b = bounds();
  const CGFloat step = b.size.width / kStars;
  for (size_t i = 0; i < stars_.size(); ++i)
    stars_[i]->setFrame(CGRectMake(std::round(step * i + (step - starSize_.width) / 2),
                                   std::round((b.size.height - starSize_.height) / 2), starSize_.width,
                                   starSize_.height));
}

void QVScorecard::refresh() {
  for (size_t i = 0; i < stars_.size(); ++i)
    stars_[i]->setImage_forState(Star(static_cast<NSInteger>(i) < score_), UIControlStateNormal);
}

void QVScorecard::onStarClick(const id& sender) {
  auto star = as<UIButton>(sender);
  if (!star) return;
  const NSInteger old = score_;
  NSInteger chosen = star->tag();
  if (chosen == 1 && old == 1) chosen = 0;
  setScore(chosen);
  if (score_ == old) return;
  NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(
      QVScorecardValueChangedNotification, self(),
      NSDictionary::of({{"newValue"_ns, NSNumber::numberWithLongLong(score_)},
                        {"oldValue"_ns, NSNumber::numberWithLongLong(old)}}));
}
