#include "Engine/Epub/Layout/Header/QVEHTMLLayout.h"

#include <algorithm>
#include <cmath>

#include "Engine/Epub/Base/Header/QVESettings.h"
#include "Engine/Epub/Html/Header/QVEHTMLTags.h"
#include "Engine/Epub/PageElements/Header/QVEBlockEle.h"

namespace {

constexpr double kTolerance = 0.0001;

// Geometry must never inherit infinities or NaN from hostile lengths.
double Finite(double v) { return std::isfinite(v) ? v : 0.0; }

bool IsSet(const QVECSSLengthValue& v) { return v.kind == 1; }

const QVECSSLengthValue& MarginOf(const QVEHTMLNodeStyle& s, int32_t side) {
  switch (side) {
    case 0: return s.marginTop;
    case 1: return s.marginRight;
    case 2: return s.marginBottom;
    default: return s.marginLeft;
  }
}

const QVECSSLengthValue& PaddingOf(const QVEHTMLNodeStyle& s, int32_t side) {
  switch (side) {
    case 0: return s.paddingTop;
    case 1: return s.paddingRight;
    case 2: return s.paddingBottom;
    default: return s.paddingLeft;
  }
}

const QVECSSBorderSide& BorderOf(const QVEHTMLNodeStyle& s, int32_t side) {
  switch (side) {
    case 0: return s.borders.top;
    case 1: return s.borders.right;
    case 2: return s.borders.bottom;
    default: return s.borders.left;
  }
}

// Vertical sides fall back to the width base when the height base is 0.
double SideBase(int32_t side, double widthBase, double heightBase) {
  if (side == 0 || side == 2) return std::fabs(heightBase) < kTolerance ? widthBase : heightBase;
  return widthBase;
}

double LargestBottom(const std::vector<QVEFloatRecord>& floats, double fallback) {
  if (floats.empty()) return fallback;
  double y = floats.front().bottom;
  for (const auto& f : floats) y = std::max(y, f.bottom);
  return y;
}

// Removes floats ending at or above y; raises the top of the others to y.
void CutFloats(std::vector<QVEFloatRecord>* floats, double y, bool raiseAll) {
  for (size_t i = floats->size(); i-- > 0;) {
    QVEFloatRecord& f = (*floats)[i];
    if (f.bottom < y || std::fabs(f.bottom - y) < kTolerance) {
      floats->erase(floats->begin() + static_cast<std::ptrdiff_t>(i));
    } else if (raiseAll || f.top < y) {
      f.top = std::max(f.top, y);
    }
  }
}

double Lerp(const QVEBoundaryPoint& a, const QVEBoundaryPoint& b, double y) {
  if (std::fabs(b.y - a.y) < kTolerance) return a.x;
  return a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y);
}

bool SpanOf(const std::vector<QVEBoundaryPoint>& line, double top, double bottom, size_t* first,
            size_t* last) {
  if (line.empty()) return false;
  size_t i = 0;
  while (i < line.size() && line[i].y < top) ++i;
  if (i == line.size()) return false;
  *first = i > 0 ? i - 1 : 0;
  size_t j = i;
  while (j < line.size() && line[j].y < bottom) ++j;
  *last = j < line.size() ? j : line.size() - 1;
  return *last >= *first;
}

std::vector<QVEBoundaryPoint> TrimSpan(const std::vector<QVEBoundaryPoint>& line, size_t first, size_t last,
                               double top, double bottom) {
  std::vector<QVEBoundaryPoint> out(line.begin() + static_cast<std::ptrdiff_t>(first),
                            line.begin() + static_cast<std::ptrdiff_t>(last) + 1);
  if (out.size() >= 2) {
    out.front().x = Lerp(out[0], out[1], top);
    out.front().y = top;
    const size_t n = out.size();
    out.back().x = Lerp(out[n - 2], out[n - 1], bottom);
    out.back().y = bottom;
  }
  return out;
}

