#include "Engine/Epub/Layout/Header/QVEHTMLFloatLayout.h"

#include <algorithm>
#include <cmath>

#include "Engine/Epub/Html/Header/HTMLPieceStyle.h"
#include "Engine/Epub/Html/Header/QVEHTMLTags.h"
#include "Engine/Epub/Layout/Header/QVEHTMLGalleryLayout.h"
#include "Engine/Epub/Layout/Header/QVEHTMLHangingLayout.h"
#include "Engine/Epub/Layout/Header/QVEHTMLImgSectionLayout.h"
#include "Engine/Epub/Layout/Header/QVEHTMLListLayout.h"
#include "Engine/Epub/Layout/Header/QVEHTMLMultiCalloutLayout.h"
#include "Engine/Epub/Layout/Header/QVEHTMLPieceProvider.h"
#include "Engine/Epub/Layout/Header/QVEHTMLPreSectionLayout.h"
#include "Engine/Epub/Layout/Header/QVEHTMLSectionLayout.h"
#include "Engine/Epub/PageElements/Header/QVEBlockEle.h"

namespace {

constexpr double kTol = 0.0001;

QV_FLOWPOSITION LaterOf(const QV_FLOWPOSITION& a, const QV_FLOWPOSITION& b) {
  return a < b ? b : a;
}
QV_FLOWPOSITION EarlierOf(const QV_FLOWPOSITION& a, const QV_FLOWPOSITION& b) {
  return a < b ? a : b;
}

}  // namespace

QVEHTMLFloatLayout::QVEHTMLFloatLayout(const QVEHTMLLayoutOptions* o,
                                       const QVEHTMLStructureDoc* doc,
                                       IHTMLBlockProcessor* processor, void* target)
    : QVEHTMLLayout(o, doc, processor, target) {}

QVEHTMLFloatLayout::~QVEHTMLFloatLayout() = default;

std::unique_ptr<QVEHTMLLayout> QVEHTMLFloatLayout::CreateInnerLayout(
    const QVEHTMLStructureNode* n, QVEBlockEle* parent) {
  if (n->tag == QVE_TAG_DD || n->tag == QVE_TAG_DT || n->tag == QVE_TAG_LI)
    return std::make_unique<QVEHTMLListLayout>(options, structureDoc, blockProcessor, parent,
                                               listItemBase);
  if (n->tag == QVE_TAG_PRE) {
    auto pre = std::make_unique<QVEHTMLPreSectionLayout>(options, structureDoc, blockProcessor,
                                                         parent);
    pre->createOwnElement = 0;
    return pre;
  }
  if (n->nodeType >= 1 && n->nodeType <= 3)
    return std::make_unique<QVEHTMLImgSectionLayout>(options, structureDoc, blockProcessor, parent);
  if (n->nodeType == 5)
    return std::make_unique<QVEHTMLGalleryLayout>(options, structureDoc, blockProcessor, parent);
  if (n->nodeType == 7)
    return std::make_unique<QVEHTMLMultiCalloutLayout>(options, structureDoc, blockProcessor,
                                                       parent);
  if (n->nodeType == 15) {
    auto hanging =
        std::make_unique<QVEHTMLHangingLayout>(options, structureDoc, blockProcessor, parent);
    hanging->createElement = false;
    return hanging;
  }
  // Anything else goes through a section.
  auto section =
      std::make_unique<QVEHTMLSectionLayout>(options, structureDoc, blockProcessor, parent);
  section->createElement = false;
  section->ownsTarget = parent != nullptr && n->tag != QVE_TAG_BODY;
  return section;
}

