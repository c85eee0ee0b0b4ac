// Conversions between wide (UCS-4) strings and multibyte strings through a
// process-wide cache of iconv descriptors, each opened on first use and kept
// until the process ends.
#pragma once

#include <cstddef>
#include <cstdint>

// The multibyte side of a conversion; any other value acts as the default.
enum LG_CODECONVERT_TYPE : int32_t {
  LG_CODECONVERT_DEFAULT = 0,  // UTF-8
  LG_CODECONVERT_UTF8 = 1,
  LG_CODECONVERT_GBK = 2,
  LG_CODECONVERT_BIG5 = 3,
};

class IconvCodeConvert {
 public:
  static constexpr int32_t kSlotCount = 10;

  // Converts through the descriptor of a slot (0 to 9) under the write lock,
  // as iconv does: the pointers and counts advance. -1 for a slot out of
  // range or one whose descriptor cannot be opened (tried once per process).
  // A null input pointer resets the descriptor's shift state.
  static size_t Convert(int32_t slot, char** input, size_t* inputLeft, char** output,
                        size_t* outputLeft);

  // A new NUL-terminated byte string (free with delete[]), or null for a null
  // input, a character the target cannot hold or a failed conversion.
  static char* WideToMultiByte(const wchar_t* text, int32_t type);
  // A new NUL-terminated wide string (free with delete[]), or null for a null
  // input or bytes that are not valid in the source encoding.
  static wchar_t* MultiByteToWide(const char* text, int32_t type);
};
