// The app's string operations: tests, clean-ups, digests, line breaks,
// XML-safe text and HTML, the "{{...}}" templates of the store's hybrid
// pages, readable sizes and short counts (NSString_QvExtend), and the size
// variants of store cover and account avatar URLs (NSString_QvStoreExtend).
// A nil receiver answers nil or false; nothing raises; any thread.
#pragma once

#include <cstdint>
#include <string>

#include "Platform/Foundation/Header/NSData.h"
#include "Platform/Foundation/Header/NSString.h"

namespace NSString_QvExtend {

// Prefix and suffix tests; an empty or longer affix is never there.
bool startsWith(const Ref<NSString>& s, const Ref<NSString>& prefix);
bool startsWith_ignoreCase(const Ref<NSString>& s, const Ref<NSString>& prefix, bool ignoreCase);
bool endsWith(const Ref<NSString>& s, const Ref<NSString>& suffix);
bool endsWith_ignoreCase(const Ref<NSString>& s, const Ref<NSString>& suffix, bool ignoreCase);
bool isEqualToStringNoCase(const Ref<NSString>& s, const Ref<NSString>& other);
// An empty text never occurs.
bool containsText(const Ref<NSString>& s, const Ref<NSString>& text);
bool containsText_ignoreCase(const Ref<NSString>& s, const Ref<NSString>& text, bool ignoreCase);
// Whether some code unit is an ASCII "a" to "z".
bool containsLowercaseCharacter(const Ref<NSString>& s);

// A leading "urn:uuid:" (any case) and every "-" removed, the rest lower.
Ref<NSString> qvNormalizeUUID(const Ref<NSString>& s);
// Without any of / \ ? % * | " < > :
Ref<NSString> qvSanitizeFileName(const Ref<NSString>& s);
// Without the last path extension and its dot.
Ref<NSString> qvFileNameWithoutExtension(const Ref<NSString>& s);

// Digests of the UTF-8 bytes. MD5 serves signatures and file names only.
Ref<NSData> qvMD5Data(const Ref<NSString>& s);
Ref<NSString> qvMD5String(const Ref<NSString>& s);  // 32 lower-case hex digits
Ref<NSData> qvSHA1Data(const Ref<NSString>& s);

// Every UTF-8 byte but the unreserved "A-Z a-z 0-9 - . _ ~" as %XX, so the
// text stays one path segment or one query value ("&", "/", "?" escaped too;
// the dots of a lone "." or ".." as well).
std::string qvUnreservedEscaped(const Ref<NSString>& s);

// "\r\n", then "\r", then "\n" replaced by the text (nil: removed).
Ref<NSString> stringByReplacingNewLinesWith(const Ref<NSString>& s, const Ref<NSString>& with);
// Trimmed, then each line break one blank.
Ref<NSString> stringByRemovingNewLines(const Ref<NSString>& s);
// Line breaks made "\n", and every run of them one.
Ref<NSString> stringByMergingNewLines(const Ref<NSString>& s);
// Without white space and line breaks at either end.
Ref<NSString> stringByTrimmingWhitespaces(const Ref<NSString>& s);
// Every character XML 1.0 does not allow (controls but tab, line feed and
// carriage return; lone surrogates; U+FFFE, U+FFFF) one blank. Characters
// above U+FFFF stay.
Ref<NSString> qvXmlSafeString(const Ref<NSString>& s);
// XML-safe text escaped for ASCII HTML (named entities, else "&#N;" by
// character) with "<br />" for its line breaks.
Ref<NSString> qvPlainText2HTML(const Ref<NSString>& s);

// The text with each "{{name}}" replaced: a name ending in "()" by its
// template function, any other by its localized text. An unclosed "{{" is
// dropped; there is no nesting and no escape.
Ref<NSString> stringByLocalizingTemplates(const Ref<NSString>& s);
// The value of a template function such as "WEB_DEVICE_TYPE()" (compared
// ignoring case); an unknown name answers itself.
Ref<NSString> stringByCallingTemplateFunction(const Ref<NSString>& name);

// "%.1f GB", "%.1f MB", "%.0f KB", or "0" below 1024 bytes.
Ref<NSString> stringWithReadbleFileSize(double bytes);
// A count shortened by the localized units ("12.3K", "1.2万").
Ref<NSString> stringWithLimitedLength(int32_t count);

}  // namespace NSString_QvExtend

namespace NSString_QvStoreExtend {

// "...!s" becomes "...!" + size; a URL without "!" or an empty size stays.
Ref<NSString> qvStoreCoverURLWithSpec(const Ref<NSString>& url, const Ref<NSString>& size);
// "_50", "_90", "_120", "_150", "_320" or "_Orig" (size 0 to 5) before
// the URL's last "."; another size, or no ".", leaves the URL.
Ref<NSString> qvVkAccountIconURLWithSpec(const Ref<NSString>& url, int size);

}  // namespace NSString_QvStoreExtend
