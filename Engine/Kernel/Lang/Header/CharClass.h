// Character predicates that tell punctuation and symbols from word
// characters, and simplified/traditional Chinese conversion of single
// characters through the built-in table.
#pragma once

#include <cstddef>

// CJK and general typographic punctuation and symbols: U+02C0-02FF,
// U+2010-2027, U+2030-2043, U+207A-207E, U+208A-208E, U+2200-22F2,
// U+2300-237A, U+23BE-23CC, U+2500-2595, U+25A0-25EF, U+3000-3029,
// U+302E-3037, U+FE10-FE19, U+FE30-FE6B, U+FF01-FF0F, U+FF1A-FF20.
bool IsCJKSymbol(wchar_t c);
// The 30 ASCII characters ! ` # $ % ^ & * ( ) + = { } [ ] ; : ' " | \ , < > .
// ? / space ~. '@', '-' and '_' are not among them.
bool IsAsciiSymbol(wchar_t c);
// Above U+0080, outside U+00A0-00BF and outside the IsCJKSymbol ranges.
bool IsNonAsciiWordChar(wchar_t c);
// U+4E00-9FA5 and U+3400-4DB5.
bool IsCJKIdeograph(wchar_t c);

// Both set *out to c first and return false when out is null or the table
// has no entry for c.
bool SimplifiedToTraditional(wchar_t c, wchar_t* out);
// U+9EBC, the traditional form of both U+4E48 and U+9EBD, gives U+4E48.
bool TraditionalToSimplified(wchar_t c, wchar_t* out);
