// An animated GIF's frames one by one, with their placement and timing. The
// whole file is read at construction; frames are kept as colour indices and
// turned into pixels on request. Nothing is composed onto the screen.
#pragma once

#include <cstdint>

#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Platform/ImageCodecs/Header/GifFile.h"
#include "Platform/ImageCodecs/Header/ImageCodecs.h"

struct QV_GIF_FRAME_INFO {
  int32_t left;
  int32_t top;
  int32_t width;
  int32_t height;
  int32_t delay;          // milliseconds
  int32_t disposal;       // 0-3
  uint8_t background[4];  // blue, green, red, alpha
  int32_t transparent;    // 0 or 1
  int32_t transparentIndex;
};

class GifFrames {
 public:
  // Opens the stream for reading when it is not open, reads the whole file
  // and closes the stream. ok() is false when the file is not a GIF that
  // giflib reads completely.
  explicit GifFrames(IQvStream* stream);

  bool ok() const { return gif_ != nullptr; }
  imagecodecs::DecodeStatus status() const { return status_; }
  uint32_t GetWidth() const;
  uint32_t GetHeight() const;
  uint32_t GetFrameCount() const;
  // False for a bad index, a null record or a frame without a graphic control
  // block (the placement is stored in that case).
  bool GetFrameInfo(uint32_t index, QV_GIF_FRAME_INFO* out) const;
  // The frame's own rectangle as premultiplied 32-bit pixels through the
  // allocator; the transparent colour is 0. False when GetFrameInfo fails,
  // the frame has no well-formed colour map or the memory is refused.
  bool RenderFrame(uint32_t index, imagecodecs::PixelAllocator* allocator) const;

 private:
  const ColorMapObject* FrameMap(uint32_t index) const;

  imagecodecs::GifFilePtr gif_;
  imagecodecs::DecodeStatus status_ = imagecodecs::DecodeStatus::kInvalidData;
};
