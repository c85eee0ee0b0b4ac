// The substitute programs of the 14 standard fonts, generated at configure
// time (tools/resources/pdf_base14_programs.py) in the order of the
// standard-font table.
#pragma once

#include <cstdint>

struct PdfBase14Program {
  const char* name;  // the standard font
  const char* face;  // the URW face the program comes from
  const uint8_t* data;
  uint32_t size;  // 0 when the face was not found at build time
};

inline constexpr int32_t kPdfBase14ProgramCount = 14;
extern const PdfBase14Program kPdfBase14Programs[kPdfBase14ProgramCount];