// Keeps every point on the inner side of x = limit (left: x >= limit).
std::vector<QVEBoundaryPoint> ClampSide(const std::vector<QVEBoundaryPoint>& line, double limit, bool isLeft) {
  std::vector<QVEBoundaryPoint> out;
  out.reserve(line.size());
  const auto outside = [&](const QVEBoundaryPoint& p) { return isLeft ? p.x < limit : p.x > limit; };
  for (size_t i = 0; i < line.size(); ++i) {
    QVEBoundaryPoint p = line[i];
    if (outside(p)) {
      if (i > 0 && !outside(line[i - 1]) && std::fabs(line[i - 1].x - p.x) > kTolerance) {
        const QVEBoundaryPoint& a = line[i - 1];
        p.y = a.y + (p.y - a.y) * (limit - a.x) / (p.x - a.x);
      }
      p.x = limit;
    }
    out.push_back(p);
  }
  return out;
}

}  // namespace

double QVEResolveLength(double v, int32_t unit, double f, double base, double s) {
  const double r = QVE_GetCssPixelDpi();
  if (r == 0) return 0;
  double px = 0;
  switch (unit) {
    case QVE_CSS_UNIT_PERCENT: px = base <= 0 ? 0 : v * base / 100.0; break;
    case QVE_CSS_UNIT_IN: px = r * v * s; break;
    case QVE_CSS_UNIT_CM: px = r * v * s * 10.0 / 25.4; break;
    case QVE_CSS_UNIT_MM: px = r * v * s / 25.4; break;
    case QVE_CSS_UNIT_EM:
    case QVE_CSS_UNIT_REM: px = f <= 0 ? 0 : v * f * s; break;
    case QVE_CSS_UNIT_EX: px = f <= 0 ? 0 : v * f * s * 0.5; break;
    case QVE_CSS_UNIT_PT: px = r * v * s / 72.0; break;
    case QVE_CSS_UNIT_PC: px = r * v * s / 6.0; break;
    case QVE_CSS_UNIT_PX: px = v * s; break;
    default: return 0;
  }
  return Finite(px);
}

double QVEResolveLength(const QVECSSLength& l, double f, double base, double s) {
  return QVEResolveLength(l.value, l.unit, f, base, s);
}

double QVEAbsoluteFontSize(const QVEHTMLNodeStyle* style) {
  if (!style) return 0;
  const double r = QVE_GetCssPixelDpi();
  if (r == 0) return 0;
  const double v = style->fontSize.value;
  double px = 0;
  switch (style->fontSize.unit) {
    case QVE_CSS_UNIT_IN: px = r * v; break;
    case QVE_CSS_UNIT_CM: px = r * v * 10.0 / 25.4; break;
    case QVE_CSS_UNIT_MM: px = r * v / 25.4; break;
    case QVE_CSS_UNIT_PT: px = r * v / 72.0; break;
    case QVE_CSS_UNIT_PC: px = r * v / 6.0; break;
    case QVE_CSS_UNIT_PX: px = v; break;
    default: return 0;
  }
  return Finite(px);
}

double QVEResolveMargin(const QVEHTMLNodeStyle& style, int32_t side, double f, double base,
                        double s) {
  const QVECSSLengthValue& m = MarginOf(style, side);
  return IsSet(m) ? QVEResolveLength(m.length, f, base, s) : 0;
}

bool QVEIsMarginAuto(const QVEHTMLNodeStyle& style, int32_t side) {
  // Not given (-1) and "auto" (0) alike leave the margin to the layouts'
  // own spacing rules.
  const int32_t kind = MarginOf(style, side).kind;
  return kind == -1 || kind == 0;
}

void QVEResolveBoxEdges(const QVEHTMLNodeStyle& style, double f, double wb, double hb,
                        double s, QVEBoxEdges* out) {
  *out = QVEBoxEdges{};
  for (int32_t side = 0; side < 4; ++side) {
    const double base = SideBase(side, wb, hb);
    out->margin[side] = QVEResolveMargin(style, side, f, base, s);
    out->marginAuto[side] = QVEIsMarginAuto(style, side) ? 1 : 0;
    const QVECSSBorderSide& b = BorderOf(style, side);
    if (b.style > 0 && b.width.kind == 3) out->border[side] = QVEResolveLength(b.width.length, f, base, s);
    const QVECSSLengthValue& p = PaddingOf(style, side);
    if (IsSet(p)) out->padding[side] = QVEResolveLength(p.length, f, base, s);
  }
  if (IsSet(style.width)) {
    out->width = QVEResolveLength(style.width.length, f, wb, s);
    out->widthIsPercent = style.width.length.unit == QVE_CSS_UNIT_PERCENT ? 1 : 0;
  }
  if (IsSet(style.height)) out->height = QVEResolveLength(style.height.length, f, hb, s);
}

