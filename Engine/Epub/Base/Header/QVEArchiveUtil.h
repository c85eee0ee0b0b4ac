#pragma once
// Reading archive entries by name and resolving hrefs to entry names.
#include <cstdint>

#include "Engine/Kernel/Archive/Header/IQvArchive.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"

namespace QVEArchiveUtil {

// The whole entry of exactly that name in a malloc'd buffer (zero-padded)
// that the caller frees: 5 without archive or path, 1 when missing or not
// openable, else the stream's code.
int32_t ReadFile(IQvArchive* archive, const char* path, uint8_t** data, int64_t* length);
int32_t ReadFileByName(IQvArchive* archive, const UnicodeString& path, uint8_t** data,
                       int64_t* length);
// The entry's stream (state 2), handed to the caller: 5 bad arguments, 6 no
// out pointer, 1 missing or not openable.
int32_t OpenStream(IQvArchive* archive, const UnicodeString& path, IQvStream** out);
// 5 bad arguments, 1 missing or not a file, 0 with the size.
int32_t GetFileSize(IQvArchive* archive, const UnicodeString& path, int64_t* size);
bool HasFile(IQvArchive* archive, const char* path);
bool HasFileByName(IQvArchive* archive, const UnicodeString& path);

}  // namespace QVEArchiveUtil

namespace QVEPathUtil {

// Bytes of base and href together from which an href is refused.
inline constexpr size_t kMaxHrefBytes = 2048;
// Path segments a resolved href may have.
inline constexpr size_t kMaxHrefSegments = 128;

// The archive path an href names, relative to the folder of the document at
// `base`: 5 empty base or href, 6 no out string, 1 when it cannot be
// resolved, 0 with the path. Each segment is percent-decoded before "." and
// ".." are applied, so an encoded "%2e%2e" climbs too; a decoded separator
// or NUL, a final "." or "..", a climb above the root, more than 128
// segments or a base starting with ".", "/" or "\" gives 1. A fragment stays
// part of the last segment.
int32_t ResolveHref(const UnicodeString& base, const UnicodeString& href, UnicodeString* out);
// Percent-decoded UTF-8 text: 5 empty text, 6 no out, 1 when the result is
// empty or not UTF-8; a "%" without two hex digits ends the text.
int32_t PercentDecode(const char* text, UnicodeString* out);

}  // namespace QVEPathUtil
