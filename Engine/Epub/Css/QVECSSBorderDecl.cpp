#include "Engine/Epub/Css/Header/QVECSSBorderDecl.h"

#include "Engine/Epub/Css/CssDeclUtil.h"

namespace {

using qve_css::AtValueEnd;
using qve_css::IsValueEnd;
using qve_css::Word;
using namespace QVECSSLexer;

// ------------------------------------------------------------------ sides

// border, border-top ... border-left: width, style and colour in any order.
const char* ReadSide(const char* text, QVECSSBorderSide* side) {
  Word first(text);
  if (first.Is(QVE_KEYWORD_INHERIT)) {
    side->style = 10;
    side->color = qve_css::InheritColor();
    side->width.Reset();
    side->width.kind = 4;
    return first.end;
  }
  qve_css::LineParts seen;
  const char* p =
      qve_css::ReadLineParts(text, true, &side->width, &side->style, &side->color, &seen);
  if (!p) return nullptr;
  if (!seen.width) side->width.kind = 1;  // medium; the length stays as it was
  if (!seen.style) side->style = 0;
  if (!seen.color) side->color = qve_css::OpaqueBlack();
  return p;
}

const char* ReadStyleValue(const char* text, int32_t* out) { return ReadBorderStyle(text, out); }
const char* ReadWidthValue(const char* text, QVECSSBorderWidthValue* out) {
  return ReadBorderWidth(text, out);
}
const char* ReadColorOrTransparent(const char* text, QVECSSColorValue* out) {
  return ReadColorValue(text, true, out);
}

// --------------------------------------------------------------- corners

const char* ReadRadius(const char* text, QVECSSLengthValue* out) {
  return ReadLengthValue(text, false, false, out);
}

// border-top-left-radius and the other three: one or two radii.
const char* ReadCorner(const char* text, QVECSSBorderCorner* corner) {
  Word first(text);
  if (first.Is(QVE_KEYWORD_INHERIT)) {
    corner->horizontal = corner->vertical = qve_css::InheritLength();
    return first.end;
  }
  const char* p = text;
  if (AtValueEnd(&p)) return p;
  QVECSSLengthValue h;
  p = ReadRadius(p, &h);
  if (!p) return nullptr;
  corner->horizontal = h;
  if (AtValueEnd(&p) || *p == '\0') {
    corner->vertical = h;
    return p;
  }
  QVECSSLengthValue v;
  p = ReadRadius(p, &v);
  if (!p) return nullptr;
  corner->vertical = v;
  return p;
}

// border-radius: a series of horizontal radii, then after '/' the vertical.
const char* ReadRadii(const char* text, QVECSSBorderRadiusValues* r) {
  QVECSSBorderCorner* corners[4] = {&r->topLeft, &r->topRight, &r->bottomRight, &r->bottomLeft};
  Word first(text);
  if (first.Is(QVE_KEYWORD_INHERIT)) {
    for (QVECSSBorderCorner* c : corners) c->horizontal = c->vertical = qve_css::InheritLength();
    return first.end;
  }
  bool vertical = false;
  int32_t n = 0;
  const char* p = text;
  for (;;) {
    p = SkipBlanksAndComments(p);
    if (*p == '\0' || IsValueEnd(*p)) break;
    if (*p == '/') {
      if (vertical) return nullptr;
      vertical = true;
      n = 0;
      ++p;
      continue;
    }
    QVECSSLengthValue value;
    p = ReadRadius(p, &value);
    if (!p) return nullptr;
    auto set = [&](QVECSSBorderCorner* c) { (vertical ? c->vertical : c->horizontal) = value; };
    switch (n % 4) {
      case 0:
        for (QVECSSBorderCorner* c : corners) set(c);
        break;
      case 1:
        set(&r->topRight);
        set(&r->bottomLeft);
        break;
      case 2:
        set(&r->bottomRight);
        break;
      default:
        set(&r->bottomLeft);
        break;
    }
    ++n;
  }
  if (!vertical) {
    for (QVECSSBorderCorner* c : corners) c->vertical = c->horizontal;
  }
  return p;
}

// ----------------------------------------------------------- border image

// One slice value: an integer with an optional '%', or "inherit".
const char* ReadSlice(const char* text, QVECSSBorderImageSlice* out) {
  Word w(text);
  if (w.Read()) {
    if (!w.Is(QVE_KEYWORD_INHERIT)) return nullptr;
    out->kind = 2;
    out->value = -1;
    return w.end;
  }
  int32_t value = 0;
  const char* p = ReadInteger(text, &value);
  if (!p) return nullptr;
  out->value = value;
  out->kind = 0;
  if (*p == '%') {
    out->kind = 1;
    ++p;
  }
  return p;
}

// One to four slices by the four-value rule; the slices end before the first
// token that is not a slice value.
const char* ReadSlices(const char* text, QVECSSBorderImageSlice* slices) {
  QVECSSBorderImageSlice& top = slices[0];
  QVECSSBorderImageSlice& right = slices[1];
  QVECSSBorderImageSlice& bottom = slices[2];
  QVECSSBorderImageSlice& left = slices[3];
  const char* p = text;
  const char* end = nullptr;  // after the last slice value
  for (int32_t n = 0; n < 4; ++n) {
    if (n > 0) {
      p = SkipBlanksAndComments(p);
      if (IsValueEnd(*p)) break;
    }
    QVECSSBorderImageSlice s;
    const char* q = ReadSlice(p, &s);
    if (!q) break;
    switch (n) {
      case 0:
        top = right = bottom = left = s;
        break;
      case 1:
        right = left = s;
        break;
      case 2:
        bottom = s;
        break;
      default:
        left = s;
        break;
    }
    p = end = q;
  }
  return end;
}

// Repeat: one keyword, or two; "inherit" sets both.
const char* ReadImageRepeat(const char* text, int32_t* x, int32_t* y) {
  Word first(text);
  if (!first.Read()) return nullptr;
  if (first.Is(QVE_KEYWORD_INHERIT)) {
    *x = *y = 4;
    return first.end;
  }
  const int32_t h = first.Code(QVE_KW_BORDER_IMAGE_REPEAT);
  if (h < 0) return nullptr;
  *x = h;
  const char* p = SkipBlanksAndComments(first.end);
  Word second(p);
  const int32_t v = second.Code(QVE_KW_BORDER_IMAGE_REPEAT);
  if (v >= 0) {
    *y = v;
    return second.end;
  }
  *y = h;
  return first.end;
}

const char* ReadBorderImage(const char* text, QVECSSBorderImageValues* v) {
  Word first(text);
  if (first.Is(QVE_KEYWORD_INHERIT)) {
    v->source.kind = 1;
    v->source.url.Clear();
    for (QVECSSBorderImageSlice& s : v->slices) s = QVECSSBorderImageSlice{2, -1};
    v->repeatX = v->repeatY = 4;
    return SkipBlanksAndComments(first.end);
  }
  bool slices = false, source = false, repeat = false;
  const char* p = text;
  for (;;) {
    p = SkipBlanksAndComments(p);
    if (*p == '\0') return nullptr;
    if (IsValueEnd(*p)) break;
    const char* q = nullptr;
    if (!slices && (q = ReadSlices(p, v->slices))) {
      slices = true;
    } else if (!source && (q = ReadUrlValue(p, &v->source))) {
      source = true;
    } else if (!repeat && (q = ReadImageRepeat(p, &v->repeatX, &v->repeatY))) {
      repeat = true;
    } else {
      return nullptr;
    }
    p = q;
  }
  if (!source) return nullptr;
  if (!slices) {
    for (QVECSSBorderImageSlice& s : v->slices) s = QVECSSBorderImageSlice{1, 100};
  }
  if (!repeat) v->repeatX = v->repeatY = 0;
  return p;
}

}  // namespace