QVEStrokeRecord QVEResolveBorderSide(const QVECSSBorderSide& side, double f, double base,
                                     double s) {
  QVEStrokeRecord r;
  r.style = side.style;
  if (side.style != -1) r.color = side.color.color;
  if (side.width.kind == 3) r.width = QVEResolveLength(side.width.length, f, base, s);
  return r;
}

void QVEResolveBorders(const QVEHTMLNodeStyle& style, double f, double base, double s,
                       QVEStrokeRecord out[4]) {
  const QVECSSBorderValues& b = style.borders;
  if (b.top.style == -1 && b.bottom.style == -1 && b.left.style == -1 && b.right.style == -1)
    return;
  out[0] = QVEResolveBorderSide(b.top, f, base, s);
  out[1] = QVEResolveBorderSide(b.bottom, f, base, s);
  out[2] = QVEResolveBorderSide(b.left, f, base, s);
  out[3] = QVEResolveBorderSide(b.right, f, base, s);
}

void QVEResolveBorderRadii(const QVEHTMLNodeStyle& style, double f, double base, double s,
                           double out[8]) {
  const QVECSSBorderCorner* c[4] = {&style.radii.topLeft, &style.radii.topRight,
                                    &style.radii.bottomRight, &style.radii.bottomLeft};
  for (int i = 0; i < 4; ++i) {
    out[2 * i] = c[i]->horizontal.kind == 1 ? QVEResolveLength(c[i]->horizontal.length, f, base, s) : 0;
    out[2 * i + 1] = c[i]->vertical.kind == 1 ? QVEResolveLength(c[i]->vertical.length, f, base, s) : 0;
  }
}

void QVEResolveBorderLengths(const QVEHTMLNodeStyle& style, double f, double wb, double hb,
                             double s, double out[8]) {
  const QVECSSBorderLengthValues& v = style.borderLengths;
  const QVECSSLength* l[8] = {&v.topLeft,  &v.topRight,    &v.bottomLeft, &v.bottomRight,
                              &v.leftTop,  &v.leftBottom,  &v.rightTop,   &v.rightBottom};
  for (int i = 0; i < 8; ++i) {
    out[i] = l[i]->unit == QVE_CSS_UNIT_UNSET ? -1.0 : QVEResolveLength(*l[i], f, i < 4 ? wb : hb, s);
  }
}

void QVEResolveBoxShadow(const QVEHTMLNodeStyle& style, double f, double base, double s,
                         QVEBoxShadowRecord* out) {
  if (!IsSet(style.boxShadowH) && !IsSet(style.boxShadowV) && !IsSet(style.boxShadowBlur) &&
      !IsSet(style.boxShadowSpread))
    return;
  const auto len = [&](const QVECSSLengthValue& v) {
    return IsSet(v) ? QVEResolveLength(v.length, f, base, s) : 0.0;
  };
  out->inset = style.boxShadowInset ? 1 : 0;
  out->offsetX = len(style.boxShadowH);
  out->offsetY = len(style.boxShadowV);
  out->blur = len(style.boxShadowBlur);
  out->spread = len(style.boxShadowSpread);
  if (style.boxShadowColor.kind == 0) out->color = style.boxShadowColor.color;
}

void QVERotateBoxShadow(QVEBoxShadowRecord* shadow) {
  const double x = shadow->offsetX;
  shadow->offsetX = -shadow->offsetY;
  shadow->offsetY = x;
}

void QVERotateBorders(QVEStrokeRecord b[4]) {
  const QVEStrokeRecord top = b[0], bottom = b[1], left = b[2], right = b[3];
  b[0] = left;
  b[1] = right;
  b[2] = bottom;
  b[3] = top;
}

