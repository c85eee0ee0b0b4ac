#include "Engine/Epub/Css/Header/QVECSSNameTables.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/Epub/Base/Header/QVEUtil.h"
#include "Engine/Epub/Css/CssText.h"
#include "Engine/Epub/Css/Header/QVECSSLexer.h"

namespace {

struct KeyEntry {
  uint64_t key;
  int32_t id;
  const char* name;
};

uint64_t KeyOf(const char* name, size_t length) {
  // HashName wants a NUL-terminated text; names here are short.
  uint64_t h = 0;
  for (size_t i = 0; i < length; ++i) {
    const int c = static_cast<signed char>(qve_css::FoldAscii(name[i]));
    h = h * 31u + static_cast<uint32_t>(static_cast<int32_t>(c));
  }
  return h;
}

bool SameName(const char* stored, const char* name, size_t length) {
  return qve_css::CompareNoCase(stored, std::strlen(stored), name, length) == 0;
}

// A sorted key map: the key, then a compare of the name.
int32_t FindSorted(const std::vector<KeyEntry>& table, const char* name, size_t length) {
  if (!name || length == 0) return -1;
  const uint64_t key = KeyOf(name, length);
  auto it = std::lower_bound(table.begin(), table.end(), key,
                             [](const KeyEntry& e, uint64_t k) { return e.key < k; });
  for (; it != table.end() && it->key == key; ++it) {
    if (SameName(it->name, name, length)) return it->id;
  }
  return -1;
}

// An open-addressing index over a sorted key map, for the lookup that every
// declaration makes. Slots hold an entry index + 1; 0 is empty.
class KeyIndex {
 public:
  void Build(const std::vector<KeyEntry>& table) {
    table_ = &table;
    size_t size = 16;
    while (size < table.size() * 2) size *= 2;
    slots_.assign(size, 0);
    lengths_.resize(table.size());
    for (size_t i = 0; i < table.size(); ++i) {
      lengths_[i] = std::strlen(table[i].name);
      size_t at = static_cast<size_t>(Mix(table[i].key)) & (size - 1);
      while (slots_[at] != 0) at = (at + 1) & (size - 1);
      slots_[at] = static_cast<uint32_t>(i + 1);
    }
  }
  void Clear() {
    slots_.clear();
    lengths_.clear();
  }
  int32_t Find(const char* name, size_t length) const {
    if (!name || length == 0 || slots_.empty()) return -1;
    const uint64_t key = KeyOf(name, length);
    const size_t mask = slots_.size() - 1;
    for (size_t at = static_cast<size_t>(Mix(key)) & mask; slots_[at] != 0; at = (at + 1) & mask) {
      const size_t i = slots_[at] - 1;
      const KeyEntry& e = (*table_)[i];
      if (e.key == key && lengths_[i] == length &&
          qve_css::CompareNoCase(e.name, length, name, length) == 0) {
        return e.id;
      }
    }
    return -1;
  }

 private:
  static uint64_t Mix(uint64_t key) { return (key ^ (key >> 29)) * 0x9E3779B97F4A7C15ull >> 32; }

