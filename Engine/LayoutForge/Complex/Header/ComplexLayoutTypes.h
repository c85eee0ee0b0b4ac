// Records the complex block exchanges with its paragraph layout: font lists,
// inline pieces and decorated inline boxes in, laid-out items and lines out.
// Lengths are doubles in layout units (y grows downwards, descents negative)
// unless a field says it is fixed point (1/1024 units).
//
// Known elsewhere: LG_FONTLIST as LG_FONTSET.
#pragma once

#include <cstdint>

#include "Engine/LayoutForge/FontEngines/Header/ILigareFontEngine.h"

// Alpha, red, green, blue.
struct LG_COLOR {
  int32_t alpha = 255;
  int32_t red = 0;
  int32_t green = 0;
  int32_t blue = 0;
};

struct LG_BORDER {
  int64_t style = 0;
  double width = 0;
  LG_COLOR color;
};

// How a font-list entry is selected.
enum : int32_t {
  LG_FONTREF_FAMILY = 0,  // SelectFontFamily (no engine serves it)
  LG_FONTREF_PATH = 1,    // SelectFont with a font file path
  LG_FONTREF_DATA = 2,    // SelectFontData
};

struct LG_FONTENTRY {
  int32_t kind = LG_FONTREF_PATH;
  const wchar_t* family = nullptr;     // kinds 0 and 1 (not owned)
  const LG_FONT_DATA* data = nullptr;  // kind 2 (not owned)
  uint8_t hasCJK = 0;                  // the font has a glyph for U+7684
};

struct LG_FONTLIST {
  static constexpr int32_t kMaxEntries = 16;
  uint8_t header[16] = {};
  LG_FONTENTRY entries[kMaxEntries];
  int32_t count = 0;
  double size = 0;
  int32_t style = LG_SLANT_REGULAR;   // 1 regular, 2 italic, 0 other
  int32_t weight = LG_WEIGHT_REGULAR; // 1 regular, 2 bold, 0 other
  uint8_t superscript = 0;
  uint8_t subscript = 0;
  double scriptSize = 0;
};

// A decorated range of a paragraph.
struct LG_INLINEBOX {
  int64_t begin = 0;
  int64_t end = 0;
  double fontSize = 0;
  LG_COLOR background;
  double margins[4] = {};   // left, right, top, bottom
  double paddings[4] = {};  // left, right, top, bottom
  LG_BORDER borders[4];     // left, right, top, bottom
  double radii[8] = {};     // two per corner: top-left, top-right, bottom-right, bottom-left
  uint8_t noBreak = 0;
  uint8_t spacing = 0;
};

// Piece kinds.
enum : int32_t {
  LG_PIECE_TEXT = 0,
  LG_PIECE_BREAK = 1,
  LG_PIECE_OBJECT = 4,
  LG_PIECE_OBJECT_B = 5,
  LG_PIECE_RUBY = 7,
  LG_PIECE_OBJECT_C = 10,
  LG_PIECE_FORMULA = 11,
  LG_PIECE_BOX = 12,
  LG_PIECE_SUPPLEMENTARY = 13,
  LG_ITEM_BOX_BORDER = 16,
  LG_ITEM_BOX_BACKGROUND = 17,
};

// One run of ruby text, or one object inside a ruby.
struct LG_RUBYRUN {
  int64_t position = 0;
  int32_t kind = LG_PIECE_TEXT;  // 0 text; 4, 5, 10 object
  const wchar_t* text = nullptr;
  LG_FONTLIST fontList;
  uint8_t marginFlags[4] = {};
  double margins[4] = {};    // left, right, top, bottom
  double objectBox[4] = {};  // x0, y0, x1, y1
  int32_t verticalAlign = 0;  // 0 baseline, 1 top, 2 middle, 3 bottom
  int32_t verticalAlignValue = 0;  // thousandths of the height (baseline kind)
  uint8_t keepUpright = 0;
};

