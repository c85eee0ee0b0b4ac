#include "Engine/Epub/Html/Header/QVEHTMLElementStyle.h"

#include <strings.h>

#include <cmath>
#include <cstring>
#include <cwchar>
#include <initializer_list>
#include <new>
#include <utility>

#include "Engine/Epub/Base/Header/QVESettings.h"
#include "Engine/Epub/Base/Header/QVEUtil.h"
#include "Engine/Epub/Css/Header/QVECSSBackgroundDecl.h"
#include "Engine/Epub/Css/Header/QVECSSBoxShadowDecl.h"
#include "Engine/Epub/Css/Header/QVECSSColors.h"
#include "Engine/Epub/Css/Header/QVECSSDivideDecl.h"
#include "Engine/Epub/Css/Header/QVECSSLexer.h"
#include "Engine/Epub/Css/Header/QVECSSMarginDecl.h"
#include "Engine/Epub/Css/Header/QVECSSPaddingDecl.h"
#include "Engine/Epub/Html/Header/QVEHTMLInlineBoxFill.h"
#include "Engine/Epub/Html/Header/QVEHTMLTags.h"
#include "Engine/Epub/Html/Header/QVEHTMLValues.h"
#include "Engine/Epub/Html/HtmlText.h"
#include "Engine/Fonts/SystemFonts/Header/QVSystemFonts.h"
#include "Engine/Fonts/TextGlyph/Header/IQVFontEngineLite.h"
#include "Engine/Kernel/Text/Header/KernelUtil.h"

namespace {

constexpr int32_t kPx = QVE_CSS_UNIT_PX;
constexpr int32_t kEm = QVE_CSS_UNIT_EM;

// Lengths whose number is not finite count as not given.
bool Finite(const QVECSSLength& l) { return std::isfinite(l.value); }
bool IsSet(const QVECSSLength& l) { return l.unit != QVE_CSS_UNIT_UNSET && Finite(l); }
bool IsSet(const QVECSSLengthValue& v) { return v.kind != -1 && Finite(v.length); }
bool IsSet(const QVECSSBorderWidthValue& v) { return v.kind != -1 && Finite(v.length); }
bool IsSet(const QVECSSColorValue& c) { return c.kind != -1; }

template <typename T>
void Take(T* to, const T& from) {
  if (IsSet(from)) *to = from;
}

void TakeCode(int32_t* to, int32_t from) {
  if (from != -1) *to = from;
}

QVECSSLength Length(double value, int32_t unit) { return QVECSSLength{value, unit}; }
QVECSSLengthValue Triple(int32_t kind, double value, int32_t unit) {
  return QVECSSLengthValue{kind, Length(value, unit)};
}

// Length to px against a reference font size; 0 for the units it does not
// convert, for font-relative units without a positive reference, and for
// every unit without a pixel density.
double ToPx(const QVECSSLength& l, double reference) {
  const double r = QVE_GetCssPixelDpi();
  if (r == 0) return 0;
  const double v = l.value;
  const bool haveRef = reference > 0;
  switch (l.unit) {
    case QVE_CSS_UNIT_PERCENT:
      return haveRef ? reference * v / 100 : 0;
    case QVE_CSS_UNIT_IN:
      return r * v;
    case QVE_CSS_UNIT_CM:
      return r * v * 10 / 25.4;
    case QVE_CSS_UNIT_MM:
      return r * v / 25.4;
    case QVE_CSS_UNIT_EX:
      return haveRef ? reference * v * 0.5 : 0;
    case QVE_CSS_UNIT_PT:
      return r * v / 72;
    case QVE_CSS_UNIT_PC:
      return r * v / 6;
    case QVE_CSS_UNIT_PX:
      return v;
    case QVE_CSS_UNIT_NUMBER:
    case QVE_CSS_UNIT_EM:
    case QVE_CSS_UNIT_REM:
      return haveRef ? reference * v : 0;
    default:
      return 0;
  }
}

double FontSizeOf(const QVEHTMLElementStyle* record) {
  const double fallback = QVE_GetDefaultFontSize();
  if (!record || record->font.fontSize.unit == QVE_CSS_UNIT_UNSET) return fallback;
  const double px = ToPx(record->font.fontSize, fallback);
  if (!std::isfinite(px) || std::fabs(px) < 0.0001) return fallback;
  return px;
}

bool AbsoluteUnit(int32_t unit) {
  switch (unit) {
    case QVE_CSS_UNIT_IN:
    case QVE_CSS_UNIT_CM:
    case QVE_CSS_UNIT_MM:
    case QVE_CSS_UNIT_PT:
    case QVE_CSS_UNIT_PC:
    case QVE_CSS_UNIT_PX:
      return true;
    default:
      return false;
  }
}

QVECSSBorderSide SolidBlack(const QVECSSLength& width) {
  QVECSSBorderSide side;
  side.style = 4;
  side.color.kind = 0;
  side.color.color = QVARGB{255, 0, 0, 0};
  side.width.kind = 3;
  side.width.length = width;
  return side;
}

// An inherit value takes the parent's unless the parent's says inherit too.
template <typename T, typename Says>
void Inherit(T* own, const T& parents, Says saysInherit) {
  if (saysInherit(*own) && !saysInherit(parents)) *own = parents;
}
bool TripleInherits(const QVECSSLengthValue& v) { return v.kind == 2; }

}  // namespace

// --- Construction ---

void QVEHTMLElementStyle::Construct(QVEHTMLStringPool* pool, const char* name, int64_t start,
                                    int64_t end) {
  if (name) {
    const size_t n = strnlen(name, kTagNameSize - 1);
    std::memcpy(tagName, name, n);
    tagName[n] = 0;
  }
  tagStartOffset = start;
  tagEndOffset = end;
  contentOffset = end;
  stringPool = pool;
  tagId = QVEHTMLTags::GetTagId(tagName);
  matchContext.nameKey = QVEUtil::HashName(tagName, true);
  isStyleElement = tagId == QVE_TAG_STYLE ? 1 : 0;
}

