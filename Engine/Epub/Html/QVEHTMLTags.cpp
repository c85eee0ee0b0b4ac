#include "Engine/Epub/Html/Header/QVEHTMLTags.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "Engine/Epub/Base/Header/QVEUtil.h"
#include "Engine/Epub/Html/HtmlText.h"

namespace {

using qve_html::EqualNoCase;
using qve_html::KeyOf;

static_assert(QVE_TAG_VIDEO == QVE_TAG_COUNT);
static_assert(QVE_TAG_H1 == 38 && QVE_TAG_DATALIST == 51 && QVE_TAG_REFERENCE == 77);
static_assert(QVE_ATTR_LABEL == 41 && QVE_ATTR_FILEPOS == 43 && QVE_ATTR_BOTTOM == 58);
static_assert(QVE_ATTR_START == 70 && QVE_ATTR_STEP == 86 && QVE_ATTR_POLY == 92);
static_assert(QVE_ATTR_TEXTURE == 95 && QVE_ATTR_SORVEL_EXERCISE_INPUT_CLOZE == QVE_ATTR_COUNT - 1);

const char* const kTagNames[QVE_TAG_COUNT + 1] = {
    nullptr, "a", "abbr", "acronym", "address", "applet", "area", "audio", "b", "base",
    "basefont", "bdo", "big", "blockquote", "body", "br", "button", "caption", "center", "cite",
    "code", "col", "colgroup", "dd", "del", "dfn", "dir", "div", "dl", "dt", "em", "fieldset",
    "font", "form", "frame", "frameset", "guide", "head", "h1", "h2", "h3", "h4", "h5", "h6",
    "hr", "html", "i", "iframe", "image", "img", "input", "datalist", "ins", "kbd", "label",
    "legend", "li", "link", "map", "mbp:pagebreak", "menu", "meta", "nav", "noframes",
    "noscript", "object", "ol", "optgroup", "option", "p", "param", "pre", "q", "ruby", "rb",
    "rt", "rp", "reference", "s", "samp", "script", "select", "small", "source", "span",
    "strike", "strong", "style", "sub", "sup", "svg", "svg:image", "table", "tbody", "td",
    "textarea", "tfoot", "th", "thead", "title", "tr", "track", "tt", "u", "ul", "var", "video",
};

const char* const kAttributeNames[QVE_ATTR_COUNT] = {
    "", "xlink:href", "rel", "media", "style", "type", "href", "src", "alt", "class", "id",
    "width", "height", "align", "valign", "span", "colspan", "rowspan", "color", "bgcolor",
    "size", "border", "cellpadding", "cellspacing", "name", "lang", "autoplay", "controls",
    "loop", "muted", "poster", "placeholder", "preload", "mediagroup", "title", "value", "data",
    "activestate", "smil", "kind", "srclang", "label", "recindex", "filepos", "text/css",
    "stylesheet", "face", "left", "right", "center", "justify", "all", "no", "yes", "baseline",
    "top", "middle", "texttop", "bottom", "disc", "square", "circle", "none", "default",
    "subtitles", "captions", "descriptions", "chapters", "metadata", "auto", "start", "action",
    "accept", "autocomplete", "autofocus", "checked", "disabled", "form", "list", "max",
    "maxlength", "min", "multiple", "pattern", "readonly", "required", "step", "usemap", "shape",
    "coords", "sorvel-coords", "rect", "poly", "epub:type", "toc", "texture", "sorvel-footnote",
    "sorvel-footnote-content", "sorvel-footnote-item", "sorvel-interactive-image",
    "callout-image-scale", "callout-position", "callout-target", "callout-width",
    "callout-maxheight", "sorvel-audio", "sorvel-video", "sorvel-formula", "sorvel-3dmodel",
    "sorvel-exercise-submit", "sorvel-exercise-answer-weight", "sorvel-exercise-commentref",
    "sorvel-exercise-input-singlechoice", "sorvel-exercise-input-multichoice",
    "sorvel-exercise-input-judgment", "sorvel-exercise-input-cloze",
};

struct NamedCode {
  const char* name;
  int32_t code;
};

const NamedCode kInputTypes[] = {
    {"checkbox", QVE_INPUT_CHECKBOX}, {"radio", QVE_INPUT_RADIO},
    {"reset", QVE_INPUT_RESET},       {"sorvel-droplist", QVE_INPUT_DROPLIST},
    {"submit", QVE_INPUT_SUBMIT},
};

struct ClassRow {
  const char* element;
  const char* className;
  int32_t code;
};

const ClassRow kBlockClasses[] = {
    {"div", "sorvel-image-static", 1},
    {"div", "sorvel-image-single", 2},
    {"div", "sorvel-image-multiframe", 3},
    {"div", "sorvel-image-crosspage", 4},
    {"div", "sorvel-image-gallery", 5},
    {"div", "sorvel-image-gallery-cell", 6},
    {"div", "sorvel-image-multicallout", 7},
    {"div", "sorvel-image-base", 8},
    {"div", "sorvel-image-callout", 9},
    {"div", "sorvel-polygon-region", 10},
    {"div", "sorvel-fixed-polygon-region", 11},
    {"div", "sorvel-fixed-rect", 12},
    {"div", "sorvel-interactive-fullscreenimage", 13},
    {"div", "sorvel-imagenote", 14},
    {"div", "sorvel-hanging", 15},
    {"div", "sorvel-hanging-base", 16},
    {"div", "sorvel-hanging-content", 17},
    {"div", "sorvel-exercise-singlechoice", 18},
    {"div", "sorvel-exercise-multichoice", 19},
    {"div", "sorvel-exercise-judgment", 20},
    {"div", "sorvel-exercise-cloze", 21},
    {"div", "sorvel-exercise-title", 22},
    {"div", "sorvel-exercise-item", 23},
    {"div", "sorvel-exercise-comment", 24},
    {"div", "sorvel-exercise-text", 25},
    {"p", "sorvel-image-maintitle", 27},
    {"p", "sorvel-image-subtitle", 28},
    {"p", "sorvel-image-callout-title", 29},
    {"p", "sorvel-image-callout-caption", 30},
    {"p", "sorvel-subcell-content", 31},
    {"pre", "sorvel-codeblock-normal", 32},
    {"pre", "sorvel-codeblock-interactive", 33},
    {"table", "sorvel-table-normal", 34},
    {"table", "sorvel-table-interactive", 35},
    {"td", "sorvel-divide-cell", 36},
    {"span", "sorvel-drop-caps", 37},
};
static_assert(sizeof(kBlockClasses) / sizeof(kBlockClasses[0]) == QVEHTMLTags::kBlockClassCount);

const ClassRow kObjectClasses[] = {
    {"img", "sorvel-footnote", 1},
    {"a", "sorvel-footnote", 1},
    {"ol", "sorvel-footnote-content", 2},
    {"li", "sorvel-footnote-item", 3},
    {"video", "sorvel-video", 4},
    {"object", "sorvel-video", 4},
    {"audio", "sorvel-audio", 5},
    {"object", "sorvel-audio", 5},
    {"object", "sorvel-3dmodel", 6},
    {"img", "sorvel-interactive-image", 7},
    {"img", "sorvel-formula", 8},
    {"input", "sorvel-exercise-input-singlechoice", 9},
    {"input", "sorvel-exercise-input-multichoice", 10},
    {"input", "sorvel-exercise-input-judgment", 11},
    {"input", "sorvel-exercise-input-cloze", 12},
    {"select", "sorvel-exercise-input-cloze", 12},
};
static_assert(sizeof(kObjectClasses) / sizeof(kObjectClasses[0]) == QVEHTMLTags::kObjectClassCount);

// A key-sorted table; entries with one key stay in insertion order, and a
// hit is confirmed by the names.
struct NameEntry {
  uint64_t key;
  int32_t code;
  const char* first;   // element or whole name
  const char* second;  // class name, or null
  size_t firstLength;
  size_t secondLength;
};

class KeyTable {
 public:
  void Insert(uint64_t key, int32_t code, const char* first, const char* second) {
    auto it = std::upper_bound(entries_.begin(), entries_.end(), key,
                               [](uint64_t k, const NameEntry& e) { return k < e.key; });
    entries_.insert(it, NameEntry{key, code, first, second, std::strlen(first),
                                  second ? std::strlen(second) : 0});
  }
  void Clear() { entries_.clear(); }
  size_t Size() const { return entries_.size(); }

