// Raster images decoded from engine streams and bitmap records, and encoded
// pictures drawn straight into a caller's bitmap.
#pragma once

#include <cstdint>

#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Output/Header/IQVOutputObjects.h"
#include "Engine/Output/Header/QvOutputTypes.h"

// Decodes the stream at the scale (wanted size / full size); decoders sample
// by 8, 4 or 2 when the scale allows. Always answers an image (the caller's),
// without pixels when decoding failed. The stream is closed afterwards.
IQVOutputImage* CreateOutputImage(IQvStream* stream, double scale);

// An image of a bitmap record (a BITMAPINFOHEADER with its colour table) and
// its rows. 32-bit records share the caller's pixels, which must outlive the
// image; other depths are converted. Always answers an image.
IQVOutputImage* CreateOutputImageFromBitmap(const uint8_t* record, void* pixels);

// Draws the source box of the picture (in full-size pixels) into the
// destination box of the target: 0 drawn (or the target cannot be painted),
// 1 the picture cannot be decoded, 5 bad arguments.
int32_t DrawImageStream(const QV_PAINT_TARGET* target, const QV_BOX* dest, const QV_BOX* source,
                        IQvStream* stream, double alpha);
// The same with the full size given.
int32_t DrawImageToBitmap(const QV_PAINT_TARGET* target, const QV_BOX* dest, const QV_BOX* source,
                          uint32_t fullWidth, uint32_t fullHeight, IQvStream* stream, double alpha);
