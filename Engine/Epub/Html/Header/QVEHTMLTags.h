#pragma once
// The HTML name tables: element names to tag ids, attribute ids to the keys
// of their names (or values), input types, and the product's block and
// object classes. Names are looked up by their case-insensitive
// QVEUtil::HashName key, and a key hit is confirmed against the stored name,
// so a name that merely hashes like a known one is not taken for it. Built
// at engine start, emptied at engine stop, read without a lock in between.
#include <cstddef>
#include <cstdint>

// Tag ids; 0 is an unknown tag.
enum QVEHTMLTagId : int32_t {
  QVE_TAG_UNKNOWN = 0,
  QVE_TAG_A = 1, QVE_TAG_ABBR, QVE_TAG_ACRONYM, QVE_TAG_ADDRESS, QVE_TAG_APPLET, QVE_TAG_AREA,
  QVE_TAG_AUDIO, QVE_TAG_B, QVE_TAG_BASE, QVE_TAG_BASEFONT, QVE_TAG_BDO, QVE_TAG_BIG,
  QVE_TAG_BLOCKQUOTE, QVE_TAG_BODY, QVE_TAG_BR, QVE_TAG_BUTTON, QVE_TAG_CAPTION, QVE_TAG_CENTER,
  QVE_TAG_CITE, QVE_TAG_CODE, QVE_TAG_COL, QVE_TAG_COLGROUP, QVE_TAG_DD, QVE_TAG_DEL,
  QVE_TAG_DFN, QVE_TAG_DIR, QVE_TAG_DIV, QVE_TAG_DL, QVE_TAG_DT, QVE_TAG_EM, QVE_TAG_FIELDSET,
  QVE_TAG_FONT, QVE_TAG_FORM, QVE_TAG_FRAME, QVE_TAG_FRAMESET, QVE_TAG_GUIDE, QVE_TAG_HEAD,
  QVE_TAG_H1, QVE_TAG_H2, QVE_TAG_H3, QVE_TAG_H4, QVE_TAG_H5, QVE_TAG_H6, QVE_TAG_HR,
  QVE_TAG_HTML, QVE_TAG_I, QVE_TAG_IFRAME, QVE_TAG_IMAGE, QVE_TAG_IMG, QVE_TAG_INPUT,
  QVE_TAG_DATALIST, QVE_TAG_INS, QVE_TAG_KBD, QVE_TAG_LABEL, QVE_TAG_LEGEND, QVE_TAG_LI,
  QVE_TAG_LINK, QVE_TAG_MAP, QVE_TAG_MBP_PAGEBREAK, QVE_TAG_MENU, QVE_TAG_META, QVE_TAG_NAV,
  QVE_TAG_NOFRAMES, QVE_TAG_NOSCRIPT, QVE_TAG_OBJECT, QVE_TAG_OL, QVE_TAG_OPTGROUP,
  QVE_TAG_OPTION, QVE_TAG_P, QVE_TAG_PARAM, QVE_TAG_PRE, QVE_TAG_Q, QVE_TAG_RUBY, QVE_TAG_RB,
  QVE_TAG_RT, QVE_TAG_RP, QVE_TAG_REFERENCE, QVE_TAG_S, QVE_TAG_SAMP, QVE_TAG_SCRIPT,
  QVE_TAG_SELECT, QVE_TAG_SMALL, QVE_TAG_SOURCE, QVE_TAG_SPAN, QVE_TAG_STRIKE, QVE_TAG_STRONG,
  QVE_TAG_STYLE, QVE_TAG_SUB, QVE_TAG_SUP, QVE_TAG_SVG, QVE_TAG_SVG_IMAGE, QVE_TAG_TABLE,
  QVE_TAG_TBODY, QVE_TAG_TD, QVE_TAG_TEXTAREA, QVE_TAG_TFOOT, QVE_TAG_TH, QVE_TAG_THEAD,
  QVE_TAG_TITLE, QVE_TAG_TR, QVE_TAG_TRACK, QVE_TAG_TT, QVE_TAG_U, QVE_TAG_UL, QVE_TAG_VAR,
  QVE_TAG_VIDEO,
  QVE_TAG_COUNT = 106,
};

