#pragma once
// Lets the tests make the entry array of GetTextData fail to allocate.
#include <cstddef>

// Null restores calloc.
void QVEHTMLSetEntryAllocatorForTesting(void* (*alloc)(size_t, size_t));