QVEHTMLElementStyle::QVEHTMLElementStyle(
    QVEHTMLStringPool* pool, const char* name, const char* const* attributes,
    const QVECSSFontValues& fontDefaults, const QVECSSTextValues& textDefaults,
    const QVECSSListValues& listDefaults, const QVECSSTableValues& tableDefaults,
    const QVECSSTextEmphasisValues& textEmphasisDefaults, const QVECSSRubyValues& rubyDefaults,
    int64_t start, int64_t end) {
  Construct(pool, name, start, end);
  ParseAttributes(attributes);
  root = this;
  font.fontFamilies = fontDefaults.families;
  font.fontStyle = fontDefaults.style;
  font.fontVariant = fontDefaults.variant;
  font.fontWeight = fontDefaults.weight;
  font.fontSize = fontDefaults.size;
  font.lineHeight = fontDefaults.lineHeight;
  text = textDefaults;
  list = listDefaults;
  table = tableDefaults;
  textEmphasis = textEmphasisDefaults;
  ruby = rubyDefaults;
  ApplyTagDefaults();
}

QVEHTMLElementStyle::QVEHTMLElementStyle(QVEHTMLStringPool* pool, const char* name,
                                         const char* const* attributes,
                                         QVEHTMLElementStyle* parentRecord, int64_t start,
                                         int64_t end) {
  Construct(pool, name, start, end);
  ParseAttributes(attributes);
  root = this;
  if (parentRecord) {
    // After the attributes: only the first element's lang lasts.
    parent = parentRecord;
    root = parentRecord->root ? parentRecord->root : parentRecord;
    matchContext.parentContext = &parentRecord->matchContext;
    font = parentRecord->font;
    text = parentRecord->text;
    textEmphasis = parentRecord->textEmphasis;
    list = parentRecord->list;
    table = parentRecord->table;
    ruby = parentRecord->ruby;
    language = parentRecord->language;
    tableBorderWidth = parentRecord->tableBorderWidth;
    tableCellPadding = parentRecord->tableCellPadding;
  }
  ApplyTagDefaults();
}

QVEHTMLElementStyle::~QVEHTMLElementStyle() {
  // Copies made for children own no contexts of their own.
  for (QVEHTMLMatchContext* child : matchContext.childContexts) delete child;
}

// --- Attributes ---

void QVEHTMLElementStyle::AddEntry(const char* value, uint64_t nameKey, uint64_t valueKey,
                                   int32_t attributeId) {
  matchContext.attributes.push_back(QVEHTMLAttributeEntry{value, nameKey, valueKey});
  attributeIds_.push_back(attributeId);
}

const char* QVEHTMLElementStyle::FindAttribute(int32_t attributeId) const {
  for (size_t i = 0; i < attributeIds_.size(); ++i) {
    if (attributeIds_[i] == attributeId) return matchContext.attributes[i].value;
  }
  return nullptr;
}

void QVEHTMLElementStyle::ParseAttributes(const char* const* attributes) {
  if (!attributes) return;
  size_t pairs = 0;
  while (pairs < kMaxAttributes && attributes[2 * pairs]) ++pairs;
  // Room for a few class tokens besides one entry per attribute.
  matchContext.attributes.reserve(matchContext.attributes.size() + pairs + 4);
  attributeIds_.reserve(matchContext.attributes.capacity());
  const size_t tagLength = std::strlen(tagName);
  for (size_t pair = 0; attributes[2 * pair] && pair < kMaxAttributes; ++pair) {
    if (matchContext.attributes.size() >= kMaxAttributeEntries) return;
    const char* name = attributes[2 * pair];
    const char* value = attributes[2 * pair + 1];
    if (!value) continue;
    const size_t nameLength = std::strlen(name);
    const uint64_t key = qve_html::KeyOf(name, nameLength);
    const int32_t id = QVEHTMLAttributes::Find(name, nameLength, key);
    if (id == QVE_ATTR_CLASS) {
      // Only spaces separate class names; a tab stays inside a token.
      const char* p = value;
      while (*p && matchContext.attributes.size() < kMaxAttributeEntries) {
        while (*p == ' ') ++p;
        const char* start = p;
        while (*p && *p != ' ') ++p;
        const size_t length = static_cast<size_t>(p - start);
        if (length == 0) break;
        const char* token = stringPool ? stringPool->Copy(start, length) : nullptr;
        const uint64_t tokenKey = token ? qve_html::KeyOf(token, length) : 0;
        AddEntry(token, key, tokenKey, id);
        if (matchContext.classKeys.empty()) matchContext.classKeys.reserve(4);
        matchContext.classKeys.push_back(tokenKey);
        if (!token) continue;
        switch (tagId) {
          case QVE_TAG_DIV:
          case QVE_TAG_P:
          case QVE_TAG_PRE:
          case QVE_TAG_SPAN:
          case QVE_TAG_TABLE:
          case QVE_TAG_TD:
            if (int32_t c = QVEHTMLTags::LookupBlockClass(tagName, tagLength, token, length))
              nodeType = c;
            break;
          case QVE_TAG_A:
          case QVE_TAG_AUDIO:
          case QVE_TAG_IMG:
          case QVE_TAG_INPUT:
          case QVE_TAG_LI:
          case QVE_TAG_OBJECT:
          case QVE_TAG_OL:
          case QVE_TAG_SELECT:
          case QVE_TAG_VIDEO:
            if (int32_t c = QVEHTMLTags::LookupObjectClass(tagName, tagLength, token, length))
              objectCode = c;
            break;
          default:
            break;
        }
        if ((tagId == QVE_TAG_INPUT || tagId == QVE_TAG_SELECT) && objectCode >= 9 &&
            objectCode <= 12) {
          exerciseInputKind = objectCode - 8;
        }
      }
    } else if (id == QVE_ATTR_STYLE) {
      styleText = stringPool ? stringPool->Copy(value, std::strlen(value)) : nullptr;
    } else {
      size_t length = 0;
      const char* start = QVETrimSpan(value, &length);
      const char* copy = stringPool ? stringPool->Copy(start, length) : nullptr;
      AddEntry(copy, key, copy ? qve_html::KeyOf(copy, length) : 0, id);
      ApplyAttribute(matchContext.attributes.back(), id);
    }
  }
}