void QVERotateBorderRadii(double r[8]) {
  // new top-left = old bottom-left, and so on round the corners
  double old[8];
  for (int i = 0; i < 8; ++i) old[i] = r[i];
  for (int corner = 0; corner < 4; ++corner) {
    const int from = (corner + 3) % 4;
    r[2 * corner] = old[2 * from];
    r[2 * corner + 1] = old[2 * from + 1];
  }
}

void QVERotateBorderLengths(double l[8]) {
  static const int kFrom[8] = {5, 4, 7, 6, 2, 3, 0, 1};
  double old[8];
  for (int i = 0; i < 8; ++i) old[i] = l[i];
  for (int i = 0; i < 8; ++i) l[i] = old[kFrom[i]];
}

void QVEGetDefaultTagMargin(int32_t tag, double* value, int32_t* unit) {
  switch (tag) {
    case QVE_TAG_BLOCKQUOTE: case QVE_TAG_DL: case QVE_TAG_H1: case QVE_TAG_H2:
    case QVE_TAG_H3: case QVE_TAG_H4: case QVE_TAG_H5: case QVE_TAG_H6:
    case QVE_TAG_OL: case QVE_TAG_P: case QVE_TAG_UL:
      *value = 1.0; *unit = QVE_CSS_UNIT_EM; return;
    case QVE_TAG_HR:
      *value = 0.5; *unit = QVE_CSS_UNIT_EM; return;
    default:
      *value = -1.0; *unit = QVE_CSS_UNIT_UNSET;
  }
}

QV_BOX QVERotateLayoutBox(const QV_BOX& b, const QV_BOX& content) {
  const double s = content.y0 + content.y1;
  return QV_BOX(s - b.y1, b.x0, s - b.y0, b.x1);
}

void QVECutAreaEdges(QVEBoundary* area) {
  const double top = area->box.y0, bottom = area->box.y1;
  size_t lf = 0, ll = 0, rf = 0, rl = 0;
  if (area->left.empty() || !SpanOf(area->left, top, bottom, &lf, &ll) ||
      !SpanOf(area->right, top, bottom, &rf, &rl)) {
    area->left.clear();
    area->right.clear();
    return;
  }
  area->left = ClampSide(TrimSpan(area->left, lf, ll, top, bottom), area->box.x0, true);
  area->right = ClampSide(TrimSpan(area->right, rf, rl, top, bottom), area->box.x1, false);
}

bool QVEIsNoIndentNodeType(int32_t t) {
  switch (t) {
    case 1: case 2: case 3: case 6: case 7: case 9: case 10: case 27: case 28: case 29:
    case 30: case 37: return true;
    default: return false;
  }
}

bool QVEIsSpacedNodeType(int32_t t) {
  switch (t) {
    case 1: case 2: case 3: case 5: case 7: case 10: case 15: case 37: return true;
    default: return false;
  }
}

bool QVEIsSkippedTag(int32_t tag) {
  switch (tag) {
    case QVE_TAG_A: case QVE_TAG_AUDIO: case QVE_TAG_BLOCKQUOTE: case QVE_TAG_BODY:
    case QVE_TAG_BR: case QVE_TAG_CAPTION: case QVE_TAG_CENTER: case QVE_TAG_CODE:
    case QVE_TAG_DD: case QVE_TAG_DIV: case QVE_TAG_DL: case QVE_TAG_DT: case QVE_TAG_FORM:
    case QVE_TAG_H1: case QVE_TAG_H2: case QVE_TAG_H3: case QVE_TAG_H4: case QVE_TAG_H5:
    case QVE_TAG_H6: case QVE_TAG_HR: case QVE_TAG_IMG: case QVE_TAG_LI: case QVE_TAG_OBJECT:
    case QVE_TAG_OL: case QVE_TAG_P: case QVE_TAG_PRE: case QVE_TAG_SPAN: case QVE_TAG_TABLE:
    case QVE_TAG_TD: case QVE_TAG_TH: case QVE_TAG_UL: case QVE_TAG_VIDEO: return false;
    default: return true;
  }
}