  template <typename Confirm>
  int32_t Find(uint64_t key, Confirm confirm) const {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                               [](const NameEntry& e, uint64_t k) { return e.key < k; });
    for (; it != entries_.end() && it->key == key; ++it) {
      if (confirm(*it)) return it->code;
    }
    return 0;
  }

 private:
  std::vector<NameEntry> entries_;
};

KeyTable g_tags;
KeyTable g_blockClasses;
KeyTable g_objectClasses;
KeyTable g_inputTypes;
std::vector<uint64_t> g_attributeKeys;
KeyTable g_attributeIndex;  // key -> id, for Find

uint64_t ClassKey(const char* element, size_t elementLength, const char* className,
                  size_t classLength) {
  uint64_t h = qve_html::ContinueKey(0, element, elementLength);
  h = qve_html::ContinueKey(h, ".", 1);
  return qve_html::ContinueKey(h, className, classLength);
}

void BuildClassTable(KeyTable* table, const ClassRow* rows, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const ClassRow& r = rows[i];
    table->Insert(ClassKey(r.element, std::strlen(r.element), r.className, std::strlen(r.className)),
                  r.code, r.element, r.className);
  }
}

int32_t LookupClass(const KeyTable& table, const char* element, size_t el, const char* className,
                    size_t cl) {
  if (!element || !className) return 0;
  return table.Find(ClassKey(element, el, className, cl), [&](const NameEntry& e) {
    return EqualNoCase(e.first, e.firstLength, element, el) &&
           EqualNoCase(e.second, e.secondLength, className, cl);
  });
}

