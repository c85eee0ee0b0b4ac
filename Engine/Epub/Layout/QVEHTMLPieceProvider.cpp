#include "Engine/Epub/Layout/Header/QVEHTMLPieceProvider.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cwchar>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "Engine/Epub/Base/Header/QVEFontEngine.h"
#include "Engine/Epub/Base/Header/QVESettings.h"
#include "Engine/Fonts/SystemFonts/Header/QVSystemFonts.h"
#include "Engine/Fonts/TextGlyph/Header/IQVFontEngineLite.h"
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
  if (useBookStyle) {
    // The book's line-height is the distance from baseline to baseline;
    // without one the font's own height sets it.
    if (style.lineHeightGiven > 0 && !param.fixedLayout) {
      v.fixedPitch = true;
      v.pitchRatio = style.lineHeightGiven;
    }
    v.lineGap = param.fixedLayout ? 0 : 1;
    v.paragraphSpacing = 0;
    return v;
  }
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

namespace {

// A font the book holds in memory as the typesetting core takes it: one
// record per font's bytes, kept for the life of the process so that every
// layout may point at it (the font engine keeps the bytes while it lives).
const LG_FONT_DATA* CoreFontData(const QV_FONT_DATA_ENTRY* entry) {
  if (!entry || !entry->data || entry->length == 0 || entry->length > UINT32_MAX) return nullptr;
  static std::mutex mutex;
  static std::map<std::pair<const uint8_t*, uint64_t>, std::unique_ptr<LG_FONT_DATA>> records;
  std::lock_guard<std::mutex> lock(mutex);
  auto& record = records[{entry->data, entry->length}];
  if (!record) {
    record = std::make_unique<LG_FONT_DATA>();
    record->data = entry->data;
    record->length = static_cast<uint32_t>(entry->length);
    record->glyphMap = nullptr;
  }
  return record.get();
}

}  // namespace

const wchar_t* QVEPieceFontDefaults::CharsetFile(IQVFontEngineLite* e, uint32_t charset) {
  if (e != engine) *this = QVEPieceFontDefaults{e};
  for (int32_t i = 0; i < count; ++i)
    if (charsets[i] == charset) return files[i];
  const wchar_t* file = e->GetFontFileForCharset(charset);
  if (count < kCharsets) {
    charsets[count] = charset;
    files[count++] = file;
  }
  return file;
}

const wchar_t* QVEPieceFontDefaults::DefaultFile(IQVFontEngineLite* e) {
  if (e != engine) *this = QVEPieceFontDefaults{e};
  if (!haveDefault) {
    defaultFile = e->GetDefaultFontFile();
    haveDefault = true;
  }
  return defaultFile;
}

