// The plain-text block processor: a string of wide characters (one code point
// each, no styling) laid into lines inside a rectangle, handed out as
// character and line records through its enumerator. Positions are whole
// pixels relative to the box's top-left corner, before the enumerator's
// transform (which turns the lines into columns in vertical writing).
//
// Other callers know SetBlankLineMode as SetParagraphMode, SetHyphenationMode
// as SetHyphenationLanguage, SetTypesetFlags as SetLayoutFlags, Reserved7 as
// SetSpacingRatio, SetJustifyLimit as SetOptionLength, SetFont as
// SetFontFile, SetAlignment as SetTextAlign and GetUsedHeight as
// GetLayoutHeight; the aliases below forward to them.
#pragma once

#include <cstdint>

#include "Engine/Kernel/Text/Header/QvBox.h"
#include "Engine/LayoutForge/FontEngines/Header/ILigareFontEngine.h"
#include "Engine/LayoutForge/Simple/Header/LayoutEnumerator.h"

// Typeset flags.
constexpr uint32_t LG_TYPESET_CJK_LATIN_SPACE = 0x01;   // quarter em between ideograph and Latin
constexpr uint32_t LG_TYPESET_PUNCT_SQUEEZE = 0x04;     // squeeze CJK punctuation when justified
constexpr uint32_t LG_TYPESET_LINE_START_SQUEEZE = 0x08;
constexpr uint32_t LG_TYPESET_KERNING = 0x10;
constexpr uint32_t LG_TYPESET_HYPHENATE = 0x20;
constexpr uint32_t LG_TYPESET_LINE_END_SQUEEZE = 0x40;

// LayoutText flag: choose lines and count characters, make no records.
constexpr int32_t LG_LAYOUT_COUNT_ONLY = 0x01;

// Result codes of the layout calls.
enum : int32_t {
  LG_LAYOUT_DONE = 1,        // the whole text was laid
  LG_LAYOUT_BOX_FULL = 2,    // the box is full and text remains
  LG_LAYOUT_NO_FONT = 3,     // a font could not be selected while measuring
  LG_LAYOUT_BAD_ARGS = 4,    // bad arguments or settings
};

// Alignments.
enum : int32_t { LG_ALIGN_LEFT = 0, LG_ALIGN_RIGHT = 1, LG_ALIGN_CENTER = 2, LG_ALIGN_JUSTIFY = 3 };

struct LG_TEXT_OPTIONS {
  uint8_t reserved0;
  uint8_t indentFirstLine;  // the first line of the first paragraph gets the indent
  uint8_t reserved2;
};

// One laid-out character.
struct LG_SIMPLE_CHAR {
  int32_t code;      // the character; 45 for a hyphen that hyphenation added
  uint8_t visible;   // 0 for line feed, carriage return, tab, space, U+3000
  uint8_t inserted;  // 1 for an added hyphen (not part of the text)
  double size;       // font size in pixels
  double originX;    // pen position of the glyph (on the baseline)
  double originY;
  int32_t fontSlot;  // 1 East-Asian font, 0 Western font
  int32_t rotated;   // 1 when drawn turned by 90 degrees (vertical text)
  double boxX0;      // the cell: advance along the line, ascent to descent
  double boxY0;
  double boxX1;
  double boxY1;
  int32_t reserved;
};

// One laid-out line.
struct LG_SIMPLE_LINE {
  int32_t firstChar;    // index in the text of the line's first character
  int32_t firstRecord;  // index of its first LG_SIMPLE_CHAR
  int32_t recordCount;
  int32_t charCount;    // same as recordCount
  double inkLeft;       // left edge of the first non-blank character, or 0
  double inkRight;      // right edge of the last non-blank character, or 0
  double baseline;
  double ascent;        // line top to baseline (positive)
  double descent;       // baseline to line bottom (negative)
};