void QVEHTMLElementStyle::ApplyAttribute(const QVEHTMLAttributeEntry& entry, int32_t attributeId) {
  switch (attributeId) {
    case QVE_ATTR_ID:
      matchContext.idKey = entry.valueKey;
      idText = entry.value;
      break;
    case QVE_ATTR_LANG:
      language = LanguageTagToId(entry.value);
      break;
    case QVE_ATTR_TYPE:
      if (tagId == QVE_TAG_INPUT) {
        inputType = QVEHTMLInputTypes::GetType(entry.value);
      } else if (tagId == QVE_TAG_NAV &&
                 QVEHTMLAttributes::Is(QVE_ATTR_TOC, entry.value, entry.valueKey)) {
        navRole = 0;
      }
      break;
    case QVE_ATTR_NAME:
      if (tagId == QVE_TAG_A && !idText) idText = entry.value;
      break;
    case QVE_ATTR_EPUB_TYPE:
      if (tagId == QVE_TAG_NAV &&
          QVEHTMLAttributes::Is(QVE_ATTR_TOC, entry.value, entry.valueKey)) {
        navRole = 0;
      }
      break;
    case QVE_ATTR_ACTION:
      if (tagId == QVE_TAG_FORM &&
          QVEHTMLAttributes::Is(QVE_ATTR_SORVEL_EXERCISE_SUBMIT, entry.value, entry.valueKey)) {
        nodeType = QVEHTMLTags::kExerciseSubmitNodeType;
      }
      break;
    default:
      hasOtherAttributes = 1;
      break;
  }
}

// --- Tag defaults ---

void QVEHTMLElementStyle::SetFontSizePx(double px) {
  if (QVE_GetCssPixelDpi() == 0) px = 0;
  if (!std::isfinite(px)) return;
  font.fontSize = Length(px, kPx);
}

void QVEHTMLElementStyle::ApplyTagDefaults() {
  if (!tagName[0]) return;
  if (QVEHTMLIsBlockTag(tagId)) {
    display = 1;
  } else if (QVEHTMLIsInlineTag(tagId)) {
    display = 2;
  }
  const bool hasEntries = !matchContext.attributes.empty();
  const double p = GetParentFontSize();
  if (QVE_GetUseBookStyle()) ApplyBookMarginDefaults();
  switch (tagId) {
    case QVE_TAG_A:
      if (!hasEntries) return;
      ApplyLinkDefaults();
      break;
    case QVE_TAG_ADDRESS:
    case QVE_TAG_CITE:
    case QVE_TAG_DFN:
    case QVE_TAG_EM:
    case QVE_TAG_I:
    case QVE_TAG_VAR:
      font.fontStyle = 1;
      break;
    case QVE_TAG_B:
    case QVE_TAG_STRONG:
      font.fontWeight = 700;
      break;
    case QVE_TAG_BIG:
      SetFontSizePx(p * 120 / 100);
      break;
    case QVE_TAG_SMALL:
      SetFontSizePx(p * 83.33333333333334 / 100);
      break;
    case QVE_TAG_BLOCKQUOTE:
      marginLeft = marginRight = Triple(1, 40, kPx);
      break;
    case QVE_TAG_CAPTION:
    case QVE_TAG_CENTER:
      text.textAlign = 2;
      break;
    case QVE_TAG_DD:
      marginLeft = Triple(1, 2.5, kEm);
      break;
    case QVE_TAG_DEL:
    case QVE_TAG_S:
    case QVE_TAG_STRIKE:
      text.textDecoration = 3;
      break;
    case QVE_TAG_INS:
    case QVE_TAG_U:
      text.textDecoration = 1;
      break;
    case QVE_TAG_DL:
      list.type = 0;
      text.sorvelTextIndent = Length(0, kEm);
      break;
    case QVE_TAG_FONT:
      if (!hasEntries) return;
      ApplyFontAttributes();
      break;
    case QVE_TAG_H1:
    case QVE_TAG_H2:
    case QVE_TAG_H3:
    case QVE_TAG_H4:
    case QVE_TAG_H5:
    case QVE_TAG_H6: {
      static const double kScale[] = {2, 1.5, 1.17, 1, 0.83, 0.67};
      headingLevel = QVEHTMLGetHeadingLevel(tagId);
      font.fontWeight = 700;
      SetFontSizePx(p * kScale[headingLevel - 1]);
      text.sorvelTextIndent = Length(0, kEm);
      break;
    }
    case QVE_TAG_HR: {
      const QVECSSBorderSide side = SolidBlack(Length(1, kPx));
      borderLeft = borderRight = borderTop = borderBottom = side;
      break;
    }
    case QVE_TAG_INPUT:
      if (inputType == QVE_INPUT_CHECKBOX || inputType == QVE_INPUT_RADIO) {
        width = height = Triple(1, 1, kEm);
        verticalAlign.kind = 8;
      } else if (inputType >= QVE_INPUT_RESET && inputType <= QVE_INPUT_SUBMIT) {
        width = Triple(1, 4, kEm);
        height = Triple(1, 1, kEm);
        verticalAlign.kind = 6;
      }
      break;
    case QVE_TAG_OL:
    case QVE_TAG_UL:
      list.type = tagId == QVE_TAG_OL ? 4 : 1;
      text.sorvelTextIndent = Length(0, kEm);
      paddingLeft = Triple(1, 2.5, kEm);
      if (hasEntries) {
        ApplyListAttributes();
        if (hasOtherAttributes) ApplyPresentationAttributes();
      }
      // The markers' room is on the side the text starts from.
      if (text.direction == 1) std::swap(paddingLeft, paddingRight);
      return;
    case QVE_TAG_PRE:
      text.whiteSpace = 1;
      break;
    case QVE_TAG_RT:
      if (parent) {
        textEmphasis.textEmphasisStyle = QVECSSTextEmphasisStyle{0, -1, -1, 0};
        textEmphasis.textEmphasisColor = QVECSSColorValue{};
        textEmphasis.textEmphasisPosition = QVECSSTextEmphasisPosition{};
        SetFontSizePx(p * 50 / 100);
      }
      break;
    case QVE_TAG_SELECT:
      inputType = QVE_INPUT_DROPLIST;
      width = Triple(1, 4, kEm);
      height = Triple(1, 1, kEm);
      verticalAlign.kind = 6;
      break;
    case QVE_TAG_SUB:
    case QVE_TAG_SUP:
      verticalAlign.kind = tagId == QVE_TAG_SUB ? 1 : 2;
      SetFontSizePx(p * 0.83);
      break;
    case QVE_TAG_TABLE:
      if (hasEntries) ApplyTableAttributes();
      text.sorvelTextIndent = Length(0, kEm);
      break;
    case QVE_TAG_TD:
    case QVE_TAG_TH: {
      // Without a cellpadding attribute a cell has a browser's 1 px.
      const QVECSSLengthValue pad{
          1, tableCellPadding.unit == QVE_CSS_UNIT_UNSET ? Length(1, kPx) : tableCellPadding};
      paddingTop = paddingRight = paddingBottom = paddingLeft = pad;
      if (tagId == QVE_TAG_TH) {
        text.textAlign = 2;
        font.fontWeight = 700;
      }
      break;
    }
    case QVE_TAG_TR:
      if (AbsoluteUnit(tableBorderWidth.unit) && ToPx(tableBorderWidth, 0) > 0) {
        const QVECSSBorderSide side = SolidBlack(Length(1, kPx));
        borderLeft = borderRight = borderTop = borderBottom = side;
      }
      break;
    default:
      break;
  }
  if (hasEntries && hasOtherAttributes) ApplyPresentationAttributes();
}

