// The night theme's translucent mask over a view, and the tag-found
// day/night switch button of the reading screen. Views are found by tag in
// the receiver's tree. Main thread.
#pragma once

#include "Platform/UIKit/Header/UIView.h"

// The switch button was tapped: object the view holding it, user info
// {"nightmode": whether the button now shows night (NSNumber, bool)}.
inline constexpr NSConstantString kSwitchNightModeClicked{"kSwitchNightModeClicked"};

namespace UIView_QVNightMode {

inline constexpr NSInteger kNightMaskTag = 10000;
inline constexpr NSInteger kSwitchButtonTag = 10001;
inline constexpr NSInteger kSwitchButtonImageTag = 10002;

// Black at 0.4 over the receiver's bounds, resizing with it, taking no
// touches; added on top unless the receiver already has one.
void makeNightMaskViews(const Ref<UIView>& view);
// Fades the mask out over 3 s and then removes it, or removes it at once.
void removeNightMaskViews(const Ref<UIView>& view, bool animated);
// The switch button to the front, then the mask over it (the mask takes no
// touches, so the button still answers).
void bringNightModeViewsToFront(const Ref<UIView>& view);
void bringSwitchButtonToFront(const Ref<UIView>& view);
void removeSwitchModeButton(const Ref<UIView>& view, bool unused);
void setSwitchButtonHidden(const Ref<UIView>& view, bool hidden);

// Adds the switch button (hidden, keeping to the receiver's bottom right
// corner) unless the receiver already has one. Selected means night.
void makeSwitchButton(const Ref<UIView>& view, CGRect frame);
// Makes the button at its standard place when there is none, then shows
// night or day on it.
void setSwitchButtonStatus(const Ref<UIView>& view, bool night);
// The button's action: flips it, plays the change and posts
// kSwitchNightModeClicked.
void switchNightMode(const id& view);

}  // namespace UIView_QVNightMode
