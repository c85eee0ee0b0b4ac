#include "Engine/Epub/Css/Header/QVECSSFontDecl.h"

#include <string>

#include "Engine/Epub/Css/CssDeclUtil.h"

namespace {

using qve_css::IsBlank;
using qve_css::Word;
using namespace QVECSSLexer;

// Where a number or keyword of a font property may end.
bool EndsFontValue(char c) {
  return c == '\0' || IsBlank(c) || c == '!' || c == '/' || c == ';' || c == '}';
}

bool IsFontWeightNumber(int32_t v) { return v >= 100 && v <= 900 && v % 100 == 0; }

// font-style and font-variant: the code of a keyword of table, -1 for
// "inherit"; any other word fails.
const char* ReadFontKeyword(const char* text, QVECSSKeywordTable table, int32_t* out) {
  Word w(text);
  if (!w.Read()) return nullptr;
  *out = w.Code(table);
  if (*out < 0 && !w.Is(QVE_KEYWORD_INHERIT)) return nullptr;
  return w.end;
}

}  // namespace

const char* QVECSSFontDecl::Parse(const char* text, int32_t propertyId) {
  if (!text) return nullptr;
  switch (propertyId) {
    case QVE_CSS_PROP_LINE_HEIGHT:
      return ParseLineHeight(text);
    case QVE_CSS_PROP_FONT:
      return ParseFontShorthand(text);
    case QVE_CSS_PROP_FONT_FAMILY:
      return ParseFontFamily(text);
    case QVE_CSS_PROP_FONT_SIZE:
      return ParseFontSize(text);
    case QVE_CSS_PROP_FONT_STYLE:
      return ParseFontStyle(text);
    case QVE_CSS_PROP_FONT_VARIANT:
      return ParseFontVariant(text);
    case QVE_CSS_PROP_FONT_WEIGHT:
      return ParseFontWeight(text);
    default:
      return nullptr;
  }
}

const char* QVECSSFontDecl::ParseFontStyle(const char* text) {
  return ReadFontKeyword(text, QVE_KW_FONT_STYLE, &values_.style);
}

const char* QVECSSFontDecl::ParseFontVariant(const char* text) {
  return ReadFontKeyword(text, QVE_KW_FONT_VARIANT, &values_.variant);
}

const char* QVECSSFontDecl::ParseFontWeight(const char* text) {
  int32_t& weight = values_.weight;
  Word w(text);
  if (w.Read()) {
    weight = w.Code(QVE_KW_FONT_WEIGHT);
    if (weight < 0 && !w.Is(QVE_KEYWORD_INHERIT)) return nullptr;
    return w.end;
  }
  int32_t value = 0;
  const char* p = ReadInteger(text, &value);
  if (!p || !EndsFontValue(*p) || !IsFontWeightNumber(value)) {
    weight = -1;
    return nullptr;
  }
  weight = value;
  return p;
}

const char* QVECSSFontDecl::ParseFontSize(const char* text) {
  QVECSSLength& size = values_.size;
  Word w(text);
  if (w.Read()) {
    const int32_t code = w.Code(QVE_KW_FONT_SIZE);
    size.Reset();
    switch (code) {
      case -1:
        return nullptr;
      case 0:  // larger
        size.value = 120.0;
        size.unit = QVE_CSS_UNIT_PERCENT;
        break;
      case 1:  // smaller
        size.value = 100.0 / 1.2;
        size.unit = QVE_CSS_UNIT_PERCENT;
        break;
      case 2:  // inherit
        break;
      default:
        size.value = code;
        size.unit = QVE_CSS_UNIT_PX;
        break;
    }
    return w.end;
  }
  QVECSSLength length;
  const char* p = ReadLength(text, QVE_CSS_UNIT_PX, true, &length);
  // A size of 0 or less is refused wherever it stands.
  if (!p || !(length.value > 0.0)) {
    size.Reset();
    return nullptr;
  }
  size = length;
  return p;
}

const char* QVECSSFontDecl::ParseLineHeight(const char* text) {
  QVECSSLength& lineHeight = values_.lineHeight;
  Word w(text);
  if (w.Read()) {
    if (w.Is(QVE_KEYWORD_INHERIT)) {
      lineHeight.Reset();
    } else if (w.Is(QVE_KEYWORD_NORMAL)) {
      lineHeight.value = 1.2;
      lineHeight.unit = QVE_CSS_UNIT_NUMBER;
    } else {
      return nullptr;
    }
    return w.end;
  }
  QVECSSLength length;
  const char* p = ReadLength(text, QVE_CSS_UNIT_NUMBER, true, &length);
  if (!p) return nullptr;
  lineHeight = length;
  return p;
}