// Attribute ids: indexes into the attribute table, whose entries are the
// keys of attribute names and of the attribute values the parser knows.
enum QVEHTMLAttributeId : int32_t {
  QVE_ATTR_NONE = 0,
  QVE_ATTR_XLINK_HREF = 1, QVE_ATTR_REL, QVE_ATTR_MEDIA, QVE_ATTR_STYLE, QVE_ATTR_TYPE,
  QVE_ATTR_HREF, QVE_ATTR_SRC, QVE_ATTR_ALT, QVE_ATTR_CLASS, QVE_ATTR_ID,
  QVE_ATTR_WIDTH = 11, QVE_ATTR_HEIGHT, QVE_ATTR_ALIGN, QVE_ATTR_VALIGN, QVE_ATTR_SPAN,
  QVE_ATTR_COLSPAN, QVE_ATTR_ROWSPAN, QVE_ATTR_COLOR, QVE_ATTR_BGCOLOR, QVE_ATTR_SIZE,
  QVE_ATTR_BORDER, QVE_ATTR_CELLPADDING, QVE_ATTR_CELLSPACING, QVE_ATTR_NAME, QVE_ATTR_LANG,
  QVE_ATTR_AUTOPLAY = 26, QVE_ATTR_CONTROLS, QVE_ATTR_LOOP, QVE_ATTR_MUTED, QVE_ATTR_POSTER,
  QVE_ATTR_PLACEHOLDER, QVE_ATTR_PRELOAD, QVE_ATTR_MEDIAGROUP, QVE_ATTR_TITLE, QVE_ATTR_VALUE,
  QVE_ATTR_DATA, QVE_ATTR_ACTIVESTATE, QVE_ATTR_SMIL, QVE_ATTR_KIND, QVE_ATTR_SRCLANG,
  QVE_ATTR_LABEL,
  QVE_ATTR_RECINDEX = 42, QVE_ATTR_FILEPOS,
  QVE_ATTR_TEXT_CSS = 44, QVE_ATTR_STYLESHEET, QVE_ATTR_FACE, QVE_ATTR_LEFT, QVE_ATTR_RIGHT,
  QVE_ATTR_CENTER, QVE_ATTR_JUSTIFY, QVE_ATTR_ALL, QVE_ATTR_NO, QVE_ATTR_YES, QVE_ATTR_BASELINE,
  QVE_ATTR_TOP, QVE_ATTR_MIDDLE, QVE_ATTR_TEXTTOP, QVE_ATTR_BOTTOM,
  QVE_ATTR_DISC = 59, QVE_ATTR_SQUARE, QVE_ATTR_CIRCLE, QVE_ATTR_NONE_VALUE, QVE_ATTR_DEFAULT,
  QVE_ATTR_SUBTITLES, QVE_ATTR_CAPTIONS, QVE_ATTR_DESCRIPTIONS, QVE_ATTR_CHAPTERS,
  QVE_ATTR_METADATA, QVE_ATTR_AUTO, QVE_ATTR_START,
  QVE_ATTR_ACTION = 71, QVE_ATTR_ACCEPT, QVE_ATTR_AUTOCOMPLETE, QVE_ATTR_AUTOFOCUS,
  QVE_ATTR_CHECKED, QVE_ATTR_DISABLED, QVE_ATTR_FORM, QVE_ATTR_LIST, QVE_ATTR_MAX,
  QVE_ATTR_MAXLENGTH, QVE_ATTR_MIN, QVE_ATTR_MULTIPLE, QVE_ATTR_PATTERN, QVE_ATTR_READONLY,
  QVE_ATTR_REQUIRED, QVE_ATTR_STEP,
  QVE_ATTR_USEMAP = 87, QVE_ATTR_SHAPE, QVE_ATTR_COORDS, QVE_ATTR_SORVEL_COORDS, QVE_ATTR_RECT,
  QVE_ATTR_POLY,
  QVE_ATTR_EPUB_TYPE = 93, QVE_ATTR_TOC, QVE_ATTR_TEXTURE,
  QVE_ATTR_SORVEL_FOOTNOTE = 96, QVE_ATTR_SORVEL_FOOTNOTE_CONTENT, QVE_ATTR_SORVEL_FOOTNOTE_ITEM,
  QVE_ATTR_SORVEL_INTERACTIVE_IMAGE, QVE_ATTR_CALLOUT_IMAGE_SCALE, QVE_ATTR_CALLOUT_POSITION,
  QVE_ATTR_CALLOUT_TARGET, QVE_ATTR_CALLOUT_WIDTH, QVE_ATTR_CALLOUT_MAXHEIGHT,
  QVE_ATTR_SORVEL_AUDIO, QVE_ATTR_SORVEL_VIDEO, QVE_ATTR_SORVEL_FORMULA, QVE_ATTR_SORVEL_3DMODEL,
  QVE_ATTR_SORVEL_EXERCISE_SUBMIT, QVE_ATTR_SORVEL_EXERCISE_ANSWER_WEIGHT,
  QVE_ATTR_SORVEL_EXERCISE_COMMENTREF, QVE_ATTR_SORVEL_EXERCISE_INPUT_SINGLECHOICE,
  QVE_ATTR_SORVEL_EXERCISE_INPUT_MULTICHOICE, QVE_ATTR_SORVEL_EXERCISE_INPUT_JUDGMENT,
  QVE_ATTR_SORVEL_EXERCISE_INPUT_CLOZE,
  QVE_ATTR_COUNT = 116,  // entries, the key 0 at index 0 included
};

