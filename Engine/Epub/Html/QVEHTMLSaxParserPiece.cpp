// The pending piece, its style template and white-space collapsing.
#include <cstdlib>
#include <cstring>

#include "Engine/Epub/Html/Header/QVEHTMLSaxParser.h"
#include "Engine/Epub/Html/Header/QVEHTMLTags.h"
#include "Engine/Epub/Html/QVEHTMLSaxParserLengths.h"

namespace {

const wchar_t kEmptyPieceText[] = L"";

bool IsAsciiSpace(unsigned char c) {
  return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ';
}

bool IsInlineFlow(const QVEHTMLElementStyle* e) {
  return e->display == 2 && e->floatValue != 1 && e->floatValue != 2;
}

}  // namespace

using qve_sax::LengthToEm;
using qve_sax::LengthToPx;

void QVEHTMLSaxParser::ResetPiece() {
  pendingPiece = nullptr;
  piece = HTMLContentPiece();
  piece.text = kEmptyPieceText;
  piece.style = &pieceTemplate;
  pieceTemplate.Reset();
}

QVEHTMLStructureFrag* QVEHTMLSaxParser::GetTargetFragment() const {
  if (footnoteContentDepth == 0) return document;
  return footnoteItemCount > 0 ? footnoteFragment : nullptr;
}

void QVEHTMLSaxParser::BeginPiece(int32_t kind, int32_t subKind) {
  if (pendingPiece) return;
  pendingPiece = &piece;
  piece.kind = kind;
  piece.subKind = subKind;
}

void QVEHTMLSaxParser::ApplyPieceStyle(const QVEHTMLElementStyle* e) {
  HTMLPieceStyle& t = pieceTemplate;
  t.headingLevel = -1;
  if (headingDepth != 0) {
    for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
      if ((*it)->headingLevel > 0) {
        t.headingLevel = (*it)->headingLevel;
        break;
      }
    }
  }
  if (anchorDepth != 0) t.inLink = 1;
  if (!e) return;
  if (e->text.whiteSpace == 1 || e->text.whiteSpace == 3) piece.subKind = 7;
  if (e->font.fontSize.unit != QVE_CSS_UNIT_PX) return;
  const double f = e->font.fontSize.value;
  t.fontSize = f;

  const QVECSSLength& lh = e->font.lineHeight;
  if (lh.unit != QVE_CSS_UNIT_UNSET) {
    double v = 0;
    switch (lh.unit) {
      case QVE_CSS_UNIT_EM:
      case QVE_CSS_UNIT_NUMBER:
      case QVE_CSS_UNIT_REM:
        v = lh.value;
        break;
      case QVE_CSS_UNIT_PERCENT:
        v = lh.value / 100.0;
        break;
      case QVE_CSS_UNIT_EX:
        v = lh.value / 2.0;
        break;
      default:
        v = f > 0 ? LengthToPx(lh, f) / f : 0;
        break;
    }
    t.lineHeight = v;
    t.lineHeightGiven = v;
  }

  t.fonts = e->font.resolvedFonts;
  t.direction = e->text.direction;
  t.fontStyle = e->font.fontStyle;
  t.fontWeight = e->font.fontWeight;

  if (IsInlineFlow(e)) {
    if (superDepth > 0) {
      piece.subKind = 8;
      t.scriptFontSize = f;
      t.fontSize = superBaseSize;
    } else if (subDepth > 0) {
      piece.subKind = 9;
      t.scriptFontSize = f;
      t.fontSize = subBaseSize;
    }
  }

  auto indent = [f](const QVECSSLength& l, double* out) {
    if (l.unit != QVE_CSS_UNIT_UNSET && l.unit != QVE_CSS_UNIT_PERCENT) *out = LengthToEm(l, f);
  };
  indent(e->text.textIndent, &t.textIndent);
  indent(e->text.sorvelTextIndent, &t.sorvelTextIndent);
  const QVECSSLength& ls = e->text.letterSpacing;
  if (ls.unit == QVE_CSS_UNIT_PERCENT) {
    t.letterSpacing = ls.value / 100.0;
  } else if (ls.unit != QVE_CSS_UNIT_UNSET) {
    t.letterSpacing = LengthToEm(ls, f);
  }

  const int32_t align = e->text.textAlign;
  t.textAlign = (align == 1 || align == 2 || align == 3) ? align : 0;
  // The typesetter lays a right-to-left line as the mirror of a
  // left-to-right one, ending at the page's left: the book's "right" is
  // where such a paragraph starts, and its "left" where it ends.
  if (t.textAlign == 1 && t.direction == 1) t.textAlign = 0;
  if (align == 4 && t.direction == 1) t.textAlign = 1;
  t.textDecoration = e->text.textDecoration;
  const QVECSSLength& dw = e->text.sorvelTextDecorationWidth;
  if (dw.unit != QVE_CSS_UNIT_UNSET && dw.unit != QVE_CSS_UNIT_PERCENT)
    t.decorationWidth = LengthToPx(dw, f);

  if (e->text.color.kind == 0) {
    t.color = e->text.color.color;
    t.decorationColor = e->text.color.color;
  }
  if (e->text.sorvelTextDecorationColor.kind == 0)
    t.decorationColor = e->text.sorvelTextDecorationColor.color;

  const QVECSSTextShadowValue& sh = e->text.textShadow;
  if (sh.IsSet()) {
    t.shadowOffsetX = LengthToPx(sh.offsetX, f);
    t.shadowOffsetY = LengthToPx(sh.offsetY, f);
    t.shadowBlur = LengthToPx(sh.blur, f);
    t.shadowColor = sh.color.kind == 0 ? sh.color.color : t.color;
  }

  const QVECSSTextEmphasisStyle& em = e->textEmphasis.textEmphasisStyle;
  if (em.kind != 0 && em.kind != -1) {
    t.emphasisStyle = {em.kind, em.fill, em.shape, em.character};
    t.emphasisColor = e->textEmphasis.textEmphasisColor.kind == 0
                          ? e->textEmphasis.textEmphasisColor.color
                          : t.color;
  }

  if ((QVEHTMLIsImageTag(e->tagId) || e->objectCode == 4 || e->objectCode == 6) &&
      e->floatValue != 1 && e->floatValue != 2) {
    auto margin = [f](const QVECSSLengthValue& m, QVECSSLength* out) {
      if (m.kind == 1 && m.length.unit != QVE_CSS_UNIT_PERCENT) {
        out->value = LengthToPx(m.length, f);
        out->unit = QVE_CSS_UNIT_PX;
      }
    };
    margin(e->marginLeft, &t.marginLeft);
    margin(e->marginRight, &t.marginRight);
    margin(e->marginTop, &t.marginTop);
    margin(e->marginBottom, &t.marginBottom);
  }
}

