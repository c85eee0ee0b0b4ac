#include "Engine/Epub/Layout/Header/QVEHTMLPieceProvider.h"

#include <algorithm>
#include <cmath>

#include "Engine/Epub/Base/Header/QVESettings.h"
#include "Engine/Epub/Layout/Header/QVEHTMLLayout.h"

namespace {

double Finite(double v) { return std::isfinite(v) ? v : 0.0; }

// An object length in pixels, unscaled: absolute units at 96 dpi, relative
// ones as fractions of base.
double ObjectLength(const QVECSSLength& l, double base) {
  const double v = l.value;
  double px = 0;
  switch (l.unit) {
    case QVE_CSS_UNIT_IN: px = 96.0 * v; break;
    case QVE_CSS_UNIT_CM: px = 96.0 * v * 10.0 / 25.4; break;
    case QVE_CSS_UNIT_MM: px = 96.0 * v / 25.4; break;
    case QVE_CSS_UNIT_PT: px = 96.0 * v / 72.0; break;
    case QVE_CSS_UNIT_PC: px = 96.0 * v / 6.0; break;
    case QVE_CSS_UNIT_PX: px = v; break;
    case QVE_CSS_UNIT_NUMBER:
    case QVE_CSS_UNIT_EM:
    case QVE_CSS_UNIT_REM: px = base <= 0 ? 0 : v * base; break;
    case QVE_CSS_UNIT_PERCENT: px = base <= 0 ? 0 : v * base / 100.0; break;
    case QVE_CSS_UNIT_EX: px = base <= 0 ? 0 : v * base * 0.5; break;
    default: return 0;
  }
  return Finite(px);
}

bool IsSet(const QVECSSLength& l) { return l.unit != QVE_CSS_UNIT_UNSET; }

double Ratio(double a, double b) { return b > 0 ? Finite(a / b) : 0; }

}  // namespace

int32_t QVEPieceKindCode(const HTMLContentPiece& p) {
  switch (p.kind) {
    case 1: return LG_PIECE_PARAGRAPH;
    case 2: return LG_PIECE_BREAK;
    case 3: return LG_PIECE_TEXT;
    case 4: return p.subKind == 11 ? LG_PIECE_FORMULA : LG_PIECE_OBJECT_B;
    case 5: return LG_PIECE_RUBY;
    case 6: return LG_PIECE_OBJECT_C;
    default: return LG_PIECE_TEXT;
  }
}

int32_t QVEPieceWeightCode(int32_t w) {
  if (w == 0 || w == 100 || w == 200 || w == 300 || w == 400 || w == 401) return 1;
  if (w >= 500 && w <= 900 && w % 100 == 0) return 2;
  return 0;
}

int32_t QVEPieceSlantCode(int32_t s) {
  if (s == 1 || s == 2) return 2;
  return s == 0 ? 1 : 0;
}

QVEPieceParagraphValues QVEApplyReaderParagraphValues(const HTMLPieceStyle& style,
                                                      const LigarePieceDecoParam& param,
                                                      bool useBookStyle) {
  QVEPieceParagraphValues v;
  v.firstLineIndent = style.textIndent;
  v.lineGap = std::max(style.lineHeight, 1.0);
  v.paragraphSpacing = v.lineGap - 1.0;
  if (param.fixedLayout) {
    v.lineGap = 0;
    v.paragraphSpacing = 0;
  }
  if (useBookStyle) return v;
  if (param.lineGap >= 0) v.lineGap = param.lineGap;
  if (param.paragraphSpacing >= 0) v.paragraphSpacing = param.paragraphSpacing;
  if (param.firstLineIndent >= 0) v.firstLineIndent = param.firstLineIndent;
  if (param.productBook) v.firstLineIndent = style.sorvelTextIndent;
  v.paragraphSpacing = std::max(v.paragraphSpacing, v.lineGap - 1.0);
  return v;
}

