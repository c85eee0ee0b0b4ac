// An animated GIF's frames one by one; the caller composes them.
#pragma once

#include <cstdint>

#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Output/Header/IQVOutputObjects.h"
#include "Engine/OutputImage/Header/GifFrames.h"

class IQVOutputGif {
 public:
  virtual ~IQVOutputGif() = default;
  // The logical screen.
  virtual uint32_t GetWidth() = 0;
  virtual uint32_t GetHeight() = 0;
  virtual uint32_t GetFrameCount() = 0;
  // False for a bad index, a null record or a frame without a graphic
  // control block.
  virtual bool GetFrameInfo(uint32_t index, QV_GIF_FRAME_INFO* out) = 0;
  // The frame's own rectangle as a new image (the caller's), or null.
  virtual IQVOutputImage* GetFrameImage(uint32_t index) = 0;
};

// Reads the whole file (and closes the stream); null unless giflib reads it
// completely.
IQVOutputGif* CreateOutputGif(IQvStream* stream);
