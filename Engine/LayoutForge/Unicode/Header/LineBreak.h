// Line-breaking classes (the 37-class set of UAX #14 without HL, RI and CJ),
// the per-character property word of the Basic Multilingual Plane with the
// layout flags that paragraph composition tests, and break opportunities of
// a UTF-32 text with language tailorings for quotation marks.
//
// The property word is known elsewhere as LgCharProperties.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Line-breaking classes; the numbering is part of the tables.
enum : int32_t {
  LGLB_UNDEFINED = 0,
  LGLB_OP = 1, LGLB_CL, LGLB_CP, LGLB_QU, LGLB_GL, LGLB_NS, LGLB_EX, LGLB_SY, LGLB_IS,
  LGLB_PR, LGLB_PO, LGLB_NU, LGLB_AL, LGLB_ID, LGLB_IN, LGLB_HY, LGLB_BA, LGLB_BB,
  LGLB_B2, LGLB_ZW, LGLB_CM, LGLB_WJ, LGLB_H2, LGLB_H3, LGLB_JL, LGLB_JV, LGLB_JT,
  // not in the pair table
  LGLB_AI, LGLB_BK, LGLB_CB, LGLB_CR, LGLB_LF, LGLB_NL, LGLB_SA, LGLB_SG, LGLB_SP,
  LGLB_XX,
};

// Break action after a character.
enum : char {
  LGLB_MUST_BREAK = 0,
  LGLB_ALLOW_BREAK = 1,
  LGLB_NO_BREAK = 2,
  LGLB_INSIDE_CHAR = 3,  // only after a NUL that ends the text early
};

// Layout flags, bits 0 to 10 of the property word.
constexpr uint32_t LGCP_EAST_ASIAN = 0x001;      // set in the East-Asian font slot
constexpr uint32_t LGCP_CJK_PUNCT = 0x002;       // full-width punctuation that may be squeezed
constexpr uint32_t LGCP_NO_LINE_START = 0x004;   // may not begin a line
constexpr uint32_t LGCP_NO_LINE_END = 0x008;     // may not end a line
constexpr uint32_t LGCP_LATIN_LETTER = 0x010;    // A-Z, a-z
constexpr uint32_t LGCP_GERMAN_LETTER = 0x020;   // umlauts and sharp s
constexpr uint32_t LGCP_IDEOGRAPH = 0x040;       // Han ideograph
constexpr uint32_t LGCP_DIGIT = 0x080;           // 0-9
constexpr uint32_t LGCP_NON_BLANK = 0x100;       // all but tab, LF, CR, space, U+3000
constexpr uint32_t LGCP_OPENING = 0x200;         // opening squeezable punctuation
constexpr uint32_t LGCP_SLASH = 0x400;           // slash and backslash
// The class depends on the language (the stored class is QU).
constexpr uint32_t LGCP_LANG_TAILORED = 0x01000000;

// Bits 16 to 23 of a property word.
constexpr int32_t LGCP_CLASS(uint32_t props) { return static_cast<int32_t>((props >> 16) & 0xFF); }

// Characters that draw nothing and take no room when no font has them.
inline bool LG_IsDefaultIgnorable(uint32_t c) {
  return c == 0x00AD || c == 0x034F || c == 0x061C || c == 0x115F || c == 0x1160 ||
         c == 0x17B4 || c == 0x17B5 || (c >= 0x180B && c <= 0x180F) ||
         (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2060 && c <= 0x206F) || c == 0x3164 || (c >= 0xFE00 && c <= 0xFE0F) ||
         c == 0xFEFF || c == 0xFFA0 || (c >= 0xFFF0 && c <= 0xFFF8) ||
         (c >= 0x1BCA0 && c <= 0x1BCA3) || (c >= 0xE0000 && c <= 0xE0FFF);
}

// A character that needs a face to show it: no space, control or
// default-ignorable character.
inline bool LG_NeedsInstalledFace(uint32_t c) {
  return c > 0x20 && c != 0xA0 && c != 0x3000 && !(c >= 0x2000 && c <= 0x200A) &&
         !(c >= 0x7F && c < 0xA0) && !LG_IsDefaultIgnorable(c) && c != 0x2028 && c != 0x2029;
}

// One property word per code point U+0000 to U+FFFF.
extern const std::array<uint32_t, 65536> LG_CHAR_PROPS;

// {first, last, class}: a range of a tailoring or of the supplementary table.
struct LG_LB_RANGE {
  uint32_t first;
  uint32_t last;
  int32_t cls;
};

// The tailoring of a language code (matched on its first two characters),
// or null with *count 0 when the language has none. The table ends with a
// {0, 0, undefined} entry, which the count includes.
const LG_LB_RANGE* get_lb_tailoring(const char* language, int32_t* count);

// The class of a code point, the tailoring table (may be null) taking
// precedence where it gives one. Anything above U+10FFFF is XX.
int32_t get_char_lb_class_default(uint32_t codePoint, const LG_LB_RANGE* tailoring, int32_t count);

// Both entry points have C++ linkage on purpose: libunibreak exports C
// functions of the same names, and its tests and benchmark link both.

// Writes one break action per character of text (which ends at length or at
// the first NUL) into actions, which holds length bytes. An empty text
// writes nothing.
void set_linebreaks(const uint32_t* text, size_t length, const char* language, char* actions);
