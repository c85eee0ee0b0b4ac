#include "Engine/Epub/Css/Header/QVECSSListDecl.h"

#include <string>

#include "Engine/Epub/Css/CssDeclUtil.h"

namespace {

using qve_css::IsValueEnd;
using qve_css::ReadKeywordOrInherit;
using qve_css::Word;
using namespace QVECSSLexer;

// One character, quoted or bare.
const char* ReadMarkerChar(const char* text, int32_t* out) {
  std::string s;
  const char* p = ReadString(text, "!;}", &s);
  if (!p || s.empty()) return nullptr;
  UnicodeString u;
  if (!u.SetUtf8(s.c_str(), s.size()) || u.GetLength() != 1) return nullptr;
  *out = static_cast<int32_t>(u.GetBuffer()[0]);
  return p;
}

}  // namespace

const char* QVECSSListDecl::Parse(const char* text, int32_t propertyId) {
  if (!text) return nullptr;
  QVECSSListValues& v = values_;
  switch (propertyId) {
    case QVE_CSS_PROP_LIST_STYLE:
      return ParseShorthand(text);
    case QVE_CSS_PROP_LIST_STYLE_IMAGE:
      return ReadUrlValue(text, &v.image);
    case QVE_CSS_PROP_LIST_STYLE_POSITION:
      return ReadKeywordOrInherit(text, QVE_KW_LIST_STYLE_POSITION, &v.position);
    case QVE_CSS_PROP_LIST_STYLE_TYPE:
      return ReadKeywordOrInherit(text, QVE_KW_LIST_STYLE_TYPE, &v.type);
    case QVE_CSS_PROP_SORVEL_LIST_IMAGE_WIDTH:
      return ReadLength(text, QVE_CSS_UNIT_PX, false, &v.imageWidth);
    case QVE_CSS_PROP_SORVEL_LIST_IMAGE_HEIGHT:
      return ReadLength(text, QVE_CSS_UNIT_PX, false, &v.imageHeight);
    case QVE_CSS_PROP_SORVEL_LIST_STYLE_CHAR:
      return ReadMarkerChar(text, &v.markerChar);
    case QVE_CSS_PROP_SORVEL_LIST_START: {
      int32_t start = 0;
      const char* p = ReadInteger(text, &start);
      if (!p || start <= 0) return nullptr;
      v.start = start;
      return p;
    }
    default:
      return nullptr;
  }
}

const char* QVECSSListDecl::ParseShorthand(const char* text) {
  QVECSSListValues& v = values_;
  Word first(text);
  if (first.Is(QVE_KEYWORD_INHERIT)) {
    v.type = -1;
    v.markerChar = 0;
    v.start = 1;
    v.position = -1;
    v.image.kind = -1;
    v.image.url.Clear();
    v.imageWidth.Reset();
    v.imageHeight.Reset();
    return first.end;
  }
  bool type = false, image = false, position = false;
  const char* p = text;
  for (;;) {
    p = SkipBlanksAndComments(p);
    if (*p == '\0') return nullptr;
    if (IsValueEnd(*p)) break;
    const char* q = nullptr;
    if (!type && (q = ReadKeywordOrInherit(p, QVE_KW_LIST_STYLE_TYPE, &v.type))) {
      type = true;
    } else if (!image && (q = ReadUrlValue(p, &v.image))) {
      image = true;
    } else if (!position &&
               (q = ReadKeywordOrInherit(p, QVE_KW_LIST_STYLE_POSITION, &v.position))) {
      position = true;
    } else {
      return nullptr;
    }
    p = q;
  }
  if (!type) v.type = 1;
  if (!image) {
    v.image.kind = -1;
    v.image.url.Clear();
  }
  if (!position) v.position = 1;
  return p;
}

IQVECSSDeclaration* QVECSSListDecl::Clone(QVECSSImportantList* list) {
  return CloneBoundTo(*this, list);
}

void QVECSSListDecl::Merge(IQVECSSDeclaration* other) {
  if (!CanMerge(other)) return;
  const QVECSSListValues& o = *other->GetListValues();
  QVECSSListValues& v = values_;
  if (o.type != -1 && Admits(other, QVE_CSS_PROP_LIST_STYLE_TYPE)) v.type = o.type;
  if (o.markerChar > 0 && Admits(other, QVE_CSS_PROP_SORVEL_LIST_STYLE_CHAR))
    v.markerChar = o.markerChar;
  if (o.start > 0 && Admits(other, QVE_CSS_PROP_SORVEL_LIST_START)) v.start = o.start;
  if (o.position != -1 && Admits(other, QVE_CSS_PROP_LIST_STYLE_POSITION)) v.position = o.position;
  if (o.image.kind != -1 && Admits(other, QVE_CSS_PROP_LIST_STYLE_IMAGE)) v.image = o.image;
  if (o.imageWidth.unit != QVE_CSS_UNIT_UNSET &&
      Admits(other, QVE_CSS_PROP_SORVEL_LIST_IMAGE_WIDTH)) {
    v.imageWidth = o.imageWidth;
  }
  if (o.imageHeight.unit != QVE_CSS_UNIT_UNSET &&
      Admits(other, QVE_CSS_PROP_SORVEL_LIST_IMAGE_HEIGHT)) {
    v.imageHeight = o.imageHeight;
  }
}
