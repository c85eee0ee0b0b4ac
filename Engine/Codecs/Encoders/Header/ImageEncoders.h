// JPEG and PNG writers: a QV_BITMAP of format 1 (alpha dropped for JPEG) or
// format 3 is written row by row to a stream, which is opened for writing
// unless it already is.
#pragma once

#include <cstdint>

#include "Engine/Codecs/Encoders/Header/QvBitmap.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"

// 0 on success; 5 for bad arguments (size, row bytes, null stream or pixels,
// quality above 100); 1 for an unsupported format or any library or stream
// failure. The stream keeps whatever was written before a failure.
int32_t EncodeJpegToStream(const QV_BITMAP* bitmap, int32_t quality, IQvStream* stream);
int32_t EncodePngToStream(const QV_BITMAP* bitmap, IQvStream* stream);
