// What the kit's sources share and callers outside never see.
#pragma once

#include <unicode/uniset.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Foundation/Header/NSCharacterSet.h"

struct NSCharacterSetData {
  icu::UnicodeSet set;
};

namespace ns_text {
// Strict UTF-8 to UTF-16: false (and nothing written) for invalid bytes,
// overlongs, surrogates and values past U+10FFFF.
bool utf8ToUtf16(std::string_view in, std::u16string* out);
// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
void utf16ToUtf8(std::u16string_view in, std::string* out);
std::string toUtf8(std::u16string_view in);
// The code point at i (a lone surrogate as itself) and its length in units.
char32_t codePointAt(std::u16string_view s, size_t i, size_t* units);
void appendCodePoint(std::u16string* s, char32_t c);
bool isAscii(std::u16string_view s);
}  // namespace ns_text

namespace ns_files {
// The stages of an atomic write, where a test may inject a failure.
enum class WriteStage { Open, Write, Sync, Rename };
// Writes bytes to path through a temporary file beside it, fsync and
// rename, and syncs the folder; on failure the old file stays and errno is
// kept in *error_number. mode is the new file's permission bits.
bool writeAtomically(const std::string& path, const void* bytes, size_t length,
                     int* error_number, unsigned mode = 0644);
// Reads a whole file, failing when it is larger than cap.
bool readFile(const std::string& path, std::string* out, int* error_number,
              size_t cap = SIZE_MAX);
// Tests set an injector: it answers true for the stage that must fail.
void setWriteFailureInjector(std::function<bool(WriteStage, const std::string& path)> f);
}  // namespace ns_files

namespace ns_base64 {
std::string encode(const uint8_t* bytes, size_t length, size_t lineLength, const char* lineEnd);
// False for text that is not Base64; with ignoreUnknown, characters outside
// the alphabet are skipped (blanks always are).
bool decode(std::string_view text, bool ignoreUnknown, std::vector<uint8_t>* out);
}  // namespace ns_base64

namespace ns_env {
std::string homeDirectory();
}  // namespace ns_env