void QVEHTMLElementStyle::ApplyBookMarginDefaults() {
  if (tagId == QVE_TAG_UNKNOWN) {
    // The sectioning elements the tag table predates are blocks too.
    static const char* const kBlocks[] = {"article", "aside",  "figcaption", "figure", "footer",
                                          "header",  "hgroup", "main",       "section"};
    for (const char* name : kBlocks) {
      if (strcasecmp(tagName, name) == 0) display = 1;
    }
    if (strcasecmp(tagName, "figure") == 0) {
      marginTop = marginBottom = Triple(1, 1, kEm);
      marginLeft = marginRight = Triple(1, 40, kPx);
    }
    return;
  }
  double vertical = 0;  // em, above and below
  switch (tagId) {
    case QVE_TAG_BODY:
      marginTop = marginRight = marginBottom = marginLeft = Triple(1, 8, kPx);
      return;
    case QVE_TAG_P:
    case QVE_TAG_DL:
    case QVE_TAG_PRE:
      vertical = 1;
      break;
    case QVE_TAG_OL:
    case QVE_TAG_UL:
      // A list inside a list item takes no space of its own.
      vertical = parent && parent->tagId == QVE_TAG_LI ? 0 : 1;
      break;
    case QVE_TAG_BLOCKQUOTE:
      vertical = 1;
      break;
    case QVE_TAG_H1:
      vertical = 0.67;
      break;
    case QVE_TAG_H2:
      vertical = 0.83;
      break;
    case QVE_TAG_H3:
      vertical = 1;
      break;
    case QVE_TAG_H4:
      vertical = 1.33;
      break;
    case QVE_TAG_H5:
      vertical = 1.67;
      break;
    case QVE_TAG_H6:
      vertical = 2.33;
      break;
    case QVE_TAG_HR:
      vertical = 0.5;
      break;
    default:
      return;
  }
  marginTop = marginBottom = Triple(1, vertical, kEm);
}

void QVEHTMLElementStyle::ApplyLinkDefaults() {
  for (size_t i = 0; i < attributeIds_.size(); ++i) {
    if (attributeIds_[i] != QVE_ATTR_HREF && attributeIds_[i] != QVE_ATTR_FILEPOS) continue;
    const char* value = matchContext.attributes[i].value;
    if (!value || !*value) continue;
    QVECSSColors::Rgb blue{0, 0, 255};
    QVECSSColors::Find("blue", &blue);
    text.color.kind = 0;
    text.color.color = QVARGB{255, blue.red, blue.green, blue.blue};
    text.textDecoration = 1;
    return;
  }
}

void QVEHTMLElementStyle::ApplyFontAttributes() {
  static const double kSizes[] = {12, 13, 16, 18, 24, 33, 48};
  for (size_t i = 0; i < attributeIds_.size(); ++i) {
    const char* value = matchContext.attributes[i].value;
    if (!value) continue;
    if (attributeIds_[i] == QVE_ATTR_SIZE) {
      // Relative sizes count from 3; int64 keeps the saturated value + 3.
      int64_t n = QVEParseTrimmedInt(value);
      if (std::strchr(value, '+') || std::strchr(value, '-')) n += 3;
      if (n >= 1 && n <= 7) SetFontSizePx(kSizes[n - 1]);
    } else if (attributeIds_[i] == QVE_ATTR_FACE && *value) {
      UnicodeString family;
      family.SetUtf8(value);
      if (family.GetLength() == 0) continue;
      auto& families = font.fontFamilies;
      families.insert(families.begin(), family);
      if (families.size() > QVECSSFontDecl::kMaxFamilies) families.pop_back();
    }
  }
}

void QVEHTMLElementStyle::ApplyListAttributes() {
  for (size_t i = 0; i < attributeIds_.size(); ++i) {
    const QVEHTMLAttributeEntry& e = matchContext.attributes[i];
    if (!e.value) continue;
    if (attributeIds_[i] == QVE_ATTR_TYPE) {
      // The one-letter types are case-sensitive: "A" and "a" differ.
      static const struct {
        const char* text;
        int32_t code;
      } kLetters[] = {{"A", 10}, {"a", 9}, {"I", 7}, {"i", 6}, {"1", 4}};
      bool found = false;
      for (const auto& l : kLetters) {
        if (std::strcmp(e.value, l.text) == 0) {
          list.type = l.code;
          found = true;
          break;
        }
      }
      if (found) continue;
      if (QVEHTMLAttributes::Is(QVE_ATTR_DISC, e.value, e.valueKey))
        list.type = 1;
      else if (QVEHTMLAttributes::Is(QVE_ATTR_SQUARE, e.value, e.valueKey))
        list.type = 3;
      else if (QVEHTMLAttributes::Is(QVE_ATTR_CIRCLE, e.value, e.valueKey))
        list.type = 2;
      else if (QVEHTMLAttributes::Is(QVE_ATTR_NONE_VALUE, e.value, e.valueKey))
        list.type = 0;
    } else if (attributeIds_[i] == QVE_ATTR_START) {
      list.start = QVEParseTrimmedInt(e.value);
    }
  }
}

