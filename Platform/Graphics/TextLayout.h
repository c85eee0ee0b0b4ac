// Attributed text laid out into lines with Pango: the one engine behind the
// string measuring and drawing calls, attributed strings and the frame
// setter. Offsets are in UTF-16 units, sizes in points (user-space units).
#pragma once

#include <pango/pangocairo.h>

#include <memory>
#include <string>
#include <vector>

#include "Platform/Graphics/FontSystem.h"

namespace graphics {

struct CGRectLike {
  double x = 0, y = 0, width = 0, height = 0;
};

struct TextStyle {
  std::shared_ptr<const FontFace> face;  // null: the default face
  double size = 12;
  bool hasColor = false;
  double rgba[4] = {0, 0, 0, 1};
  double kern = 0;
  int underline = 0;      // 0 none, else single
  int strikethrough = 0;  // 0 none, else single
};

struct TextRun {
  size_t start = 0;  // UTF-16 units
  size_t end = 0;
  TextStyle style;
};

enum class Align : uint8_t { kLeft = 0, kCenter = 1, kRight = 2, kJustified = 3, kNatural = 4 };
enum class LineBreak : uint8_t {
  kWordWrap = 0,
  kCharWrap = 1,
  kClip = 2,
  kTruncateHead = 3,
  kTruncateTail = 4,
  kTruncateMiddle = 5,
};

// Natural: each paragraph's direction is its first strong letter's.
enum class Direction : uint8_t { kNatural = 0, kLeftToRight = 1, kRightToLeft = 2 };

struct ParagraphSpec {
  Align alignment = Align::kNatural;
  Direction direction = Direction::kNatural;
  LineBreak lineBreak = LineBreak::kWordWrap;
  double lineSpacing = 0;
  double paragraphSpacing = 0;
  double paragraphSpacingBefore = 0;
  double firstLineHeadIndent = 0;
  double headIndent = 0;
  double tailIndent = 0;  // > 0 from the leading edge, <= 0 from the trailing
  double minimumLineHeight = 0;
  double maximumLineHeight = 0;
  double lineHeightMultiple = 0;
};

struct TextSpec {
  std::u16string text;
  std::vector<TextRun> runs;  // sorted, not overlapping; gaps take the default style
  ParagraphSpec paragraph;
};

struct LayoutOptions {
  double width = -1;      // <= 0 or infinite: one line per paragraph, no wrapping
  double maxHeight = -1;  // <= 0 or infinite: no limit; else only lines whose bottom fits
  int maxLines = 0;       // 0: no limit
  bool truncateLast = false;  // the last kept line ends in "…" when text is cut
  bool singleLine = false;    // the whole text on one line (line breaks kept as glyphs)
  bool fontLeading = true;    // line heights include the faces' line gap
};

struct TextLine {
  size_t start = 0;  // UTF-16 range of the text the line shows
  size_t length = 0;
  double x = 0;         // of the line's left edge, from the layout's left
  double baseline = 0;  // from the layout's top, downwards
  double width = 0;     // advance without trailing white space
  double widthWithTrailing = 0;
  double ascent = 0, descent = 0, leading = 0;
  bool endsParagraph = false;
  bool truncated = false;
  int pangoIndex = 0;
};

class TextLayout {
 public:
  static std::shared_ptr<TextLayout> Make(const TextSpec& spec, const LayoutOptions& options);
  ~TextLayout();
  TextLayout(const TextLayout&) = delete;
  TextLayout& operator=(const TextLayout&) = delete;

  const std::vector<TextLine>& lines() const { return lines_; }
  // Widest line and the lines' total height, spacing included.
  double width() const { return width_; }
  double height() const { return height_; }
  // UTF-16 units the kept lines show (from the text's start).
  size_t visibleLength() const { return visible_; }
  size_t textLength() const { return textLength_; }
  int unknownGlyphs() const;
  // The ink of the kept lines (glyph outlines), from the layout's top left.
  CGRectLike inkRect() const;

  // Draws line i with its left end of the baseline at the current point of
  // cr (y down, glyphs upright). Colourless runs take cr's source.
  void drawLine(cairo_t* cr, size_t i) const;
  // Every line, the layout's top-left at (x, y) in cr's user space.
  void draw(cairo_t* cr, double x, double y) const;

  // Width of the glyphs of text [from, to) on line i (offsets into the text).
  double rangeWidth(size_t i, size_t from, size_t to) const;
  // Offsets on line i where the text may be cut (grapheme boundaries), from
  // the line's start to its end.
  std::vector<size_t> cutPoints(size_t i) const;
  int glyphCount(size_t i) const;
  // Line i's ink from its baseline origin (y down).
  CGRectLike lineInk(size_t i) const;
  // UTF-16 offset at a distance from line i's left, and back.
  size_t offsetAt(size_t i, double x) const;
  double xOf(size_t i, size_t offset) const;

 private:
  TextLayout() = default;
  PangoLayout* layout_ = nullptr;
  std::vector<TextLine> lines_;
  std::vector<uint32_t> u8ToU16_;  // byte offset -> UTF-16 offset, size bytes + 1
  std::vector<uint32_t> u16ToU8_;  // UTF-16 offset -> byte offset, size units + 1
  double width_ = 0, height_ = 0;
  size_t visible_ = 0, textLength_ = 0;
};

// UTF-16 to UTF-8 with offset maps both ways; lone surrogates become U+FFFD.
std::string Utf16ToUtf8(const std::u16string& s, std::vector<uint32_t>* u8ToU16 = nullptr,
                        std::vector<uint32_t>* u16ToU8 = nullptr);

}  // namespace graphics
