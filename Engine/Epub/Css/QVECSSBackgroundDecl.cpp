#include "Engine/Epub/Css/Header/QVECSSBackgroundDecl.h"

#include "Engine/Epub/Css/CssDeclUtil.h"

namespace {

using qve_css::AtValueEnd;
using qve_css::Percent;
using qve_css::Word;
using namespace QVECSSLexer;

QVECSSLengthValue PercentValue(double value) { return qve_css::LengthValue(1, Percent(value)); }

// background-position: one or two tokens into x and y.
const char* ReadPosition(const char* text, QVECSSLengthValue* x, QVECSSLengthValue* y) {
  x->Reset();
  y->Reset();
  const char* p;
  Word first(text);
  if (first.Read()) {
    if (first.Is(QVE_KEYWORD_INHERIT)) {
      *x = *y = qve_css::InheritLength();
      return first.end;
    }
    const int32_t keyword = QVECSSKeywords::FindPositionKeyword(first.text);
    if (keyword == qve_css::kPositionCenter) {
      *x = *y = PercentValue(50);
    } else if (!qve_css::ReadEdgeKeyword(keyword, x, y)) {
      return nullptr;  // "middle" too
    }
    p = first.end;
  } else {
    QVECSSLength length;
    p = ReadLength(text, QVE_CSS_UNIT_PX, true, &length);
    if (!p) return nullptr;
    *x = qve_css::LengthValue(1, length);
  }
  if (AtValueEnd(&p)) {
    if (x->kind == -1) *x = PercentValue(50);
    if (y->kind == -1) *y = PercentValue(50);
    return p;
  }
  Word second(p);
  if (second.Read()) {
    const int32_t keyword = QVECSSKeywords::FindPositionKeyword(second.text);
    if (keyword == qve_css::kPositionCenter) {
      if (y->kind == -1) {
        *y = PercentValue(50);
      } else if (x->kind == -1) {
        *x = PercentValue(50);
      }
    } else if (!qve_css::ReadEdgeKeyword(keyword, x, y)) {
      return nullptr;
    }
    return second.end;
  }
  QVECSSLength length;
  p = ReadLength(p, QVE_CSS_UNIT_PX, true, &length);
  if (!p) return nullptr;
  *y = qve_css::LengthValue(1, length);
  return p;
}

// background-size: a keyword, or one or two lengths.
const char* ReadSize(const char* text, QVECSSBackgroundValues* v) {
  Word w(text);
  if (w.Is(QVE_KEYWORD_INHERIT)) {
    v->sizeMode = 0;
    v->sizeWidth = v->sizeHeight = qve_css::InheritLength();
    return w.end;
  }
  if (w.Is(QVE_KEYWORD_CONTAIN) || w.Is(QVE_KEYWORD_COVER)) {
    v->sizeMode = w.Is(QVE_KEYWORD_CONTAIN) ? 1 : 2;
    return w.end;
  }
  QVECSSLengthValue width;
  const char* p = ReadLengthValue(text, true, false, &width);
  if (!p) return nullptr;
  v->sizeMode = 0;
  v->sizeWidth = width;
  if (AtValueEnd(&p)) {
    v->sizeHeight = width;
    return p;
  }
  QVECSSLengthValue height;
  p = ReadLengthValue(p, true, false, &height);
  if (!p) return nullptr;
  v->sizeHeight = height;
  return p;
}

}  // namespace

const char* QVECSSBackgroundDecl::Parse(const char* text, int32_t propertyId) {
  if (!text) return nullptr;
  QVECSSBackgroundValues& v = values_;
  switch (propertyId) {
    case QVE_CSS_PROP_BACKGROUND:
      return ParseShorthand(text);
    case QVE_CSS_PROP_BACKGROUND_ATTACHMENT:
      return qve_css::ReadKeyword(text, QVE_KW_BACKGROUND_ATTACHMENT, &v.attachment);
    case QVE_CSS_PROP_BACKGROUND_COLOR:
      return ReadColorValue(text, true, &v.color);
    case QVE_CSS_PROP_BACKGROUND_IMAGE:
      return ReadUrlValue(text, &v.image);
    case QVE_CSS_PROP_BACKGROUND_POSITION:
      return ReadPosition(text, &v.positionX, &v.positionY);
    case QVE_CSS_PROP_BACKGROUND_REPEAT:
      return qve_css::ReadKeyword(text, QVE_KW_BACKGROUND_REPEAT, &v.repeat);
    case QVE_CSS_PROP_BACKGROUND_SIZE:
      return ReadSize(text, &v);
    default:
      return nullptr;
  }
}