// ------------------------------------------------------------------ border

const char* QVECSSBorderDecl::Parse(const char* text, int32_t propertyId) {
  if (!text) return nullptr;
  QVECSSBorderValues& v = values_;
  switch (propertyId) {
    case QVE_CSS_PROP_BORDER: {
      const char* p = ReadSide(text, &v.top);
      if (p) v.right = v.bottom = v.left = v.top;
      return p;
    }
    case QVE_CSS_PROP_BORDER_TOP:
      return ReadSide(text, &v.top);
    case QVE_CSS_PROP_BORDER_RIGHT:
      return ReadSide(text, &v.right);
    case QVE_CSS_PROP_BORDER_BOTTOM:
      return ReadSide(text, &v.bottom);
    case QVE_CSS_PROP_BORDER_LEFT:
      return ReadSide(text, &v.left);
    case QVE_CSS_PROP_BORDER_STYLE: {
      Word first(text);
      if (first.Is(QVE_KEYWORD_INHERIT)) {
        v.top.style = v.right.style = v.bottom.style = v.left.style = 10;
        return first.end;
      }
      return qve_css::ReadFourValues(text, &v.top.style, &v.right.style, &v.bottom.style,
                                     &v.left.style, ReadStyleValue);
    }
    case QVE_CSS_PROP_BORDER_WIDTH: {
      Word first(text);
      if (first.Is(QVE_KEYWORD_INHERIT)) {
        for (QVECSSBorderSide* s : {&v.top, &v.right, &v.bottom, &v.left}) {
          s->width.Reset();
          s->width.kind = 4;
        }
        return first.end;
      }
      return qve_css::ReadFourValues(text, &v.top.width, &v.right.width, &v.bottom.width,
                                     &v.left.width, ReadWidthValue);
    }
    case QVE_CSS_PROP_BORDER_COLOR: {
      Word first(text);
      if (first.Is(QVE_KEYWORD_INHERIT)) {
        v.top.color = v.right.color = v.bottom.color = v.left.color = qve_css::InheritColor();
        return first.end;
      }
      return qve_css::ReadFourValues(text, &v.top.color, &v.right.color, &v.bottom.color,
                                     &v.left.color, ReadColorOrTransparent);
    }
    case QVE_CSS_PROP_BORDER_TOP_STYLE:
      return ReadBorderStyle(text, &v.top.style);
    case QVE_CSS_PROP_BORDER_RIGHT_STYLE:
      return ReadBorderStyle(text, &v.right.style);
    case QVE_CSS_PROP_BORDER_BOTTOM_STYLE:
      return ReadBorderStyle(text, &v.bottom.style);
    case QVE_CSS_PROP_BORDER_LEFT_STYLE:
      return ReadBorderStyle(text, &v.left.style);
    case QVE_CSS_PROP_BORDER_TOP_WIDTH:
      return ReadBorderWidth(text, &v.top.width);
    case QVE_CSS_PROP_BORDER_RIGHT_WIDTH:
      return ReadBorderWidth(text, &v.right.width);
    case QVE_CSS_PROP_BORDER_BOTTOM_WIDTH:
      return ReadBorderWidth(text, &v.bottom.width);
    case QVE_CSS_PROP_BORDER_LEFT_WIDTH:
      return ReadBorderWidth(text, &v.left.width);
    case QVE_CSS_PROP_BORDER_TOP_COLOR:
      return ReadColorValue(text, true, &v.top.color);
    case QVE_CSS_PROP_BORDER_RIGHT_COLOR:
      return ReadColorValue(text, true, &v.right.color);
    case QVE_CSS_PROP_BORDER_BOTTOM_COLOR:
      return ReadColorValue(text, true, &v.bottom.color);
    case QVE_CSS_PROP_BORDER_LEFT_COLOR:
      return ReadColorValue(text, true, &v.left.color);
    default:
      return nullptr;
  }
}