void QVEHTMLSaxParser::SetPieceBoxSize(const QVECSSLength& width, const QVECSSLength& height,
                                       double boxWidth, double boxHeight) {
  HTMLPieceStyle& t = pieceTemplate;
  t.boxWidth = boxWidth;
  t.boxHeight = boxHeight;
  auto set = [&](const QVECSSLength& in, double extent, QVECSSLength* out) {
    if (in.unit == QVE_CSS_UNIT_UNSET) {
      *out = in;
    } else if (in.unit == QVE_CSS_UNIT_PERCENT) {
      if (options.fragmentMode == 0) {
        *out = in;
      } else if (options.fragmentMode == 1) {
        out->value = extent > 0 ? extent * in.value / 100.0 : 0;
        out->unit = QVE_CSS_UNIT_PX;
      }
    } else {
      out->value = in.unit <= QVE_CSS_UNIT_REM ? LengthToPx(in, t.fontSize) : 0;
      out->unit = QVE_CSS_UNIT_PX;
    }
  };
  set(width, boxWidth, &t.objectWidth);
  set(height, boxHeight, &t.objectHeight);
}

void QVEHTMLSaxParser::FlushPiece() {
  if (!pendingPiece) return;
  if (headDepth == 0) {
    int target = 0;
    bool drop = false;
    if (rubyOpen) {
      if (rtDepth > 0 && rpDepth == 0) {
        target = 2;
      } else if (rpDepth > 0 && rtDepth == 0) {
        drop = true;
      } else {
        target = 1;
      }
    }
    QVEHTMLStructureFrag* frag = GetTargetFragment();
    if (!drop && emitContent && frag) frag->AppendPiece(piece, target);
  }
  ResetPiece();
}

char* QVEHTMLSaxParser::CollapseWhiteSpace(const QVEHTMLElementStyle* next) {
  if (textBuffer.empty() || elements.empty() || !next) return nullptr;
  const QVEHTMLElementStyle* c = elements.back().get();

  bool endsBlank = false;
  if (const QVEHTMLStructureFrag* frag = GetTargetFragment()) {
    const int32_t last = frag->GetLastCharacter();
    endsBlank = last == 0 || (last < 128 && IsAsciiSpace(static_cast<unsigned char>(last))) ||
                last == 0xA0 || last == 0x3000 || (last >= 0x2000 && last <= 0x200D);
  }

  bool keepLeading = false;
  bool keepTrailing = false;
  if (next != c) {
    if (c->lastChildInline) {
      keepLeading = true;
      keepTrailing = IsInlineFlow(next);
    } else {
      keepTrailing = IsInlineFlow(next);
    }
  } else if (c->tagId != QVE_TAG_RUBY) {
    if (IsInlineFlow(c)) {
      keepLeading = keepTrailing = true;
    } else if (c->lastChildInline) {
      keepLeading = true;
    }
  }
  const bool bothEnds = keepLeading && keepTrailing;

  const size_t n = textBuffer.size();
  char* out = static_cast<char*>(std::malloc(n + 2));
  if (!out) return nullptr;
  const unsigned char* in = reinterpret_cast<const unsigned char*>(textBuffer.data());
  const bool startedBlank = IsAsciiSpace(in[0]);
  const bool endedBlank = IsAsciiSpace(in[n - 1]);

  // Collapsed body into out + 1, leaving room for a leading space.
  size_t len = 0;
  bool pendingSpace = false;
  for (size_t i = 0; i < n; ++i) {
    if (IsAsciiSpace(in[i])) {
      pendingSpace = len > 0;
      continue;
    }
    if (pendingSpace) out[1 + len++] = ' ';
    pendingSpace = false;
    out[1 + len++] = static_cast<char>(in[i]);
  }
  const bool bodyEmpty = len == 0;

  size_t start = 1;
  if (keepLeading && startedBlank && !endsBlank && (!bodyEmpty || bothEnds)) {
    out[0] = ' ';
    start = 0;
    ++len;
  }
  // The trailing space uses the byte the leading one left, or the spare one.
  const bool onlyLeading = start == 0 && len == 1;
  if (keepTrailing && endedBlank && (!bodyEmpty || bothEnds) && len > 0 && !onlyLeading)
    out[start + len++] = ' ';
  out[start + len] = '\0';
  if (start == 1) std::memmove(out, out + 1, len + 1);
  return out;
}
