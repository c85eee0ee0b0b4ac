// The caller-owned pixel buffer record that paint sessions draw into and the
// encoders read from.
#pragma once

#include <cstdint>

// Pixel formats of QV_BITMAP.
enum QvPixelFormat : int32_t {
  // Premultiplied 32-bit ARGB words: blue, green, red, alpha in memory.
  QV_PIXEL_ARGB32 = 1,
  QV_PIXEL_RGB565 = 2,
  // One grey byte per pixel (encoders only).
  QV_PIXEL_GRAY8 = 3,
};

struct QV_BITMAP {
  int64_t width;
  int64_t height;
  int32_t format;
  int64_t rowBytes;
  int32_t dpi;
  void* pixels;  // first row; caller-owned
};