void QVEHTMLElementStyle::ApplyTableAttributes() {
  for (size_t i = 0; i < attributeIds_.size(); ++i) {
    const int32_t id = attributeIds_[i];
    if (id != QVE_ATTR_BORDER && id != QVE_ATTR_CELLPADDING && id != QVE_ATTR_CELLSPACING) continue;
    const char* value = matchContext.attributes[i].value;
    QVECSSLength l;
    if (!value || !QVECSSLexer::ReadLength(value, kPx, false, &l) || !Finite(l)) continue;
    if (id == QVE_ATTR_BORDER) {
      const QVECSSBorderSide side = SolidBlack(l);
      borderLeft = borderRight = borderTop = borderBottom = side;
      tableBorderWidth = l;
    } else if (id == QVE_ATTR_CELLPADDING) {
      tableCellPadding = l;
    } else {
      table.borderSpacingH = table.borderSpacingV = l;
    }
  }
}

void QVEHTMLElementStyle::ApplyPresentationAttributes() {
  static const uint64_t kDirKey = QVEUtil::HashName("dir", true);
  for (size_t i = 0; i < attributeIds_.size(); ++i) {
    const char* value = matchContext.attributes[i].value;
    if (!value) continue;
    // dir is no attribute of the name table; it gives the text its
    // direction as the CSS property does (style sheets may still change it).
    if (attributeIds_[i] == QVE_ATTR_NONE && matchContext.attributes[i].nameKey == kDirKey) {
      if (strcasecmp(value, "rtl") == 0) text.direction = 1;
      if (strcasecmp(value, "ltr") == 0) text.direction = 0;
      continue;
    }
    switch (attributeIds_[i]) {
      case QVE_ATTR_ALIGN: {
        text.textAlign = QVEHTMLAlignAttr(value);
        verticalAlign.kind = QVEHTMLValignAttr(value);
        if (tagId == QVE_TAG_IMG || tagId == QVE_TAG_TABLE) floatValue = QVEHTMLFloatAttr(value);
        if (tagId == QVE_TAG_TABLE) {
          // A centred table is centred by its margins, not by its text.
          if (text.textAlign == 2) marginLeft = marginRight = Triple(0, -1.0, 0);
          text.textAlign = -1;
        }
        break;
      }
      case QVE_ATTR_VALIGN:
        verticalAlign.kind = QVEHTMLValignAttr(value);
        break;
      case QVE_ATTR_WIDTH:
      case QVE_ATTR_HEIGHT: {
        if (!QVEHTMLIsImageTag(tagId) && !QVEHTMLIsTableTag(tagId)) break;
        QVECSSLength l;
        if (!QVECSSLexer::ReadLength(value, kPx, true, &l) || !Finite(l)) break;
        (attributeIds_[i] == QVE_ATTR_WIDTH ? width : height) = QVECSSLengthValue{1, l};
        break;
      }
      case QVE_ATTR_BGCOLOR:
      case QVE_ATTR_COLOR: {
        QVARGB c{255, 0, 0, 0};
        if (!QVECSSLexer::ReadColor(value, &c)) break;
        (attributeIds_[i] == QVE_ATTR_BGCOLOR ? backgroundColor : text.color) =
            QVECSSColorValue{0, c};
        break;
      }
      default:
        break;
    }
  }
}

void QVEHTMLElementStyle::LinkMatchContext() {
  if (!parent || linked_) return;
  std::vector<QVEHTMLMatchContext*>& siblings = parent->matchContext.childContexts;
  matchContext.previousSiblingContext = siblings.empty() ? nullptr : siblings.back();
  auto* copy = new (std::nothrow) QVEHTMLMatchContext;
  if (!copy) return;
  try {
    copy->parentContext = matchContext.parentContext;
    copy->previousSiblingContext = matchContext.previousSiblingContext;
    copy->childContexts = matchContext.childContexts;
    copy->nameKey = matchContext.nameKey;
    copy->attributes = matchContext.attributes;
    copy->classKeys = matchContext.classKeys;
    copy->idKey = matchContext.idKey;
    siblings.push_back(copy);
  } catch (const std::bad_alloc&) {
    delete copy;
    return;
  }
  linked_ = true;
}

// --- Cascade ---

void QVEHTMLElementStyle::ApplyDeclarations(const std::vector<IQVECSSDeclaration*>& declarations) {
  for (IQVECSSDeclaration* d : declarations) ApplyDeclaration(d);
}

void QVEHTMLElementStyle::ApplyFontValues(const QVECSSFontValues& v) {
  const QVECSSLength before = font.fontSize;
  if (!v.families.empty()) {
    font.fontFamilies = v.families;
    // The CSS reader resolves nothing; ResolveFontFamilies fills the list.
    font.resolvedFonts.clear();
  }
  Take(&font.fontSize, v.size);
  Take(&font.lineHeight, v.lineHeight);
  TakeCode(&font.fontStyle, v.style);
  TakeCode(&font.fontVariant, v.variant);
  TakeCode(&font.fontWeight, v.weight);
  if (font.fontSize.unit == QVE_CSS_UNIT_UNSET || font.fontSize.unit == kPx) return;
  double reference = GetParentFontSize();
  if (font.fontSize.unit == QVE_CSS_UNIT_REM) {
    // The first element's rem counts from the default size, not itself.
    reference = root && root != this ? GetRootFontSize() : QVE_GetDefaultFontSize();
  }
  const double px = ToPx(font.fontSize, reference);
  if (std::isfinite(px)) {
    font.fontSize = Length(px, kPx);
  } else {
    font.fontSize = before;
  }
}

