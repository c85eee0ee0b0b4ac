// Image contexts and the current-context stack of each thread, and the main
// screen's scale that image contexts and named images go by.
#pragma once

#include "Platform/Graphics/Header/CGContext.h"

class UIImage;

// The main screen's scale (points to pixels). The window host or test
// profile sets it; 2 until then.
void UIGraphicsSetMainScreenScale(CGFloat scale);
CGFloat UIGraphicsGetMainScreenScale();

// A context of size points at scale (0: the main screen's), origin top
// left, y down, pushed on this thread's stack. Opaque contexts have no
// alpha. A size under one pixel or beyond the caps pushes nothing.
void UIGraphicsBeginImageContextWithOptions(CGSize size, bool opaque, CGFloat scale);
void UIGraphicsBeginImageContext(CGSize size);  // not opaque, scale 1
// An image of what the current image context holds (a copy), at its scale.
Ref<UIImage> UIGraphicsGetImageFromCurrentImageContext();
void UIGraphicsEndImageContext();
// Ends the current image context and returns what it held, the pixels
// handed over rather than copied; its context draws nothing afterwards.
// Nil (and nothing ended) when the top is not an image context.
Ref<UIImage> UIGraphicsEndImageContextTakingImage();

// The top of this thread's stack, or nil.
CGContextRef UIGraphicsGetCurrentContext();
void UIGraphicsPushContext(const CGContextRef& c);
void UIGraphicsPopContext();

void UIRectFill(CGRect rect);
void UIRectFillUsingBlendMode(CGRect rect, CGBlendMode mode);
void UIRectFrame(CGRect rect);
void UIRectClip(CGRect rect);
