// Kit-internal: the software keyboard and the status bar, drawn panels of
// the key window.
#pragma once

#include <cairo.h>

#include "Platform/Foundation/Header/Foundation.h"

namespace uikit {

// The first responder changed: the keyboard shows for a text responder and
// hides otherwise, with its notifications.
void KeyboardResponderChanged();
// The interface turned: a shown keyboard takes its new frame.
void KeyboardOrientationChanged();
// Heights in points of the profile's keyboard, portrait and landscape.
void SetKeyboardHeights(double portrait, double landscape);
bool KeyboardVisible();
// Its frame in screen coordinates (off the bottom edge while hidden).
CGRect KeyboardFrame();
void ResetKeyboard();

// Draws the status bar (when shown) and the keyboard (when shown) over a
// window drawn in screen points.
void DrawPanels(cairo_t* cr, double scale);

}  // namespace uikit