class ISimpleBlockLayoutEnumerator : public ILayoutEnumerator {
 public:
  // 1 when the cursor reached a record (the first one after Reset).
  virtual int32_t MoveNext() = 0;
  virtual void GetCurrent(LG_SIMPLE_CHAR* record) const = 0;
  // Renders the current record's glyph (turned a quarter when rotated);
  // left and top place the bitmap from the pen position, y down. 1 on
  // success.
  virtual int32_t RenderCurrent(LG_GLYPH_BITMAP* bitmap, int32_t* left, int32_t* top) = 0;
  // Moves to the first record of the next line; 0 when there is none.
  virtual int32_t MoveToNextLine() = 0;
  // Copies the line that holds the cursor's character.
  virtual void FindByPosition(LG_SIMPLE_LINE* line) const = 0;
};

class ISimpleBlockProcessor : public ILigarePart {
 public:
  // The box becomes {0, 0, |X1 - X0|, |Y1 - Y0|}.
  virtual void SetBoundaryRect(const LG_BOX* box) = 0;
  // The enumerator of the last layout, owned by the processor.
  virtual ISimpleBlockLayoutEnumerator* GetEnumerator() = 0;
  // 0 blank lines laid like any paragraph; 1 a run of blank lines keeps only
  // its first line's height; 2 blank lines take no height.
  virtual void SetBlankLineMode(int32_t mode) = 0;
  // 0 off, 1 by the guessed language, 2 English, 3 German, 4 German
  // traditional.
  virtual void SetHyphenationMode(int32_t mode) = 0;
  // Placement of sentence punctuation in vertical text: 0, 1 or 2.
  virtual void SetPunctuationStyle(int32_t style) = 0;
  // 0 horizontal, 1 vertical.
  virtual void SetWritingMode(int32_t mode) = 0;
  virtual void SetTypesetFlags(uint32_t flags) = 0;
  virtual void Reserved7(double value) = 0;
  // Cap on a justified line's added space, as a ratio of the advances before
  // its stretch points; negative means none.
  virtual void SetJustifyLimit(double limit) = 0;
  virtual ~ISimpleBlockProcessor() = default;
  // As SetFont, through the engine's family selection.
  virtual int32_t SetFontAlternate(int32_t index, const wchar_t* name, double size) = 0;
  // Index 1 the East-Asian font (also the engine's fallback file), 0 the
  // Western one; a font file path and its size. 1 when the engine selects it.
  virtual int32_t SetFont(int32_t index, const wchar_t* name, double size) = 0;
  virtual void SetFontSize(double size) = 0;
  // In em; negative: a tab keeps its glyph advance.
  virtual void SetTabStop(double em) = 0;
  // In em; negative: no indent.
  virtual void SetFirstLineIndent(double em) = 0;
  virtual void SetAlignment(int32_t alignment) = 0;
  // Baseline distance in a paragraph as a multiple of the line height.
  virtual void SetLineGap(double gap) = 0;
  // Extra space between paragraphs in line heights.
  virtual void SetParaSpacing(double spacing) = 0;
  virtual void SetStretchLimit(double limit) = 0;
  virtual int32_t LayoutTextDefault(const wchar_t* text, int32_t flags) = 0;
  virtual int32_t LayoutText(const wchar_t* text, const LG_TEXT_OPTIONS* options,
                             int32_t flags) = 0;
  // The height the last layout used from the box's top.
  virtual double GetUsedHeight() const = 0;
  // The narrowest and widest width the text can take, in pixels; 1 or 0.
  virtual int32_t MeasureText(const wchar_t* text, const LG_TEXT_OPTIONS* options,
                              double* minWidth, double* maxWidth) = 0;

  void SetParagraphMode(int32_t mode) { SetBlankLineMode(mode); }
  void SetHyphenationLanguage(int32_t mode) { SetHyphenationMode(mode); }
  void SetLayoutFlags(uint32_t flags) { SetTypesetFlags(flags); }
  void SetSpacingRatio(double value) { Reserved7(value); }
  void SetOptionLength(double limit) { SetJustifyLimit(limit); }
  int32_t SetFontFile(int32_t index, const wchar_t* path, double size) {
    return SetFont(index, path, size);
  }
  void SetTextAlign(int32_t alignment) { SetAlignment(alignment); }
  double GetLayoutHeight() const { return GetUsedHeight(); }
};
