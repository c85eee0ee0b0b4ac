#include "Engine/Epub/Css/Header/QVECSSKeywords.h"

#include <vector>

#include "Engine/Epub/Base/Header/QVEUtil.h"
#include "Engine/Epub/Css/CssText.h"

namespace {

struct Row {
  const char* word;
  int32_t code;
};

struct TableRows {
  const Row* rows;
  int32_t count;
};

#define QVE_ROWS(name, ...) const Row name[] = {__VA_ARGS__};

QVE_ROWS(kRepeat, {"repeat", 3}, {"repeat-x", 1}, {"repeat-y", 2}, {"no-repeat", 0}, {"inherit", 4})
QVE_ROWS(kAttachment, {"scroll", 0}, {"fixed", 1}, {"inherit", 2})
QVE_ROWS(kBorderStyle, {"none", 0}, {"solid", 4}, {"dashed", 3}, {"dotted", 2}, {"double", 5},
         {"groove", 6}, {"ridge", 7}, {"inset", 8}, {"outset", 9}, {"hidden", 1}, {"inherit", 10})
QVE_ROWS(kBorderWidth, {"thin", 0}, {"medium", 1}, {"thick", 2}, {"inherit", 4})
QVE_ROWS(kListStyleType, {"disc", 1}, {"circle", 2}, {"square", 3}, {"decimal", 4}, {"none", 0},
         {"lower-roman", 6}, {"upper-roman", 7}, {"lower-greek", 8}, {"lower-latin", 9},
         {"upper-latin", 10}, {"armenian", 11}, {"georgian", 12}, {"decimal-leading-zero", 5},
         {"lower-alpha", 13}, {"upper-alpha", 14}, {"sorvel-character", 15})
QVE_ROWS(kListStylePosition, {"inside", 0}, {"outside", 1})
QVE_ROWS(kFontSize, {"xx-small", 12}, {"x-small", 12}, {"small", 13}, {"medium", 16}, {"large", 18},
         {"x-large", 24}, {"xx-large", 33}, {"larger", 0}, {"smaller", 1}, {"inherit", 2})
QVE_ROWS(kFontStyle, {"normal", 0}, {"italic", 1}, {"oblique", 2})
QVE_ROWS(kFontVariant, {"normal", 0}, {"small-caps", 1})
QVE_ROWS(kFontWeight, {"bold", 700}, {"normal", 400}, {"lighter", 0}, {"bolder", 401})
QVE_ROWS(kSystemFont, {"caption", 0}, {"icon", 1}, {"menu", 2}, {"message-box", 3},
         {"small-caption", 4}, {"status-bar", 5}, {"inherit", 6})
QVE_ROWS(kPosition, {"sorvel-image-relative", 5}, {"static", 0}, {"absolute", 1}, {"fixed", 2},
         {"relative", 3}, {"inherit", 6}, {"sorvel-image-title-overlap", 4})
// "left" is kept apart from the start (0) a paragraph has by default: in a
// right-to-left paragraph they fall on opposite sides.
QVE_ROWS(kTextAlign, {"left", 4}, {"right", 1}, {"center", 2}, {"justify", 3})
QVE_ROWS(kWritingMode, {"horizontal-tb", 0}, {"vertical-rl", 1}, {"vertical-lr", 2},
         {"tb-rl", 1}, {"lr-tb", 0})
QVE_ROWS(kTextTransform, {"none", 0}, {"capitalize", 1}, {"uppercase", 2}, {"lowercase", 3},
         {"full-width", 4})
QVE_ROWS(kTextDecoration, {"underline", 1}, {"none", 0}, {"overline", 2}, {"line-through", 3},
         {"sorvel-wavyline", 4}, {"sorvel-span-underline", 5}, {"blink", 6})
QVE_ROWS(kWhiteSpace, {"normal", 0}, {"pre", 1}, {"nowrap", 2}, {"pre-wrap", 3}, {"pre-line", 4})
QVE_ROWS(kDirection, {"ltr", 0}, {"rtl", 1})
QVE_ROWS(kVisibility, {"visible", 0}, {"hidden", 1}, {"collapse", 2})
QVE_ROWS(kBorderCollapse, {"separate", 0}, {"collapse", 1})
QVE_ROWS(kEmptyCells, {"hide", 0}, {"show", 1})
QVE_ROWS(kTableLayout, {"automatic", 0}, {"auto", 0}, {"fixed", 1}, {"inherit", 2})
QVE_ROWS(kFloat, {"left", 1}, {"right", 2}, {"none", 0}, {"inherit", 3})
QVE_ROWS(kClear, {"left", 1}, {"right", 2}, {"both", 3}, {"none", 0}, {"inherit", 4})
QVE_ROWS(kDisplay, {"block", 1}, {"inline", 2}, {"none", 0}, {"inherit", 3})
QVE_ROWS(kOverflow, {"visible", 0}, {"hidden", 1}, {"scroll", 2}, {"auto", 3}, {"inherit", 4})
QVE_ROWS(kVerticalAlign, {"sorvel-middle-line", 8}, {"top", 3}, {"bottom", 6}, {"sub", 1},
         {"super", 2}, {"middle", 5}, {"text-top", 4}, {"text-bottom", 7}, {"baseline", 0},
         {"inherit", 10})
QVE_ROWS(kDropCapsStyle, {"sorvel-two-line-caps", 2}, {"sorvel-three-line-caps", 3})
QVE_ROWS(kBleed, {"left", 1}, {"top", 2}, {"right", 3}, {"lefttop", 4}, {"topright", 5},
         {"leftright", 6}, {"lefttopright", 7})
QVE_ROWS(kPageBreak, {"auto", 0}, {"avoid", 1}, {"always", 2}, {"inherit", 3})
QVE_ROWS(kTransformFunction, {"matrix", 1}, {"translate", 2}, {"translateX", 3}, {"translateY", 4},
         {"scale", 5}, {"scaleX", 6}, {"scaleY", 7}, {"rotate", 8}, {"skew", 9}, {"skewX", 10},
         {"skewY", 11})
QVE_ROWS(kTransformStyle, {"flat", 1}, {"preserve-3d", 2})
QVE_ROWS(kBackfaceVisibility, {"visible", 1}, {"hidden", 2})
QVE_ROWS(kPositionKeyword, {"left", 0}, {"right", 1}, {"top", 2}, {"bottom", 3}, {"center", 4},
         {"middle", 5})
QVE_ROWS(kEmphasisFill, {"filled", 0}, {"open", 1})
QVE_ROWS(kEmphasisShape, {"dot", 0}, {"circle", 1}, {"double-circle", 2}, {"triangle", 3})
QVE_ROWS(kEmphasisPosition, {"above", 0}, {"below", 1}, {"left", 3}, {"right", 2})
QVE_ROWS(kRubyAlign, {"center", 2}, {"auto", 0}, {"left", 1}, {"right", 3},
         {"distribute-letter", 4}, {"distribute-space", 5}, {"line-edge", 6})
QVE_ROWS(kRubyPosition, {"before", 1}, {"after", 2}, {"inter-character", 3}, {"inline", 4})
QVE_ROWS(kBorderImageRepeat, {"repeat", 1}, {"stretch", 0}, {"round", 2}, {"space", 3})
QVE_ROWS(kHangingStyle, {"sorvel-none", 0}, {"sorvel-dotline", 1})

#undef QVE_ROWS

#define QVE_TABLE(rows) {rows, static_cast<int32_t>(sizeof(rows) / sizeof(rows[0]))}

const TableRows kTables[QVE_KW_TABLE_COUNT] = {
    QVE_TABLE(kRepeat),          QVE_TABLE(kAttachment),        QVE_TABLE(kBorderStyle),
    QVE_TABLE(kBorderWidth),     QVE_TABLE(kListStyleType),     QVE_TABLE(kListStylePosition),
    QVE_TABLE(kFontSize),        QVE_TABLE(kFontStyle),         QVE_TABLE(kFontVariant),
    QVE_TABLE(kFontWeight),      QVE_TABLE(kSystemFont),        QVE_TABLE(kPosition),
    QVE_TABLE(kTextAlign),       QVE_TABLE(kTextTransform),     QVE_TABLE(kTextDecoration),
    QVE_TABLE(kWhiteSpace),      QVE_TABLE(kDirection),         QVE_TABLE(kVisibility),
    QVE_TABLE(kBorderCollapse),  QVE_TABLE(kEmptyCells),        QVE_TABLE(kTableLayout),
    QVE_TABLE(kFloat),           QVE_TABLE(kClear),             QVE_TABLE(kDisplay),
    QVE_TABLE(kOverflow),        QVE_TABLE(kVerticalAlign),     QVE_TABLE(kDropCapsStyle),
    QVE_TABLE(kBleed),           QVE_TABLE(kPageBreak),         QVE_TABLE(kTransformFunction),
    QVE_TABLE(kTransformStyle),  QVE_TABLE(kBackfaceVisibility), QVE_TABLE(kPositionKeyword),
    QVE_TABLE(kEmphasisFill),    QVE_TABLE(kEmphasisShape),     QVE_TABLE(kEmphasisPosition),
    QVE_TABLE(kRubyAlign),       QVE_TABLE(kRubyPosition),      QVE_TABLE(kBorderImageRepeat),
    QVE_TABLE(kHangingStyle),    QVE_TABLE(kWritingMode),
};

#undef QVE_TABLE

const char* const kKeywordWords[QVE_KEYWORD_COUNT] = {
    "inherit", "normal", "none", "auto", "transparent", "contain", "cover", "inset",
};

struct Entry {
  uint64_t key;
  int32_t code;
  const char* word;
};

std::vector<Entry> gTables[QVE_KW_TABLE_COUNT];
uint64_t gKeys[QVE_KEYWORD_COUNT] = {};

}  // namespace