QVEInlineObjectSize QVEComputeInlineObjectSize(const QVECSSLength& width,
                                               const QVECSSLength& height, double nw,
                                               double nh, double f,
                                               const LigarePieceDecoParam& param) {
  QVEInlineObjectSize r;
  const bool m1 = param.mode == 1;
  const double e = param.fontSizeScale;
  double w0 = std::fabs(param.box.x1 - param.box.x0);
  double h0 = std::fabs(param.box.y1 - param.box.y0);
  if (w0 == 0 && h0 == 0 && param.mode == 2) {
    w0 = nw;
    h0 = nh;
  }
  const bool wSet = IsSet(width), hSet = IsSet(height);
  if (!wSet && !hSet) return r;
  r.baseWidth = nw;
  r.baseHeight = nh;
  if (!wSet) {
    double h = ObjectLength(height, h0);
    if (h == 0) h = ObjectLength(height, nh);
    r.scaleY = m1 ? Ratio(f, nh) : Ratio(h, nh);
    r.scaleX = m1 ? Ratio(f, nw) : r.scaleY;
  } else if (!hSet) {
    const double w = ObjectLength(width, w0);
    if (w0 > 0) r.scaleX = Ratio(w, nw);
    else if (m1) r.scaleX = Ratio(f, nw);
    r.scaleY = m1 ? Ratio(f, nh) : r.scaleX;
    if (nh <= 0) r.scaleY = 0;
  } else {
    const double w = ObjectLength(width, w0);
    const double h = ObjectLength(height, h0);
    const bool wPx = width.unit != QVE_CSS_UNIT_PERCENT && width.unit != QVE_CSS_UNIT_NUMBER &&
                     width.unit != QVE_CSS_UNIT_EM && width.unit != QVE_CSS_UNIT_REM &&
                     width.unit != QVE_CSS_UNIT_EX && w > 0;
    const bool wPct = width.unit == QVE_CSS_UNIT_PERCENT;
    if (w <= 0) {
      r.scaleX = 0;
    } else if (wPx) {
      r.baseWidth = w;
      if (w0 <= 0) r.scaleX = 0;
      else if (m1) r.scaleX = Ratio(f, w);
      else if (param.fixedLayout) r.scaleX = e;
      else r.scaleX = std::min(e, w0 / w);
    } else if (wPct) {
      if (w0 > 0) r.scaleX = Ratio(w, nw);
      else r.scaleX = m1 ? Ratio(f, nw) : 0;
    }
    const double aspect = Ratio(r.baseWidth * r.scaleX, nw);
    const bool hPx = height.unit != QVE_CSS_UNIT_PERCENT && height.unit != QVE_CSS_UNIT_NUMBER &&
                     height.unit != QVE_CSS_UNIT_EM && height.unit != QVE_CSS_UNIT_REM &&
                     height.unit != QVE_CSS_UNIT_EX;
    if (h <= 0) {
      r.scaleY = aspect;
    } else if (hPx) {
      r.baseHeight = h;
      r.scaleY = m1 ? Ratio(f, h) : (wPx ? r.scaleX : (wPct ? e : 0));
    } else if (height.unit == QVE_CSS_UNIT_PERCENT) {
      if (h0 > 0) r.scaleY = Ratio(h, nh);
      else r.scaleY = m1 ? Ratio(f, nh) : aspect;
    }
  }
  if (nw <= 0) r.scaleX = 0;
  if (nh <= 0) r.scaleY = 0;
  if (m1) r.scaleX = r.scaleY = std::max(r.scaleX, r.scaleY);
  return r;
}

void QVESelectPieceFonts(const HTMLPieceStyle& style, const LigarePieceDecoParam& param,
                         LG_FONTLIST* out) {
  out->count = 0;
  const auto add = [out](const wchar_t* path) {
    if (!path || !path[0] || out->count >= LG_FONTLIST::kMaxEntries) return;
    out->entries[out->count].kind = LG_FONTREF_PATH;
    out->entries[out->count].family = path;
    ++out->count;
  };
  add(param.bodyFontFamily);
  for (const QVEHTMLResolvedFont& f : style.fonts) {
    if (f.kind == QVE_HTML_FONT_FILE) add(reinterpret_cast<const wchar_t*>(f.value));
  }
}