const char* QVECSSFontDecl::ParseFontFamily(const char* text) {
  std::vector<UnicodeString>& families = values_.families;
  Word first(text);
  if (first.Is(QVE_KEYWORD_INHERIT)) {
    families.clear();
    return first.end;
  }
  uint64_t chars = 0;
  for (const UnicodeString& f : families) chars += f.GetLength();
  // The string reader leaves the name as it was on an empty run, so an empty
  // entry repeats the name before it.
  std::string name;
  const char* p = text;
  for (;;) {
    p = ReadString(p, ";},!", &name);
    if (!p) return nullptr;
    p = SkipBlanksAndComments(p);
    UnicodeString family;
    if (!family.SetUtf8(name.c_str(), name.size())) return nullptr;
    chars += family.GetLength();
    if (families.size() >= kMaxFamilies || chars > kMaxFamilyChars) return nullptr;
    families.push_back(family);
    if (*p == ';' || *p == '}' || *p == '!') return p;
    if (*p != ',') return nullptr;
    p = SkipBlanksAndComments(p + 1);
  }
}

const char* QVECSSFontDecl::ParseFontShorthand(const char* text) {
  QVECSSFontValues& v = values_;
  Word first(text);
  if (first.Read() && first.Code(QVE_KW_SYSTEM_FONT) >= 0) {
    v.families.clear();
    v.resolvedFonts.clear();
    v.size.Reset();
    v.lineHeight.Reset();
    v.style = v.variant = v.weight = -1;
    return first.end;
  }
  bool style = false, variant = false, weight = false;
  const char* p = text;
  for (int32_t pass = 0; pass < 3; ++pass) {
    p = SkipBlanksAndComments(p);
    if (*p == '\0') break;
    const char* q = nullptr;
    if (!style && (q = ParseFontStyle(p))) {
      style = true;
    } else if (!variant && (q = ParseFontVariant(p))) {
      variant = true;
    } else if (!weight && (q = ParseFontWeight(p))) {
      weight = true;
    } else {
      break;
    }
    p = q;
  }
  p = SkipBlanksAndComments(p);
  if (*p != '\0') {
    if (!style) v.style = 0;
    if (!variant) v.variant = 0;
    if (!weight) v.weight = 400;
  }
  p = ParseFontSize(p);
  if (!p) return nullptr;
  p = SkipBlanksAndComments(p);
  if (*p == '/') {
    p = ParseLineHeight(SkipBlanksAndComments(p + 1));
    if (!p) return nullptr;
  } else {
    v.lineHeight.value = 1.2;
    v.lineHeight.unit = QVE_CSS_UNIT_NUMBER;
  }
  return ParseFontFamily(SkipBlanksAndComments(p));
}

IQVECSSDeclaration* QVECSSFontDecl::Clone(QVECSSImportantList* list) {
  return CloneBoundTo(*this, list);
}

void QVECSSFontDecl::Merge(IQVECSSDeclaration* other) {
  if (!CanMerge(other)) return;
  const QVECSSFontValues& o = *other->GetFontValues();
  QVECSSFontValues& v = values_;
  if (!o.families.empty() && Admits(other, QVE_CSS_PROP_FONT_FAMILY)) {
    v.families = o.families;
    v.resolvedFonts = o.resolvedFonts;
  }
  if (o.size.unit != QVE_CSS_UNIT_UNSET && Admits(other, QVE_CSS_PROP_FONT_SIZE)) v.size = o.size;
  if (o.lineHeight.unit != QVE_CSS_UNIT_UNSET && Admits(other, QVE_CSS_PROP_LINE_HEIGHT)) {
    v.lineHeight = o.lineHeight;
  }
  if (o.style != -1 && Admits(other, QVE_CSS_PROP_FONT_STYLE)) v.style = o.style;
  if (o.variant != -1 && Admits(other, QVE_CSS_PROP_FONT_VARIANT)) v.variant = o.variant;
  if (o.weight != -1 && Admits(other, QVE_CSS_PROP_FONT_WEIGHT)) v.weight = o.weight;
}
