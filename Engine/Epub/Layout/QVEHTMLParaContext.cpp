#include "Engine/Epub/Layout/Header/QVEHTMLParaContext.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Engine/Epub/Base/Header/QVESettings.h"
#include "Engine/Epub/Html/Header/QVEHTMLTags.h"
#include "Engine/Epub/Layout/Header/QVEHTMLLayoutContext.h"
#include "Engine/Kernel/Text/Header/KernelUtil.h"

namespace {

// The value the angle conversions have always used; rotate(90deg) keeps
// its tiny cosine because of it.
constexpr double kPi = 3.1415926;
constexpr double kTolerance = 0.0001;

bool HasBackground(const QVEHTMLNodeStyle& s) {
  return s.backgroundColor.kind == 0 || s.backgroundImageKind == 0;
}

bool Degenerate(const QV_BOX& b) { return b.x0 == b.x1 && b.y0 == b.y1; }

bool IsListTag(int32_t tag) {
  return tag == QVE_TAG_DD || tag == QVE_TAG_DT || tag == QVE_TAG_LI;
}

bool IsBlock(const QVEHTMLStructureNode* n) {
  return n && n->style && n->style->display == 1;
}

// Piece styles carry no spacing-suppression flags in this build, so the
// last piece of an object-only paragraph never suppresses spacing.
bool LastFlagA(const QVEHTMLStructureNode*) { return false; }
bool LastFlagB(const QVEHTMLStructureNode*) { return false; }

double TransformLength(const QVECSSLength& l, double boxWidth, double fontSize, double scale) {
  double px = 0;
  switch (l.unit) {
    case QVE_CSS_UNIT_PERCENT: return l.value * boxWidth / 100.0;
    case QVE_CSS_UNIT_IN: px = l.value * 96.0; break;
    case QVE_CSS_UNIT_CM: px = l.value * 96.0 * 10.0 / 25.4; break;
    case QVE_CSS_UNIT_MM: px = l.value * 96.0 / 25.4; break;
    case QVE_CSS_UNIT_PT: px = l.value * 96.0 / 72.0; break;
    case QVE_CSS_UNIT_PC: px = l.value * 96.0 / 6.0; break;
    case QVE_CSS_UNIT_PX: px = l.value; break;
    case QVE_CSS_UNIT_EX: px = l.value * 0.5 * fontSize; break;
    case QVE_CSS_UNIT_EM:
    case QVE_CSS_UNIT_REM: px = l.value * fontSize; break;
    default: return 0;
  }
  px *= scale;
  return std::isfinite(px) ? px : 0;
}

double Angle(const QVECSSLength& l) {
  return l.unit == QVE_CSS_UNIT_DEG && std::isfinite(l.value) ? l.value * kPi / 180.0 : 0;
}

double NonZero(double v) { return std::fabs(v) < kTolerance ? 1.0 : v; }

// A matrix in doubles, turned into the element's floats only when every
// value fits.
bool ToMatrix(const double v[6], QV_MATRIX* out) {
  for (int i = 0; i < 6; ++i)
    if (!std::isfinite(v[i]) || std::fabs(v[i]) > std::numeric_limits<float>::max()) return false;
  *out = {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]),
          static_cast<float>(v[3]), static_cast<float>(v[4]), static_cast<float>(v[5])};
  return true;
}

bool Finite(const QV_MATRIX& m) {
  return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
         std::isfinite(m.e) && std::isfinite(m.f);
}

}  // namespace

QV_MATRIX QVEComposeTransform(const QVECSSTransformValues& t, double w, double f, double s) {
  QV_MATRIX current = {1, 0, 0, 1, 0, 0};
  for (const QVECSSTransformFunction& fn : t.transforms) {
    const QVECSSLength* p = fn.parameters;
    double v[6] = {1, 0, 0, 1, 0, 0};
    const auto len = [&](int i) { return TransformLength(p[i], w, f, s); };
    switch (fn.code) {
      case 1:
        for (int i = 0; i < 6; ++i) v[i] = p[i].value;
        v[0] = NonZero(v[0]);
        v[3] = NonZero(v[3]);
        break;
      case 2: v[4] = len(0); v[5] = len(1); break;
      case 3: v[4] = len(0); break;
      case 4: v[5] = len(0); break;
      case 5: v[0] = NonZero(p[0].value); v[3] = NonZero(p[1].value); break;
      case 6: v[0] = p[0].value; break;
      case 7: v[3] = p[0].value; break;
      case 8: {
        const double a = Angle(p[0]);
        v[0] = v[3] = std::cos(a);
        v[1] = std::sin(a);
        v[2] = -std::sin(a);
        break;
      }
      case 9: v[1] = std::tan(Angle(p[0])); v[2] = std::tan(Angle(p[1])); break;
      case 10: v[1] = std::tan(Angle(p[0])); break;
      case 11: v[2] = std::tan(Angle(p[0])); break;
      default: continue;
    }
    // A function that does not fit the element's floats is left out, so
    // no drawing inherits an infinity.
    QV_MATRIX m;
    if (!ToMatrix(v, &m)) continue;
    const QV_MATRIX next = MultiplyAffineMatrix(&current, &m);
    if (Finite(next)) current = next;
  }
  return current;
}