LG_CONTENTPIECE& QVEDecoratePiece(LG_CONTENTPIECE& out, const HTMLContentPiece& piece,
                                  const LigarePieceDecoParam& param) {
  const HTMLPieceStyle* s = piece.style;
  if (!s) return out;
  const double e = param.fontSizeScale;
  out.position = piece.atomOffset;
  out.text = piece.text;
  out.kind = QVEPieceKindCode(piece);
  out.alignment = s->textAlign < 4 ? s->textAlign : 3;
  out.style.alignment = out.alignment;
  out.style.headingLevel = s->headingLevel;
  const QVEPieceParagraphValues pv = QVEApplyReaderParagraphValues(*s, param, QVE_GetUseBookStyle());
  out.style.firstLineIndent = pv.firstLineIndent;
  out.style.lineHeightRatio = pv.lineGap;
  out.style.gapRatio = pv.paragraphSpacing;
  if (out.kind == LG_PIECE_RUBY) return out;
  const double size = param.fixedFontSize ? param.fontSize : s->fontSize;
  QVESelectPieceFonts(*s, param, &out.fontList);
  out.fontList.size = Finite(e * size);
  out.fontList.style = QVEPieceSlantCode(s->fontStyle);
  out.fontList.weight = QVEPieceWeightCode(s->fontWeight);
  out.letterSpacing = Finite(e * s->letterSpacing);
  if (param.tabStop >= 0) out.tabWidth = param.tabStop;
  if (out.kind == LG_PIECE_OBJECT_B || out.kind == LG_PIECE_OBJECT_C) {
    const QVEInlineObjectSize o = QVEComputeInlineObjectSize(
        s->objectWidth, s->objectHeight, s->boxWidth, s->boxHeight, out.fontList.size, param);
    out.objectBox[0] = 0;
    out.objectBox[1] = 0;
    out.objectBox[2] = o.baseWidth * o.scaleX;
    out.objectBox[3] = o.baseHeight * o.scaleY;
    out.placementMode = s->placement;
    static const int32_t kAlign[4] = {1, 2, 3, 0};
    out.verticalAlign = s->verticalAlign >= 0 && s->verticalAlign <= 3 ? kAlign[s->verticalAlign] : 0;
  }
  return out;
}

QVEPieceDecoration QVEBindPieceDecoration(const LigarePieceDecoParam& param) {
  return [param](LG_CONTENTPIECE& out, const HTMLContentPiece& piece) -> LG_CONTENTPIECE& {
    return QVEDecoratePiece(out, piece, param);
  };
}

bool QVEToCoreBorderSide(const QVECSSBorderSide& side, double fontSize, double scale,
                         LG_BORDER* out) {
  *out = LG_BORDER{};
  int64_t style = 0;
  switch (side.style) {
    case 2: style = 2; break;
    case 3: style = 3; break;
    case 4: style = 1; break;
    default: return false;
  }
  if (side.color.kind != 0) return false;
  out->style = style;
  if (side.width.kind == 3 && side.width.length.unit != QVE_CSS_UNIT_PERCENT)
    out->width = QVEResolveLength(side.width.length, fontSize, 0, scale);
  out->color = LG_COLOR{side.color.color.alpha, side.color.color.red, side.color.color.green,
                        side.color.color.blue};
  return true;
}

void QVEToElementBorders(const LG_BORDER core[4], QVEStrokeRecord out[4]) {
  // core: left, right, top, bottom; out: top, bottom, left, right
  static const int kFrom[4] = {2, 3, 0, 1};
  for (int i = 0; i < 4; ++i) {
    const LG_BORDER& b = core[kFrom[i]];
    switch (b.style) {
      case 1: out[i].style = 4; break;
      case 2: out[i].style = 2; break;
      case 3: out[i].style = 3; break;
      default: out[i].style = -1; break;
    }
    out[i].width = b.width;
    out[i].color = QVARGB{b.color.alpha, b.color.red, b.color.green, b.color.blue};
  }
}

void QVECopyCornerRadii(const double core[8], double out[8]) {
  for (int i = 0; i < 8; ++i) out[i] = core[i];
}

QVEHTMLPieceProvider::QVEHTMLPieceProvider(const HTMLContentPieceIterator& cur,
                                           const HTMLContentPieceIterator& stop,
                                           const HTMLContentPiece* open, QVEPieceDecoration d)
    : current(cur), end(stop), opening(open), decorate(std::move(d)) {}

int32_t QVEHTMLPieceProvider::Read(LG_CONTENTPIECE* out) {
  if (!out || !(current < end)) return 0;
  const HTMLContentPiece* loaded = current.LoadCurrent();
  if (!loaded) return 0;
  if (openingPending && opening && opening->kind == 1) {
    openingPending = 0;
    last = *opening;
  } else {
    openingPending = 0;
    last = *loaded;
    current.MoveNext();
  }
  if (decorate) decorate(*out, last);
  return 1;
}

bool QVEHTMLPieceProvider::ReadPiece(void* context, LG_CONTENTPIECE& out) {
  return context && static_cast<QVEHTMLPieceProvider*>(context)->Read(&out) == 1;
}
