// A raster image over a canvas kit bitmap. Images are blank (allocated),
// wrap a kit bitmap, or copy another image; decoders hand their result in
// through the bitmap constructor.
#pragma once

#include "Engine/Output/Header/IQVOutputObjects.h"
#include "Platform/Canvas/Header/Canvas.h"

class SkiaOutputImage : public IQVOutputImage {
 public:
  // No bitmap.
  SkiaOutputImage() = default;
  explicit SkiaOutputImage(const canvas::Bitmap& bitmap) : bitmap_(bitmap) {}
  // Blank 32-bit image with uncleared pixels, not opaque; no bitmap unless
  // both sides are at least 1 and the pixels can be allocated.
  static SkiaOutputImage* CreateBlank(int32_t width, int32_t height);

  IQVOutputImage* Clone() override;
  canvas::Bitmap* GetNativeBitmap() override;
  uint32_t GetWidth() override;
  uint32_t GetHeight() override;
  void GetPixel(int32_t x, int32_t y, uint8_t out[4]) override;
  void SetPixel(int32_t x, int32_t y, const uint8_t in[4]) override;
  int32_t Reserved8() override { return 1; }
  void Reserved9() override {}
  IQVOutputImage* CreateMaskedCopy(IQVOutputImage* mask, const QV_BOX* imageBox,
                                   const QV_BOX* maskBox,
                                   const QV_MASK_TRANSFER* transfer) override;
  bool CopyPixels(QV_BITMAP* out) override;
  void FreePixels(QV_BITMAP* bitmap) override;
  bool SaveAsBMP(const char* path) override;

  bool hasPixels() const { return bitmap_.hasPixels(); }
  canvas::Bitmap& bitmap() { return bitmap_; }

 private:
  bool inside(int32_t x, int32_t y) const;

  canvas::Bitmap bitmap_;
};
