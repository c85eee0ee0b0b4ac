// The app's button looks, given in one call to a button the caller made and
// placed: bundle-picture backgrounds, the numbered round and flat styles,
// colour-keyed drawn backgrounds (drawn once per colour pair), segment
// backgrounds and the tool button's image-over-title layout. Each call sets
// only the states it names. Main thread.
#pragma once

#include "Platform/UIKit/Header/UIButton.h"

namespace UIButton_QVExtend {

// Bundle pictures, stretched with the caps; a missing name clears that state.
void setStretchableBackgroundImage_pressedImage_leftCapWidth_topCapWidth(const Ref<UIButton>& button,
                                                                         const Ref<NSString>& normal,
                                                                         const Ref<NSString>& pressed,
                                                                         NSInteger leftCap, NSInteger topCap);
void setStretchableBackgroundImage_pressedImage_disabledImage_leftCapWidth_topCapWidth(
    const Ref<UIButton>& button, const Ref<NSString>& normal, const Ref<NSString>& pressed,
    const Ref<NSString>& disabled, NSInteger leftCap, NSInteger topCap);
void setImage_pressedImage(const Ref<UIButton>& button, const Ref<NSString>& normal, const Ref<NSString>& pressed);
// An image-only back button for a bar of that style.
void makeToolbarBackButton(const Ref<UIButton>& button, int32_t style);

// Grouped-cell grounds.
void makeNormalGrayButton(const Ref<UIButton>& button);
void makeUpperGrayButton(const Ref<UIButton>& button);
void makeLowerGrayButton(const Ref<UIButton>& button);
void makeMiddleGrayButton(const Ref<UIButton>& button);

// Segment buttons by theme: 0 day, 1 night, 2 night without grounds, 3 theme.
void makeNormalMenuButtonWithTheme(const Ref<UIButton>& button, int32_t theme);
void makeLeftMenuButtonWithTheme(const Ref<UIButton>& button, int32_t theme);
void makeRightMenuButtonWithTheme(const Ref<UIButton>& button, int32_t theme);
void makeMiddleMenuButtonWithTheme(const Ref<UIButton>& button, int32_t theme);
void makeNormalMenuButton(const Ref<UIButton>& button);
void makeLeftMenuButton(const Ref<UIButton>& button);
void makeRightMenuButton(const Ref<UIButton>& button);
void makeMiddleMenuButton(const Ref<UIButton>& button);
void makeNormalMenuButtonNightTheme(const Ref<UIButton>& button, bool night);
// The night or day title colours without any ground.
void makePlaceholderMenuButtonNightTheme(const Ref<UIButton>& button, bool night);
void _qvMenuButtonSetTitleColor(const Ref<UIButton>& button, bool night);

void makeGrayButton2(const Ref<UIButton>& button);
void makeBlueButton2(const Ref<UIButton>& button);
void makeOrangeButton2(const Ref<UIButton>& button);
void makeMigrateButton(const Ref<UIButton>& button);

// Numbered looks: round 0..12, flat 0..15. Those drawn from the height
// take the button's height now. Other numbers only clear the background.
void makeRoundButtonWithStyle(const Ref<UIButton>& button, int32_t style);
void makeFlatButtonWithStyle(const Ref<UIButton>& button, int32_t style);

// Colour-keyed buttons: the ground is drawn once per (stroke, fill) pair,
// colours compared to two decimals; a round ground also per radius.
void makeFlatButtonWithStrockColor_fillColor_textCorlor(const Ref<UIButton>& button, const Ref<UIColor>& stroke,
                                                        const Ref<UIColor>& fill, const Ref<UIColor>& text);
void makeFlatButtonWithStrockColor_textCorlor(const Ref<UIButton>& button, const Ref<UIColor>& stroke,
                                              const Ref<UIColor>& text);
void makeFlatButtonWithStrockColor(const Ref<UIButton>& button, const Ref<UIColor>& stroke);
void makeRoundButtonWithStrockColor_fillColor_textCorlor(const Ref<UIButton>& button, const Ref<UIColor>& stroke,
                                                         const Ref<UIColor>& fill, const Ref<UIColor>& text);
void makeRoundButtonWithStrockColor_textCorlor(const Ref<UIButton>& button, const Ref<UIColor>& stroke,
                                               const Ref<UIColor>& text);
void makeRoundButtonWithStrockColor(const Ref<UIButton>& button, const Ref<UIColor>& stroke);
// The cache key of a colour pair.
Ref<NSString> backgroundKeyForStrokeColor_fillColor(const Ref<UIColor>& stroke, const Ref<UIColor>& fill);

// Pill-shaped segment grounds sized from the button's height (the button
// is not changed) and fixed 30 x 30 square-cornered ones.
Ref<UIImage> makeLeftRoundSegmentedButtonBackgroundWithFillColor_andStrokeColor(const Ref<UIButton>& button,
                                                                                const Ref<UIColor>& fill,
                                                                                const Ref<UIColor>& stroke);
Ref<UIImage> makeMiddleRoundSegmentedButtonBackgroundWithFillColor_andStrokeColor(const Ref<UIButton>& button,
                                                                                  const Ref<UIColor>& fill,
                                                                                  const Ref<UIColor>& stroke);
Ref<UIImage> makeRightRoundSegmentedButtonBackgroundWithFillColor_andStrokeColor(const Ref<UIButton>& button,
                                                                                 const Ref<UIColor>& fill,
                                                                                 const Ref<UIColor>& stroke);
Ref<UIImage> makeLeftSegmentedButtonBackgroundWithFillColor_andStrokeColor(const Ref<UIButton>& button,
                                                                           const Ref<UIColor>& fill,
                                                                           const Ref<UIColor>& stroke);
Ref<UIImage> makeMiddleSegmentedButtonBackgroundWithFillColor_andStrokeColor(const Ref<UIButton>& button,
                                                                             const Ref<UIColor>& fill,
                                                                             const Ref<UIColor>& stroke);
Ref<UIImage> makeRightSegmentedButtonBackgroundWithFillColor_andStrokeColor(const Ref<UIButton>& button,
                                                                            const Ref<UIColor>& fill,
                                                                            const Ref<UIColor>& stroke);
// Styles 0..11: position = style mod 3 (left, middle, right), look = style
// div 3; night only changes the first look's selected title.
void makeFlatSegmentedButtonWithStyle_andNightTheme(const Ref<UIButton>& button, int32_t style, bool night);

// Image above the title, both centred.
void normalizeToolButton(const Ref<UIButton>& button);

}  // namespace UIButton_QVExtend
