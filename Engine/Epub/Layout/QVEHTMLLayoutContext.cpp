#include "Engine/Epub/Layout/Header/QVEHTMLLayoutContext.h"

#include <algorithm>
#include <cmath>

#include "Engine/Epub/Base/Header/QVESettings.h"
#include "Engine/Epub/Html/Header/QVEHTMLTags.h"
#include "Engine/Epub/Layout/Header/QVEHTMLParaContext.h"

namespace {

bool HasBackground(const QVEHTMLNodeStyle& s) {
  return s.backgroundColor.kind == 0 || s.backgroundImageKind == 0;
}

bool Degenerate(const QV_BOX& b) { return b.x0 == b.x1 && b.y0 == b.y1; }

}  // namespace

bool QVEGapRuleHolds(const QVEHTMLLayoutOptions* o) {
  return !o || o->productBook == 0 || o->bookKind == 3;
}

QVEHTMLLayoutContext::QVEHTMLLayoutContext(const QVEHTMLLayoutOptions* o,
                                           const QVEHTMLStructureDoc* f,
                                           const QVEHTMLStructureNode* n, const QVEBoundary& a)
    : options(o), fragment(f), node(n), area(a) {}

bool QVEHTMLLayoutContext::IsAbsolute() const {
  return node && node->style && node->style->position == 1;
}

void QVEHTMLLayoutContext::ResolveTopMargin() {
  const double base = secondPageTop ? edges.margin[0] : pendingMargin;
  pendingMargin = base;
  if (!node || node->phase != 1 || node->tag == QVE_TAG_BODY || !node->style) return;
  const QVEHTMLStructureNode* p = node->prev;
  if (!p || p == fragment->GetNodeHead()) return;
  if (p->phase == 1) {
    if (p->position == node->position && edges.margin[0] > 0) CollapseWithParents();
    // First block of a parent that has content before it: spaced like a
    // paragraph following text.
    if (p->position < node->position && edges.marginAuto[0] && node->style->display == 1) {
      // An object-only paragraph could carry a flag that suppresses this;
      // piece styles have none here.
      edges.margin[0] =
          paragraphSpacing + (QVEGapRuleHolds(options) ? trailingLineGap : 0);
    }
  } else if (p->phase == 2) {
    // The sibling above already collapsed its bottom with our top margin.
    const int32_t fl = node->style->floatValue;
    const QVEHTMLNodeStyle* above = p->partner ? p->partner->style : nullptr;
    const bool afterFloat = above && (above->floatValue == 1 || above->floatValue == 2);
    if (floatRule && (fl == 1 || fl == 2)) {
      edges.margin[0] = base + edges.margin[0];
    } else if (afterFloat && !edges.marginAuto[0]) {
      // A float is out of the flow: what was pending before it collapses
      // with this block's own top margin.
      edges.margin[0] = std::max(base, edges.margin[0]);
    } else {
      edges.margin[0] = base;
    }
  }
}

void QVEHTMLLayoutContext::CollapseWithParents() {
  // A first child's top margin and those of the parents it starts with
  // (no border or padding between them) make one margin, the largest; the
  // parents have placed theirs already.
  double placed = 0;
  const double width = std::fabs(area.box.x1 - area.box.x0);
  for (const QVEHTMLStructureNode* a = node->parent;
       a && a->phase == 1 && a->style && a->position == node->position; a = a->parent) {
    QVEBoxEdges e;
    QVEResolveBoxEdges(*a->style, QVEAbsoluteFontSize(a->style), width, 0, lengthScale, &e);
    if (e.border[0] > 0 || e.padding[0] > 0) break;  // the parent's box keeps them apart
    if (!QVEIsMarginAuto(*a->style, 0)) placed = std::max(placed, e.margin[0]);
    if (a->tag == QVE_TAG_BODY) break;
  }
  edges.margin[0] = std::max(0.0, edges.margin[0] - placed);
}