bool QVESideSetHasLeft(int32_t c) { return c == 1 || c == 4 || c == 6 || c == 7; }
bool QVESideSetHasRight(int32_t c) { return c == 3 || c == 5 || c == 6 || c == 7; }
bool QVESideSetHasTop(int32_t c) { return c == 2 || c == 4 || c == 5 || c == 7; }

QVEHTMLLayout::QVEHTMLLayout(const QVEHTMLLayoutOptions* opts, const QVEHTMLStructureDoc* doc,
                             IHTMLBlockProcessor* processor, void* target)
    : options(opts), structureDoc(doc), blockProcessor(processor), targetElement(target) {}

QVEHTMLLayout::~QVEHTMLLayout() = default;

void QVEHTMLLayout::Offset(double, double) {}

bool QVEHTMLLayout::IsReady() const {
  return structureDoc && options && blockProcessor && node && node->style &&
         node->phase != 0;
}

bool QVEHTMLLayout::ApplyClearance() {
  if (leftFloats.empty() && rightFloats.empty()) return false;
  if (!node || !node->style || node->phase == 2) return false;
  int32_t clear = node->style->clear;
  if (node->tag == QVE_TAG_TABLE) clear = 3;
  const double top = contentArea.box.y0;
  const double l = LargestBottom(leftFloats, top);
  const double r = LargestBottom(rightFloats, top);
  double y = 0;
  if (clear == 1) {
    if (leftFloats.empty()) return false;
    leftFloats.clear();
    CutFloats(&rightFloats, l, true);
    y = l;
  } else if (clear == 2) {
    if (rightFloats.empty()) return false;
    rightFloats.clear();
    CutFloats(&leftFloats, r, true);
    y = r;
  } else if (clear == 3) {
    leftFloats.clear();
    rightFloats.clear();
    y = std::max(l, r);
  } else {
    return false;
  }
  contentArea.box.y1 = std::max(y, top + pendingMargin);
  floatFloor = std::max(floatFloor, contentArea.box.y1);
  return true;
}

void QVEHTMLLayout::DropFloatsAbove(double y) {
  CutFloats(&leftFloats, y, false);
  CutFloats(&rightFloats, y, false);
  floatFloor = std::max(floatFloor, y);
}

bool QVEHTMLLayout::PageBreakApplies() const {
  return node && node->style && node->position < endPosition && node->tag != QVE_TAG_IMG;
}

bool QVEHTMLLayout::CheckPageBreakBefore(int32_t* result) {
  if (!PageBreakApplies() || node->phase != 1) return false;
  if (startPosition == referenceStart || node->style->pageBreakBefore != 2) return false;
  nextPosition = startPosition;
  stopNode = node;
  pendingMargin = 0;
  *result = 2;
  return true;
}

bool QVEHTMLLayout::CheckPageBreakInside(int32_t* result) {
  if (!PageBreakApplies() || node->phase != 1) return false;
  if (*result != 2 || startPosition == referenceStart || node->style->pageBreakInside != 1)
    return false;
  nextPosition = startPosition;
  stopNode = node;
  pendingMargin = 0;
  *result = 2;
  return true;
}

bool QVEHTMLLayout::CheckPageBreakAfter(int32_t* result) {
  if (!PageBreakApplies() || (*result != 1 && *result != 6)) return false;
  const int32_t v = node->style->pageBreakAfter;
  if (v == 1) {
    hasKeepPoint = 1;
    keepPosition = nextPosition;
    keepNode = node->partner;
    return false;
  }
  if (v == 2 && referenceStart < nextPosition) {
    *result = 2;
    return true;
  }
  return false;
}

bool QVEHTMLLayout::CheckRange(int32_t* result) {
  *result = 1;
  const bool reversed = endPosition < startPosition;
  const QV_BOX& a = contentArea.box;
  if (reversed || a.x0 >= a.x1 || a.y0 >= a.y1) {
    *result = 2;
    if (a.y0 == a.y1 && node && node->style && node->style->height.kind == 1 &&
        node->style->height.length.value == 0)
      *result = 1;
    if (firstPageTop) {
      nextPosition = endPosition;
      *result = 1;
    }
    return false;
  }
  if (startPosition != endPosition) return true;
  if (node && node->partner && !(node->position < node->partner->position)) return true;
  nextPosition = startPosition;
  *result = 1;
  return false;
}