QVEHTMLParaContext::QVEHTMLParaContext(const QVEHTMLLayoutOptions* o,
                                       const QVEHTMLStructureDoc* f,
                                       const QVEHTMLStructureNode* n, const QVEBoundary& a,
                                       QVEPageXElement* own)
    : options(o), fragment(f), node(n), area(a), ownElement(own) {}

bool QVEHTMLParaContext::Floats(const QVEHTMLStructureNode* n) const {
  if (!floatRule || !n || !n->style) return false;
  return n->style->floatValue == 1 || n->style->floatValue == 2;
}

QV_BOX QVEHTMLParaContext::ToElementBox(const QV_BOX& b) const {
  return writingMode[0] == 1 ? QVERotateLayoutBox(b, contentBox) : b;
}

void QVEHTMLParaContext::Grow(double by) {
  area.box.y1 += by;
  extendedBottom += by;
}

double QVEHTMLParaContext::RecomputeSpacing() const {
  const QVEHTMLNodeStyle* st = node->style;
  const double size = QVEAbsoluteFontSize(st) * scale;
  const bool book = QVE_GetUseBookStyle();
  // A book laid out by its own CSS is spaced by its margins alone.
  if (book) return 0;
  double factor = spacingFactor;
  const double gap = lineGapFactor;
  if (node->headingLevel >= 1 && node->headingLevel <= 6)
    factor *= (8 - node->headingLevel) * 0.5;
  const double v = size * std::max({factor, gap - 1.0, 0.0});
  return std::isfinite(v) ? v : 0;
}

double QVEHTMLParaContext::ListItemValue(const QVEHTMLStructureNode* e,
                                         const QVEHTMLStructureNode* n) const {
  const QVEHTMLStructureNode* last = e->prev;
  if (last && last->phase == 2 && last->position == e->position && IsBlock(last->partner))
    return paragraphSpacing;
  if (n->phase == 1 && IsListTag(n->tag)) return trailingLineGap;
  if (n->phase != 1 || !IsBlock(n)) return 0;
  if (n->position == e->position) return paragraphSpacing;
  return trailingLineGap;
}

bool QVEHTMLParaContext::CollapseMargins(const QVEHTMLStructureNode* n, double* out) const {
  // A last child's carried bottom margin counts as this block's own.
  bool bAuto = edges.marginAuto[2] != 0 && !(carriedMargin > 0);
  double b = std::max(edges.marginAuto[2] ? 0.0 : edges.margin[2], carriedMargin);
  const double width = std::fabs(area.box.x1 - area.box.x0);
  const double nFont = QVEAbsoluteFontSize(n->style);
  double t = QVEResolveMargin(*n->style, 0, nFont, width, scale);
  bool tAuto = QVEIsMarginAuto(*n->style, 0);
  const auto tagDefault = [&](int32_t tag, double font, double* v) {
    double value = 0;
    int32_t unit = 0;
    QVEGetDefaultTagMargin(tag, &value, &unit);
    if (unit == QVE_CSS_UNIT_UNSET) return false;
    *v = QVEResolveLength(value, unit, font, width, scale);
    return true;
  };
  if (bAuto != tAuto && QVEGapRuleHolds(options)) {
    if (bAuto && t <= 0 && tagDefault(node->tag, QVEAbsoluteFontSize(node->style), &b))
      bAuto = false;
    else if (tAuto && b <= 0 && tagDefault(n->tag, nFont, &t))
      tAuto = false;
  }
  if (bAuto && tAuto) return false;
  if (bAuto) {
    *out = t;
  } else if (tAuto) {
    *out = b;
  } else if (b >= 0 && t >= 0) {
    *out = std::max(b, t);
  } else if (b <= 0 && t <= 0) {
    *out = std::min(b, t);
  } else {
    *out = b + t;
  }
  return true;
}