// A ruby: annotation runs over (or under) base runs.
struct LG_RUBY {
  const LG_RUBYRUN* annotations = nullptr;
  int32_t annotationCount = 0;
  const LG_RUBYRUN* bases = nullptr;
  int32_t baseCount = 0;
  int32_t alignment = 0;
  int32_t position = 0;  // 1 base above the annotation, 0 annotation above
};

// One glyph (or object) of a laid-out ruby list; doubles in layout units.
struct LG_RUBYGLYPH {
  int32_t character = 0;
  int32_t fontKind = 0;
  const wchar_t* fontFamily = nullptr;
  const LG_FONT_DATA* fontData = nullptr;
  uint8_t fontHasCJK = 0;
  int32_t wide = 0;
  uint8_t visible = 1;
  uint8_t inserted = 0;
  uint8_t thirdFlag = 1;
  double x = 0;  // pen position before the glyph
  double y = 0;  // kerning y, then the list's baseline added
  int32_t kind = LG_PIECE_TEXT;
  double objectBox[4] = {};
  double topMargin = 0;
  double bottomMargin = 0;
  uint8_t marginFlags[2] = {};
  int32_t verticalAlign = 0;
  double baselineOffset = 0;
  uint8_t keepUpright = 1;
  uint8_t fourthFlag = 1;
  uint8_t upright = 0;
  LG_GLYPH_METRICS glyphBox = {0, 0, 0, 1, 0, 0, 0, 0};
  double advance = 0;
  double compression[2] = {};
  double lineHeight = 0;
  double listAscent = 0;   // the list's maxima so far (the line values)
  double listDescent = 0;
  double innerAdvance = 0;  // the wrapped engine's
  double innerAscent = 0;
  double innerDescent = 0;
  int32_t verticalGlyph = 0;
  double fontSize = 0;
  double scriptRatio = 1;
  uint8_t scriptFlags[2] = {};  // superscript, subscript
  // Set when the paragraph layout copies the glyph into its ruby list.
  uint8_t annotation = 0;
  uint8_t base = 0;
};

struct LG_INLINEPIECE {
  int32_t kind = LG_PIECE_TEXT;
  int32_t alignment = 0;
  int32_t styleWord = 0;
  double lineHeightRatio = 1;
  double gapRatio = 0;
  uint8_t trimLeadingBlanks = 1;
  double firstLineIndent = 0;  // em
  double letterSpacing = 0;    // em
  uint8_t keep = 0;
  wchar_t* text = nullptr;  // kinds 0 and 11
  LG_FONTLIST fontList;
  double tabWidth = -1;  // font sizes; negative: the font's own tab
  int32_t objectKind = 0;
  double objectBox[4] = {};  // x0, y0, x1, y1
  double margins[4] = {};    // left, right, top, bottom
  uint8_t marginFlags[2] = {};
  int32_t verticalAlign = 0;  // 0 baseline, 1 top, 2 middle, 3 bottom
  double verticalAlignValue = 0;
  int32_t verticalAlignUnit = 2;  // 2 layout units, else percent of the height
  uint8_t verticalAlignFlag = 1;
  const LG_RUBYRUN* rubyAnnotations = nullptr;
  int32_t rubyAnnotationCount = 0;
  const LG_RUBYRUN* rubyBases = nullptr;
  int32_t rubyBaseCount = 0;
  int32_t rubyAlignment = 0;
  int32_t rubyPosition = 0;
  int32_t inlineBoxIndex = 0;
  uint8_t beginFlag = 1;
  uint8_t continuedFlag = 0;
  int32_t codePoint = 0;
  int32_t sourceIndex = -1;
  // Read only by the paragraph layout.
  uint8_t extraDepth = 0;
  uint8_t direction = 0;  // LG_DIRECTION_*, read from a paragraph's first piece
};

// One glyph of a shaped cluster or of a missing character's box, placed
// from its item's origin (x along the line, y down), in layout units.
struct LG_GLYPHPOS {
  uint32_t glyph = 0;
  float x = 0;
  float y = 0;
};

// glyphStart of a cell whose font has no glyph for its character: the font's
// missing-glyph box is drawn.
constexpr int32_t LG_GLYPHS_NOTDEF = -2;