void QVEHTMLElementStyle::ApplyDeclaration(IQVECSSDeclaration* d) {
  if (!d) return;
  // Only the accessor of a declaration's own group answers; ask just that one.
  const int32_t group = d->GetGroup();
  if (const QVECSSFontValues* v = group == QVE_CSS_GROUP_FONT ? d->GetFontValues() : nullptr)
    ApplyFontValues(*v);
  if (const QVECSSTextValues* v = group == QVE_CSS_GROUP_TEXT ? d->GetTextValues() : nullptr) {
    QVECSSTextValues clean = *v;
    for (QVECSSLength* l :
         {&clean.textIndent, &clean.sorvelTextIndent, &clean.wordSpacing, &clean.letterSpacing,
          &clean.sorvelTextDecorationWidth, &clean.textShadow.offsetX, &clean.textShadow.offsetY,
          &clean.textShadow.blur}) {
      if (!Finite(*l)) l->Reset();
    }
    text.Merge(&clean);
  }
  if (const QVECSSTextEmphasisValues* v =
          group == QVE_CSS_GROUP_TEXT_EMPHASIS ? d->GetTextEmphasisValues() : nullptr) {
    if (v->textEmphasisStyle.kind != -1) textEmphasis.textEmphasisStyle = v->textEmphasisStyle;
    Take(&textEmphasis.textEmphasisColor, v->textEmphasisColor);
    if (v->textEmphasisPosition.vertical != -1 || v->textEmphasisPosition.horizontal != -1) {
      textEmphasis.textEmphasisPosition = v->textEmphasisPosition;
    }
  }
  if (const QVECSSRubyValues* v = group == QVE_CSS_GROUP_RUBY ? d->GetRubyValues() : nullptr) {
    TakeCode(&ruby.align, v->align);
    if (v->position != 0) ruby.position = v->position;
  }
  if (const QVECSSMarginValues* v =
          group == QVE_CSS_GROUP_MARGIN ? d->GetMarginValues() : nullptr) {
    Take(&marginLeft, v->left);
    Take(&marginRight, v->right);
    Take(&marginTop, v->top);
    Take(&marginBottom, v->bottom);
  }
  if (const QVECSSListValues* v = group == QVE_CSS_GROUP_LIST ? d->GetListValues() : nullptr) {
    TakeCode(&list.type, v->type);
    if (v->markerChar > 0) list.markerChar = v->markerChar;
    if (v->start > 0) list.start = v->start;
    TakeCode(&list.position, v->position);
    if (v->image.kind != -1) list.image = v->image;
    Take(&list.imageWidth, v->imageWidth);
    Take(&list.imageHeight, v->imageHeight);
  }
  if (const QVECSSBorderValues* v =
          group == QVE_CSS_GROUP_BORDER ? d->GetBorderValues() : nullptr) {
    const QVECSSBorderSide* from[] = {&v->left, &v->right, &v->top, &v->bottom};
    QVECSSBorderSide* to[] = {&borderLeft, &borderRight, &borderTop, &borderBottom};
    for (int i = 0; i < 4; ++i) {
      Take(&to[i]->color, from[i]->color);
      TakeCode(&to[i]->style, from[i]->style);
      Take(&to[i]->width, from[i]->width);
    }
  }
  if (const QVECSSBorderRadiusValues* v =
          group == QVE_CSS_GROUP_BORDER_RADIUS ? d->GetBorderRadiusValues() : nullptr) {
    const QVECSSBorderCorner* from[] = {&v->topLeft, &v->topRight, &v->bottomRight, &v->bottomLeft};
    QVECSSBorderCorner* to[] = {&radiusTopLeft, &radiusTopRight, &radiusBottomRight,
                                &radiusBottomLeft};
    for (int i = 0; i < 4; ++i) {
      Take(&to[i]->horizontal, from[i]->horizontal);
      Take(&to[i]->vertical, from[i]->vertical);
    }
  }
  if (const QVECSSBorderImageValues* v =
          group == QVE_CSS_GROUP_BORDER_IMAGE ? d->GetBorderImageValues() : nullptr) {
    if (v->source.kind != -1) {
      borderImageKind = v->source.kind;
      borderImageSource = v->source.url;
    }
    for (int i = 0; i < 4; ++i) {
      if (v->slices[i].kind != -1) borderImageSlices[i] = v->slices[i];
    }
    TakeCode(&borderImageRepeatH, v->repeatX);
    TakeCode(&borderImageRepeatV, v->repeatY);
  }
  if (const QVECSSBorderLengthValues* v =
          group == QVE_CSS_GROUP_BORDER_LENGTH ? d->GetBorderLengthValues() : nullptr) {
    Take(&borderLengthTopLeft, v->topLeft);
    Take(&borderLengthTopRight, v->topRight);
    Take(&borderLengthBottomLeft, v->bottomLeft);
    Take(&borderLengthBottomRight, v->bottomRight);
    Take(&borderLengthLeftTop, v->leftTop);
    Take(&borderLengthLeftBottom, v->leftBottom);
    Take(&borderLengthRightTop, v->rightTop);
    Take(&borderLengthRightBottom, v->rightBottom);
  }
  if (const QVECSSBoxShadowValues* v =
          group == QVE_CSS_GROUP_BOX_SHADOW ? d->GetBoxShadowValues() : nullptr) {
    boxShadowInset = v->inset ? 1 : 0;
    Take(&boxShadowH, v->offsetX);
    Take(&boxShadowV, v->offsetY);
    Take(&boxShadowBlur, v->blur);
    Take(&boxShadowSpread, v->spread);
    Take(&boxShadowColor, v->color);
  }
  if (const QVECSSVisualValues* v =
          group == QVE_CSS_GROUP_VISUAL ? d->GetVisualValues() : nullptr) {
    TakeCode(&floatValue, v->floatValue);
    TakeCode(&clear, v->clear);
    TakeCode(&display, v->display);
    TakeCode(&overflow, v->overflow);
    TakeCode(&tableLayout, v->tableLayout);
    if (v->clip.kind != -1) {
      const QVECSSLengthValue* edges[] = {&v->clip.top, &v->clip.right, &v->clip.bottom,
                                          &v->clip.left};
      bool finite = true;
      for (const QVECSSLengthValue* e : edges) finite = finite && Finite(e->length);
      if (finite) clip = v->clip;
    }
    if (v->verticalAlign != -1 &&
        (v->verticalAlign != kQVECSSVerticalAlignLength || Finite(v->verticalAlignLength))) {
      verticalAlign.kind = v->verticalAlign;
      verticalAlign.length = v->verticalAlignLength;
    }
    if (v->zIndexKind != -1) {
      zIndexKind = v->zIndexKind;
      zIndex = v->zIndex;
    }
    TakeCode(&dropCapsStyle, v->dropCapsStyle);
    if (v->bleed != 0) bleed = v->bleed;
    TakeCode(&hangingStyle, v->hangingStyle);
  }
  if (const QVECSSRectSizeValues* v =
          group == QVE_CSS_GROUP_RECT_SIZE ? d->GetRectSizeValues() : nullptr) {
    Take(&width, v->width);
    Take(&height, v->height);
    Take(&maxWidth, v->maxWidth);
    Take(&maxHeight, v->maxHeight);
    Take(&minWidth, v->minWidth);
    Take(&minHeight, v->minHeight);
  }
  if (const QVECSSBackgroundValues* v =
          group == QVE_CSS_GROUP_BACKGROUND ? d->GetBackgroundValues() : nullptr) {
    Take(&backgroundColor, v->color);
    if (v->image.kind != -1) {
      backgroundImageKind = v->image.kind;
      backgroundImage = v->image.url;
    }
    if (IsSet(v->positionX) && IsSet(v->positionY)) {
      backgroundPositionX = v->positionX;
      backgroundPositionY = v->positionY;
    }
    TakeCode(&backgroundRepeat, v->repeat);
    TakeCode(&backgroundAttachment, v->attachment);
    if (v->sizeMode != -1 && Finite(v->sizeWidth.length) && Finite(v->sizeHeight.length)) {
      backgroundSizeKind = v->sizeMode;
      backgroundSizeWidth = v->sizeWidth;
      backgroundSizeHeight = v->sizeHeight;
    }
  }
  if (const QVECSSPaddingValues* v =
          group == QVE_CSS_GROUP_PADDING ? d->GetPaddingValues() : nullptr) {
    Take(&paddingLeft, v->left);
    Take(&paddingRight, v->right);
    Take(&paddingTop, v->top);
    Take(&paddingBottom, v->bottom);
  }
  if (const QVECSSTableValues* v = group == QVE_CSS_GROUP_TABLE ? d->GetTableValues() : nullptr) {
    if ((v->borderSpacingH.unit != 0 || v->borderSpacingV.unit != 0) && Finite(v->borderSpacingH) &&
        Finite(v->borderSpacingV)) {
      table.borderSpacingH = v->borderSpacingH;
      table.borderSpacingV = v->borderSpacingV;
    }
    TakeCode(&table.borderCollapse, v->borderCollapse);
    TakeCode(&table.captionSide, v->captionSide);
    TakeCode(&table.emptyCells, v->emptyCells);
  }
  if (const QVECSSPositioningValues* v =
          group == QVE_CSS_GROUP_POSITIONING ? d->GetPositioningValues() : nullptr) {
    TakeCode(&position, v->position);
    Take(&top, v->top);
    Take(&right, v->right);
    Take(&bottom, v->bottom);
    Take(&left, v->left);
    if (!v->polygonLeft.empty()) polygonLeft = v->polygonLeft;
    if (!v->polygonRight.empty()) polygonRight = v->polygonRight;
  }
  if (const QVECSSTransformValues* v =
          group == QVE_CSS_GROUP_TRANSFORM ? d->GetTransformValues() : nullptr) {
    if (!v->transforms.empty()) transforms = v->transforms;
    if (v->transformStyle != 0) transformStyle = v->transformStyle;
    if (IsSet(v->transformOriginX) && IsSet(v->transformOriginY)) {
      transformOriginX = v->transformOriginX;
      transformOriginY = v->transformOriginY;
    }
    Take(&perspective, v->perspective);
    if (IsSet(v->perspectiveOriginX) && IsSet(v->perspectiveOriginY)) {
      perspectiveOriginX = v->perspectiveOriginX;
      perspectiveOriginY = v->perspectiveOriginY;
    }
    if (v->backfaceVisibility != 0) backfaceVisibility = v->backfaceVisibility;
  }
  if (const QVECSSDivideValues* v =
          group == QVE_CSS_GROUP_DIVIDE ? d->GetDivideValues() : nullptr) {
    TakeCode(&divideType, v->type);
    TakeCode(&divideStyle, v->style);
    TakeCode(&divideLineStyle, v->lineStyle);
    Take(&divideLineColor, v->lineColor);
    Take(&divideLineWidth, v->lineWidth);
    if (v->ratio > 0 && std::isfinite(v->ratio)) divideRatio = v->ratio;
  }
  if (const QVECSSPageBreakValues* v =
          group == QVE_CSS_GROUP_PAGE_BREAK ? d->GetPageBreakValues() : nullptr) {
    TakeCode(&pageBreakBefore, v->before);
    TakeCode(&pageBreakInside, v->inside);
    TakeCode(&pageBreakAfter, v->after);
  }
}

