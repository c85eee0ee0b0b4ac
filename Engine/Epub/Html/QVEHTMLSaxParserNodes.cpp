// Structure nodes of the open elements, and the style of a ruby group.
#include "Engine/Epub/Html/Header/QVEHTMLSaxParser.h"
#include "Engine/Epub/Html/Header/QVEHTMLTags.h"
#include "Engine/Epub/Html/Header/QVEHTMLValues.h"
#include "Engine/Epub/Html/QVEHTMLSaxParserLengths.h"

extern "C" {
double QVE_GetDefaultParaSpacing();
double QVE_GetDefaultLineGap();
}

namespace {

// thin, medium and thick as the lengths the layout draws.
QVECSSBorderWidthValue WidthAsLength(const QVECSSBorderWidthValue& w) {
  static const double kKeywordPx[3] = {1.0, 3.0, 5.0};
  if (w.kind < 0 || w.kind > 2) return w;
  QVECSSBorderWidthValue out;
  out.kind = 3;
  out.length = {kKeywordPx[w.kind], QVE_CSS_UNIT_PX};
  return out;
}

QVECSSBorderSide SideWithLength(const QVECSSBorderSide& side) {
  QVECSSBorderSide out = side;
  out.width = WidthAsLength(side.width);
  return out;
}

}  // namespace

void QVEHTMLSaxParser::FillNodeStyle(const QVEHTMLElementStyle& e, int32_t kind,
                                     QVEHTMLNodeStyle* s) const {
  if (!s) return;
  s->fontFamilies = e.font.fontFamilies;
  s->resolvedFonts = e.font.resolvedFonts;
  s->fontStyle = e.font.fontStyle;
  s->fontVariant = e.font.fontVariant;
  s->writingMode = e.text.writingMode;
  s->fontWeight = e.font.fontWeight;
  s->fontSize = e.font.fontSize;
  s->lineHeight = e.font.lineHeight;
  s->color = e.text.color;
  s->list = e.list;
  s->table = e.table;

  s->backgroundColor = e.backgroundColor;
  s->backgroundImageKind = e.backgroundImageKind;
  s->backgroundImage = e.backgroundImage;
  s->backgroundPositionX = e.backgroundPositionX;
  s->backgroundPositionY = e.backgroundPositionY;
  s->backgroundRepeat = e.backgroundRepeat;
  s->backgroundAttachment = e.backgroundAttachment;
  s->backgroundSizeKind = e.backgroundSizeKind;
  s->backgroundSizeWidth = e.backgroundSizeWidth;
  s->backgroundSizeHeight = e.backgroundSizeHeight;

  s->radii = {e.radiusTopLeft, e.radiusTopRight, e.radiusBottomRight, e.radiusBottomLeft};
  s->borderImage.source.kind = e.borderImageKind;
  s->borderImage.source.url = e.borderImageSource;
  for (int i = 0; i < 4; ++i) s->borderImage.slices[i] = e.borderImageSlices[i];
  s->borderImage.repeatX = e.borderImageRepeatH;
  s->borderImage.repeatY = e.borderImageRepeatV;
  s->borderLengths = {e.borderLengthTopLeft,     e.borderLengthTopRight,   e.borderLengthBottomLeft,
                      e.borderLengthBottomRight, e.borderLengthLeftTop,    e.borderLengthLeftBottom,
                      e.borderLengthRightTop,    e.borderLengthRightBottom};
  s->boxShadowInset = e.boxShadowInset;
  s->boxShadowH = e.boxShadowH;
  s->boxShadowV = e.boxShadowV;
  s->boxShadowBlur = e.boxShadowBlur;
  s->boxShadowSpread = e.boxShadowSpread;
  s->boxShadowColor = e.boxShadowColor;
  s->borders.left = SideWithLength(e.borderLeft);
  s->borders.right = SideWithLength(e.borderRight);
  s->borders.top = SideWithLength(e.borderTop);
  s->borders.bottom = SideWithLength(e.borderBottom);

  s->divideType = e.divideType;
  s->divideStyle = e.divideStyle;
  s->divideLine.style = e.divideLineStyle;
  s->divideLine.color = e.divideLineColor;
  s->divideLine.width = WidthAsLength(e.divideLineWidth);
  s->divideRatio = e.divideRatio;

  if (kind == QVE_TAG_BODY) {
    if (options.productBook) {
      s->paddingLeft = e.paddingLeft;
      s->paddingRight = e.paddingRight;
      s->paddingTop = e.paddingTop;
      s->paddingBottom = e.paddingBottom;
    }
    // A book laid out by its own CSS keeps the body's margins inside the
    // reader's page margins.
    if (QVE_GetUseBookStyle()) {
      s->marginLeft = e.marginLeft;
      s->marginRight = e.marginRight;
      s->marginTop = e.marginTop;
      s->marginBottom = e.marginBottom;
      if (!options.productBook) {
        s->paddingLeft = e.paddingLeft;
        s->paddingRight = e.paddingRight;
        s->paddingTop = e.paddingTop;
        s->paddingBottom = e.paddingBottom;
      }
    }
    s->isBody = 1;
  } else {
    s->paddingLeft = e.paddingLeft;
    s->paddingRight = e.paddingRight;
    s->paddingTop = e.paddingTop;
    s->paddingBottom = e.paddingBottom;

    s->floatValue = e.floatValue;
    s->clear = e.clear;
    s->display = e.display;
    s->overflow = e.overflow;
    s->tableLayout = e.tableLayout;
    s->clip = e.clip;
    s->verticalAlign = e.verticalAlign;
    s->zIndexKind = e.zIndexKind;
    s->zIndex = e.zIndex;
    s->dropCapsStyle = e.dropCapsStyle;
    s->bleed = e.bleed;
    s->hangingStyle = e.hangingStyle;

    s->marginLeft = e.marginLeft;
    s->marginRight = e.marginRight;
    s->marginTop = e.marginTop;
    s->marginBottom = e.marginBottom;

    if (options.fragmentMode != 1) {
      s->width = e.width;
      s->height = e.height;
      s->maxWidth = e.maxWidth;
      s->maxHeight = e.maxHeight;
      s->minWidth = e.minWidth;
      s->minHeight = e.minHeight;
    }

    s->position = e.position;
    s->top = e.top;
    s->bottom = e.bottom;
    s->left = e.left;
    s->right = e.right;
    s->polygonLeft = e.polygonLeft;
    s->polygonRight = e.polygonRight;

    s->transform.transforms = e.transforms;
    s->transform.transformStyle = e.transformStyle;
    s->transform.transformOriginX = e.transformOriginX;
    s->transform.transformOriginY = e.transformOriginY;
    s->transform.perspective = e.perspective;
    s->transform.perspectiveOriginX = e.perspectiveOriginX;
    s->transform.perspectiveOriginY = e.perspectiveOriginY;
    s->transform.backfaceVisibility = e.backfaceVisibility;

    s->pageBreakBefore = e.pageBreakBefore;
    s->pageBreakInside = e.pageBreakInside;
    s->pageBreakAfter = e.pageBreakAfter;
  }
  s->paragraphSpacing = QVE_GetDefaultParaSpacing();
  s->lineGap = QVE_GetDefaultLineGap();
}

