// The look and behaviour of one popover of a screen. Main thread.
#pragma once

#include "Platform/Foundation/Header/NSObject.h"
#include "Platform/Graphics/Header/UIColor.h"

class QVPopoverStyle : public NSObject {
  NS_CLASS(QVPopoverStyle, NSObject)
 public:
  Ref<QVPopoverStyle> init();

  // The arrow is a triangle apart from the frame, under the edge line.
  bool splitPointer = true;
  // The menu bar's arrow picture is drawn as well.
  bool useImagePointer = false;
  // The host view is another popover's content: place the new one within
  // that popover's presenter.
  bool atPopverController = true;
  // -1: the placement picks the side.
  int32_t fixedDirection = -1;
  // 0 pop in, 1 pull down, other values none.
  int32_t animationStyle = 0;
  double radius = 6;
  Ref<UIColor> mainColor;
  Ref<UIColor> secondColor;
};
