// Painting the screen: the layer tree as it is shown now (animations at
// the main clock's time) into BGRA premultiplied pixels with Cairo. Layout
// and drawing that are due run first.
#pragma once

#include "Platform/UIKit/Header/UIWindow.h"

// A window at scale (pixels per point): its tree over black, then the
// status bar and the keyboard when it is the key window. The image has the
// window's size in points and the scale.
Ref<UIImage> render(const Ref<UIWindow>& window, CGFloat scale);
// The same into the caller's pixels (stride bytes a row, at least width x
// 4); false when they cannot hold the window.
bool renderInto(const Ref<UIWindow>& window, CGFloat scale, uint8_t* pixels, int width, int height, int stride);
// Every visible window by level, then the panels: what the screen shows.
Ref<UIImage> renderScreen(CGFloat scale);
// A view alone in its own bounds, on transparent pixels (model values when
// `presented` is false).
Ref<UIImage> renderView(const Ref<UIView>& view, CGFloat scale, bool presented = true);
