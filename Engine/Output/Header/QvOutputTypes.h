// Records that cross the drawing surface's interfaces.
#pragma once

#include <cstdint>

#include "Engine/Codecs/Encoders/Header/QvBitmap.h"
#include "Engine/Kernel/Text/Header/KernelUtil.h"
#include "Engine/Kernel/Text/Header/QvBox.h"

struct QV_POS {
  double x;
  double y;
};

struct QV_POINT {
  int64_t x;
  int64_t y;
};

// Colour components, each 0-255.
struct QVARGB {
  int32_t alpha;
  int32_t red;
  int32_t green;
  int32_t blue;
};

// A glyph's 8-bit coverage (0 empty, 255 full) as the glyph engines hand it
// over; the two trailing buffers belong to the engine that filled it.
struct QV_GLYPH_MASK {
  int64_t tag;  // not read by the surface
  int64_t width;
  int64_t height;
  int64_t pitch;  // bytes from one row to the next
  const uint8_t* coverage;
  void* engineBuffer;
  void* engineExtra;
};

// Target kinds of QV_PAINT_TARGET and BeginPaint.
enum QvPaintTargetKind : int32_t { QV_TARGET_BITMAP = 1 };

struct QV_PAINT_TARGET {
  int32_t kind;
  QV_BITMAP* bitmap;
};

// Luminance transfer of IQVOutputImage::CreateMaskedCopy.
struct QV_MASK_TRANSFER {
  uint32_t (*function)(uint32_t value, void* user);
  void* user;
};

// Opaque handle of one painting (or offscreen surface).
typedef void* QvPaintContext;
