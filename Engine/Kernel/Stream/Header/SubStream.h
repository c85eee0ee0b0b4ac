// Window streams: a byte range of another source shown as a stream of its
// own, with positions counted from the start of the range.
#pragma once

#include <cstdint>

#include "Engine/Kernel/Stream/Header/IQvInputStream.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"

// A window of `length` bytes at `offset` in `parent`, in state 2; a negative
// length reaches to the parent's end, and any length is cut to the parent's
// end at Open. With sharedParent 0 the window takes the parent over and
// destroys it with itself; otherwise the parent stays the caller's. Null for
// a null parent or a negative offset; the caller then keeps the parent.
IQvStream* CreateSubStream(IQvStream* parent, int64_t offset, int64_t length, int32_t sharedParent);

// A read-only window over `input`, which it owns, in state 2. Null (the
// caller keeps the input) unless the input is non-null and open and offset
// and length are both 0 or more.
IQvStream* CreateSubInputStream(IQvInputStream* input, int64_t offset, int64_t length);
