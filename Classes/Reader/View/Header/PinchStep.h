// One step of a two-finger zoom, shared by the reading view and its panels.
#pragma once

#include <cmath>
#include <optional>

#include "Platform/UIKit/Header/UIGestureRecognizer.h"

// What a pinch remembers between its steps.
struct PinchTrack {
  int beganMoving = 0;
  double startDistance = 0;
  CGPoint startCenter{0, 0};
  double scale = 1;
};

// Starts the track, holds it in the dead zone until the touches move (10
// points off the start, 20 points of spread), and takes the scale from the
// touches' distance, damped below 1 and above 16 times `zoom`. Answers the
// damped zoom, or nothing while the touches still rest.
inline std::optional<double> PinchStep(PinchTrack& t, UIGestureRecognizerState state, CGPoint loc,
                                       double distance, double zoom) {
  if (state == UIGestureRecognizerStateBegan) {
    t = PinchTrack{0, distance, loc, 1};
  } else if (state == UIGestureRecognizerStateChanged) {
    if (t.beganMoving == 0) {
      if (std::fabs(loc.x - t.startCenter.x) <= 10 && std::fabs(loc.y - t.startCenter.y) <= 10 &&
          std::fabs(distance - t.startDistance) <= 20)
        return std::nullopt;
      t = PinchTrack{1, distance, loc, 1};
    }
    // Touches on one point scale nothing until they part.
    t.scale = t.startDistance > 0 ? distance / t.startDistance : 1;
  }
  double a = t.scale * zoom;
  if (a < 1) a = 1 - (1 - a) / 3;
  if (a > 16) a = 16 + std::pow(a - 16, 0.6);
  t.scale = a / zoom;
  return a;
}
