#pragma once
// Fills the inline box record of an element that draws a border, padding or
// background of its own. Box is the structure's inline box record, with the
// members fontSizePx, whiteSpace, backgroundColor, margins[4] and
// paddings[4] (QVECSSLength, left, right, top, bottom), borders[4]
// (QVECSSBorderSide, same order) and radii[4] (QVECSSBorderCorner, top-left,
// top-right, bottom-right, bottom-left).
#include "Engine/Epub/Html/Header/QVEHTMLElementStyle.h"

// The font size in px when its unit is absolute (in, cm, mm, pt, pc, px),
// else 0.
double QVEHTMLAbsoluteFontSizePx(const QVEHTMLElementStyle& element);

template <typename Box>
void QVEHTMLFillInlineBox(const QVEHTMLElementStyle& e, Box* box) {
  if (!box) return;
  box->fontSizePx = QVEHTMLAbsoluteFontSizePx(e);
  box->whiteSpace = e.text.whiteSpace;
  box->backgroundColor = e.backgroundColor;
  // Sides given as a length; a group only when some side is set.
  auto lengths = [](const QVECSSLengthValue* const (&sides)[4], QVECSSLength (&out)[4]) {
    bool any = false;
    for (const QVECSSLengthValue* s : sides) any = any || s->kind != -1;
    if (!any) return;
    for (int i = 0; i < 4; ++i) {
      out[i] = sides[i]->kind == 1 ? sides[i]->length : QVECSSLength{};
    }
  };
  const QVECSSLengthValue* const margins[4] = {&e.marginLeft, &e.marginRight, &e.marginTop,
                                               &e.marginBottom};
  const QVECSSLengthValue* const paddings[4] = {&e.paddingLeft, &e.paddingRight, &e.paddingTop,
                                                &e.paddingBottom};
  lengths(margins, box->margins);
  lengths(paddings, box->paddings);
  const QVECSSBorderSide* const borders[4] = {&e.borderLeft, &e.borderRight, &e.borderTop,
                                              &e.borderBottom};
  bool anyStyle = false;
  for (const QVECSSBorderSide* b : borders) anyStyle = anyStyle || b->style != -1;
  if (anyStyle) {
    for (int i = 0; i < 4; ++i) box->borders[i] = *borders[i];
  }
  const QVECSSBorderCorner* const radii[4] = {&e.radiusTopLeft, &e.radiusTopRight,
                                              &e.radiusBottomRight, &e.radiusBottomLeft};
  bool anyRadius = false;
  for (const QVECSSBorderCorner* r : radii) {
    anyRadius = anyRadius || r->horizontal.kind != -1 || r->vertical.kind != -1;
  }
  if (anyRadius) {
    for (int i = 0; i < 4; ++i) box->radii[i] = *radii[i];
  }
}