QV_BOX QVEHTMLFloatLayout::ComputePlacementBox(double neededWidth, double styleWidth) {
  DropFloatsAbove(contentArea.box.y0);
  const QV_BOX& area = contentArea.box;
  const double areaWidth = area.x1 - area.x0;
  std::vector<QVEFloatRecord> lefts = leftFloats, rights = rightFloats;
  // A float never goes above content already placed.
  double y = std::max(floatFloor, area.y0);
  double bandLeft = area.x0, bandRight = area.x1;
  const auto band = [&] {
    const auto ended = [&](const QVEFloatRecord& f) { return f.bottom <= y; };
    lefts.erase(std::remove_if(lefts.begin(), lefts.end(), ended), lefts.end());
    rights.erase(std::remove_if(rights.begin(), rights.end(), ended), rights.end());
    bandLeft = lefts.empty() ? area.x0 : lefts.back().right;
    bandRight = rights.empty() ? area.x1 : rights.back().left;
  };
  band();
  if (styleWidth > 0) {
    // Every step drops at least one float, so this ends.
    while (neededWidth > (bandRight - bandLeft) + kTol && (bandRight - bandLeft) < areaWidth) {
      if (!lefts.empty() && !rights.empty()) {
        const double lb = lefts.back().bottom, rb = rights.back().bottom;
        if (std::fabs(lb - rb) <= kTol) {
          y = std::max(y, lb);
          lefts.pop_back();
          rights.pop_back();
        } else if (lb < rb) {
          y = std::max(y, lb);
          lefts.pop_back();
        } else {
          y = std::max(y, rb);
          rights.pop_back();
        }
      } else if (!lefts.empty()) {
        y = std::max(y, lefts.back().bottom);
        lefts.pop_back();
      } else if (!rights.empty()) {
        y = std::max(y, rights.back().bottom);
        rights.pop_back();
      } else {
        break;
      }
      band();
    }
  }
  floatFloor = y;
  return QV_BOX(bandLeft, y, bandRight, area.y1);
}

double QVEHTMLFloatLayout::ComputeDropCapHeight(double* letterSize) const {
  if (letterSize) *letterSize = 0;
  const QVEHTMLStructureNode* enclosing = node ? node->parent : nullptr;
  const QVEHTMLNodeStyle* outer = enclosing && enclosing->style ? enclosing->style : node->style;
  const int32_t lines = node && node->style && node->style->dropCapsStyle > 0
                            ? node->style->dropCapsStyle
                            : 2;
  // The gap the enclosing text is set with: the reader's, else the book's.
  double factor = decoParam.lineGap;
  if (factor < 0 && outer) factor = outer->lineGap;
  if (!(factor > 0)) factor = options ? options->lineGap : 1.0;
  const double sc = GetLengthScale();
  if (blockProcessor && structureDoc && node && node->partner && node->style && outer &&
      sc > 0) {
    const UnicodeString text = structureDoc->GetText(node->position, node->partner->position);
    if (text.GetLength() > 0) {
      const auto fonts = [&](const QVEHTMLNodeStyle* st, LG_FONTLIST* out) {
        HTMLPieceStyle ps;
        ps.fonts = st->resolvedFonts;
        QVESelectPieceFonts(ps, decoParam, out);
        out->size = QVEAbsoluteFontSize(st) * sc;
        out->style = st->fontStyle == 1 || st->fontStyle == 2 ? LG_SLANT_ITALIC : LG_SLANT_REGULAR;
        out->weight = st->fontWeight >= 700 ? LG_WEIGHT_BOLD : LG_WEIGHT_REGULAR;
      };
      LG_FONTLIST body, letter;
      fonts(outer, &body);
      fonts(node->style, &letter);
      double size = 0;
      if (body.size > 0 && letter.size > 0 &&
          blockProcessor->FitInitialLetterSize(body, lines, letter, text.GetBuffer(), &size,
                                               factor) != 0 &&
          std::isfinite(size) && size > 0) {
        // The fitted letter's height is the n lines it spans.
        if (letterSize) *letterSize = size / sc;
        return size;
      }
    }
  }
  const double f = QVEAbsoluteFontSize(outer);
  const double g = factor > 1 ? factor - 1 : 0;
  return f * (lines + (lines - 1) * g);
}

