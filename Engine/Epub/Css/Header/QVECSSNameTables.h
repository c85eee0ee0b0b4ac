#pragma once
// Property-name, at-rule and media-feature tables: names reduced to their
// case-insensitive QVEUtil::HashName key and looked up by it. A key hit is
// confirmed against the stored name, so a word that merely hashes like a
// name is not taken for it. Built at engine start, emptied at engine stop,
// read without a lock in between.
#include <cstddef>
#include <cstdint>

namespace QVECSSPropertyNames {

constexpr int32_t kPropertyCount = 130;

void BuildTable();
void ClearTable();
// The id 0-128 of a property name (letter case ignored), -1 otherwise; the
// empty name gives -1.
int32_t Find(const char* name);
int32_t Find(const char* name, size_t length);
// The property group of an id; 0 outside 0-128.
int32_t GetGroup(int32_t id);
// The name of an id as the table holds it, or null.
const char* GetName(int32_t id);

}  // namespace QVECSSPropertyNames

// At-rule codes.
enum QVECSSAtRuleCode : int32_t {
  QVE_CSS_AT_FONT_FACE = 2,
  QVE_CSS_AT_MEDIA = 3,
  QVE_CSS_AT_IMPORT = 4,
  QVE_CSS_AT_CHARSET = 5,
  QVE_CSS_AT_NAMESPACE = 6,
  QVE_CSS_AT_PAGE = 7,
  QVE_CSS_AT_KEYFRAMES = 8,
};

namespace QVECSSAtRules {

void BuildTable();
void ClearTable();
// The code of an at-rule name (without '@'), or -1.
int32_t Find(const char* name);
int32_t Find(const char* name, size_t length);

}  // namespace QVECSSAtRules

namespace QVECSSMediaFeatures {

constexpr int32_t kFeatureCount = 31;

// Building again keeps the same ids; the table is not emptied at stop.
void BuildTable();
// The name id 0-30, or -1.
int32_t Find(const char* name);
int32_t Find(const char* name, size_t length);
// Reads an identifier (at most 255 characters) and gives its name id or -1;
// null when no identifier starts the text or the text ends right after it.
const char* ReadName(const char* text, int32_t* id);
// The feature kind of a name id (0 width ... 10 resolution), -1 outside 0-30.
int32_t GetKind(int32_t nameId);

inline const char* ReadFeatureName(const char* text, int32_t* id) { return ReadName(text, id); }
inline int32_t GetFeatureId(int32_t nameId) { return GetKind(nameId); }

}  // namespace QVECSSMediaFeatures