// --- Resolution ---

void QVEHTMLElementStyle::ResolveInherit() {
  if (!parent) return;
  const QVEHTMLElementStyle& p = *parent;
  for (auto [own, theirs] : {std::pair{&marginLeft, &p.marginLeft},
                             {&marginRight, &p.marginRight},
                             {&marginTop, &p.marginTop},
                             {&marginBottom, &p.marginBottom},
                             {&paddingLeft, &p.paddingLeft},
                             {&paddingRight, &p.paddingRight},
                             {&paddingTop, &p.paddingTop},
                             {&paddingBottom, &p.paddingBottom},
                             {&width, &p.width},
                             {&height, &p.height},
                             {&maxWidth, &p.maxWidth},
                             {&maxHeight, &p.maxHeight},
                             {&minWidth, &p.minWidth},
                             {&minHeight, &p.minHeight},
                             {&top, &p.top},
                             {&bottom, &p.bottom},
                             {&left, &p.left},
                             {&right, &p.right},
                             {&radiusTopLeft.horizontal, &p.radiusTopLeft.horizontal},
                             {&radiusTopLeft.vertical, &p.radiusTopLeft.vertical},
                             {&radiusTopRight.horizontal, &p.radiusTopRight.horizontal},
                             {&radiusTopRight.vertical, &p.radiusTopRight.vertical},
                             {&radiusBottomRight.horizontal, &p.radiusBottomRight.horizontal},
                             {&radiusBottomRight.vertical, &p.radiusBottomRight.vertical},
                             {&radiusBottomLeft.horizontal, &p.radiusBottomLeft.horizontal},
                             {&radiusBottomLeft.vertical, &p.radiusBottomLeft.vertical}}) {
    Inherit(own, *theirs, TripleInherits);
  }
  for (auto [own, theirs] : {std::pair{&borderLeft, &p.borderLeft},
                             {&borderRight, &p.borderRight},
                             {&borderTop, &p.borderTop},
                             {&borderBottom, &p.borderBottom}}) {
    Inherit(&own->color, theirs->color, [](const QVECSSColorValue& c) { return c.kind == 1; });
    Inherit(&own->style, theirs->style, [](int32_t s) { return s == 10; });
    Inherit(&own->width, theirs->width,
            [](const QVECSSBorderWidthValue& w) { return w.kind == 4; });
  }
  if (borderImageKind == 1 && p.borderImageKind != 1) {
    borderImageKind = p.borderImageKind;
    borderImageSource = p.borderImageSource;
  }
  for (int i = 0; i < 4; ++i) {
    Inherit(&borderImageSlices[i], p.borderImageSlices[i],
            [](const QVEHTMLBorderImageSlice& s) { return s.kind == 2; });
  }
  Inherit(&borderImageRepeatH, p.borderImageRepeatH, [](int32_t r) { return r == 4; });
  Inherit(&borderImageRepeatV, p.borderImageRepeatV, [](int32_t r) { return r == 4; });

  // The inset flag has no inherit marker of its own: it follows the shadow
  // only when the element's box-shadow says inherit.
  if (boxShadowH.kind == 2 && boxShadowV.kind == 2 && boxShadowBlur.kind == 2 &&
      boxShadowSpread.kind == 2) {
    boxShadowInset = p.boxShadowInset;
  }
  for (auto [own, theirs] : {std::pair{&boxShadowH, &p.boxShadowH},
                             {&boxShadowV, &p.boxShadowV},
                             {&boxShadowBlur, &p.boxShadowBlur},
                             {&boxShadowSpread, &p.boxShadowSpread}}) {
    Inherit(own, *theirs, TripleInherits);
  }

  Inherit(&floatValue, p.floatValue, [](int32_t v) { return v == 3; });
  Inherit(&clear, p.clear, [](int32_t v) { return v == 4; });
  Inherit(&display, p.display, [](int32_t v) { return v == 3; });
  Inherit(&overflow, p.overflow, [](int32_t v) { return v == 4; });
  Inherit(&tableLayout, p.tableLayout, [](int32_t v) { return v == 2; });
  Inherit(&clip, p.clip, [](const QVECSSClipValue& c) { return c.kind == 2; });
  Inherit(&verticalAlign, p.verticalAlign, [](const QVECSSLengthValue& v) { return v.kind == 10; });
  if (zIndexKind == 2 && p.zIndexKind != 2) {
    zIndexKind = p.zIndexKind;
    zIndex = p.zIndex;
  }

  // Background values take the parent's whatever it holds.
  if (backgroundColor.kind == 1) backgroundColor = p.backgroundColor;
  if (backgroundImageKind == 1) {
    backgroundImageKind = p.backgroundImageKind;
    backgroundImage = p.backgroundImage;
  }
  if (backgroundPositionX.kind == 2 && backgroundPositionY.kind == 2) {
    backgroundPositionX = p.backgroundPositionX;
    backgroundPositionY = p.backgroundPositionY;
  }
  if (backgroundRepeat == 4) backgroundRepeat = p.backgroundRepeat;
  if (backgroundAttachment == 2) backgroundAttachment = p.backgroundAttachment;
  if (backgroundSizeKind == 0 && backgroundSizeWidth.kind == 2 && backgroundSizeHeight.kind == 2) {
    backgroundSizeKind = p.backgroundSizeKind;
    backgroundSizeWidth = p.backgroundSizeWidth;
    backgroundSizeHeight = p.backgroundSizeHeight;
  }

  Inherit(&position, p.position, [](int32_t v) { return v == 6; });
  Inherit(&pageBreakBefore, p.pageBreakBefore, [](int32_t v) { return v == 3; });
  Inherit(&pageBreakInside, p.pageBreakInside, [](int32_t v) { return v == 3; });
  Inherit(&pageBreakAfter, p.pageBreakAfter, [](int32_t v) { return v == 3; });
}