bool InList(int32_t id, const int32_t* list, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (list[i] == id) return true;
  }
  return false;
}

// A set bit per tag id, for the short classes.
constexpr bool InMask(int32_t id, uint64_t lowMask, uint64_t highMask) {
  if (id < 0 || id > 127) return false;
  return id < 64 ? ((lowMask >> id) & 1) != 0 : ((highMask >> (id - 64)) & 1) != 0;
}
constexpr uint64_t Bit(int32_t id) { return id < 64 ? (1ull << id) : 0; }
constexpr uint64_t HighBit(int32_t id) { return id >= 64 ? (1ull << (id - 64)) : 0; }

}  // namespace

void QVEHTMLTags::BuildTable() {
  for (int32_t id = 1; id <= QVE_TAG_COUNT; ++id) {
    g_tags.Insert(QVEUtil::HashName(kTagNames[id], true), id, kTagNames[id], nullptr);
  }
}

void QVEHTMLTags::BuildBlockClassTable() {
  BuildClassTable(&g_blockClasses, kBlockClasses, std::size(kBlockClasses));
}

void QVEHTMLTags::BuildObjectClassTable() {
  BuildClassTable(&g_objectClasses, kObjectClasses, std::size(kObjectClasses));
}

void QVEHTMLTags::ClearTables() {
  g_tags.Clear();
  g_blockClasses.Clear();
  g_objectClasses.Clear();
}

size_t QVEHTMLTags::GetTagCount() { return g_tags.Size(); }
size_t QVEHTMLTags::GetBlockClassCount() { return g_blockClasses.Size(); }
size_t QVEHTMLTags::GetObjectClassCount() { return g_objectClasses.Size(); }

int32_t QVEHTMLTags::GetTagId(const char* name) {
  return name ? GetTagId(name, std::strlen(name)) : 0;
}

int32_t QVEHTMLTags::GetTagId(const char* name, size_t length) {
  if (!name || length == 0) return 0;
  return g_tags.Find(KeyOf(name, length), [&](const NameEntry& e) {
    return EqualNoCase(e.first, e.firstLength, name, length);
  });
}

const char* QVEHTMLTags::GetTagName(int32_t tagId) {
  return tagId >= 1 && tagId <= QVE_TAG_COUNT ? kTagNames[tagId] : nullptr;
}

