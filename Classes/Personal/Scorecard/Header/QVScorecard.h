// A five-star rating control: score 0 (none) or 1 to 5. Tapping a star
// sets the score to it (tapping the only lit star clears it) and posts
// QVScorecardValueChangedNotification with "newValue" and "oldValue";
// setScore from code posts nothing. The stars, starSize each, are spread
// evenly over the width once setup has built them. Main thread.
#pragma once

#include <vector>

#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UIView.h"

inline constexpr NSConstantString QVScorecardValueChangedNotification{"QVScorecardValueChangedNotification"};

class QVScorecard : public UIView {
  NS_CLASS(QVScorecard, UIView)
 public:
  static constexpr NSInteger kStars = 5;
  static void registerMethods(NSMethodTable& t);
  Ref<QVScorecard> initWithFrame(CGRect frame) {
    if (!UIView::initWithFrame(frame)) return nullptr;
    return self();
  }

  NSInteger score() const { return score_; }
  // Clamped to 0...5.
  void setScore(NSInteger score);
  CGSize starSize() const { return starSize_; }
  void setStarSize(CGSize size) { starSize_ = size; }
  // Builds (or builds again) the five stars for the current size.
  void setup();
  const std::vector<Ref<UIButton>>& stars() const { return stars_; }
  void layoutSubviews() override;

  void onStarClick(const id& sender);

 private:
  void refresh();
  NSInteger score_ = 0;
  CGSize starSize_{28, 28};
  std::vector<Ref<UIButton>> stars_;
};
