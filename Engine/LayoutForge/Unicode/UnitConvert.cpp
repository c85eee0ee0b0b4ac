#include "Engine/LayoutForge/Unicode/Header/UnitConvert.h"

double ConvertPixelsToUnit(uint32_t unit, int32_t resolution, double value) {
  if (unit == 0) return value;
  if (unit > 4 || resolution <= 0) return 0;
  const double dpi = static_cast<double>(resolution);
  switch (unit) {
    case 1: return value * 72 / dpi;
    case 2: return value * 2.54 / dpi;
    case 3: return value * 25.4 / dpi;
    default: return value / dpi;
  }
}
