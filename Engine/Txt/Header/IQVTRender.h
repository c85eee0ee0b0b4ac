// The free-standing text renderer: lays an arbitrary string out in a box
// with the reading fonts, outside any book, and draws ranges of the laid-out
// characters into a caller's pixels. Made by QVT_CreateRender; one object
// serves any number of threads, one call at a time.
#pragma once

#include <cstdint>

#include "Engine/LayoutForge/Simple/Header/LigareKit.h"
#include "Engine/Output/Header/QvOutputTypes.h"

// How the text is set. Every value must be a finite number.
struct QVT_TEXT_STYLE {
  double fontSize;         // pixels, above 0
  double lineGap;          // baseline distance as a factor of the line height, at least 1
  double paraSpacing;      // between paragraphs, in line heights, at least 0
  double tabStop;          // em, at least 0
  double firstLineIndent;  // em
  int32_t alignment;       // 0 left, 1 right, 2 centre, 3 justified; others count as 3
  int32_t paragraphMode;   // 1 or 2 (how blank lines take room); others 0
  uint8_t paragraphStart;  // the text's first line starts a paragraph (is indented)
};

// One laid-out character, in box coordinates (y down from the box top).
struct QVT_LAYOUT_CHAR {
  uint32_t code;
  int32_t charset;  // 0 Western font, 134 East-Asian font
  double x0, y0, x1, y1;
  double originX, baselineY;
  uint8_t synthetic;  // not in the text: an added hyphen or an ellipsis dot
  uint8_t visible;
  int32_t sourceIndex;  // the text character it shows; a synthetic one, the one before it
};

// One laid-out line: the union of its characters' boxes and its first
// character's index in the text.
struct QVT_LAYOUT_LINE {
  double x0, y0, x1, y1;
  int32_t sourceIndex;
};

// Results: 0 success; 1 the layout failed or an ellipsis found no room; 5 a
// bad argument or style, or a null output; 8 out of memory or no engine.
class IQVTRender {
 public:
  virtual ~IQVTRender() = default;
  // Lays text into a box of width x height. Text that does not fit is cut
  // after the last whole line, or with the ellipsis flag ended with three
  // full stops; *truncated tells whether text was left out. The arrays are
  // freed with FreeLayout (null when empty).
  virtual int32_t LayoutText(const wchar_t* text, const QVT_TEXT_STYLE* style,
                             const wchar_t* asianFontFile, const wchar_t* latinFontFile,
                             bool ellipsis, uint8_t* truncated, QVT_LAYOUT_CHAR** chars,
                             double width, double height, int32_t* charCount,
                             QVT_LAYOUT_LINE** lines, int32_t* lineCount) = 0;
  // As LayoutText with at most maxLines lines instead of a height.
  virtual int32_t LayoutTextLines(const wchar_t* text, const QVT_TEXT_STYLE* style,
                                  const wchar_t* asianFontFile, const wchar_t* latinFontFile,
                                  uint32_t maxLines, bool ellipsis, uint8_t* truncated,
                                  double width, QVT_LAYOUT_CHAR** chars, int32_t* charCount,
                                  QVT_LAYOUT_LINE** lines, int32_t* lineCount) = 0;
  // Draws the visible characters of [first, end) of a layout answer with
  // the box's top-left corner at (x, y): 0; 1 when a font file has no file
  // name; 5 for a bad range or size; 8 when painting cannot begin. With
  // toTraditional set, simplified ideographs are drawn in traditional form.
  virtual int32_t DrawText(const QV_RENDER_INFO* info, int32_t toTraditional, QVARGB color,
                           const wchar_t* asianFontFile, const wchar_t* latinFontFile,
                           const QVT_LAYOUT_CHAR* first, const QVT_LAYOUT_CHAR* end, double x,
                           double y, double fontSize) = 0;
  virtual void FreeLayout(QVT_LAYOUT_CHAR* chars, QVT_LAYOUT_LINE* lines) = 0;
};
