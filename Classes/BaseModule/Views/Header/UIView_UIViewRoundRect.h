// Panels that point at something: where a callout or popover panel of the
// receiver's size goes beside a target rectangle and on which side its
// pointer sits; rounded outlines with a pointer; grouped borders (rounded
// outline, optional inner outline, separator lines) with a matching mask;
// grey group backgrounds by position. Main thread.
#pragma once

#include "Classes/BaseModule/Views/Header/QVBackgroundView.h"
#include "Platform/Foundation/Header/NSArray.h"
#include "Platform/Graphics/Header/CGPath.h"
#include "Platform/UIKit/Header/UIView.h"

// Pointer sides of a callout: 1 top, 2 bottom, 3 left, 4 right; any other
// value draws no pointer. (They differ from QVPopoverPointer's codes.)
enum : int32_t {
  kPointViewTop = 1,
  kPointViewBottom = 2,
  kPointViewLeft = 3,
  kPointViewRight = 4,
};

struct PointViewFrame {
  CGRect frame{};
  // The tip's place along its edge, from the panel's left edge (top and
  // bottom pointers) or top edge (left and right pointers).
  double pointerLocation = 0;
  int32_t pointerSide = 0;
};

// A popover panel's place and its pointer (split and image flags false).
struct PopoverPointerFrame {
  CGRect frame{};
  QVPopoverPointer pointer;
};

// What the border builder makes: the caller adds borderImage to its views
// and may install maskLayer as a mask.
class UIViewMaskAndBorderView : public NSObject {
  NS_CLASS(UIViewMaskAndBorderView, NSObject)
 public:
  Ref<CALayer> maskLayer;
  Ref<UIView> borderImage;
};

namespace UIView_UIViewRoundRect {

// Placement directions of a popover.
enum : NSInteger {
  kDirectionAutomatic = -1,
  kDirectionBelow = 0,
  kDirectionAbove = 1,
  kDirectionBeside = 2,
  kDirectionBesideToo = 3,
};

PointViewFrame getShowToAreaFrame_inView_withMargin(const Ref<UIView>& panel, CGRect target, const Ref<UIView>& view,
                                                    double margin);
PopoverPointerFrame getPointerFrame_inView_withMaxSize_withMargin_withFixedDirection(const Ref<UIView>& panel,
                                                                                     CGRect target,
                                                                                     const Ref<UIView>& view,
                                                                                     CGSize maxSize, double margin,
                                                                                     NSInteger direction);
PopoverPointerFrame getPointerFrame_inView_withMargin_withFixedDirection(const Ref<UIView>& panel, CGRect target,
                                                                         const Ref<UIView>& view, double margin,
                                                                         NSInteger direction);
// Appends the outline, half a line width inside rect, with the pointer of
// the given side (PointViewFrame codes); the subpath is left open.
void addLineForPath_byRect_andR_andLineWidth_andDirection_andPoint_andPointSize(const CGMutablePathRef& path,
                                                                               CGRect rect, double radius,
                                                                               double lineWidth, int32_t side,
                                                                               double location, CGSize pointerSize);
// Style 0 no outline; 2 an inner outline inset by the main width; 3 the
// outline shortened at the bottom with the inner one moved down; any other
// value the outline alone. Lines: separator y positions in points.
Ref<UIViewMaskAndBorderView> createBorderImageWithRadius_mainBorderWidth_mainColor_secondBorderWidth_secondColor_lines_style_frame(
    const Ref<UIView>& receiver, double radius, double mainWidth, const Ref<UIColor>& mainColor, double secondWidth,
    const Ref<UIColor>& secondColor, const Ref<NSArray>& lines, int32_t style, const PointViewFrame& frame);
Ref<UIViewMaskAndBorderView> createBorderImageWithRadius_mainBorderWidth_mainColor_secondBorderWidth_secondColor_lines_style(
    const Ref<UIView>& receiver, double radius, double mainWidth, const Ref<UIColor>& mainColor, double secondWidth,
    const Ref<UIColor>& secondColor, const Ref<NSArray>& lines, int32_t style);
void makeGroupBorderForSubviewsWithStyle_withViews_startIndex(const Ref<UIView>& receiver, int32_t style,
                                                              const Ref<NSArray>& views, NSInteger startIndex);
void makeDefaultGroupBorderForSubviewsWithStyle(const Ref<UIView>& receiver, int32_t style);
void makeDefaultGroupBorderForSubviews(const Ref<UIView>& receiver);
// Single, top, middle and bottom grey grounds for the subviews by place.
void makeDefaultGroupButtonBackground(const Ref<UIView>& receiver);

}  // namespace UIView_UIViewRoundRect