IQVECSSDeclaration* QVECSSBorderDecl::Clone(QVECSSImportantList* list) {
  return CloneBoundTo(*this, list);
}

void QVECSSBorderDecl::Merge(IQVECSSDeclaration* other) {
  if (!CanMerge(other)) return;
  QVECSSBorderValues& o = *other->GetBorderValues();
  struct Unit {
    QVECSSBorderSide* mine;
    const QVECSSBorderSide* theirs;
    int32_t style, color, width;
  };
  const Unit units[4] = {
      {&values_.top, &o.top, QVE_CSS_PROP_BORDER_TOP_STYLE, QVE_CSS_PROP_BORDER_TOP_COLOR,
       QVE_CSS_PROP_BORDER_TOP_WIDTH},
      {&values_.right, &o.right, QVE_CSS_PROP_BORDER_RIGHT_STYLE, QVE_CSS_PROP_BORDER_RIGHT_COLOR,
       QVE_CSS_PROP_BORDER_RIGHT_WIDTH},
      {&values_.bottom, &o.bottom, QVE_CSS_PROP_BORDER_BOTTOM_STYLE,
       QVE_CSS_PROP_BORDER_BOTTOM_COLOR, QVE_CSS_PROP_BORDER_BOTTOM_WIDTH},
      {&values_.left, &o.left, QVE_CSS_PROP_BORDER_LEFT_STYLE, QVE_CSS_PROP_BORDER_LEFT_COLOR,
       QVE_CSS_PROP_BORDER_LEFT_WIDTH},
  };
  for (const Unit& u : units) {
    if (u.theirs->style != -1 && Admits(other, u.style)) u.mine->style = u.theirs->style;
    if (u.theirs->color.kind != -1 && Admits(other, u.color)) u.mine->color = u.theirs->color;
    if (u.theirs->width.kind != -1 && Admits(other, u.width)) u.mine->width = u.theirs->width;
  }
}