namespace {

// A bottom border or padding keeps a last child's margin inside its parent.
bool QVEHasBottomBox(const QVEHTMLNodeStyle& s) {
  QVEBoxEdges e;
  QVEResolveBoxEdges(s, QVEAbsoluteFontSize(&s), 0, 0, 1.0, &e);
  return e.border[2] > 0 || e.padding[2] > 0;
}

}  // namespace

void QVEHTMLParaContext::ApplySpacing() {
  const QVEHTMLStructureNode* e = node->partner;
  if (!e || e->phase != 2 || node->tag == QVE_TAG_BODY) return;
  const QVEHTMLStructureNode* n = e->next;
  if (!n) return;
  if (n->phase == 1 && QVEIsSpacedNodeType(node->nodeType)) paragraphSpacing = RecomputeSpacing();
  if (!done) return;
  const bool gap = QVEGapRuleHolds(options);
  const QV_FLOWPOSITION chapterEnd = fragment->GetEndPosition();
  const bool listTag = IsListTag(node->tag);
  const bool block = !listTag && IsBlock(node);
  // A last child's bottom margin, carried up, and this block's make one.
  const bool carried = carriedMargin > 0 && applyMargins;
  const bool bottomAuto = edges.marginAuto[2] != 0 && !carried;
  const double bottom = std::max(edges.marginAuto[2] ? 0.0 : edges.margin[2], carriedMargin);
  bool mark = false;

  if (n->phase == 2) {
    // Last child of its parent: with nothing below the parent's content
    // (no bottom border or padding), the margin goes up to the parent.
    const QVEHTMLStructureNode* parent = n->partner;
    if (!bottomAuto && applyMargins && block && !Floats(node) && e->position == n->position &&
        parent && parent->style &&
        parent->tag != QVE_TAG_BODY && !QVEHasBottomBox(*parent->style)) {
      pendingMargin = bottom;
      carriesMargin = true;
      return;
    }
    if (!bottomAuto && applyMargins) {
      Grow(bottom);
      mark = block;
    } else if (e->position < n->position && block && !LastFlagA(e)) {
      Grow(paragraphSpacing);
      mark = true;
    }
    if (mark && gap && n->position < chapterEnd) Grow(trailingLineGap);
    return;
  }
  if (n->phase != 1 || !n->style) return;

  const bool nList = IsListTag(n->tag);
  const bool nBlock = !nList && IsBlock(n);
  const bool topAuto = QVEIsMarginAuto(*n->style, 0);
  const double topN = QVEResolveMargin(*n->style, 0, QVEAbsoluteFontSize(n->style),
                                       std::fabs(area.box.x1 - area.box.x0), scale);
  if (n->position == e->position) {
    // The next sibling follows directly: the space goes to the next block.
    const bool a = Floats(node), b = Floats(n);
    if ((bottomAuto && topAuto) || !applyMargins) {
      if (!a) {
        if (listTag) {
          pendingMargin = ListItemValue(e, n);
          mark = pendingMargin == paragraphSpacing;
        } else if (block) {
          if (node->tag == QVE_TAG_CAPTION) {
            pendingMargin = trailingLineGap;
          } else {
            pendingMargin = paragraphSpacing;
            mark = true;
          }
        }
      }
    } else if (a || b) {
      if (a && !bottomAuto) Grow(bottom);
      if (b && !a) {
        if (!bottomAuto) {
          pendingMargin = bottom;
        } else if (listTag) {
          pendingMargin = ListItemValue(e, n);
        } else if (block) {
          pendingMargin = paragraphSpacing;
          mark = true;
        } else {
          pendingMargin = bottom;
        }
      }
    } else {
      double v = 0;
      if (CollapseMargins(n, &v)) {
        pendingMargin = v;
        mark = block;
      }
    }
    if (mark && gap && n->position < chapterEnd) pendingMargin += trailingLineGap;
    return;
  }

  // Content lies between this block and the next one.
  if (!bottomAuto && applyMargins) {
    Grow(bottom);
    mark = block;
  } else if (!Floats(node) && !LastFlagA(e)) {
    if (listTag) {
      const double v = ListItemValue(e, n);
      Grow(v);
      mark = v == paragraphSpacing;
    } else if (block) {
      Grow(paragraphSpacing);
      mark = true;
    }
  }
  if (mark && gap && n->position < chapterEnd) Grow(trailingLineGap);
  if (Floats(node)) {
    pendingMargin = 0;
    return;
  }
  bool spaced = false;
  if ((Floats(n) || topAuto) && !LastFlagB(e)) {
    if (nList) {
      const QVEHTMLStructureNode* first = n->next;
      const bool blockFirst = first && first->phase == 1 && IsBlock(first) &&
                              first->position == n->position;
      pendingMargin = blockFirst ? paragraphSpacing : trailingLineGap;
    } else if (nBlock) {
      pendingMargin = paragraphSpacing;
      spaced = true;
    }
  } else {
    pendingMargin = topN;
    spaced = nBlock;
  }
  if (spaced && gap) pendingMargin += trailingLineGap;
}