void QVEHTMLLayoutContext::ApplySize() {
  QV_BOX& b = area.box;
  const bool absolute = IsAbsolute();
  if (widthRule && edges.width > 0) {
    const double w = edges.width;
    double spanLeft = b.x0;
    if (applyMargins) {
      // Only margins written "auto" take up the room left beside a block
      // of a given width; one not given is 0 and keeps it at the start.
      const bool rightAuto = node->style && node->style->marginRight.kind == 0;
      const bool leftAuto = node->style && node->style->marginLeft.kind == 0;
      if (rightAuto && leftAuto) {
        spanLeft = b.x0 + (std::fabs(b.x1 - b.x0) - w) * 0.5;
      } else if (!leftAuto) {
        spanLeft = b.x0;
      } else {
        spanLeft = b.x1 - w;
      }
    }
    if (absolute) {
      b.x0 = spanLeft;
      b.x1 = spanLeft + w;
    } else {
      // Never wider than what the block was given.
      b.x0 = std::max(b.x0, spanLeft);
      b.x1 = std::min(b.x1, spanLeft + w);
    }
  } else if (absolute) {
    const double width =
        useMeasured ? measuredMin : std::min(measuredMax, std::fabs(b.x1 - b.x0));
    b.x1 = b.x0 + width;
  }
  if (heightRule && edges.height > 0) {
    originBox = b;
    originBox.y1 = b.y0 + edges.height;
    if (!absolute) originBox.y1 = std::min(originBox.y1, contentBox.y1);
  }
}

void QVEHTMLLayoutContext::Open() {
  if (!options || !fragment || !node || node == fragment->GetNodeHead() || node->phase != 1)
    return;
  const QV_BOX in = area.box;
  QV_BOX& b = area.box;
  if (IsAbsolute()) applyMargins = 0;
  if (applyMargins) {
    ResolveTopMargin();
    if (atNodeStart) b.y0 += edges.margin[0];
    b.x0 += edges.margin[3];
    b.x1 -= edges.margin[1];
  }
  const QVEHTMLNodeStyle* style = node->style;
  const bool ownBodyBox = QVE_GetUseBookStyle() && !(options && options->productBook);
  if (node->tag != QVE_TAG_BODY || ownBodyBox) {
    if (applyBorders) {
      b.x0 += edges.border[3];
      b.y0 += edges.border[0];
      b.x1 -= edges.border[1];
      b.y1 -= edges.border[2];
    }
    if (applyPadding) {
      b.x0 += edges.padding[3];
      b.x1 -= edges.padding[1];
      b.y1 -= edges.padding[2];
      // A block continued from an earlier page shows no top padding unless
      // something draws above it.
      const bool drawnTop =
          edges.border[0] > 0 || (edges.border[0] <= 0 && style && HasBackground(*style));
      if (IsAbsolute() || atNodeStart || drawnTop) b.y0 += edges.padding[0];
    }
  }
  ApplySize();
  const int32_t fl = style ? style->floatValue : -1;
  if (floatRule && fl == 2) {
    const double width = b.x1 - b.x0;
    b.x1 = in.x1 - (applyMargins ? edges.margin[1] : 0) - edges.border[1] - edges.padding[1];
    b.x0 = b.x1 - width;
  }
  const int32_t sides = style ? style->bleed : 0;
  if (sides >= 1 && sides <= 7) {
    if (QVESideSetHasLeft(sides) && fl != 2 && leftFloats.empty()) b.x0 = 0;
    if (QVESideSetHasRight(sides) && fl != 1 && rightFloats.empty()) b.x1 = pageBox.x1;
    if (QVESideSetHasTop(sides) && secondPageTop) b.y0 = 0;
  }
  const bool flatOrigin = originBox.y0 == originBox.y1;
  originBox.x0 = b.x0;
  originBox.y0 = b.y0;
  originBox.x1 = b.x1;
  if (flatOrigin) originBox.y1 = b.y0;
  if (!area.left.empty() && !area.right.empty()) QVECutAreaEdges(&area);
  if (!Degenerate(outerArea.box)) {
    outerArea.box.x0 += b.x0 - in.x0;
    outerArea.box.y0 += b.y0 - in.y0;
    outerArea.box.x1 += b.x1 - in.x1;
    outerArea.box.y1 += b.y1 - in.y1;
    if (!outerArea.left.empty() && !outerArea.right.empty()) QVECutAreaEdges(&outerArea);
  }
}