// ----------------------------------------------------------- border-radius

const char* QVECSSBorderRadiusDecl::Parse(const char* text, int32_t propertyId) {
  if (!text) return nullptr;
  switch (propertyId) {
    case QVE_CSS_PROP_BORDER_RADIUS:
      return ReadRadii(text, &values_);
    case QVE_CSS_PROP_BORDER_TOP_LEFT_RADIUS:
      return ReadCorner(text, &values_.topLeft);
    case QVE_CSS_PROP_BORDER_TOP_RIGHT_RADIUS:
      return ReadCorner(text, &values_.topRight);
    case QVE_CSS_PROP_BORDER_BOTTOM_RIGHT_RADIUS:
      return ReadCorner(text, &values_.bottomRight);
    case QVE_CSS_PROP_BORDER_BOTTOM_LEFT_RADIUS:
      return ReadCorner(text, &values_.bottomLeft);
    default:
      return nullptr;
  }
}

IQVECSSDeclaration* QVECSSBorderRadiusDecl::Clone(QVECSSImportantList* list) {
  return CloneBoundTo(*this, list);
}

void QVECSSBorderRadiusDecl::Merge(IQVECSSDeclaration* other) {
  if (!CanMerge(other)) return;
  QVECSSBorderRadiusValues& o = *other->GetBorderRadiusValues();
  const struct {
    QVECSSBorderCorner* mine;
    const QVECSSBorderCorner* theirs;
    int32_t id;
  } units[4] = {
      {&values_.topLeft, &o.topLeft, QVE_CSS_PROP_BORDER_TOP_LEFT_RADIUS},
      {&values_.topRight, &o.topRight, QVE_CSS_PROP_BORDER_TOP_RIGHT_RADIUS},
      {&values_.bottomRight, &o.bottomRight, QVE_CSS_PROP_BORDER_BOTTOM_RIGHT_RADIUS},
      {&values_.bottomLeft, &o.bottomLeft, QVE_CSS_PROP_BORDER_BOTTOM_LEFT_RADIUS},
  };
  const bool open = important_->Empty();
  for (const auto& u : units) {
    if (open) {
      // Each radius on its own.
      if (u.theirs->horizontal.kind != -1) u.mine->horizontal = u.theirs->horizontal;
      if (u.theirs->vertical.kind != -1) u.mine->vertical = u.theirs->vertical;
    } else if ((u.theirs->horizontal.kind != -1 || u.theirs->vertical.kind != -1) &&
               Admits(other, u.id)) {
      *u.mine = *u.theirs;
    }
  }
}

// ------------------------------------------------------------ border-image

const char* QVECSSBorderImageDecl::Parse(const char* text, int32_t propertyId) {
  if (!text || propertyId != QVE_CSS_PROP_BORDER_IMAGE) return nullptr;
  const char* p = ReadBorderImage(text, &values_);
  if (!p) values_ = QVECSSBorderImageValues();
  return p;
}

IQVECSSDeclaration* QVECSSBorderImageDecl::Clone(QVECSSImportantList* list) {
  return CloneBoundTo(*this, list);
}