void QVEHTMLFloatLayout::GetPolygonOutline(std::vector<QVEBoundaryPoint>* left,
                                           std::vector<QVEBoundaryPoint>* right) const {
  if (left) left->clear();
  if (right) right->clear();
  const QVEFloatRecord* f = nullptr;
  if (!leftFloats.empty() && leftFloats.back().node == node)
    f = &leftFloats.back();
  else if (!rightFloats.empty() && rightFloats.back().node == node)
    f = &rightFloats.back();
  if (!f || !node || node->nodeType != 10 || !node->style) return;
  const QVECSSPointList& pl = node->style->polygonLeft;
  const QVECSSPointList& pr = node->style->polygonRight;
  if (pl.empty() || pr.empty()) return;
  const double w = std::fabs(f->right - f->left), h = std::fabs(f->bottom - f->top);
  const double fs = GetNodeFontSize();
  const auto px = [&](const QVECSSLength& v, double base) {
    return v.unit >= 1 && v.unit <= 11 ? QVEResolveLength(v.value, v.unit, fs, base, 1.0) : 0.0;
  };
  if (f->side == 1 && left) {
    for (size_t i = 0; i + 1 < pr.size(); i += 2)
      left->push_back({f->right - px(pr[i], w), f->top + px(pr[i + 1], h)});
  } else if (f->side == 2 && right) {
    for (size_t i = 0; i + 1 < pl.size(); i += 2)
      right->push_back({f->left + px(pl[i], w), f->top + px(pl[i + 1], h)});
  }
}