const char* QVECSSBackgroundDecl::ParseShorthand(const char* text) {
  QVECSSBackgroundValues& v = values_;
  Word first(text);
  if (first.Is(QVE_KEYWORD_INHERIT)) {
    v.color = qve_css::InheritColor();
    v.image.kind = 1;
    v.image.url.Clear();
    v.positionX = v.positionY = qve_css::InheritLength();
    v.repeat = 4;
    v.attachment = 2;
    v.sizeMode = 0;
    v.sizeWidth = v.sizeHeight = qve_css::InheritLength();
    return first.end;
  }
  bool color = false, image = false, repeat = false, attachment = false, position = false;
  const char* p = text;
  for (;;) {
    p = SkipBlanksAndComments(p);
    if (*p == '\0') return nullptr;
    if (qve_css::IsValueEnd(*p)) break;
    const char* q = nullptr;
    if (!color && (q = ReadColorValue(p, true, &v.color))) {
      color = true;
    } else if (!image && (q = ReadUrlValue(p, &v.image))) {
      image = true;
    } else if (!repeat && (q = qve_css::ReadKeyword(p, QVE_KW_BACKGROUND_REPEAT, &v.repeat))) {
      repeat = true;
    } else if (!attachment &&
               (q = qve_css::ReadKeyword(p, QVE_KW_BACKGROUND_ATTACHMENT, &v.attachment))) {
      attachment = true;
    } else if (!position && (q = ReadPosition(p, &v.positionX, &v.positionY))) {
      position = true;
    } else {
      return nullptr;
    }
    p = q;
  }
  if (!color) {
    v.color.kind = 0;
    v.color.color = QVARGB{0, 255, 255, 255};
  }
  if (!image) {
    v.image.kind = -1;
    v.image.url.Clear();
  }
  if (!repeat) v.repeat = 3;
  if (!attachment) v.attachment = 0;
  if (!position) v.positionX = v.positionY = PercentValue(0);
  return p;
}

IQVECSSDeclaration* QVECSSBackgroundDecl::Clone(QVECSSImportantList* list) {
  return CloneBoundTo(*this, list);
}

void QVECSSBackgroundDecl::Merge(IQVECSSDeclaration* other) {
  if (!CanMerge(other)) return;
  const QVECSSBackgroundValues& o = *other->GetBackgroundValues();
  QVECSSBackgroundValues& v = values_;
  if (o.color.kind != -1 && Admits(other, QVE_CSS_PROP_BACKGROUND_COLOR)) v.color = o.color;
  if (o.image.kind != -1 && Admits(other, QVE_CSS_PROP_BACKGROUND_IMAGE)) v.image = o.image;
  if (o.positionX.kind != -1 && o.positionY.kind != -1 &&
      Admits(other, QVE_CSS_PROP_BACKGROUND_POSITION)) {
    v.positionX = o.positionX;
    v.positionY = o.positionY;
  }
  if (o.repeat != -1 && Admits(other, QVE_CSS_PROP_BACKGROUND_REPEAT)) v.repeat = o.repeat;
  if (o.attachment != -1 && Admits(other, QVE_CSS_PROP_BACKGROUND_ATTACHMENT))
    v.attachment = o.attachment;
  if (o.sizeMode != -1 && Admits(other, QVE_CSS_PROP_BACKGROUND_SIZE)) {
    v.sizeMode = o.sizeMode;
    v.sizeWidth = o.sizeWidth;
    v.sizeHeight = o.sizeHeight;
  }
}