int32_t QVEHTMLTags::LookupBlockClass(const char* elementName, const char* className) {
  if (!elementName || !className) return 0;
  return LookupClass(g_blockClasses, elementName, std::strlen(elementName), className,
                     std::strlen(className));
}

int32_t QVEHTMLTags::LookupObjectClass(const char* elementName, const char* className) {
  if (!elementName || !className) return 0;
  return LookupClass(g_objectClasses, elementName, std::strlen(elementName), className,
                     std::strlen(className));
}

int32_t QVEHTMLTags::LookupBlockClass(const char* elementName, size_t elementLength,
                                      const char* className, size_t classLength) {
  return LookupClass(g_blockClasses, elementName, elementLength, className, classLength);
}

int32_t QVEHTMLTags::LookupObjectClass(const char* elementName, size_t elementLength,
                                       const char* className, size_t classLength) {
  return LookupClass(g_objectClasses, elementName, elementLength, className, classLength);
}

void QVEHTMLAttributes::BuildTable() {
  g_attributeKeys.push_back(0);
  for (int32_t id = 1; id < QVE_ATTR_COUNT; ++id) {
    const uint64_t key = QVEUtil::HashName(kAttributeNames[id], true);
    g_attributeKeys.push_back(key);
    g_attributeIndex.Insert(key, id, kAttributeNames[id], nullptr);
  }
}

// The key storage stays: a restart fills the same entries again.
void QVEHTMLAttributes::ClearTable() {
  g_attributeKeys.clear();
  g_attributeIndex.Clear();
}

size_t QVEHTMLAttributes::GetCount() { return g_attributeKeys.size(); }

uint64_t QVEHTMLAttributes::GetKey(int32_t id) {
  if (id < 0 || static_cast<size_t>(id) >= g_attributeKeys.size()) return 0;
  return g_attributeKeys[static_cast<size_t>(id)];
}

const char* QVEHTMLAttributes::GetName(int32_t id) {
  return id >= 1 && id < QVE_ATTR_COUNT ? kAttributeNames[id] : nullptr;
}

bool QVEHTMLAttributes::Is(int32_t id, const char* text, uint64_t key) {
  if (!text || id <= 0 || static_cast<size_t>(id) >= g_attributeKeys.size()) return false;
  return g_attributeKeys[static_cast<size_t>(id)] == key && EqualNoCase(kAttributeNames[id], text);
}

bool QVEHTMLAttributes::Is(int32_t id, const char* text) {
  return text && Is(id, text, QVEUtil::HashName(text, true));
}

int32_t QVEHTMLAttributes::Find(const char* text, uint64_t key) {
  return text ? Find(text, std::strlen(text), key) : 0;
}

int32_t QVEHTMLAttributes::Find(const char* text, size_t length, uint64_t key) {
  if (!text || key == 0) return 0;
  return g_attributeIndex.Find(key, [&](const NameEntry& e) {
    return EqualNoCase(e.first, e.firstLength, text, length);
  });
}

void QVEHTMLInputTypes::BuildTable() {
  for (const NamedCode& t : kInputTypes) {
    g_inputTypes.Insert(QVEUtil::HashName(t.name, true), t.code, t.name, nullptr);
  }
}

void QVEHTMLInputTypes::ClearTable() { g_inputTypes.Clear(); }

size_t QVEHTMLInputTypes::GetCount() { return g_inputTypes.Size(); }

int32_t QVEHTMLInputTypes::GetType(const char* value) {
  if (!value || !*value) return 0;
  const size_t length = std::strlen(value);
  return g_inputTypes.Find(KeyOf(value, length), [&](const NameEntry& e) {
    return EqualNoCase(e.first, e.firstLength, value, length);
  });
}

bool QVEHTMLIsIgnoredTag(int32_t tagId) {
  return tagId == QVE_TAG_APPLET || tagId == QVE_TAG_SCRIPT;
}