QVEHTMLLayoutContext* QVEHTMLLayout::CreateLayoutContext(const QVEBoundary& area,
                                                         const QVEBoundary& outer,
                                                         const QVEBoxEdges& edges,
                                                         bool atNodeStart) {
  if (!layoutContext) layoutContext = new QVEHTMLLayoutContext(options, structureDoc, node, area);
  QVEHTMLLayoutContext& c = *layoutContext;
  c.options = options;
  c.fragment = structureDoc;
  c.node = node;
  c.area = area;
  c.originBox = contentOriginBox;
  c.edges = edges;
  c.leftFloats = leftFloats;
  c.rightFloats = rightFloats;
  c.floatFloor = floatFloor;
  c.outerArea = outer;
  c.pageBox = pageBox;
  c.contentBox = contentBox;
  c.secondPageTop = startsAtPageTop;
  c.atNodeStart = atNodeStart ? 1 : 0;
  c.pendingMargin = pendingMargin;
  c.lengthScale = GetLengthScale();
  c.paragraphSpacing = paragraphSpacing;
  c.trailingLineGap = trailingLineGap;
  c.widthRule = inheritedFlags[0];
  c.heightRule = inheritedFlags[1];
  c.applyMargins = inheritedFlags[2];
  c.applyPadding = c.applyBorders = c.floatRule = 1;
  c.useMeasured = 0;
  c.measuredMin = c.measuredMax = 0;
  if (IsAbsolutelyPositioned()) {
    c.useMeasured = inheritedFlags[3];
    Measure(&c.measuredMax, &c.measuredMin);
  }
  return layoutContext;
}

QVEHTMLParaContext* QVEHTMLLayout::CreateParaContext(const QVEBoundary& area,
                                                     const QVEBoundary& outer,
                                                     const QVEBoxEdges& edges,
                                                     QVEPageXElement* ownElement,
                                                     bool atNodeStart, bool done) {
  if (!paraContext)
    paraContext = new QVEHTMLParaContext(options, structureDoc, node, area, ownElement);
  QVEHTMLParaContext& c = *paraContext;
  c.options = options;
  c.fragment = structureDoc;
  c.node = node;
  c.area = area;
  c.ownElement = ownElement;
  c.edges = edges;
  c.originBox = contentOriginBox;
  c.outerArea = outer;
  c.pageBox = pageBox;
  c.contentBox = contentBox;
  c.layoutMode = layoutMode;
  c.secondPageTop = startsAtPageTop;
  c.atNodeStart = atNodeStart ? 1 : 0;
  c.done = done ? 1 : 0;
  c.contentOrigin[0] = contentOrigin[0];
  c.contentOrigin[1] = contentOrigin[1];
  c.contentHeight = contentHeight;
  c.contentWidth = contentWidth;
  c.paragraphSpacing = paragraphSpacing;
  c.trailingLineGap = trailingLineGap;
  c.writingMode[0] = writingMode[0];
  c.writingMode[1] = writingMode[1];
  c.scale = GetLengthScale();
  c.elementFlags = elementFlags;
  c.heightRule = inheritedFlags[1];
  c.applyMargins = inheritedFlags[2];
  c.applyBorders = c.applyPadding = c.floatRule = 1;
  // A last child's bottom margin left for this block to collapse with.
  c.carriedMargin = pendingMargin > 0 && carriesMargin ? pendingMargin : 0;
  c.carriesMargin = false;
  c.pendingMargin = 0;
  c.extendedBottom = 0;
  c.spacingFactor = decoParam.paragraphSpacing;
  c.lineGapFactor = decoParam.lineGap;
  return paraContext;
}

void QVEHTMLLayout::TakeParaContextResults() {
  if (!paraContext) return;
  const QVEHTMLParaContext& c = *paraContext;
  contentOrigin[0] = c.contentOrigin[0];
  contentOrigin[1] = c.contentOrigin[1];
  contentWidth = c.contentWidth;
  contentHeight = c.contentHeight;
  pendingMargin = c.pendingMargin;
  carriesMargin = c.carriesMargin;
  positionedBox = c.savedPaddingBox;
}