int32_t QVEHTMLFloatLayout::Layout() {
  stopNode = node;
  if (!IsReady()) return 3;
  if (ApplyClearance()) return 7;
  if (node->phase != 1 || !node->partner) return 3;

  auto* target = static_cast<QVEBlockEle*>(targetElement);
  floatElement = nullptr;
  if ((elementFlags & 1) && target) {
    if (node->tag == QVE_TAG_BODY) {
      floatElement = target;
    } else {
      floatElement = target->AddChildBlock(QVE_ELE_BLOCK, startPosition);
      if (floatElement) floatElement->SetNodeCode(node->nodeType);
    }
  }
  const bool anyFloat = !leftFloats.empty() || !rightFloats.empty();
  std::unique_ptr<QVEHTMLLayout> inner = CreateInnerLayout(node, floatElement);
  const QV_FLOWPOSITION s = LaterOf(node->position, startPosition);
  const QV_FLOWPOSITION e = EarlierOf(node->partner->position, endPosition);
  InheritState(inner.get(), node, node->partner, s, e);
  for (int i = 0; i < 3; ++i) inner->inheritedFlags[i] = inheritedFlags[i];
  // Drop-cap mode: the letter is set at the size that spans its lines.
  const bool dropCap = node->nodeType == 37 && node->tag == QVE_TAG_SPAN;
  double dropCapHeight = 0, letterSize = 0;
  if (dropCap) {
    dropCapHeight = ComputeDropCapHeight(&letterSize);
    if (letterSize > 0) {
      inner->decoParam.fixedFontSize = 1;
      inner->decoParam.fontSize = letterSize;
    }
  }
  inner->resumePath.swap(resumePath);

  QVEBoxEdges edges;
  ComputeBoxEdges(node, &edges);
  const double sides = edges.margin[1] + edges.margin[3] + edges.border[1] + edges.border[3] +
                       edges.padding[1] + edges.padding[3];
  QV_BOX box = ComputePlacementBox(edges.width + sides, edges.width);
  inner->floatFloor = floatFloor;
  if (anyFloat) {
    inner->contentArea.box = box;
    inner->contentArea.left.clear();
    inner->contentArea.right.clear();
    if (std::fabs(box.y0 - contentArea.box.y0) > kTol) inner->pendingMargin = 0;
  } else {
    box = inner->contentArea.box;
  }
  // The float's own width inside the band: the given width, else its
  // content's natural width.
  double width = edges.width > 0 ? edges.width + sides : 0;
  if (width <= 0) {
    double mx = 0, mn = 0;
    if (inner->Measure(&mx, &mn) == 1) width = mx;
  }
  const double bandWidth = box.x1 - box.x0;
  // The inner layout gets the float's area at its given width already: a
  // percentage width taken again of that area would shrink it twice.
  if (edges.width > 0) inner->inheritedFlags[0] = 0;
  if (width > 0 && width < bandWidth - kTol) {
    if (node->style->floatValue == 2)
      inner->contentArea.box.x0 = box.x1 - width;
    else
      inner->contentArea.box.x1 = box.x0 + width;
    inner->contentArea.left.clear();
    inner->contentArea.right.clear();
  }
  inner->contentOriginBox = inner->contentArea.box;
  inner->contentOriginBox.y1 = inner->contentOriginBox.y0;

  int32_t result = inner->Layout();
  stopNode = inner->stopNode;
  nextPosition = inner->nextPosition;
  firstPageTop = inner->firstPageTop;
  startsAtPageTop = inner->startsAtPageTop;
  contentOrigin[0] = inner->contentOrigin[0];
  contentOrigin[1] = inner->contentOrigin[1];
  MergeEmptyFlag(*inner);
  QV_BOX rect = inner->contentArea.box;
  rect.y1 = rect.y0 + std::max(0.0, inner->contentHeight);
  // A drop cap holds exactly its lines of the text beside it; a letter the
  // processor could not fit keeps its own size and at least that height.
  if (dropCap) {
    if (letterSize > 0)
      rect.y1 = rect.y0 + dropCapHeight;
    else
      rect.y1 = std::max(rect.y1, rect.y0 + dropCapHeight);
  }
  const QV_BOX innerOrigin = inner->contentOriginBox;
  movedDown = std::fabs(rect.y0 - contentArea.box.y0) > kTol;

  const int32_t fv = node->style->floatValue;
  const int32_t side = fv == 2 ? 2 : fv == 1 ? 1 : 0;
  if (side == 0) registerFloat = false;
  QVEFloatRecord record{side, node, rect.x0, rect.y0, rect.x1, rect.y1};

  const double originWidth = std::fabs(contentOriginBox.x1 - contentOriginBox.x0);
  if (std::fabs(std::fabs(rect.x1 - rect.x0) - originWidth) <= kTol && !anyFloat) {
    // As wide as the area with nothing beside it: an ordinary block.
    contentArea.box = rect;
    contentArea.left.clear();
    contentArea.right.clear();
    contentWidth = inner->contentWidth;
    contentHeight = inner->contentHeight;
    lineCount = inner->lineCount;
    firstBaseline = inner->firstBaseline;
    lastBaseline = inner->lastBaseline;
    lastLineBox = inner->lastLineBox;
    trailingLineGap = inner->trailingLineGap;
    paragraphSpacing = inner->paragraphSpacing;
    pendingMargin = inner->pendingMargin;
    MergeKeepPoint(*inner);
    registerFloat = false;
  } else if (result != 1) {
    if (startPosition == referenceStart && node->position < nextPosition) {
      result = 1;  // opening the page: keep what fitted
    } else {
      // The whole float moves to the next page.
      contentArea.box = rect;
      contentArea.left.clear();
      contentArea.right.clear();
      nextPosition = startPosition;
      if (floatElement && floatElement != target) target->RemoveChild(floatElement);
      floatElement = nullptr;
    }
  }
  if (registerFloat) {
    (side == 2 ? rightFloats : leftFloats).push_back(record);
    if (floatElement && (elementFlags & 1)) {
      if (elementFlags == 9) floatElement->ClearLayout();
      floatElement->AddLineRecord(startPosition, nextPosition, ToElementBox(rect));
    }
  }
  if (floatElement && floatElement != target) {
    if (floatElement->IsEmpty()) {
      target->RemoveChild(floatElement);
      floatElement = nullptr;
    } else {
      floatElement->SetNode(node);
      // The float mark: a flow page's block-by-block relayout finds floats by it.
      floatElement->SetOwnContent(registerFloat ? 1 : 0);
      floatElement->SetEnd(nextPosition);
      floatElement->SetLayoutEnd(nextPosition);
      QVEBoundary b;
      b.box = ToElementBox(rect);
      floatElement->SetBoundary(b);
      QVEBoundary c;
      c.box = ToElementBox(innerOrigin);
      floatElement->SetContentBoundary(c);
      floatElement->SetOuterBox(b.box);
    }
  }
  return result;
}