void QVESelectPieceFonts(const HTMLPieceStyle& style, const LigarePieceDecoParam& param,
                         LG_FONTLIST* out) {
  // The engine's three fallbacks keep their places whatever the style lists.
  constexpr int32_t kReserved = 3;
  out->count = 0;
  // A font file serves bold or italic text through its family's bold or
  // italic face when one is installed; it is synthesised only without.
  const bool bold = QVEPieceWeightCode(style.fontWeight) == LG_WEIGHT_BOLD;
  const bool italic = QVEPieceSlantCode(style.fontStyle) == LG_SLANT_ITALIC;
  const auto add = [out, bold, italic](const wchar_t* path) {
    if (!path || !path[0] || out->count >= LG_FONTLIST::kMaxEntries) return;
    if (bold || italic) {
      path = QVSystemFonts::StyledFace(path, bold ? QVSystemFonts::kBold : QVSystemFonts::kRegular,
                                       italic);
    }
    for (int32_t i = 0; i < out->count; ++i) {
      const LG_FONTENTRY& e = out->entries[i];
      if (e.kind == LG_FONTREF_PATH && (e.family == path || std::wcscmp(e.family, path) == 0))
        return;
    }
    out->entries[out->count] = LG_FONTENTRY{};
    out->entries[out->count].kind = LG_FONTREF_PATH;
    out->entries[out->count].family = path;
    ++out->count;
  };
  const auto reader = [&param](int32_t charset) -> const wchar_t* {
    if (param.bodyFontFamilies) {
      const auto it = param.bodyFontFamilies->find(charset);
      return it == param.bodyFontFamilies->end() ? nullptr : it->second;
    }
    return charset == 0 ? param.bodyFontFamily : nullptr;
  };
  auto* engine = static_cast<IQVFontEngineLite*>(param.fontEngine);
  if (!engine) engine = QVEFontEngine::Get();
  const int32_t c = style.charset;

  // The fonts the style names come first: the book's own (held in memory
  // or as files) and installed families; the reader's font serves text
  // whose style names none, and whatever those fonts lack.
  const int32_t room = LG_FONTLIST::kMaxEntries - kReserved - (reader(0) ? 1 : 0);
  for (const QVEHTMLResolvedFont& f : style.fonts) {
    if (out->count >= room) break;
    if (f.kind == QVE_HTML_FONT_FILE) {
      add(reinterpret_cast<const wchar_t*>(static_cast<uintptr_t>(f.value)));
    } else if (f.kind == QVE_HTML_FONT_DATA) {
      const auto* entry = reinterpret_cast<const QV_FONT_DATA_ENTRY*>(static_cast<uintptr_t>(f.value));
      const LG_FONT_DATA* data = CoreFontData(entry);
      if (!data) continue;
      bool seen = false;
      for (int32_t i = 0; i < out->count; ++i) seen = seen || out->entries[i].data == data;
      if (seen) continue;
      LG_FONTENTRY& e = out->entries[out->count++];
      e = LG_FONTENTRY{};
      e.kind = LG_FONTREF_DATA;
      e.data = data;
      e.family = entry->name;  // what draws it
    }
  }
  add(reader(0));
  if (c != 0) {
    if (const wchar_t* own = reader(c)) {
      bool holds = true;
      if (param.productBook && !style.fonts.empty()) {
        // A product book's own fonts win unless one of them is the book's body font.
        const wchar_t* body =
            engine && param.bodyFontName ? engine->FindFontFile(param.bodyFontName, 0) : nullptr;
        holds = false;
        for (const QVEHTMLResolvedFont& f : style.fonts) {
          if (f.kind == QVE_HTML_FONT_FILE && body &&
              std::wcscmp(reinterpret_cast<const wchar_t*>(static_cast<uintptr_t>(f.value)), body) == 0)
            holds = true;
        }
      }
      if (holds) {
        add(own);
        return;
      }
    }
  }
  if (!engine) return;
  QVEPieceFontDefaults* known = param.fontDefaults;
  add(known ? known->CharsetFile(engine, 0) : engine->GetFontFileForCharset(0));
  if (c != 0) {
    const auto charset = static_cast<uint32_t>(c);
    add(known ? known->CharsetFile(engine, charset) : engine->GetFontFileForCharset(charset));
  }
  add(known ? known->DefaultFile(engine) : engine->GetDefaultFontFile());
}

