// A whole GIF file read through giflib, record by record: every image keeps
// its colour indices in file order (interlaced images are not reordered) and
// the extension blocks that came before it.
#pragma once

#include <gif_lib.h>

#include <memory>

#include "Platform/ImageCodecs/Header/ImageCodecs.h"

namespace imagecodecs {

struct GifCloser {
  void operator()(GifFileType* gif) const;
};
using GifFilePtr = std::unique_ptr<GifFileType, GifCloser>;

// Reads the file from the stream's current position to its terminator; null
// with *status set for an unreadable, truncated or oversized file.
GifFilePtr ReadGifFile(Stream* stream, DecodeStatus* status);

// The colour map that applies to image i: its own, else the screen's.
const ColorMapObject* GifImageColorMap(const GifFileType* gif, int i);

// The rows of an interlaced image of the given height in the order they are
// stored: 0, 8, 16, ...; 4, 12, ...; 2, 6, ...; 1, 3, ...  Fills order[0..h).
void GifInterlacedRows(int height, int* order);

}  // namespace imagecodecs
