#include "Engine/Epub/Css/Header/QVECSSBoxShadowDecl.h"

#include "Engine/Epub/Css/CssDeclUtil.h"

namespace {

using qve_css::IsValueEnd;
using qve_css::Word;
using namespace QVECSSLexer;

const char* ReadShadowLength(const char* text, QVECSSLengthValue* out) {
  return ReadLengthValue(text, false, false, out);
}

// The offsets, then an optional blur and spread (0px when not given).
const char* ReadLengths(const char* text, QVECSSBoxShadowValues* v) {
  QVECSSLengthValue x, y;
  const char* p = ReadShadowLength(text, &x);
  if (!p) return nullptr;
  p = ReadShadowLength(SkipBlanksAndComments(p), &y);
  if (!p) return nullptr;  // a single length
  v->offsetX = x;
  v->offsetY = y;
  const QVECSSLengthValue zero = qve_css::LengthValue(1, qve_css::Pixels(0));
  v->blur = v->spread = zero;
  QVECSSLengthValue blur;
  const char* q = ReadShadowLength(SkipBlanksAndComments(p), &blur);
  if (!q) return p;
  v->blur = blur;
  p = q;
  QVECSSLengthValue spread;
  q = ReadShadowLength(SkipBlanksAndComments(p), &spread);
  if (!q) return p;
  v->spread = spread;
  return q;
}

}  // namespace

const char* QVECSSBoxShadowDecl::Parse(const char* text, int32_t propertyId) {
  if (!text || propertyId != QVE_CSS_PROP_BOX_SHADOW) return nullptr;
  const char* p = ParseShadow(text);
  if (!p) values_ = QVECSSBoxShadowValues();
  return p;
}

const char* QVECSSBoxShadowDecl::ParseShadow(const char* text) {
  QVECSSBoxShadowValues& v = values_;
  Word first(text);
  if (first.Is(QVE_KEYWORD_INHERIT)) {
    v.inset = 0;
    v.offsetX = v.offsetY = v.blur = v.spread = qve_css::InheritLength();
    v.color = qve_css::InheritColor();
    return SkipBlanksAndComments(first.end);
  }
  bool lengths = false, color = false, inset = false;
  int32_t components = 0;
  int32_t insetAt = -1;
  const char* p = text;
  for (;;) {
    p = SkipBlanksAndComments(p);
    if (*p == '\0') return nullptr;
    if (IsValueEnd(*p)) break;
    const char* q = nullptr;
    if (!lengths && (q = ReadLengths(p, &v))) {
      lengths = true;
    } else if (!color && (q = ReadColorValue(p, true, &v.color))) {
      color = true;
    } else if (!inset && Word(p).Is(QVE_KEYWORD_INSET)) {
      q = Word(p).end;
      inset = true;
      v.inset = 1;
      insetAt = components;
    } else {
      return nullptr;
    }
    ++components;
    p = q;
  }
  if (!lengths) return nullptr;
  if (inset && insetAt != 0 && insetAt != components - 1) return nullptr;
  return p;
}

IQVECSSDeclaration* QVECSSBoxShadowDecl::Clone(QVECSSImportantList* list) {
  return CloneBoundTo(*this, list);
}

void QVECSSBoxShadowDecl::Merge(IQVECSSDeclaration* other) {
  if (!CanMerge(other)) return;
  const QVECSSBoxShadowValues& o = *other->GetBoxShadowValues();
  if (important_->Empty()) {
    values_.inset = o.inset;
    if (o.offsetX.kind != -1) values_.offsetX = o.offsetX;
    if (o.offsetY.kind != -1) values_.offsetY = o.offsetY;
    if (o.blur.kind != -1) values_.blur = o.blur;
    if (o.spread.kind != -1) values_.spread = o.spread;
    if (o.color.kind != -1) values_.color = o.color;
    return;
  }
  const bool anyLength =
      o.offsetX.kind != -1 || o.offsetY.kind != -1 || o.blur.kind != -1 || o.spread.kind != -1;
  if (anyLength && Admits(other, QVE_CSS_PROP_BOX_SHADOW)) values_ = o;
}