void QVEHTMLParaContext::AddDecorations() {
  if (!ownElement || !(elementFlags & 1)) return;
  const QV_BOX& bb = borderBox.box;
  if (!(bb.x0 < bb.x1) || !(bb.y0 < bb.y1)) return;
  const QVEHTMLNodeStyle& st = *node->style;
  const QV_BOX box = ToElementBox(bb);
  const double font = QVEAbsoluteFontSize(&st);
  const double sc = (options ? options->bodyFontSize : 16.0) / QVE_GetDefaultFontSize();
  const double width = box.x1 - box.x0;
  double radii[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  QVEResolveBorderRadii(st, font, width, sc, radii);
  QVEStrokeRecord sides[4];
  QVEResolveBorders(st, font, width, sc, sides);
  if (writingMode[0] == 1) {
    QVERotateBorderRadii(radii);
    QVERotateBorders(sides);
  }
  if (HasBackground(st)) ownElement->AddBackground(box, &st, sides, radii, font, sc);
  const QVECSSBorderValues& b = st.borders;
  if (b.top.style != -1 || b.bottom.style != -1 || b.left.style != -1 || b.right.style != -1)
    ownElement->AddBorder(box, sides, radii, &st.borderImage, nullptr, nullptr);
}

void QVEHTMLParaContext::ApplyTransform() {
  if (!ownElement || node->style->transform.transforms.empty()) return;
  const double sc = (options ? options->bodyFontSize : 16.0) / QVE_GetDefaultFontSize();
  ownElement->SetTransform(QVEComposeTransform(node->style->transform,
                                               borderBox.box.x1 - borderBox.box.x0,
                                               QVEAbsoluteFontSize(node->style), sc));
}

void QVEHTMLParaContext::StoreBoxes() {
  if (!ownElement || node->phase != 1) return;
  const auto place = [&](const QVEBoundary& b) {
    if (writingMode[0] != 1) return b;
    QVEBoundary out;
    out.box = ToElementBox(b.box);
    return out;
  };
  ownElement->SetContentBoundary(place(innerBox));
  ownElement->SetBoundary(place(borderBox));
  if (!Degenerate(outerArea.box)) ownElement->SetClipRequest(place(outerBox));
  ownElement->SetOuterBox(ToElementBox(originBox));
}

void QVEHTMLParaContext::Close() {
  if (!options || !fragment || !node || !node->style || node == fragment->GetNodeHead()) return;
  const QVEHTMLNodeStyle& st = *node->style;
  const bool opening = node->phase == 1;
  QV_BOX& b = area.box;
  if (opening && st.position == 1) applyMargins = 0;
  const bool floating = Floats(node);
  if (opening && floating && edges.width <= 0) {
    // A float without a width shrinks to its content.
    if (st.floatValue == 2) {
      b.x0 = b.x1 - contentWidth;
    } else {
      b.x1 = b.x0 + contentWidth;
    }
    if (ownElement && node->tag != QVE_TAG_IMG) {
      const double dx = b.x0 - contentOrigin[0];
      if (writingMode[0] == 1) {
        ownElement->OffsetContent(0, dx);
      } else {
        ownElement->OffsetContent(dx, 0);
      }
    }
    contentOrigin[0] = b.x0;
  }
  b.y1 = b.y0 + contentHeight;
  extendedBottom = b.y1;
  innerBox = area;
  innerBox.box.y0 = std::max(b.y0, contentOrigin[1]);
  QVECutAreaEdges(&innerBox);
  if (opening && heightRule && edges.height > 0) {
    b.y1 = st.position == 1 ? b.y0 + edges.height : std::min(b.y0 + edges.height, contentBox.y1);
  }
  b.y0 = std::max(b.y0, contentOrigin[1]);
  QVECutAreaEdges(&area);
  contentHeight = std::fabs(b.y1 - b.y0);
  if (opening && floating &&
      (st.display == 1 || IsListTag(node->tag) || node->tag == QVE_TAG_IMG) &&
      edges.marginAuto[2]) {
    // A float keeps a little space below it.
    const double font = QVEAbsoluteFontSize(&st);
    edges.marginAuto[2] = 0;
    edges.margin[2] = font > 0 ? 0.2 * font * options->bodyFontSize / 16.0 : 0;
  }
  if (opening && node->tag != QVE_TAG_BODY && applyPadding) {
    const double* p = edges.padding;
    if (atNodeStart || edges.border[0] > 0 || HasBackground(st)) {
      b.y0 -= p[0];
      contentOrigin[1] -= p[0];
      contentHeight += p[0];
    }
    b.x0 -= p[3];
    b.x1 += p[1];
    b.y1 += p[2];
    extendedBottom += p[2];
    contentOrigin[0] -= p[3];
    contentWidth += p[3] + p[1];
    contentHeight += p[2];
    // List markers sit inside the list's box.
    if (node->tag == QVE_TAG_UL || node->tag == QVE_TAG_OL) innerBox.box.x0 -= p[3];
  }
  savedPaddingBox = b;
  b.y1 = std::min(b.y1, contentBox.y1 - edges.border[2]);
  borderBox = area;
  if (opening) {
    const double* r = edges.border;
    if (applyBorders) {
      b.x0 -= r[3];
      b.x1 += r[1];
      b.y0 -= r[0];
      b.y1 += r[2];
      extendedBottom += r[2];
      contentOrigin[0] -= r[3];
      contentOrigin[1] -= r[0];
      contentWidth += r[3] + r[1];
      contentHeight += r[0] + r[2];
      borderBox.box = b;
      if (node->tag == QVE_TAG_BODY) {
        borderBox.box = pageBox;
        if (layoutMode == 1)
          borderBox.box.y1 = std::fabs(b.y1 - b.y0) + contentBox.y0 + pageBox.y1 - contentBox.y1;
      }
    }
    if (applyMargins) {
      b.x0 -= edges.margin[3];
      b.x1 += edges.margin[1];
      contentOrigin[0] -= edges.margin[3];
      contentWidth += edges.margin[3] + edges.margin[1];
      if (floating) b.y0 -= edges.margin[0];
    }
    if (applyBorders) AddDecorations();
    ApplyTransform();
    // A bleeding block gives the blocks after it the text rectangle back.
    const int32_t sides = st.bleed;
    if (sides >= 1 && sides <= 7) {
      if (QVESideSetHasLeft(sides) && b.x0 <= 0) b.x0 = contentBox.x0;
      if (QVESideSetHasRight(sides) && b.x1 >= pageBox.x1) b.x1 = contentBox.x1;
      if (QVESideSetHasTop(sides) && b.y0 <= 0) b.y0 = contentBox.y0;
    }
  }
  ApplySpacing();
  outerBox = QVEBoundary{};
  if (!Degenerate(outerArea.box)) {
    outerBox = outerArea;
    outerBox.box.x0 += borderBox.box.x0 - innerBox.box.x0;
    outerBox.box.y0 += borderBox.box.y0 - innerBox.box.y0;
    outerBox.box.x1 += borderBox.box.x1 - innerBox.box.x1;
    outerBox.box.y1 = outerBox.box.y0 + contentHeight;
    const double height = std::fabs(b.y1 - b.y0);
    outerArea.box.x0 += b.x0 - innerBox.box.x0;
    outerArea.box.x1 += b.x1 - innerBox.box.x1;
    outerArea.box.y0 += b.y0 - innerBox.box.y0;
    outerArea.box.y1 = outerArea.box.y0 + height;
  }
  QVECutAreaEdges(&borderBox);
  QVECutAreaEdges(&outerBox);
  StoreBoxes();
}
