#pragma once
// Seek targets for the streams of this module and of the codec streams.
#include <cstdint>

#include "Engine/Kernel/Stream/Header/IQvStream.h"

namespace qv_stream {

// Resolves a Seek target against a stream of `size` bytes at `position`:
// QV_STREAM_OK with *target set, QV_STREAM_BADORIGIN or QV_STREAM_SEEKRANGE.
int32_t ResolveSeek(int64_t offset, int32_t origin, int64_t position, int64_t size,
                    int64_t* target);

}  // namespace qv_stream