// One laid-out item (glyph, object, box decoration).
struct LG_LAYOUTITEM {
  int32_t character = 0;
  int32_t fontKind = 0;
  const wchar_t* fontFamily = nullptr;
  uint8_t fontHasCJK = 0;
  double fontSize = 0;
  uint8_t visible = 0;
  uint8_t inserted = 0;
  double originX = 0;
  double baselineY = 0;
  int32_t verticalForm = 0;
  double scaleX = 1;
  uint8_t partFlags[3] = {};
  double scale = 1;
  double shift = 0;
  uint8_t flag = 0;
  uint8_t italic = 0;
  uint8_t bold = 0;
  int32_t kind = 0;
  double box[4] = {};  // left, top, right, bottom
  int64_t sourcePiece = 0;
  int32_t rotated[2] = {};
  LG_COLOR background;
  LG_BORDER borders[4];
  double radii[8] = {};
  int32_t codePoint = 0;
  // Glyphs the item draws instead of its character: glyphCount glyphs of
  // its enumerator's glyph list from glyphStart; a count of 0 draws nothing
  // (the cluster's first character draws the cluster). -1: the character
  // itself is drawn.
  int32_t glyphStart = -1;
  int32_t glyphCount = 0;
  // Bidirectional embedding level; odd runs right to left.
  uint8_t level = 0;
  // The glyphs themselves, once a reader of the list has looked them up
  // (not owned; valid while the list is).
  const LG_GLYPHPOS* glyphs = nullptr;
};

struct LG_LAYOUTLINE {
  int32_t firstAtom = 0;
  int32_t firstItem = 0;
  int32_t atomCount = 0;
  int32_t itemCount = 0;
  double left = 0;
  double right = 0;
  double baseline = 0;
  double ascent = 0;
  double descent = 0;
};

// One cell of a line being built; lengths marked fixed are 1/1024 units.
// Known elsewhere as LG_LAYOUTCHAR.
struct LG_LAYOUTCELL {
  int32_t character = 0;
  int32_t fontKind = 0;
  const wchar_t* fontFamily = nullptr;
  const LG_FONT_DATA* fontData = nullptr;
  uint8_t hasCJK = 0;
  int32_t wide = 0;
  uint8_t visible = 0;
  uint8_t inserted = 0;
  uint8_t justificationPoint = 0;
  int32_t x = 0;  // fixed
  int32_t y = 0;  // fixed baseline
  int32_t sourcePiece = 0;
  int32_t kind = 0;
  double objectBox[4] = {};
  int32_t marginBefore = 0;  // fixed, across the line
  int32_t marginAfter = 0;
  uint8_t objectFlags[2] = {};
  int32_t verticalAlign = 0;
  int32_t partCount = 0;
  int32_t rotated = 0;
  LG_GLYPH_METRICS glyphMetrics = {};
  int32_t advance = 0;  // fixed, from here to verticalForm
  int32_t ink = 0;
  int32_t maxAdvance = 0;
  int32_t naturalAdvance = 0;
  uint8_t centred = 0;
  int32_t ascent = 0;
  int32_t descent = 0;
  int32_t lineAscent = 0;
  int32_t lineDescent = 0;
  int32_t extAscent = 0;
  int32_t extDescent = 0;
  int32_t innerAdvance = 0;
  int32_t innerAscent = 0;
  int32_t innerDescent = 0;
  int32_t verticalForm = 0;
  double fontSize = 0;
  double scriptRatio = 0.583;
  uint8_t superscript = 0;
  uint8_t subscript = 0;
  uint8_t extraDepth = 0;
  uint8_t formulaFlags[2] = {};  // formula parts: pen continues, second flag
  uint8_t italic = 0;
  uint8_t bold = 0;
  int32_t inlineBoxIndex = 0;
  uint8_t boxBegin = 0;
  uint8_t boxEnd = 0;
  uint8_t boxContinued = 0;  // the box began before the block's first piece
  int32_t codePoint = 0;
  // Formula parts: the stroke thickness (fixed); the item's shift.
  int32_t offset = 0;
  // Vertical writing: the font has a vertical form of the character.
  uint8_t hasVerticalForm = 0;
  // Shaped text: the glyphs of the paragraph's shaped list the cell draws
  // (its cluster's, on the cluster's first character; a count of 0 on the
  // others), LG_GLYPHS_NOTDEF for a missing glyph, -1 when it draws its
  // character. clusterLength: characters of the cluster, on its first.
  int32_t glyphStart = -1;
  int32_t glyphCount = 0;
  int32_t clusterLength = 1;
  uint8_t level = 0;  // bidirectional embedding level
};

