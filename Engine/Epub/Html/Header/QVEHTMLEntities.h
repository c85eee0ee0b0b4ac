#pragma once
// Named character references (XHTML 1.0: the HTML 4.01 sets plus "apos"),
// read when a chapter file is re-read to map positions to bytes. Built at
// engine start, read without a lock until the last engine stop.
#include <cstddef>
#include <cstdint>

class QVEHTMLEntities {
 public:
  static constexpr size_t kEntityCount = 253;

  // Inserts every name (an existing entry gets its value again) and sets
  // the built flag.
  static void BuildTable();
  // Empties the table and clears the flag.
  static void ClearTable();
  static bool IsBuilt();
  // The code point of a case-sensitive name; 0 for a null or unknown name.
  static uint32_t Find(const char* name);
  static size_t Size();
  // The i-th name of the built-in list and its code point, for i below
  // kEntityCount; null otherwise.
  static const char* NameAt(size_t i, uint32_t* codePoint);
};
