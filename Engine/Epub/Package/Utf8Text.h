// UTF-8 to UnicodeString without a converter round trip, for the many short
// names and paths of a table of contents or an overlay.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Engine/Kernel/Text/Header/UnicodeString.h"

namespace qve_package {

// Well-formed UTF-8 decodes here; anything else goes to the converter,
// which decides as for any other text.
inline UnicodeString WideFromUtf8(std::string_view text) {
  UnicodeString out;
  if (text.empty()) return out;
  constexpr size_t kStack = 256;
  wchar_t stack[kStack];
  std::wstring heap;
  wchar_t* units = stack;
  if (text.size() >= kStack) {
    heap.resize(text.size());
    units = heap.data();
  }
  size_t n = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    uint32_t c = *p;
    size_t extra = 0;
    uint32_t min = 0;
    if (c < 0x80) {
      extra = 0;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1, c &= 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, c &= 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, c &= 0x07, min = 0x10000;
    } else {
      out.SetUtf8(text.data(), text.size());
      return out;
    }
    if (static_cast<size_t>(end - p) < extra + 1) {
      out.SetUtf8(text.data(), text.size());
      return out;
    }
    for (size_t i = 1; i <= extra; ++i) {
      if ((p[i] & 0xC0) != 0x80) {
        out.SetUtf8(text.data(), text.size());
        return out;
      }
      c = c << 6 | (p[i] & 0x3F);
    }
    if (c == 0 || c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      out.SetUtf8(text.data(), text.size());
      return out;
    }
    units[n++] = static_cast<wchar_t>(c);
    p += extra + 1;
  }
  return UnicodeString(units, n);
}

}  // namespace qve_package