  const std::vector<KeyEntry>* table_ = nullptr;
  std::vector<uint32_t> slots_;
  std::vector<size_t> lengths_;
};

void InsertSorted(std::vector<KeyEntry>* table, const char* name, int32_t id) {
  const uint64_t key = QVEUtil::HashName(name, true);
  auto it = std::lower_bound(table->begin(), table->end(), key,
                             [](const KeyEntry& e, uint64_t k) { return e.key < k; });
  for (auto at = it; at != table->end() && at->key == key; ++at) {
    if (qve_css::EqualNoCase(at->name, name)) {
      at->id = id;
      return;
    }
  }
  table->insert(it, KeyEntry{key, id, name});
}

const char* const kPropertyNames[QVECSSPropertyNames::kPropertyCount] = {
    "color", "direction", "line-height", "letter-spacing", "text-align", "text-decoration",
    "sorvel-text-decoration-width", "sorvel-text-decoration-color", "text-indent",
    "sorvel-text-indent", "text-transform", "white-space", "word-spacing", "font", "font-family",
    "font-size", "font-style", "font-variant", "font-weight", "float", "clear", "display",
    "visibility", "padding", "padding-top", "padding-right", "padding-bottom", "padding-left",
    "margin", "margin-top", "margin-right", "margin-bottom", "margin-left", "width", "height",
    "max-width", "max-height", "min-width", "min-height", "border", "border-style",
    "border-width", "border-color", "border-bottom", "border-bottom-color",
    "border-bottom-style", "border-bottom-width", "border-left", "border-left-color",
    "border-left-style", "border-left-width", "border-right", "border-right-color",
    "border-right-style", "border-right-width", "border-top", "border-top-color",
    "border-top-style", "border-top-width", "border-radius", "border-top-left-radius",
    "border-top-right-radius", "border-bottom-left-radius", "border-bottom-right-radius",
    "border-image", "box-shadow", "sorvel-border-length-topleft",
    "sorvel-border-length-topright", "sorvel-border-length-righttop",
    "sorvel-border-length-rightbottom", "sorvel-border-length-bottomleft",
    "sorvel-border-length-bottomright", "sorvel-border-length-lefttop",
    "sorvel-border-length-leftbottom", "background", "background-attachment",
    "background-color", "background-image", "background-position", "background-repeat",
    "background-size", "list-style", "list-style-image", "list-style-position",
    "list-style-type", "sorvel-list-image-width", "sorvel-list-image-height",
    "sorvel-list-style-char", "sorvel-list-start", "position", "top", "right", "bottom", "left",
    "overflow", "clip", "vertical-align", "z-index", "page-break-before", "page-break-inside",
    "page-break-after", "border-collapse", "border-spacing", "caption-side", "empty-cells",
    "table-layout", "src", "text-shadow", "text-emphasis", "text-emphasis-style",
    "text-emphasis-color", "text-emphasis-position", "sorvel-polygon-left",
    "sorvel-polygon-right", "sorvel-drop-caps-style", "ruby-align", "ruby-position",
    "sorvel-bleed", "transform", "transform-origin", "transform-style", "perspective",
    "perspective-origin", "backface-visibility", "sorvel-divide-type", "sorvel-divide-style",
    "sorvel-divide-line", "sorvel-divide-ratio", "sorvel-hanging-style", "writing-mode",
};

// Group code of each property id. The two list extras (87, 88) read in the
// list group, where list layout looks for them; "src" (106) is read only
// inside @font-face.
const int8_t kPropertyGroups[QVECSSPropertyNames::kPropertyCount] = {
    1,  1,  3,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  3,  3,  3,  3,  3,  3,  17,  // 0-19
    17, 17, 1,  13, 13, 13, 13, 13, 12, 12, 12, 12, 12, 11, 11, 11, 11, 11, 11, 5,   // 20-39
    5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  6,   // 40-59
    6,  6,  6,  6,  7,  9,  8,  8,  8,  8,  8,  8,  8,  8,  4,  4,  4,  4,  4,  4,   // 60-79
    4,  10, 10, 10, 10, 10, 10, 10, 10, 15, 15, 15, 15, 15, 17, 17, 17, 17, 21, 21,  // 80-99
    21, 16, 16, 16, 16, 17, 0,  1,  2,  2,  2,  2,  15, 15, 17, 18, 18, 17, 19, 19,  // 100-119
    19, 19, 19, 19, 20, 20, 20, 20, 17, 1,                                           // 120-129
};

// The id of "writing-mode", the last name of the table.
constexpr int32_t kWritingModeId = QVECSSPropertyNames::kPropertyCount - 1;

std::vector<KeyEntry> gProperties;
KeyIndex gPropertyIndex;
std::vector<KeyEntry> gAtRules;
std::vector<KeyEntry> gMediaFeatures;

const char* const kMediaFeatureNames[QVECSSMediaFeatures::kFeatureCount] = {
    "width", "min-width", "max-width", "height", "min-height", "max-height",
    "device-width", "min-device-width", "max-device-width", "device-height",
    "min-device-height", "max-device-height", "orientation", "aspect-ratio",
    "min-aspect-ratio", "max-aspect-ratio", "device-aspect-ratio",
    "min-device-aspect-ratio", "max-device-aspect-ratio", "color", "min-color", "max-color",
    "color-index", "min-color-index", "max-color-index", "monochrome", "min-monochrome",
    "max-monochrome", "resolution", "min-resolution", "max-resolution",
};

const int8_t kMediaKinds[QVECSSMediaFeatures::kFeatureCount] = {
    0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 5, 5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10, 10,
};

size_t Length(const char* name) { return name ? std::strlen(name) : 0; }

}  // namespace

