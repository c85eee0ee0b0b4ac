// The local id of a book file without an identifier of its own: 32
// characters derived from the file's size and up to 61,440 sampled bytes.
#pragma once

#include <cstdint>

class IQvStream;

// stream: not yet open; left open, the caller destroys it. out: at least 33
// bytes, receives the id and a NUL. 0 on success; 5 null arguments or a
// stream that cannot be opened or rewound; 1 empty file; 8 no memory; a
// stream error code when a read or seek fails.
int32_t CalcLocalBookID(IQvStream* stream, char* out);
// The same for the file at a UCS-4 path; 5 when it cannot be opened.
int32_t CalcLocalBookIDFromPath(const wchar_t* path, char* out);