// Input-type codes of an input's type attribute; 0 for any other value.
enum QVEHTMLInputType : int32_t {
  QVE_INPUT_NONE = 0,
  QVE_INPUT_CHECKBOX = 1,
  QVE_INPUT_RADIO = 2,
  QVE_INPUT_RESET = 3,
  QVE_INPUT_DROPLIST = 4,
  QVE_INPUT_SUBMIT = 5,
};

class QVEHTMLTags {
 public:
  static constexpr int32_t kBlockClassCount = 36;
  // Every object-class key listed, select's fill-in input included.
  static constexpr int32_t kObjectClassCount = 16;
  // The node type of an exercise submit form (it has no class entry).
  static constexpr int32_t kExerciseSubmitNodeType = 26;

  // Each inserts its entries into its (empty) table; run by engine start.
  static void BuildTable();
  static void BuildBlockClassTable();
  static void BuildObjectClassTable();
  // Empties the three tables; run by engine stop.
  static void ClearTables();

  static size_t GetTagCount();
  static size_t GetBlockClassCount();
  static size_t GetObjectClassCount();

  // The tag id of an element name in any letter case, or 0 (also for null).
  static int32_t GetTagId(const char* name);
  static int32_t GetTagId(const char* name, size_t length);
  // The name the table holds for a tag id, or null.
  static const char* GetTagName(int32_t tagId);
  // The code stored for "<element>.<class>" (letter case ignored), or 0
  // when either text is null or the pair has no entry.
  static int32_t LookupBlockClass(const char* elementName, const char* className);
  static int32_t LookupObjectClass(const char* elementName, const char* className);
  // The same with both lengths given.
  static int32_t LookupBlockClass(const char* elementName, size_t elementLength,
                                  const char* className, size_t classLength);
  static int32_t LookupObjectClass(const char* elementName, size_t elementLength,
                                   const char* className, size_t classLength);
};

class QVEHTMLAttributes {
 public:
  // Appends the key 0 and then the 115 keys in id order; run by engine start.
  static void BuildTable();
  // Truncates the table to no entries; run by engine stop.
  static void ClearTable();
  static size_t GetCount();

  // The key stored at index id; 0 for an id outside the table (every id
  // while it is empty).
  static uint64_t GetKey(int32_t id);
  // The name or value the table holds for an id, or null.
  static const char* GetName(int32_t id);
  // Whether a name or value (whose case-insensitive key the caller has) is
  // the table's entry id: the keys agree and so do the texts, letter case
  // ignored. False while the table is empty.
  static bool Is(int32_t id, const char* text, uint64_t key);
  static bool Is(int32_t id, const char* text);
  // The id of a text among the table's entries, or 0.
  static int32_t Find(const char* text, uint64_t key);
  static int32_t Find(const char* text, size_t length, uint64_t key);
};

class QVEHTMLInputTypes {
 public:
  static void BuildTable();
  static void ClearTable();
  static size_t GetCount();
  // The input-type code of a type value (letter case ignored); 0 for null,
  // an unknown value or an empty table.
  static int32_t GetType(const char* value);
};

// Tag classes over tag ids; none reads a table.
// applet and script: the parser skips them and their text.
bool QVEHTMLIsIgnoredTag(int32_t tagId);
// The elements displayed as blocks by default.
bool QVEHTMLIsBlockTag(int32_t tagId);
// The elements displayed inline by default.
bool QVEHTMLIsInlineTag(int32_t tagId);
bool QVEHTMLIsListItemTag(int32_t tagId);
bool QVEHTMLIsImageTag(int32_t tagId);
bool QVEHTMLIsMediaTag(int32_t tagId);
bool QVEHTMLIsObjectTag(int32_t tagId);
bool QVEHTMLIsTableTag(int32_t tagId);
// 1-6 for h1-h6, -1 for every other id.
int32_t QVEHTMLGetHeadingLevel(int32_t tagId);