namespace {

// Object margins: the four optional lengths with their set flags.
void CopyObjectMargins(const HTMLPieceStyle& s, double e, uint8_t flags[4], double margins[4]) {
  const QVECSSLength* m[4] = {&s.marginLeft, &s.marginRight, &s.marginTop, &s.marginBottom};
  for (int i = 0; i < 4; ++i) {
    flags[i] = IsSet(*m[i]) ? 1 : 0;
    margins[i] = flags[i] ? Finite(m[i]->value * e) : 0;
  }
}

LG_RUBYRUN MakeRubyRun(const HTMLContentPiece& p, const LigarePieceDecoParam& param) {
  LG_RUBYRUN run;
  run.position = p.atomOffset;
  run.text = p.text;
  const int32_t kind = QVEPieceKindCode(p);
  run.kind = kind == LG_PIECE_OBJECT_B || kind == LG_PIECE_OBJECT_C ? kind : LG_PIECE_TEXT;
  const HTMLPieceStyle* s = p.style;
  if (!s) return run;
  const double e = param.fontSizeScale;
  QVESelectPieceFonts(*s, param, &run.fontList);
  run.fontList.size = Finite(e * (param.fixedFontSize ? param.fontSize : s->fontSize));
  run.fontList.style = QVEPieceSlantCode(s->fontStyle);
  run.fontList.weight = QVEPieceWeightCode(s->fontWeight);
  run.fontList.superscript = p.subKind == 8 ? 1 : 0;
  run.fontList.subscript = p.subKind == 9 ? 1 : 0;
  CopyObjectMargins(*s, 1.0, run.marginFlags, run.margins);
  return run;
}

}  // namespace

const LG_RUBY* QVEMakePieceRuby(const HTMLContentPiece& piece, const LigarePieceDecoParam& param) {
  auto* list = static_cast<QVEParkedRubyList*>(param.parkedRuby);
  const QVEHTMLRubyGroup* g = piece.rubyGroup;
  if (!list || !g) return nullptr;
  auto parked = std::make_unique<QVEParkedRuby>();
  parked->ruby.position = g->afterFlag == 1 ? 1 : 0;
  static const int32_t kAlign[5] = {1, 2, 0, 3, 4};
  parked->ruby.alignment = g->alignCode >= 0 && g->alignCode <= 4 ? kAlign[g->alignCode] : 4;
  // Without any font engine the runs could not be measured.
  if (param.fontEngine || QVEFontEngine::Get()) {
    for (const HTMLContentPiece& p : g->basePieces) parked->bases.push_back(MakeRubyRun(p, param));
    for (const HTMLContentPiece& p : g->annotationPieces)
      parked->annotations.push_back(MakeRubyRun(p, param));
  }
  parked->ruby.bases = parked->bases.empty() ? nullptr : parked->bases.data();
  parked->ruby.baseCount = static_cast<int32_t>(parked->bases.size());
  parked->ruby.annotations = parked->annotations.empty() ? nullptr : parked->annotations.data();
  parked->ruby.annotationCount = static_cast<int32_t>(parked->annotations.size());
  list->push_back(std::move(parked));
  return &list->back()->ruby;
}