bool QVEHTMLLayout::StartsAtNode() const { return node && node->position == startPosition; }

void QVEHTMLLayout::ComputeBoxEdges(const QVEHTMLStructureNode* n, QVEBoxEdges* out) const {
  *out = QVEBoxEdges{};
  if (!n || !n->style) return;
  const double wb = std::fabs(contentOriginBox.x1 - contentOriginBox.x0);
  const double hb = std::fabs(contentOriginBox.y1 - contentOriginBox.y0);
  QVEResolveBoxEdges(*n->style, GetNodeFontSize(), wb, hb, GetLengthScale(), out);
}

void QVEHTMLLayout::PassResumePath(QVEHTMLLayout* child) {
  if (!resumePath.empty()) {
    resumePath.pop_back();
    if (!resumePath.empty() && child) child->resumePath = resumePath;
  }
  resumePath.clear();
}

void QVEHTMLLayout::InheritState(QVEHTMLLayout* c, const QVEHTMLStructureNode* n,
                                 const QVEHTMLStructureNode* e, const QV_FLOWPOSITION& start,
                                 const QV_FLOWPOSITION& end) {
  c->node = n;
  c->endNode = e;
  c->startPosition = start;
  c->endPosition = end;
  if (c == this) return;
  c->contentArea = contentArea;
  c->outerArea = outerArea;
  c->contentOriginBox = contentOriginBox;
  c->pageBox = pageBox;
  c->contentBox = contentBox;
  c->layoutMode = layoutMode;
  c->firstPageTop = firstPageTop;
  c->startsAtPageTop = startsAtPageTop;
  c->referenceStart = referenceStart;
  c->writingMode[0] = writingMode[0];
  c->writingMode[1] = writingMode[1];
  c->decoParam = decoParam;
  c->leftFloats = leftFloats;
  c->rightFloats = rightFloats;
  c->floatFloor = floatFloor;
  c->pendingMargin = pendingMargin;
  c->trailingLineGap = trailingLineGap;
  c->paragraphSpacing = paragraphSpacing;
  c->scale = scale;
  c->elementFlags = elementFlags;
  // One allocation: a copy sized to the parent's chain grows on the push.
  c->ancestors.reserve(ancestors.size() + 1);
  c->ancestors.assign(ancestors.begin(), ancestors.end());
  c->ancestors.push_back(this);
}

void QVEHTMLLayout::MergeKeepPoint(const QVEHTMLLayout& child) {
  if (!child.hasKeepPoint || child.keepPosition == QV_FLOWPOSITION{}) return;
  hasKeepPoint = 1;
  keepPosition = child.keepPosition;
  keepNode = child.keepNode;
}

void QVEHTMLLayout::MergeEmptyFlag(const QVEHTMLLayout& child) { empty = empty && child.empty; }

void QVEHTMLLayout::MergeStackedPart(const QVEHTMLLayout& part, bool* originTaken,
                                     bool* firstBaselineTaken) {
  nextPosition = part.nextPosition;
  if (!*originTaken) {
    contentOrigin[0] = part.contentOrigin[0];
    contentOrigin[1] = part.contentOrigin[1];
    *originTaken = true;
  } else {
    contentOrigin[0] = std::min(contentOrigin[0], part.contentOrigin[0]);
    contentOrigin[1] = std::min(contentOrigin[1], part.contentOrigin[1]);
  }
  contentWidth = std::max(contentWidth, part.contentWidth);
  lineCount += part.lineCount;
  if (!*firstBaselineTaken) {
    firstBaseline = part.firstBaseline;
    *firstBaselineTaken = true;
  }
  lastBaseline = part.lastBaseline;
  lastLineBox = part.lastLineBox;
  leftFloats = part.leftFloats;
  rightFloats = part.rightFloats;
  floatFloor = part.floatFloor;
  MergeEmptyFlag(part);
}