namespace QVECSSPropertyNames {

void BuildTable() {
  gProperties.reserve(kPropertyCount);
  for (int32_t id = 0; id < kPropertyCount; ++id) InsertSorted(&gProperties, kPropertyNames[id], id);
  // The prefixed names books still write for writing-mode.
  InsertSorted(&gProperties, "-epub-writing-mode", kWritingModeId);
  InsertSorted(&gProperties, "-webkit-writing-mode", kWritingModeId);
  gPropertyIndex.Build(gProperties);
}

void ClearTable() {
  gPropertyIndex.Clear();
  gProperties.clear();
}

int32_t Find(const char* name, size_t length) { return gPropertyIndex.Find(name, length); }
int32_t Find(const char* name) { return Find(name, Length(name)); }

int32_t GetGroup(int32_t id) { return (id >= 0 && id < kPropertyCount) ? kPropertyGroups[id] : 0; }

const char* GetName(int32_t id) { return (id >= 0 && id < kPropertyCount) ? kPropertyNames[id] : nullptr; }

}  // namespace QVECSSPropertyNames

namespace QVECSSAtRules {

void BuildTable() {
  static const struct {
    const char* name;
    int32_t code;
  } kRows[] = {{"import", QVE_CSS_AT_IMPORT},       {"charset", QVE_CSS_AT_CHARSET},
               {"namespace", QVE_CSS_AT_NAMESPACE}, {"font-face", QVE_CSS_AT_FONT_FACE},
               {"page", QVE_CSS_AT_PAGE},           {"keyframes", QVE_CSS_AT_KEYFRAMES},
               {"media", QVE_CSS_AT_MEDIA}};
  for (const auto& row : kRows) {
    gAtRules.push_back(KeyEntry{QVEUtil::HashName(row.name, true), row.code, row.name});
  }
}

void ClearTable() { gAtRules.clear(); }

int32_t Find(const char* name, size_t length) {
  if (!name || length == 0) return -1;
  const uint64_t key = KeyOf(name, length);
  for (const KeyEntry& e : gAtRules) {
    if (e.key == key && SameName(e.name, name, length)) return e.id;
  }
  return -1;
}

int32_t Find(const char* name) { return Find(name, Length(name)); }

}  // namespace QVECSSAtRules

namespace QVECSSMediaFeatures {

void BuildTable() {
  for (int32_t id = 0; id < kFeatureCount; ++id) InsertSorted(&gMediaFeatures, kMediaFeatureNames[id], id);
}

int32_t Find(const char* name, size_t length) { return FindSorted(gMediaFeatures, name, length); }
int32_t Find(const char* name) { return Find(name, Length(name)); }

const char* ReadName(const char* text, int32_t* id) {
  if (!text || !id) return nullptr;
  *id = -1;
  char name[QVECSSLexer::kNameBufferSize];
  const char* p = QVECSSLexer::ReadName(text, name);
  if (!p || *p == '\0') return nullptr;
  *id = Find(name);
  return p;
}

int32_t GetKind(int32_t nameId) { return (nameId >= 0 && nameId < kFeatureCount) ? kMediaKinds[nameId] : -1; }

}  // namespace QVECSSMediaFeatures
