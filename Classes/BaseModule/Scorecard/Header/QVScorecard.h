// The five-star rating control. setup lays the stars out in a strip as tall
// as one star, spread over the width; a tap or a drag over the strip lights
// every star at or left of the finger and, when the finger is on a star,
// makes that star's number the score, posting
// QVScorecardValueChangedNotification ("newValue", "oldValue") for each new
// value. setScore from code posts nothing. With enable NO the gestures are
// ignored. Main thread.
#pragma once

#include <vector>

#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/UIKit/Header/UIGestureRecognizer.h"
#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/UIKit/Header/UIView.h"

inline constexpr NSConstantString QVScorecardValueChangedNotification{"QVScorecardValueChangedNotification"};

class QVScorecard : public UIView {
  NS_CLASS(QVScorecard, UIView)
 public:
  static constexpr NSInteger kEmptyStarTag = 87675;
  static constexpr NSInteger kLitStarTag = 87674;
  static void registerMethods(NSMethodTable& t);
  Ref<QVScorecard> init() { return initWithFrame(CGRectZero); }
  Ref<QVScorecard> initWithFrame(CGRect frame) {
    if (!UIView::initWithFrame(frame)) return nullptr;
    enable_ = true;
    return self();
  }

  NSInteger score() const { return score_; }
  void setScore(NSInteger score);
  CGSize starSize() const { return starSize_; }
  void setStarSize(CGSize size) { starSize_ = size; }
  bool enable() const { return enable_; }
  void setEnable(bool e) { enable_ = e; }
  NSInteger minScore() const { return minScore_; }
  void setMinScore(NSInteger v) { minScore_ = v; }
  NSInteger maxScore() const { return maxScore_; }
  void setMaxScore(NSInteger v) { maxScore_ = v; }
  // Builds (or builds again) the five star holders for the current size.
  void setup();
  const Ref<UIView>& starsView() const { return starsView_; }
  // The star holders, first star first.
  const std::vector<Ref<UIView>>& stars() const { return startsArray_; }
  void onGesture(const Ref<UIGestureRecognizer>& gesture);
  // The gesture's work for a point in the strip's coordinates.
  void touchAt(CGPoint pointInStars);

 private:
  NSInteger score_ = 0;
  bool enable_ = true;
  NSInteger minScore_ = 1, maxScore_ = 5;
  CGSize starSize_{0, 0};
  Ref<UIView> starsView_;
  std::vector<Ref<UIView>> startsArray_;
};