int32_t QVEHTMLSaxParser::InnermostHeadingLevel() const {
  if (headingDepth == 0) return -1;
  for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
    if ((*it)->headingLevel >= 1) return (*it)->headingLevel;
  }
  return -1;
}

void QVEHTMLSaxParser::SubmitNode(int32_t phase, const QVEHTMLElementStyle* e) {
  if (!e || (phase != 1 && phase != 2)) return;
  int32_t kind = e->tagId;
  if (footnoteContentDepth > 0) {
    if (footnoteItemCount <= 0) return;
    // The footnote item is the root of its own fragment.
    if (e->objectCode == 3) kind = QVE_TAG_BODY;
  }
  const bool tableTag = QVEHTMLIsTableTag(e->tagId);
  if (options.fragmentMode == 1 && tableTag) return;
  QVEHTMLNodeStyle style;
  if (phase == 1) FillNodeStyle(*e, kind, &style);
  // The root's background fills the canvas, which the body's fills here;
  // without one of its own the body takes the root's.
  if (phase == 1 && e->tagId == QVE_TAG_BODY && kind == QVE_TAG_BODY && e->parent &&
      e->parent->tagId == QVE_TAG_HTML && style.backgroundColor.kind != 0 &&
      e->parent->backgroundColor.kind == 0) {
    style.backgroundColor = e->parent->backgroundColor;
  }
  if (tableTag && HandleTableElement(phase, kind, e->matchContext.idKey, &style)) return;
  const bool submitted = (kind != QVE_TAG_HTML && e->display == 1) ||
                         QVEHTMLIsListItemTag(e->tagId) || e->floatValue == 1 ||
                         e->floatValue == 2 || e->position == 1;
  if (!submitted) return;
  // The end node pops the innermost open node, so only an element that
  // opened a start node may end one.
  uint32_t* flags =
      !elements.empty() && elements.back().get() == e && !raised.empty() ? &raised.back() : nullptr;
  if (phase == 2 && (!flags || !(*flags & kOpenedNode))) return;
  pendingNode = QVEHTMLStructureNode();
  pendingNode.tag = kind;
  pendingNode.phase = phase;
  pendingNode.idHash = e->matchContext.idKey;
  pendingNode.nodeType =
      !nodeTypeStack.empty() && e->nodeType == nodeTypeStack.back() ? e->nodeType : 0;
  pendingNode.headingLevel = InnermostHeadingLevel();
  pendingNode.tocMarker = e->navRole;
  QVEHTMLStructureFrag* frag = GetTargetFragment();
  if (frag && (phase == 2 || (headDepth == 0 && emitContent))) {
    frag->OpenNode(pendingNode, style);
    if (phase == 1 && flags) *flags |= kOpenedNode;
  }
  pendingNode = QVEHTMLStructureNode();
}

void QVEHTMLSaxParser::BeginRuby(const QVEHTMLElementStyle* e) {
  rubyStyle.Reset();
  if (!e) return;
  HTMLPieceStyle& r = rubyStyle;
  r.headingLevel = InnermostHeadingLevel();
  const double f = e->font.fontSize.value;
  if (e->font.lineHeight.unit != QVE_CSS_UNIT_UNSET)
    r.lineHeight = qve_sax::LengthToEm(e->font.lineHeight, f);
  auto indent = [f](const QVECSSLength& l, double* out) {
    if (l.unit != QVE_CSS_UNIT_UNSET && l.unit != QVE_CSS_UNIT_PERCENT)
      *out = qve_sax::LengthToEm(l, f);
  };
  indent(e->text.textIndent, &r.textIndent);
  indent(e->text.sorvelTextIndent, &r.sorvelTextIndent);
  r.textAlign = QVEHTMLClampTextAlign(e->text.textAlign);
  auto margin = [f](const QVECSSLengthValue& m, QVECSSLength* out) {
    if (m.kind == 1 && m.length.unit != QVE_CSS_UNIT_UNSET &&
        m.length.unit != QVE_CSS_UNIT_PERCENT) {
      out->value = qve_sax::LengthToPx(m.length, f);
      out->unit = QVE_CSS_UNIT_PX;
    }
  };
  margin(e->marginLeft, &r.marginLeft);
  margin(e->marginRight, &r.marginRight);
}
