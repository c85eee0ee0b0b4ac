#pragma once
// The keyword tables: one list of (key, code) per keyword family, and the
// keys of eight keywords the declaration readers test directly. Keys are
// case-insensitive QVEUtil::HashName values; a key hit is confirmed against
// the stored keyword. Built at engine start, emptied at engine stop.
#include <cstdint>

// The forty tables, in build order.
enum QVECSSKeywordTable : int32_t {
  QVE_KW_BACKGROUND_REPEAT = 0,
  QVE_KW_BACKGROUND_ATTACHMENT,
  QVE_KW_BORDER_STYLE,
  QVE_KW_BORDER_WIDTH,
  QVE_KW_LIST_STYLE_TYPE,
  QVE_KW_LIST_STYLE_POSITION,
  QVE_KW_FONT_SIZE,
  QVE_KW_FONT_STYLE,
  QVE_KW_FONT_VARIANT,
  QVE_KW_FONT_WEIGHT,
  QVE_KW_SYSTEM_FONT,
  QVE_KW_POSITION,
  QVE_KW_TEXT_ALIGN,
  QVE_KW_TEXT_TRANSFORM,
  QVE_KW_TEXT_DECORATION,
  QVE_KW_WHITE_SPACE,
  QVE_KW_DIRECTION,
  QVE_KW_VISIBILITY,
  QVE_KW_BORDER_COLLAPSE,
  QVE_KW_EMPTY_CELLS,
  QVE_KW_TABLE_LAYOUT,
  QVE_KW_FLOAT,
  QVE_KW_CLEAR,
  QVE_KW_DISPLAY,
  QVE_KW_OVERFLOW,
  QVE_KW_VERTICAL_ALIGN,
  QVE_KW_DROP_CAPS_STYLE,
  QVE_KW_BLEED,
  QVE_KW_PAGE_BREAK,
  QVE_KW_TRANSFORM_FUNCTION,
  QVE_KW_TRANSFORM_STYLE,
  QVE_KW_BACKFACE_VISIBILITY,
  QVE_KW_POSITION_KEYWORD,
  QVE_KW_EMPHASIS_FILL,
  QVE_KW_EMPHASIS_SHAPE,
  QVE_KW_EMPHASIS_POSITION,
  QVE_KW_RUBY_ALIGN,
  QVE_KW_RUBY_POSITION,
  QVE_KW_BORDER_IMAGE_REPEAT,
  QVE_KW_HANGING_STYLE,
  QVE_KW_WRITING_MODE,
  QVE_KW_TABLE_COUNT
};

// The eight keywords with a key of their own.
enum QVECSSKeyword : int32_t {
  QVE_KEYWORD_INHERIT = 0,
  QVE_KEYWORD_NORMAL,
  QVE_KEYWORD_NONE,
  QVE_KEYWORD_AUTO,
  QVE_KEYWORD_TRANSPARENT,
  QVE_KEYWORD_CONTAIN,
  QVE_KEYWORD_COVER,
  QVE_KEYWORD_INSET,
  QVE_KEYWORD_COUNT
};

namespace QVECSSKeywords {

// Appends every entry to its table, then fills the eight keyword keys.
void BuildTables();
// Empties every table; the keyword keys keep their values.
void ClearTables();
// Entries over all tables (196 when built).
int32_t GetEntryCount();
int32_t GetEntryCount(QVECSSKeywordTable table);

// The code of a keyword in one table, or -1 (also for a null or empty word
// and an unknown table).
int32_t Find(QVECSSKeywordTable table, const char* word);
// Background-position, caption-side and the transform origins.
inline int32_t FindPositionKeyword(const char* word) { return Find(QVE_KW_POSITION_KEYWORD, word); }

// The key of one of the eight keywords (0 before the first build).
uint64_t GetKey(QVECSSKeyword keyword);
// Whether word is that keyword, letter case ignored; key is the word's
// case-insensitive HashName, as the caller has it already.
bool Is(QVECSSKeyword keyword, const char* word, uint64_t key);
bool Is(QVECSSKeyword keyword, const char* word);

}  // namespace QVECSSKeywords