void QVEHTMLElementStyle::ResolveFontFamilies(IQVFontEngineLite* fontEngine) {
  if (!fontEngine || font.fontFamilies.empty()) return;
  font.resolvedFonts.clear();
  const int32_t flags = CalcFontStyleFlags(font.fontStyle, font.fontWeight);
  const bool bold = (flags & 1) != 0;
  const bool italic = (flags & 2) != 0;
  for (const UnicodeString& name : font.fontFamilies) {
    if (name.GetLength() == 0) continue;
    // The book's own fonts and the host's registered ones first; then the
    // families installed on the machine, generic ones included, in the
    // face of the element's weight and style.
    if (const QV_FONT_DATA_ENTRY* data = fontEngine->FindFontData(name.GetBuffer(), flags)) {
      font.resolvedFonts.push_back(
          QVEHTMLResolvedFont{QVE_HTML_FONT_DATA, reinterpret_cast<uintptr_t>(data)});
      continue;
    }
    const wchar_t* path = fontEngine->FindFontFile(name.GetBuffer(), flags);
    if (!path || !*path) {
      path = QVSystemFonts::ResolveFamily(
          name.GetBuffer(), bold ? QVSystemFonts::kBold : QVSystemFonts::kRegular, italic);
    }
    if (!path || !*path) continue;
    bool seen = false;
    for (const QVEHTMLResolvedFont& f : font.resolvedFonts) {
      if (f.kind == QVE_HTML_FONT_FILE &&
          std::wcscmp(reinterpret_cast<const wchar_t*>(static_cast<uintptr_t>(f.value)), path) ==
              0) {
        seen = true;
        break;
      }
    }
    if (!seen) {
      font.resolvedFonts.push_back(
          QVEHTMLResolvedFont{QVE_HTML_FONT_FILE, reinterpret_cast<uintptr_t>(path)});
    }
  }
}

// --- Queries ---

double QVEHTMLElementStyle::GetParentFontSize() const { return FontSizeOf(parent); }

double QVEHTMLElementStyle::GetRootFontSize() const { return FontSizeOf(root); }

bool QVEHTMLElementStyle::HasVisibleBox() const {
  if (backgroundColor.kind == 0) return true;
  for (const QVECSSBorderSide* side : {&borderLeft, &borderRight, &borderTop, &borderBottom}) {
    if (QVEHTMLIsBorderSideVisible(*side)) return true;
  }
  return text.whiteSpace == 2 || text.whiteSpace == 3;
}

bool QVEHTMLElementStyle::HasInlineSpacing() const {
  for (const QVECSSLengthValue* side : {&marginLeft, &marginRight, &paddingLeft, &paddingRight}) {
    if (side->kind == 1 && side->length.value != 0) return true;
  }
  return false;
}

double QVEHTMLAbsoluteFontSizePx(const QVEHTMLElementStyle& element) {
  const QVECSSLength& size = element.font.fontSize;
  if (!AbsoluteUnit(size.unit)) return 0;
  const double px = ToPx(size, 0);
  return std::isfinite(px) ? px : 0;
}
