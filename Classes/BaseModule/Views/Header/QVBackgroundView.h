// The app's drawn frame view: the panel behind a screen's content and the
// frame that hosts a modal child or a popover. Main thread.
#pragma once

#include "Platform/UIKit/Header/UIView.h"

// Corner radius and corner mask of a frame view.
struct QVRoundInfo {
  double radius = 0;
  unsigned long long type = 0;
};

class QVBackgroundView : public UIView {
  NS_CLASS(QVBackgroundView, UIView)
 public:
  const QVRoundInfo& round() const { return round_; }
  void setRound(const QVRoundInfo& round) { round_ = round; }
  double roundRadius() const { return round_.radius; }
  // A zero corner mask means all four corners.
  void setRoundRadius(double radius) {
    round_.radius = radius;
    if (round_.type == 0) round_.type = 15;
  }

 private:
  QVRoundInfo round_;
};
