#pragma once
// Engine-wide switches, the device media environment and the layout
// constants every EPUB module reads. Switches and device values are atomics:
// the host may change them at any time, and a book reads the new value at its
// next layout or search. They keep their values across a stop and a start.
#include <cstdint>

#include "Engine/Kernel/Text/Header/QvBox.h"
#include "Engine/Output/Header/QvOutputTypes.h"

extern "C" {

void QVE_SetUseBookStyle(bool on);
// The book-style switch for the calling thread alone: 1 on, 0 off, -1 back
// to the engine-wide value. For a host laying out documents of its own
// beside the reader's books, which keep the engine-wide value.
void QVE_SetThreadUseBookStyle(int32_t on);
void QVE_SetGBToBig5(bool on);
// Writes the switch to *out (required) and also returns it; false for null.
bool QVE_GetGBToBig5(uint8_t* out);
void QVE_SetMediaEnvironment(uint32_t deviceWidth, uint32_t deviceHeight, uint32_t colorBits,
                             uint32_t colorIndex, uint32_t monochromeBits, uint32_t deviceDpi);
void QVE_SetPreBlockSwitch(bool on);

uint32_t QVE_GetDeviceWidth();
uint32_t QVE_GetDeviceHeight();
uint32_t QVE_GetColorBits();
uint32_t QVE_GetColorIndex();
uint32_t QVE_GetMonochromeBits();
uint32_t QVE_GetDeviceDpi();
// width / height below the narrow-screen ratio; false while the height is 0.
bool QVE_IsNarrowScreen();
double QVE_GetNarrowScreenRatio();
uint32_t QVE_GetCssPixelDpi();
double QVE_GetDefaultFontSize();
QVARGB QVE_GetDefaultTextColor();
double QVE_GetDefaultFirstLineIndent();
double QVE_GetDefaultIndentEm();
double QVE_GetDefaultLineGap();
double QVE_GetDefaultParaSpacing();
double QVE_GetDefaultTabStop();
// The calling thread's own value when it set one, else the engine-wide one.
bool QVE_GetUseBookStyle();
bool QVE_GetGBToBig5Flag();
bool QVE_GetPreBlockSwitch();
int32_t QVE_GetRenderPassCount();
int32_t QVE_GetRenderPassForeground();
int32_t QVE_GetRenderPassForeground2();
int32_t QVE_GetRenderPassContent();
int32_t QVE_GetRenderPassBorder();
int32_t QVE_GetRenderPassBackground();
int32_t QVE_GetAtomBatchSize();
// Chapter files larger than this keep their parsed structure between
// paginations.
int64_t QVE_GetLargeChapterThreshold();

}  // extern "C"

// The device a style sheet's media queries are matched against.
struct QVE_MEDIA_DESCRIPTION {
  double fontSize = 0;        // base font size for em, rem, ex and percent lengths
  double viewportWidth = 0;   // page box width in pixels
  double viewportHeight = 0;  // page box height in pixels
  double deviceWidth = 0;
  double deviceHeight = 0;
  int32_t colorBits = 0;
  int32_t colorIndex = 0;
  int32_t monochromeBits = 0;
  int32_t resolutionDpi = 0;  // compared unsigned
};

namespace QVEUtil {
// The page box's size, the engine's device values and the caller's base
// font size.
void FillMediaEnvironment(const QV_BOX& box, QVE_MEDIA_DESCRIPTION* out, double baseFontSize);
}  // namespace QVEUtil
