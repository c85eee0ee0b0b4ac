// The kinsoku sets of East Asian line composition: characters that may not
// begin a line, characters that may not end one, and full-width punctuation
// that may be set at half width. A value object; copies are independent.
// The same sets are the LGCP_NO_LINE_START, LGCP_NO_LINE_END and
// LGCP_CJK_PUNCT bits of LG_CHAR_PROPS (LineBreak.h).
#pragma once

#include <cstdint>

#include "Engine/Kernel/Text/Header/UnicodeString.h"

class CLigareEnviroment {
 public:
  CLigareEnviroment();
  virtual ~CLigareEnviroment();
  CLigareEnviroment(const CLigareEnviroment&) = default;
  CLigareEnviroment& operator=(const CLigareEnviroment&) = default;

  // Linear search of the compressible-punctuation set.
  bool IsCompressiblePunctuation(uint32_t character) const;

  const UnicodeString& LineStartForbidden() const { return lineStartForbidden_; }
  const UnicodeString& LineEndForbidden() const { return lineEndForbidden_; }
  const UnicodeString& CompressiblePunctuation() const { return compressible_; }

 private:
  UnicodeString lineStartForbidden_;
  UnicodeString lineEndForbidden_;
  UnicodeString compressible_;
};