// A place where the line being built may end (fixed-point lengths).
struct LG_BREAKCANDIDATE {
  int32_t end = 0;
  int32_t naturalWidth = 0;
  int32_t maximumWidth = 0;
  uint8_t hyphenated = 0;
  int8_t penalty = 0;
  int32_t availableWidth = 0;
  int32_t y = 0;
  int32_t ascent = 0;
  int32_t descent = 0;
  int32_t lineAscent = 0;
  int32_t lineDescent = 0;
};

// The line the paragraph layout is placing (fixed-point lengths).
struct LG_LINEBREAK {
  int32_t start = 0;
  int32_t end = 0;
  uint8_t hyphenated = 0;
  double cost = 0;
  int32_t y = 0;
  int32_t ascent = 0;
  int32_t descent = 0;
  int32_t lineAscent = 0;
  int32_t lineDescent = 0;
  int32_t raise = 0;
  int32_t carry = 0;
};

// The style of the next paragraph, set by the block processor; the fields
// of a content piece from its alignment copy to its reset byte.
// A paragraph's base direction.
enum : uint8_t {
  LG_DIRECTION_AUTO = 0,  // from its first strong character
  LG_DIRECTION_LTR = 1,
  LG_DIRECTION_RTL = 2,
};

struct LG_PARAGRAPH_STYLE {
  int32_t alignment = 0;
  int32_t headingLevel = -1;
  uint8_t trimLeadingBlanks = 1;
  double firstLineIndent = 0;  // em
  int32_t styleWord = 0;
  double lineHeightRatio = 1;
  double gapRatio = 0;
  uint8_t fixedPitch = 0;
  double pitchRatio = 0;
  uint8_t resetTypesetFlags = 0;
  uint8_t direction = LG_DIRECTION_AUTO;
  // 1: the lines take their fonts' whole ascent and descent, as a browser
  // sets line-height: normal; 0: the typesetting's 1.16 em at most.
  uint8_t fullFontExtent = 0;
  // 1: word spaces keep their width when a line is filled, as a browser
  // sets them; 0: they may give up to 30% to fit one more word.
  uint8_t naturalSpaces = 0;
};

// Content piece kinds beyond the inline ones.
enum : int32_t { LG_PIECE_PARAGRAPH = 2 };

// One piece of styled content as a provider hands it to the block
// processors (passed by value).
struct LG_CONTENTPIECE {
  int64_t position = -1;
  int32_t kind = LG_PIECE_TEXT;
  int32_t alignment = 0;
  const wchar_t* text = nullptr;  // text pieces, and a formula's source
  LG_FONTLIST fontList;
  double tabWidth = -1;  // font sizes
  LG_PARAGRAPH_STYLE style;
  double letterSpacing = 0;  // font sizes
  uint8_t marginFlags[4] = {};
  double margins[4] = {};    // left, right, top, bottom
  double objectBox[4] = {};  // x0, y0, x1, y1
  int32_t placementMode = 1;  // 0 in the flow, 1 out of it, 2 inline
  int32_t objectKind = 0;     // 1 stands in the text as ':'
  int32_t verticalAlign = 0;
  double verticalAlignValue = 0;
  int32_t verticalAlignUnit = 2;
  uint8_t verticalAlignFlag = 1;
  uint8_t keep = 0;
  const LG_RUBY* ruby = nullptr;  // kind 7
  const LG_INLINEBOX* inlineBoxes = nullptr;  // paragraph-start pieces
  int32_t inlineBoxCount = 0;
};
