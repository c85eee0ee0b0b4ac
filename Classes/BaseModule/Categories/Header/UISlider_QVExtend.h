// The app's slider look: the bundle's thumb (another while dragged) and its
// filled and empty tracks, stretched between small caps.
#pragma once

#include "Platform/UIKit/Header/UISlider.h"

namespace UISlider_QVExtend {

// Reversed swaps the two tracks, so a right-to-left book's progress fills
// from the right.
void makeDefaultStyle(const Ref<UISlider>& slider, bool reversed);
inline void makeDefaultStyle(const Ref<UISlider>& slider) { makeDefaultStyle(slider, false); }

}  // namespace UISlider_QVExtend