void QVECSSBorderImageDecl::Merge(IQVECSSDeclaration* other) {
  if (!CanMerge(other)) return;
  const QVECSSBorderImageValues& o = *other->GetBorderImageValues();
  if (important_->Empty()) {
    if (o.source.kind != -1) values_.source = o.source;
    for (int32_t i = 0; i < 4; ++i) {
      if (o.slices[i].kind != -1) values_.slices[i] = o.slices[i];
    }
    if (o.repeatX != -1) values_.repeatX = o.repeatX;
    if (o.repeatY != -1) values_.repeatY = o.repeatY;
    return;
  }
  if (o.source.kind != -1 && Admits(other, QVE_CSS_PROP_BORDER_IMAGE)) values_ = o;
}

// ----------------------------------------------------------- border-length

const char* QVECSSBorderLengthDecl::Parse(const char* text, int32_t propertyId) {
  if (!text) return nullptr;
  QVECSSBorderLengthValues& v = values_;
  QVECSSLength* field;
  switch (propertyId) {
    case QVE_CSS_PROP_SORVEL_BORDER_LENGTH_TOPLEFT:
      field = &v.topLeft;
      break;
    case QVE_CSS_PROP_SORVEL_BORDER_LENGTH_TOPRIGHT:
      field = &v.topRight;
      break;
    case QVE_CSS_PROP_SORVEL_BORDER_LENGTH_RIGHTTOP:
      field = &v.rightTop;
      break;
    case QVE_CSS_PROP_SORVEL_BORDER_LENGTH_RIGHTBOTTOM:
      field = &v.rightBottom;
      break;
    case QVE_CSS_PROP_SORVEL_BORDER_LENGTH_BOTTOMLEFT:
      field = &v.bottomLeft;
      break;
    case QVE_CSS_PROP_SORVEL_BORDER_LENGTH_BOTTOMRIGHT:
      field = &v.bottomRight;
      break;
    case QVE_CSS_PROP_SORVEL_BORDER_LENGTH_LEFTTOP:
      field = &v.leftTop;
      break;
    case QVE_CSS_PROP_SORVEL_BORDER_LENGTH_LEFTBOTTOM:
      field = &v.leftBottom;
      break;
    default:
      return nullptr;
  }
  return ReadLength(text, QVE_CSS_UNIT_UNSET, true, field);
}

IQVECSSDeclaration* QVECSSBorderLengthDecl::Clone(QVECSSImportantList* list) {
  return CloneBoundTo(*this, list);
}

void QVECSSBorderLengthDecl::Merge(IQVECSSDeclaration* other) {
  if (!CanMerge(other)) return;
  QVECSSBorderLengthValues& o = *other->GetBorderLengthValues();
  const struct {
    QVECSSLength* mine;
    const QVECSSLength* theirs;
    int32_t id;
  } units[8] = {
      {&values_.topLeft, &o.topLeft, QVE_CSS_PROP_SORVEL_BORDER_LENGTH_TOPLEFT},
      {&values_.topRight, &o.topRight, QVE_CSS_PROP_SORVEL_BORDER_LENGTH_TOPRIGHT},
      {&values_.bottomLeft, &o.bottomLeft, QVE_CSS_PROP_SORVEL_BORDER_LENGTH_BOTTOMLEFT},
      {&values_.bottomRight, &o.bottomRight, QVE_CSS_PROP_SORVEL_BORDER_LENGTH_BOTTOMRIGHT},
      {&values_.leftTop, &o.leftTop, QVE_CSS_PROP_SORVEL_BORDER_LENGTH_LEFTTOP},
      {&values_.leftBottom, &o.leftBottom, QVE_CSS_PROP_SORVEL_BORDER_LENGTH_LEFTBOTTOM},
      {&values_.rightTop, &o.rightTop, QVE_CSS_PROP_SORVEL_BORDER_LENGTH_RIGHTTOP},
      {&values_.rightBottom, &o.rightBottom, QVE_CSS_PROP_SORVEL_BORDER_LENGTH_RIGHTBOTTOM},
  };
  for (const auto& u : units) {
    if (u.theirs->unit != QVE_CSS_UNIT_UNSET && Admits(other, u.id)) *u.mine = *u.theirs;
  }
}