void QVEHTMLLayout::ApplyPositioning() {
  if (!node || !node->style || !targetElement) return;
  const QVEHTMLNodeStyle& st = *node->style;
  const double f = GetNodeFontSize(), sc = GetLengthScale();
  const auto len = [&](const QVECSSLengthValue& v, double base) {
    return QVEResolveLength(v.length, f, base, sc);
  };
  double dx = 0, dy = 0;
  if (st.position == 1) {
    const double w = containingBox.x1 - containingBox.x0, h = containingBox.y1 - containingBox.y0;
    if (st.left.kind == 1) dx = len(st.left, w);
    else if (st.right.kind == 1) dx = containingBox.x1 - contentArea.box.x1 - len(st.right, w);
    if (st.top.kind == 1) dy = len(st.top, h);
    else if (st.bottom.kind == 1) dy = containingBox.y1 - contentArea.box.y1 - len(st.bottom, h);
  } else if (st.position == 3) {
    const double w = contentOriginBox.x1 - contentOriginBox.x0;
    const double h = contentOriginBox.y1 - contentOriginBox.y0;
    if (st.left.kind == 1) dx = len(st.left, w);
    else if (st.right.kind == 1) dx = -len(st.right, w);
    if (st.top.kind == 1) dy = len(st.top, h);
    else if (st.bottom.kind == 1) dy = -len(st.bottom, h);
  } else {
    return;
  }
  Offset(dx, 0);
  Offset(0, dy);
}

bool QVEHTMLLayout::IsPositioned() const {
  return node && node->style && (node->style->position == 1 || node->style->position == 3);
}

bool QVEHTMLLayout::IsAbsolutelyPositioned() const {
  return node && node->style && node->style->position == 1;
}

double QVEHTMLLayout::GetLengthScale() const {
  const double body = options ? options->bodyFontSize : QVE_GetDefaultFontSize();
  return Finite(scale * body / QVE_GetDefaultFontSize());
}

QV_BOX QVEHTMLLayout::ToElementBox(const QV_BOX& box) const {
  return writingMode[0] == 1 ? QVERotateLayoutBox(box, contentBox) : box;
}

QVEPageXElement* QVEHTMLLayout::CreateOwnElement(int32_t kind, int32_t blockType) {
  auto* target = static_cast<QVEBlockEle*>(targetElement);
  if (!target) return nullptr;
  if (node && node->tag == QVE_TAG_BODY) return target;
  QVEBlockEle* child = target->AddChildBlock(kind, startPosition);
  if (!child) return nullptr;
  child->SetNodeCode(blockType);
  if (node && node->style && node->style->pageBreakInside == 1) child->SetKeepLines(1);
  child->SetNode(node);
  return child;
}

QVEPageXElement* QVEHTMLLayout::CreateBlockElement(int32_t blockType) {
  auto* target = static_cast<QVEBlockEle*>(targetElement);
  if (!target || !(elementFlags & 1) || (node && node->tag == QVE_TAG_BODY)) return target;
  return CreateOwnElement(QVE_ELE_BLOCK, blockType);
}

QVEPageXElement* QVEHTMLLayout::DropEmptyElement(QVEPageXElement* element) {
  auto* target = static_cast<QVEBlockEle*>(targetElement);
  if (!element || element == target) return element;
  if (!element->IsEmpty()) return element;
  if (target) target->RemoveChild(element);
  return nullptr;
}

void QVEHTMLLayout::RemoveElement(QVEPageElement* element) {
  auto* target = static_cast<QVEBlockEle*>(targetElement);
  if (target && element && element != target) target->RemoveChild(element);
}

void QVEHTMLLayout::SetElementBoxes(QVEPageXElement* element, const QVEBoundary& boundary,
                                    const QVEBoundary& contentBoundary,
                                    const QV_BOX& outerBox) const {
  if (!element) return;
  QVEBoundary b;
  b.box = ToElementBox(boundary.box);
  element->SetBoundary(b);
  QVEBoundary c;
  c.box = ToElementBox(contentBoundary.box);
  element->SetContentBoundary(c);
  element->SetOuterBox(ToElementBox(outerBox));
}
