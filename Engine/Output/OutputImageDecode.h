// Images of bitmap records, as the surface's record slots and the factory
// functions make them.
#pragma once

#include <cstdint>

#include "Engine/Output/SkiaOutputImage.h"
#include "Platform/ImageCodecs/Header/ImageCodecs.h"

// Hands decoders the pixels of a new 32-bit kit bitmap.
class KitBitmapAllocator : public imagecodecs::PixelAllocator {
 public:
  explicit KitBitmapAllocator(canvas::Bitmap* bitmap) : bitmap_(bitmap) {}
  void* allocate(int width, int height, size_t* rowBytes) override;

 private:
  canvas::Bitmap* bitmap_;
};

struct RecordImage {
  SkiaOutputImage* image = nullptr;  // never null; the caller's
  // Made from an 8-bit palette record (the kit has no palette bitmaps, so
  // the pixels are a 32-bit conversion).
  bool palette = false;
  // The pixels are the caller's own (32-bit records).
  bool shared = false;
};

// Plain: 8-bit records with a non-negative height become palette images,
// 32-bit records share the caller's pixels, others are converted through a
// virtual BMP file. Forced: every record but a 32-bit one is converted.
RecordImage MakeRecordImage(const uint8_t* record, void* pixels, bool force32);
