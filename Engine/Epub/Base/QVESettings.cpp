#include "Engine/Epub/Base/Header/QVESettings.h"

#include <atomic>
#include <cmath>

namespace {

std::atomic<uint32_t> g_deviceWidth{768};
std::atomic<uint32_t> g_deviceHeight{1024};
std::atomic<uint32_t> g_colorBits{8};
std::atomic<uint32_t> g_colorIndex{0};
std::atomic<uint32_t> g_monochromeBits{0};
std::atomic<uint32_t> g_deviceDpi{132};
std::atomic<bool> g_useBookStyle{false};
thread_local int8_t t_useBookStyle = -1;
std::atomic<bool> g_gbToBig5{false};
std::atomic<bool> g_preBlock{false};

constexpr double kNarrowScreenRatio = 0.64;
constexpr uint32_t kCssPixelDpi = 96;
constexpr double kDefaultFontSize = 16.0;
constexpr double kDefaultFirstLineIndent = 0.0;
constexpr double kDefaultIndentEm = 2.0;
constexpr double kDefaultLineGap = 1.12;
constexpr double kDefaultParaSpacing = 1.0;
constexpr double kDefaultTabStop = 2.0;
constexpr int32_t kRenderPassCount = 4;
constexpr int32_t kRenderPassForeground = 4;
constexpr int32_t kRenderPassContent = 3;
constexpr int32_t kRenderPassBorder = 2;
constexpr int32_t kRenderPassBackground = 1;
constexpr int32_t kAtomBatchSize = 60;
constexpr int64_t kLargeChapterThreshold = 512000;

}  // namespace

extern "C" {

void QVE_SetUseBookStyle(bool on) { g_useBookStyle = on; }
void QVE_SetThreadUseBookStyle(int32_t on) { t_useBookStyle = on < 0 ? -1 : (on ? 1 : 0); }
void QVE_SetGBToBig5(bool on) { g_gbToBig5 = on; }

bool QVE_GetGBToBig5(uint8_t* out) {
  if (!out) return false;
  const bool on = g_gbToBig5;
  *out = on ? 1 : 0;
  return on;
}

void QVE_SetMediaEnvironment(uint32_t deviceWidth, uint32_t deviceHeight, uint32_t colorBits,
                             uint32_t colorIndex, uint32_t monochromeBits, uint32_t deviceDpi) {
  g_deviceWidth = deviceWidth;
  g_deviceHeight = deviceHeight;
  g_colorBits = colorBits;
  g_colorIndex = colorIndex;
  g_monochromeBits = monochromeBits;
  g_deviceDpi = deviceDpi;
}

void QVE_SetPreBlockSwitch(bool on) { g_preBlock = on; }

uint32_t QVE_GetDeviceWidth() { return g_deviceWidth; }
uint32_t QVE_GetDeviceHeight() { return g_deviceHeight; }
uint32_t QVE_GetColorBits() { return g_colorBits; }
uint32_t QVE_GetColorIndex() { return g_colorIndex; }
uint32_t QVE_GetMonochromeBits() { return g_monochromeBits; }
uint32_t QVE_GetDeviceDpi() { return g_deviceDpi; }

bool QVE_IsNarrowScreen() {
  const uint32_t height = g_deviceHeight;
  if (height == 0) return false;
  return static_cast<double>(g_deviceWidth.load()) / static_cast<double>(height) <
         kNarrowScreenRatio;
}

double QVE_GetNarrowScreenRatio() { return kNarrowScreenRatio; }
uint32_t QVE_GetCssPixelDpi() { return kCssPixelDpi; }
double QVE_GetDefaultFontSize() { return kDefaultFontSize; }

QVARGB QVE_GetDefaultTextColor() { return QVARGB{255, 0, 0, 0}; }

double QVE_GetDefaultFirstLineIndent() { return kDefaultFirstLineIndent; }
double QVE_GetDefaultIndentEm() { return kDefaultIndentEm; }
double QVE_GetDefaultLineGap() { return kDefaultLineGap; }
double QVE_GetDefaultParaSpacing() { return kDefaultParaSpacing; }
double QVE_GetDefaultTabStop() { return kDefaultTabStop; }
bool QVE_GetUseBookStyle() { return t_useBookStyle < 0 ? g_useBookStyle.load() : t_useBookStyle != 0; }
bool QVE_GetGBToBig5Flag() { return g_gbToBig5; }
bool QVE_GetPreBlockSwitch() { return g_preBlock; }
int32_t QVE_GetRenderPassCount() { return kRenderPassCount; }
int32_t QVE_GetRenderPassForeground() { return kRenderPassForeground; }
int32_t QVE_GetRenderPassForeground2() { return kRenderPassForeground; }
int32_t QVE_GetRenderPassContent() { return kRenderPassContent; }
int32_t QVE_GetRenderPassBorder() { return kRenderPassBorder; }
int32_t QVE_GetRenderPassBackground() { return kRenderPassBackground; }
int32_t QVE_GetAtomBatchSize() { return kAtomBatchSize; }
int64_t QVE_GetLargeChapterThreshold() { return kLargeChapterThreshold; }

}  // extern "C"

namespace QVEUtil {

void FillMediaEnvironment(const QV_BOX& box, QVE_MEDIA_DESCRIPTION* out, double baseFontSize) {
  if (!out) return;
  out->fontSize = baseFontSize;
  out->viewportWidth = std::fabs(box.x1 - box.x0);
  out->viewportHeight = std::fabs(box.y1 - box.y0);
  out->deviceWidth = static_cast<double>(QVE_GetDeviceWidth());
  out->deviceHeight = static_cast<double>(QVE_GetDeviceHeight());
  out->colorBits = static_cast<int32_t>(QVE_GetColorBits());
  out->colorIndex = static_cast<int32_t>(QVE_GetColorIndex());
  out->monochromeBits = static_cast<int32_t>(QVE_GetMonochromeBits());
  out->resolutionDpi = static_cast<int32_t>(QVE_GetDeviceDpi());
}

}  // namespace QVEUtil
