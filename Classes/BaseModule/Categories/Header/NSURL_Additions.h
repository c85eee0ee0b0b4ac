// Query strings of URLs (the in-app web API, URL-scheme links) and typed
// text turned into a web URL.
#pragma once

#include "Platform/Foundation/Header/NSDictionary.h"
#include "Platform/Foundation/Header/NSURL.h"

namespace NSURL_Additions {

// Queries longer than this (1 MiB) are not read: links and web-API calls
// stay far below it.
inline constexpr NSUInteger kMaxQueryCharacters = 1024 * 1024;

// name=value pairs split at "&": each piece with exactly one "=" gives the
// name (as it stands) and the value (percent escapes decoded as UTF-8; "+"
// stays); other pieces, and values that do not decode, are skipped; a
// later name replaces an earlier one.
Ref<NSDictionary> parseURLQueryString(const Ref<NSString>& query);
// Typed text as a web URL: blanks trimmed, "http://" put before text
// without a scheme; nil for empty text or a scheme other than http(s).
Ref<NSURL> smartURLForString(const Ref<NSString>& text);

}  // namespace NSURL_Additions
