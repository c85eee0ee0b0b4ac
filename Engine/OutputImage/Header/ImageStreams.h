// Kit streams over engine data, and decoding an engine stream at a scale.
#pragma once

#include <cstdint>

#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Platform/ImageCodecs/Header/ImageCodecs.h"

// A kit stream over an IQvStream it does not own. It opens the stream for
// reading when needed and closes it when destroyed.
class SkQvStream : public imagecodecs::Stream {
 public:
  explicit SkQvStream(IQvStream& stream) : stream_(stream) {}
  ~SkQvStream() override;
  SkQvStream(const SkQvStream&) = delete;
  SkQvStream& operator=(const SkQvStream&) = delete;

  size_t read(void* buffer, size_t size) override;
  bool rewind() override;

 private:
  bool ensureReadable();
  IQvStream& stream_;
};

// What a bitmap record's header says (a BITMAPINFOHEADER, little-endian).
struct BitmapRecordInfo {
  int32_t width = 0;
  int32_t height = 0;  // positive: first row in memory is the top row
  int32_t bitsPerPixel = 0;
  uint32_t colorsUsed = 0;
};
BitmapRecordInfo ReadBitmapRecord(const uint8_t* record);

// A bitmap record and its rows presented as a BMP file. The record and the
// pixels stay the caller's and must hold what the header describes.
class SkBitmapInfoStream : public imagecodecs::Stream {
 public:
  SkBitmapInfoStream(const uint8_t* record, const void* pixels);
  // A read without a buffer and size 0 answers the bytes that remain.
  size_t read(void* buffer, size_t size) override;
  bool rewind() override {
    pos_ = 0;
    return valid_;
  }
  bool valid() const { return valid_; }
  uint64_t size() const { return size_; }
  uint32_t dataOffset() const { return dataOffset_; }

 private:
  uint8_t header_[14] = {};
  uint8_t infoHeader_[40] = {};  // the record's header with the height negated
  const uint8_t* record_;
  const uint8_t* pixels_;
  uint32_t dataOffset_ = 0;
  uint64_t size_ = 0;
  bool valid_ = false;
  uint64_t pos_ = 0;
};

// The decoder's sample size for a wanted scale: the first of 8, 4, 2 whose
// product with the scale is at most 1, else 1.
int SampleSizeForScale(double scale);

// Decodes the stream at the scale into the allocator's memory (32-bit
// premultiplied pixels), then closes the stream.
imagecodecs::DecodeStatus DecodeImageStream(IQvStream* stream, double scale,
                                            imagecodecs::PixelAllocator* allocator,
                                            imagecodecs::ImageInfo* info);

// Decodes a bitmap record (any depth) to 32-bit pixels through the virtual
// BMP file, at full size.
imagecodecs::DecodeStatus DecodeBitmapRecord(const uint8_t* record, const void* pixels,
                                             imagecodecs::PixelAllocator* allocator,
                                             imagecodecs::ImageInfo* info);

// The full size as the decoder reads it, without decoding pixels; the stream
// is closed afterwards. False (outputs untouched) when no decoder reads it.
// The stream, when it holds a drawing (SVG), drawn over the target's
// pixels; false (nothing drawn) for other pictures or a drawing that
// cannot be read.
bool DrawDrawingStream(IQvStream* stream, const imagecodecs::SvgTarget& target);

bool ReadImageBoundsByDecoder(IQvStream* stream, int* width, int* height);
