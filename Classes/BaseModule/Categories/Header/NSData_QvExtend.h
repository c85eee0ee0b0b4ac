// Base64, hex and MD5 texts of data (receipts and signatures for the
// service), and the template expansion of UTF-8 web files.
#pragma once

#include "Platform/Foundation/Header/NSData.h"

namespace NSData_QvExtend {

// Base64 texts longer than this (64 MiB) are refused: nothing the service
// or a web file sends comes near it.
inline constexpr NSUInteger kMaxBase64Characters = 64ull * 1024 * 1024;
// Web files larger than this (64 MiB) are not expanded.
inline constexpr NSUInteger kMaxTemplateBytes = 64ull * 1024 * 1024;

// The bytes of a Base64 text: characters outside the alphabet (line breaks,
// blanks, junk) are skipped and the first "=" ends it. Nil for nil, for a
// text past the cap, or when no buffer can be had.
Ref<NSData> qvDataWithBase64String(const Ref<NSString>& text);
// Standard alphabet with "=" padding and "\r\n" after every 72 characters
// (also after the last line when it is full).
Ref<NSString> qvBase64String(const Ref<NSData>& data);
Ref<NSString> qvBase64URLSafeString(const Ref<NSData>& data);  // the same text
// Two lower-case hex digits a byte.
Ref<NSString> qvHexString(const Ref<NSData>& data);
Ref<NSData> qvMD5Data(const Ref<NSData>& data);
Ref<NSString> qvMD5String(const Ref<NSData>& data);
// The data as UTF-8 with its templates expanded (as
// NSString_QvExtend::stringByLocalizingTemplates), as UTF-8 again; nil for
// data that is not UTF-8 or is past the cap.
Ref<NSData> utf8DataByLocalizingTemplates(const Ref<NSData>& data);

}  // namespace NSData_QvExtend