const LG_INLINEBOX* QVEMakeInlineBoxes(const HTMLContentPiece& piece,
                                       const LigarePieceDecoParam& param, int32_t* count) {
  *count = 0;
  auto* list = static_cast<QVEParkedInlineBoxList*>(param.parkedInlineBoxes);
  if (!list || !piece.inlineBoxes || piece.inlineBoxes->empty()) return nullptr;
  const double e = param.fontSizeScale;
  const size_t n = piece.inlineBoxes->size();
  std::unique_ptr<LG_INLINEBOX[]> boxes(new LG_INLINEBOX[n]);
  size_t i = 0;
  for (const QVEHTMLInlineBox& b : *piece.inlineBoxes) {
    LG_INLINEBOX& out = boxes[i++];
    out.begin = b.startAtom;
    out.end = b.endAtom;
    out.fontSize = Finite(b.fontSizePx * e);
    out.noBreak = b.whiteSpace == 2 ? 1 : 0;
    out.spacing = b.whiteSpace == 3 ? 1 : 0;
    const bool coloured = b.backgroundColor.kind == 0;
    if (coloured) {
      const QVARGB& c = b.backgroundColor.color;
      out.background = LG_COLOR{c.alpha, c.red, c.green, c.blue};
    } else {
      out.background = LG_COLOR{0, 0, 0, 0};  // a box with a border only is not filled
    }
    bool bordered = false;
    for (int side = 0; side < 4; ++side) {
      if (QVEToCoreBorderSide(b.borders[side], b.fontSizePx, e, &out.borders[side])) bordered = true;
    }
    // No percentages in an inline box: there is no base to take them from.
    const auto len = [&](const QVECSSLength& l) {
      return l.unit == QVE_CSS_UNIT_PERCENT ? 0.0 : QVEResolveLength(l, b.fontSizePx, 0, e);
    };
    for (int k = 0; k < 4; ++k) {
      out.margins[k] = len(b.margins[k]);
      out.paddings[k] = len(b.paddings[k]);
      const QVECSSBorderCorner& corner = b.radii[k];
      out.radii[2 * k] = corner.horizontal.kind == 1 ? len(corner.horizontal.length) : 0;
      out.radii[2 * k + 1] = corner.vertical.kind == 1 ? len(corner.vertical.length) : 0;
    }
  }
  *count = static_cast<int32_t>(n);
  list->push_back(std::move(boxes));
  return list->back().get();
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
  out.style.fixedPitch = pv.fixedPitch ? 1 : 0;
  out.style.pitchRatio = pv.pitchRatio;
  // A book's own line-height: normal spans its fonts' whole ascent and descent.
  out.style.fullFontExtent = QVE_GetUseBookStyle() && !pv.fixedPitch ? 1 : 0;
  // and its word spaces keep their width, as a browser fills its lines.
  out.style.naturalSpaces = QVE_GetUseBookStyle() ? 1 : 0;
  out.style.direction = s->direction == 1   ? LG_DIRECTION_RTL
                        : s->direction == 0 ? LG_DIRECTION_LTR
                                            : LG_DIRECTION_AUTO;
  CopyObjectMargins(*s, e, out.marginFlags, out.margins);
  if (out.kind == LG_PIECE_RUBY) {
    out.ruby = QVEMakePieceRuby(piece, param);
    return out;
  }
  const double size = param.fixedFontSize ? param.fontSize : s->fontSize;
  QVESelectPieceFonts(*s, param, &out.fontList);
  out.fontList.size = Finite(e * size);
  out.fontList.style = QVEPieceSlantCode(s->fontStyle);
  out.fontList.weight = QVEPieceWeightCode(s->fontWeight);
  out.fontList.superscript = piece.subKind == 8 ? 1 : 0;
  out.fontList.subscript = piece.subKind == 9 ? 1 : 0;
  out.letterSpacing = Finite(e * s->letterSpacing);
  if (param.tabStop >= 0) out.tabWidth = param.tabStop;
  if (out.kind == LG_PIECE_OBJECT_B || out.kind == LG_PIECE_OBJECT_C) {
    const QVEInlineObjectSize o = QVEComputeInlineObjectSize(
        s->objectWidth, s->objectHeight, s->boxWidth, s->boxHeight, out.fontList.size, param);
    out.objectBox[0] = 0;
    out.objectBox[1] = 0;
    out.objectBox[2] = o.baseWidth * o.scaleX;
    out.objectBox[3] = o.baseHeight * o.scaleY;
    out.placementMode = s->placement < 3 ? s->placement : 1;
    static const int32_t kAlign[4] = {1, 2, 3, 0};
    out.verticalAlign = s->verticalAlign >= 0 && s->verticalAlign <= 3 ? kAlign[s->verticalAlign] : 0;
    // A percentage is of the object's own height; lengths follow the reader's size.
    if (IsSet(s->verticalOffset)) {
      const bool pct = s->verticalOffset.unit == QVE_CSS_UNIT_PERCENT;
      out.verticalAlignValue = Finite(pct ? s->verticalOffset.value : s->verticalOffset.value * e);
      out.verticalAlignUnit = pct ? 1 : 2;
    }
  }
  if (out.kind == LG_PIECE_PARAGRAPH) out.inlineBoxes = QVEMakeInlineBoxes(piece, param, &out.inlineBoxCount);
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