bool QVEHTMLIsBlockTag(int32_t tagId) {
  static const int32_t kBlock[] = {
      QVE_TAG_BODY,    QVE_TAG_H1,       QVE_TAG_H2,       QVE_TAG_H3,         QVE_TAG_H4,
      QVE_TAG_H5,      QVE_TAG_H6,       QVE_TAG_UL,       QVE_TAG_DL,         QVE_TAG_OL,
      QVE_TAG_BLOCKQUOTE, QVE_TAG_DIV,   QVE_TAG_P,        QVE_TAG_HR,         QVE_TAG_PRE,
      QVE_TAG_ADDRESS, QVE_TAG_CENTER,   QVE_TAG_DIR,      QVE_TAG_FORM,       QVE_TAG_FIELDSET,
      QVE_TAG_MENU,    QVE_TAG_NOFRAMES, QVE_TAG_NOSCRIPT, QVE_TAG_TABLE,      QVE_TAG_TR,
      QVE_TAG_TD,      QVE_TAG_TH,       QVE_TAG_CAPTION,  QVE_TAG_HTML,       QVE_TAG_NAV,
  };
  static_assert(std::size(kBlock) == 30);
  return InList(tagId, kBlock, std::size(kBlock));
}

bool QVEHTMLIsInlineTag(int32_t tagId) {
  static const int32_t kInline[] = {
      QVE_TAG_A,     QVE_TAG_ABBR,   QVE_TAG_ACRONYM, QVE_TAG_B,      QVE_TAG_BDO,
      QVE_TAG_BIG,   QVE_TAG_CITE,   QVE_TAG_CODE,    QVE_TAG_DFN,    QVE_TAG_EM,
      QVE_TAG_FONT,  QVE_TAG_I,      QVE_TAG_KBD,     QVE_TAG_LABEL,  QVE_TAG_Q,
      QVE_TAG_S,     QVE_TAG_SAMP,   QVE_TAG_SMALL,   QVE_TAG_SPAN,   QVE_TAG_STRIKE,
      QVE_TAG_STRONG, QVE_TAG_SUB,   QVE_TAG_SUP,     QVE_TAG_TT,     QVE_TAG_U,
      QVE_TAG_VAR,   QVE_TAG_RUBY,   QVE_TAG_IMG,     QVE_TAG_INPUT,  QVE_TAG_SELECT,
  };
  static_assert(std::size(kInline) == 30);
  return InList(tagId, kInline, std::size(kInline));
}

bool QVEHTMLIsListItemTag(int32_t tagId) {
  constexpr uint64_t low = Bit(QVE_TAG_DD) | Bit(QVE_TAG_DT) | Bit(QVE_TAG_LI);
  return InMask(tagId, low, 0);
}

bool QVEHTMLIsImageTag(int32_t tagId) {
  constexpr uint64_t low = Bit(QVE_TAG_IMAGE) | Bit(QVE_TAG_IMG);
  constexpr uint64_t high = HighBit(QVE_TAG_SVG_IMAGE);
  return InMask(tagId, low, high);
}

bool QVEHTMLIsMediaTag(int32_t tagId) {
  constexpr uint64_t low = Bit(QVE_TAG_AUDIO);
  constexpr uint64_t high = HighBit(QVE_TAG_SOURCE) | HighBit(QVE_TAG_TRACK) | HighBit(QVE_TAG_VIDEO);
  return InMask(tagId, low, high);
}

bool QVEHTMLIsObjectTag(int32_t tagId) {
  constexpr uint64_t high = HighBit(QVE_TAG_OBJECT) | HighBit(QVE_TAG_PARAM);
  return InMask(tagId, 0, high);
}

bool QVEHTMLIsTableTag(int32_t tagId) {
  constexpr uint64_t low = Bit(QVE_TAG_CAPTION) | Bit(QVE_TAG_COL) | Bit(QVE_TAG_COLGROUP);
  constexpr uint64_t high = HighBit(QVE_TAG_TABLE) | HighBit(QVE_TAG_TBODY) | HighBit(QVE_TAG_TD) |
                            HighBit(QVE_TAG_TFOOT) | HighBit(QVE_TAG_TH) | HighBit(QVE_TAG_THEAD) |
                            HighBit(QVE_TAG_TR);
  return InMask(tagId, low, high);
}

int32_t QVEHTMLGetHeadingLevel(int32_t tagId) {
  return tagId >= QVE_TAG_H1 && tagId <= QVE_TAG_H6 ? tagId - QVE_TAG_H1 + 1 : -1;
}