namespace QVECSSKeywords {

void BuildTables() {
  for (int32_t t = 0; t < QVE_KW_TABLE_COUNT; ++t) {
    for (int32_t i = 0; i < kTables[t].count; ++i) {
      const Row& row = kTables[t].rows[i];
      gTables[t].push_back(Entry{QVEUtil::HashName(row.word, true), row.code, row.word});
    }
  }
  for (int32_t k = 0; k < QVE_KEYWORD_COUNT; ++k) gKeys[k] = QVEUtil::HashName(kKeywordWords[k], true);
}

void ClearTables() {
  for (auto& table : gTables) table.clear();
}

int32_t GetEntryCount() {
  int32_t n = 0;
  for (const auto& table : gTables) n += static_cast<int32_t>(table.size());
  return n;
}

int32_t GetEntryCount(QVECSSKeywordTable table) {
  if (table < 0 || table >= QVE_KW_TABLE_COUNT) return 0;
  return static_cast<int32_t>(gTables[table].size());
}

int32_t Find(QVECSSKeywordTable table, const char* word) {
  if (!word || !*word || table < 0 || table >= QVE_KW_TABLE_COUNT) return -1;
  const uint64_t key = QVEUtil::HashName(word, true);
  for (const Entry& e : gTables[table]) {
    if (e.key == key && qve_css::EqualNoCase(e.word, word)) return e.code;
  }
  return -1;
}

uint64_t GetKey(QVECSSKeyword keyword) {
  return (keyword >= 0 && keyword < QVE_KEYWORD_COUNT) ? gKeys[keyword] : 0;
}

bool Is(QVECSSKeyword keyword, const char* word, uint64_t key) {
  if (!word || keyword < 0 || keyword >= QVE_KEYWORD_COUNT) return false;
  return key == gKeys[keyword] && key != 0 && qve_css::EqualNoCase(kKeywordWords[keyword], word);
}

bool Is(QVECSSKeyword keyword, const char* word) {
  return word && Is(keyword, word, QVEUtil::HashName(word, true));
}

}  // namespace QVECSSKeywords
