#include "Classes/BaseModule/Scorecard/Header/QVScorecard.h"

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

static Ref<UIImage> Picture(const char* name, bool lit) {
  if (auto image = UIImage::imageNamed(NSString::fromUTF8(name))) return image;
  return Star(lit);
}

void QVScorecard::registerMethods(NSMethodTable& t) { t.add("onGesture:", &QVScorecard::onGesture); }

void QVScorecard::setScore(NSInteger score) {
  score_ = score;
  for (size_t i = 0; i < startsArray_.size(); ++i) {
    const bool lit = static_cast<NSInteger>(i) < score_;
    if (auto on = startsArray_[i]->viewWithTag(kLitStarTag)) on->setHidden(!lit);
    if (auto off = startsArray_[i]->viewWithTag(kEmptyStarTag)) off->setHidden(lit);
  }
}

void QVScorecard::setup() {
  if (starSize_.width <= 0 || starSize_.height <= 0) starSize_ = CGSizeMake(32, 32);
  minScore_ = 1;
  maxScore_ = 5;
  if (starsView_) starsView_->removeFromSuperview();
  startsArray_.clear();
  const CGRect b = bounds();
  const CGFloat sw = starSize_.width, sh = starSize_.height;
  starsView_ = UIView::alloc()->initWithFrame(CGRectMake(0, std::trunc((b.size.height - sh) / 2), b.size.width, sh));
  starsView_->setBackgroundColor(UIColor::clearColor());
  const CGFloat spacing = std::trunc((b.size.width - sw) / static_cast<CGFloat>(maxScore_ - minScore_) - sw);
  for (int i = 0; i < 5; ++i) {
    auto holder = UIView::alloc()->initWithFrame(CGRectMake(i * (spacing + sw), 0, 1.5 * sw, sw));
    holder->setBackgroundColor(UIColor::clearColor());
    auto off = UIImageView::alloc()->initWithImage(Picture("v3_yuedu_xingxingda", false));
    off->setFrame(CGRectMake(0, 0, sw, sh));
    off->setTag(kEmptyStarTag);
    auto on = UIImageView::alloc()->initWithImage(Picture("v3_yuedu_xingxingda_pressed", true));
    on->setFrame(CGRectMake(0, 0, sw, sh));
    on->setTag(kLitStarTag);
    on->setHidden(true);
    holder->addSubview(off);
    holder->addSubview(on);
    starsView_->addSubview(holder);
    startsArray_.push_back(holder);
  }
  starsView_->addGestureRecognizer(UITapGestureRecognizer::alloc()->initWithTarget_action(self(), "onGesture:"));
  starsView_->addGestureRecognizer(UIPanGestureRecognizer::alloc()->initWithTarget_action(self(), "onGesture:"));
  addSubview(starsView_);
  setScore(score_);
}

void QVScorecard::onGesture(const Ref<UIGestureRecognizer>& gesture) {
  if (!gesture || !starsView_) return;
  touchAt(gesture->locationInView(starsView_));
}

void QVScorecard::touchAt(CGPoint p) {
  if (!enable_ || !starsView_ || !CGRectContainsPoint(starsView_->bounds(), p)) return;
  for (size_t i = 0; i < startsArray_.size(); ++i) {
    const auto& holder = startsArray_[i];
    const CGRect f = holder->frame();
    const CGPoint q = CGPointMake(p.x - f.origin.x, p.y - f.origin.y);
    // Every star at or left of the finger lights up.
    auto on = holder->viewWithTag(kLitStarTag), off = holder->viewWithTag(kEmptyStarTag);
    if (on && off && q.x != 0) {
      on->setHidden(q.x < 0);
      off->setHidden(q.x > 0);
    }
    if (CGRectContainsPoint(holder->bounds(), q)) {
      const NSInteger chosen = minScore_ + static_cast<NSInteger>(i);
      if (chosen != score_) {
        const NSInteger old = score_;
        score_ = chosen;
        NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(
            QVScorecardValueChangedNotification, self(),
            NSDictionary::of({{"newValue"_ns, NSNumber::numberWithLongLong(chosen)},
                              {"oldValue"_ns, NSNumber::numberWithLongLong(old)}}));
      }
    }
  }
}
