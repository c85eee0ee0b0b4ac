// The app's looks for labels, list buttons, switches, and the scroll views'
// recogniser lookups. Main thread.
#pragma once

#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UIGestureRecognizer.h"
#include "Platform/UIKit/Header/UILabel.h"
#include "Platform/UIKit/Header/UIScrollView.h"
#include "Platform/UIKit/Header/UISwitch.h"

namespace UILabel_QVExtend {
inline constexpr NSInteger kDeleteLineTag = 86356;
// Same font at another size; a name the system lacks gives no font.
void changeFontSize(const Ref<UILabel>& label, CGFloat size);
void changeFontFzlth(const Ref<UILabel>& label);
void changeFontFzss(const Ref<UILabel>& label);
void changeFontPalatino(const Ref<UILabel>& label);
void changeFontAvenirNext(const Ref<UILabel>& label);
void changeFontFutura(const Ref<UILabel>& label);
void changeFontTimesNewRoman(const Ref<UILabel>& label);
void changeFontHelveticaNeue(const Ref<UILabel>& label);
void changeFontHelveticaNeueLight(const Ref<UILabel>& label);
// The text's size within the label's width and n lines.
CGSize getTextSize(const Ref<UILabel>& label, NSInteger lines);
CGFloat getTextWidth(const Ref<UILabel>& label);
// A line across the whole label at half its height; a second replaces it.
void makeDeleteLine(const Ref<UILabel>& label, const Ref<UIColor>& color);
}  // namespace UILabel_QVExtend

namespace UIButton_QVCustom {
inline constexpr NSInteger kRightInfoTag = 1000;
void makeRightArrowImage(const Ref<UIButton>& button);
void makeCustomButtonWithArrow(const Ref<UIButton>& button);
void makeCustomButtonWithArrow(const Ref<UIButton>& button, const Ref<NSString>& title);
// An empty subtitle or value adds nothing.
void makeCustomButtonWithArrow_withSubTitle(const Ref<UIButton>& button, const Ref<NSString>& title,
                                            const Ref<NSString>& subtitle);
void makeCustomButtonWithArrow_withRightInfo(const Ref<UIButton>& button, const Ref<NSString>& title,
                                             const Ref<NSString>& value);
// Only a button made with a value has one to reset.
void resetRightInfo(const Ref<UIButton>& button, const Ref<NSString>& text);
}  // namespace UIButton_QVCustom

namespace UISwitch_QVCustom {
void makeDefaultSwitchButton(const Ref<UISwitch>& control);
}

namespace UIScrollView_GestureRecognizer {
// The first of the view's recognisers of that kind, subclasses included.
Ref<UIPanGestureRecognizer> panGestureRecognizer(const Ref<UIScrollView>& scroll);
Ref<UIPinchGestureRecognizer> pinchGestureRecognizer(const Ref<UIScrollView>& scroll);
}  // namespace UIScrollView_GestureRecognizer
