// What every screen does to its views: separator lines, border images, grey
// cell backgrounds, corners and arrows, fading masks, shadows, snapshots,
// frame arithmetic and searches; busy and self-hiding text messages, carried
// by a QVProgressHUD over the view (one per view). Main thread.
#pragma once

#include <functional>

#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Graphics/Header/UIImage.h"
#include "Platform/UIKit/Header/UIResponder.h"
#include "Platform/UIKit/Header/UIScrollView.h"
#include "Platform/UIKit/Header/UIView.h"

// A view that draws its content below a top inset (the store's web view):
// messages on it sit lower by half the inset.
class QVTopInsetView {
 public:
  virtual ~QVTopInsetView() = default;
  virtual NSInteger qvTopInset() const = 0;
};

namespace UIView_QVExtend {

// Views the decorations find again by tag.
inline constexpr NSInteger kBorderImageTag = 86352;
inline constexpr NSInteger kTopLineTag = 86353;
inline constexpr NSInteger kBottomLineTag = 86354;
inline constexpr NSInteger kVerticalLineTag = 86355;

// Edge set: 1 top, 2 left, 4 bottom, 8 right; 0 takes the border away.
void setBorderWithColor_style(const Ref<UIView>& view, const Ref<UIColor>& color, NSInteger edges);
// One top line and one bottom line at most: a second call replaces the first.
void makeDefaultUpLine_lineColor_lineThick(const Ref<UIView>& view, CGFloat inset, const Ref<UIColor>& color,
                                           CGFloat thickness);
void makeDefaultUpLine_lineColor(const Ref<UIView>& view, CGFloat inset, const Ref<UIColor>& color);
void makeDefaultUpLine(const Ref<UIView>& view, CGFloat inset);
// One device pixel thick.
void makeDefaultUpLineWithColor(const Ref<UIView>& view, const Ref<UIColor>& color);
void makeDefaultUnderLine_lineColor_lineThick(const Ref<UIView>& view, CGFloat inset, const Ref<UIColor>& color,
                                              CGFloat thickness);
void makeDefaultUnderLine_lineColor(const Ref<UIView>& view, CGFloat inset, const Ref<UIColor>& color);
void makeDefaultUnderLine(const Ref<UIView>& view, CGFloat inset);
void makeDefaultUnderLineWithColor(const Ref<UIView>& view, const Ref<UIColor>& color);
void makeDefaultVerticalLine_lineColor(const Ref<UIView>& view, CGRect rect, const Ref<UIColor>& color);
// A two-row stroke (upper colour over lower) stretched over rect, at 0.4.
void createLineWithRect_borderColor_andStorkeColor(const Ref<UIView>& view, CGRect rect, const Ref<UIColor>& first,
                                                   const Ref<UIColor>& second);
void addStretchableBackgroundImage_leftCapWidth_topCapWidth(const Ref<UIView>& view, const Ref<NSString>& name,
                                                            NSInteger leftCap, NSInteger topCap);
void makeNormalGrayBackgroundView(const Ref<UIView>& view);
void makeUpperGrayBackgroundView(const Ref<UIView>& view);
void makeLowerGrayBackgroundView(const Ref<UIView>& view);
void makeMiddleGrayBackgroundView(const Ref<UIView>& view);
void addRoundTopCorner(const Ref<UIView>& view);
void makeRightArrowImageWithEdgeInset(const Ref<UIView>& view, UIEdgeInsets insets);
void removeAllSubviews(const Ref<UIView>& view);

// Fading masks; a view not laid out yet (zero size) gets 0, 0, 1, 1.
void gradientMaskTopBottom(const Ref<UIView>& view, CGFloat length);
void gradientMaskLeftRight(const Ref<UIView>& view, CGFloat length);
void gradientVerticalMaskWithTopAlpha_bottomAlpha(const Ref<UIView>& view, CGFloat top, CGFloat bottom);
void gradientHorizontalMaskWithLeftAlpha_rightAlpha(const Ref<UIView>& view, CGFloat left, CGFloat right);
// The mask follows a resize, without an animation.
void realignGradientMask(const Ref<UIView>& view);
void makeDefaultShadow(const Ref<UIView>& view);

// The rectangle's content lands at the offset; the bands before it stay
// transparent. Scale 1 unless useDefaultScale (the screen's).
Ref<UIImage> qvScreenShotWithRect_offset_useDefaultScale(const Ref<UIView>& view, CGRect rect, CGPoint offset,
                                                        bool useDefaultScale);
Ref<UIImage> qvScreenShotWithRect(const Ref<UIView>& view, CGRect rect);
Ref<UIImage> qvScreenShot(const Ref<UIView>& view);

// Origin on whole points, halves away from zero.
void qvAlignedSetCenter(const Ref<UIView>& view, CGPoint center);
void qvMoveToHorizontalX(const Ref<UIView>& view, CGFloat x);
// Sets nothing when the origin is already there.
void qvSetLocation(const Ref<UIView>& view, CGPoint origin);
void qvMoveView(const Ref<UIView>& view, CGSize delta);
CGPoint qvTopLeftPoint(const Ref<UIView>& view);
CGPoint qvTopRightPoint(const Ref<UIView>& view);
CGPoint qvBottomLeftPoint(const Ref<UIView>& view);
CGPoint qvBottomRightPoint(const Ref<UIView>& view);
bool qvContainsGesture(const Ref<UIView>& view, const Ref<UIGestureRecognizer>& gesture);
bool qvContainsTouch(const Ref<UIView>& view, const Ref<UITouch>& touch);
// Recursively: the view itself, then its subtree; else its direct subviews.
Ref<UIView> viewWithTag_recursively(const Ref<UIView>& view, NSInteger tag, bool recursively);
// The first responder in the subtree, or none.
Ref<UIView> qvExtendGetActiveView(const Ref<UIView>& view);
// Stops at scroll views: their own subviews are left as they are.
void enableAllScrollsToTop(const Ref<UIView>& view, bool flag);

// Forms above the keyboard. The subviews below the header move into a scroll
// view (tag kAutoScrollViewTag) whose bottom inset follows the keyboard's
// frame while a field of the form is focused. The keyboard is watched until
// endMakeContentScrollable; a released form is never reached.
inline constexpr NSInteger kAutoScrollViewTag = 284567453;
void makeContentScrollableBelowView_bottomMargin(const Ref<UIView>& view, const Ref<UIView>& header,
                                                 CGFloat bottomMargin);
void endMakeContentScrollable(const Ref<UIView>& view);
void qvExtendKeyboardWasShown(const Ref<UIView>& view, const Ref<NSNotification>& note);
void qvExtendKeyboardWillBeHidden(const Ref<UIView>& view, const Ref<NSNotification>& note);
Ref<UIScrollView> qvExtendGetAutoScrollView(const Ref<UIView>& view);
void flashAutoScrollIndicators(const Ref<UIView>& view);
void updateScrollableSizeToSubView_bottomMargin(const Ref<UIView>& view, const Ref<UIView>& subview,
                                                CGFloat bottomMargin);
// Scrolls the container to bring the subview to its centre, within the content.
void qvSrollSubviewToCenter_animated(const Ref<UIView>& view, const Ref<UIView>& subview, bool animated);

inline constexpr CGPoint kHUDDefaultOffset{0, -50};
inline constexpr float kHUDDefaultGraceTime = 0.5f;

// The full message: stopAnimating shows the texts alone, otherwise the
// loading picture (the texts are then not shown).
void qvShowHUD_detailText_stopAnimating_graceTime_offset(const Ref<UIView>& host, const Ref<NSString>& text,
                                                         const Ref<NSString>& detail, bool stopAnimating,
                                                         float graceTime, CGPoint offset);
void qvShowHUD_detailText_stopAnimating_graceTime(const Ref<UIView>& host, const Ref<NSString>& text,
                                                  const Ref<NSString>& detail, bool stopAnimating, float graceTime);
void qvShowHUD_stopAnimating_graceTime(const Ref<UIView>& host, const Ref<NSString>& text, bool stopAnimating,
                                       float graceTime);
void qvShowHUD_stopAnimating(const Ref<UIView>& host, const Ref<NSString>& text, bool stopAnimating);
void qvShowHUD(const Ref<UIView>& host, const Ref<NSString>& text);
void qvShowHUD_offset(const Ref<UIView>& host, const Ref<NSString>& text, CGPoint offset);
// A text message hidden after the duration (negative counts as 0), then
// the completion runs.
void qvShowStaticHUD_detail_duration_completion(const Ref<UIView>& host, const Ref<NSString>& text,
                                                const Ref<NSString>& detail, float duration,
                                                std::function<void()> completion);
void qvShowStaticHUD_duration_completion(const Ref<UIView>& host, const Ref<NSString>& text, float duration,
                                         std::function<void()> completion);
void qvShowStaticHUD_duration(const Ref<UIView>& host, const Ref<NSString>& text, float duration);
// Busy with the caller's view in the panel, shown at once.
void qvShowHUD_indicator(const Ref<UIView>& host, const Ref<NSString>& text, const Ref<UIView>& indicator);
// Each hides only its own form: a busy message, or a text message.
void qvHideHUD(const Ref<UIView>& host);
void qvHideStaticHUD(const Ref<UIView>& host);
// A message is attached (also one still fading out).
bool qvIsShowingHUD(const Ref<UIView>& host);

}  // namespace UIView_QVExtend

namespace UIView_QVPosition {
inline double qvX0(const Ref<UIView>& v) { return v->frame().origin.x; }
inline double qvY0(const Ref<UIView>& v) { return v->frame().origin.y; }
inline double qvX1(const Ref<UIView>& v) { return v->frame().origin.x + v->frame().size.width; }
inline double qvY1(const Ref<UIView>& v) { return v->frame().origin.y + v->frame().size.height; }
inline double qvWidth(const Ref<UIView>& v) { return v->frame().size.width; }
inline double qvHeight(const Ref<UIView>& v) { return v->frame().size.height; }
}  // namespace UIView_QVPosition
